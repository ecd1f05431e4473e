#pragma once

#include <string>
#include <typeinfo>

// The name a class's view or cell builder is registered under: the class's own name. Builders
// are named after their class, so code that makes a view by name needs no table of names.
namespace NSObject_PXMExtend {

// The unqualified name of a type from its type information ("PXMEmptyTableViewCell" for
// ::PXMEmptyTableViewCell, "View" for kit::View).
std::string className(const std::type_info& type);

template <class T>
std::string xibName() {
  return className(typeid(T));
}

}  // namespace NSObject_PXMExtend
