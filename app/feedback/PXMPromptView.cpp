#include "app/feedback/PXMPromptView.h"

#include <map>
#include <string>

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

PXMPromptView::PXMPromptView() { setupUI(); }

PXMPromptView::PXMPromptView(const kit::Rect& frame) : kit::View(frame) { setupUI(); }

PXMPromptView::~PXMPromptView() = default;

void PXMPromptView::setupUI() {
  setUserInteractionEnabled(true);
  auto tap = std::make_shared<kit::TapGestureRecognizer>();
  tap->addTarget([this](kit::GestureRecognizer&) { clickButton(); }, this);
  addGestureRecognizer(tap);
  setBackgroundColor(kit::Color::whiteColor());
  arrowheadBtn();
  sortLabel();
  bottomImageView();
  addSubview(arrowheadBtn_);
  addSubview(sortLabel_);
  addSubview(bottomImageView_);
}

void PXMPromptView::setTitle(const std::string& title) {
  title_ = title;
  sortLabel()->setText(title);
}

kit::Label* PXMPromptView::sortLabel() {
  if (!sortLabel_) {
    sortLabel_ = std::make_shared<kit::Label>(kit::Rect{});
    sortLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    sortLabel_->setFont(PXMFont::shareFont().videoSecondFont());
    sortLabel_->setTextColor(kit::Color::rgb(254, 126, 0));
    sortLabel_->setTextAlignment(kit::TextAlignment::Left);
  }
  return sortLabel_.get();
}

kit::Button* PXMPromptView::arrowheadBtn() {
  if (!arrowheadBtn_) {
    arrowheadBtn_ = std::make_shared<kit::Button>(kit::Rect{});
    arrowheadBtn_->setTranslatesAutoresizingMaskIntoConstraints(false);
    arrowheadBtn_->setImage(kit::Image::named("video_btn_unfold"));
    arrowheadBtn_->addTarget(this, &PXMPromptView::clickButton, kit::ControlEvent::TouchUpInside);
    arrowheadBtn_->setAdjustsImageWhenHighlighted(false);
    arrowheadBtn_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
  }
  return arrowheadBtn_.get();
}

kit::ImageView* PXMPromptView::bottomImageView() {
  if (!bottomImageView_) {
    bottomImageView_ = std::make_shared<kit::ImageView>();
    bottomImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (auto strip = kit::Image::named("vedio_pic_bg"))
      bottomImageView_->setImage(strip->resizable({0, 0, 1, 1}, kit::ImageResizingMode::Tile));
  }
  return bottomImageView_.get();
}

void PXMPromptView::clickButton() {
  if (PXMPromptViewDelegate* d = delegate_.get()) d->clickPromptView();
}

// The constraints go in before the superclass's layout solves them, so that the first pass
// already places the parts.
void PXMPromptView::layoutSubviews() {
  if (!constraintsInstalled_) installConstraints();
  kit::View::layoutSubviews();
}

void PXMPromptView::installConstraints() {
  constraintsInstalled_ = true;
  const std::map<std::string, kit::View*> views = {{"_sortLabel", sortLabel()},
                                                   {"_arrowheadBtn", arrowheadBtn()},
                                                   {"_bottomImageView", bottomImageView()}};
  for (const char* format : {"H:|-13-[_sortLabel(==100)]", "V:|[_sortLabel]|",
                             "H:[_arrowheadBtn(==50)]-10-|", "V:|[_arrowheadBtn]|",
                             "H:|[_bottomImageView]|"})
    addConstraints(kit::LayoutConstraint::visualFormat(format, {}, views));
  addConstraints({
      kit::LayoutConstraint::make(bottomImageView(), kit::LayoutAttribute::Top,
                                  kit::LayoutRelation::Equal, this, kit::LayoutAttribute::Bottom, 1, 0),
      kit::LayoutConstraint::make(bottomImageView(), kit::LayoutAttribute::Height,
                                  kit::LayoutRelation::Equal, nullptr,
                                  kit::LayoutAttribute::NotAnAttribute, 1, 3),
  });
}
