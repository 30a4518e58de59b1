/*
 * Turns a pipe name and key into JSON text and back, reads that record from its sealed file, and
 * replaces private files. A read goes from path lookup through a size-bounded read and unsealing
 * to the strict parser, and the first stage to fail supplies the error. The writer knows nothing
 * of pipes or keys: it takes finished bytes, so sealing has to come before it.
 */
#include "native_connection/bridge.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_document.hpp"
#include "base/unique_fd.hpp"
#include "native_connection/native_settings.hpp"
#include "platform/data_protection.hpp"
#include "platform/known_folders.hpp"

namespace app_lib::native_connection {

namespace fs = std::filesystem;

namespace {

using Fd = base::UniqueFd;

Error failed(const char* what, const fs::path& path) {
  return make_error(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

std::string bridge_json(const Bridge& bridge) {
  // The ordered type keeps insertion order; plain json would sort the members and put key before
  // pipe.
  nlohmann::ordered_json record;
  record["pipe"] = bridge.pipe;
  record["key"] = bridge.key;
  return record.dump();
}

Result<Bridge> parse_bridge(std::string_view text) {
  if (!base::json_text_admissible(text)) return make_error(kInvalidBridge);
  // The reader keeps the last of repeated members without a word, so count them as they pass.
  int pipes = 0;
  int keys = 0;
  // Depth 1 means a member of the outermost object, so {"pipe":"a","x":{"pipe":"b"}} counts one
  // pipe.
  const nlohmann::json::parser_callback_t count = [&](int depth, nlohmann::json::parse_event_t event,
                                                      nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& name = parsed.get_ref<const std::string&>();
      if (name == "pipe") ++pipes;
      if (name == "key") ++keys;
    }
    // True keeps the parsed item; false would drop it from the result.
    return true;
  };
  const nlohmann::json value = nlohmann::json::parse(text, count, /*allow_exceptions=*/false);
  // Both counts being 1 also guarantees that the two lookups below find their member, so the
  // iterators may be dereferenced. A syntax error arrives here as a discarded value, not as an
  // exception.
  if (value.is_discarded() || !value.is_object() || pipes != 1 || keys != 1) return make_error(kInvalidBridge);
  const auto pipe = value.find("pipe");
  const auto key = value.find("key");
  if (!pipe->is_string() || !key->is_string()) return make_error(kInvalidBridge);
  return Bridge{pipe->get<std::string>(), key->get<std::string>()};
}

Result<fs::path> app_data_folder() {
  auto root = platform::local_app_data();
  if (!root) return make_error(kAppDataUnavailable);
  return *root / std::string(kHostName);
}

Result<fs::path> bridge_path() {
  auto folder = app_data_folder();
  if (!folder) return folder.error();
  return *folder / std::string(kBridgeFileName);
}

Result<Bridge> read_bridge() {
  auto path = bridge_path();
  if (!path) return path.error();
  // Without blocking: a FIFO in its place must not hang the host; only a regular file passes.
  Fd file(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  // Asking the open descriptor, not the path, ensures that the file checked is the one read.
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return make_error(kOpenDesktopFirst);
  if (info.st_size > off_t(kBridgeFileLimit)) return make_error(kInvalidBridge);
  // One byte of room tells a file that grew since the size was asked.
  std::vector<std::uint8_t> sealed(kBridgeFileLimit + 1);
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so go on until end of file or a full buffer; filling
  // all 8193 bytes proves the file is over the limit.
  while (got < sealed.size()) {
    const ssize_t n = ::read(file.get(), sealed.data() + got, sealed.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(kOpenDesktopFirst);
    if (n == 0) break;
    got += std::size_t(n);
  }
  if (got > kBridgeFileLimit) return make_error(kInvalidBridge);
  sealed.resize(got);
  auto text = platform::unseal_for_user(std::move(sealed));
  if (!text) return text.error();
  return parse_bridge(*text);
}

Result<void> write_private_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  fs::path temporary = path;
  temporary.replace_extension(".tmp");
  // A target already ending in .tmp would be its own temporary file: x.bin is written through
  // x.tmp, but x.tmp through x.tmp.tmp.
  if (temporary == path) temporary += ".tmp";
  Fd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return failed("Cannot create", temporary);
  // An older temporary file may have been made with other rights.
  if (::fchmod(file.get(), 0600) != 0) return failed("Cannot protect", temporary);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::unlink(temporary.c_str());
      return failed("Cannot write", temporary);
    }
    done += std::size_t(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete content.
  if (::fsync(file.get()) != 0 || !file.close()) {
    ::unlink(temporary.c_str());
    return failed("Cannot write", temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return failed("Cannot replace", path);
  }
  // The rename itself lasts only once the folder is on disk too.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new content is already in place by now, so this error does not mean the old file was kept.
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) return failed("Cannot sync", folder);
  return {};
}

}  // namespace app_lib::native_connection
