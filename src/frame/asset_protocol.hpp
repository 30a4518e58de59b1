// The frame's asset protocol: what a request to the program's own
// application origin receives.
//
// One concern: mapping a request path to one embedded file, its content type
// and, for HTML pages, its Content-Security-Policy header. It is a pure
// function of the table, the path and the configured policy, with no web view
// or scheme handler in sight, so each back end (gtk, headless) calls it and
// only turns the answer into its own response object.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/embedded_files.hpp"

namespace app_lib::frame {

/// What the scheme handler sends back for one request.
struct AssetResponse {
  std::string key;                                     // the asset key actually served
  std::string content_type;                            // the "Content-Type" header value
  std::optional<std::string> content_security_policy;  // set for HTML pages only
  std::vector<unsigned char> body;                     // the decompressed file
};

/// Serves one request path (the URL's path only: no query, no fragment).
///
/// 1. Remove one trailing "/", percent-decode (an invalid escape stays as
///    written), and form the key with exactly one leading "/"; a path that is
///    empty after that means "/index.html".
/// 2. Serve the first of: the key, key + ".html", key + "/index.html",
///    "/index.html" that the table holds.
/// 3. Decompress it; give it the content type of its extension.
/// 4. For an HTML page only, set the policy header to
///    `policy_with_hash_sources(csp_policy, table.script_hashes_for(key))`;
///    a policy without any directive (empty or blank) sets no header.
///
/// Fails, with a message, when not even "/index.html" exists or the file does
/// not decompress. A path naming no file is not a failure (rule 2).
Result<AssetResponse> serve_asset(const EmbeddedFileTable& table, std::string_view request_path,
                                  std::string_view csp_policy);

/// Steps 1 and 2 without decompressing: the key that `serve_asset` serves for
/// this path, or nullptr when the table has not even "/index.html".
const EmbeddedFile* resolve_asset(const EmbeddedFileTable& table, std::string_view request_path);

/// Percent-decodes a URL path: each "%" followed by two hexadecimal digits
/// becomes that byte; any other "%" is kept as it is.
std::string percent_decode(std::string_view text);

/// The "Content-Type" value for an asset key, chosen by its extension
/// (letters compared without regard to case); "application/octet-stream"
/// for an extension not known here.
std::string_view content_type_for(std::string_view key) noexcept;

/// The policy with hash sources added. A policy is a list of directives
/// separated by ";" (the result is written "a b; c d;": "; " between
/// directives, a final ";", one space between the tokens of a directive).
/// Script sources are appended to the first "script-src" directive and style
/// sources to the first "style-src" directive (directive names compared
/// without regard to case). When that directive is missing:
///   - if the policy has "default-src", a new directive is added at the end
///     with default-src's sources followed by the hashes, so the effective
///     policy for other scripts stays what default-src allowed;
///   - otherwise the policy does not restrict that kind at all, and the
///     sources are not added (adding a directive would only take away).
std::string policy_with_hash_sources(std::string_view policy, std::span<const ScriptHashSource> sources);

}  // namespace app_lib::frame
