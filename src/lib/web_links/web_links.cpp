// Web links: the hand-over to the browser, and the command through which the page asks for it.
#include "lib/web_links/web_links.hpp"

#include <array>
#include <cstdint>

#include "platform/shell.hpp"

namespace app_lib {

namespace {

void desktop_open_external(commands::CommandCall& call) {
  auto url = call.text("url");
  if (!url) return call.reply_error(url.message());
  auto page = url::check_web_url(*url);
  if (!page) return call.reply_error(page.message());
  auto opened = platform::open_in_browser(page->href());
  if (!opened) return call.reply_error(opened.message());
  call.reply_json(nlohmann::json(nullptr));
}

constexpr std::array kRows = {
    commands::CommandRow{"desktop_open_external", commands::CommandKind::AtOnce, &desktop_open_external},
};

}  // namespace

std::span<const commands::CommandRow> web_links_command_rows() { return kRows; }

}  // namespace app_lib
