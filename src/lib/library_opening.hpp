// Opening the library at start-up without leaving the window blank: at once when no other copy
// of the program is opening it. Otherwise the main window says that the library is in use by
// another copy while the opening looks again at every poll, on the main thread between turns of
// the loop; it ends in the opening or, after the limit, in the failure "the library is busy".
//
// While it waits the main window shows a plain blank page with that message instead of the
// application, so no page asks for the library before it is open; the application's page
// loads again once it is.
#pragma once

#include <filesystem>
#include <functional>

#include "base/result.hpp"
#include "frame/app.hpp"
#include "vault/vault.hpp"

namespace app_lib {

inline constexpr const char* kWaitingForLibrary =
    "Waiting for the library, which another copy of Folvendrix is using. Folvendrix goes on as soon as the "
    "other copy lets it go.";

using LibraryOpened = std::function<void(Result<vault::VaultHandle>)>;

// Main thread. Opens the vault in root and hands the outcome to done on the main thread:
// before returning when it need not wait, else later from the loop. A main window closed while
// waiting ends the wait (done is never called).
void open_library(const frame::App& app, const std::filesystem::path& root, const vault::OpeningWait& wait,
                  LibraryOpened done);

}  // namespace app_lib
