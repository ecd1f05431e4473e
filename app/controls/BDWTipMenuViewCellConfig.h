#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "kit/render/Color.h"
#include "kit/render/Font.h"

namespace kit {
class Image;
}  // namespace kit

// One row of the pop-up tip menu: its title, title colour and image while selected and
// otherwise, the font of the shown title and a value of the caller's own (`custumPara`, the
// player keeps a play-mode number there) handed back untouched when the row is picked.
class BDWTipMenuViewCellConfig {
 public:
  BDWTipMenuViewCellConfig() = default;
  // initWithSelectedTitle:normalTitle:selectedTitleColor:normalTitleColor:selectedImage:
  // normalImage:font:customPara: (the last value goes into custumPara).
  BDWTipMenuViewCellConfig(std::string selectedTitle, std::string normalTitle,
                           std::optional<kit::Color> selectedTitleColor,
                           std::optional<kit::Color> normalTitleColor,
                           std::shared_ptr<const kit::Image> selectedImage,
                           std::shared_ptr<const kit::Image> normalImage,
                           std::optional<kit::Font> font, std::any customPara);

  const std::string& selectedTitle() const { return selectedTitle_; }
  void setSelectedTitle(std::string title) { selectedTitle_ = std::move(title); }
  const std::string& normalTitle() const { return normalTitle_; }
  void setNormalTitle(std::string title) { normalTitle_ = std::move(title); }
  // Also the colour while the row is highlighted.
  const std::optional<kit::Color>& selectedTitleColor() const { return selectedTitleColor_; }
  void setSelectedTitleColor(std::optional<kit::Color> color) {
    selectedTitleColor_ = std::move(color);
  }
  const std::optional<kit::Color>& normalTitleColor() const { return normalTitleColor_; }
  void setNormalTitleColor(std::optional<kit::Color> color) {
    normalTitleColor_ = std::move(color);
  }
  const std::shared_ptr<const kit::Image>& selectedImage() const { return selectedImage_; }
  void setSelectedImage(std::shared_ptr<const kit::Image> image) {
    selectedImage_ = std::move(image);
  }
  const std::shared_ptr<const kit::Image>& normalImage() const { return normalImage_; }
  void setNormalImage(std::shared_ptr<const kit::Image> image) { normalImage_ = std::move(image); }
  // The font of the shown title (rows are measured at the button's default font).
  const std::optional<kit::Font>& font() const { return font_; }
  void setFont(std::optional<kit::Font> font) { font_ = std::move(font); }
  const std::any& custumPara() const { return custumPara_; }
  void setCustumPara(std::any value) { custumPara_ = std::move(value); }

 private:
  std::string selectedTitle_;
  std::string normalTitle_;
  std::optional<kit::Color> selectedTitleColor_;
  std::optional<kit::Color> normalTitleColor_;
  std::shared_ptr<const kit::Image> selectedImage_;
  std::shared_ptr<const kit::Image> normalImage_;
  std::optional<kit::Font> font_;
  std::any custumPara_;
};
