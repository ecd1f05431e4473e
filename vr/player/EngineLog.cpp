#include "vr/player/EngineLog.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {
std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<std::function<void(const std::string&)>>& logSink() {
  static std::shared_ptr<std::function<void(const std::string&)>> sink;
  return sink;
}
}  // namespace

void pxm_engine_log(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::shared_ptr<std::function<void(const std::string&)>> sink;
  {
    std::lock_guard lock(logMutex());
    sink = logSink();
    if (!sink) {
      std::fputs(buffer, stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
      return;
    }
  }
  (*sink)(buffer);
}

void pxm_engine_set_log_sink(std::function<void(const std::string& line)> sink) {
  std::lock_guard lock(logMutex());
  logSink() =
      sink ? std::make_shared<std::function<void(const std::string&)>>(std::move(sink)) : nullptr;
}
