// saveSnapshot; see save_snapshot.hpp.
#include "connector/save_snapshot.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "connector/save_endpoints.hpp"
#include "connector/save_sessions.hpp"
#include "connector/save_steps.hpp"
#include "vault/references.hpp"
#include "vault/text.hpp"

namespace app_lib::connector {

CalendarDate utc_date(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // Rounding goes toward earlier days, so one second before 1970 becomes day -1 and the next line
  // catches it. Truncation toward zero would have made it day 0.
  const auto days = floor<std::chrono::days>(now);
  if (days < sys_days{}) return {};
  const year_month_day date{days};
  return {int(date.year()), unsigned(date.month()), unsigned(date.day())};
}

ConnectorReply save_page(const ConnectorContext& context, std::span<const std::uint8_t> body,
                         std::chrono::system_clock::time_point now) {
  using nlohmann::json;
  auto request = parse_json_body(body);
  if (!request) return connector_error_reply(400, request.message());
  auto session_id = check_session_id(member(*request, "sessionID"));
  if (!session_id) return connector_error_reply(400, session_id.message());

  vault::Reference page;
  // A missing or non-string url or title comes back as empty text, so it is no error here and the
  // fallback below deals with it.
  page.url = trimmed_member(*request, "url");
  page.title = trimmed_member(*request, "title");
  // The fallback runs before the cuts, so a title taken from a long url is held to the title's
  // bound, and the url to its own.
  if (page.title.empty()) page.title = page.url.empty() ? std::string("Untitled") : page.url;
  page.title.resize(vault::cut_to_bytes(page.title, vault::kTitleBound).size());
  page.url.resize(vault::cut_to_bytes(page.url, vault::kUrlBound).size());
  const CalendarDate accessed = utc_date(now);
  const json record = {
      {"type", "webpage"},
      {"title", page.title},
      {"URL", page.url},
      {"accessed", {{"date-parts", json::array({json::array({accessed.year, accessed.month, accessed.day})})}}},
  };
  // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
  // would throw out of the request.
  page.citation_json = record.dump(-1, ' ', false, json::error_handler_t::replace);

  // The target is resolved before the save, so a failure here leaves no reference behind.
  auto target = session_target(context, *session_id);
  if (!target) return server_error_reply(target.message());
  auto saved = vault::save_reference(*context.vault, page);
  if (!saved) return server_error_reply(saved.message());
  const std::string ids[] = {saved->id};
  file_into_target(context, *target, ids);
  // The page is the session's single item, under the fixed extension id "1".
  if (auto recorded = record_session_items(context, *session_id, *target, {{"1", saved->id}}); !recorded) {
    // The reference is already stored when recording fails, so the change is announced before the
    // error goes back. A reference that was there before and has no collection target is not
    // announced on this path.
    if (saved->is_new || (!target->empty() && target->front() == 'C')) announce_change(context, saved->is_new ? 1 : 0);
    return server_error_reply(recorded.message());
  }
  announce_change(context, saved->is_new ? 1 : 0);
  return connector_json_reply(201, json::object());
}

ConnectorReply save_snapshot(const ConnectorContext& context, std::span<const std::uint8_t> body) {
  return save_page(context, body, std::chrono::system_clock::now());
}

}  // namespace app_lib::connector
