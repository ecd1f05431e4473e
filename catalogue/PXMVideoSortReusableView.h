#pragma once

#include <memory>

#include "kit/ui/CollectionReusableView.h"

class PXMMovieSortModel;
class PXMSecondaryView;
namespace kit {
class CollectionView;
}  // namespace kit

// The section header of a category's grid: the category's tag row and sort buttons. While a
// finger is on it, the hosting pager does not scroll, so that the tag strip scrolls instead of
// the pages.
class PXMVideoSortReusableView : public kit::CollectionReusableView {
 public:
  static constexpr const char* kReuseIdentifier = "sortReusableID";

  PXMVideoSortReusableView();
  explicit PXMVideoSortReusableView(const kit::Rect& frame);
  ~PXMVideoSortReusableView() override;

  PXMSecondaryView* secondView() const { return secondView_.get(); }
  const std::shared_ptr<PXMMovieSortModel>& sortModel() const { return sortModel_; }
  // Keeps the category and shows it in the tag row.
  void setSortModel(std::shared_ptr<PXMMovieSortModel> model);
  kit::CollectionView* superView() const { return superView_.get(); }
  void setSuperView(kit::Weak<kit::CollectionView> pager) { superView_ = std::move(pager); }

  // Switches the pager's scrolling off for a point inside the header, on for any other.
  kit::View* hitTest(kit::Point point, const kit::Event* event) override;
  void layoutSubviews() override;

 private:
  void build();

  std::shared_ptr<PXMSecondaryView> secondView_;
  std::shared_ptr<PXMMovieSortModel> sortModel_;
  kit::Weak<kit::CollectionView> superView_;
};
