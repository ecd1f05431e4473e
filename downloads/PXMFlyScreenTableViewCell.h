#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/TableViewCell.h"

class FlayScreenModel;

namespace kit {
class ImageView;
class Label;
}  // namespace kit

// One file of a PC companion's list: the thumbnail (loaded from the PC when it offers one),
// the name (greyed when the PC cannot serve the file) and a badge on transcoded files.
class PXMFlyScreenTableViewCell : public kit::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "FlayScreenTableViewCellReuseID";
  static constexpr const char* kNotLoadedImageName = "flyscreen_pic_notloaded";
  static constexpr const char* kFailureImageName = "flyscreen_pic_failure";
  static constexpr const char* kCodedImageName = "flyscreen_icon_coded";
  // The list type of transcoded files.
  static constexpr uint16_t kTranscodedType = 257;

  // A new row with its views built, awoken.
  static std::shared_ptr<PXMFlyScreenTableViewCell> loadFromNib(
      std::string reuseIdentifier = kReuseIdentifier);

  explicit PXMFlyScreenTableViewCell(std::string reuseIdentifier);
  ~PXMFlyScreenTableViewCell() override;

  // Hides the badge; the default selection style over a light grey selected background.
  virtual void awakeFromNib();

  const std::shared_ptr<FlayScreenModel>& model() const { return model_; }
  void setModel(std::shared_ptr<FlayScreenModel> model);
  const std::optional<std::string>& serverAddress() const { return serverAddress_; }
  void setServerAddress(std::optional<std::string> serverAddress);
  // Shows the entry: icon, name and badge.
  void updateUI();

  kit::ImageView* iconView() const { return iconView_.get(); }
  kit::Label* nameLabel() const { return nameLabel_.get(); }
  kit::ImageView* codedIcon() const { return codedIcon_.get(); }

  // The thumbnail's address on the PC: "<server>/image/<fileName>.jpg", the file name encoded
  // as one path segment.
  static std::string thumbnailURL(const std::string& serverAddress, const std::string& fileName);

 private:
  std::shared_ptr<FlayScreenModel> model_;
  std::optional<std::string> serverAddress_;
  std::shared_ptr<kit::ImageView> iconView_;
  std::shared_ptr<kit::Label> nameLabel_;
  std::shared_ptr<kit::ImageView> codedIcon_;
};
