#pragma once

#include <memory>
#include <string>

#include "kit/core/Object.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/EmptyDataSet.h"

namespace kit {
class Image;
}  // namespace kit

// A collection view prepared like PXMBaseTableView: its own empty-state source and delegate.
// It answers none of their questions, so an empty grid shows nothing; the empty-state
// properties only keep values for the owner.
class PXMBaseCollectionView : public kit::CollectionView,
                              public kit::EmptyDataSetSource,
                              public kit::EmptyDataSetDelegate {
 public:
  // Without a layout the grid gets a flow layout (the platform refuses a grid without one).
  explicit PXMBaseCollectionView(const kit::Rect& frame = {},
                                 std::shared_ptr<kit::CollectionViewLayout> layout = nullptr);
  ~PXMBaseCollectionView() override;

  // Makes the grid its own empty-state source and delegate.
  void configEmptyView();

  const std::shared_ptr<const kit::Image>& emptyImage() const { return emptyImage_; }
  void setEmptyImage(std::shared_ptr<const kit::Image> image) { emptyImage_ = std::move(image); }
  const std::string& emptyTitle() const { return emptyTitle_; }
  void setEmptyTitle(const std::string& title) { emptyTitle_ = title; }
  const std::string& emptySubTitle() const { return emptySubTitle_; }
  void setEmptySubTitle(const std::string& subTitle) { emptySubTitle_ = subTitle; }
  bool isLoading() const { return loading_; }
  void setLoading(bool loading) { loading_ = loading; }
  kit::Object* baseDelegate() const { return baseDelegate_.get(); }
  void setBaseDelegate(kit::Weak<kit::Object> delegate) { baseDelegate_ = delegate; }

 private:
  std::shared_ptr<const kit::Image> emptyImage_;
  std::string emptyTitle_;
  std::string emptySubTitle_;
  bool loading_ = false;
  kit::Weak<kit::Object> baseDelegate_;
};
