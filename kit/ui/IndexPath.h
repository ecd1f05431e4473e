#pragma once

#include <compare>
#include <string>

namespace kit {

// A row of a table section or an item of a collection section (the platform's NSIndexPath
// with its UIKit additions). Ordered by section, then row.
struct IndexPath {
  int section = 0;
  int row = 0;

  // The same index under its collection-view name.
  int item() const { return row; }
  static IndexPath forRow(int row, int section) { return {section, row}; }
  static IndexPath forItem(int item, int section) { return {section, item}; }
  auto operator<=>(const IndexPath&) const = default;
};

inline std::string toString(const IndexPath& p) {
  return "[" + std::to_string(p.section) + ", " + std::to_string(p.row) + "]";
}

}  // namespace kit
