#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/host/Host.h"

namespace kit {
namespace {

// Parses `args` (without the program name).
bool parse(std::vector<std::string> args, HostOptions& options, std::string& error,
           const std::vector<AppOption>& app = {}) {
  args.insert(args.begin(), "vrvideo");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return parseHostOptions(int(argv.size()), argv.data(), options, error, app);
}

struct ValidCase {
  std::vector<std::string> args;
  std::function<void(const HostOptions&)> check;
};

TEST(HostOptionsTest, ReadsValidCombinations) {
  const ValidCase cases[] = {
      {{}, [](const HostOptions& o) {
         EXPECT_FALSE(o.headless);
         EXPECT_EQ(o.screenshotPath, "");
         EXPECT_DOUBLE_EQ(o.screenshotAfter, 1.5);
         EXPECT_EQ(o.deviceModel, "iPhone7,2");
         EXPECT_DOUBLE_EQ(o.zoom, 1);
         EXPECT_FALSE(o.exitAfterScreenshot);
         EXPECT_FALSE(o.help);
       }},
      {{"--headless"}, [](const HostOptions& o) { EXPECT_TRUE(o.headless); }},
      {{"--headless", "--screenshot", "out/a.png"}, [](const HostOptions& o) {
         EXPECT_TRUE(o.headless);
         EXPECT_EQ(o.screenshotPath, "out/a.png");
       }},
      {{"--screenshot=shot.png", "--exit-after-screenshot", "--screenshot-after", "0"}, [](const HostOptions& o) {
         EXPECT_FALSE(o.headless);
         EXPECT_EQ(o.screenshotPath, "shot.png");
         EXPECT_TRUE(o.exitAfterScreenshot);
         EXPECT_DOUBLE_EQ(o.screenshotAfter, 0);
       }},
      {{"--home", "/tmp/vrv home", "--device", "iPhone5,2", "--zoom", "1.5"}, [](const HostOptions& o) {
         EXPECT_EQ(o.home, "/tmp/vrv home");
         EXPECT_EQ(o.deviceModel, "iPhone5,2");
         EXPECT_DOUBLE_EQ(o.zoom, 1.5);
       }},
      // Headless always exits after its screenshot, so the flag needs no file there.
      {{"--headless", "--exit-after-screenshot"}, [](const HostOptions& o) { EXPECT_TRUE(o.exitAfterScreenshot); }},
      // --help wins over whatever else is on the line.
      {{"--zoom", "2", "--help", "--no-such-option"}, [](const HostOptions& o) { EXPECT_TRUE(o.help); }},
      {{"-h"}, [](const HostOptions& o) { EXPECT_TRUE(o.help); }},
  };
  for (const ValidCase& c : cases) {
    std::string joined;
    for (auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse(c.args, o, error)) << error;
    EXPECT_EQ(error, "");
    c.check(o);
  }
}

TEST(HostOptionsTest, RefusesInvalidCombinations) {
  const struct {
    std::vector<std::string> args;
    std::string errorPart;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"stray"}, "unexpected argument stray"},
      {{"--zoom"}, "--zoom needs a value"},
      {{"--zoom", "0"}, "--zoom needs a number"},
      {{"--zoom", "2x"}, "--zoom needs a number"},
      {{"--zoom=nan"}, "--zoom needs a number"},
      {{"--screenshot-after", "-1"}, "--screenshot-after"},
      {{"--screenshot", ""}, "--screenshot needs a file name"},
      {{"--home="}, "--home needs a folder"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--exit-after-screenshot"}, "needs --screenshot"},
      {{"--device", "Nokia3310"}, "unknown device model 'Nokia3310'"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    HostOptions o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
}

TEST(HostOptionsTest, UnknownDeviceListsTheKnownModels) {
  HostOptions o;
  std::string error;
  ASSERT_FALSE(parse({"--device", "iPhone99,1"}, o, error));
  for (const std::string& model : knownDeviceModels()) EXPECT_NE(error.find(model), std::string::npos) << model;
  EXPECT_EQ(o.deviceModel, "iPhone7,2");  // untouched
}

TEST(HostOptionsTest, ApplicationOptionsAreParsedAndListed) {
  std::string api;
  bool verbose = false;
  std::vector<AppOption> app = {
      {"--api", "URL", "the API server's base address",
       [&](const std::string& v, std::string& error) {
         if (v.rfind("http", 0) != 0) {
           error = "--api needs an http(s) URL";
           return false;
         }
         api = v;
         return true;
       }},
      {"--verbose", "", "log more", [&](const std::string&, std::string&) { return verbose = true; }},
  };

  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--headless", "--api", "http://127.0.0.1:8080", "--verbose"}, o, error, app)) << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(api, "http://127.0.0.1:8080");
  EXPECT_TRUE(verbose);

  EXPECT_FALSE(parse({"--api", "ftp://x"}, o, error, app));
  EXPECT_EQ(error, "--api needs an http(s) URL");
  EXPECT_FALSE(parse({"--api"}, o, error, app));
  EXPECT_NE(error.find("--api needs a value"), std::string::npos);

  std::string usage = hostUsage("vrvideo", app);
  for (const char* option : {"--headless", "--screenshot FILE", "--screenshot-after SECONDS", "--exit-after-screenshot",
                             "--home DIR", "--device MODEL", "--zoom N", "--help", "--api URL", "--verbose",
                             "iPhone7,2   375x667 @2x"})
    EXPECT_NE(usage.find(option), std::string::npos) << option << "\n" << usage;
  // The application's options come after the host's.
  EXPECT_LT(usage.find("--help"), usage.find("--api"));
}

}  // namespace
}  // namespace kit
