#pragma once

#include <memory>

#include "kit/ui/CollectionViewCell.h"

class PXMVideoSortViewController;

// A page of the watch-video pager that hosts one category's list page: the page's view fills
// the cell; a reused cell gives its page back (the page leaves its parent) before taking another.
class PXMVideoSortCollectionViewCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "cell";

  using kit::CollectionViewCell::CollectionViewCell;
  ~PXMVideoSortCollectionViewCell() override;

  const std::shared_ptr<PXMVideoSortViewController>& sortVC() const { return sortVC_; }
  void setSortVC(std::shared_ptr<PXMVideoSortViewController> page);
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMVideoSortViewController> sortVC_;
};
