#include "kit/core/Log.h"
#include "kit/core/LogListener.h"
#include "kit/core/Text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

namespace {

LogLevel levelFromEnvironment() {
  const char* env = std::getenv("VRV_LOG");
  return env ? parseLogLevel(env, LogLevel::Warn) : LogLevel::Warn;
}

std::atomic<int>& threshold() {
  static std::atomic<int> level{static_cast<int>(levelFromEnvironment())};
  return level;
}

using Sink = std::function<void(LogLevel, const std::string&)>;

std::mutex& sinkMutex() {
  static std::mutex* m = new std::mutex();  // usable from threads still logging at exit
  return *m;
}

std::shared_ptr<Sink>& sinkSlot() {
  static auto* slot = new std::shared_ptr<Sink>();
  return *slot;
}

const char* tag(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Info:
      return "info";
    case LogLevel::Warn:
      return "warn";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}

// Listeners see every line that passes the threshold, whatever the sink.
std::vector<std::pair<int, std::shared_ptr<Sink>>>& listeners() {
  static auto* list = new std::vector<std::pair<int, std::shared_ptr<Sink>>>();
  return *list;
}
int gNextListener = 0;

// The message as it is logged: bounded (see kMaxLogLineBytes).
std::string boundedLogLine(std::string message) {
  if (message.size() <= kMaxLogLineBytes) return message;
  const std::string_view text(message);
  const size_t head = utf8PrefixLength(text, kLogLineHeadBytes);
  // The tail starts at a character: past the continuation bytes of one that began before it.
  size_t tail = text.size() - kLogLineTailBytes;
  for (int ahead = 0; ahead < 3 && (uint8_t(text[tail]) & 0xC0) == 0x80; ++ahead) ++tail;
  std::string out(text.substr(0, head));
  out += " …[" + std::to_string(tail - head) + " bytes cut]… ";
  out += text.substr(tail);
  return out;
}

}  // namespace

int addLogListener(std::function<void(LogLevel, const std::string&)> listener) {
  std::lock_guard lock(sinkMutex());
  const int id = ++gNextListener;
  listeners().emplace_back(id, std::make_shared<Sink>(std::move(listener)));
  return id;
}

void removeLogListener(int id) {
  std::lock_guard lock(sinkMutex());
  auto& list = listeners();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->first == id) {
      list.erase(it);
      return;
    }
}

LogLevel parseLogLevel(const std::string& text, LogLevel fallback) {
  std::string t;
  for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "debug") return LogLevel::Debug;
  if (t == "info") return LogLevel::Info;
  if (t == "warn" || t == "warning") return LogLevel::Warn;
  if (t == "error") return LogLevel::Error;
  return fallback;
}

LogLevel logLevel() {
  return static_cast<LogLevel>(threshold().load());
}
void setLogLevel(LogLevel level) {
  threshold().store(static_cast<int>(level));
}

void setLogSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  sinkSlot() = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
}

void log(LogLevel level, const char* format, ...) {
  if (static_cast<int>(level) < threshold().load() || !format) return;

  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    message.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(args);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  message = boundedLogLine(std::move(message));

  std::shared_ptr<Sink> sink;
  std::vector<std::shared_ptr<Sink>> watching;
  {
    std::lock_guard lock(sinkMutex());
    sink = sinkSlot();
    for (auto& [id, listener] : listeners()) watching.push_back(listener);
    if (!sink) {
      // One write per line under the lock, so lines from several threads never interleave.
      std::string line = std::string("[vrvideo ") + tag(level) + "] " + message + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
  }
  if (sink) (*sink)(level, message);
  for (auto& listener : watching) (*listener)(level, message);
}

}  // namespace kit
