// Import of PDFs into a fresh vault against the physical floor of the same work, measured in
// the same process on the same file system: reading each file, its SHA-256 and a copy of its
// bytes. The floor is taken twice, without and with one fsync per copy, since the library
// must make every stored file durable before the row naming it is committed.
//
//   folvendrix_vault_import_bench [folder on the disk to measure, default $TMPDIR or /tmp]
//
// Two cases: 1,000 small PDFs (16 to 64 KB) from one folder, and one PDF of exactly 100 MB.
// Each runs three times; the fastest run counts. Prints the times and the ratios.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "vault/import.hpp"
#include "vault/pdf_store.hpp"
#include "vault/text.hpp"
#include "vault/vault.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using app_lib::vault::import_paths;
using app_lib::vault::open_vault;

std::vector<std::uint8_t> pdf_bytes(std::size_t size, std::mt19937_64& random) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t word = random();
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&word), std::min<std::size_t>(8, size - i), bytes.data() + i);
  }
  const std::string head = "%PDF-1.7\n", tail = "\n%%EOF\n";
  std::copy(head.begin(), head.end(), bytes.begin());
  std::copy(tail.begin(), tail.end(), bytes.end() - std::ptrdiff_t(tail.size()));
  return bytes;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
  return bytes;
}

// The floor: read, hash, copy; with durable, each copy flushed to the disk.
void copy_with_hash(const std::vector<fs::path>& files, const fs::path& into, bool durable) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto bytes = read_file(files[i]);
    volatile char sink = app_lib::vault::sha256_hex(bytes)[0];
    (void)sink;
    const fs::path out = into / (std::to_string(i) + ".pdf");
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += std::size_t(n);
    }
    if (durable) ::fsync(fd);
    ::close(fd);
  }
}

// Each phase starts with nothing dirty in the page cache, so no phase pays for writing back
// what the set-up (or the phase before) left behind.
template <class F>
double seconds(F f) {
  ::sync();
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Times {
  double floor = 1e9, durable_floor = 1e9, import = 1e9;
};

Times measure(const fs::path& work, const std::vector<fs::path>& files, const std::vector<fs::path>& import_args) {
  Times best;
  for (int run = 0; run < 3; ++run) {
    const fs::path copies = work / ("copies-" + std::to_string(run));
    const fs::path vault_root = work / ("vault-" + std::to_string(run));
    fs::create_directories(copies);
    best.floor = std::min(best.floor, seconds([&] { copy_with_hash(files, copies, false); }));
    fs::remove_all(copies);
    fs::create_directories(copies);
    best.durable_floor = std::min(best.durable_floor, seconds([&] { copy_with_hash(files, copies, true); }));
    fs::remove_all(copies);

    auto vault = open_vault(vault_root);
    if (!vault) {
      std::fprintf(stderr, "open_vault: %s\n", vault.message().c_str());
      std::exit(1);
    }
    app_lib::vault::ImportSummary summary;
    best.import = std::min(best.import, seconds([&] { summary = import_paths(**vault, import_args, std::nullopt); }));
    if (summary.added != files.size() || !summary.errors.empty()) {
      std::fprintf(stderr, "import added %llu of %zu (%s)\n", static_cast<unsigned long long>(summary.added),
                   files.size(), summary.errors.empty() ? "" : summary.errors.front().c_str());
      std::exit(1);
    }
    vault->reset();
    fs::remove_all(vault_root);
  }
  return best;
}

void report(const char* name, const Times& t) {
  std::printf("%s\n", name);
  std::printf("  floor (read + sha256 + copy)          %8.3f s\n", t.floor);
  std::printf("  durable floor (the same + fsync each) %8.3f s\n", t.durable_floor);
  std::printf("  vault import                          %8.3f s\n", t.import);
  std::printf("  ratio to floor %.2fx, to durable floor %.2fx\n", t.import / t.floor, t.import / t.durable_floor);
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path(tmp != nullptr ? tmp : "/tmp");
  const fs::path work = base / ("folvendrix-import-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::mt19937_64 random(42);

  const fs::path small = work / "small";
  fs::create_directories(small);
  std::vector<fs::path> small_files;
  std::uniform_int_distribution<std::size_t> size(16 * 1024, 64 * 1024);
  for (int i = 0; i < 1000; ++i) {
    small_files.push_back(small / ("paper_" + std::to_string(i) + ".pdf"));
    write_file(small_files.back(), pdf_bytes(size(random), random));
  }
  report("1,000 small PDFs (16-64 KB), one folder", measure(work, small_files, {small}));

  const fs::path large = work / "large.pdf";
  write_file(large, pdf_bytes(app_lib::vault::LIBRARY_PDF_LIMIT, random));
  report("one PDF of 100 MB", measure(work, {large}, {large}));

  fs::remove_all(work);
  return 0;
}
