#pragma once

#include <memory>
#include <optional>

#include "kit/core/Object.h"
#include "kit/render/Text.h"

namespace kit {

class Image;
class ScrollView;
class View;
namespace list_detail {
class EmptyState;
}  // namespace list_detail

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

// The empty state's part of a list (TableView, CollectionView): its source and delegate and the
// stand-in. The list says how many rows or items it holds, which background view the stand-in
// goes above, and reads its data when asked while a reload is pending.
class EmptyDataSetHost {
 public:
  EmptyDataSetSource* emptyDataSetSource() const;
  void setEmptyDataSetSource(Weak<EmptyDataSetSource> source);
  EmptyDataSetDelegate* emptyDataSetDelegate() const;
  void setEmptyDataSetDelegate(Weak<EmptyDataSetDelegate> delegate);
  // Asks the source again now (its content changed without a change of the data).
  void reloadEmptyDataSet();
  // The stand-in while the empty state shows, else null.
  View* emptyDataSetView() const;

 protected:
  // `list` is the list itself (this object).
  explicit EmptyDataSetHost(ScrollView* list);
  ~EmptyDataSetHost();
  EmptyDataSetHost(const EmptyDataSetHost&) = delete;
  EmptyDataSetHost& operator=(const EmptyDataSetHost&) = delete;

  // Shows or takes away the empty state for the data just read.
  void updateEmptyDataSet();
  // Keeps the shown state over the list's bounds; from the list's layout.
  void layoutEmptyDataSet();

 private:
  // Reads the data (and with it the empty state) when a reload is pending: true if it did.
  virtual bool readPendingData() = 0;
  // The rows or items the list holds, over all its sections.
  virtual long emptyDataSetRowCount() const = 0;
  // The view the stand-in goes right above, if any.
  virtual View* emptyDataSetBackground() const = 0;

  ScrollView& list_;
  std::unique_ptr<list_detail::EmptyState> empty_;
};

}  // namespace kit
