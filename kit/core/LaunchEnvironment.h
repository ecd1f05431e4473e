#pragma once

#include <string>
#include <vector>

namespace kit {

// The environment this process was started with ("NAME=value" entries), as it was before the
// process changed any of it (kit::WebView::prepareProcess may set the session bus's address):
// what a program the user asked for is started with (the desktop's browser), so that it runs
// as if the user had started it. Read as the program loads, before main; any thread.
const std::vector<std::string>& launchEnvironment();

// The same as a null-terminated block for exec and posix_spawn; lives for the process.
char* const* launchEnvironmentBlock();

}  // namespace kit
