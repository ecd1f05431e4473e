#include "kit/services/Analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/FileManager.h"
#include "kit/core/Json.h"
#include "kit/core/Log.h"

namespace kit {

namespace {

std::mutex gCurrentMutex;
std::shared_ptr<Analytics> gCurrent;

void appendLine(json object) {
  const std::string path = JsonLinesAnalytics::logPath();
  const size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
  FileManager::createDirectory(folder);
  std::string line = dumpJson(object);
  line += '\n';
  // Neither the log nor its folder may be a symbolic link: one would take the lines wherever it
  // points, out of the home.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int fd = folderFd < 0 ? -1
                        : ::openat(folderFd, name.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  const int error = errno;
  if (folderFd >= 0) ::close(folderFd);
  if (fd < 0) {
    // O_NOFOLLOW refuses a link as the last name with ELOOP, and as a folder with ENOTDIR.
    if (error == ELOOP || error == ENOTDIR)
      log(LogLevel::Warn,
          "analytics: the log or its folder is a symbolic link (or no folder); nothing written");
    else
      log(LogLevel::Warn, "analytics: cannot open the log (%s)", std::strerror(error));
    return;
  }
  // One write of the whole line on an O_APPEND descriptor: lines never interleave.
  ssize_t written = ::write(fd, line.data(), line.size());
  if (written != static_cast<ssize_t>(line.size())) {
    log(LogLevel::Warn, "analytics: short write to the log");
  }
  ::close(fd);
}

json entry(const char* call) {
  return json{{"time", clock().wallTime()}, {"call", call}};
}

}  // namespace

std::shared_ptr<Analytics> Analytics::current() {
  std::lock_guard lock(gCurrentMutex);
  if (!gCurrent) gCurrent = std::make_shared<JsonLinesAnalytics>();
  return gCurrent;
}

void Analytics::setCurrent(std::shared_ptr<Analytics> analytics) {
  std::lock_guard lock(gCurrentMutex);
  gCurrent = std::move(analytics);
}

std::string JsonLinesAnalytics::logPath() {
  return AppFolders::library() + "/Logs/analytics.jsonl";
}

void JsonLinesAnalytics::setLogEnabled(bool enabled) {
  json e = entry("setLogEnabled");
  e["enabled"] = enabled;
  appendLine(std::move(e));
}

void JsonLinesAnalytics::start(const std::string& appKey, const std::string& version,
                               int reportPolicy) {
  json e = entry("start");
  e["appKeySet"] = !appKey.empty();
  e["version"] = version;
  e["reportPolicy"] = reportPolicy;
  appendLine(std::move(e));
}

void JsonLinesAnalytics::beginLogPageView(const std::string& pageName) {
  json e = entry("beginLogPageView");
  e["page"] = pageName;
  appendLine(std::move(e));
}

void JsonLinesAnalytics::endLogPageView(const std::string& pageName) {
  json e = entry("endLogPageView");
  e["page"] = pageName;
  appendLine(std::move(e));
}

}  // namespace kit
