// Web links: the check that an address is a plain web page, the hand-over to the browser, and
// the command through which the page asks for both.
#include "lib/web_links/web_links.hpp"

#include <array>
#include <cstdint>

#include "platform/shell.hpp"

namespace app_lib {

namespace {

// The length of the UTF-8 sequence at text[at] when it is a White_Space code point, else 0.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned b0 = byte(at);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  std::uint32_t cp = 0;
  std::size_t length = 0;
  if (b0 == 0xC2) {
    cp = ((b0 & 0x1Fu) << 6) | (byte(at + 1) & 0x3Fu);
    length = (byte(at + 1) & 0xC0u) == 0x80 ? 2 : 0;
  } else if (b0 == 0xE1 || b0 == 0xE2 || b0 == 0xE3) {
    cp = ((b0 & 0x0Fu) << 12) | ((byte(at + 1) & 0x3Fu) << 6) | (byte(at + 2) & 0x3Fu);
    length = (byte(at + 1) & 0xC0u) == 0x80 && (byte(at + 2) & 0xC0u) == 0x80 ? 3 : 0;
  }
  if (length == 0) return 0;
  const bool white = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                     cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return white ? length : 0;
}

// The text without Unicode White_Space at either end; white space inside is the parser's.
std::string_view trim_white_space(std::string_view text) {
  for (std::size_t n; !text.empty() && (n = white_space_at(text, 0)) != 0;) text.remove_prefix(n);
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    // The last code point starts at most three bytes before the end.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const std::size_t at = text.size() - back;
      if (white_space_at(text, at) == back) {
        text.remove_suffix(back);
        trimmed = true;
        break;
      }
    }
  }
  return text;
}

void desktop_open_external(commands::CommandCall& call) {
  auto url = call.text("url");
  if (!url) return call.reply_error(url.message());
  auto page = check_web_url(*url);
  if (!page) return call.reply_error(page.message());
  auto opened = open_in_browser(page->href());
  if (!opened) return call.reply_error(opened.message());
  call.reply_json(nlohmann::json(nullptr));
}

constexpr std::array kRows = {
    commands::CommandRow{"desktop_open_external", commands::CommandKind::AtOnce, &desktop_open_external},
};

}  // namespace

Result<platform::Url> check_web_url(std::string_view text) {
  auto url = platform::Url::parse(trim_white_space(text));
  if (!url) return make_error(kNotAWebPageMessage);
  if (url->scheme() != "http" && url->scheme() != "https") return make_error(kNotAWebPageMessage);
  if (!url->has_host() || url->host().empty()) return make_error(kNotAWebPageMessage);
  if (!url->username().empty() || !url->password().empty()) return make_error(kNotAWebPageMessage);
  return std::move(*url);
}

Result<void> open_in_browser(const std::string& url) {
  if (!platform::open_with_default_handler(url)) return make_error(kBrowserNotOpenedMessage);
  return {};
}

std::span<const commands::CommandRow> web_links_command_rows() { return kRows; }

}  // namespace app_lib
