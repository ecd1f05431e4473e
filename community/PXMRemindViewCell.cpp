#include "community/PXMRemindViewCell.h"

#include "util/PXMFont.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

PXMRemindViewCell::PXMRemindViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  contentView()->setBackgroundColor(kit::Color::clear());
  kit::Label* label = contentLabel();
  const std::map<std::string, kit::View*> views{{"_contentLabel", label}};
  for (const char* format : {"H:|-9-[_contentLabel]-9-|", "V:|[_contentLabel]|"})
    kit::LayoutConstraint::activate(kit::LayoutConstraint::visualFormat(format, {}, views));
}

PXMRemindViewCell::~PXMRemindViewCell() = default;

kit::Label* PXMRemindViewCell::contentLabel() {
  if (!contentLabel_) {
    contentLabel_ = std::make_shared<kit::Label>();
    contentLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    contentLabel_->setTextAlignment(kit::TextAlignment::Center);
    contentLabel_->setBackgroundColor(kit::Color::clear());
    contentLabel_->setFont(PXMFont::shareFont().selectionMoviePicTopTitleFont());
    contentLabel_->setNumberOfLines(2);
    contentLabel_->setTextColor(kit::Color::rgb(184, 184, 184));
    contentLabel_->setText(kText);
    contentView()->addSubview(contentLabel_);
  }
  return contentLabel_.get();
}
