#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/PXMHeaderBaseView.h"

namespace kit {
class Button;
}  // namespace kit

class PXMSecondaryView;

// Receives the sort buttons' taps: the row and the chosen sort type's id.
class PXMSecondaryViewDelegate {
 public:
  virtual void clickSortType(PXMSecondaryView* /*view*/, const std::string& /*sortType*/) {}

 protected:
  ~PXMSecondaryViewDelegate() = default;
};

// The tag row and sort buttons of a category: the category's tags in a strip (the current one
// orange) and under it one button per sort order (the chosen one orange). A tapped tag is
// highlighted and reported with state 1; a tapped sort button becomes the only chosen order and
// is reported to the second delegate.
class PXMSecondaryView : public PXMHeaderBaseView {
 public:
  static constexpr double kTagRowHeight = 43;
  static constexpr double kSortButtonWidth = 52;
  static constexpr double kSortButtonHeight = 26;
  static constexpr double kSortButtonSide = 10;

  PXMSecondaryView();
  explicit PXMSecondaryView(const kit::Rect& frame);
  ~PXMSecondaryView() override;

  void setSecondDelegate(kit::Weak<PXMSecondaryViewDelegate> delegate) {
    secondDelegate_ = std::move(delegate);
  }
  PXMSecondaryViewDelegate* secondDelegate() const { return secondDelegate_.get(); }

  const std::shared_ptr<PXMMovieSortModel>& secSortModel() const { return secSortModel_; }
  // Shows the category's tags and its sort orders.
  void setSecSortModel(std::shared_ptr<PXMMovieSortModel> model);
  const std::vector<std::shared_ptr<kit::Button>>& sortButtons() const { return sortButtons_; }

  void configeCollectionView() override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* collectionView,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView* collectionView, kit::IndexPath indexPath) override;
  void layoutSubviews() override;

 private:
  void setUp();
  void sortButtonClick(kit::Button* button);
  void markSortButtons();

  kit::Weak<PXMSecondaryViewDelegate> secondDelegate_;
  std::shared_ptr<PXMMovieSortModel> secSortModel_;
  std::vector<std::shared_ptr<kit::Button>> sortButtons_;
  std::shared_ptr<kit::View> line_;
};
