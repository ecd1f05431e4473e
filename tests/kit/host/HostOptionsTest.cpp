#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/core/Bundle.h"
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
         EXPECT_DOUBLE_EQ(o.zoom, 0);  // none: fitted to the display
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

// A 375 x 667 point screen on displays of several sizes (free areas, frame allowance taken off).
TEST(HostOptionsTest, WindowZoomFitsTheDisplay) {
  struct Case {
    double usableWidth, usableHeight, asked, expected;
    bool noted;
  } cases[] = {
      {1904, 1032, 0, 1.5, false},   // 1080p: 1.5 x 667 = 1000.5 fits, 1.75 does not
      {1904, 1032, 1, 1, false},     // asked and fits
      {1904, 1032, 2, 1.5, true},    // 750 x 1334 does not fit 1032 pixels
      {1008, 720, 2, 1, true},       // a 1024 x 768 display
      {1008, 720, 0, 1, false},
      {3824, 2112, 0, 2, false},     // 4K: never beyond the drawn resolution when none is asked
      {3824, 2112, 3, 3, false},     // but an asked zoom that fits is kept
      {1008, 720, 0.5, 0.5, false},
      {300, 400, 0, 0.5, false},     // tiny: 187.5 x 333.5
      {50, 50, 0, 0.25, false},      // nothing fits: the smallest step
      {0, 0, 0, 1, false},           // unknown display
      {0, 0, 2, 2, false},
  };
  for (const Case& c : cases) {
    std::string note;
    EXPECT_DOUBLE_EQ(kit::fitWindowZoom(375, 667, c.usableWidth, c.usableHeight, c.asked, note), c.expected)
        << c.usableWidth << "x" << c.usableHeight << " asked " << c.asked;
    EXPECT_EQ(!note.empty(), c.noted) << note;
  }
  std::string note;
  kit::fitWindowZoom(375, 667, 1904, 1032, 2, note);
  EXPECT_EQ(note, "--zoom 2 makes a 750 x 1334 window, larger than the display's free 1904 x 1032; "
                  "using zoom 1.5 (563 x 1001)");
  // Landscape swaps the sides: 1334 x 750 at zoom 2 needs a wide display.
  EXPECT_DOUBLE_EQ(kit::fitWindowZoom(667, 375, 1904, 1032, 2, note), 2);
}

// The window sits centred in the display's free area, frame included, in either orientation,
// so that a turn to landscape keeps it on the display.
TEST(HostOptionsTest, WindowsAreCentredInTheFreeAreaInEitherOrientation) {
  struct Case {
    int usableX, usableY, usableWidth, usableHeight, width, height;
    kit::WindowOrigin expected;
  } cases[] = {
      {0, 0, 1584, 1452, 750, 1334, {425, 99}},   // a 1600 x 1500 display, portrait
      {0, 0, 1584, 1452, 1334, 750, {133, 391}},  // the same turned
      {0, 24, 1904, 1008, 563, 1001, {678, 67}},  // a panel above the free area
  };
  for (const Case& c : cases) {
    const kit::WindowOrigin at = kit::centredWindowOrigin(c.usableX, c.usableY, c.usableWidth, c.usableHeight, 16,
                                                          48, c.width, c.height);
    EXPECT_EQ(at, c.expected) << c.width << "x" << c.height;
    EXPECT_GE(at.x - 8, c.usableX);
    EXPECT_LE(at.x + c.width + 8, c.usableX + c.usableWidth + 16);
  }
}

TEST(HostOptionsTest, UnknownDeviceListsTheKnownModels) {
  HostOptions o;
  std::string error;
  ASSERT_FALSE(parse({"--device", "iPhone99,1"}, o, error));
  for (const std::string& model : knownDeviceModels()) EXPECT_NE(error.find(model), std::string::npos) << model;
  EXPECT_EQ(o.deviceModel, "iPhone7,2");  // untouched
}

// The kit holds no name of its own for the window: the app's options or its bundle give it.
TEST(HostOptionsTest, WindowTitleIsTheOptionsOrTheAppsName) {
  struct Case {
    const char* what;
    std::string optionsTitle;
    Value displayName, name;  // null hides the key
    std::string expected;
  } cases[] = {
      {"the options' own", "Player", Value("演示"), Value("demo"), "Player"},
      {"the display name", "", Value("演示"), Value("demo"), "演示"},
      {"the name without a display name", "", Value(), Value("demo"), "demo"},
      {"an empty display name", "", Value(""), Value("demo"), "demo"},
      {"no name at all", "", Value(), Value(), ""},
  };
  for (const Case& c : cases) {
    Bundle::main().setInfoOverride(
        Value::Dictionary{{kBundleDisplayNameKey, c.displayName}, {kBundleNameKey, c.name}});
    HostOptions o;
    o.windowTitle = c.optionsTitle;
    EXPECT_EQ(hostWindowTitle(o), c.expected) << c.what;
  }
  Bundle::main().setInfoOverride(std::nullopt);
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
