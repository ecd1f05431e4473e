#include "kit/ui/TableViewHeaderFooterView.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/Label.h"

namespace kit {

namespace {
constexpr double kMargin = 15;
}

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 28}), reuseIdentifier_(std::move(reuseIdentifier)) {
  contentView_ = make<View>(bounds());
  contentView_->setOpaque(false);
  addSubview(contentView_);
  applyRole();
}

TableViewHeaderFooterView::~TableViewHeaderFooterView() = default;

Label* TableViewHeaderFooterView::textLabel() {
  if (!textLabel_) {
    textLabel_ = make<Label>();
    contentView_->addSubview(textLabel_);
    applyRole();
    setNeedsLayout();
  }
  return textLabel_.get();
}

Label* TableViewHeaderFooterView::detailTextLabel() {
  if (!detailTextLabel_) {
    detailTextLabel_ = make<Label>();
    detailTextLabel_->setFont(Font::systemFont(12));
    detailTextLabel_->setTextColor(Color::rgb(109, 109, 114));
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_.get();
}

void TableViewHeaderFooterView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) insertSubview(backgroundView_, 0);
  applyRole();
  setNeedsLayout();
}

void TableViewHeaderFooterView::setRole(Role role) {
  if (role == role_) return;
  role_ = role;
  applyRole();
  setNeedsLayout();
}

void TableViewHeaderFooterView::applyRole() {
  bool plain = role_ == Role::PlainHeader || role_ == Role::PlainFooter;
  // Plain sections get a light grey bar unless the view has its own background.
  if (plain && !backgroundView_) {
    if (!plainBackground_) {
      plainBackground_ = make<View>(bounds());
      plainBackground_->setBackgroundColor(plainBackgroundColor());
      plainBackground_->setUserInteractionEnabled(false);
    }
    if (plainBackground_->superview() != this) insertSubview(plainBackground_, 0);
  } else if (plainBackground_) {
    plainBackground_->removeFromSuperview();
  }
  if (textLabel_) {
    if (plain) {
      textLabel_->setFont(Font::systemFont(15, FontWeight::Semibold));
      textLabel_->setTextColor(Color::rgb(40, 40, 40));
    } else {
      textLabel_->setFont(Font::systemFont(13));
      textLabel_->setTextColor(Color::rgb(109, 109, 114));
      textLabel_->setNumberOfLines(0);
    }
  }
}

void TableViewHeaderFooterView::layoutSubviews() {
  View::layoutSubviews();
  Rect b = bounds();
  if (backgroundView_) backgroundView_->setFrame(b);
  if (plainBackground_ && plainBackground_->superview() == this) plainBackground_->setFrame(b);
  contentView_->setFrame(b);
  if (!textLabel_) return;
  double width = std::max(0.0, b.width() - 2 * kMargin);
  Size t = textLabel_->sizeThatFits({width, 0});
  double h = std::min(t.height, b.height());
  switch (role_) {
    case Role::PlainHeader:
    case Role::PlainFooter: textLabel_->setFrame(Rect{kMargin, std::round((b.height() - h) / 2), width, h}); break;
    case Role::GroupedHeader: textLabel_->setFrame(Rect{kMargin, std::max(0.0, b.height() - 7 - h), width, h}); break;
    case Role::GroupedFooter: textLabel_->setFrame(Rect{kMargin, std::min(8.0, std::max(0.0, b.height() - h)), width, h}); break;
  }
  if (detailTextLabel_) {
    Size d = detailTextLabel_->sizeThatFits({width, 0});
    detailTextLabel_->setFrame(Rect{b.width() - kMargin - std::min(width, d.width), textLabel_->frame().y(),
                                    std::min(width, d.width), d.height});
  }
}

}  // namespace kit
