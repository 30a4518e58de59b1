#include "connector/translator_index.hpp"

namespace app_lib::connector {

std::shared_ptr<const TranslatorIndex> empty_translator_index() {
  return std::make_shared<const TranslatorIndex>();
}

bool is_valid_translator_id(std::string_view text) {
  if (text.empty() || text.size() > 36) return false;
  int groups = 1;
  std::size_t group_length = 0;
  for (char c : text) {
    if (c == '-') {
      if (group_length == 0) return false;
      ++groups;
      group_length = 0;
      continue;
    }
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex || ++group_length > 12) return false;
  }
  return groups == 5 && group_length > 0;
}

}  // namespace app_lib::connector
