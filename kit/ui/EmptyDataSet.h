#pragma once

#include <memory>
#include <optional>

#include "kit/render/Text.h"

namespace kit {

class Image;
class ScrollView;
class View;

// What a table or collection view shows in place of its rows while it has none. The list asks
// its source each time it has read its data (the first layout, after reloadData, after a batch
// update) and finds no rows or items; the view it builds then stands in the list's place, over
// the list's bounds, until rows come. Either a custom view (kept at its own size, centred) or
// an image above a title, centred; both moved by the vertical offset.
class EmptyDataSetSource {
 public:
  virtual ~EmptyDataSetSource() = 0;  // a protocol stays abstract (see kit::Weak)
  // A view of the source's own making, asked anew every time the list turns up empty; a view
  // without a size fills the list. Null: the image and title below.
  virtual std::shared_ptr<View> customViewForEmptyDataSet(ScrollView* list) {
    (void)list;
    return nullptr;
  }
  virtual std::shared_ptr<const Image> imageForEmptyDataSet(ScrollView* list) {
    (void)list;
    return nullptr;
  }
  virtual std::optional<AttributedString> titleForEmptyDataSet(ScrollView* list) {
    (void)list;
    return std::nullopt;
  }
  // Points down (negative: up) from the centre of the list.
  virtual double verticalOffsetForEmptyDataSet(ScrollView* list) {
    (void)list;
    return 0;
  }
};
inline EmptyDataSetSource::~EmptyDataSetSource() = default;

class EmptyDataSetDelegate {
 public:
  virtual ~EmptyDataSetDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  // False keeps the list bare even without rows.
  virtual bool emptyDataSetShouldDisplay(ScrollView* list) {
    (void)list;
    return true;
  }
  // Whether the list still scrolls (and bounces) while the empty state shows; its own
  // setting comes back with the rows.
  virtual bool emptyDataSetShouldAllowScroll(ScrollView* list) {
    (void)list;
    return false;
  }
};
inline EmptyDataSetDelegate::~EmptyDataSetDelegate() = default;

}  // namespace kit
