// The command bridge in a real window: the round trip page -> native -> page of a command
// answered at once, a 30 MiB raw reply and a 200 MiB raw request body, with the peak memory
// of the program's own process during each large transfer (the web view's processes are
// separate). Run under a display: bench/ipc_bench.sh.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "ipc_bench_pages.hpp"

namespace {

using namespace app_lib::frame;

// Resident memory now and at its peak since the last reset, in MiB.
struct Memory {
  double rss = 0, peak = 0;
};
// Scans the file word by word: a key that matches takes the number and unit after it, other words
// are passed over, and a figure that is not found stays 0. The kernel counts in kB, so 20480
// becomes 20 MiB.
Memory memory() {
  std::ifstream status("/proc/self/status");
  Memory m;
  std::string key;
  double kb = 0;
  std::string unit;
  while (status >> key) {
    if (key == "VmRSS:" && status >> kb >> unit)
      m.rss = kb / 1024;
    else if (key == "VmHWM:" && status >> kb >> unit)
      m.peak = kb / 1024;
  }
  return m;
}
// Writing 5 makes the kernel lower the peak (VmHWM) to the current resident size. The temporary
// stream flushes as it is destroyed, so the reset is done before this returns.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
  AppContext context = app_lib::config::build_app_context(app_lib::generated::ipc_bench_pages());
  for (const char* command : {"bench_echo", "bench_mark", "bench_reply", "bench_request", "bench_done"}) {
    ResolvedCommand entry;
    entry.windows.emplace_back("main");
    context.authority.allowed[command].push_back(entry);
  }
  // The optional argument is appended as is, so "?x=1" opens index.html?x=1.
  context.config.windows.at(0).url = std::string("index.html") + (argc > 1 ? argv[1] : "");

  Memory before;
  // These stay empty until their transfer has happened, which also tells bench_mark which baseline
  // to fill.
  std::optional<Memory> after_reply, after_request;
  Memory reply_base;
  std::optional<nlohmann::json> report;
  Builder builder;
  builder.invoke_handler([&](Invoke& call) {
    const std::string& c = call.request.command;
    if (c == "bench_echo") {
      call.responder.respond(InvokeResponse::json(nullptr));
    } else if (c == "bench_mark") {
      // The page has to mark, fetch the reply, mark again, then send the request: a mark before
      // the reply fills `before`, a later one `reply_base`.
      if (after_reply)
        reply_base = memory();
      else
        before = memory();
      // Without this the next reading would still carry the peak of startup or of the earlier
      // transfer.
      reset_peak();
      call.responder.respond(InvokeResponse::json(nullptr));
    } else if (c == "bench_reply") {
      auto args = nlohmann::json::parse(call.request.body.begin(), call.request.body.end());
      std::vector<std::uint8_t> bytes(args["bytes"].get<std::size_t>(), 1);
      call.responder.respond(InvokeResponse::raw(std::move(bytes)));
      after_reply = memory();
    } else if (c == "bench_request") {
      // The whole body is already in memory here, so the peak includes it.
      after_request = memory();
      call.responder.respond(InvokeResponse::json(call.request.body.size()));
    } else if (c == "bench_done") {
      report = nlohmann::json::parse(call.request.body.begin(), call.request.body.end());
      call.responder.respond(InvokeResponse::json(nullptr));
      call.window.close();
    } else {
      return false;
    }
    return true;
  });
  auto ran = builder.run(std::move(context), gtk::make_backend({}));
  // A run that ended early leaves at least one of these empty, and the lines below dereference
  // them.
  if (!ran || !report || !after_reply || !after_request) {
    std::cerr << "the benchmark page did not finish" << (ran ? "" : ": " + ran.message()) << "\n";
    return 1;
  }
  const auto& r = *report;
  const double request_mib = r["requestBytes"].get<double>() / (1024 * 1024);
  const double reply_mib = r["replyBytes"].get<double>() / (1024 * 1024);
  // Each increase is the peak during a transfer minus the resident size at its mark: 80 MiB at the
  // mark and a peak of 145 print +65.
  std::cout << "round trip, command answered at once: " << r["roundTripMicros"].get<double>() << " us (mean of "
            << r["rounds"] << ")\n"
            << "for comparison, an embedded file fetched by the page: " << r["assetMicros"].get<double>() << " us\n"
            << "raw reply of " << reply_mib << " MiB: " << r["replyMillis"].get<double>() << " ms, program peak +"
            << (after_reply->peak - before.rss) << " MiB\n"
            << "raw request of " << request_mib << " MiB: " << r["requestMillis"].get<double>() << " ms, program peak +"
            << (after_request->peak - reply_base.rss) << " MiB (body held " << request_mib << " MiB)\n";
  return 0;
}
