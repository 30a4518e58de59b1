/*
 * Makes a new, empty translator index, handed out as shared and read-only.
 */
#include "connector/translator_index.hpp"

namespace app_lib::connector {

std::shared_ptr<const TranslatorIndex> empty_translator_index() {
  return std::make_shared<const TranslatorIndex>(translator_silo::new_translator_index());
}

}  // namespace app_lib::connector
