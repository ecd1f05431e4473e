#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/CollectionView.h"
#include "kit/ui/TableViewCell.h"

class PXMMovieColumModel;
class PXMMovieModel;
class PXMVideoTableCell;
namespace kit {
class Button;
class CollectionViewFlowLayout;
}  // namespace kit

// Receives a strip's poster taps and its more button.
class PXMVideoTableCellDelegate {
 public:
  virtual void videoTableCell(PXMVideoTableCell* cell, const std::shared_ptr<PXMMovieModel>& item,
                              kit::IndexPath indexPath) = 0;
  virtual void selectVideoTableCell(PXMVideoTableCell* cell) = 0;

 protected:
  ~PXMVideoTableCellDelegate() = default;
};

// The poster strip of a column on the watch-video home: the column's videos side by side in a
// horizontally scrolling strip, three to a screen, and a more button under them. Built in
// code.
class PXMVideoTableCell : public kit::TableViewCell,
                          public kit::CollectionViewDataSource,
                          public kit::CollectionViewDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "videoTableCellID";
  static constexpr const char* kMoreTitle = "查看更多";
  static constexpr double kMoreRowHeight = 40;

  // The width of one poster, (W − 40) / 3.
  static double posterWidth();
  // The strip's height: w / 0.695… + 41.5.
  static double stripHeight();
  // The row's height, computed once: w / 0.695… + 40 + 41.5 + 10 + 1.
  static double height();
  static std::shared_ptr<PXMVideoTableCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMVideoTableCell(std::string reuseIdentifier = kReuseIdentifier);
  ~PXMVideoTableCell() override;

  const std::shared_ptr<PXMMovieColumModel>& model() const { return model_; }
  // A column other than the one shown fills the strip with its videos.
  void setModel(std::shared_ptr<PXMMovieColumModel> model);
  const std::vector<std::shared_ptr<PXMMovieModel>>& movieModels() const { return movieModels_; }
  PXMVideoTableCellDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(kit::Weak<PXMVideoTableCellDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  kit::CollectionView* movieListView() const { return movieListView_.get(); }
  kit::CollectionViewFlowLayout* movieFlowLayout() const { return movieFlowLayout_.get(); }
  kit::Button* moreButton() const { return moreButton_.get(); }
  // The strip's height constraint.
  double rowHeight() const { return rowHeight_; }

  int numberOfItems(kit::CollectionView*, int) override { return int(movieModels_.size()); }
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* view,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView* view, kit::IndexPath indexPath) override;
  void layoutSubviews() override;

 private:
  void awakeFromNib();
  void clickMoreButton();

  std::shared_ptr<PXMMovieColumModel> model_;
  std::vector<std::shared_ptr<PXMMovieModel>> movieModels_;
  kit::Weak<PXMVideoTableCellDelegate> delegate_;
  std::shared_ptr<kit::CollectionViewFlowLayout> movieFlowLayout_;
  std::shared_ptr<kit::CollectionView> movieListView_;
  std::shared_ptr<kit::Button> moreButton_;
  std::shared_ptr<kit::View> line_;
  double rowHeight_ = 0;
};
