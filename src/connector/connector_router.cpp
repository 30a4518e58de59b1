/*
 * Turns a connector request into a reply by stripping the path prefix, checking the agreement for
 * gated names and then choosing a handler by method and name. The order matters: a gated name is
 * refused with 403 before its method is looked at. Whatever matches no route ends in the same 404
 * reply.
 */
#include "connector/connector_router.hpp"

#include <array>
#include <string_view>

#include "base/heap_trim.hpp"
#include "connector/retrieval_endpoints.hpp"
#include "connector/save_endpoints.hpp"
#include "connector/translator_endpoints.hpp"
#include "vault/agreement.hpp"

namespace app_lib::connector {

namespace {

// The trailing slash is part of the prefix, so "/connector/ping" leaves "ping". Names are compared
// whole and case-sensitively: "Ping" and "ping/" match nothing.
constexpr std::string_view kPrefix = "/connector/";

// Held back until the current agreement is accepted, whatever the method.
constexpr std::array<std::string_view, 5> kGated = {"saveItems", "saveSnapshot", "updateSession", "saveAttachment",
                                                    "saveStandaloneAttachment"};

ConnectorReply not_supported() { return connector_error_reply(404, kNotSupported); }

// Names that exist just for POST, such as "getTranslators", fall through to the 404 here.
ConnectorReply route_get(const ConnectorContext& context, const ConnectorRequest& request, std::string_view name) {
  if (name == "ping") return connector_reply(200, "text/html", std::string_view("Folvendrix Desktop is running"));
  if (name == "retrieval/next") return retrieval_next(context, request);
  if (name == "retrieval/status") return retrieval_status_endpoint(context);
  return not_supported();
}

// A new endpoint that writes to the library needs its name in kGated as well as a branch here;
// with the branch alone it would run before the agreement is accepted.
ConnectorReply route_post(const ConnectorContext& context, const ConnectorRequest& request, std::string_view name) {
  // A view of the request's bytes, not a copy, so it is usable just while the request lives.
  const std::span<const std::uint8_t> body = request.body;
  if (name == "ping") return connector_reply(200, "application/json", std::string_view(kPingPrefs));
  if (name == "saveItems") {
    // Held in a local so that save_items has returned and dropped its temporaries before the heap
    // is trimmed.
    ConnectorReply reply = save_items(context, body);
    // The parsed items of a large request are free again by now.
    if (body.size() >= base::kLargeWorkBytes) base::return_freed_heap();
    return reply;
  }
  if (name == "saveSnapshot") return save_snapshot(context, body);
  if (name == "updateSession") return update_session(context, body);
  if (name == "getSelectedCollection") return get_selected_collection(context);
  // The attachment handlers take the whole request because they read the X-Metadata header and the
  // session id besides the body.
  if (name == "saveAttachment") return save_attachment(context, request);
  if (name == "saveStandaloneAttachment") return save_standalone_attachment(context, request);
  if (name == "getTranslators") return get_translators(context);
  if (name == "getTranslatorManifest") return get_translator_manifest(context);
  if (name == "getTranslatorCode") return get_translator_code(context, body);
  // A known name that is declined, so it gets 501 rather than the 404 of an unknown one.
  if (name == "saveSingleFile") return connector_error_reply(501, kSnapshotsNotSupported);
  // Accepted without doing anything: 204 with no content type and an empty body.
  if (name == "delaySync" || name == "getRecognizedItem") return connector_reply(204, std::nullopt, std::string_view());
  if (name == "hasAttachmentResolvers") return connector_json_reply(200, false);
  if (name == "getClientHostnames") return connector_json_reply(200, nlohmann::json::array());
  // Both of these are answered for GET and POST alike, through the same handlers.
  if (name == "retrieval/next") return retrieval_next(context, request);
  if (name == "retrieval/status") return retrieval_status_endpoint(context);
  if (name == "retrieval/control") return retrieval_control(context, body);
  if (name == "retrieval/report") return retrieval_report(context, body);
  return not_supported();
}

}  // namespace

ConnectorReply route_connector_request(const ConnectorContext& context, const ConnectorRequest& request) {
  const std::string_view path = request.path;
  if (path.size() < kPrefix.size() || !path.starts_with(kPrefix)) return not_supported();
  const std::string_view name = path.substr(kPrefix.size());

  for (std::string_view gated : kGated)
    if (name == gated) {
      // Asked on each gated request and not remembered here, so an acceptance takes effect without
      // rebuilding the router.
      auto accepted = vault::require_agreement(*context.vault);
      if (!accepted) return connector_error_reply(403, accepted.message());
      break;
    }

  if (request.method == "GET") return route_get(context, request, name);
  if (request.method == "POST") return route_post(context, request, name);
  return not_supported();
}

// The closure shares ownership of the context, and copies of the router use that same one. The
// pointer must not be null, as each request dereferences it.
ConnectorRouter connector_router(std::shared_ptr<const ConnectorContext> context) {
  return [context = std::move(context)](const ConnectorRequest& request) {
    return route_connector_request(*context, request);
  };
}

}  // namespace app_lib::connector
