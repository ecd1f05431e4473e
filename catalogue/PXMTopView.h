#pragma once

#include <memory>
#include <vector>

#include "catalogue/PXMHeaderBaseView.h"

// The category bar of the watch-video page: the categories in a row under the navigation bar,
// the highlighted one orange and underlined, a 0.5-point line under the row. A tap highlights the
// entry and reports it to the delegate with state 0.
class PXMTopView : public PXMHeaderBaseView {
 public:
  static constexpr double kBottomLineHeight = 0.5;

  PXMTopView();
  explicit PXMTopView(const kit::Rect& frame);
  ~PXMTopView() override;

  const std::vector<std::shared_ptr<PXMMovieSortModel>>& topViewArr() const { return topViewArr_; }
  // Takes the categories once: the same list again changes nothing.
  void setTopViewArr(const std::vector<std::shared_ptr<PXMMovieSortModel>>& list);
  kit::View* bottomLine() const { return bottomLine_.get(); }

  void configeCollectionView() override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* collectionView,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView* collectionView, kit::IndexPath indexPath) override;
  void layoutSubviews() override;

 private:
  void setUp();

  std::vector<std::shared_ptr<PXMMovieSortModel>> topViewArr_;
  bool hasTopViewArr_ = false;
  std::shared_ptr<kit::View> bottomLine_;
};
