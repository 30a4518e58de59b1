// The frame's asset protocol (see asset_protocol.hpp for the contract).
#include "frame/asset_protocol.hpp"

#include <array>

#include "base/ascii.hpp"

namespace app_lib::frame {

namespace {

constexpr std::string_view kIndexKey = "/index.html";

// The ASCII white space that separates tokens inside a directive, form feed included; the ";"
// between directives is handled by parse_policy.
bool is_policy_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The asset key a request path names, before any fallback (rule 1).
std::string key_for_path(std::string_view path) {
  // Removed before decoding, so only a literal slash counts: "/docs/" gives the key "/docs", while
  // "/docs%2F" keeps its decoded slash and gives "/docs/".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::string decoded = percent_decode(path);
  // A view into decoded, which must stay alive until the key is built. Leading slashes go after
  // decoding, so "//a" and "%2Fa" both end up as "/a".
  std::string_view rest = decoded;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return std::string(kIndexKey);
  std::string key;
  key.reserve(rest.size() + 1);
  key.push_back('/');
  key.append(rest);
  return key;
}

// One directive as views, not copies: the tokens point into the policy text, the hash sources or a
// literal name, so all of those must outlive it. A stored directive has at least one token, which
// find_directive relies on when it reads the front.
struct Directive {
  std::vector<std::string_view> tokens;  // tokens[0] is the name
};

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t start = 0;
  // The "<=" allows one last round at the very end, where the text is empty and adds nothing;
  // start then passes the size and the loop stops. For "a;" the rounds start at 0 and 2.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    const std::string_view text = policy.substr(start, end - start);
    Directive d;
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && is_policy_space(text[i])) ++i;
      std::size_t j = i;
      while (j < text.size() && !is_policy_space(text[j])) ++j;
      // White space at the end of a directive leaves j equal to i; the test keeps that from
      // becoming an empty token.
      if (j > i) d.tokens.push_back(text.substr(i, j - i));
      i = j;
    }
    if (!d.tokens.empty()) out.push_back(std::move(d));
    start = end + 1;
  }
  return out;
}

// Returns the first match, so a repeated directive further on is left untouched. The pointer goes
// into the vector and is invalid once a push_back reallocates it.
Directive* find_directive(std::vector<Directive>& ds, std::string_view name) {
  for (Directive& d : ds) {
    if (base::ascii_iequals(d.tokens.front(), name)) return &d;
  }
  return nullptr;
}

// Adds the sources of one kind to the directive `name` (see the header).
void add_sources(std::vector<Directive>& ds, std::string_view name, std::span<const ScriptHashSource> sources,
                 ScriptHashSource::Kind kind) {
  std::vector<std::string_view> texts;
  for (const ScriptHashSource& s : sources) {
    if (s.kind == kind) texts.push_back(s.text);
  }
  // Without hashes of this kind the policy stays as it was; otherwise a copy of default-src would
  // be added for nothing.
  if (texts.empty()) return;
  Directive* target = find_directive(ds, name);
  if (target == nullptr) {
    const Directive* fallback = find_directive(ds, "default-src");
    if (fallback == nullptr) return;  // this kind is unrestricted: nothing to admit
    // With "default-src 'self'" and a script hash H this builds "script-src 'self' H". The
    // fallback's tokens are copied before the push_back, which may move the vector's elements, and
    // target is taken afresh from the back for the same reason.
    Directive added;
    added.tokens.push_back(name);
    added.tokens.insert(added.tokens.end(), fallback->tokens.begin() + 1, fallback->tokens.end());
    ds.push_back(std::move(added));
    target = &ds.back();
  }
  target->tokens.insert(target->tokens.end(), texts.begin(), texts.end());
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" has i + 2 = 2 below its size 3 and becomes "A",
    // while "%4" is copied as written. Decoded bytes are not looked at again, so "%2541" becomes
    // "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = base::hex_digit_value(text[i + 1]);
      const int lo = base::hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view content_type_for(std::string_view key) noexcept {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr std::array<Type, 27> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"},
      {"pdf", "application/pdf"},
      {"xml", "application/xml"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"ris", "application/x-research-info-systems"},
      {"bib", "application/x-bibtex"},
      {"nbib", "application/nbib"},
  }};
  const std::string_view ext = key_extension(key);
  for (const Type& t : kTypes) {
    if (base::ascii_iequals(ext, t.extension)) return t.content_type;
  }
  return "application/octet-stream";
}

// Script sources go first, then style sources, so when both directives are missing they are added
// in that order: "default-src 'self'" with script hash A and style hash B gives "default-src
// 'self'; script-src 'self' A; style-src 'self' B;". The text is assembled while the viewed policy
// and sources are still alive.
std::string policy_with_hash_sources(std::string_view policy, std::span<const ScriptHashSource> sources) {
  std::vector<Directive> ds = parse_policy(policy);
  add_sources(ds, "script-src", sources, ScriptHashSource::Kind::Script);
  add_sources(ds, "style-src", sources, ScriptHashSource::Kind::Style);
  std::string out;
  for (const Directive& d : ds) {
    if (!out.empty()) out.push_back(' ');
    for (std::size_t i = 0; i < d.tokens.size(); ++i) {
      if (i > 0) out.push_back(' ');
      out.append(d.tokens[i]);
    }
    out.push_back(';');
  }
  return out;
}

// For "/about" the lookups are "/about", "/about.html", "/about/index.html" and "/index.html". A
// request for a missing image therefore gets the index page too, not an error; nullptr means the
// table lacks even that.
const EmbeddedFile* resolve_asset(const EmbeddedFileTable& table, std::string_view request_path) {
  const std::string key = key_for_path(request_path);
  if (const EmbeddedFile* f = table.find(key)) return f;
  if (const EmbeddedFile* f = table.find(key + ".html")) return f;
  if (const EmbeddedFile* f = table.find(key + "/index.html")) return f;
  return table.find(kIndexKey);
}

Result<AssetResponse> serve_asset(const EmbeddedFileTable& table, std::string_view request_path,
                                  std::string_view csp_policy) {
  const EmbeddedFile* file = resolve_asset(table, request_path);
  if (file == nullptr) {
    return make_error("no embedded file for \"" + std::string(request_path) +
                      "\" and no \"/index.html\" to fall back to");
  }
  Result<std::vector<unsigned char>> body = decompress(*file);
  if (!body) return body.error();

  AssetResponse response;
  // Key, type and policy follow the file that was found, not the requested path: when "/x.png"
  // falls back to the index page, the answer is labelled as HTML and carries that page's script
  // hashes.
  response.key = std::string(file->key);
  response.content_type = std::string(content_type_for(file->key));
  response.body = std::move(body).value();
  if (is_html_key(file->key)) {
    std::string policy = policy_with_hash_sources(csp_policy, table.script_hashes_for(file->key));
    // A configured policy without a single directive is no policy at all.
    if (!policy.empty()) response.content_security_policy = std::move(policy);
  }
  return response;
}

}  // namespace app_lib::frame
