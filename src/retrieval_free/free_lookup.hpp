// The free-copy lookup of one paper: OpenAlex about its DOI (Crossref when OpenAlex has no
// record), then its PMCID at Europe PMC and PubMed Central; the first PDF found is stored in
// the library, announced with "vault-changed" and reported to the run.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/build_settings.hpp"
#include "retrieval/retrieval.hpp"
#include "retrieval_free/free_client.hpp"
#include "vault/events.hpp"
#include "vault/vault.hpp"

namespace app_lib::retrieval_free {

// Where the free sources live and who the requests name as their contact: the build's
// settings unless a test says otherwise.
struct FreeSourceSettings {
  std::string openalex_api_host = config::settings::openalex_api_host;
  std::string crossref_api_host = config::settings::crossref_api_host;
  std::string europepmc_host = config::settings::europepmc_host;
  std::string pmc_host = config::settings::ncbi_web_host;
  std::string contact = config::settings::free_copy_contact;
  // Publisher APIs that answer with a licence wall, never a free copy.
  std::string refused_publisher_api_domain = "elsevier.com";
  std::string open_licence_domain = "creativecommons.org";
};

// What every lookup of the program shares: one Crossref request in flight at a time, in the
// whole program, as Crossref's etiquette asks of anonymous clients.
struct FreeLookupShared {
  FreeSourceSettings settings;
  std::mutex crossref_gate;
  vault::VaultChangedEmitter emit_vault_changed;
};

struct LookupContext {
  std::shared_ptr<FreeLookupShared> shared;
  FreeClientHandle client;
  retrieval::RetrievalHandle retrieval;
  vault::VaultHandle vault;
  std::uint64_t run_id = 0;
};

// ---- record readers; a missing path or another type counts as absent.
std::string openalex_oa_status(const nlohmann::json& record);
std::vector<std::string> openalex_pdf_urls(const nlohmann::json& record);
std::optional<std::string> openalex_pmcid(const nlohmann::json& record);
bool crossref_has_open_licence(const nlohmann::json& record, const FreeSourceSettings& settings);
std::vector<std::string> crossref_pdf_links(const nlohmann::json& record, const FreeSourceSettings& settings);
void push_pdf_candidate(std::vector<std::string>& list, const nlohmann::json& value);
std::string openalex_work_url(std::string_view doi, const FreeSourceSettings& settings);
std::string crossref_work_url(std::string_view doi, const FreeSourceSettings& settings);
std::vector<std::string> pmc_pdf_urls(std::string_view pmcid, const FreeSourceSettings& settings);

// One paper, start to end; never fails as a whole. Blocks: run it on a thread of its own.
void free_retrieval_task(const retrieval::FreeLookupEntry& entry, const LookupContext& context);

}  // namespace app_lib::retrieval_free
