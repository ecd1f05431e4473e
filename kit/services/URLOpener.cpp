#include "kit/services/URLOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/Environment.h"
#include "kit/core/Log.h"

namespace kit {

namespace {

std::mutex gCurrentMutex;
std::shared_ptr<URLOpener> gCurrent;

bool startsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<URLOpener> URLOpener::current() {
  std::lock_guard lock(gCurrentMutex);
  if (!gCurrent) gCurrent = std::make_shared<XdgURLOpener>();
  return gCurrent;
}

void URLOpener::setCurrent(std::shared_ptr<URLOpener> opener) {
  std::lock_guard lock(gCurrentMutex);
  gCurrent = std::move(opener);
}

bool isWebURL(const std::string& url) {
  size_t rest;
  if (startsWithNoCase(url, "http://")) {
    rest = 7;
  } else if (startsWithNoCase(url, "https://")) {
    rest = 8;
  } else {
    return false;
  }
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  size_t hostEnd = url.find_first_of("/?#", rest);
  if (hostEnd == std::string::npos) hostEnd = url.size();
  // The authority may carry user info and a port; a host must remain.
  std::string authority = url.substr(rest, hostEnd - rest);
  size_t at = authority.rfind('@');
  std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  return !host.empty() && host[0] != ':';
}

bool XdgURLOpener::canOpenURL(const std::string& url) const {
  return isWebURL(url);
}

bool XdgURLOpener::openURL(const std::string& url) {
  if (!isWebURL(url)) {
    log(LogLevel::Info, "url opener: refused an address that is not http(s)");
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The browser gets no input from us and inherits no other descriptor we opened with
  // O_CLOEXEC; stdout and stderr stay so that its complaints reach the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // The user's own environment: none of the values the app set for the programs working for it.
  std::vector<std::string> environment = Environment::forUserPrograms();
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    log(LogLevel::Warn, "url opener: cannot start xdg-open (%s)", std::strerror(rc));
    return false;
  }
  // xdg-open hands over to the browser and ends; reap it without blocking the caller.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace kit
