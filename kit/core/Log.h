#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kit {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3 };

// printf-style logging to stderr, one line per call, from any thread. Messages below the
// threshold are dropped; the threshold comes from the environment variable VRV_LOG
// (debug|info|warn|error, read once), default warn.
//
// A message longer than kMaxLogLineBytes (a value from a server, a name or an address of a
// megabyte, goes into a line as it is) keeps its first kLogLineHeadBytes and its last
// kLogLineTailBytes, cut between UTF-8 characters, around the marker " …[N bytes cut]… ".
//
// Never log secrets: passwords, tokens, the payload key, decrypted request or response
// bodies, or anything a user typed into a secure field. Log that a thing happened and its
// size or status, not its contents.
void log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline constexpr size_t kMaxLogLineBytes = 4096;
inline constexpr size_t kLogLineHeadBytes = 3072;
inline constexpr size_t kLogLineTailBytes = kMaxLogLineBytes - kLogLineHeadBytes;

LogLevel logLevel();
void setLogLevel(LogLevel level);
// Parses "debug", "info", "warn"/"warning", "error" (any case); `fallback` for anything else.
LogLevel parseLogLevel(const std::string& text, LogLevel fallback);

// Sends the lines that pass the threshold to `sink` instead of stderr (tests); an empty
// function restores stderr. The sink is called without any lock held, on the logging thread.
void setLogSink(std::function<void(LogLevel, const std::string&)> sink);

}  // namespace kit
