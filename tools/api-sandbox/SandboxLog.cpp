#include "tools/api-sandbox/SandboxLog.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

namespace sandbox {

bool looksSecret(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lower.find("pass") != std::string::npos || lower.find("pwd") != std::string::npos ||
         lower.find("token") != std::string::npos;
}

nlohmann::json maskSecrets(const nlohmann::json& value) {
  if (value.is_object()) {
    nlohmann::json masked = nlohmann::json::object();
    for (auto& [key, member] : value.items()) {
      masked[key] = looksSecret(key) ? nlohmann::json("***") : maskSecrets(member);
    }
    return masked;
  }
  if (value.is_array()) {
    nlohmann::json masked = nlohmann::json::array();
    for (auto& element : value) masked.push_back(maskSecrets(element));
    return masked;
  }
  return value;
}

RequestLog::~RequestLog() {
  close();
}

bool RequestLog::open(const std::string& file, bool toStderr) {
  std::lock_guard lock(mutex_);
  toStderr_ = toStderr;
  if (file.empty()) return true;
  file_ = std::fopen(file.c_str(), "a");
  return file_ != nullptr;
}

void RequestLog::close() {
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void RequestLog::write(const std::string& line) {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  int millis = int(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string text = std::string(stamp) + "." + (millis < 100 ? (millis < 10 ? "00" : "0") : "") +
                     std::to_string(millis) + " " + line + "\n";

  std::lock_guard lock(mutex_);
  if (file_) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
  }
  if (toStderr_) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace sandbox
