// Debian's real citation files as the Library page reads them (the web app's parser, run by
// node through tests/citations/parse_real_files.mjs) and then as the library takes them: every
// reference the page would send passes the library's checks, and importing the same file twice
// recognises every reference the second time.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "vault/library_app.hpp"
#include "vault/references.hpp"
#include "vault/save_references.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that node starts
// with this process's environment.
extern char** environ;

namespace app_lib::testing {
namespace {

// The parameters of both suites below. Each name must also be a key of the object the parser
// writes, and run_parser checks for the same three files, so a name added here belongs there as
// well.
const std::vector<std::string> kCases = {"xampl.bib", "xampl.ris", "biblatex-examples.bib"};

// A variable that is set but empty counts as unset and falls back to the compiled-in folder.
fs::path citation_folder() {
  const char* chosen = std::getenv("FOLVENDRIX_CITATION_FILES");
  return chosen && *chosen ? fs::path(chosen) : fs::path(FOLVENDRIX_CITATION_FILES);
}

// Runs the parser once for the whole program; a failure is reported by every test that needs it.
struct Parsed {
  // Keyed by file name. It stays null when failure is set, so look at failure first.
  Json cases;
  std::string failure;
};

// Every failure comes back as text instead of an assertion, because the result is kept and
// reported again by each later caller.
Parsed run_parser() {
  const fs::path folder = citation_folder();
  for (const char* name : {"xampl.bib", "biblatex-examples.bib", "xampl.ris"})
    if (!fs::exists(folder / name))
      return {{}, (folder / name).string() + " is missing: run scripts/setup.sh (or set FOLVENDRIX_CITATION_FILES)"};
  const TempFolder temp("citations");
  const fs::path out = temp / "citations.json";
  std::vector<std::string> args = {FOLVENDRIX_NODE,
                                   std::string(FOLVENDRIX_SOURCE_DIR) + "/tests/citations/parse_real_files.mjs",
                                   folder.string(), out.string()};
  std::vector<char*> argv;
  // argv holds pointers into the strings of args, so args must not grow or change between here and
  // the spawn. data() is used because posix_spawn wants writable char pointers.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so FOLVENDRIX_NODE has to be a path. It returns the error
  // number itself, and 0 means the child was started.
  if (::posix_spawn(&pid, FOLVENDRIX_NODE, nullptr, nullptr, argv.data(), environ) != 0)
    return {{}, "node did not start"};
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit code means something only after a normal exit, hence WIFEXITED first. A node process
  // killed by a signal counts as a failure too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {{}, "the web parser failed (see its output above)"};
  std::ifstream in(out);
  // With exceptions turned off, a missing, empty or malformed file gives a discarded value. That
  // is no object, so the next check covers all three.
  Json cases = Json::parse(in, nullptr, false);
  if (!cases.is_object()) return {{}, "the web parser wrote no JSON object"};
  return {std::move(cases), ""};
}

const Parsed& parsed() {
  // Initialised on the first call, so the tests of both suites in one run share a single node
  // process.
  static const Parsed once = run_parser();
  return once;
}

// The references the page would send for one file.
Json references_of(const std::string& name) {
  const Parsed& p = parsed();
  if (!p.failure.empty()) {
    // ADD_FAILURE marks the test as failed without returning, which an ASSERT could not do in a
    // function with a result. The caller goes on with an empty array.
    ADD_FAILURE() << p.failure;
    return Json::array();
  }
  // An unknown file name and a missing list both end as an empty array, which the check below
  // reports.
  const Json refs = p.cases.value(name, Json::object()).value("references", Json::array());
  EXPECT_FALSE(refs.empty()) << name << " gave no references";
  return refs;
}

// GoogleTest accepts only letters, digits and underscores here, and the results must differ:
// "xampl.bib" becomes "xampl_bib" and "xampl.ris" becomes "xampl_ris".
std::string test_name(std::string file) {
  for (char& c : file)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return file;
}

class RealCitationFile : public ::testing::TestWithParam<std::string> {};

TEST_P(RealCitationFile, EveryReferenceThePageSendsPassesTheLibrarysChecks) {
  const Json refs = references_of(GetParam());
  auto read = vault::read_references(refs);
  ASSERT_TRUE(read) << read.message();
  std::size_t bytes = 0;
  for (const vault::Reference& reference : *read) {
    const auto checked = vault::validate_reference(reference);
    EXPECT_TRUE(checked) << reference.title << ": " << checked.message();
    bytes += vault::reference_bytes(reference);
  }
  // Both limits are for one whole file: the number of references, and their summed size of 10 *
  // 1024 * 1024 bytes.
  EXPECT_LE(read->size(), 10'000u);
  EXPECT_LE(bytes, 10'485'760u);
}

INSTANTIATE_TEST_SUITE_P(Debian, RealCitationFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return test_name(info.param); });

class ImportedTwice : public LibraryApp, public ::testing::WithParamInterface<std::string> {};

TEST_P(ImportedTwice, TheSecondImportFindsEveryReferenceAndFilesItAgain) {
  const Json refs = references_of(GetParam());
  ASSERT_FALSE(refs.empty());
  accept_agreement();
  const std::string collection = add_collection("Imported");
  const Json args = {{"references", refs}, {"collectionIds", Json::array({collection})}, {"deduplicate", true}};

  const Json first = ok_call("vault_save_references", args);
  EXPECT_GT(first.value("added", 0), 0);
  // A file may repeat a reference within itself, so the first import may already count duplicates.
  // The sum shows that no reference was dropped silently.
  EXPECT_EQ(first.value("added", 0) + first.value("duplicates", 0), int(refs.size()));
  const std::string stored = one("SELECT count(*) FROM items");
  EXPECT_EQ(stored, std::to_string(first.value("added", 0)));

  const Json second = ok_call("vault_save_references", args);
  // The default of -1 makes a missing field fail, where a default of 0 would pass for the expected
  // answer.
  EXPECT_EQ(second.value("added", -1), 0);
  EXPECT_EQ(second.value("duplicates", -1), int(refs.size()));
  EXPECT_EQ(second.value("errors", Json::array()), Json::array());
  EXPECT_EQ(one("SELECT count(*) FROM items"), stored);
  // Filing the same items again must not add second membership rows, so the collection holds as
  // many rows as there are items.
  EXPECT_EQ(one("SELECT count(*) FROM collection_items WHERE collection_id='" + collection + "'"), stored);
}

INSTANTIATE_TEST_SUITE_P(Debian, ImportedTwice, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return test_name(info.param); });

}  // namespace
}  // namespace app_lib::testing
