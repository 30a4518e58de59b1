// A 200 MiB update package from file to verdict, in both minisign signature forms, against
// `minisign -Vm` on the same file in the same run: each side a process of its own, started in
// turn, timed from its start to its exit, with its peak resident memory as the system counts it.
// Then the package downloaded through the update stand-in (HTTPS on loopback) into its private
// file and verified there: the downloading process's peak memory (not a test).
//
//   build/bench/folvendrix_update_verify_bench [megabytes]
//   FOLVENDRIX_BENCH_ROUNDS=n sets the rounds (default 5).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sodium.h>

#include "side_by_side.hpp"
#include "updates/minisign.hpp"
#include "updates/update_standin.hpp"
#include "updates/updater.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace app_lib;

namespace {

struct Ran {
  double seconds = 0;
  double peak_mib = 0;
  int status = -1;
};

// A process from its start to its exit: wall time and its own peak resident set.
Ran run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Ran ran;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) return ran;
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ran.peak_mib = double(usage.ru_maxrss) / 1024;
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  posix_spawn_file_actions_destroy(&actions);
  return ran;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

// --verify KEY-FILE SIGNATURE-FILE PACKAGE: the program's verdict on a package file; 0 when it holds.
int verify(const char* key_file, const char* signature_file, const char* package) {
  auto key = updates::read_minisign_key(base64(read_text(key_file)));
  auto signature = updates::read_minisign_signature(base64(read_text(signature_file)));
  if (!key || !signature) return 2;
  const int fd = ::open(package, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 2;
  struct stat info {};
  ::fstat(fd, &info);
  return updates::verify_minisign_file(*key, *signature, fd, std::uint64_t(info.st_size)) ? 0 : 1;
}

// --download URL SIGNATURE CA KEY CAP: the update client's download into its private file.
int download(const char* url, const char* signature, const char* ca, const char* key, const char* cap) {
  updates::UpdateSettings settings;
  settings.pubkey = key;
  settings.endpoints = {std::string(url)};
  settings.max_package_bytes = std::strtoull(cap, nullptr, 10);
  settings.transport.ca_file = ca;
  updates::UpdaterBuilder builder(settings, "1.4.3");
  builder.pubkey(key);
  auto client = builder.build();
  if (!client) return 2;
  updates::Update update;
  update.url = url;
  update.signature = signature;
  auto file = client->download(update);
  if (!file) std::fprintf(stderr, "download: %s\n", file.message().c_str());
  return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--verify") return verify(argv[2], argv[3], argv[4]);
  if (argc == 7 && std::string(argv[1]) == "--download") return download(argv[2], argv[3], argv[4], argv[5], argv[6]);
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  if (sodium_init() < 0) return 1;
  char pattern[] = "/tmp/folvendrix-update-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path dir = pattern;
  const fs::path package_file = dir / "package";
  {
    std::vector<std::uint8_t> package(megabytes << 20);
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= package.size(); i += 8) {
      const std::uint64_t v = random();
      std::memcpy(package.data() + i, &v, 8);
    }
    std::ofstream(package_file, std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
  }
  const std::string tool = MINISIGN_TOOL;
  const std::string pub = (dir / "k.pub").string(), sec = (dir / "k.key").string();
  if (run({tool, "-G", "-W", "-f", "-p", pub, "-s", sec}).status != 0) return 1;

  std::printf("package of %zu MiB, from file to verdict; each side a process of its own\n", megabytes);
  for (bool legacy : {false, true}) {
    const std::string sig = (dir / (legacy ? "legacy.minisig" : "prehashed.minisig")).string();
    std::vector<std::string> sign = {tool, "-S", "-s", sec, "-m", package_file.string(), "-x", sig};
    if (legacy) sign.push_back("-l");
    if (run(sign).status != 0) return 1;
    std::vector<double> ours_peak, tool_peak;
    auto ours = [&] {
      const Ran r = run({self(), "--verify", pub, sig, package_file.string()});
      if (r.status != 0) std::fprintf(stderr, "the program refused the package (%d)\n", r.status);
      ours_peak.push_back(r.peak_mib);
      return r.seconds;
    };
    auto theirs = [&] {
      const Ran r = run({tool, "-V", "-q", "-p", pub, "-m", package_file.string(), "-x", sig});
      if (r.status != 0) std::fprintf(stderr, "minisign refused the package (%d)\n", r.status);
      tool_peak.push_back(r.peak_mib);
      return r.seconds;
    };
    const bench::Paired paired = bench::alternate(bench::rounds(), ours, theirs);
    bench::print_paired(legacy ? "legacy form" : "prehashed form", "the program's verification", "minisign -Vm", paired,
                        "s", "goal <= 1.3x");
    std::printf("  peak memory: the program %s MiB, minisign %s MiB\n", bench::spread_text(ours_peak).c_str(),
                bench::spread_text(tool_peak).c_str());
  }

  // The download: HTTPS from the stand-in into the private file, verified there.
  {
    testing::UpdateStandIn standin;
    if (!standin.started()) {
      std::fprintf(stderr, "the update stand-in did not start\n");
      return 1;
    }
    const std::string bytes = read_text(package_file);
    const std::string url = standin.put_package("bench.bin", bytes);
    const std::string key = base64(read_text(pub));
    for (bool legacy : {false, true}) {
      const std::string signature = base64(read_text(dir / (legacy ? "legacy.minisig" : "prehashed.minisig")));
      std::vector<double> seconds, peaks;
      for (int round = 0; round < bench::rounds(); ++round) {
        const Ran r = run({self(), "--download", url, signature, standin.ca_file(), key,
                           std::to_string(std::uint64_t(megabytes + 1) << 20)});
        if (r.status != 0) std::fprintf(stderr, "the download failed (%d)\n", r.status);
        seconds.push_back(r.seconds);
        peaks.push_back(r.peak_mib);
      }
      std::printf("download and verdict, %s form: %s s, peak memory %s MiB (min / median / max; goal < 32 MiB)\n",
                  legacy ? "legacy" : "prehashed", bench::spread_text(seconds).c_str(),
                  bench::spread_text(peaks).c_str());
    }
  }
  fs::remove_all(dir);
  return 0;
}
