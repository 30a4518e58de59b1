// DOI, PMCID and PMID readings and the percent-encoding of a DOI inside an address. The
// expected encodings were produced once with Python's urllib.parse.quote and the kept set
// "-._~/:;()@,+*!$&'=" (an implementation of its own), and are kept here as data.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "retrieval/identifiers.hpp"

namespace app_lib::retrieval {
namespace {

// Checks the identifier readers and the percent-encoder against fixed tables. An identifier is
// first trimmed and normalised, which either yields its stored form or refuses it, and a DOI that
// passes is then encoded to build its resolver address. Refusal is an empty string for a DOI but
// an empty optional for a PMCID or PMID.
struct Encoded {
  const char* text;
  const char* quoted;
};

// Encoding works byte by byte with uppercase hex digits: the two UTF-8 bytes C3 A9 of one letter
// become `%C3%A9`. A percent sign is itself encoded, so `100%` gives `100%25`, and text that is
// already encoded gets encoded a second time.
TEST(PercentEncode, MatchesTheIndependentEncoder) {
  const Encoded cases[] = {
      {"10.1000/abc(1)2.x", "10.1000/abc(1)2.x"},
      {"a<b>c", "a%3Cb%3Ec"},
      {"what?now", "what%3Fnow"},
      {"frag#ment", "frag%23ment"},
      {"[x]", "%5Bx%5D"},
      {"\xc3\xa9", "%C3%A9"},
      {"100%", "100%25"},
      {"a b", "a%20b"},
      {"10.1002/(SICI)1097-4636(199603)31:3<343::AID-JBM7>3.0.CO;2-N",
       "10.1002/(SICI)1097-4636(199603)31:3%3C343::AID-JBM7%3E3.0.CO;2-N"},
      {"~_.-", "~_.-"},
      {"\"'`^{}|", "%22'%60%5E%7B%7D%7C"},
      {"\xc3\xbc\xe2\x86\x92\xe6\x97\xa5\xe6\x9c\xac", "%C3%BC%E2%86%92%E6%97%A5%E6%9C%AC"},
      {"tab\tend", "tab%09end"},
      {"\x7f\x01", "%7F%01"},
      {"\\back", "%5Cback"},
      {"plus+eq=amp&", "plus+eq=amp&"},
      {"", ""},
      // Every printable ASCII character at once.
      {" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
       "%20!%22%23$%25&'()*+,-./"
       "0123456789:;%3C=%3E%3F@ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.text), c.quoted) << c.text;
}

// One reading and the address built from it. A refused input has an empty `doi` and therefore an
// empty `address`.
struct DoiCase {
  const char* input;
  const char* doi;      // normalize_doi's answer
  const char* address;  // the resolver address, quoted by the independent encoder; "" when none
};

TEST(NormalizeDoi, GivesTheDoiAndItsResolverAddress) {
  const DoiCase cases[] = {
      {"  10.1038/nphys1170 \n", "10.1038/nphys1170", "https://doi.org/10.1038/nphys1170"},
      {"DOI:10.1000/XyZ", "10.1000/XyZ", "https://doi.org/10.1000/XyZ"},
      {"doi: 10.1000/a", "10.1000/a", "https://doi.org/10.1000/a"},
      {"HTTPS://DOI.ORG/10.1000/Case", "10.1000/Case", "https://doi.org/10.1000/Case"},
      {"http://doi.org/10.1000/x", "10.1000/x", "https://doi.org/10.1000/x"},
      {"https://dx.doi.org/10.1000/y", "10.1000/y", "https://doi.org/10.1000/y"},
      {"http://dx.doi.org/10.1000/z", "10.1000/z", "https://doi.org/10.1000/z"},
      {"10.1000/xyz<1>", "10.1000/xyz<1>", "https://doi.org/10.1000/xyz%3C1%3E"},
      {"10.1000/a#b?c", "10.1000/a#b?c", "https://doi.org/10.1000/a%23b%3Fc"},
      {"10.1000/\xc3\xbcn\xc3\xaf", "10.1000/\xc3\xbcn\xc3\xaf", "https://doi.org/10.1000/%C3%BCn%C3%AF"},
      {"10.1000/a%2Fb", "10.1000/a%2Fb", "https://doi.org/10.1000/a%252Fb"},
      {"10.5555/[brackets]", "10.5555/[brackets]", "https://doi.org/10.5555/%5Bbrackets%5D"},
      // Refused: nothing after a prefix, no "/", not "10.", a space inside, a control
      // character, two prefixes, a non-ASCII letter where a prefix would end.
      {"https://doi.org/", "", ""},
      {"doi:", "", ""},
      {"10.1000", "", ""},
      {"11.1000/x", "", ""},
      {"10.1000/a b", "", ""},
      {"10.1000/a\xc2\xa0"
       "b",
       "", ""},
      {"10.1000/a\x01", "", ""},
      {"doi:doi:10.1000/x", "", ""},
      {"do\xc3\xac:10.1000/x", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_doi(c.input), c.doi) << c.input;
    const std::string doi = normalize_doi(c.input);
    // Without the empty check, a refused DOI would give the bare resolver address instead of no
    // address.
    const std::string address =
        doi.empty() ? "" : "https://" + std::string(kDoiResolverHost) + "/" + percent_encode(doi);
    EXPECT_EQ(address, c.address) << c.input;
  }
}

// The prefix `10.1000/` takes 8 bytes, and 292 more make exactly 300. One byte more is refused
// outright, not cut to fit.
TEST(NormalizeDoi, KeepsAtMostThreeHundredBytes) {
  const std::string at_limit = "10.1000/" + std::string(292, 'a');
  // Guards the arithmetic above; with another length, the two checks below would not test the
  // limit.
  ASSERT_EQ(at_limit.size(), 300u);
  EXPECT_EQ(normalize_doi(at_limit), at_limit);
  EXPECT_EQ(normalize_doi(at_limit + "a"), "");
}

// Both readers trim the ends and keep leading zeros, so ` pmc00123 ` gives `PMC00123` and
// `0012345` is unchanged.
TEST(PaperIdentifiers, PmcidAndPmidReadings) {
  // The prefix is required and is returned in capitals. It must be followed by digits alone, at
  // least one and at most 12: the 12-digit case passes and the 13-digit case is refused.
  const struct {
    const char* input;
    std::optional<std::string> pmcid;
  } pmcids[] = {
      {" pmc00123 ", "PMC00123"},
      {"PmC1", "PMC1"},
      {"PMC", std::nullopt},
      {"PMC12a4", std::nullopt},
      {"PMC1234567890123", std::nullopt},
      {"PMC123456789012", "PMC123456789012"},
      {"", std::nullopt},
      {"123", std::nullopt},
  };
  for (const auto& c : pmcids) EXPECT_EQ(normalize_pmcid(c.input), c.pmcid) << c.input;

  // Digits alone, from 1 to 10 of them: `1234567890` passes, and one digit more is refused. A
  // space between digits is refused, not removed.
  const struct {
    const char* input;
    std::optional<std::string> pmid;
  } pmids[] = {
      {"0012345", "0012345"},  {" 42 ", "42"},     {"1234567890", "1234567890"}, {"12345678901", std::nullopt},
      {"12 34", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt},
  };
  for (const auto& c : pmids) EXPECT_EQ(pubmed_id(c.input), c.pmid) << c.input;
}

}  // namespace
}  // namespace app_lib::retrieval
