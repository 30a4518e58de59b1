// The loaded site translators as the connector serves them: the verified index and the shared
// cell from the translator bundles, which swap whole indexes in. Nothing changes one in place,
// so a reader's copy of the pointer stays consistent for its whole request.
#pragma once

#include <memory>
#include <string_view>

#include "translator_silo/translator_cache.hpp"
#include "translator_silo/translator_header.hpp"

namespace app_lib::connector {

using TranslatorIndex = translator_silo::TranslatorIndex;

// What the connector serves until translators are loaded: no list, no manifest, no code.
std::shared_ptr<const TranslatorIndex> empty_translator_index();

using translator_silo::is_valid_translator_id;

}  // namespace app_lib::connector
