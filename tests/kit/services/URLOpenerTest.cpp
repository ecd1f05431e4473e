/*
 * Checks which addresses count as web addresses and how the opener hands them to `xdg-open`: found
 * through PATH, given one argument, run with the user's environment. The fixture makes its own
 * folder the whole PATH and puts a logging script there. The script runs in another process, so
 * the tests turn the main run loop until its output appears, and only then compare. PATH and the
 * current opener belong to the whole process and are put back in TearDown.
 */
#include "kit/services/URLOpener.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Environment.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/TempDir.h"

namespace {

struct UrlCase {
  std::string url;
  bool opens;
};

class URLOpenerSchemes : public ::testing::TestWithParam<UrlCase> {};

TEST_P(URLOpenerSchemes, OnlyWebAddressesOpen) {
  kit::XdgURLOpener opener;
  EXPECT_EQ(opener.canOpenURL(GetParam().url), GetParam().opens);
  // The opener and the free function are held to the same table, so the two cannot drift apart
  // unnoticed.
  EXPECT_EQ(kit::isWebURL(GetParam().url), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, URLOpenerSchemes,
    ::testing::Values(UrlCase{"http://example.com", true},
                      UrlCase{"HTTPS://Example.com/a?b=c#d", true},
                      UrlCase{"https://user@host:8080/x", true},
                      UrlCase{"http://127.0.0.1:54321/a/b", true}, UrlCase{"", false},
                      UrlCase{"ftp://example.com/f", false}, UrlCase{"file:///etc/passwd", false},
                      UrlCase{"javascript:alert(1)", false}, UrlCase{"weixin://dl/moments", false},
                      UrlCase{"about:blank", false}, UrlCase{"http://", false},
                      UrlCase{"http:///path", false}, UrlCase{"http://:80/x", false},
                      UrlCase{"http://a b", false}, UrlCase{"http://a\nb", false},
                      UrlCase{"-http://a", false}, UrlCase{"example.com", false}));

// A stand-in `xdg-open` on PATH that appends its arguments, one call per line, to a log.
class FakeXdgOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Copied at once, since the setenv below may make the pointer from getenv invalid.
    if (path) savedPath_ = path;
    log_ = dir_ / "calls.log";
    // Each call becomes one line, the argument count first and then every argument after a bar: a
    // single argument `u` gives "1|u". The script sets a PATH of its own because the one it
    // inherits holds nothing but the test's folder.
    std::string script =
        "#!/bin/sh\n"
        "PATH=/usr/bin:/bin\n"
        "line=\"$#\"\n"
        "for a in \"$@\"; do line=\"$line|$a\"; done\n"
        "printf '%s\\n' \"$line\" >> '" +
        log_ + "'\n";
    std::string program = dir_.write("bin/xdg-open", script);
    // Without the execute bit the search through PATH would not give a program that can be
    // started.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ::setenv("PATH", (dir_.path() + "/bin").c_str(), 1);
  }
  void TearDown() override {
    if (savedPath_) ::setenv("PATH", savedPath_->c_str(), 1);
    kit::URLOpener::setCurrent(nullptr);
  }
  // A log that does not exist yet reads as empty, which means no calls so far.
  std::string calls() const { return kit::FileManager::readText(log_).value_or(""); }
  // Counts line ends, so a line still being written is not taken for a finished call. More lines
  // than asked for also end the wait; the caller's exact comparison catches those.
  bool waitForCalls(size_t lines) {
    return kit::RunLoop::main().runUntil(
        [&] {
          std::string text = calls();
          return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
        },
        10);
  }

  kit::testing::TempDir dir_;
  std::string log_;
  std::optional<std::string> savedPath_;
};

// The address reaches xdg-open as its one argument, exactly as given: no shell sees it.
TEST_F(FakeXdgOpen, HandsTheAddressOverAsOneArgumentWithoutAShell) {
  const std::string pwned = dir_ / "pwned";
  // Any shell that read this address would create the file `pwned`. ${IFS} takes the place of a
  // space, which would have the address refused before it got that far.
  const std::string url =
      "http://127.0.0.1/p?q=1;touch${IFS}" + pwned + "&x=$(touch${IFS}" + pwned + ")|`id`'\"*";
  auto opener = kit::URLOpener::current();
  ASSERT_TRUE(std::dynamic_pointer_cast<kit::XdgURLOpener>(opener));
  EXPECT_FALSE(opener->openURL("file:///etc/passwd"));
  EXPECT_TRUE(opener->openURL(url));
  ASSERT_TRUE(waitForCalls(1));
  // Comparing the whole log also shows that the refused file: address started no program.
  EXPECT_EQ(calls(), "1|" + url + "\n");
  EXPECT_FALSE(kit::FileManager::fileExists(pwned));
}

TEST_F(FakeXdgOpen, FailsWhenNoXdgOpenIsOnThePath) {
  ::setenv("PATH", (dir_.path() + "/empty").c_str(), 1);
  // The folder now on PATH was never created, so the failure has to come back from openURL itself.
  kit::XdgURLOpener opener;
  EXPECT_FALSE(opener.openURL("https://example.com/"));
}

// The browser works for the user, not for the app: it gets the user's own value of a variable
// that the app pointed at its own folders for the programs working for it (the web engine's
// processes' caches).
TEST_F(FakeXdgOpen, TheBrowserGetsTheUsersOwnEnvironment) {
  const std::string seen = dir_ / "seen";
  // Takes the place of the fixture's script and writes the bare value, without a line end.
  std::string program = dir_.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$VRV_URL_OPENER_TEST\" > '" + seen + "'\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  ::setenv("VRV_URL_OPENER_TEST", "the user's", 1);
  // Has to follow the setenv above: the value present at this moment is the user's own, which the
  // browser must get back.
  ASSERT_TRUE(kit::Environment::replace("VRV_URL_OPENER_TEST", "the app's"));
  EXPECT_TRUE(kit::XdgURLOpener().openURL("https://example.com/"));
  std::string value;
  // Waits for content and not merely for the file, because the shell creates it empty before
  // printf writes to it.
  EXPECT_TRUE(kit::RunLoop::main().runUntil(
      [&] { return !(value = kit::FileManager::readText(seen).value_or("")).empty(); }, 10));
  ::unsetenv("VRV_URL_OPENER_TEST");
  EXPECT_EQ(value, "the user's");
}

// Unlike a real opener it records every address without checking it, and always reports success.
struct RecordingOpener : kit::URLOpener {
  std::vector<std::string> opened;
  bool canOpenURL(const std::string& url) const override { return kit::isWebURL(url); }
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

TEST_F(FakeXdgOpen, AnInstalledDoubleTakesTheAddressesInstead) {
  auto recording = std::make_shared<RecordingOpener>();
  kit::URLOpener::setCurrent(recording);
  EXPECT_TRUE(kit::URLOpener::current()->openURL("https://example.com/"));
  EXPECT_EQ(recording->opened, std::vector<std::string>{"https://example.com/"});
  kit::URLOpener::setCurrent(nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<kit::XdgURLOpener>(kit::URLOpener::current()));
}

}  // namespace
