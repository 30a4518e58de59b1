// The GTK 3 + WebKitGTK back end: real windows with the system web view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/backend.hpp"
#include "frame/gtk/gpu_policy.hpp"

namespace app_lib::frame::gtk {

// One certificate that the web view accepts from one host, exactly that certificate and not
// whatever it may have signed, though no CA of the system's signed it.
struct HostCertificate {
  std::string host;
  std::string pem_file;  // read at start; a file that cannot be read adds nothing
};

struct GtkOptions {
  bool console_to_stdout = false;  // page console messages on standard output (tests)
  bool devtools = false;
  // Without a GPU, GL is emulated on the CPU: drawing without it starts sooner and holds
  // 120 MiB less (bench/startup_bench.sh, bench/README.md).
  GpuPolicy gpu_policy = GpuPolicy::Never;
  // None in shipped builds; a local-services build's storage stand-in on 127.0.0.1.
  std::vector<HostCertificate> host_certificates;
};

std::unique_ptr<Backend> make_backend(GtkOptions options = {});

}  // namespace app_lib::frame::gtk
