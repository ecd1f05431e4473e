#pragma once

#include <string>
#include <typeinfo>

// The name of a class's interface file: the class's own name. View and cell builders are
// named after their class, so this is also the name a builder is registered under.
namespace NSObject_PXMExtend {

// The unqualified name of a type from its type information ("PXMEmptyTableViewCell" for
// ::PXMEmptyTableViewCell, "View" for kit::View).
std::string className(const std::type_info& type);

template <class T>
std::string xibName() {
  return className(typeid(T));
}

}  // namespace NSObject_PXMExtend
