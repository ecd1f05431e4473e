#pragma once

#include <memory>

#include "kit/ui/View.h"

class PXMSlideShowListModel;
namespace kit {
class ImageView;
class Label;
}  // namespace kit

// The header of a special landing page: the special's wide picture with a shade over its foot
// (the decoration, which the page moves with the picture) and the special's description on
// the shade. Below the picture the header keeps a strip of `kStripHeight` points. Built in
// code; the page sets its frame.
class PXMSpecialLandHeaderView : public kit::View {
 public:
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr const char* kShadeImageName = "special_land_shade";
  // Width over height of the picture.
  static constexpr double kImageAspect = 2.25;
  static constexpr double kStripHeight = 30;

  // A new header with its views built, awoken.
  static std::shared_ptr<PXMSpecialLandHeaderView> specialLandHeaderView();

  PXMSpecialLandHeaderView();
  ~PXMSpecialLandHeaderView() override;

  // The picture clips to its bounds and fills them keeping its aspect.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMSlideShowListModel>& model() const { return model_; }
  // Keeps the special: the picture from its img2 (placeholder "landHolder"), the description.
  void setModel(std::shared_ptr<PXMSlideShowListModel> model);

  kit::ImageView* imageIcon() const { return imageIcon_.get(); }
  kit::ImageView* projectImageIcon() const { return projectImageIcon_.get(); }
  kit::Label* summaryLabel() const { return summaryLabel_.get(); }
  // The height of the picture: the header's width at the picture's aspect ratio.
  double topHeight() const { return bounds().width() / kImageAspect; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<PXMSlideShowListModel> model_;
  std::shared_ptr<kit::ImageView> imageIcon_;
  std::shared_ptr<kit::ImageView> projectImageIcon_;
  std::shared_ptr<kit::Label> summaryLabel_;
};
