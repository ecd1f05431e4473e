#include "kit/ui/Pasteboard.h"

#include <utility>

namespace kit {

Pasteboard& Pasteboard::general() {
  static Pasteboard board;
  return board;
}

std::string Pasteboard::string() const {
  return read_ ? read_() : memory_;
}

void Pasteboard::setString(const std::string& text) {
  if (write_) {
    write_(text);
  } else {
    memory_ = text;
  }
}

void Pasteboard::setBackend(std::function<std::string()> read,
                            std::function<void(const std::string&)> write) {
  read_ = std::move(read);
  write_ = std::move(write);
}

void Pasteboard::reset() {
  read_ = nullptr;
  write_ = nullptr;
  memory_.clear();
}

}  // namespace kit
