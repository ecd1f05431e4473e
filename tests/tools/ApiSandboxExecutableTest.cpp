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
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "kit/testing/HangGuard.h"
#include "tests/tools/SandboxTestSupport.h"
#include "tools/api-sandbox/ApiSandbox.h"

extern char** environ;

using namespace sandbox_test;
using ::testing::HasSubstr;

namespace {

// A child process with its stdout and stderr on pipes; `environment` entries are added to (or
// replace) this process's environment.
class Child {
 public:
  explicit Child(std::vector<std::string> args, std::vector<std::string> environment = {}) {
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
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) {
      std::string name(*entry, std::strcspn(*entry, "="));
      bool replaced = false;
      for (auto& added : environment) replaced |= added.rfind(name + "=", 0) == 0;
      if (!replaced) envp.push_back(*entry);
    }
    for (auto& added : environment) envp.push_back(added.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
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

  // The resident memory of the child in kB, from /proc; -1 when it cannot be read.
  long residentKB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
  }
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

// The port of a child's listening line; 0 when the line is not one.
int listeningPort(const std::string& line) {
  std::smatch match;
  if (!std::regex_match(line, match,
                        std::regex(R"(api-sandbox listening on http://127\.0\.0\.1:(\d+)/\n)"))) {
    return 0;
  }
  return std::stoi(match[1]);
}

TEST(ApiSandboxExecutable, PrintsTheListeningLineServesAndExitsCleanlyOnSignals) {
  for (int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    TempDir dir;
    Child child({"--port", "0", "--key", kKey, "--log", dir.path() + "/requests.log"});
    ASSERT_TRUE(child.running());
    std::string line = child.readLine(std::chrono::seconds(30));
    int port = listeningPort(line);
    ASSERT_GT(port, 0) << line;

    auto client = clientFor(port);
    auto envelope = decryptReply(postParams(client, "video/detail", {{"video_id", "12"}})->body);
    ASSERT_TRUE(envelope);
    EXPECT_EQ((*envelope)["content"][0]["video_id"], "12");

    child.signal(signalNumber);
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.stdoutRest(), "");  // request lines never go to stdout
  }
}

// The sandbox's read, body and write time-outs, in seconds, for a test that must not see them:
// far beyond what the test waits for anything, so that whatever the sandbox does, it does
// without them, on a slow machine too.
const std::vector<std::string> kPatientTimeouts = {
    "--read-timeout", "600", "--body-timeout", "600", "--write-timeout", "600"};

std::vector<std::string> withPatientTimeouts(std::vector<std::string> args) {
  args.insert(args.end(), kPatientTimeouts.begin(), kPatientTimeouts.end());
  return args;
}

// Clients that send part of a body and then nothing, or stop reading a large answer, do not
// keep the process from exiting on SIGTERM: it exits while they still hold their connections
// open (which the sandbox would wait out for ten minutes), and only a hang lets them go.
TEST(ApiSandboxExecutable, ExitsOnSigtermWithoutWaitingForSlowClients) {
  TempDir dir;
  std::string large(16 << 20, 'v');  // far more than the socket buffers hold
  dir.write("static/media/large.bin", large);
  Child child(withPatientTimeouts({"--port", "0", "--key", kKey, "--static", dir.path() + "/static",
                                   "--media", dir.path() + "/static/media"}));
  ASSERT_TRUE(child.running());
  int port = listeningPort(child.readLine(std::chrono::seconds(30)));
  ASSERT_GT(port, 0);

  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(slow.back()->send(formPostHead(port, "video/detail", 1000) + "content="));
  }
  // The large answer has started and is never read.
  auto reader = std::make_unique<RawConnection>(port);
  ASSERT_TRUE(reader->send("GET /static/media/large.bin HTTP/1.1\r\nHost: 127.0.0.1:" +
                           std::to_string(port) + "\r\n\r\n"));
  ASSERT_TRUE(reader->answered(std::chrono::seconds(60)));
  // Answered while the slow connections are all being served.
  auto client = clientFor(port, 60);
  ASSERT_TRUE(postParams(client, "video/detail", {{"video_id", "12"}}));
  for (const auto& connection : slow) ASSERT_TRUE(connection->waiting());

  int status = -1;
  EXPECT_TRUE(kit::testing::returnsWhileHeldBack(
      [&] {
        child.signal(SIGTERM);
        status = child.wait();
      },
      [&] {
        slow.clear();
        reader.reset();
      }));
  EXPECT_EQ(status, 0);
  if (reader) {
    auto received = reader->receiveAll(std::chrono::seconds(60));
    ASSERT_TRUE(received) << "the connection is closed with the process";
    EXPECT_LT(received->size(), large.size()) << "the exit did not wait for the reader";
  }
}

// Large request bodies are not kept beyond a bounded record: the resident memory stops growing.
TEST(ApiSandboxExecutable, LargeBodiesKeepTheMemoryBounded) {
  // AddressSanitizer holds freed memory back for reuse (256 MB by default), which would hide
  // what the sandbox itself keeps.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                            (asan && *asan ? ":" : "") + "quarantine_size_mb=8";
  // However slowly a body arrives, the sandbox takes it whole, and the client waits for it.
  Child child(withPatientTimeouts({"--port", "0", "--key", kKey}), {asanOptions});
  ASSERT_TRUE(child.running());
  int port = listeningPort(child.readLine(std::chrono::seconds(30)));
  ASSERT_GT(port, 0);

  const std::string body = "content=" + percentEncode(contentField({{"video_id", "12"}})) +
                           "&pad=" + std::string(10 << 20, 'x');
  auto post = [&] {
    auto client = clientFor(port, 600);
    auto result =
        client.Post("/video/detail", appHeaders(), body, "application/x-www-form-urlencoded");
    return result && result->status == 200;
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(post());
  long settled = child.residentKB();
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(post());
  long after = child.residentKB();
  ASSERT_GT(settled, 0);
  // Eight bodies kept would add 160 MB (each with its parsed field).
  EXPECT_LT(after - settled, 80 * 1024) << settled << " kB -> " << after << " kB";
}

// --read-timeout reaches the server: a body that stops coming is cut off after it.
TEST(ApiSandboxExecutable, TakesTheReadTimeoutFromItsOption) {
  Child child({"--port", "0", "--key", kKey, "--read-timeout", "0.2"});
  ASSERT_TRUE(child.running());
  int port = listeningPort(child.readLine(std::chrono::seconds(30)));
  ASSERT_GT(port, 0);
  RawConnection connection(port);
  ASSERT_TRUE(connection.send(formPostHead(port, "video/detail", 1000) + "content="));
  auto reply = connection.receiveAll(std::chrono::seconds(60));
  ASSERT_TRUE(reply) << "still open after a minute";
  EXPECT_THAT(*reply, HasSubstr("HTTP/1.1 400"));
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
      {"time-out not a number", {"--read-timeout", "soon"}, 2, "--read-timeout needs a number"},
      {"time-out of zero", {"--body-timeout", "0"}, 2, "--body-timeout needs a number"},
      {"time-out missing", {"--write-timeout"}, 2, "--write-timeout needs a number"},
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
