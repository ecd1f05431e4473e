#include "downloads/PXMFlyScreenCell.h"

#include <utility>

#include "downloads/FlyUDPData.h"
#include "kit/render/Font.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

std::shared_ptr<PXMFlyScreenCell> PXMFlyScreenCell::loadFromNib(std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMFlyScreenCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

// The row's layout: the address in dark grey, 15 points in from the left, filling
// the row's height.
PXMFlyScreenCell::PXMFlyScreenCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  ipLabel_ = std::make_shared<kit::Label>();
  ipLabel_->setFont(kit::Font::systemFont(15));
  ipLabel_->setTextColor(kit::Color::rgb(55, 55, 55));
  ipLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  kit::View* content = contentView();
  content->addSubview(ipLabel_);
  kit::LayoutConstraint::activate({
      ipLabel_->leftAnchor().constraintEqualToAnchor(content->leftAnchor(), 15),
      ipLabel_->rightAnchor().constraintEqualToAnchor(content->rightAnchor(), -15),
      ipLabel_->topAnchor().constraintEqualToAnchor(content->topAnchor()),
      ipLabel_->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor()),
  });
}

PXMFlyScreenCell::~PXMFlyScreenCell() = default;

void PXMFlyScreenCell::awakeFromNib() {
  setSelectionStyle(kit::TableViewCellSelectionStyle::Default);
  auto selected = std::make_shared<kit::View>(bounds());
  selected->setBackgroundColor(kit::Color::rgb(225, 237, 255, 1));
  setSelectedBackgroundView(selected);
}

void PXMFlyScreenCell::setDataModel(std::shared_ptr<FlyUDPData> dataModel) {
  dataModel_ = std::move(dataModel);
  if (dataModel_) ipLabel_->setText(dataModel_->address());
}
