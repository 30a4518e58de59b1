/*
 * Parses the trimmed text without a base, so relative text fails, then narrows the result by
 * scheme, host and credentials; each refusal gives the same message.
 */
#include "url/web_address.hpp"

#include <utility>

#include "base/white_space.hpp"

namespace app_lib::url {

Result<Url> check_web_url(std::string_view text) {
  auto url = Url::parse(base::trim_white_space(text));
  if (!url) return make_error(kNotAWebPageMessage);
  // The parser has lower-cased the scheme, so an exact comparison is enough.
  if (url->scheme() != "http" && url->scheme() != "https") return make_error(kNotAWebPageMessage);
  if (!url->has_host() || url->host().empty()) return make_error(kNotAWebPageMessage);
  if (!url->username().empty() || !url->password().empty()) return make_error(kNotAWebPageMessage);
  return std::move(*url);
}

}  // namespace app_lib::url
