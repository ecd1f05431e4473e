#include "account/PXMPromptCell.h"

#include <algorithm>

#include "app/util/CoBaseUtils.h"
#include "kit/core/Settings.h"
#include "kit/render/Font.h"
#include "kit/ui/Label.h"

std::shared_ptr<PXMPromptCell> PXMPromptCell::loadFromNib(const std::string& reuseIdentifier) {
  auto cell = std::make_shared<PXMPromptCell>(reuseIdentifier);
  cell->awakeFromNib();
  return cell;
}

std::string PXMPromptCell::promptText() {
  return std::string(kPromptText) + "(QQ群:" + kit::Settings::shared().string(kGroupSetting) + ")";
}

PXMPromptCell::PXMPromptCell(const std::string& reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  promptLabel_ = std::make_shared<kit::Label>();
  promptLabel_->setTextAlignment(kit::TextAlignment::Center);
  promptLabel_->setTextColor(kit::Color::rgb(127, 127, 127));
  contentView()->addSubview(promptLabel_);
}

PXMPromptCell::~PXMPromptCell() = default;

void PXMPromptCell::awakeFromNib() {
  promptLabel_->layer().borderWidth = 0.5;
  promptLabel_->layer().borderColor = kit::Color::rgb(232, 232, 232);
  promptLabel_->setText(promptText());
  promptLabel_->setFont(kit::Font::systemFont(CoBaseUtils::isiPhone5() ? 12 : 14));
}

void PXMPromptCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  const kit::Rect b = contentView()->bounds();
  promptLabel_->setFrame({15, 0, std::max(0.0, b.width() - 30), b.height()});
}
