// Verifying a 200 MB update package against its minisign signature, in both signature forms:
// wall time and the process's peak resident memory around each verification (not a test).
//
//   build/bench/folvendrix_update_verify_bench [megabytes]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sodium.h>

#include "updates/minisign.hpp"

namespace fs = std::filesystem;

namespace {

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

int run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  if (sodium_init() < 0) return 1;
  char pattern[] = "/tmp/folvendrix-update-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path dir = pattern;
  const fs::path package_file = dir / "package";

  std::vector<std::uint8_t> package(megabytes << 20);
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i + 8 <= package.size(); i += 8) {
    const std::uint64_t v = random();
    std::memcpy(package.data() + i, &v, 8);
  }
  std::ofstream(package_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
  const std::string tool = MINISIGN_TOOL;
  if (run(tool + " -G -W -f -p " + (dir / "k.pub").string() + " -s " + (dir / "k.key").string() + " >/dev/null") != 0)
    return 1;
  const std::string key = base64(read_text(dir / "k.pub"));

  std::printf("package: %zu MiB; peak before verifying: %ld KiB\n", megabytes, peak_kib());
  for (bool legacy : {false, true}) {
    const fs::path sig = dir / (legacy ? "legacy.minisig" : "prehashed.minisig");
    if (run(tool + " -S " + (legacy ? "-l " : "") + "-s " + (dir / "k.key").string() + " -m " + package_file.string() +
            " -x " + sig.string() + " >/dev/null") != 0)
      return 1;
    const std::string signature = base64(read_text(sig));
    const long before = peak_kib();
    const auto start = std::chrono::steady_clock::now();
    const auto verified = app_lib::updates::verify_package(key, signature, package);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-9s verified=%s  %.3f s  %.0f MiB/s  peak %ld KiB (+%ld KiB)\n", legacy ? "legacy" : "prehashed",
                verified ? "yes" : verified.message().c_str(), seconds, double(megabytes) / seconds, peak_kib(),
                peak_kib() - before);
  }
  fs::remove_all(dir);
  return 0;
}
