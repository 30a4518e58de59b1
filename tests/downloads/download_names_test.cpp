// From the x-file-name header to the saved file's name, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <optional>

#include "downloads/downloads.hpp"
#include "folder_contents.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::downloads {
namespace {

namespace fs = std::filesystem;

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class DownloadNames : public ::testing::Test {
 protected:
  // The name a save with this header (or none) ends up under, in the given folder.
  std::string saved_name(const fs::path& folder, const std::optional<std::string>& header) {
    std::map<std::string, std::string> headers;
    if (header) headers["x-file-name"] = *header;
    const std::vector<std::uint8_t> body = {'%', 'P', 'D', 'F'};
    auto path = store_download(folder, download_name_from_header(headers), body);
    if (!path) return "<" + path.message() + ">";
    EXPECT_EQ(path->parent_path(), folder);
    EXPECT_EQ(testing::file_text(*path), "%PDF");
    return path->filename();
  }

  testing::TempFolder temp_{testing::named_after_test("download-names")};
  const fs::path root_ = temp_.path();
};

TEST_F(DownloadNames, HeaderIsDecodedAndTheNameCleaned) {
  struct Case {
    std::optional<std::string> header;
    std::string saved;
  };
  const std::string cjk = "\xE8\xAB\x96";  // one character, three bytes
  const std::vector<Case> cases = {
      // decoding
      {"my%20notes.pdf", "my notes.pdf"},
      {"a+b.pdf", "a b.pdf"},
      {"a%2Bb.pdf", "a+b.pdf"},
      {"caf%C3%A9.pdf", "caf\xC3\xA9.pdf"},
      {"100%.pdf", "100%.pdf"},
      {"50%2.pdf", "50%2.pdf"},
      {"bad%FF.pdf", "bad\xEF\xBF\xBD.pdf"},
      {"cut%E2%82.pdf", "cut\xEF\xBF\xBD.pdf"},  // one replacement for the whole broken sequence
      {std::nullopt, "download"},
      {"", "download"},
      {"caf\xC3\xA9.pdf", "download"},  // a raw byte above 0x7E
      {"line\nbreak.pdf", "download"},
      {"..%20.%20.", "download"},
      {"a&b.pdf", "a"},
      {"a#b.pdf", "a"},
      {"&b.pdf", "download"},
      {"a=b.pdf", "a=b.pdf"},
      {"my notes 'draft'.pdf", "my notes 'draft'.pdf"},
      {"a%09b.pdf", "a_b.pdf"},
      {"a\tb.pdf", "ab.pdf"},
      // path parts and reserved characters
      {"..%5C..%5Cx.pdf", "x.pdf"},
      {"dir/x.pdf", "x.pdf"},
      {"dir%2Fx.pdf", "x.pdf"},
      {"re:port?.pdf", "re_port_.pdf"},
      {"a<b>c|d*e\"f.txt", "a_b_c_d_e_f.txt"},
      {"%7F%C2%85%00x.txt", "___x.txt"},
      {"%E3%80%80%20name.pdf%C2%A0", "name.pdf"},
      // dots and spaces at the ends
      {"notes.", "notes"},
      {".env", "env"},
      {"...hidden. .", "hidden"},
      {".%20.env", "env"},            // dots and white space in turn, at the start
      {"notes.%E3%80%80.", "notes"},  // and at the end
      {"archive.tar.gz", "archive.tar.gz"},
      // reserved device names
      {"CON.txt", "_CON.txt"},
      {"con.txt", "_con.txt"},
      {"Lpt1.tar.gz", "_Lpt1.tar.gz"},
      {"CON", "_CON"},
      {"nul%20.txt", "_nul.txt"},
      {"COM0.txt", "COM0.txt"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      // lengths
      {"report." + repeat("x", 15), "report." + repeat("x", 15)},
      {"report." + repeat("x", 16), "report"},
      {repeat("a", 200) + ".pdf", repeat("a", 116) + ".pdf"},
      {repeat("a", 200) + "." + repeat("x", 16), repeat("a", 120)},
      {repeat("a", 115) + "%20.zzzz.pdf", repeat("a", 115) + ".pdf"},
      {"." + repeat("x", 16) + ".pdf", repeat("x", 16) + ".pdf"},
      // names are also bounded in bytes here, whole characters at a time
      {repeat("%E8%AB%96", 120) + ".pdf", repeat(cjk, 81) + ".pdf"},
      // the "_" before a device name counts too
      {"AUX." + repeat("%E2%82%AC", 100) + "." + repeat("x", 20), "_AUX." + repeat("\xE2\x82\xAC", 80)},
  };
  int i = 0;
  for (const Case& c : cases) {
    const fs::path folder = root_ / std::to_string(i++);
    EXPECT_EQ(saved_name(folder, c.header), c.saved) << (c.header ? *c.header : "(no header)");
  }
}

TEST_F(DownloadNames, TakenNamesAreNumberedBeforeTheExtension) {
  struct Case {
    std::optional<std::string> header;
    std::vector<std::string> saved;  // one save per entry, in order
  };
  const std::vector<Case> cases = {
      {"a.pdf", {"a.pdf", "a (1).pdf", "a (2).pdf"}},
      {std::nullopt, {"download", "download (1)"}},
      {"archive.tar.gz", {"archive.tar.gz", "archive.tar (1).gz"}},
      {".env", {"env", "env (1)"}},
      // the long extension went with cleaning; numbering splits what is left
      {"x.y." + repeat("z", 16), {"x.y", "x (1).y"}},
      {"CON.txt", {"_CON.txt", "_CON (1).txt"}},
  };
  int i = 0;
  for (const Case& c : cases) {
    const fs::path folder = root_ / std::to_string(i++);
    for (const std::string& expected : c.saved)
      EXPECT_EQ(saved_name(folder, c.header), expected) << (c.header ? *c.header : "(no header)");
  }
}

}  // namespace
}  // namespace app_lib::downloads
