#include "kit/services/Analytics.h"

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
  FileManager::createDirectory(path.substr(0, path.rfind('/')));
  std::string line = dumpJson(object);
  line += '\n';
  // The log's folder, made above (what stood in its place set aside), may not be a symbolic
  // link when the log is opened either: one would take the lines wherever it points, out of
  // the home. Whatever stands in the log's own place that is no regular file (a link, a
  // pipe that would hold the launch until something read it) is moved aside for a new log.
  FileManager::WriteOpening how;
  how.append = true;
  how.refuseLinkedFolder = true;
  Error error;
  const int fd = FileManager::openForWriting(path, how, &error);
  if (fd < 0) {
    // O_NOFOLLOW refuses a link as a folder with ELOOP or ENOTDIR.
    if (error.code == ELOOP || error.code == ENOTDIR)
      log(LogLevel::Warn,
          "analytics: the log's folder is a symbolic link (or no folder); nothing written");
    else
      log(LogLevel::Warn, "analytics: cannot open the log (%s)", std::strerror(int(error.code)));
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
