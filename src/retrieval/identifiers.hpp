// The identifiers of a chosen paper turned into what a web address may carry: the DOI, the
// PubMed Central identifier, the PubMed identifier, and the percent-encoding a DOI gets
// inside an address. Pure text functions: no state, no failures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/build_settings.hpp"

namespace app_lib::retrieval {

// The hosts the browser extension is sent to: build settings, which the web page reads too.
// They are only ever opened in the user's own browser, so no build switches them to stand-ins.
inline constexpr std::string_view kDoiResolverHost = config::settings::doi_resolver_host;
inline constexpr std::string_view kDoiResolverAltHost = config::settings::doi_resolver_alt_host;
inline constexpr std::string_view kPmcArticleHost = config::settings::pmc_article_host;
inline constexpr std::string_view kPubmedHost = config::settings::pubmed_host;
// Both hosts above lie under it; an address that contains it never goes through a library link.
inline constexpr std::string_view kNcbiDomain = config::settings::ncbi_domain;
inline constexpr std::string_view kLibraryLinkExampleHost = config::settings::library_link_example_host;

// Unicode White_Space or a control character (U+0000..U+001F, U+007F..U+009F) anywhere in
// the text. Bytes that are not UTF-8 count as neither.
bool has_space_or_control(std::string_view text);

// The DOI to use (one resolver or "doi:" prefix removed, letter case kept), or empty text.
std::string normalize_doi(std::string_view text);

// "PMC" and 1 to 12 digits in upper case, or nullopt.
std::optional<std::string> normalize_pmcid(std::string_view text);

// The trimmed text when it is 1 to 10 ASCII digits (leading zeros kept), or nullopt.
std::optional<std::string> pubmed_id(std::string_view text);

// Every byte outside ASCII letters, digits and "-._~/:;()@,+*!$&'=" as "%XX" (upper case).
std::string percent_encode(std::string_view text);

}  // namespace app_lib::retrieval
