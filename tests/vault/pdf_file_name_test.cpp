// The file name a stored PDF from elsewhere gets from its title.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "vault/pdf_file_name.hpp"

namespace app_lib::vault {
namespace {

// Feeds raw titles to sanitize_file_name and compares the whole result with the name expected.
// Each TextCase pairs a title with that name, and its label names the test. The table covers
// trimming, replacement, the fallback name, the ending and the length limit, while a separate test
// covers cuts among multi-byte characters.
struct TextCase {
  const char* name;
  std::string in;
  std::string out;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class FileNames : public ::testing::TestWithParam<TextCase> {};
TEST_P(FileNames, AreSafeAndEndInPdf) { EXPECT_EQ(sanitize_file_name(GetParam().in), GetParam().out); }
INSTANTIATE_TEST_SUITE_P(
    Titles, FileNames,
    ::testing::Values(TextCase{"dots_and_spaces_trimmed", "  ...report..  ", "report.pdf"},
                      TextCase{"path_characters_replaced", "a/b:c", "a_b_c.pdf"},
                      TextCase{"traversal_defused", "../../etc/passwd", "_.._etc_passwd.pdf"},
                      TextCase{"empty", "", "attachment.pdf"}, TextCase{"only_dots", " . . ", "attachment.pdf"},
                      TextCase{"dots_and_spaces_in_turn", ". .E . .", "E.pdf"},
                      TextCase{"upper_case_ending_kept", "Paper.PDF", "Paper.PDF"},
                      TextCase{"other_ending_extended", "paper.pdf.exe", "paper.pdf.exe.pdf"},
                      TextCase{"letters_of_any_script", "Café – 東京 (2021) [v2], O'Brien",
                               "Café _ 東京 (2021) [v2], O'Brien.pdf"},
                      TextCase{"control_and_tab", "a\tb\nc", "a_b_c.pdf"},
                      TextCase{"long_title_cut_to_150", std::string(200, 'x'), std::string(150, 'x') + ".pdf"},
                      TextCase{"cut_then_trimmed", std::string(149, 'x') + "  y", std::string(149, 'x') + ".pdf"}),
    [](const auto& info) { return info.param.name; });

TEST(FileNameCut, NeverSplitsACharacter) {
  std::string title;
  for (int i = 0; i < 60; ++i) title += "\xE6\x9D\xB1";  // 180 bytes
  // The limit counts bytes before the ending is added: 150 bytes are exactly 50 three-byte
  // characters, so the cut lands between two of them.
  EXPECT_EQ(sanitize_file_name(title), title.substr(0, 150) + ".pdf");
  std::string twos;
  for (int i = 0; i < 100; ++i) twos += "\xC3\xA9";
  // After the one-byte x, byte 150 would be the first half of a two-byte character, so the cut
  // backs up to 149: x and 74 whole characters.
  EXPECT_EQ(sanitize_file_name("x" + twos), ("x" + twos).substr(0, 149) + ".pdf");
}

}  // namespace
}  // namespace app_lib::vault
