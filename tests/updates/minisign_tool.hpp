// Real minisign keys and signatures, made by Debian's `minisign` tool in a temporary folder,
// handed over as the base64 of the files the tool writes (the form the feed and the build use).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sodium.h>

namespace app_lib::testing {

inline std::string base64_of(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs minisign with the arguments; throws when it fails.
inline void run_minisign(std::vector<std::string> args) {
  args.insert(args.begin(), MINISIGN_TOOL);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("minisign failed");
}

// One key pair in its own folder.
class MinisignKeyPair {
 public:
  MinisignKeyPair(std::filesystem::path dir, const std::string& name) : dir_(std::move(dir)), name_(name) {
    run_minisign({"-G", "-W", "-f", "-p", pub().string(), "-s", sec().string()});
  }
  // The base64 of the public-key file: the 152-character setting.
  std::string public_key() const { return base64_of(file_text(pub())); }

  // The base64 of the signature file for these bytes, prehashed unless legacy.
  std::string sign(const std::string& bytes, bool legacy = false, const std::string& trusted = "") const {
    const auto file = dir_ / (name_ + "-package");
    std::ofstream(file, std::ios::binary) << bytes;
    const auto sig = dir_ / (name_ + "-package.minisig");
    std::vector<std::string> args = {"-S", "-s", sec().string(), "-m", file.string(), "-x", sig.string()};
    if (legacy) args.push_back("-l");
    if (!trusted.empty()) {
      args.push_back("-t");
      args.push_back(trusted);
    }
    run_minisign(args);
    return base64_of(file_text(sig));
  }

 private:
  std::filesystem::path pub() const { return dir_ / (name_ + ".pub"); }
  std::filesystem::path sec() const { return dir_ / (name_ + ".key"); }
  std::filesystem::path dir_;
  std::string name_;
};

}  // namespace app_lib::testing
