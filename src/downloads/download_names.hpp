// From the page's x-file-name header to the name a download is saved under: decoded as the
// page encoded it, then cleaned so it names one plain file in the Downloads folder and
// nothing the file system treats specially.
#pragma once

#include <map>
#include <string>

namespace app_lib::downloads {

inline constexpr const char* kFallbackName = "download";

// The first x-file-name header decoded as a form value (percent escapes, "+" for a space,
// the text up to the first "&" or "#", tabs dropped, bad UTF-8 replaced); empty when the
// header is missing or holds anything but tabs and printable ASCII.
std::string download_name_from_header(const std::map<std::string, std::string>& headers);

// The decoded name cleaned: its last path component, without control and reserved
// characters, without leading dots or trailing dots and spaces, a bounded extension and
// stem, a "_" before a reserved device name, "download" when nothing is left.
std::string clean_download_name(const std::string& name);

// Stem and extension as numbering splits them: the extension from the last dot, none when
// there is no dot or the only one starts the name.
struct NameParts {
  std::string stem;
  std::string extension;
};
NameParts split_name(const std::string& name);

}  // namespace app_lib::downloads
