// PDFs uploaded by the extension: the title's encoded-words as pure rules, then both endpoints
// over a real vault (PDFs only, the parent found through the session, the vault's own refusals
// passed on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/attachment_names.hpp"
#include "connector/attachments.hpp"
#include "save_fixture.hpp"

namespace app_lib::testing {
namespace {

using nlohmann::json;

// One title as it arrives and as it must come out. The name doubles as the test's name, so it must
// be unique and hold only letters, digits and underscores.
struct TextCase {
  const char* name;
  std::string in;
  std::string out;
};
// GoogleTest finds this by the argument's namespace, so it must stay beside TextCase. It prints
// the name in place of the raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Whatever cannot be decoded must come back exactly as written, so the function has no separate
// way to report failure.
class EncodedWords : public ::testing::TestWithParam<TextCase> {};
TEST_P(EncodedWords, DecodeOrStayAsWritten) {
  EXPECT_EQ(connector::decode_encoded_words(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(
    Titles, EncodedWords,
    ::testing::Values(TextCase{"q_utf8", "=?UTF-8?Q?Caf=C3=A9_au_lait?=", "Café au lait"},
                      TextCase{"q_latin1", "=?iso-8859-1?Q?Caf=E9_au_lait?=", "Café au lait"},
                      TextCase{"windows_1252_read_as_latin1", "=?windows-1252?q?=80?=", "\xC2\x80"},
                      TextCase{"b_utf8", "=?utf-8?B?w6l0w6k=?=", "été"},
                      TextCase{"language_suffix_ignored", "=?LATIN1*fr?Q?=E9?=", "é"},
                      TextCase{"unknown_charset_as_utf8", "=?koi8-r?Q?=C3=A9?=", "é"},
                      TextCase{"broken_bytes_replaced", "=?utf-8?Q?a=FFb?=",
                               "a\xEF\xBF\xBD"
                               "b"},
                      TextCase{"adjacent_words_join", "=?utf-8?Q?a?=  \t =?utf-8?Q?b?=", "ab"},
                      TextCase{"plain_word_keeps_its_spaces", "=?utf-8?Q?a?= and =?utf-8?Q?b?=", "a and b"},
                      TextCase{"text_around_kept", "Report: =?utf-8?Q?=C3=A9t=C3=A9?= (final)", "Report: été (final)"},
                      TextCase{"empty_encoded_text",
                               "x=?utf-8?Q?"
                               "?=y",
                               "xy"},
                      TextCase{"unknown_encoding", "=?utf-8?X?abc?=", "=?utf-8?X?abc?="},
                      TextCase{"empty_charset", "=??B?YQ==?=", "=??B?YQ==?="},
                      TextCase{"space_inside", "=?utf-8?Q?a b?=", "=?utf-8?Q?a b?="},
                      TextCase{"bad_q_escape", "=?utf-8?Q?a=4?=", "=?utf-8?Q?a=4?="},
                      TextCase{"bad_base64", "=?utf-8?B?w6-0?=", "=?utf-8?B?w6-0?="},
                      TextCase{"unfinished", "=?utf-8?Q?abc", "=?utf-8?Q?abc"},
                      TextCase{"failed_word_breaks_the_join",
                               "=?utf-8?Q?a?= =?x?Z?b?= =?utf-8?Q?c?=", "a =?x?Z?b?= c"}),
    [](const auto& info) { return info.param.name; });

// Either sign is enough: the declared type, compared without case, outer spaces or parameters, or
// a body that starts with the five bytes "%PDF-". The four bytes "%PDF" are too few.
TEST(PdfUpload, ByContentTypeOrByTheBodysStart) {
  const std::vector<std::uint8_t> pdf_start = bytes_of("%PDF-1.7 ...");
  const std::vector<std::uint8_t> html = bytes_of("<html></html>");
  EXPECT_TRUE(connector::is_pdf_upload({{"contentType", "  Application/PDF; charset=binary  "}}, html));
  EXPECT_TRUE(connector::is_pdf_upload({{"contentType", "text/html"}}, pdf_start));
  EXPECT_TRUE(connector::is_pdf_upload(json::object(), bytes_of("%PDF-")));
  EXPECT_FALSE(connector::is_pdf_upload(json::object(), bytes_of("%PDF")));
  EXPECT_FALSE(connector::is_pdf_upload({{"contentType", "text/html"}}, html));
  EXPECT_FALSE(connector::is_pdf_upload({{"contentType", "application/pdfx"}}, html));
  // A contentType that is not text is treated as no match and does not raise an error.
  EXPECT_FALSE(connector::is_pdf_upload({{"contentType", 7}}, html));
}

// ---- the endpoints

class Attachments : public ConnectorVault {
 protected:
  // Builds the request by hand. An empty session leaves the sessionID parameter out altogether,
  // and an absent metadata value leaves the header out, so the tests can tell "missing" from
  // "present but wrong".
  connector::ConnectorRequest upload(const std::string& session, const std::vector<std::uint8_t>& body,
                                     std::optional<json> metadata, const std::string& path) {
    connector::ConnectorRequest r;
    r.method = "POST";
    r.path = path;
    if (!session.empty()) r.query["sessionID"] = session;
    if (metadata) r.headers.emplace_back("x-metadata", metadata->dump());
    r.body = body;
    return r;
  }
  // Sends a PDF that belongs to an item saved earlier in the same session; the metadata has to
  // name that item.
  Answer attach(const std::string& session, const std::vector<std::uint8_t>& body, std::optional<json> metadata) {
    return answer(
        connector::save_attachment(context_, upload(session, body, std::move(metadata), "/connector/saveAttachment")));
  }
  // Sends a PDF with no parent, which becomes a reference of its own.
  Answer standalone(const std::string& session, const std::vector<std::uint8_t>& body, std::optional<json> metadata) {
    return answer(connector::save_standalone_attachment(
        context_, upload(session, body, std::move(metadata), "/connector/saveStandaloneAttachment")));
  }
  // A saveItems of one item with this connector id, as the extension sends before the PDF.
  std::string saved_parent(const std::string& session, const json& connector_id) {
    // The item carries an id chosen by the extension, and the session links it to the library's
    // own id. Attachments are matched through that link.
    json body = {{"sessionID", session}, {"items", json::array({{{"title", "Parent"}, {"id", connector_id}}})}};
    EXPECT_EQ(items(body).status, 201);
    // Returns the library's id. Taking the first entry is right only while the session holds a
    // single item, so use a session not used before.
    return session_items(session).begin()->second;
  }
};

TEST_F(Attachments, APdfForASavedItemBecomesItsFileNamedFromTheTitle) {
  const std::string s = session_of("browser-a", "att");
  // The id is saved as the number 3. Further down it is sent once as a number and once as the text
  // "3", and both must find this parent.
  const std::string parent = saved_parent(s, 3);
  const auto pdf = pdf_bytes(4'000, "one");
  const Answer reply =
      attach(s, pdf,
             json{{"parentItemID", 3}, {"title", "=?UTF-8?Q?Caf=C3=A9_au_lait?="}, {"contentType", "application/pdf"}});
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.text, "{}");
  // The shown file name is the decoded title with ".pdf" added, and the size is the body's length
  // in bytes.
  EXPECT_EQ(on_vault(*context_.vault, "SELECT filename,size FROM items WHERE id='" + parent + "'"),
            (Rows{{"Café au lait.pdf", "4000"}}));
  // On disk the file is named after the item's id, not its title, so titles cannot collide or
  // bring odd characters into a path.
  EXPECT_EQ(files_in(files()), std::vector<std::string>{parent + ".pdf"});
  EXPECT_EQ(notified().size(), 2u);  // the item save, then the attachment
  // An attachment adds no reference, so its notice carries an empty summary.
  EXPECT_EQ(notified().back(), vault::ImportSummary{});

  // The same PDF again changes nothing and tells no one.
  EXPECT_EQ(attach(s, pdf, json{{"parentItemID", "3"}}).status, 201);
  // Still two: a repeated upload answers 201 like the first but sends no further notice.
  EXPECT_EQ(notified().size(), 2u);
}

TEST_F(Attachments, RefusalsComeInOrderAndChangeNothing) {
  const std::string s = session_of("browser-a", "refuse");
  saved_parent(s, "p1");
  const auto pdf = pdf_bytes(1'000);
  const auto html = bytes_of("<!doctype html><html></html>");
  auto refusal = [](const Answer& a) { return std::to_string(a.status) + " " + a.body.value("error", "<none>"); };
  // Each request below is right except in one respect, so the answer can be traced to that single
  // fault.
  EXPECT_EQ(refusal(attach("", pdf, json{{"parentItemID", "p1"}})), "400 sessionID is required");
  EXPECT_EQ(refusal(attach(s, pdf, std::nullopt)), "400 X-Metadata header is required");
  EXPECT_EQ(refusal(attach(s, pdf, json::array({1}))), "400 Invalid X-Metadata header");
  // Numbers and text are accepted as ids; a boolean is treated like a missing one.
  EXPECT_EQ(refusal(attach(s, pdf, json{{"parentItemID", true}})), "400 parentItemID is required");
  EXPECT_EQ(refusal(attach(s, pdf, json::object())), "400 parentItemID is required");
  // The session id is the same, but the browser differs. A session belongs to the browser that
  // opened it, so another one cannot attach to its items.
  EXPECT_EQ(refusal(attach(session_of("browser-b", "refuse"), pdf, json{{"parentItemID", "p1"}})),
            "400 Unknown session");
  EXPECT_EQ(refusal(attach(s, pdf, json{{"parentItemID", "p2"}})), "400 Unknown parent item");
  EXPECT_EQ(refusal(attach(s, html, json{{"parentItemID", "p1"}, {"contentType", "text/html"}})),
            "415 Only PDF attachments are supported by Folvendrix Desktop");
  // Said to be a PDF, but cut off before its end: the vault's own refusal.
  auto truncated = pdf_bytes(50'000);
  // Cutting 50,000 bytes to 30,000 keeps the start and loses the end. The upload passes the check
  // for PDFs and is turned down later by the vault, hence 500 and not 415.
  truncated.resize(30'000);
  EXPECT_EQ(refusal(attach(s, truncated, json{{"parentItemID", "p1"}, {"contentType", "application/pdf"}})),
            "500 Not a complete PDF yet, or the file is damaged");
  // Checked after all the refusals together: no file name recorded, no file left on disk, no
  // notice sent.
  EXPECT_EQ(on_vault(*context_.vault, "SELECT count(*) FROM items WHERE filename<>''"), Rows{{"0"}});
  EXPECT_EQ(files_in(files()), std::vector<std::string>{});
  EXPECT_EQ(notified().size(), 1u);  // only the item save
}

TEST_F(Attachments, AHeaderValueThatIsNotVisibleAsciiIsInvalid) {
  const std::string s = session_of("browser-a", "hdr");
  connector::ConnectorRequest r = upload(s, pdf_bytes(800), std::nullopt, "/connector/saveAttachment");
  // Added directly, with capitals in the name, to show that the header is found whatever its case.
  // The JSON is well formed; it is the bytes C3 A9 that make the value invalid. Had it been
  // accepted, the answer would have been about the missing parentItemID.
  r.headers.emplace_back("X-Metadata", "{\"title\":\"caf\xC3\xA9\"}");
  EXPECT_EQ(answer(connector::save_attachment(context_, r)).body, json({{"error", "Invalid X-Metadata header"}}));
}

TEST_F(Attachments, AStandalonePdfBecomesANewReferenceRecordedAsItemOne) {
  const std::string reading = make_collection("Reading");
  // The target is stored as "C" followed by the collection's id. It has to be set before the
  // upload, which files the new reference there.
  ASSERT_TRUE(vault::set_setting(*context_.vault, "connector_target", "C" + reading));
  const std::string s = session_of("browser-a", "alone");
  const auto pdf = pdf_bytes(2'000, "standalone");
  // Both values have spaces around them, which must be gone from the stored row. The title's
  // base64 text decodes to "été".
  const Answer reply = standalone(s, pdf, json{{"title", " =?utf-8?B?w6l0w6k=?= "}, {"url", " https://x.org/a.pdf "}});
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.text, R"({"canRecognize":false})");
  const Rows rows = on_vault(*context_.vault, "SELECT id,title,url,filename FROM items");
  // Fatal, because rows[0] is read from here on.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "été");
  EXPECT_EQ(rows[0][2], "https://x.org/a.pdf");
  EXPECT_EQ(rows[0][3], "été.pdf");
  EXPECT_EQ(members(reading), std::vector<std::string>{rows[0][0]});
  // A standalone upload brings no id of its own, so the session records the reference under "1".
  EXPECT_EQ(session_items(s), (std::map<std::string, std::string>{{"1", rows[0][0]}}));
  EXPECT_EQ(added_counts(), std::vector<std::uint64_t>{1});

  // Already in the library: 201, added 0, the existing reference recorded in a new session.
  const std::string again = session_of("browser-a", "again");
  EXPECT_EQ(standalone(again, pdf, json{{"title", "Other"}}).status, 201);
  EXPECT_EQ(item_count(), 1u);
  // The new session points to the existing reference, and the different title "Other" created no
  // second one.
  EXPECT_EQ(session_items(again), (std::map<std::string, std::string>{{"1", rows[0][0]}}));
  // The listener is told about the repeat as well, with a count of 0. This differs from a repeated
  // attachment, which sends no notice.
  EXPECT_EQ(added_counts(), (std::vector<std::uint64_t>{1, 0}));
}

TEST_F(Attachments, AStandalonePdfWithoutTitleOrUrlIsUntitled) {
  ASSERT_EQ(standalone(session_of("b", "u"), pdf_bytes(900), json::object()).status, 201);
  // The file name follows the title that was actually stored, so the fallback title appears in
  // both.
  EXPECT_EQ(on_vault(*context_.vault, "SELECT title,url,filename FROM items"),
            (Rows{{"Untitled", "", "Untitled.pdf"}}));
}

TEST_F(Attachments, StandaloneRefusals) {
  auto refusal = [](const Answer& a) { return std::to_string(a.status) + " " + a.body.value("error", "<none>"); };
  const std::string s = session_of("b", "r");
  EXPECT_EQ(refusal(standalone("", pdf_bytes(900), json::object())), "400 sessionID is required");
  EXPECT_EQ(refusal(standalone(s, pdf_bytes(900), std::nullopt)), "400 X-Metadata header is required");
  // Four bytes and no declared type: neither sign of a PDF is present, so the upload is refused
  // before it reaches the vault.
  EXPECT_EQ(refusal(standalone(s, bytes_of("%PDF"), json::object())),
            "415 Only PDF attachments are supported by Folvendrix Desktop");
  // The declared type is enough to pass the first check, so here it is the vault that examines the
  // content and refuses it.
  EXPECT_EQ(refusal(standalone(s, bytes_of("not a pdf at all"), json{{"contentType", "application/pdf"}})),
            "500 Not a complete PDF yet, or the file is damaged");
  EXPECT_EQ(item_count(), 0u);
  // The session comes into being only with a successful save, so refused uploads leave neither an
  // item nor a session behind.
  EXPECT_FALSE(session_exists(s));
  EXPECT_TRUE(notified().empty());
}

}  // namespace
}  // namespace app_lib::testing
