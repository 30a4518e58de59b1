// A 200 MiB update package from file to verdict, in both minisign signature forms, against
// `minisign -Vm` on the same file in the same run, in turn: the tool timed as a whole process
// (it starts in a millisecond), the program's verification timed from opening the file to the
// verdict inside a process of its own (which loads the program's libraries first), each with
// its peak resident memory; the program's also above what it held before. Then the package
// downloaded through the update stand-in (HTTPS on loopback) into its private file and
// verified there: the time and the downloading process's peak memory above its start (not a
// test). The tool's peak is its own, read as it exits.
//
//   build/bench/folvendrix_update_verify_bench [megabytes]
//   FOLVENDRIX_BENCH_ROUNDS=n sets the rounds (default 5).
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <sodium.h>

#include "side_by_side.hpp"
#include "updates/minisign.hpp"
#include "updates/update_standin.hpp"
#include "updates/updater.hpp"

namespace fs = std::filesystem;
using namespace app_lib;

namespace {

struct Ran {
  double seconds = 0;
  double peak_mib = 0;
  int status = -1;
};

// VmHWM of a process in KiB, read from /proc: the peak of its own memory since its exec.
long peak_kib_of(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A process from its start to its exit: wall time and its own peak resident set. The peak is
// read from its status as it exits, stopped there under ptrace: wait4's maxrss would count the
// peak of this process too, which a spawned child inherits at exec.
Ran run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Ran ran;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return ran;
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);  // stopped at its exec
  if (WIFSTOPPED(status)) {
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
    ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
    while (::waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
      int pass = 0;
      if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
        ran.peak_mib = double(peak_kib_of(std::to_string(child))) / 1024;
      else if (WSTOPSIG(status) != SIGTRAP)
        pass = WSTOPSIG(status);
      ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(std::intptr_t(pass)));
    }
  }
  ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

// VmHWM of this process in KiB: the peak of its own memory, not inherited.
long peak_kib() { return peak_kib_of("self"); }

// A child's one line of figures: "<seconds> <peak KiB before> <peak KiB after>".
struct Measured {
  double seconds = 0;
  double peak_mib = 0, added_mib = 0;
  bool ok = false;
};

Measured measure(const std::vector<std::string>& args) {
  std::string command;
  for (const auto& a : args) command += "'" + a + "' ";
  Measured m;
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return m;
  long before = 0, after = 0;
  m.ok = std::fscanf(child, "%lf %ld %ld", &m.seconds, &before, &after) == 3;
  m.ok = ::pclose(child) == 0 && m.ok;
  m.peak_mib = double(after) / 1024;
  m.added_mib = double(after - before) / 1024;
  return m;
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
  const long before = peak_kib();
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(package, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 2;
  struct stat info {};
  ::fstat(fd, &info);
  const bool verified = updates::verify_minisign_file(*key, *signature, fd, std::uint64_t(info.st_size)).ok();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%f %ld %ld\n", seconds, before, peak_kib());
  return verified ? 0 : 1;
}

// --download URL SIGNATURE CA KEY CAP: the update client's download into its private file.
int download(const char* url, const char* signature, const char* ca, const char* key, const char* cap) {
  updates::UpdateSettings settings;
  settings.pubkey = key;
  settings.max_package_bytes = std::strtoull(cap, nullptr, 10);
  settings.transport.ca_file = ca;
  settings.target = "linux";
  settings.arch = "x86_64";
  settings.installer_kind = "appimage";
  updates::UpdaterBuilder builder(settings, "1.4.3");
  builder.pubkey(key);
  if (!builder.endpoints({std::string(url)})) return 2;
  auto client = builder.build();
  if (!client) {
    std::fprintf(stderr, "download: %s\n", client.message().c_str());
    return 2;
  }
  updates::Update update;
  update.url = url;
  update.signature = signature;
  const long before = peak_kib();
  const auto start = std::chrono::steady_clock::now();
  const bool verified = [&] {
    auto file = client->download(update);
    if (!file) std::fprintf(stderr, "download: %s\n", file.message().c_str());
    return file.ok();
  }();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%f %ld %ld\n", seconds, before, peak_kib());
  return verified ? 0 : 1;
}

// Stores the file's bytes as a package of the stand-in, read as they are sent; its address.
std::string put_package(const testing::UpdateStandIn& standin, const fs::path& file) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return {};
  std::string reply;
  CURL* curl = curl_easy_init();
  const std::string url = standin.origin() + "/__control/packages/bench.bin";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, standin.ca_file().c_str());
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READDATA, in);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(fs::file_size(file)));
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  std::fclose(in);
  const auto json = nlohmann::json::parse(reply, nullptr, false);
  return json.is_object() ? json.value("url", "") : "";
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
    std::ofstream out(package_file, std::ios::binary);
    std::vector<std::uint64_t> piece((1 << 20) / 8);
    std::mt19937_64 random(7);
    for (std::size_t m = 0; m < megabytes; ++m) {
      for (auto& v : piece) v = random();
      out.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size() * 8));
    }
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
    std::vector<double> ours_peak, ours_added, tool_peak;
    auto ours = [&] {
      const Measured m = measure({self(), "--verify", pub, sig, package_file.string()});
      if (!m.ok) std::fprintf(stderr, "the program refused the package\n");
      ours_peak.push_back(m.peak_mib);
      ours_added.push_back(m.added_mib);
      return m.seconds;
    };
    auto theirs = [&] {
      const Ran r = run({tool, "-V", "-q", "-p", pub, "-m", package_file.string(), "-x", sig});
      if (r.status != 0) std::fprintf(stderr, "minisign refused the package (%d)\n", r.status);
      tool_peak.push_back(r.peak_mib);
      return r.seconds;
    };
    const bench::Paired paired = bench::alternate(bench::rounds(), ours, theirs);
    bench::print_paired(legacy ? "legacy form" : "prehashed form", "the program, file to verdict", "minisign -Vm",
                        paired, "s", "goal <= 1.3x");
    std::printf("  peak memory: the program %s MiB (%s MiB over its start), minisign %s MiB\n",
                bench::spread_text(ours_peak).c_str(), bench::spread_text(ours_added).c_str(),
                bench::spread_text(tool_peak).c_str());
  }

  // The download: HTTPS from the stand-in into the private file, verified there.
  {
    testing::UpdateStandIn standin;
    if (!standin.started()) {
      std::fprintf(stderr, "the update stand-in did not start\n");
      return 1;
    }
    const std::string url = put_package(standin, package_file);
    const std::string key = base64(read_text(pub));
    for (bool legacy : {false, true}) {
      const std::string signature = base64(read_text(dir / (legacy ? "legacy.minisig" : "prehashed.minisig")));
      std::vector<double> seconds, peaks, added;
      for (int round = 0; round < bench::rounds(); ++round) {
        const Measured m = measure({self(), "--download", url, signature, standin.ca_file(), key,
                                    std::to_string(std::uint64_t(megabytes + 1) << 20)});
        if (!m.ok) std::fprintf(stderr, "the download failed\n");
        seconds.push_back(m.seconds);
        peaks.push_back(m.peak_mib);
        added.push_back(m.added_mib);
      }
      std::printf(
          "download and verdict, %s form (min / median / max): %s s, peak memory %s MiB over its start (%s MiB in "
          "all; goal < 32 MiB)\n",
          legacy ? "legacy" : "prehashed", bench::spread_text(seconds).c_str(), bench::spread_text(added).c_str(),
          bench::spread_text(peaks).c_str());
    }
  }
  fs::remove_all(dir);
  return 0;
}
