/*
 * Answers requests for site translators from an immutable index held by shared pointer. Each
 * handler takes one pointer and reads from it until its reply is built, so an index swapped in
 * meanwhile cannot mix old and new content. The code lookup checks the body first and takes its
 * snapshot only for a valid id.
 */
#include "connector/translator_endpoints.hpp"

#include <nlohmann/json.hpp>

#include "base/json_document.hpp"

namespace app_lib::connector {

// The result is never null: both a context without a slot and a slot that is still empty lead to
// the empty index, so callers dereference without a test.
std::shared_ptr<const TranslatorIndex> current_translators(const ConnectorContext& context) {
  std::shared_ptr<const TranslatorIndex> index = context.translators ? context.translators->get() : nullptr;
  return index ? index : empty_translator_index();
}

ConnectorReply get_translators(const ConnectorContext& context) {
  const auto index = current_translators(context);
  return connector_reply(200, "application/json", index->list_text);
}

ConnectorReply get_translator_manifest(const ConnectorContext& context) {
  const auto index = current_translators(context);
  if (index->manifest_text.empty()) return connector_error_reply(404, "Not available");
  return connector_reply(200, "application/json", index->manifest_text);
}

ConnectorReply get_translator_code(const ConnectorContext& context, std::span<const std::uint8_t> body) {
  // The lambda refers to the context without copying it, which holds because it is called only
  // before this function returns.
  return get_translator_code(body, [&context] { return current_translators(context); });
}

ConnectorReply get_translator_code(std::span<const std::uint8_t> body,
                                   const std::function<std::shared_ptr<const TranslatorIndex>()>& snapshot) {
  const auto parsed =
      base::parse_json_document(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  // Malformed JSON, a body that is no object and a missing or ill-formed id all give the same 400
  // text.
  if (!parsed || !parsed->is_object()) return connector_error_reply(400, kInvalidTranslatorId);
  const auto id = parsed->find("translatorID");
  if (id == parsed->end() || !id->is_string()) return connector_error_reply(400, kInvalidTranslatorId);
  const auto& text = id->get_ref<const std::string&>();
  if (!is_valid_translator_id(text)) return connector_error_reply(400, kInvalidTranslatorId);
  // The local pointer keeps the index alive while the iterator into its map is in use.
  const auto index = snapshot();
  const auto found = index->code.find(text);
  if (found == index->code.end()) return connector_error_reply(404, "Not found");
  return connector_reply(200, "application/javascript", found->second);
}

}  // namespace app_lib::connector
