// embed_assets: command-line entry of the embedded front-end table generator.
//
//   embed_assets [--quality N] [--jobs N] [--depfile FILE]
//                <input_dir> <output.cpp> <function_name>
//
// --quality: Brotli quality 9-11 (default 9); --jobs: compression threads
// (default 0: one per core; the output does not depend on it).
// Writes <output.cpp> and, beside it, <output>.hpp (the .cpp name with its
// ".cpp" replaced by ".hpp"), each only when its content changed. With
// --depfile it also writes a make-style dependency file naming every input
// file and folder, so the build reruns it when a file changes, appears or
// goes. Exit status 0 on success, 1 on any failure (message on stderr),
// 2 on a usage error.
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "embed_core.hpp"

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fputs(
      "usage: embed_assets [--quality 9..11] [--jobs N] [--depfile FILE] "
      "<input_dir> <output.cpp> <function_name>\n",
      stderr);
  return 2;
}

bool parse_int(std::string_view text, int& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

int run(int argc, char** argv) {
  embed_assets::GenerateOptions options;
  std::string depfile;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--quality" && has_value) {
      if (!parse_int(argv[++i], options.quality) || options.quality < 9 || options.quality > 11) { return usage(); }
    } else if (arg == "--jobs" && has_value) {
      int jobs = 0;
      if (!parse_int(argv[++i], jobs) || jobs < 0) return usage();
      options.jobs = static_cast<unsigned>(jobs);
    } else if (arg == "--depfile" && has_value) {
      depfile = argv[++i];
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 3) return usage();
  const fs::path input_dir = positional[0];
  const fs::path output = positional[1];
  options.function_name = positional[2];
  if (!embed_assets::is_identifier(options.function_name)) {
    std::fprintf(stderr, "embed_assets: not a C++ identifier: %s\n", options.function_name.c_str());
    return 2;
  }

  fs::path header = output;
  if (header.extension() == ".cpp") header.replace_extension();
  header += ".hpp";
  options.header_name = header.filename().string();

  const std::vector<embed_assets::InputFile> files = embed_assets::collect_files(input_dir);
  const embed_assets::GeneratedFiles generated = embed_assets::generate(files, options);
  embed_assets::write_if_changed(header, generated.header);
  embed_assets::write_if_changed(output, generated.source);

  if (!depfile.empty()) {
    std::vector<fs::path> deps = embed_assets::collect_folders(input_dir);
    for (const embed_assets::InputFile& f : files) deps.push_back(f.path);
    embed_assets::write_if_changed(depfile, embed_assets::depfile_text(output, deps));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) { std::fprintf(stderr, "embed_assets: %s\n", e.what()); } catch (...) {
    std::fprintf(stderr, "embed_assets: unknown failure\n");
  }
  return 1;
}
