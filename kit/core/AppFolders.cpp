#include "kit/core/AppFolders.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "kit/core/FileManager.h"
#include "kit/core/Log.h"

namespace kit {

namespace {

std::mutex gMutex;
std::string gHome;  // empty until set or first asked for
std::atomic<uint64_t> gGeneration{1};

// The home holds the user's account, cached replies and lists: it and every folder made in it
// are for the user alone.
constexpr unsigned kFolderMode = 0700;

std::string ensure(const std::string& path) {
  Error error;
  if (!FileManager::createDirectoryWithMode(path, kFolderMode, &error))
    log(LogLevel::Error, "%s", error.message.c_str());
  return path;
}

std::string homeLocked() {
  if (gHome.empty()) gHome = AppFolders::defaultHome();
  return gHome;
}

std::string folder(const char* relative) {
  std::string home;
  {
    std::lock_guard lock(gMutex);
    home = homeLocked();
  }
  return ensure(relative ? home + "/" + relative : home);
}

}  // namespace

std::string AppFolders::defaultHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/vrvideo";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/vrvideo";
}

void AppFolders::setHome(const std::string& path) {
  std::string home = path;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  std::lock_guard lock(gMutex);
  if (home == gHome) return;
  gHome = home;
  gGeneration.fetch_add(1);
}

std::string AppFolders::homePath() {
  std::lock_guard lock(gMutex);
  return homeLocked();
}

std::string AppFolders::home() {
  return folder(nullptr);
}
std::string AppFolders::documents() {
  return folder("Documents");
}
std::string AppFolders::library() {
  return folder("Library");
}
std::string AppFolders::caches() {
  return folder("Library/Caches");
}
std::string AppFolders::preferences() {
  return folder("Library/Preferences");
}
std::string AppFolders::tmp() {
  return folder("tmp");
}

uint64_t AppFolders::generation() {
  return gGeneration.load();
}

}  // namespace kit
