#pragma once

#include <string>
#include <vector>

namespace kit::testing {

// The names of this process's threads as the system has them (/proc/self/task/*/comm), in no
// particular order.
std::vector<std::string> threadNames();

}  // namespace kit::testing
