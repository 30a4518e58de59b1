// The standard's basic URL parser as its state machine, the serialisers, and the two setters
// the program needs (path and query), which rerun the machine from their own state.
#include "url/whatwg_url.hpp"

#include <string>
#include <utility>

#include "url/whatwg_url_internal.hpp"

namespace app_lib::url {

using namespace detail;

namespace {

// The states of the URL Standard's basic parser. Url::parse starts at SchemeStart; the setters
// enter at PathStart, Query or Fragment.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Lies outside the range of a byte, so the end of input can be tested like any other character.
constexpr int kEof = -1;

// The cast keeps bytes from 0x80 up from looking negative and being trimmed as control characters.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// The letter must stand alone as a segment: C:/x and C: count, C:x does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool lower_equals(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (ascii_lower(s[i]) != lower[i]) return false;
  return true;
}
// A percent-encoded dot counts as a dot, so %2E is resolved like "." rather than kept as a
// segment.
bool is_single_dot(std::string_view s) { return s == "." || lower_equals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || lower_equals(s, ".%2e") || lower_equals(s, "%2e.") || lower_equals(s, "%2e%2e");
}

}  // namespace

class UrlParser {
 public:
  // Runs the machine over input into url. With an override state the input is a setter's
  // value and the machine stops where the setter's part ends.
  static bool run(std::string_view raw, const Url* base, Url& url, std::optional<State> state_override) {
    std::string input;
    // Only a whole address loses control characters and spaces at its ends; a setter's value keeps
    // them for the encoder.
    if (!state_override) {
      std::size_t b = 0, e = raw.size();
      while (b < e && is_c0_or_space(raw[b])) ++b;
      while (e > b && is_c0_or_space(raw[e - 1])) --e;
      raw = raw.substr(b, e - b);
    }
    // Tabs and line breaks are dropped wherever they stand, in setter values too.
    input.reserve(raw.size());
    for (char ch : raw)
      if (ch != '\t' && ch != '\n' && ch != '\r') input.push_back(ch);

    // The parser keeps a reference to `input`, which therefore has to outlive it and stay
    // unchanged.
    UrlParser p{input, base, url, state_override};
    return p.parse();
  }

 private:
  UrlParser(const std::string& input, const Url* base, Url& url, std::optional<State> state_override)
      : in_(input), base_(base), url_(url), override_(state_override) {
    state_ = state_override.value_or(State::SchemeStart);
  }

  // Any position outside the input, in front of it as well, reads as kEof. The cast keeps byte
  // 0xFF from turning into -1.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && std::size_t(i) < in_.size() ? static_cast<unsigned char>(in_[std::size_t(i)]) : kEof;
  }
  std::string_view remaining() const {  // after the current code point
    const std::size_t from = std::size_t(pointer_ + 1);
    return from <= in_.size() ? std::string_view(in_).substr(from) : std::string_view();
  }
  std::string_view from_pointer() const {
    return std::size_t(pointer_) <= in_.size() ? std::string_view(in_).substr(std::size_t(pointer_))
                                               : std::string_view();
  }
  // Depends on the scheme stored so far, so the answer is meaningful only once scheme_ has been
  // set.
  bool special() const { return is_special_scheme(url_.scheme_); }

  // Drops the last segment, except a lone drive letter of a file address, so ".." cannot climb
  // above C:.
  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }

  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_kind_ = base_->host_kind_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  // The scheme has to be set first, as it decides how the host is parsed. On failure the old host
  // stays.
  bool set_host(std::string_view text) {
    auto host = parse_host(text, !special());
    if (!host) return false;
    url_.host_kind_ = host->kind;
    url_.host_ = std::move(host->serialised);
    return true;
  }

  bool includes_credentials() const { return !url_.username_.empty() || !url_.password_.empty(); }

  bool parse();

  const std::string& in_;
  const Url* base_;
  Url& url_;
  std::optional<State> override_;
  State state_;
  // Signed because states step back by one to have a character read again, which at the start
  // gives -1.
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false;
};

// A state consumes the current character unless it steps the pointer back, which makes the next
// state read it again. Returning false means the input is not a valid address.
bool UrlParser::parse() {
  for (;; ++pointer_) {
    const int c = at(pointer_);
    switch (state_) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer_.push_back(ascii_lower(char(c)));
          state_ = State::Scheme;
        } else if (!override_) {
          state_ = State::NoScheme;
          --pointer_;
        } else {
          return false;
        }
        break;

      case State::Scheme:
        if (c != kEof && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
          buffer_.push_back(ascii_lower(char(c)));
        } else if (c == ':') {
          url_.scheme_ = std::move(buffer_);
          buffer_.clear();
          if (url_.scheme_ == "file") {
            state_ = State::File;
          } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
            // The rest may still be relative to a base of the same scheme, as in https:page.
            state_ = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (remaining().substr(0, 1) == "/") {
            state_ = State::PathOrAuthority;
            // Skips the slash already seen, so the next state looks at the character behind it.
            ++pointer_;
          } else {
            // Has to exist before the next state appends to it; mailto:someone ends up here.
            url_.opaque_path_ = std::string();
            state_ = State::OpaquePath;
          }
        } else if (!override_) {
          buffer_.clear();
          state_ = State::NoScheme;
          // Not a scheme after all, as in a/b: reading starts over, with the loop's increment
          // bringing the pointer to 0.
          pointer_ = -1;
        } else {
          return false;
        }
        break;

      case State::NoScheme:
        // Without a scheme a base is needed, and an opaque base accepts nothing but a fragment.
        if (!base_ || (base_->has_opaque_path() && c != '#')) return false;
        if (base_->has_opaque_path() && c == '#') {
          url_.scheme_ = base_->scheme_;
          url_.opaque_path_ = base_->opaque_path_;
          url_.query_ = base_->query_;
          url_.fragment_ = std::string();
          state_ = State::Fragment;
        } else if (base_->scheme_ != "file") {
          state_ = State::Relative;
          --pointer_;
        } else {
          state_ = State::File;
          --pointer_;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remaining().substr(0, 1) == "/") {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = State::Relative;
          --pointer_;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        break;

      case State::Relative:
        url_.scheme_ = base_->scheme_;
        if (c == '/' || (special() && c == '\\')) {
          state_ = State::RelativeSlash;
        } else {
          // Against a base path /a/b with query q, empty input keeps both, ?x keeps only the path,
          // and c gives /a/c without a query.
          copy_authority_from_base();
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state_ = State::Fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state_ = State::Path;
            --pointer_;
          }
        }
        break;

      case State::RelativeSlash:
        // Two slashes bring a new authority, one keeps the base's: //h replaces the host, /x only
        // the path.
        if (special() && (c == '/' || c == '\\')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = State::Authority;
        } else {
          copy_authority_from_base();
          state_ = State::Path;
          --pointer_;
        }
        break;

      case State::SpecialAuthoritySlashes:
        // Special schemes go on to their authority whatever the number of slashes, so a missing
        // one is no error here.
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining().substr(0, 1) == "/")
          ++pointer_;
        else
          --pointer_;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --pointer_;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // The last "@" ends the credentials and an earlier one belongs to them: a:b@c@d gives
          // user a, password b%40c and host d.
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char ch : buffer_) {
            // Only the first colon separates. The flag survives from one "@" to the next, so later
            // colons stay in the password.
            if (ch == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_encoded(password_token_seen_ ? url_.password_ : url_.username_, static_cast<unsigned char>(ch),
                           EncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // Credentials without a host behind them, as in user@/, are refused.
          if (at_sign_seen_ && buffer_.empty()) return false;
          // Goes back to read the collected text again as host and port. With ex:80 at positions 8
          // to 12 and the end at 13, the pointer becomes 7 and the loop moves it to 8.
          pointer_ -= std::ptrdiff_t(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
        } else {
          buffer_.push_back(char(c));
        }
        break;

      case State::Host:
        if (override_ && url_.scheme_ == "file") {
          --pointer_;
          state_ = State::FileHost;
        } else if (c == ':' && !inside_brackets_) {
          // A colon inside brackets belongs to an IPv6 address; outside them it starts the port,
          // and there must be a host before it.
          if (buffer_.empty()) return false;
          if (!set_host(buffer_)) return false;
          buffer_.clear();
          state_ = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --pointer_;
          // An empty host is refused here for special schemes only.
          if (special() && buffer_.empty()) return false;
          if (override_ && buffer_.empty() && (includes_credentials() || url_.port_)) return true;
          if (!set_host(buffer_)) return false;
          buffer_.clear();
          state_ = State::PathStart;
          if (override_) return true;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(char(c));
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer_.push_back(char(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') || override_) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            // Checked per digit, so a long run of digits is refused before the number can
            // overflow: 65536 fails at its last digit.
            for (char d : buffer_) {
              port = port * 10 + std::uint32_t(d - '0');
              if (port > 65535) return false;
            }
            // The scheme's default port is stored as no port, so both spellings serialise alike.
            if (int(port) == default_port(url_.scheme_))
              url_.port_.reset();
            else
              url_.port_ = std::uint16_t(port);
            buffer_.clear();
          }
          if (override_) return true;
          state_ = State::PathStart;
          --pointer_;
        } else {
          return false;
        }
        break;

      case State::File:
        url_.scheme_ = "file";
        // Set at once, so that a file address has an empty host even when no slashes follow.
        url_.host_kind_ = HostKind::Empty;
        url_.host_.clear();
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else if (base_ && base_->scheme_ == "file") {
          url_.host_kind_ = base_->host_kind_;
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state_ = State::Fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            // With base path /C:/a/b, input c gives /C:/a/c, while D|/x starts from an empty path
            // and gives /D:/x.
            if (!starts_with_windows_drive_letter(from_pointer()))
              shorten_path();
            else
              url_.path_.clear();
            state_ = State::Path;
            --pointer_;
          }
        } else {
          state_ = State::Path;
          --pointer_;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::FileHost;
        } else {
          if (base_ && base_->scheme_ == "file") {
            url_.host_kind_ = base_->host_kind_;
            url_.host_ = base_->host_;
            // A path from the root stays on the base's drive: /x against /C:/a gives /C:/x.
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
                is_normalized_windows_drive_letter(base_->path_[0]))
              url_.path_.push_back(base_->path_[0]);
          }
          state_ = State::Path;
          --pointer_;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (!override_ && is_windows_drive_letter(buffer_)) {
            state_ = State::Path;  // the buffer becomes the path's first segment
          } else if (buffer_.empty()) {
            url_.host_kind_ = HostKind::Empty;
            url_.host_.clear();
            if (override_) return true;
            state_ = State::PathStart;
          } else {
            if (!set_host(buffer_)) return false;
            // localhost and no host mean the same for files, so one form is kept.
            if (url_.host_ == "localhost") {
              url_.host_kind_ = HostKind::Empty;
              url_.host_.clear();
            }
            if (override_) return true;
            buffer_.clear();
            state_ = State::PathStart;
          }
        } else {
          buffer_.push_back(char(c));
        }
        break;

      case State::PathStart:
        if (special()) {
          state_ = State::Path;
          // Also steps back at the end of input, so the path state still adds one empty segment
          // and a special address without a path serialises with "/".
          if (c != '/' && c != '\\') --pointer_;
        } else if (!override_ && c == '?') {
          url_.query_ = std::string();
          state_ = State::Query;
        } else if (!override_ && c == '#') {
          url_.fragment_ = std::string();
          state_ = State::Fragment;
        } else if (c != kEof) {
          state_ = State::Path;
          if (c != '/') --pointer_;
        } else if (override_ && url_.host_kind_ == HostKind::None) {
          // An empty path set on an address without a host is kept as one empty segment.
          url_.path_.emplace_back();
        }
        break;

      case State::Path:
        // Under an override "?" and "#" belong to the path and go to the encoder, so set_path
        // cannot spill into query or fragment.
        if (c == kEof || c == '/' || (special() && c == '\\') || (!override_ && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (special() && c == '\\');
          // /a/b/.. drops b and, with no slash behind the dots, adds an empty segment, giving /a/;
          // /a/../b gives /b.
          if (is_double_dot(buffer_)) {
            shorten_path();
            if (!slash) url_.path_.emplace_back();
          } else if (is_single_dot(buffer_) && !slash) {
            url_.path_.emplace_back();
          } else if (!is_single_dot(buffer_)) {
            // Only the first segment of a file path can be a drive: C| is stored as C:.
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
            url_.path_.push_back(buffer_);
          }
          buffer_.clear();
          if (c == '?') {
            url_.query_ = std::string();
            state_ = State::Query;
          }
          if (c == '#') {
            url_.fragment_ = std::string();
            state_ = State::Fragment;
          }
        } else {
          append_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          url_.query_ = std::string();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::Fragment;
        } else if (c != kEof) {
          append_encoded(*url_.opaque_path_, static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if ((!override_ && c == '#') || c == kEof) {
          // The query is collected raw and encoded at its end, with the set the scheme calls for.
          const EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
          if (!url_.query_) url_.query_ = std::string();
          for (char ch : buffer_) append_encoded(*url_.query_, static_cast<unsigned char>(ch), set);
          buffer_.clear();
          if (c == '#') {
            url_.fragment_ = std::string();
            state_ = State::Fragment;
          }
        } else {
          buffer_.push_back(char(c));
        }
        break;

      case State::Fragment:
        if (c != kEof) append_encoded(*url_.fragment_, static_cast<unsigned char>(c), EncodeSet::Fragment);
        break;
    }
    // A state that stepped back reads the end again in its next state.
    if (pointer_ >= std::ptrdiff_t(in_.size())) return true;
  }
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  Url url;
  if (!UrlParser::run(input, base, url, std::nullopt)) return std::nullopt;
  return url;
}

std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
  auto parsed_base = parse(base);
  // A bad base fails the call even when the input is absolute.
  if (!parsed_base) return std::nullopt;
  return parse(input, &*parsed_base);
}

bool Url::special() const { return is_special_scheme(scheme_); }

std::string Url::path() const {
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const std::string& segment : path_) {
    // Each segment brings its own slash, so "a" and an empty segment give /a/, and an empty list
    // gives empty text.
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme_ + ":";
  if (has_host()) {
    out += "//";
    // The "@" is written when either part is set; a password alone gives :pw@.
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += '@';
    }
    out += host_;
    if (port_) out += ":" + std::to_string(*port_);
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    // Keeps "web+demo:/.//not-a-host/" from reading back as a host.
    out += "/.";
  }
  out += path();
  // A present but empty query still writes its "?", while an absent one writes nothing; the
  // fragment works alike.
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // The path of a blob address is an address itself and supplies the origin. The recursion goes
    // one level deep, since the inner scheme must be http or https.
    auto inner = parse(path());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
    std::string out = scheme_ + "://" + host_;
    if (port_) out += ":" + std::to_string(*port_);
    return out;
  }
  return "null";
}

void Url::set_path(std::string_view path) {
  if (opaque_path_) return;
  // The path state appends, so the old segments have to go first. No state reachable from
  // PathStart under an override returns false, so the result of the run is not needed.
  path_.clear();
  UrlParser::run(path, nullptr, *this, State::PathStart);
}

void Url::set_query(std::optional<std::string_view> query) {
  if (!query) {
    query_.reset();
    return;
  }
  // An empty value leaves a bare "?", whereas a null one removes the query.
  query_ = std::string();
  UrlParser::run(*query, nullptr, *this, State::Query);
}

void Url::set_fragment(std::optional<std::string_view> fragment) {
  if (!fragment) {
    fragment_.reset();
    return;
  }
  // The fragment state writes through the optional, so it has to hold a string before the run.
  fragment_ = std::string();
  UrlParser::run(*fragment, nullptr, *this, State::Fragment);
}

}  // namespace app_lib::url
