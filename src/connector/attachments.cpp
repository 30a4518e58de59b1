// The attachment endpoints; see attachments.hpp. The session lock is held only to find the
// parent, never while the vault stores the PDF.
#include "connector/attachments.hpp"

#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/json_document.hpp"
#include "connector/attachment_names.hpp"
#include "connector/save_endpoints.hpp"
#include "connector/save_sessions.hpp"
#include "connector/save_steps.hpp"
#include "vault/pdf_file_name.hpp"
#include "vault/pdf_store.hpp"
#include "vault/text.hpp"

namespace app_lib::connector {

namespace {

using nlohmann::json;

// Tab passes, while other control characters, 0x7F and bytes from 0x80 up fail. The loop variable
// is unsigned, so high bytes compare as large values, not negative ones. An empty value passes.
bool visible_ascii(std::string_view value) {
  for (unsigned char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  return true;
}

}  // namespace

// The first matching header decides: every path past the name test returns, so a second X-Metadata
// header is not looked at, even when the first is invalid.
std::variant<json, ConnectorReply> read_x_metadata(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (!base::ascii_iequals(name, "x-metadata")) continue;
    // Anything but visible ASCII arrives as empty text, which is no JSON.
    const std::string_view text = visible_ascii(value) ? std::string_view(value) : std::string_view();
    auto metadata = base::parse_json_document(text);
    // Text that does not parse and valid JSON of another kind, such as an array, get the same 400.
    // Callers may therefore treat the result as an object.
    if (!metadata || !metadata->is_object()) return connector_error_reply(400, kInvalidMetadata);
    return *std::move(metadata);
  }
  return connector_error_reply(400, kMetadataRequired);
}

// Either sign is enough, so a PDF sent as "application/octet-stream" still passes by its first
// bytes, and a body reported as PDF passes without its bytes being looked at.
bool is_pdf_upload(const json& metadata, std::span<const std::uint8_t> body) {
  const std::string type = base::ascii_lower(trimmed_member(metadata, "contentType"));
  // "Application/PDF; name=x" is lowered, cut at the semicolon to "application/pdf" and accepted.
  // Without a semicolon find gives npos, and substr then keeps the whole type.
  if (vault::trim_unicode(std::string_view(type).substr(0, type.find(';'))) == "application/pdf") return true;
  static constexpr std::uint8_t kMagic[] = {'%', 'P', 'D', 'F', '-'};
  // The size test must come first, because std::equal reads five bytes from the body without
  // knowing where it ends.
  return body.size() >= 5 && std::equal(std::begin(kMagic), std::end(kMagic), body.begin());
}

// Checks run from session id to metadata, parent and finally PDF type, so an unknown parent is
// answered with 400 even when the body is no PDF either. Nothing is stored until all of them have
// passed.
ConnectorReply save_attachment(const ConnectorContext& context, const ConnectorRequest& request) {
  auto session_id = query_session_id(request);
  if (!session_id) return connector_error_reply(400, session_id.message());
  auto read = read_x_metadata(request.headers);
  if (auto* refused = std::get_if<ConnectorReply>(&read)) return std::move(*refused);
  // This refers into the variant held by read, so read must stay alive and unchanged while
  // metadata is in use.
  const json& metadata = std::get<json>(read);

  std::string parent;
  // The items map is searched by text, so a numeric id is turned into its JSON form: 7 becomes "7"
  // and finds the same entry as the string "7". Other types, or no member at all, are refused.
  if (const json* value = member(metadata, "parentItemID"); value != nullptr && value->is_string())
    parent = value->get<std::string>();
  else if (value != nullptr && value->is_number())
    parent = value->dump();
  else
    return connector_error_reply(400, kParentRequired);

  // Declared outside the block so that the id outlives the lock; the iterators below may be used
  // just while the lock is held.
  std::string item_id;
  {
    auto locked = lock_sessions(context);
    if (!locked) return server_error_reply(locked.message());
    const SessionMap& sessions = **locked;
    const auto session = sessions.find(*session_id);
    if (session == sessions.end()) return connector_error_reply(400, kUnknownSession);
    const auto pair = session->second.items.find(parent);
    if (pair == session->second.items.end()) return connector_error_reply(400, kUnknownParent);
    item_id = pair->second;
  }

  if (!is_pdf_upload(metadata, request.body)) return connector_error_reply(415, kOnlyPdf);
  // Decoding comes before sanitizing because an encoded-word can hide characters:
  // "=?utf-8?Q?a=2Fb?=" turns into "a/b", and the sanitizer has to see that slash.
  const std::string file_name = vault::sanitize_file_name(decode_encoded_words(trimmed_member(metadata, "title")));
  auto attached = vault::attach_pdf_bytes(*context.vault, item_id, request.body, file_name);
  if (!attached) return server_error_reply(attached.message());
  // The count is 0 because the PDF joins an existing reference. When attach_pdf_bytes reports
  // false nothing is announced, yet the reply is still 201.
  if (*attached) announce_change(context, 0);
  return connector_json_reply(201, json::object());
}

// Needs no parent, so the PDF type is checked straight after the metadata. The steps then run in
// order: resolve the target, store the PDF, file it, record it in the session, announce.
ConnectorReply save_standalone_attachment(const ConnectorContext& context, const ConnectorRequest& request) {
  auto session_id = query_session_id(request);
  if (!session_id) return connector_error_reply(400, session_id.message());
  auto read = read_x_metadata(request.headers);
  if (auto* refused = std::get_if<ConnectorReply>(&read)) return std::move(*refused);
  const json& metadata = std::get<json>(read);
  if (!is_pdf_upload(metadata, request.body)) return connector_error_reply(415, kOnlyPdf);

  const std::string url = trimmed_member(metadata, "url");
  // Trimmed after decoding, since an encoded-word can carry its own outer spaces:
  // "=?utf-8?Q?_A_?=" decodes to " A " and ends as "A".
  std::string title(vault::trim_unicode(decode_encoded_words(trimmed_member(metadata, "title"))));
  if (title.empty()) title = url.empty() ? std::string("Untitled") : url;
  // Resolved before anything is stored, so a failure here leaves the library without a new PDF.
  auto target = session_target(context, *session_id);
  if (!target) return server_error_reply(target.message());

  const std::string file_name = vault::sanitize_file_name(title);
  auto stored = vault::add_standalone_pdf(*context.vault, request.body, title, url, file_name);
  if (!stored) return server_error_reply(stored.message());
  const std::string ids[] = {stored->id};
  file_into_target(context, *target, ids);
  // A failed record still ends in an error reply, but the change is announced first if the PDF is
  // new or the target starts with 'C'. The empty test guards front(), which must not be called on
  // an empty string.
  if (auto recorded = record_session_items(context, *session_id, *target, {{"1", stored->id}}); !recorded) {
    // The PDF is in the library all the same.
    if (stored->is_new || (!target->empty() && target->front() == 'C'))
      announce_change(context, stored->is_new ? 1 : 0);
    return server_error_reply(recorded.message());
  }
  // On success the announcement is made even for a PDF that was already there, with a count of 0
  // instead of 1.
  announce_change(context, stored->is_new ? 1 : 0);
  return connector_json_reply(201, json{{"canRecognize", false}});
}

}  // namespace app_lib::connector
