#pragma once

#include <memory>

#include "kit/ui/CollectionViewCell.h"

class PXMCollectionModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// A favourite video in the favourites grid: its picture over the name and a one-line summary.
// Built in code; laid out by frames.
class PXMVideoDetailCollectionViewCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "videoDetailCellReuseID";
  static constexpr const char* kPlaceholderImageName = "landHolder";

  // A new tile with its views built.
  static std::shared_ptr<PXMVideoDetailCollectionViewCell> loadFromNib();

  PXMVideoDetailCollectionViewCell();
  ~PXMVideoDetailCollectionViewCell() override;

  const std::shared_ptr<PXMCollectionModel>& model() const { return model_; }
  // The picture from `img` (the placeholder without one), the name and the summary.
  void setModel(std::shared_ptr<PXMCollectionModel> model);

  kit::ImageView* imageIconView() const { return imageIconView_.get(); }
  kit::Label* videoNameLabel() const { return videoNameLabel_.get(); }
  kit::Label* videoSummaryLabel() const { return videoSummaryLabel_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMCollectionModel> model_;
  std::shared_ptr<kit::ImageView> imageIconView_;
  std::shared_ptr<kit::Label> videoNameLabel_;
  std::shared_ptr<kit::Label> videoSummaryLabel_;
};
