#include "kit/core/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>

#include "kit/core/Log.h"

namespace kit::detail {

namespace {
std::string readableName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : type.name();
  std::free(readable);
  return name;
}
}  // namespace

void reportUntrackableWeak(const std::type_info& declared, const std::type_info& actual) {
  log(LogLevel::Error,
      "kit::Weak: %s (given as %s) is not a kit::Object and cannot be referenced weakly; the "
      "reference stays null (derive the class from kit::Object)",
      readableName(actual).c_str(), readableName(declared).c_str());
}

}  // namespace kit::detail
