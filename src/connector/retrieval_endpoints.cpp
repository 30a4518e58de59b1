/*
 * Turns connector requests into calls on the retrieval run, and the run's results into JSON
 * replies. The four handlers share the one run that state_of borrows from the context, and each
 * passes it the time taken when the request began. For retrieval_next and
 * retrieval_status_endpoint a missing or failing run is a 500; for retrieval_control and
 * retrieval_report it is a 409, with 400 kept for a request they cannot use. A report of a
 * finished save first goes through saved_pdfs, which reads the session table and then the vault,
 * before the run sees it.
 */
#include "connector/retrieval_endpoints.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "connector/save_sessions.hpp"
#include "connector/save_steps.hpp"
#include "retrieval/next_action.hpp"
#include "retrieval/report.hpp"
#include "retrieval/retrieval.hpp"
#include "vault/connector_queries.hpp"

namespace app_lib::connector {

namespace {

using Json = nlohmann::json;

// The state the connector start put into the context; a context without one (a service that
// serves no retrieval) answers as a broken state would.
Result<retrieval::Retrieval*> state_of(const ConnectorContext& context) {
  if (!context.retrieval) return make_error(retrieval::kUnavailable);
  return context.retrieval.get();
}

// The library items of a save session that now have a stored PDF, sorted, each once.
Result<std::vector<std::string>> saved_pdfs(const ConnectorContext& context, const std::string& session_id) {
  std::vector<std::string> ids;
  {
    // The lock lives only in this block. The ids are copied out so that the vault query below runs
    // with the sessions free again.
    auto sessions = lock_sessions(context);
    if (!sessions) return sessions.error();
    const auto found = (*sessions)->find(session_id);
    // An unknown or expired session is no error: it leaves the list empty, and the caller reports
    // a save without stored PDFs.
    if (found != (*sessions)->end())
      for (const auto& [extension_id, library_id] : found->second.items) ids.push_back(library_id);
  }
  if (ids.empty()) return ids;
  auto with_pdf = vault::item_has_pdf(*context.vault, ids);
  if (!with_pdf) return with_pdf.error();
  std::vector<std::string> kept = std::move(with_pdf).value();
  // Two extension ids can stand for the same library item, and unique drops only neighbours, so
  // the sort has to come first.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

}  // namespace

ConnectorReply retrieval_next(const ConnectorContext& context, const ConnectorRequest& request) {
  const auto now = context.now();
  auto state = state_of(context);
  if (!state) return server_error_reply(state.message());
  // Stays unset when the parameter is absent, so the run can tell "not sent" from "sent but
  // empty".
  std::optional<std::string_view> busy;
  if (const auto found = request.query.find("busy"); found != request.query.end()) busy = found->second;
  auto reply = retrieval::next_retrieval_action(**state, busy, now);
  if (!reply) return server_error_reply(reply.message());
  return connector_json_reply(200, reply.value());
}

ConnectorReply retrieval_status_endpoint(const ConnectorContext& context) {
  const auto now = context.now();
  auto state = state_of(context);
  if (!state) return server_error_reply(state.message());
  auto record = retrieval::retrieval_status(**state, now);
  if (!record) return server_error_reply(record.message());
  // The reply has a fixed shape: these five keys are always there, null where the record lacks
  // one, and other members of the record are not passed on.
  Json reply = Json::object();
  for (const char* key : {"status", "pause_reason", "message", "done", "total"}) {
    const auto found = record->find(key);
    reply[key] = found != record->end() ? *found : Json(nullptr);
  }
  return connector_json_reply(200, reply);
}

ConnectorReply retrieval_control(const ConnectorContext& context, std::span<const std::uint8_t> body) {
  const auto now = context.now();
  auto parsed = parse_json_body(body);
  if (!parsed) return connector_error_reply(400, parsed.message());
  const std::string command = trimmed_member(*parsed, "command");
  // The command is settled before the run is looked up, so an unknown one gets 400 even in a
  // context that has no run.
  Result<Json> (*operation)(retrieval::Retrieval&, retrieval::Instant) = nullptr;
  if (command == "stop")
    operation = &retrieval::stop_retrieval;
  else if (command == "pause")
    operation = &retrieval::retrieval_pause;
  else if (command == "continue")
    operation = &retrieval::retrieval_continue;
  else
    return connector_error_reply(400, kUnknownCommand);
  auto state = state_of(context);
  if (!state) return connector_error_reply(409, state.message());
  auto record = operation(**state, now);
  if (!record) return connector_error_reply(409, record.message());
  const auto status = record->find("status");
  return connector_json_reply(200, Json{{"status", status != record->end() ? *status : Json(nullptr)}});
}

ConnectorReply retrieval_report(const ConnectorContext& context, std::span<const std::uint8_t> body) {
  const auto now = context.now();
  auto parsed = parse_json_body(body);
  if (!parsed) return connector_error_reply(400, parsed.message());
  retrieval::Report report;
  report.item_id = trimmed_member(*parsed, "item_id");
  report.status = trimmed_member(*parsed, "status");
  report.domain = trimmed_member(*parsed, "domain");
  report.reason = trimmed_member(*parsed, "reason");
  if (const Json* diag = member(*parsed, "diag")) report.diag = *diag;

  // The session is looked up for the status "saved" alone; with another status, or no usable
  // sessionID, vault_ids keeps its default.
  if (report.status == "saved")
    if (const Json* session = member(*parsed, "sessionID"); session && (session->is_string() || session->is_number())) {
      // Sessions are keyed by text, so a number is turned into its JSON spelling: 42 finds the
      // session saved as "42".
      const std::string id = session->is_string() ? session->get<std::string>() : session->dump();
      auto saved = saved_pdfs(context, id);
      if (!saved) return server_error_reply(saved.message());
      report.vault_ids = std::move(saved).value();
    }

  auto state = state_of(context);
  if (!state) return connector_error_reply(409, state.message());
  auto reply = retrieval::handle_retrieval_report(**state, std::move(report), now);
  if (!reply) return connector_error_reply(409, reply.message());
  return connector_json_reply(200, reply.value());
}

}  // namespace app_lib::connector
