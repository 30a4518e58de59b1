// Build-time helper for the embedded-files tests: writes the parts of the
// fixtures that are better generated than checked in. Deterministic: the same
// arguments always write the same bytes.
//
//   asset_fixture_gen random <file> <size>   pseudo-random bytes (SplitMix64)
//   asset_fixture_gen many <dir> <count>     <count> small files with varied keys
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

bool write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool write_random(const fs::path& path, std::size_t size) {
  std::string bytes(size, '\0');
  std::uint64_t state = 0x5EED0F0F1A2B3C4DULL;
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t v = splitmix64(state);
    for (std::size_t j = 0; j < 8 && i + j < size; ++j, v >>= 8) { bytes[i + j] = static_cast<char>(v & 0xFF); }
  }
  return write(path, bytes);
}

// Keys of many shapes: nested folders, upper and lower case, dots, dashes,
// spaces, several extensions, and every tenth file an HTML page (with an
// inline script on every other one) so the page map gets a size too.
bool write_many(const fs::path& dir, std::size_t count) {
  static constexpr std::string_view kExt[] = {"js", "css", "woff2", "json", "mjs", "svg", "png"};
  std::uint64_t state = 0xC0FFEE;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t r = splitmix64(state);
    std::string rel;
    if (i % 3 != 0) rel += (i % 2 ? "assets/" : "Assets/");
    if (i % 5 == 0) rel += "deep/er/";
    char tag[32];
    std::snprintf(tag, sizeof tag, "%s-%08llX", (i % 4 == 0) ? "Chunk" : "chunk",
                  static_cast<unsigned long long>(r & 0xFFFFFFFFu));
    rel += tag;
    if (i % 11 == 0) rel += " copy";
    std::string content = "file " + std::to_string(i) + "\n";
    if (i % 10 == 0) {
      rel += ".html";
      content = "<!doctype html><title>" + std::to_string(i) + "</title>";
      if (i % 20 == 0) content += "<script>console.log(" + std::to_string(i) + ");</script>";
    } else {
      rel += ".";
      rel += kExt[i % std::size(kExt)];
    }
    if (!write(dir / rel, content)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "random") {
    return write_random(argv[2], std::strtoull(argv[3], nullptr, 10)) ? 0 : 1;
  }
  if (argc == 4 && std::string_view(argv[1]) == "many") {
    std::error_code ec;
    fs::remove_all(argv[2], ec);
    return write_many(argv[2], std::strtoull(argv[3], nullptr, 10)) ? 0 : 1;
  }
  std::fputs("usage: asset_fixture_gen random <file> <size> | many <dir> <count>\n", stderr);
  return 2;
}
