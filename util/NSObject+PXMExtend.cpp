#include "util/NSObject+PXMExtend.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace NSObject_PXMExtend {

std::string className(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && readable ? readable.get() : type.name();
  // Keep the last component of a qualified name; template arguments are not expected here.
  size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace NSObject_PXMExtend
