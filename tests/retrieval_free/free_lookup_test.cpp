// The free-copy lookup against the scholarly stand-in with a real library in a temporary
// folder: which sources are asked in which order, which candidates are fetched, what is
// stored and announced, and what the run is told.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "config/build_settings.hpp"
#include "retrieval/plan.hpp"
#include "retrieval_free/free_lookup.hpp"
#include "retrieval_free/run_task.hpp"
#include "support/scholarly_standin.hpp"
#include "support/temp_folder.hpp"
#include "vault/pdf_store.hpp"

namespace app_lib::retrieval_free {
namespace {

using Json = nlohmann::json;
using testing::kRepoHost;

class FreeLookupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new testing::ScholarlyStandIn(); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(standin_->started()) << "the scholarly stand-in did not start";
    standin_->reset();
    auto opened = vault::open_vault(folder_.path() / "vault");
    ASSERT_TRUE(opened) << opened.message();
    vault_ = *opened;
    retrieval_ = retrieval::new_retrieval(vault_);
    // Lookups may run on several threads, as in the Crossref test, so the callback takes the mutex
    // before it appends. It captures the fixture, so the lookups have to end before the test does.
    shared_->emit_vault_changed = [this](vault::ImportSummary summary) {
      std::lock_guard lock(mutex_);
      announced_.push_back(summary);
    };
  }

  // Plans a run of these papers with the free-copy phase on; its pending lookups.
  retrieval::FreeLookupWork plan(std::vector<retrieval::ItemInput> items) {
    retrieval::SettingsInput settings;
    settings.day = "2025-03-01";
    auto planned =
        retrieval::plan_retrieval(*retrieval_, std::move(items), settings, std::chrono::steady_clock::now(), true);
    EXPECT_TRUE(planned) << (planned ? "" : planned.message());
    // gtest's ASSERT macros need a function that returns void, so this helper uses EXPECT and
    // hands back empty work on failure; the test then goes on with no entries.
    auto work = retrieval::free_lookup_work(*retrieval_);
    EXPECT_TRUE(work);
    return work ? *work : retrieval::FreeLookupWork{};
  }
  // Runs the entries one after another on the calling thread, each with a client of its own. That
  // makes the order of requests repeatable, so tests can compare asked() with an exact list.
  void look_up(const retrieval::FreeLookupWork& work) {
    for (const auto& entry : work.entries)
      free_retrieval_task(entry, LookupContext{shared_, standin_->client(), retrieval_, vault_, work.run_id});
  }
  // Reads the item through the status record instead of internal state. An unknown id is reported
  // as a failure and gives a null value, on which the caller's expectations then fail too.
  Json item(const std::string& id) {
    const Json record = retrieval::retrieval_status(*retrieval_, std::chrono::steady_clock::now()).value();
    for (const auto& i : record["items"])
      if (i["id"] == id) return i;
    ADD_FAILURE() << "no item " << id;
    return Json();
  }
  std::vector<vault::ImportSummary> announced() {
    std::lock_guard lock(mutex_);
    return announced_;
  }
  std::string openalex_path(const std::string& doi) { return "/works/doi:" + doi; }
  std::string repo(const std::string& path) { return std::string("https://") + kRepoHost + path; }

  static testing::ScholarlyStandIn* standin_;
  // Members are destroyed in reverse order, so the folder, declared before the vault and retrieval
  // handles, is removed after the fixture has let go of both.
  testing::TempFolder folder_;
  vault::VaultHandle vault_;
  retrieval::RetrievalHandle retrieval_;
  std::shared_ptr<FreeLookupShared> shared_ = std::make_shared<FreeLookupShared>();
  std::mutex mutex_;
  std::vector<vault::ImportSummary> announced_;
};
testing::ScholarlyStandIn* FreeLookupTest::standin_ = nullptr;

// The title is built from doi before doi is moved from. This holds because a braced list is
// evaluated from left to right; with ordinary function arguments the order would not be fixed.
retrieval::ItemInput paper(std::string id, std::string doi, std::string pmcid = {}) {
  return retrieval::ItemInput{std::move(id), "A paper about " + doi, std::move(doi), {}, std::move(pmcid)};
}

// No answer is set for OpenAlex, which sends the lookup on to Crossref. Of the four links there,
// one is on the publisher's API host, one is HTML and one has a parameter after the PDF type; none
// of these is requested. The fourth is taken although its address has spaces around it and its
// type is padded and in capitals.
TEST_F(FreeLookupTest, OpenAlexWithoutARecordLeadsToCrossrefWhoseOpenPdfIsStored) {
  standin_->answer(
      "api.crossref.org", "/works/10.1000/1",
      {{"json",
        {{"status", "ok"},
         {"message",
          {{"DOI", "10.1000/1"},
           {"license", {{{"URL", "https://CreativeCommons.org/licenses/by/4.0/"}}}},
           {"link",
            {{{"URL", "https://api.elsevier.com/content/article/PII:1?httpAccept=text/pdf"},
              {"content-type", "application/pdf"}},
             {{"URL", repo("/html/1")}, {"content-type", "text/html"}},
             {{"URL", repo("/typed/1")}, {"content-type", "application/pdf; charset=binary"}},
             {{"URL", "  " + repo("/crossref/1.pdf") + " "}, {"content-type", " APPLICATION/PDF "}}}}}}}}});
  standin_->answer(kRepoHost, "/crossref/1.pdf", {{"pdf", 4096}});
  look_up(plan({paper("p1", "10.1000/1")}));

  // Comparing the whole list checks both the order of the sources and that none of the passed-over
  // links was requested.
  EXPECT_EQ(standin_->asked(),
            (std::vector<std::string>{"api.openalex.org/works/doi:10.1000/1", "api.crossref.org/works/10.1000/1",
                                      std::string(kRepoHost) + "/crossref/1.pdf"}));
  const Json seen = standin_->seen()["requests"];
  EXPECT_EQ(seen[0]["query"], "mailto=" + shared_->settings.contact);
  EXPECT_EQ(seen[0]["accept"], "*/*") << "records are asked with the client's own headers only";
  const Json p1 = item("p1");
  EXPECT_EQ(p1["state"], "saved");
  EXPECT_EQ(p1["source"], "free");
  // The Crossref record has no open-access status of its own, so "gold" has to be worked out; its
  // cue here is the Creative Commons licence, whose host is matched despite the capitals.
  EXPECT_EQ(p1["oa_status"], "gold");
  // The miss at OpenAlex leaves no reason behind once a copy has been saved.
  EXPECT_EQ(p1["free_try"], "");
  ASSERT_EQ(p1["vault_ids"].size(), 1u);
  ASSERT_EQ(announced().size(), 1u);
  EXPECT_EQ(announced()[0], (vault::ImportSummary{1, 0, 0, {}}));
}

// The cap of six counts distinct, fetchable addresses of one record. The two addresses made from
// the PMCID come on top of it, so nine requests are expected: one for the record, six candidates
// and two for PMC.
TEST_F(FreeLookupTest, SixOfARecordsCandidatesThenThePmcidsTwoAddresses) {
  Json locations = Json::array();
  for (int i = 1; i <= 8; ++i) locations.push_back({{"pdf_url", repo("/c" + std::to_string(i) + ".pdf")}});
  // Neither of these two entries may cause a request or stop the lookup: the first is a private
  // address, the second has no address.
  locations.push_back({{"pdf_url", "https://10.0.0.7/private.pdf"}});
  locations.push_back({{"pdf_url", nullptr}});
  // /c1.pdf is both the best location and the first of the list, yet it is asked for once. The
  // PMCID comes as a lower-case address with two slashes at the end and must still be read as
  // PMC4242.
  standin_->answer("api.openalex.org", openalex_path("10.1000/2"),
                   {{"json",
                     {{"open_access", {{"oa_status", "green"}}},
                      {"best_oa_location", {{"pdf_url", repo("/c1.pdf")}}},
                      {"oa_locations", locations},
                      {"ids", {{"pmcid", "https://www.ncbi.nlm.nih.gov/pmc/articles/pmc4242//"}}}}}});
  standin_->answer(kRepoHost, "/c1.pdf", {{"status", 403}});
  standin_->answer(kRepoHost, "/c2.pdf", {{"body", "<html>sign in</html>"}, {"contentType", "text/html"}});
  look_up(plan({paper("p2", "10.1000/2")}));

  std::vector<std::string> expected = {"api.openalex.org/works/doi:10.1000/2"};
  for (int i = 1; i <= 6; ++i) expected.push_back(std::string(kRepoHost) + "/c" + std::to_string(i) + ".pdf");
  // asked() gives host and path without the query, so the pdf=render parameter of the Europe PMC
  // address does not show here.
  expected.push_back("europepmc.org/articles/PMC4242");
  expected.push_back("www.ncbi.nlm.nih.gov/pmc/articles/PMC4242/pdf/");
  EXPECT_EQ(standin_->asked(), expected);
  const Json p2 = item("p2");
  EXPECT_EQ(p2["state"], "queued");
  EXPECT_FALSE(p2["free_checking"]);
  EXPECT_EQ(p2["oa_status"], "green");
  // The reason kept is the 403 of the first candidate, not the HTML page that /c2.pdf gave or the
  // outcome of the later tries.
  EXPECT_EQ(p2["free_try"], "http_403");
  EXPECT_TRUE(announced().empty());
}

// The same bytes are in the vault before the lookup starts, under another title. The fetched copy
// must lead to that entry instead of a second one: the item gets the existing id, and the summary
// announced is a default one, with nothing counted as added.
TEST_F(FreeLookupTest, APdfAlreadyInTheLibraryIsAnnouncedAsNothingAdded) {
  const std::string pdf = "%PDF-1.7\n" + std::string(200, 'z') + "\n%%EOF\n";
  const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
  auto existing = vault::add_standalone_pdf(*vault_, bytes, "Stored before", "", "before.pdf");
  ASSERT_TRUE(existing) << existing.message();
  standin_->answer("api.openalex.org", openalex_path("10.1000/3"),
                   {{"json", {{"best_oa_location", {{"pdf_url", repo("/same.pdf")}}}}}});
  standin_->answer(kRepoHost, "/same.pdf", {{"body", pdf}, {"contentType", "application/pdf"}});
  look_up(plan({paper("p3", "10.1000/3")}));

  ASSERT_EQ(announced().size(), 1u);
  EXPECT_EQ(announced()[0], vault::ImportSummary{});
  const Json p3 = item("p3");
  EXPECT_EQ(p3["source"], "free");
  // The braces make a JSON array with one string, matching the form of vault_ids; the bare id
  // would compare as a string and fail.
  EXPECT_EQ(p3["vault_ids"], Json({existing->id}));
}

// The body begins with %PDF-, which is enough for the fetch, but lacks the %%EOF that the stored
// PDF of the test above ends with, so the vault turns it down. As the fetch itself succeeded,
// free_try stays empty, and the paper is queued with nothing announced.
TEST_F(FreeLookupTest, AnIncompletePdfIsRefusedByTheLibraryAndThePaperGoesToTheBrowser) {
  standin_->answer("api.openalex.org", openalex_path("10.1000/4"),
                   {{"json", {{"best_oa_location", {{"pdf_url", repo("/cut.pdf")}}}}}});
  standin_->answer(kRepoHost, "/cut.pdf", {{"body", "%PDF-1.7 no end marker"}, {"contentType", "application/pdf"}});
  look_up(plan({paper("p4", "10.1000/4")}));
  const Json p4 = item("p4");
  EXPECT_EQ(p4["state"], "queued");
  EXPECT_EQ(p4["free_try"], "");
  EXPECT_TRUE(announced().empty());
}

// Four lookups at once, each missing at OpenAlex: Crossref still sees one request at a time.
TEST_F(FreeLookupTest, CrossrefNeverSeesTwoRequestsAtOnce) {
  std::vector<retrieval::ItemInput> items;
  for (int i = 1; i <= 4; ++i) {
    const std::string doi = "10.2000/" + std::to_string(i);
    items.push_back(paper("q" + std::to_string(i), doi));
    // The 150 ms delay keeps each request open long enough for another to overlap it; with instant
    // answers the peak could be 1 by luck. The records list no links, which is why the papers end
    // as "none_listed".
    standin_->answer("api.crossref.org", "/works/" + doi, {{"json", {{"message", {{"DOI", doi}}}}}, {"delayMs", 150}});
  }
  // The counts below are read straight after this call, so it has to return with the four lookups
  // finished.
  retrieval_run_task(shared_, retrieval_, vault_, plan(items), standin_->policy());
  const Json seen = standin_->seen();
  // The peak alone would also be 1 if some lookups had skipped Crossref, so the requests are
  // counted as well and must come to four.
  EXPECT_EQ(seen["maxInFlight"]["api.crossref.org"], 1);
  std::size_t crossref = 0;
  for (const auto& r : seen["requests"]) crossref += r["host"] == "api.crossref.org";
  EXPECT_EQ(crossref, 4u);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(item("q" + std::to_string(i))["free_try"], "none_listed");
}

// The work is taken before the stop and run after it, so the lookup itself has to notice that the
// run has ended. The paper has a PMCID, so there would be addresses to try even without a record.
// The item must still be released: free_checking may not stay set.
TEST_F(FreeLookupTest, ALookupStartingAfterAStopSendsNothing) {
  const auto work = plan({paper("p5", "10.1000/5", "PMC55")});
  ASSERT_TRUE(retrieval::stop_retrieval(*retrieval_, std::chrono::steady_clock::now()));
  look_up(work);
  EXPECT_TRUE(standin_->asked().empty());
  EXPECT_FALSE(item("p5")["free_checking"]);
}

TEST(RecordReaders, PmcidFromOpenAlex) {
  struct Case {
    Json value;
    std::optional<std::string> pmcid;
  };
  // The id may stand alone or at the end of an address, with a slash after it, and its prefix
  // comes out in capitals. Letters after the digits, no digits, thirteen digits or a value that is
  // not a string all give no id.
  const Case cases[] = {
      {"https://www.ncbi.nlm.nih.gov/pmc/articles/PMC123456/", "PMC123456"},
      {"pmc77", "PMC77"},
      {"https://x.org/PMC123abc", std::nullopt},
      {"PMC", std::nullopt},
      {"PMC1234567890123", std::nullopt},
      {42, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(openalex_pmcid({{"ids", {{"pmcid", c.value}}}}), c.pmcid) << c.value;
  // A record that is not an object at all gives no id instead of an exception.
  EXPECT_EQ(openalex_pmcid(Json::array()), std::nullopt);
}

TEST(RecordReaders, OaStatusIsOneOfSixWords) {
  for (const char* word : {"gold", "green", "hybrid", "bronze", "closed", "diamond"})
    EXPECT_EQ(openalex_oa_status({{"open_access", {{"oa_status", word}}}}), word);
  // The match is exact, so "Gold" with a capital is refused like an unknown word. Values of
  // another type give the empty string too, and none of them may throw.
  for (const Json& other : {Json("Gold"), Json("open"), Json(1), Json(nullptr)})
    EXPECT_EQ(openalex_oa_status({{"open_access", {{"oa_status", other}}}}), "") << other;
  EXPECT_EQ(openalex_oa_status(Json("text")), "");
}

// The program's lookups name the contact the build was configured with, in the User-Agent
// header as in the mailto parameter, and never a placeholder address.
TEST(FreeSourceSettings, TheProgramNamesTheConfiguredContactAndServices) {
  // Default construction is what is under test: the settings have to take their values from the
  // build configuration without any help from the caller.
  const FreeSourceSettings s;
  EXPECT_EQ(s.contact, config::settings::free_copy_contact);
  ASSERT_NE(s.contact.find('@'), std::string::npos) << s.contact;
  for (const char* placeholder : {".example", ".invalid", ".test", ".localhost"})
    EXPECT_FALSE(s.contact.ends_with(placeholder)) << s.contact;
  EXPECT_EQ(build_free_client(s.contact).value()->user_agent(), "Folvendrix-Desktop (mailto:" + s.contact + ")");
  EXPECT_EQ(s.openalex_api_host, config::settings::openalex_api_host);
  EXPECT_EQ(s.crossref_api_host, config::settings::crossref_api_host);
  EXPECT_EQ(s.europepmc_host, config::settings::europepmc_host);
  EXPECT_EQ(s.pmc_host, config::settings::ncbi_web_host);
}

TEST(RecordReaders, WorkAddresses) {
  const FreeSourceSettings s;
  // The slash inside the DOI stays a path separator while the space becomes %20.
  EXPECT_EQ(crossref_work_url("10.1000/a b", s), "https://api.crossref.org/works/10.1000/a%20b?mailto=" + s.contact);
  // The order matters as well as the text, since the lookup tries these addresses in the order
  // given: Europe PMC first, then the NCBI site.
  EXPECT_EQ(pmc_pdf_urls("PMC9", s), (std::vector<std::string>{"https://europepmc.org/articles/PMC9?pdf=render",
                                                               "https://www.ncbi.nlm.nih.gov/pmc/articles/PMC9/pdf/"}));
}

}  // namespace
}  // namespace app_lib::retrieval_free
