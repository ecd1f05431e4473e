#pragma once

#include <memory>
#include <string>

#include "kit/ui/CollectionViewCell.h"

class RQShareButton;
class RQShareCellModel;

namespace kit {
class Image;
}  // namespace kit

// One target in the share panel's grid: a button (not touchable itself, so that a tap selects
// the grid item) with the target's picture above its title.
class RQShareCell : public kit::CollectionViewCell {
 public:
  // The pictures' bundle inside the resources, and the format after a picture's name.
  static constexpr const char* kBundleName = "rqshare";
  static constexpr const char* kBundleType = "bundle";
  static constexpr double kTitleFontSize = 12;

  RQShareCell();
  explicit RQShareCell(const kit::Rect& frame);
  ~RQShareCell() override;

  // The picture `name` of the bundle at the main screen's scale ("hot_share_qq" on a screen of
  // scale 2 is the resource "hot_share_qq@2x" of type "png"); null when the bundle has none.
  static std::shared_ptr<kit::Image> bundleImage(const std::string& name);

  const std::shared_ptr<RQShareCellModel>& model() const { return model_; }
  // Keeps the target and dresses the button: title colour, font, both pictures, the title.
  void setModel(std::shared_ptr<RQShareCellModel> model);
  RQShareButton* contentBtn() const { return contentBtn_.get(); }

  // The button covers the content view.
  void layoutSubviews() override;

 private:
  std::shared_ptr<RQShareCellModel> model_;
  std::shared_ptr<RQShareButton> contentBtn_;
};
