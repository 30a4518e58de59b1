// The file name a PDF from elsewhere (a browser's upload, a free copy found for a paper) is
// stored under, made from its title.
#pragma once

#include <string>
#include <string_view>

namespace app_lib::vault {

// A safe PDF file name from a title: only letters, numbers and " -_.,()[]'" kept (others "_"),
// trimmed, no dots at either end, at most 150 bytes, "attachment" when nothing is left, and
// ".pdf" appended unless it already ends so in any letter case.
std::string sanitize_file_name(std::string_view title);

}  // namespace app_lib::vault
