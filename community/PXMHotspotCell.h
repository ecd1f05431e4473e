#pragma once

#include <memory>
#include <string>

#include "kit/ui/TableViewCell.h"

class PXMChoseDeviceModel;

namespace kit {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace kit

// A row of the hot-article list: the article's tag in its colour with a rule of that colour,
// the update time, the headline beside the cover, and the comment count.
class PXMHotspotCell : public kit::TableViewCell {
 public:
  // The hot-article list registers the row under this identifier.
  static constexpr const char* kReuseIdentifier = "hotspotCell";
  static constexpr const char* kPlaceholderImageName = "landHolder16_9";
  // Follows the comment count ("%@人评论").
  static constexpr const char* kCommentSuffix = "人评论";

  // Every row of the list is this tall.
  static double height() { return 130; }

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMHotspotCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMHotspotCell(std::string reuseIdentifier);
  ~PXMHotspotCell() override;

  // White content, the 0.5-point rule, the headline's wrapping width and the fonts.
  virtual void awakeFromNib();

  const std::shared_ptr<PXMChoseDeviceModel>& choseDeviceModel() const { return choseDeviceModel_; }
  // Keeps the article (unless it is the one already held) and fills the row from it.
  void setChoseDeviceModel(std::shared_ptr<PXMChoseDeviceModel> model);

  kit::ImageView* line() const { return line_.get(); }
  kit::Label* titleName() const { return titleName_.get(); }
  kit::Label* hotspotTime() const { return hotspotTime_.get(); }
  kit::Label* detailContain() const { return detailContain_.get(); }
  kit::ImageView* iconImage() const { return iconImage_.get(); }
  kit::Label* comment() const { return comment_.get(); }
  kit::LayoutConstraint* lineHeight() const { return lineHeight_.get(); }

 private:
  std::shared_ptr<PXMChoseDeviceModel> choseDeviceModel_;
  std::shared_ptr<kit::ImageView> line_;
  std::shared_ptr<kit::Label> titleName_;
  std::shared_ptr<kit::Label> hotspotTime_;
  std::shared_ptr<kit::Label> detailContain_;
  std::shared_ptr<kit::ImageView> iconImage_;
  std::shared_ptr<kit::Label> comment_;
  std::shared_ptr<kit::LayoutConstraint> lineHeight_;
};
