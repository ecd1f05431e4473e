#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMCenterViewCell;
class PXMSlideShowListModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// Receives a tap on a featured slide's picture.
class PXMCenterViewCellDelegate {
 public:
  virtual void handleCurrentViewCell(PXMCenterViewCell* cell) = 0;

 protected:
  ~PXMCenterViewCellDelegate() = default;
};

// The featured-slide row of the watch-video home: the slide's picture across the row with its
// format and definition badges, then its name and summary. Built in code.
class PXMCenterViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "centerViewCellID";
  static constexpr const char* kPlaceholderImageName = "landHolder16_9";

  // The row's height at the main screen's width W: (W − 20) × 176 / 355 + 54, computed once.
  static double height();
  static std::shared_ptr<PXMCenterViewCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMCenterViewCell(std::string reuseIdentifier = kReuseIdentifier);
  ~PXMCenterViewCell() override;

  const std::shared_ptr<PXMSlideShowListModel>& listModel() const { return listModel_; }
  void setListModel(std::shared_ptr<PXMSlideShowListModel> model);
  PXMCenterViewCellDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(kit::Weak<PXMCenterViewCellDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  kit::ImageView* pictureView() const { return pictureView_.get(); }
  kit::Label* nameLabel() const { return nameLabel_.get(); }
  kit::Label* summaryLabel() const { return summaryLabel_.get(); }
  kit::ImageView* typeImageView() const { return typeImageView_.get(); }
  kit::ImageView* definitionImageView() const { return definitionImageView_.get(); }

  void layoutSubviews() override;

 private:
  void pictureTapped();

  std::shared_ptr<PXMSlideShowListModel> listModel_;
  kit::Weak<PXMCenterViewCellDelegate> delegate_;
  std::shared_ptr<kit::ImageView> pictureView_;
  std::shared_ptr<kit::ImageView> typeImageView_;
  std::shared_ptr<kit::ImageView> definitionImageView_;
  std::shared_ptr<kit::Label> nameLabel_;
  std::shared_ptr<kit::Label> summaryLabel_;
};
