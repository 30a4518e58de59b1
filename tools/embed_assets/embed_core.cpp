// embed_assets: implementation of the generator's pieces (see embed_core.hpp).
#include "embed_core.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "base/ascii.hpp"
#include "frame/embedded_files.hpp"

namespace embed_assets {

namespace fs = std::filesystem;
using app_lib::frame::is_html_key;
using app_lib::frame::is_script_key;

namespace {

std::vector<unsigned char> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

using app_lib::base::ascii_lower;

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view prefix) {
  if (at + prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[at + i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_text_like(std::string_view key) {
  static constexpr std::array<std::string_view, 13> kText{"html", "htm", "js",  "mjs", "css", "svg", "json",
                                                          "map",  "txt", "csv", "ris", "bib", "nbib"};
  const std::string_view ext = app_lib::frame::key_extension(key);
  return std::any_of(kText.begin(), kText.end(),
                     [&](std::string_view t) { return app_lib::base::ascii_iequals(ext, t); });
}

// --- C++ text output -------------------------------------------------------

// Appends `bytes` as the body of one C++ string literal (without the quotes).
// Printable ASCII stays as it is; everything else becomes a three-digit octal
// escape, which cannot swallow a following digit the way "\x" escapes can.
void append_escaped(std::string& out, std::string_view bytes) {
  static constexpr char kOct[] = "01234567";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c == '?') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('\\');
      out.push_back(kOct[(c >> 6) & 7]);
      out.push_back(kOct[(c >> 3) & 7]);
      out.push_back(kOct[c & 7]);
    }
  }
}

std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  append_escaped(out, text);
  out.push_back('"');
  return out;
}

// `std::string_view("...", n)`: the length is explicit so that no byte of the
// key is ever taken for the end of the text.
std::string view_literal(std::string_view text) {
  return "std::string_view(" + cpp_string_literal(text) + ", " + std::to_string(text.size()) + ")";
}

// An array of bytes as adjacent string literals, one source line per chunk.
// String literals compile far faster than brace lists of integers. The array
// has one byte more than the data (the literal's terminating zero); the span
// that views it leaves that byte out.
void append_byte_array(std::string& out, std::string_view name, std::span<const unsigned char> bytes) {
  constexpr std::size_t kBytesPerLine = 64;
  out += "constexpr unsigned char ";
  out += name;
  out += "[";
  out += std::to_string(bytes.size() + 1);
  out += "] =\n";
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t at = 0; at < all.size(); at += kBytesPerLine) {
    out += "    \"";
    append_escaped(out, all.substr(at, kBytesPerLine));
    out += "\"\n";
  }
  if (all.empty()) out += "    \"\"\n";
  out += "    ;\n";
}

std::string hex64(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016llXULL", static_cast<unsigned long long>(v));
  return buf;
}

void append_pairs(std::string& out, std::string_view name,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
  if (pairs.empty()) return;  // an empty span is written in place instead
  out += "constexpr std::pair<std::uint32_t, std::uint32_t> ";
  out += name;
  out += "[] = {\n";
  for (const auto& [d1, d2] : pairs) { out += "    {" + std::to_string(d1) + "u, " + std::to_string(d2) + "u},\n"; }
  out += "};\n";
}

std::string pairs_span(std::string_view name, std::size_t count) {
  if (count == 0) return "std::span<const std::pair<std::uint32_t, std::uint32_t>>()";
  return "std::span<const std::pair<std::uint32_t, std::uint32_t>>(" + std::string(name) + ")";
}

void append_sources(std::string& out, std::string_view name, const std::vector<std::string>& sources) {
  out += "constexpr ScriptHashSource ";
  out += name;
  out += "[] = {\n";
  for (const std::string& s : sources) { out += "    {ScriptHashSource::Kind::Script, " + view_literal(s) + "},\n"; }
  out += "};\n";
}

std::string sources_span(std::string_view name, std::size_t count) {
  if (count == 0) return "std::span<const ScriptHashSource>()";
  return "std::span<const ScriptHashSource>(" + std::string(name) + ")";
}

}  // namespace

// --- Input -----------------------------------------------------------------

std::vector<InputFile> collect_files(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw std::runtime_error(dir.string() + " is not a folder");
  std::vector<InputFile> files;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
    if (!it->is_regular_file()) continue;  // follows a file link; folder links are not entered
    InputFile f;
    f.path = it->path();
    f.key = "/" + it->path().lexically_relative(dir).generic_string();
    files.push_back(std::move(f));
  }
  if (ec) throw std::runtime_error("cannot list " + dir.string() + ": " + ec.message());
  std::sort(files.begin(), files.end(), [](const InputFile& a, const InputFile& b) { return a.key < b.key; });
  for (InputFile& f : files) f.content = read_file(f.path);
  return files;
}

std::vector<fs::path> collect_folders(const fs::path& dir) {
  std::vector<fs::path> out{dir};
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
    if (it->is_directory() && !it->is_symlink()) out.push_back(it->path());
  }
  if (ec) throw std::runtime_error("cannot list " + dir.string() + ": " + ec.message());
  std::sort(out.begin() + 1, out.end());
  return out;
}

// --- Compression -----------------------------------------------------------

std::vector<unsigned char> brotli_compress(std::span<const unsigned char> data, int quality, bool text_mode) {
  std::size_t capacity = BrotliEncoderMaxCompressedSize(data.size());
  if (capacity == 0) capacity = data.size() + 1024;  // the bound overflowed or is not known
  std::vector<unsigned char> out(capacity);
  std::size_t size = out.size();
  const BROTLI_BOOL ok =
      BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, text_mode ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                            data.size(), data.data(), &size, out.data());
  if (!ok) throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

std::vector<std::vector<unsigned char>> compress_all(const std::vector<InputFile>& files, int quality, unsigned jobs) {
  std::vector<std::vector<unsigned char>> out(files.size());
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(1, files.size())));

  // Largest files first, so one big file does not start last and finish alone.
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return files[a].content.size() > files[b].content.size(); });

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i; !failed && (i = next.fetch_add(1)) < order.size();) {
      const InputFile& f = files[order[i]];
      try {
        out[order[i]] = brotli_compress(f.content, quality, is_text_like(f.key));
      } catch (...) { failed = true; }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  if (failed) throw std::runtime_error("Brotli compression failed");
  return out;
}

// --- Perfect hash ----------------------------------------------------------

std::uint64_t candidate_hash_key(std::size_t attempt) {
  if (attempt == 0) return 0xE207DE9EB6020399ULL;
  std::uint64_t state = 0x466F6C76656E6472ULL;  // fixed seed ("Folvendr")
  std::uint64_t z = 0;
  for (std::size_t i = 0; i < attempt; ++i) {
    state += 0x9E3779B97F4A7C15ULL;
    z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
  }
  return z;
}

PerfectHashLayout build_perfect_hash(std::span<const std::string_view> keys, std::size_t max_attempts) {
  constexpr std::size_t kLambda = 5;  // keys per displacement pair, on average
  const std::size_t n = keys.size();
  {
    std::set<std::string_view> seen;
    for (std::string_view k : keys) {
      if (!seen.insert(k).second) throw std::runtime_error("duplicate key " + std::string(k));
    }
  }
  if (n > 0xFFFFFFFFu) throw std::runtime_error("too many keys for a 32-bit index");
  const std::size_t bucket_count = (n + kLambda - 1) / kLambda;

  PerfectHashLayout layout;
  if (n == 0) {
    layout.hash_key = candidate_hash_key(0);
    return layout;
  }

  std::vector<app_lib::frame::PerfectHashes> hashes(n);
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  std::vector<std::size_t> bucket_order(bucket_count);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(bucket_count);
  std::vector<std::size_t> slots(n);
  std::vector<bool> taken(n);
  std::vector<std::uint64_t> tried(n);  // generation marks for the bucket being placed
  std::vector<std::size_t> placing;

  for (std::size_t attempt = 0; attempt < max_attempts; ++attempt) {
    const std::uint64_t hash_key = candidate_hash_key(attempt);
    for (auto& b : buckets) b.clear();
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = app_lib::frame::perfect_hashes(keys[i], hash_key);
      buckets[hashes[i].g % static_cast<std::uint32_t>(bucket_count)].push_back(i);
    }
    for (std::size_t b = 0; b < bucket_count; ++b) bucket_order[b] = b;
    std::stable_sort(bucket_order.begin(), bucket_order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });
    std::fill(taken.begin(), taken.end(), false);
    std::fill(tried.begin(), tried.end(), 0);
    std::uint64_t generation = 0;

    bool solved = true;
    for (const std::size_t b : bucket_order) {
      bool placed = buckets[b].empty();
      if (placed) pairs[b] = {0, 0};
      for (std::uint32_t d1 = 0; !placed && d1 < n; ++d1) {
        for (std::uint32_t d2 = 0; !placed && d2 < n; ++d2) {
          ++generation;
          placing.clear();
          bool fits = true;
          for (const std::size_t k : buckets[b]) {
            const std::size_t slot =
                app_lib::frame::perfect_displace(hashes[k].f1, hashes[k].f2, d1, d2) % static_cast<std::uint32_t>(n);
            if (taken[slot] || tried[slot] == generation) {
              fits = false;
              break;
            }
            tried[slot] = generation;
            placing.push_back(slot);
          }
          if (!fits) continue;
          pairs[b] = {d1, d2};
          for (std::size_t j = 0; j < placing.size(); ++j) {
            taken[placing[j]] = true;
            slots[placing[j]] = buckets[b][j];
          }
          placed = true;
        }
      }
      if (!placed) {
        solved = false;
        break;
      }
    }
    if (solved) {
      layout.hash_key = hash_key;
      layout.displacements = pairs;
      layout.slot_to_input = slots;
      return layout;
    }
  }
  throw std::runtime_error("no perfect hash found for " + std::to_string(n) + " keys");
}

// --- Script hash sources ---------------------------------------------------

std::string normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string sha256_hash_source(std::string_view text) {
  const std::string normalized = normalize_line_ends(text);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  if (EVP_Digest(normalized.data(), normalized.size(), digest, &digest_len, EVP_sha256(), nullptr) != 1 ||
      digest_len != 32) {
    throw std::runtime_error("SHA-256 failed");
  }
  unsigned char b64[4 * ((32 + 2) / 3) + 1];
  const int b64_len = EVP_EncodeBlock(b64, digest, static_cast<int>(digest_len));
  std::string out = "'sha256-";
  out.append(reinterpret_cast<const char*>(b64), static_cast<std::size_t>(b64_len));
  out.push_back('\'');
  return out;
}

std::vector<std::string> inline_scripts(std::string_view html) {
  static constexpr std::array<std::string_view, 9> kRawText{"script", "style",   "textarea", "title",   "xmp",
                                                            "iframe", "noembed", "noframes", "noscript"};
  std::vector<std::string> scripts;
  std::size_t pos = 0;
  while (pos < html.size()) {
    const std::size_t lt = html.find('<', pos);
    if (lt == std::string_view::npos || lt + 1 >= html.size()) break;
    if (html.compare(lt, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", lt + 4);
      pos = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    if (html[lt + 1] == '!' || html[lt + 1] == '?' || html[lt + 1] == '/') {
      // Doctype, bogus comment or end tag: nothing inside can start an element.
      const std::size_t end = html.find('>', lt + 1);
      pos = end == std::string_view::npos ? html.size() : end + 1;
      continue;
    }
    if (!is_ascii_alpha(html[lt + 1])) {
      pos = lt + 1;  // a lone "<" is text
      continue;
    }
    std::size_t i = lt + 1;
    std::string name;
    while (i < html.size() && !is_html_space(html[i]) && html[i] != '/' && html[i] != '>') {
      name.push_back(ascii_lower(html[i++]));
    }
    // Attributes: skip to the ">" that ends the tag, reading quoted values whole.
    while (i < html.size() && html[i] != '>') {
      if (html[i] == '=') {
        ++i;
        while (i < html.size() && is_html_space(html[i])) ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          const std::size_t close = html.find(html[i], i + 1);
          i = close == std::string_view::npos ? html.size() : close + 1;
        }
        continue;
      }
      ++i;
    }
    if (i >= html.size()) break;  // the tag never ends: no content
    const std::size_t content_start = i + 1;
    pos = content_start;
    if (std::find(kRawText.begin(), kRawText.end(), name) == kRawText.end()) continue;

    // Raw text runs to the first "</name" followed by space, "/" or ">".
    const std::string end_tag = "</" + name;
    std::size_t close = content_start;
    for (;; ++close) {
      close = html.find("</", close);
      if (close == std::string_view::npos) break;
      const std::size_t after = close + end_tag.size();
      if (starts_with_ignoring_case(html, close, end_tag) &&
          (after >= html.size() || is_html_space(html[after]) || html[after] == '/' || html[after] == '>')) {
        break;
      }
    }
    const std::size_t content_end = close == std::string_view::npos ? html.size() : close;
    if (name == "script" && content_end > content_start) {
      scripts.emplace_back(html.substr(content_start, content_end - content_start));
    }
    pos = content_end;
  }
  return scripts;
}

std::vector<std::size_t> global_script_order(std::span<const std::string_view> keys) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (is_script_key(keys[i])) out.push_back(i);
  }
  auto lower = [](std::string_view s) {
    std::string r(s);
    for (char& c : r) c = ascii_lower(c);
    return r;
  };
  std::sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
    const bool a_assets = keys[a].starts_with("/assets/");
    const bool b_assets = keys[b].starts_with("/assets/");
    if (a_assets != b_assets) return a_assets;
    const std::string la = lower(keys[a]);
    const std::string lb = lower(keys[b]);
    if (la != lb) return la < lb;
    return keys[a] < keys[b];
  });
  return out;
}

// --- Output ----------------------------------------------------------------

bool is_identifier(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok = is_ascii_alpha(c) || c == '_' || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

GeneratedFiles generate(const std::vector<InputFile>& files, const GenerateOptions& options) {
  if (!is_identifier(options.function_name)) {
    throw std::runtime_error("not a C++ identifier: " + options.function_name);
  }
  std::vector<std::string_view> keys;
  keys.reserve(files.size());
  for (const InputFile& f : files) keys.push_back(f.key);

  const std::vector<std::vector<unsigned char>> compressed = compress_all(files, options.quality, options.jobs);
  const PerfectHashLayout file_layout = build_perfect_hash(keys);

  // Global sources, one per script file.
  std::vector<std::string> global_sources;
  for (const std::size_t i : global_script_order(keys)) {
    const auto& c = files[i].content;
    global_sources.push_back(sha256_hash_source(std::string_view(reinterpret_cast<const char*>(c.data()), c.size())));
  }

  // Page sources, one list per HTML page (possibly empty), in key order.
  std::vector<std::string_view> page_keys;
  std::vector<std::vector<std::string>> page_sources;
  for (const InputFile& f : files) {
    if (!is_html_key(f.key)) continue;
    page_keys.push_back(f.key);
    std::vector<std::string> sources;
    const std::string_view html(reinterpret_cast<const char*>(f.content.data()), f.content.size());
    for (const std::string& script : inline_scripts(html)) { sources.push_back(sha256_hash_source(script)); }
    page_sources.push_back(std::move(sources));
  }
  const PerfectHashLayout page_layout = build_perfect_hash(page_keys);

  std::size_t total_compressed = 0, total_size = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    total_compressed += compressed[i].size();
    total_size += files[i].content.size();
  }

  GeneratedFiles out;
  std::string& s = out.source;
  s.reserve(total_compressed * 3 + 4096);
  s += "// Generated by tools/embed_assets: the embedded front-end files. Do not edit.\n";
  s += "// " + std::to_string(files.size()) + " files, " + std::to_string(total_compressed) + " bytes compressed, " +
       std::to_string(total_size) + " bytes decompressed; " + std::to_string(global_sources.size()) +
       " script sources, " + std::to_string(page_keys.size()) + " pages.\n";
  s += "#include " + cpp_string_literal(options.header_name) + "\n\n";
  s += "#include <cstdint>\n#include <span>\n#include <string_view>\n#include <utility>\n\n";
  s += "namespace app_lib::generated {\nnamespace {\n\n";
  s += "using ::app_lib::frame::EmbeddedFile;\n";
  s += "using ::app_lib::frame::PageScriptHashes;\n";
  s += "using ::app_lib::frame::ScriptHashSource;\n\n";

  // File contents, in slot order.
  for (std::size_t slot = 0; slot < file_layout.slot_to_input.size(); ++slot) {
    const std::size_t i = file_layout.slot_to_input[slot];
    s += "// " + std::to_string(files[i].content.size()) + " bytes: " + cpp_string_literal(files[i].key) + "\n";
    append_byte_array(s, "kFile" + std::to_string(slot), compressed[i]);
    s += "\n";
  }
  if (!files.empty()) {
    s += "constexpr EmbeddedFile kFiles[] = {\n";
    for (std::size_t slot = 0; slot < file_layout.slot_to_input.size(); ++slot) {
      const std::size_t i = file_layout.slot_to_input[slot];
      s += "    {" + view_literal(files[i].key) + ", std::span<const unsigned char>(kFile" + std::to_string(slot) +
           ", " + std::to_string(compressed[i].size()) + "), " + std::to_string(files[i].content.size()) + "u},\n";
    }
    s += "};\n";
  }
  append_pairs(s, "kFileDisplacements", file_layout.displacements);
  s += "\n";

  if (!global_sources.empty()) append_sources(s, "kGlobalScriptHashes", global_sources);
  for (std::size_t slot = 0; slot < page_layout.slot_to_input.size(); ++slot) {
    const auto& sources = page_sources[page_layout.slot_to_input[slot]];
    if (!sources.empty()) append_sources(s, "kPageSources" + std::to_string(slot), sources);
  }
  if (!page_keys.empty()) {
    s += "constexpr PageScriptHashes kPages[] = {\n";
    for (std::size_t slot = 0; slot < page_layout.slot_to_input.size(); ++slot) {
      const std::size_t p = page_layout.slot_to_input[slot];
      s += "    {" + view_literal(page_keys[p]) + ", " +
           sources_span("kPageSources" + std::to_string(slot), page_sources[p].size()) + "},\n";
    }
    s += "};\n";
  }
  append_pairs(s, "kPageDisplacements", page_layout.displacements);
  s += "\n}  // namespace\n\n";

  s += "::app_lib::frame::EmbeddedFileTable " + options.function_name + "() {\n";
  s += "  return ::app_lib::frame::EmbeddedFileTable{\n";
  s += "      ::app_lib::frame::PerfectHashMap<EmbeddedFile>{\n";
  s += "          " + hex64(file_layout.hash_key) + ",\n";
  s += "          " + pairs_span("kFileDisplacements", file_layout.displacements.size()) + ",\n";
  s += std::string("          ") +
       (files.empty() ? "std::span<const EmbeddedFile>()" : "std::span<const EmbeddedFile>(kFiles)") + "},\n";
  s += "      " + sources_span("kGlobalScriptHashes", global_sources.size()) + ",\n";
  s += "      ::app_lib::frame::PerfectHashMap<PageScriptHashes>{\n";
  s += "          " + hex64(page_layout.hash_key) + ",\n";
  s += "          " + pairs_span("kPageDisplacements", page_layout.displacements.size()) + ",\n";
  s += std::string("          ") +
       (page_keys.empty() ? "std::span<const PageScriptHashes>()" : "std::span<const PageScriptHashes>(kPages)") +
       "},\n";
  s += "  };\n}\n\n}  // namespace app_lib::generated\n";

  std::string& h = out.header;
  h += "// Generated by tools/embed_assets. Do not edit.\n#pragma once\n\n";
  h += "#include \"frame/embedded_files.hpp\"\n\n";
  h += "namespace app_lib::generated {\n\n";
  h += "/// The embedded front-end files (" + std::to_string(files.size()) +
       " files). Constant data: calling this costs nothing and never fails.\n";
  h += "::app_lib::frame::EmbeddedFileTable " + options.function_name + "();\n\n";
  h += "}  // namespace app_lib::generated\n";
  return out;
}

bool write_if_changed(const fs::path& path, std::string_view content) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (existing == content) return false;
    }
  }
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  fs::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp);
    throw std::runtime_error("cannot replace " + path.string() + ": " + ec.message());
  }
  return true;
}

std::string depfile_text(const fs::path& target, std::span<const fs::path> deps) {
  auto escape = [](const std::string& p) {
    std::string r;
    for (const char c : p) {
      if (c == ' ' || c == '#') r.push_back('\\');
      if (c == '$') r.push_back('$');
      r.push_back(c);
    }
    return r;
  };
  std::string out = escape(target.string()) + ":";
  for (const fs::path& d : deps) out += " \\\n  " + escape(d.string());
  out += "\n";
  return out;
}

}  // namespace embed_assets
