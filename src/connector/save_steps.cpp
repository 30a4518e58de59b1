// The saving endpoints' shared steps; see save_steps.hpp.
#include "connector/save_steps.hpp"

#include <cstdio>

#include "base/json_document.hpp"
#include "vault/collections.hpp"
#include "vault/records.hpp"
#include "vault/text.hpp"

namespace app_lib::connector {

Result<nlohmann::json> parse_json_body(std::span<const std::uint8_t> body) {
  bool blank = true;
  for (std::uint8_t byte : body)
    if (byte != '\t' && byte != '\n' && byte != '\r' && byte != ' ') {
      blank = false;
      break;
    }
  // A blank body becomes an object, so member lookups on it find nothing and callers need no
  // separate case for it.
  if (blank) return nlohmann::json::object();
  auto parsed = base::parse_json_document(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!parsed) return make_error(kInvalidJsonBody);
  return *std::move(parsed);
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  // The pointer leads into the caller's document, so it holds only while that document lives and
  // the member stays in place.
  return found == object.end() ? nullptr : &*found;
}

std::string trimmed_member(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return {};
  // The trimmed text is copied out, so the result outlives the document.
  return std::string(vault::trim_unicode(value->get_ref<const std::string&>()));
}

void file_into_target(const ConnectorContext& context, std::string_view target, std::span<const std::string> ids) {
  // The first letter tells the kinds of target apart: "Cab12" files into collection "ab12", while
  // an empty target or one with another first letter files nowhere.
  if (target.empty() || target.front() != 'C') return;
  auto filed = vault::collect_items(*context.vault, target.substr(1), ids, /*remove=*/false);
  if (!filed)
    std::fprintf(stderr, "Folvendrix connector: could not add items to collection: %s\n", filed.message().c_str());
}

void announce_change(const ConnectorContext& context, std::uint64_t added) {
  // A context may come without a listener; calling an empty std::function would throw.
  if (!context.notify) return;
  vault::ImportSummary summary;
  summary.added = added;
  context.notify(std::move(summary));
}

}  // namespace app_lib::connector
