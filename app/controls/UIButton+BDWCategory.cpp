#include "app/controls/UIButton+BDWCategory.h"

#include <any>
#include <utility>

#include "kit/render/Color.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace UIButton_BDWCategory {

namespace {

// Keys of the two values attached to the button.
const char kBadgeValueKey = 1;
const char kBadgeLabelKey = 2;

constexpr double kDotSize = 5;

}  // namespace

std::optional<std::string> badgeValue(kit::Button& button) {
  if (std::any* stored = button.associatedObject(&kBadgeValueKey))
    if (auto* text = std::any_cast<std::string>(stored)) return *text;
  return std::nullopt;
}

void setBadgeValue(kit::Button& button, std::optional<std::string> value) {
  if (!value) {
    if (auto label = badgeLabel(button)) label->removeFromSuperview();
    button.setAssociatedObject(&kBadgeValueKey, std::any());
    return;
  }
  auto label = badgeLabel(button);
  if (!label) {
    label = std::make_shared<kit::Label>();
    label->setBackgroundColor(kit::Color::rgb(221, 23, 23));
    label->layer().cornerRadius = kDotSize / 2;
    label->setClipsToBounds(true);
    label->setBounds({0, 0, kDotSize, kDotSize});
    setBadgeLabel(button, label);
  }
  kit::Label* title = button.titleLabel();
  double titleWidth = title->frame().width();
  title->addSubview(label);
  label->setCenter({titleWidth + kDotSize / 2, -kDotSize / 2});
  button.setAssociatedObject(&kBadgeValueKey, std::move(*value));
}

std::shared_ptr<kit::Label> badgeLabel(kit::Button& button) {
  if (std::any* stored = button.associatedObject(&kBadgeLabelKey))
    if (auto* label = std::any_cast<std::shared_ptr<kit::Label>>(stored)) return *label;
  return nullptr;
}

void setBadgeLabel(kit::Button& button, std::shared_ptr<kit::Label> label) {
  button.setAssociatedObject(&kBadgeLabelKey, label ? std::any(std::move(label)) : std::any());
}

}  // namespace UIButton_BDWCategory
