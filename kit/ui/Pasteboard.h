#pragma once

// The general pasteboard (the platform's UIPasteboard generalPasteboard): one text shared with
// other programs. In memory unless a host installs a backend (the SDL host backs it with the
// desktop clipboard). Main thread.

#include <functional>
#include <string>

namespace kit {

class Pasteboard {
 public:
  static Pasteboard& general();

  // The text on the pasteboard; empty when there is none.
  std::string string() const;
  void setString(const std::string& text);
  bool hasStrings() const { return !string().empty(); }

  // A backend replaces the in-memory text: `read` answers string(), `write` takes setString().
  // Null functions go back to memory.
  void setBackend(std::function<std::string()> read, std::function<void(const std::string&)> write);
  // Between tests: memory again, and empty.
  void reset();

 private:
  std::string memory_;
  std::function<std::string()> read_;
  std::function<void(const std::string&)> write_;
};

}  // namespace kit
