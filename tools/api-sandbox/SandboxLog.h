#pragma once

// The request log of the sandbox: one line per request, to a file and/or stderr (never stdout,
// which carries only the listening line of the executable).

#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace sandbox {

// Whether a parameter or field of this name holds a secret ("password", "pwd", "token", any
// case), whose value the log shows as "***".
bool looksSecret(const std::string& name);
// `value` with the values of secret-looking keys replaced by "***", at any depth.
nlohmann::json maskSecrets(const nlohmann::json& value);

class RequestLog {
 public:
  RequestLog() = default;
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Opens `file` for appending (empty: none). False when it cannot be opened.
  bool open(const std::string& file, bool toStderr);
  void close();
  // Writes one line (a line feed is added), prefixed with the local time.
  void write(const std::string& line);

 private:
  std::mutex mutex_;
  FILE* file_ = nullptr;
  bool toStderr_ = false;
};

}  // namespace sandbox
