/*
 * Builds the placeholder row from code: a grey line pinned to the top and sides, and a tip centred
 * in the content view. The constructor makes the views and constraints, and loadFromNib then runs
 * awakeFromNib, which thins the line. A cell made by the constructor alone keeps the thicker line
 * until awakeFromNib is called. The two steps share the line's height constraint through a weak
 * reference.
 */
#include "app/base/PXMEmptyTableViewCell.h"

#include <utility>

#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutRelation;

// Ties an attribute of `a` to the same attribute of `b` with multiplier 1, so the default constant
// of 0 makes the two edges or centres coincide.
std::shared_ptr<kit::LayoutConstraint> pin(kit::View* a, LayoutAttribute attribute, kit::View* b,
                                           double constant = 0) {
  return kit::LayoutConstraint::make(a, attribute, LayoutRelation::Equal, b, attribute, 1,
                                     constant);
}

}  // namespace

std::shared_ptr<PXMEmptyTableViewCell> PXMEmptyTableViewCell::loadFromNib(
    std::string reuseIdentifier) {
  auto cell = std::make_shared<PXMEmptyTableViewCell>(std::move(reuseIdentifier));
  cell->awakeFromNib();
  return cell;
}

// Follows the screen's width, not the text: a screen 375 points wide gives 0.48 * 375 = 180
// points.
double PXMEmptyTableViewCell::rowHeight() {
  return 0.48 * kit::Screen::main().bounds().width();
}

// The row's layout: on white, a grey line along the top (one point high until the
// cell is awoken) and the tip centred below it.
PXMEmptyTableViewCell::PXMEmptyTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  setBackgroundColor(kit::Color::whiteColor());
  kit::View* content = contentView();

  lineView_ = kit::make<kit::View>();
  lineView_->setBackgroundColor(kit::Color::rgb(221, 221, 221));
  tipLabel_ = kit::make<kit::Label>();
  tipLabel_->setText(kTipText);
  tipLabel_->setFont(kit::Font::systemFont(14));
  tipLabel_->setTextColor(kit::Color::rgb(173, 173, 173));
  tipLabel_->setTextAlignment(kit::TextAlignment::Center);
  for (const auto& v : {lineView_, std::shared_ptr<kit::View>(tipLabel_)}) {
    // Otherwise the autoresizing mask would become constraints that compete with the ones added
    // below.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  auto height =
      kit::LayoutConstraint::make(lineView_.get(), LayoutAttribute::Height, LayoutRelation::Equal,
                                  nullptr, LayoutAttribute::NotAnAttribute, 1, 1);
  lineView_->addConstraints({height});
  // Kept so that awakeFromNib can change the constant in place instead of replacing the
  // constraint.
  lineHeight_ = height;
  content->addConstraints({
      pin(lineView_.get(), LayoutAttribute::Top, content),
      pin(lineView_.get(), LayoutAttribute::Left, content),
      pin(lineView_.get(), LayoutAttribute::Right, content),
      pin(tipLabel_.get(), LayoutAttribute::CenterX, content),
      pin(tipLabel_.get(), LayoutAttribute::CenterY, content),
  });
}

PXMEmptyTableViewCell::~PXMEmptyTableViewCell() = default;

void PXMEmptyTableViewCell::awakeFromNib() {
  // Goes from 1 to 0.5 point; with no constraint behind the weak reference, the height stays as it
  // is.
  if (kit::LayoutConstraint* line = lineHeight_.get()) line->setConstant(kLineHeight);
}
