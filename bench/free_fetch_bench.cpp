// Peak memory of the free-source client against the scholarly stand-in: a refused oversize
// body (the limit plus about one received chunk is the most it should hold), four 50 MiB PDFs fetched
// at once, and a small fetch as the baseline. Each case runs in a child process of its own;
// its peak resident size comes from the kernel. Not a test.
//
// Usage: folvendrix_free_fetch_bench
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "retrieval_free/free_client.hpp"
#include "support/scholarly_standin.hpp"

using namespace app_lib;

namespace {

long peak_kib_of(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  testing::ScholarlyStandIn standin;
  if (!standin.started()) {
    std::fprintf(stderr, "the scholarly stand-in did not start\n");
    return 1;
  }
  const std::string repo = std::string("https://") + testing::kRepoHost;
  standin.answer(testing::kRepoHost, "/small.pdf", {{"pdf", 4096}});
  standin.answer(testing::kRepoHost, "/huge.pdf", {{"pdf", 200 * 1024 * 1024}, {"chunked", true}});
  standin.answer(testing::kRepoHost, "/limit.pdf", {{"pdf", retrieval_free::kPdfBodyLimit}});
  standin.answer(testing::kRepoHost, "/limit-chunked.pdf", {{"pdf", retrieval_free::kPdfBodyLimit}, {"chunked", true}});
  auto client = standin.client(std::chrono::minutes(2));

  const long baseline = peak_kib_of([&] { return retrieval_free::fetch_pdf(*client, repo + "/small.pdf").ok(); });
  const long refused = peak_kib_of(
      [&] { return retrieval_free::fetch_pdf(*client, repo + "/huge.pdf").code == retrieval_free::kTooLarge; });
  auto four_at_once = [&](const std::string& path) {
    return peak_kib_of([&] {
      std::vector<std::thread> threads;
      std::vector<int> ok(4, 0);
      for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { ok[i] = retrieval_free::fetch_pdf(*client, repo + path).ok(); });
      for (auto& t : threads) t.join();
      return ok == std::vector<int>(4, 1);
    });
  };
  const long declared = four_at_once("/limit.pdf");
  const long chunked = four_at_once("/limit-chunked.pdf");

  const double mib = 1024.0;
  std::printf("peak resident size (MiB), limit %.0f MiB per body\n", retrieval_free::kPdfBodyLimit / mib / mib);
  std::printf("  small fetch (baseline)             %8.1f\n", baseline / mib);
  std::printf("  200 MiB chunked body, refused      %8.1f\n", refused / mib);
  std::printf("  4 x 50 MiB at once, declared       %8.1f\n", declared / mib);
  std::printf("  4 x 50 MiB at once, chunked        %8.1f\n", chunked / mib);
  return baseline < 0 || refused < 0 || declared < 0 || chunked < 0 ? 1 : 0;
}
