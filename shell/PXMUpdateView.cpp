/*
 * Builds the prompt's views once, in the constructor, and ties them together by constraints; the
 * text arrives later with the model. Each accessor creates its view on the first call and returns
 * a raw pointer while the member keeps ownership, so loadView calls all of them before it uses the
 * members directly. The card's height is not set anywhere: it follows from the labels' text. Both
 * buttons take the prompt out of its superview, and the update button goes through the close
 * handler before it runs the stored block.
 */
#include "shell/PXMUpdateView.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutRelation;

// Sets a's attribute to b's attribute plus `constant`, so a negative constant places a's edge
// above or to the left of b's.
std::shared_ptr<kit::LayoutConstraint> equal(kit::View* a, LayoutAttribute aa, kit::View* b,
                                             LayoutAttribute ba, double constant) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, b, ba, 1, constant);
}

// Sets a size that depends on no other view, hence the null second item.
std::shared_ptr<kit::LayoutConstraint> fixed(kit::View* a, LayoutAttribute aa, double constant) {
  return kit::LayoutConstraint::make(a, aa, LayoutRelation::Equal, nullptr,
                                     LayoutAttribute::NotAnAttribute, 1, constant);
}

// The card picture's orange head and rounded foot, which keep their height.
const kit::EdgeInsets kCardCaps{96, 0, 16, 0};

const kit::Color kLabelGrey = kit::Color(127 / 255.0, 127 / 255.0, 127 / 255.0, 1);
const kit::Color kTitleGrey = kit::Color(242 / 255.0, 242 / 255.0, 242 / 255.0, 1);

}  // namespace

PXMUpdateView::PXMUpdateView(const kit::Rect& frame) : kit::View(frame) {
  loadView();
}

PXMUpdateView::~PXMUpdateView() = default;

void PXMUpdateView::loadView() {
  setBackgroundColor(kit::Color(0, 0, 0, 0.6));
  // Each part is made on its first access.
  backImgView();
  updateBtn();
  closeBtn();
  versionNumLabel();
  versionCntLabel();
  // The buttons are children of the prompt and not of the card, because both reach past the card's
  // edges; the labels lie inside the card and belong to it.
  addSubview(backImgView_);
  addSubview(updateBtn_);
  addSubview(closeBtn_);
  backImgView_->addSubview(versionNumLabel_);
  backImgView_->addSubview(versionCntLabel_);

  kit::View* card = backImgView_.get();
  kit::View* update = updateBtn_.get();
  kit::View* close = closeBtn_.get();
  kit::View* number = versionNumLabel_.get();
  kit::View* notes = versionCntLabel_.get();
  // The vertical chain gives the card its height: 87 above the version line, 8 between the labels,
  // 8 from the notes to the update button and 23.5 from that button's top to the card's foot, so
  // 126.5 plus the heights of both labels. The 23.5 is half of kUpdateButtonSize, which centres
  // the button on the edge. The close button reaches 18 above the card (half of 40, less 2), which
  // fits in kScreenMargin, as do the 23.5 below.
  addConstraints({
      equal(card, LayoutAttribute::CenterX, this, LayoutAttribute::CenterX, 0),
      equal(card, LayoutAttribute::CenterY, this, LayoutAttribute::CenterY, 0),
      fixed(card, LayoutAttribute::Width, card->frame().width()),
      equal(update, LayoutAttribute::CenterX, card, LayoutAttribute::CenterX, 0),
      equal(update, LayoutAttribute::Top, card, LayoutAttribute::Bottom, -23.5),
      fixed(update, LayoutAttribute::Width, kUpdateButtonSize),
      fixed(update, LayoutAttribute::Height, kUpdateButtonSize),
      equal(close, LayoutAttribute::CenterX, card, LayoutAttribute::Right, -2),
      equal(close, LayoutAttribute::CenterY, card, LayoutAttribute::Top, 2),
      fixed(close, LayoutAttribute::Width, kCloseButtonSize),
      fixed(close, LayoutAttribute::Height, kCloseButtonSize),
      equal(number, LayoutAttribute::Left, card, LayoutAttribute::Left, 22),
      equal(number, LayoutAttribute::Top, card, LayoutAttribute::Top, 87),
      equal(number, LayoutAttribute::Right, card, LayoutAttribute::Right, -22),
      equal(notes, LayoutAttribute::Left, number, LayoutAttribute::Left, 0),
      equal(notes, LayoutAttribute::Right, number, LayoutAttribute::Right, 0),
      equal(notes, LayoutAttribute::Top, number, LayoutAttribute::Bottom, 8),
      equal(notes, LayoutAttribute::Bottom, update, LayoutAttribute::Top, -8),
      // Long notes grow the card only as far as the screen lets the close button above it and
      // the update button below it stay on screen; the notes are cut there.
      kit::LayoutConstraint::make(card, LayoutAttribute::Top, LayoutRelation::GreaterThanOrEqual,
                                  this, LayoutAttribute::Top, 1, kScreenMargin),
      kit::LayoutConstraint::make(card, LayoutAttribute::Bottom, LayoutRelation::LessThanOrEqual,
                                  this, LayoutAttribute::Bottom, 1, -kScreenMargin),
  });
}

// A null model, or one without a version or notes, is accepted: the version line then keeps its
// fixed words with nothing after the "v", and the notes become empty.
void PXMUpdateView::setUpdateModel(std::shared_ptr<PXMUpdateModel> model) {
  updateModel_ = std::move(model);
  const std::string version =
      updateModel_ && updateModel_->version() ? *updateModel_->version() : "";
  // Room is counted in bytes, as the format holds multi-byte characters: the format, the version
  // and the closing zero. The two bytes of "%s" are replaced by the version, so the line fits at
  // any version length.
  std::vector<char> line(std::string(kVersionFormat).size() + version.size() + 1);
  std::snprintf(line.data(), line.size(), kVersionFormat, version.c_str());
  versionNumLabel()->setText(std::string(line.data()));
  versionCntLabel()->setText(updateModel_ && updateModel_->content() ? *updateModel_->content()
                                                                     : "");
}

void PXMUpdateView::clickUpdateBtn() {
  // The block may outlive the prompt's last owner: keep both until it has run.
  auto keep = shared_from_this();
  auto block = updateBlock_;
  // The prompt is off the screen before the block runs, so whatever the block shows does not
  // appear beneath it.
  clickClosebtn();
  if (block) block();
}

// Also the first half of the update button's action; on its own it leaves the stored block unrun.
void PXMUpdateView::clickClosebtn() {
  removeFromSuperview();
}

kit::ImageView* PXMUpdateView::backImgView() {
  if (!backImgView_) {
    backImgView_ = std::make_shared<kit::ImageView>();
    backImgView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // A card taller than its picture (long notes) stretches the white below the orange head
    // and keeps the head and the rounded foot as drawn.
    auto card = kit::Image::named("update_pic_bg");
    // A picture that cannot be found leaves `card` null, and resizing is skipped.
    if (card) card = card->resizable(kCardCaps, kit::ImageResizingMode::Stretch);
    backImgView_->setImage(card);
    backImgView_->setContentMode(kit::ContentMode::ScaleToFill);
    // Must follow setImage: loadView reads the resulting frame width and fixes the card's width to
    // it.
    backImgView_->sizeToFit();
  }
  return backImgView_.get();
}

kit::Button* PXMUpdateView::updateBtn() {
  if (!updateBtn_) {
    updateBtn_ = std::make_shared<kit::Button>(kit::Rect{});
    updateBtn_->setTranslatesAutoresizingMaskIntoConstraints(false);
    updateBtn_->setBackgroundImage(kit::Image::named("update_btn_nor"), kit::ControlState::Normal);
    updateBtn_->setBackgroundImage(kit::Image::named("update_btn_sel"),
                                   kit::ControlState::Highlighted);
    updateBtn_->setTitle(kUpdateTitle);
    // kUpdateTitle holds a line break, so its two halves need two lines.
    updateBtn_->titleLabel()->setNumberOfLines(2);
    updateBtn_->titleLabel()->setTextAlignment(kit::TextAlignment::Center);
    updateBtn_->setTitleColor(kTitleGrey);
    updateBtn_->titleLabel()->setFont(PXMFont::shareFont().updateBtnFont());
    updateBtn_->addTarget(this, &PXMUpdateView::clickUpdateBtn, kit::ControlEvent::TouchUpInside);
  }
  return updateBtn_.get();
}

kit::Button* PXMUpdateView::closeBtn() {
  if (!closeBtn_) {
    closeBtn_ = std::make_shared<kit::Button>(kit::Rect{});
    closeBtn_->setTranslatesAutoresizingMaskIntoConstraints(false);
    closeBtn_->setImage(kit::Image::named("update_close_nor"), kit::ControlState::Normal);
    closeBtn_->setImage(kit::Image::named("update_close_sel"), kit::ControlState::Highlighted);
    closeBtn_->addTarget(this, &PXMUpdateView::clickClosebtn, kit::ControlEvent::TouchUpInside);
  }
  return closeBtn_.get();
}

kit::Label* PXMUpdateView::versionNumLabel() {
  if (!versionNumLabel_) {
    versionNumLabel_ = std::make_shared<kit::Label>(kit::Rect{});
    versionNumLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    versionNumLabel_->setTextColor(kLabelGrey);
    // Zero sets no line limit: a long version text wraps and pushes the notes down.
    versionNumLabel_->setNumberOfLines(0);
    versionNumLabel_->setFont(PXMFont::shareFont().selectionGameGroupTitleFont());
  }
  return versionNumLabel_.get();
}

kit::Label* PXMUpdateView::versionCntLabel() {
  if (!versionCntLabel_) {
    versionCntLabel_ = std::make_shared<kit::Label>(kit::Rect{});
    versionCntLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    versionCntLabel_->setTextColor(kLabelGrey);
    versionCntLabel_->setFont(PXMFont::shareFont().selectionGameGroupTitleFont());
    // The card keeps to the screen, so the notes never show more lines than the screen holds:
    // with that limit, long notes are measured only as far as they can show.
    const kit::Font& font = versionCntLabel_->font();
    const double lineHeight = font.lineHeight() > 0 ? font.lineHeight() : 1;
    // The font has to be set before this, as the limit comes from its line height. With a screen
    // 667 high and lines of 20, 33.35 rounds up to 34 and the limit is 35. A line height of zero
    // counts as 1, which avoids a division by zero.
    versionCntLabel_->setNumberOfLines(
        int(std::ceil(kit::Screen::main().bounds().height() / lineHeight)) + 1);
  }
  return versionCntLabel_.get();
}
