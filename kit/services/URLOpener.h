#pragma once

// Opening addresses outside the app (the platform's canOpenURL: / openURL:). The process has
// one current opener; tests install a double with setCurrent(). The default opens http and
// https addresses in the desktop's browser through `xdg-open`; every other address (other
// schemes, no scheme, spaces or control characters) is refused.

#include <memory>
#include <string>

namespace kit {

class URLOpener {
 public:
  virtual ~URLOpener() = default;

  // The current opener: the one installed last, else the process's XdgURLOpener.
  static std::shared_ptr<URLOpener> current();
  // Installs `opener`; null goes back to the default.
  static void setCurrent(std::shared_ptr<URLOpener> opener);

  // Whether openURL would hand `url` on (it does not check that a browser exists).
  virtual bool canOpenURL(const std::string& url) const = 0;
  // Hands `url` to the system; false when it is refused or the handler could not be started.
  virtual bool openURL(const std::string& url) = 0;
};

// True for an absolute http:// or https:// address with a host and no whitespace or control
// characters (the scheme in any case).
bool isWebURL(const std::string& url);

// The default: `xdg-open URL`, found on $PATH and started by posix_spawn (no shell: the
// address is one argument and is never interpreted), not waited for (the child is reaped by
// a worker thread), with the user's own environment (kit::Environment::forUserPrograms). Only
// addresses that pass isWebURL are opened.
class XdgURLOpener : public URLOpener {
 public:
  bool canOpenURL(const std::string& url) const override;
  bool openURL(const std::string& url) override;
};

}  // namespace kit
