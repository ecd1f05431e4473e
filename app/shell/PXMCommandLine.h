#pragma once

#include <vector>

#include "kit/host/Host.h"

// The app's own command-line options, next to the host's (kit::parseHostOptions):
//   --api URL       the API server
//   --push FILE     a push payload opened once started
//   --open NAME[?key=value&...]
//                   a registered screen opened once started (PXMScreenRequest says how the
//                   arguments are read; PXMAppDelegate::openOnceStarted how it opens). An
//                   unknown name is refused with the registered names, so the screens must be
//                   registered before the options are read.
namespace PXMCommandLine {

std::vector<kit::AppOption> appOptions();

}  // namespace PXMCommandLine
