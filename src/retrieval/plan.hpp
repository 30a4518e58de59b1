// The plan: the papers and settings of retrieval_start checked and turned into a new run in
// the Retrieval state, one queue entry per usable paper with the address the browser
// extension opens. Refusals leave the previous run exactly as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "retrieval/inputs.hpp"
#include "retrieval/retrieval.hpp"

namespace app_lib::retrieval {

inline constexpr std::size_t kMaxPapers = 500;
inline constexpr std::size_t kMaxIdBytes = 128;
inline constexpr std::size_t kMaxTitleChars = 500;
inline constexpr std::size_t kMaxLibraryLinkBytes = 300;

inline constexpr const char* kChooseOnePaper = "Choose at least one paper.";
inline constexpr const char* kAlreadyRunning = "Getting papers is already running. Stop it first.";
inline constexpr const char* kUnreadableDay = "Could not read today's date.";
inline constexpr const char* kNoAddress = "This paper has no DOI, PMCID or PMID to open.";
std::string library_link_message();
std::string too_many_papers_message();

// Whether a trimmed, non-empty library link is acceptable: at most 300 bytes, no white space
// or control character, an absolute https URL with a host, no user info, no fragment, a
// query, and "=" as its last character.
bool library_link_acceptable(std::string_view link);

// The address of a paper: DOI over PMCID over PMID, a DOI address behind the library link
// when there is one (addresses within the NCBI domain never are). Empty when there is none.
std::string paper_address(const ItemInput& item, std::string_view library_link, std::string& doi, std::string& pmcid);

// The new run's status record at now, or the refusal. With free_lookup, papers with an
// address start with their free-copy lookup pending.
Result<nlohmann::json> plan_retrieval(Retrieval& retrieval, std::vector<ItemInput> items, SettingsInput settings,
                                      Instant now, bool free_lookup);

}  // namespace app_lib::retrieval
