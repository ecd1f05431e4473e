#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/render/Text.h"
#include "kit/ui/CollectionViewCell.h"

class RQDeviceModel;
namespace kit {
class ImageView;
class Label;
class Layer;
}  // namespace kit

// The tile of a VR device in the device zone and the device list: the device's picture over
// the width's top three quarters and, under it, a centred two-line text (the summary dark, the
// device name grey), with 0.5-point separator lines along the right and bottom edges. Built in
// code.
class RQDeviceViewCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "RQDevicePrefectureViewID";
  static constexpr const char* kPlaceholderImageName = "selectionHolder";
  // Tiles of a two-a-row grid, and of a three-a-row grid.
  static constexpr uint64_t kTypeTwoARow = 1;
  static constexpr uint64_t kTypeThreeARow = 2;
  static constexpr double kLineSpacing = 4;
  static constexpr double kSeparatorWidth = 0.5;
  // The picture's height / the tile's width.
  static constexpr double kImageRatio = 0.75;

  // Height / width of a tile: 280/251 for the three-a-row tile, 1 for any other type.
  static double getDeviceCellScale(uint64_t type);

  RQDeviceViewCell();
  explicit RQDeviceViewCell(const kit::Rect& frame);
  ~RQDeviceViewCell() override;

  uint64_t deviceCellType() const { return deviceCellType_; }
  // Stores the type; types 1 and 2 set the text's font to the small settings font.
  void setDeviceCellType(uint64_t type);
  const std::shared_ptr<RQDeviceModel>& deviceModel() const { return deviceModel_; }
  // Nothing when `model` is the record shown; otherwise shows its picture and its two lines.
  void setDeviceModel(std::shared_ptr<RQDeviceModel> model);
  // "summary\ndeviceName", centred with a line spacing of 4, the first line RGB(55, 55, 55)
  // (in the comment field font on two-a-row tiles), the second RGB(127, 127, 127).
  kit::AttributedString attributeString(const std::optional<std::string>& summary,
                                        const std::optional<std::string>& deviceName) const;

  kit::ImageView* backImageView() const { return backImageView_.get(); }
  kit::Label* summaryLabel() const { return summaryLabel_.get(); }
  kit::Layer* rightLine() const { return rightLine_.get(); }
  kit::Layer* bottomLine() const { return bottomLine_.get(); }

  void layoutSubviews() override;

 private:
  void setupUI();

  std::shared_ptr<RQDeviceModel> deviceModel_;
  uint64_t deviceCellType_ = 0;
  std::shared_ptr<kit::ImageView> backImageView_;
  std::shared_ptr<kit::Label> summaryLabel_;
  std::shared_ptr<kit::View> separatorHost_;
  std::shared_ptr<kit::Layer> rightLine_;
  std::shared_ptr<kit::Layer> bottomLine_;
};
