#include "app/controls/SortView.h"

#include <map>

#include "util/PXMFont.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"

namespace {
const kit::Color kAccentOrange = kit::Color::rgb(254, 126, 0);
const kit::Color kTitleColor = kit::Color::rgb(55, 55, 55);
}  // namespace

std::shared_ptr<SortView> SortView::sortView_Y(double y, const std::string& title) {
  auto view = std::make_shared<SortView>(kit::Rect{0, y, kit::Screen::main().bounds().width(), kHeight});
  view->setTitle(title);
  view->setBarColor(kAccentOrange);
  return view;
}

SortView::SortView() = default;

SortView::SortView(const kit::Rect& frame) : kit::View(frame) {}

SortView::~SortView() = default;

const std::shared_ptr<kit::View>& SortView::barView() {
  if (!barView_) {
    barView_ = std::make_shared<kit::View>();
    barView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    barView_->setBackgroundColor(barColor_);
  }
  return barView_;
}

const std::shared_ptr<kit::Label>& SortView::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<kit::Label>();
    titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    titleLabel_->setText(title_);
    titleLabel_->setTextColor(kTitleColor);
    titleLabel_->setFont(PXMFont::shareFont().playGameHeadTitleFont());
  }
  return titleLabel_;
}

void SortView::willMoveToWindow(kit::Window* window) {
  kit::View::willMoveToWindow(window);
  loadSubviews();
}

void SortView::loadSubviews() {
  addSubview(barView());
  addSubview(titleLabel());
  for (auto& c : installed_) removeConstraint(c.get());
  installed_.clear();
  const std::map<std::string, kit::View*> views{{"_barView", barView_.get()}, {"_titleLabel", titleLabel_.get()}};
  for (const char* format : {"H:|-10-[_barView(barWidth)]-5-[_titleLabel]", "V:|[_barView]|", "V:|[_titleLabel]|"}) {
    auto made = kit::LayoutConstraint::visualFormat(format, {{"barWidth", kBarWidth}}, views);
    installed_.insert(installed_.end(), made.begin(), made.end());
  }
  addConstraints(installed_);
}
