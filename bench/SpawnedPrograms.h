#pragma once

// Programs a benchmark starts and reads (the app, the API sandbox): started with their standard
// output on a pipe, read until a line, waited for, found beside the benchmark in its build folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's stdout
};

// Starts `argv` with stdout on a pipe, stderr on /dev/null (or the same pipe) and `env` added
// to the environment.
inline Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   bool withStderr = false) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    int null = withStderr ? fds[1] : open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Reads the child's stdout until a line starting with `marker` (empty: until it closes);
// answers that line (or everything read), or nothing when it did not come.
inline std::optional<std::string> readUntil(Child& child, const std::string& marker) {
  std::string text;
  char buffer[4096];
  for (;;) {
    if (!marker.empty()) {
      size_t at = text.rfind(marker);
      if (at != std::string::npos && (at == 0 || text[at - 1] == '\n')) {
        size_t end = text.find('\n', at);
        if (end != std::string::npos) return text.substr(at, end - at);
      }
    }
    ssize_t n = read(child.out, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  if (marker.empty()) return text;
  return std::nullopt;
}

// Waits for the child; `cpuMs` gets the CPU time it used (user and system), which a busy
// machine changes far less than the wall time.
inline bool finish(Child& child, bool kill, double* cpuMs = nullptr) {
  if (kill) ::kill(child.pid, SIGKILL);
  close(child.out);
  int status = 0;
  struct rusage usage {};
  wait4(child.pid, &status, 0, &usage);
  if (cpuMs)
    *cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

inline std::string siblingOf(const std::string& self, const std::string& relative) {
  std::filesystem::path bench = std::filesystem::absolute(self).parent_path();
  return (bench.parent_path() / relative).string();
}

// Starts the API sandbox (with `extra` arguments) on a free port; answers its base URL, or
// nothing (and says so) when it did not start.
inline std::optional<std::string> startSandbox(const std::string& sandbox,
                                               const std::vector<std::string>& extra,
                                               Child& server) {
  std::vector<std::string> argv = {sandbox, "--port", "0"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  server = spawn(argv, {});
  auto listening = readUntil(server, "api-sandbox listening on ");
  if (!listening) {
    std::fprintf(stderr, "the API sandbox (%s) did not start\n", sandbox.c_str());
    finish(server, true);
    return std::nullopt;
  }
  return listening->substr(std::strlen("api-sandbox listening on "));
}

}  // namespace bench
