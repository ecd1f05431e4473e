// The api-sandbox executable, run as a child process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/tools/SandboxTestSupport.h"
#include "tools/api-sandbox/ApiSandbox.h"

extern char** environ;

using namespace sandbox_test;
using ::testing::HasSubstr;

namespace {

// A child process with its stdout and stderr on pipes.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    args.insert(args.begin(), VRV_SANDBOX_EXECUTABLE);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  bool running() const { return pid_ > 0; }

  // The first line on stdout, waiting at most `timeout`; empty when none came.
  std::string readLine(std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (line.empty() || line.back() != '\n') {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, int(left.count())) <= 0) break;
      char c;
      if (read(out_, &c, 1) != 1) break;
      line += c;
    }
    return line;
  }

  // Everything left on a pipe (once the child has exited).
  static std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
  }
  std::string stdoutRest() { return drain(out_); }
  std::string stderrText() { return drain(err_); }

  // Waits for the exit; the exit status, or -1 when it did not exit normally.
  int wait() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int number) { kill(pid_, number); }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool exited_ = false;
};

TEST(ApiSandboxExecutable, PrintsTheListeningLineServesAndExitsCleanlyOnSignals) {
  for (int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    TempDir dir;
    Child child({"--port", "0", "--key", kKey, "--log", dir.path() + "/requests.log"});
    ASSERT_TRUE(child.running());
    std::string line = child.readLine(std::chrono::seconds(30));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        line, match, std::regex(R"(api-sandbox listening on http://127\.0\.0\.1:(\d+)/\n)")))
        << line;
    int port = std::stoi(match[1]);

    auto client = clientFor(port);
    auto envelope = decryptReply(postParams(client, "video/detail", {{"video_id", "12"}})->body);
    ASSERT_TRUE(envelope);
    EXPECT_EQ((*envelope)["content"][0]["video_id"], "12");

    child.signal(signalNumber);
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.stdoutRest(), "");  // request lines never go to stdout
  }
}

TEST(ApiSandboxExecutable, RefusesWhatItCannotServe) {
  sandbox::Options options;
  options.key = kKey;
  sandbox::ApiSandbox busy(options);
  ASSERT_TRUE(busy.start());

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {"port in use", {"--port", std::to_string(busy.port())}, 1, "in use"},
      {"non-loopback host", {"--host", "0.0.0.0"}, 2, "--allow-remote"},
      {"unknown option", {"--frobnicate"}, 2, "unknown option"},
      {"missing data folder", {"--data", "/nonexistent/data"}, 2, "no such folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Child child(c.args);
    ASSERT_TRUE(child.running());
    EXPECT_EQ(child.wait(), c.exitCode);
    EXPECT_THAT(child.stderrText(), HasSubstr(c.message));
    EXPECT_EQ(child.stdoutRest(), "");
  }
}

}  // namespace
