// Reading stored PDFs back: vault_read_pdf's raw bytes at and past the library limit, the
// screening limit, and a file that grows past a limit while it is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <thread>

#include "library_app.hpp"
#include "vault/read_pdf.hpp"

namespace app_lib::testing {
namespace {

class ReadPdf : public LibraryApp {
 protected:
  void SetUp() override {
    LibraryApp::SetUp();
    accept_agreement();
  }
  // A row that says it has a PDF, whose stored file the test writes itself.
  std::string item_with_file() {
    const std::string id = add_reference("Stored by the test");
    exec("UPDATE items SET filename='paper.pdf',size=1 WHERE id='" + id + "'");
    return id;
  }
  // A stored file of exactly size bytes, sparse so the large ones cost no disk.
  std::string item_of_size(std::uint64_t size) {
    const std::string id = item_with_file();
    std::ofstream(stored(id), std::ios::binary).close();
    fs::resize_file(stored(id), size);
    return id;
  }
};

TEST_F(ReadPdf, EveryByteValueComesBackUnchangedAsRawBytes) {
  const std::string id = item_with_file();
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[std::size_t(i)] = std::uint8_t(i);
  write_file(stored(id), all);
  const InvokeResponse reply = call("vault_read_pdf", {{"id", id}});
  ASSERT_EQ(reply.kind, InvokeResponse::Kind::Raw) << reply.text;
  EXPECT_EQ(reply.bytes, all);

  const std::string empty = item_of_size(0);
  const InvokeResponse nothing = call("vault_read_pdf", {{"id", empty}});
  EXPECT_EQ(nothing.kind, InvokeResponse::Kind::Raw);
  EXPECT_TRUE(nothing.bytes.empty());
}

TEST_F(ReadPdf, TheLibraryLimitPassesWholeAndRefusesOneByteMore) {
  const std::string at = item_of_size(104'857'600);
  const InvokeResponse whole = call("vault_read_pdf", {{"id", at}});
  ASSERT_EQ(whole.kind, InvokeResponse::Kind::Raw) << whole.text;
  EXPECT_EQ(whole.bytes.size(), 104'857'600u);
  EXPECT_EQ(error_of("vault_read_pdf", {{"id", item_of_size(104'857'601)}}), "PDF exceeds the library read limit");
}

TEST_F(ReadPdf, TheScreeningReadHasItsOwnLimitAndMessage) {
  const std::string at = item_of_size(26'214'400);
  EXPECT_EQ(ok(vault::read_stored_pdf(*vault_, at, vault::kScreeningRead)).size(), 26'214'400u);
  auto over = vault::read_stored_pdf(*vault_, item_of_size(26'214'401), vault::kScreeningRead);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.message(), "This PDF exceeds the 25 MB screening limit");
}

TEST_F(ReadPdf, TheLookupsMessagesPassUnchanged) {
  const std::string without = add_reference("No PDF");
  EXPECT_EQ(error_of("vault_read_pdf", {{"id", without}}), vault::kNoPdf);
  EXPECT_EQ(error_of("vault_read_pdf", {{"id", "../secret"}}), "Invalid vault item");
  const std::string lost = item_with_file();
  EXPECT_EQ(error_of("vault_read_pdf", {{"id", lost}}), vault::kStoredPdfMissing);
  EXPECT_NE(error_of("vault_read_pdf", Json::object()).find("id"), std::string::npos);
}

// A pipe in the stored file's place stands for a file that keeps growing: the read stops one
// byte past the limit instead of following it.
TEST_F(ReadPdf, AFileThatGrowsPastTheLimitWhileReadIsRefused) {
  const std::string id = item_with_file();
  ASSERT_EQ(::mkfifo(stored(id).c_str(), 0600), 0);
  std::thread writer([path = stored(id)] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::vector<std::uint8_t> chunk(600, 'x');
    ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), 600);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), 600);
    ::close(fd);
  });
  const vault::PdfReadLimit small{1'000, "Too large for the test"};
  auto read = vault::read_stored_pdf(*vault_, id, small);
  writer.join();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.message(), "Too large for the test");
}

}  // namespace
}  // namespace app_lib::testing
