/*
 * Builds the top bar in its constructor and afterwards only passes on names, colours and taps.
 * Constraints place the buttons and the line inside the bar, while the status strip lies outside
 * it and gets its frame by hand in each layout pass. A tap on the back button goes to the delegate
 * and then to the callback; the reset button has a callback only.
 */
#include "player/BDWVideoPlayTopView.h"

#include "kit/render/Font.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {
constexpr double kStatusBarHeight = 20;
}

std::shared_ptr<BDWVideoPlayTopView> BDWVideoPlayTopView::videoPlayTopView() {
  return std::make_shared<BDWVideoPlayTopView>();
}

BDWVideoPlayTopView::BDWVideoPlayTopView() {
  using kit::ControlEvent::TouchUpInside;
  // The strip lies above the bar, outside its bounds; layoutSubviews places it.
  statusView_ = std::make_shared<kit::View>();
  // Copies the bar's present colour; later changes reach the strip through the setBackgroundColor
  // override.
  statusView_->setBackgroundColor(backgroundColor());
  addSubview(statusView_);

  backButton_ = kit::Button::create();
  backButton_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  backButton_->setImage(kit::Image::named("player_p1_btn_1"));
  backButton_->setTitleColor(kit::Color::rgb(168, 168, 168));
  backButton_->titleLabel()->setFont(kit::Font::systemFont(15));
  // The opposite insets shift the title without narrowing its space.
  backButton_->setTitleEdgeInsets({0, 8, 0, -8});  // the title 8 points right of the arrow
  backButton_->addTarget(this, &BDWVideoPlayTopView::backButtonClick, TouchUpInside);

  resetButton_ = kit::Button::create();
  resetButton_->setImage(kit::Image::named("player_restore"));
  resetButton_->addTarget(this, &BDWVideoPlayTopView::resetButtonClick, TouchUpInside);

  bootomLineView_ = std::make_shared<kit::View>();
  bootomLineView_->setBackgroundColor(
      kit::Color::patternImage(kit::Image::named("track_right_undo")));

  // statusView_ is left out because it is placed by frame; with the mask translation off it would
  // need constraints of its own.
  for (kit::View* part : {static_cast<kit::View*>(backButton_.get()),
                          static_cast<kit::View*>(resetButton_.get()), bootomLineView_.get()}) {
    part->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(part->shared_from_this());
  }
  kit::LayoutConstraint::activate({
      backButton_->leftAnchor().constraintEqualToAnchor(leftAnchor(), 8),
      backButton_->topAnchor().constraintEqualToAnchor(topAnchor()),
      backButton_->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
      backButton_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      backButton_->widthAnchor().constraintEqualToConstant(200),

      resetButton_->rightAnchor().constraintEqualToAnchor(rightAnchor(), -10),
      resetButton_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),

      bootomLineView_->leftAnchor().constraintEqualToAnchor(leftAnchor()),
      bootomLineView_->rightAnchor().constraintEqualToAnchor(rightAnchor()),
      bootomLineView_->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
      bootomLineView_->heightAnchor().constraintEqualToConstant(0.5),
  });
}

BDWVideoPlayTopView::~BDWVideoPlayTopView() = default;

void BDWVideoPlayTopView::setVideoName(const std::string& videoName) {
  videoName_ = videoName;
  backButton_->setTitle(videoName_, kit::ControlState::Normal);
}

void BDWVideoPlayTopView::setVideoNameAttribute(const kit::TextAttributes& attributes) {
  // An attribute that is not given leaves the present font or colour in place, so the two can be
  // set in separate calls.
  if (attributes.font) backButton_->titleLabel()->setFont(*attributes.font);
  if (attributes.foregroundColor)
    backButton_->setTitleColor(*attributes.foregroundColor, kit::ControlState::Normal);
}

void BDWVideoPlayTopView::setBootomLineColor(std::optional<kit::Color> color) {
  // The getter returns only what was set here; it is empty while the line still shows its initial
  // pattern image.
  bootomLineColor_ = color;
  bootomLineView_->setBackgroundColor(std::move(color));
}

void BDWVideoPlayTopView::setBackgroundColor(std::optional<kit::Color> color) {
  kit::View::setBackgroundColor(color);
  // The strip exists only once the constructor has made it, hence the test. The base call above
  // takes a copy, so the colour can be moved here.
  if (statusView_) statusView_->setBackgroundColor(std::move(color));
}

void BDWVideoPlayTopView::layoutSubviews() {
  kit::View::layoutSubviews();
  // The negative y puts the strip from -20 to 0, directly above the bar. Its width comes from the
  // bounds, so it has to be set again whenever the bar is resized.
  statusView_->setFrame({0, -kStatusBarHeight, bounds().width(), kStatusBarHeight});
}

void BDWVideoPlayTopView::backButtonClick() {
  // The delegate is held weakly, so it is fetched and tested at each tap. The callback below runs
  // whether or not there is one.
  if (auto* listener = delegate_.get()) listener->videoPlayTopViewDidClickBackButton(this);
  if (backButtonClicBlock_) backButtonClicBlock_();
}

void BDWVideoPlayTopView::resetButtonClick() {
  if (resetButtonBlock_) resetButtonBlock_();
}
