// The loaded site translators as the connector serves them. The translator code builds an
// index whole and swaps it into the context's slot; nothing changes one in place, so a
// reader's copy of the pointer stays consistent for its whole request.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace app_lib::connector {

struct TranslatorIndex {
  std::string list_text = "[]";                   // the getTranslators reply, verbatim
  std::string manifest_text;                      // the getTranslatorManifest reply; empty: none
  std::map<std::string, std::string, std::less<>> code;   // translatorID -> script text
  std::uint64_t version = 0;
};

// What the connector serves until translators are loaded: no list, no manifest, no code.
std::shared_ptr<const TranslatorIndex> empty_translator_index();

// 1 to 36 bytes of exactly five "-"-separated groups of 1 to 12 hex digits (either case).
bool is_valid_translator_id(std::string_view text);

}  // namespace app_lib::connector
