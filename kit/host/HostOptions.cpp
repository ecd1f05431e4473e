/*
 * Turns the command line into HostOptions and works out the window's title, zoom and position. The
 * parser looks up each argument among the host's own options first and then among the app's, and
 * the usage text is printed from the same two lists, so the two cannot name different options. Bad
 * input comes back as false with a message in `error`; nothing here prints or exits. The window
 * functions work only on the numbers passed in and keep no state between calls.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "kit/core/Bundle.h"
#include "kit/host/Host.h"
#include "kit/ui/Device.h"

namespace kit {

// An explicit title wins, then the bundle's display name, then its plain name. A key that is
// absent, not a string or empty falls through to the next.
std::string hostWindowTitle(const HostOptions& options) {
  if (!options.windowTitle.empty()) return options.windowTitle;
  for (const char* key : {kBundleDisplayNameKey, kBundleNameKey}) {
    auto name = Bundle::main().objectForInfoKey(key);
    if (name && name->isString() && !name->asString().empty()) return name->asString();
  }
  return "";
}

// The order here is the order shown in the usage text and in the unknown-model error. Acceptance
// does not depend on this list: --device asks Device::screenFor.
const std::vector<std::string>& knownDeviceModels() {
  static const std::vector<std::string> models = {
      "iPhone4,1", "iPhone5,2", "iPhone6,2",  "iPhone7,1",  "iPhone7,2",  "iPhone8,1", "iPhone8,2",
      "iPhone8,4", "iPhone9,1", "iPhone9,2", "iPhone10,1", "iPhone10,2", "iPhone10,3", "iPod7,1",
  };
  return models;
}

namespace {

// The host's own options, written once: the parser and the usage text both read this table.
struct HostOptionSpec {
  const char* name;
  const char* valueName;  // null for a flag
  const char* help;
};

// `valueName` also decides whether the parser consumes a value. A new row needs its own branch in
// parseHostOptions too, or the option is accepted and changes nothing.
const HostOptionSpec kHostOptions[] = {
    {"--headless", nullptr, "run without a window: let the app settle, write a screenshot and exit"},
    {"--screenshot", "FILE",
     "write a PNG of the screen once it has settled (headless default: screenshot.png); a "
     "device or a pipe, such as /dev/stdout, is written into as it is"},
    {"--screenshot-after", "SECONDS", "how long to let the app settle before the screenshot (default 1.5)"},
    {"--exit-after-screenshot", nullptr, "in a window: quit once the screenshot is written"},
    {"--home", "DIR",
     "the app's own home folder with Documents/, Library/ and tmp/ (default "
     "$XDG_DATA_HOME/vrvideo): a missing or empty folder, which the app then marks as its own "
     "(a file .vrvideo-home), or one it made before. The app empties the home's tmp/ at each "
     "launch and sets aside what stands in place of its folders, so it refuses any other folder "
     "(your own home, /) with status 4, touching nothing in it"},
    {"--device", "MODEL", "the phone to imitate, which sets the screen size (default iPhone7,2)"},
    {"--zoom", "N",
     "window pixels per point (default: the largest of 0.25, 0.5, ... 2 that fits the display)"},
    {"--help", nullptr, "print this text and exit"},
};

// The whole text must be a finite number: "1.5s" fails because strtod stops at the s, and "inf" or
// "nan" fails the isfinite test. `out` is left untouched on failure.
bool parseNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

std::string screenText(const std::string& model) {
  auto spec = Device::screenFor(model);
  if (!spec) return "";
  std::ostringstream s;
  s << spec->points.width << "x" << spec->points.height << " @" << spec->scale << "x";
  return s.str();
}

}  // namespace

std::string hostUsage(const std::string& program, const std::vector<AppOption>& appOptions) {
  std::ostringstream out;
  out << "usage: " << (program.empty() ? "vrvideo" : program) << " [options]\n\noptions:\n";
  auto line = [&](const std::string& name, const std::string& value, const std::string& help) {
    std::string left = "  " + name + (value.empty() ? "" : " " + value);
    out << left;
    const size_t column = 30;
    // "  --screenshot-after SECONDS" is 28 characters and gets 2 spaces; at 30 or more the help
    // moves to its own line, so the two never run together.
    if (left.size() < column) out << std::string(column - left.size(), ' ');
    else out << "\n" << std::string(column, ' ');
    out << help << "\n";
  };
  for (const HostOptionSpec& o : kHostOptions) line(o.name, o.valueName ? o.valueName : "", o.help);
  for (const AppOption& o : appOptions) line(o.name, o.valueName, o.help);
  out << "\ndevice models:\n";
  for (const std::string& m : knownDeviceModels())
    out << "  " << m << std::string(m.size() < 12 ? 12 - m.size() : 1, ' ') << screenText(m) << "\n";
  return out.str();
}

bool parseHostOptions(int argc, char** argv, HostOptions& options, std::string& error,
                      const std::vector<AppOption>& appOptions) {
  // Options are stored as they are read, so after a failure `options` still holds whatever came
  // before the bad argument.
  error.clear();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    std::string name = arg, inlineValue;
    bool hasInline = false;
    // Only the first '=' splits, so "--home=/a=b" gives the value "/a=b".
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
      hasInline = true;
    }
    // Help ends the parse at once: later arguments are not looked at and the final check on
    // combinations is skipped. A bad argument before it still fails first.
    if (name == "--help" || name == "-h") {
      options.help = true;
      return true;
    }

    const HostOptionSpec* host = nullptr;
    for (const HostOptionSpec& o : kHostOptions)
      if (name == o.name) host = &o;
    // The app's options are searched only when the host has none of that name, so a host option
    // hides an app option with the same name.
    const AppOption* app = nullptr;
    if (!host)
      for (const AppOption& o : appOptions)
        if (name == o.name) app = &o;
    if (!host && !app) {
      error = arg.rfind("-", 0) == 0 ? "unknown option " + name : "unexpected argument " + arg;
      return false;
    }
    bool takesValue = host ? host->valueName != nullptr : !app->valueName.empty();
    std::string value;
    if (takesValue) {
      if (hasInline) {
        value = inlineValue;
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it starts with, so "--zoom -1" reaches the range
        // check instead of being reported as lacking a value.
        value = argv[++i];
      } else {
        error = name + " needs a value";
        return false;
      }
    } else if (hasInline) {
      error = name + " takes no value";
      return false;
    }

    if (app) {
      std::string appError;
      // `apply` runs during the parse, in command-line order, so its effects stand even if a later
      // argument fails. Without an `apply`, any value is accepted.
      if (app->apply && !app->apply(value, appError)) {
        error = appError.empty() ? "bad value for " + name + ": " + value : appError;
        return false;
      }
      continue;
    }

    if (name == "--headless") {
      options.headless = true;
    } else if (name == "--exit-after-screenshot") {
      options.exitAfterScreenshot = true;
    } else if (name == "--screenshot") {
      if (value.empty()) {
        error = "--screenshot needs a file name";
        return false;
      }
      options.screenshotPath = value;
    } else if (name == "--screenshot-after") {
      double v = 0;
      if (!parseNumber(value, v) || v < 0 || v > 3600) {
        error = "--screenshot-after needs a number of seconds from 0 to 3600, not '" + value + "'";
        return false;
      }
      options.screenshotAfter = v;
    } else if (name == "--home") {
      if (value.empty()) {
        error = "--home needs a folder";
        return false;
      }
      options.home = value;
    } else if (name == "--device") {
      if (!Device::screenFor(value)) {
        error = "unknown device model '" + value + "'; known models:";
        for (const std::string& m : knownDeviceModels()) error += " " + m;
        return false;
      }
      options.deviceModel = value;
    } else if (name == "--zoom") {
      double v = 0;
      if (!parseNumber(value, v) || v < 0.25 || v > 8) {
        error = "--zoom needs a number from 0.25 to 8, not '" + value + "'";
        return false;
      }
      options.zoom = v;
    }
  }
  // Checked after the loop so that the options may come in any order.
  if (options.exitAfterScreenshot && !options.headless && options.screenshotPath.empty()) {
    error = "--exit-after-screenshot needs --screenshot FILE";
    return false;
  }
  return true;
}

// `width` and `height` count as the outer size, and the result is the content's corner. With a
// 1920 x 1080 area at 0,0, a frame of 10 and 40 and a 400 x 600 window, x is 765 (760 plus a 5
// edge) and y is 275 (240 plus a 35 title bar).
WindowOrigin centredWindowOrigin(int usableX, int usableY, int usableWidth, int usableHeight,
                                 int frameWidth, int frameHeight, int width, int height) {
  // The frame's side edges are frameWidth / 2 each; its title bar takes the rest of frameHeight
  // above the content.
  return {usableX + (usableWidth + frameWidth - width) / 2,
          usableY + frameHeight - frameWidth / 2 + (usableHeight - height) / 2};
}

double fitWindowZoom(double width, double height, double usableWidth, double usableHeight,
                     double asked, std::string& note) {
  note.clear();
  // Written as negated comparisons so that a NaN size lands here too. With no usable size to
  // compare against, the asked zoom is taken unchecked, or 1.
  if (!(usableWidth > 0 && usableHeight > 0) || !(width > 0 && height > 0))
    return asked > 0 ? asked : 1;
  // Compares whole pixels after rounding: 375 points at 1.5 is 562.5, which needs 563.
  auto fits = [&](double zoom) {
    return std::lround(width * zoom) <= usableWidth && std::lround(height * zoom) <= usableHeight;
  };
  if (asked > 0 && fits(asked)) return asked;
  // Tries quarter steps and keeps the largest that fits. For 375 x 667 in 1280 x 800 with 1.5
  // asked, 1.25 needs 834 rows and 1 needs 667, so the answer is 1. If no step fits, 0.25 stands.
  const double ceiling = asked > 0 ? asked : 2;
  double zoom = 0.25;
  for (double step = 0.25; step <= ceiling + 1e-9; step += 0.25)
    if (fits(step)) zoom = step;
  // An asked zoom that fits has already returned, so the note appears only when the request was
  // not met.
  if (asked > 0) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "--zoom %g makes a %ld x %ld window, larger than the display's free %ld x %ld; "
                  "using zoom %g (%ld x %ld)",
                  asked, std::lround(width * asked), std::lround(height * asked),
                  long(usableWidth), long(usableHeight), zoom, std::lround(width * zoom),
                  std::lround(height * zoom));
    note = text;
  }
  return zoom;
}

}  // namespace kit
