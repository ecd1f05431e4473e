// The process entry: hands control to the application main loop with PXMAppDelegate.

#include <cstdio>
#include <memory>
#include <string>

#include "app/shell/PXMAppDelegate.h"
#include "kit/host/Host.h"

int main(int argc, char** argv) {
  kit::HostOptions options;
  std::string error;
  if (!kit::parseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "%s\n\n%s", error.c_str(), kit::hostUsage(argv[0]).c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kit::hostUsage(argv[0]).c_str(), stdout);
    return 0;
  }
  return kit::applicationMain(argc, argv, [] { return std::make_shared<PXMAppDelegate>(); }, options);
}
