#pragma once

#include <functional>
#include <string>

#include "kit/core/Log.h"

namespace kit {

// Also shows every line that passes the log threshold to `listener`, whatever the sink (a test
// fixture that watches for a kind of line while the test sets its own sink). Called without any
// lock held, on the logging thread. Returns an id for removeLogListener.
int addLogListener(std::function<void(LogLevel, const std::string&)> listener);
void removeLogListener(int id);

}  // namespace kit
