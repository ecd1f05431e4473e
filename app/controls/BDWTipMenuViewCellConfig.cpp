/*
 * Builds a row's configuration from all its values at once.
 */
#include "app/controls/BDWTipMenuViewCellConfig.h"

#include "kit/render/Image.h"

// The arguments arrive by value and are moved into the members, so the strings and the caller's
// own value are not copied again here; images stay shared with their other owners.
BDWTipMenuViewCellConfig::BDWTipMenuViewCellConfig(
    std::string selectedTitle, std::string normalTitle,
    std::optional<kit::Color> selectedTitleColor, std::optional<kit::Color> normalTitleColor,
    std::shared_ptr<const kit::Image> selectedImage, std::shared_ptr<const kit::Image> normalImage,
    std::optional<kit::Font> font, std::any customPara)
    : selectedTitle_(std::move(selectedTitle)),
      normalTitle_(std::move(normalTitle)),
      selectedTitleColor_(std::move(selectedTitleColor)),
      normalTitleColor_(std::move(normalTitleColor)),
      selectedImage_(std::move(selectedImage)),
      normalImage_(std::move(normalImage)),
      font_(std::move(font)),
      custumPara_(std::move(customPara)) {}
