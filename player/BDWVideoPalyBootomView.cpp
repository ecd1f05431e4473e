/*
 * Builds the bar once, then turns the times it is given into label texts and slider fractions, and
 * user actions into callbacks. The slider runs from 0 to 1, so positions are seconds divided by
 * the total, and a drag is turned back into seconds by multiplying. The total therefore comes
 * first: it sets the time format, the label width and the upper limit for the other times. The
 * buffer bar also depends on the elapsed time, so that is set before the loaded time. Setters
 * called by the screen change the display without running any callback; only control events do
 * that.
 */
#include "player/BDWVideoPalyBootomView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/LayoutConstraint.h"
#include "player/BDWVideoSlider.h"

namespace {

constexpr const char* kHoursWidest = "44:44:44";
constexpr const char* kMinutesWidest = "44:44";

// NaN has to be replaced before clamping, because its comparisons are all false and std::clamp
// would hand it straight back. Infinity passes through unchanged.
double orZero(double seconds) {
  return std::isnan(seconds) ? 0 : seconds;
}

std::shared_ptr<kit::Image> image(const char* name) {
  return kit::Image::named(name);
}

kit::Color grey(int level) {
  return kit::Color::rgb(level, level, level);
}

// The width of a time label: the widest time of the format in the font, fitted by a label,
// plus 2 points.
double timeLabelWidth(const kit::Font& font, bool hours) {
  kit::Label sample;
  sample.setFont(font);
  sample.setText(hours ? kHoursWidest : kMinutesWidest);
  sample.sizeToFit();
  return sample.frame().width() + 2;
}

}  // namespace

std::shared_ptr<BDWVideoPalyBootomView> BDWVideoPalyBootomView::videoPlayBootomView() {
  return std::make_shared<BDWVideoPalyBootomView>();
}

// setupUI comes first because the setters below use the parts it creates. The total precedes the
// other times, which are limited by it and formatted by its choice: a total of 0 selects minutes
// and seconds, so both labels end up as "00:00" instead of the longer text they were created with.
BDWVideoPalyBootomView::BDWVideoPalyBootomView() {
  setupUI();
  setReady(false);
  setSwitchNormal(true);
  setSliderChange(false);
  setTotalSeconds(0);
  setCurrentSeconds(0);
  setReusideSeconds(0);
  setLoadedSeconds(0);
}

BDWVideoPalyBootomView::~BDWVideoPalyBootomView() = default;

void BDWVideoPalyBootomView::setupUI() {
  using kit::ControlEvent::TouchUpInside;
  using kit::ControlState::Highlighted;
  using kit::ControlState::Normal;
  using kit::ControlState::Selected;
  const kit::Font timeFont = PXMFont::shareFont().videoPlayerTimeLabelFont();

  topLineView_ = std::make_shared<kit::View>();
  topLineView_->setBackgroundColor(kit::Color::patternImage(image("track_right_undo")));

  playButton_ = kit::Button::create();
  playButton_->setImage(image("player_p2_btn01"), Normal);
  playButton_->setImage(image("player_p2_btn02"), Selected);
  playButton_->sizeToFit();
  playButton_->addTarget(this, &BDWVideoPalyBootomView::playButtonClick, TouchUpInside);

  auto makeTimeLabel = [&](kit::TextAlignment alignment) {
    auto label = std::make_shared<kit::Label>();
    label->setFont(timeFont);
    label->setTextColor(grey(146));
    label->setText("00:00:00");
    label->setTextAlignment(alignment);
    return label;
  };
  currentTimeLabel_ = makeTimeLabel(kit::TextAlignment::Left);
  residueTimeLabel_ = makeTimeLabel(kit::TextAlignment::Right);

  progressSlider_ = std::make_shared<BDWVideoSlider>();
  // A range of 0 to 1 makes the slider's value the played fraction of the total, whatever the
  // video's length.
  progressSlider_->setMinimumValue(0);
  progressSlider_->setMaximumValue(1);
  progressSlider_->setBufferValue(0);
  // The value arrives once, when the finger lifts: that is when the player seeks.
  progressSlider_->setContinuous(false);
  progressSlider_->setMaximumTrackImage(image("track_right_undo"), Normal);
  progressSlider_->setMinimumTrackImage(image("track_left"), Normal);
  progressSlider_->setBufferImage(image("track_right"));
  progressSlider_->setThumbImage(image("player_p2_pro"), Normal);
  progressSlider_->addTarget(this, &BDWVideoPalyBootomView::sliderTouchDown,
                             kit::ControlEvent::TouchDown);
  // ValueChanged comes only once per gesture here, so the drag events, inside and outside the
  // slider, are what make the elapsed time follow the finger.
  progressSlider_->addTarget(
      this, &BDWVideoPalyBootomView::sliderValueChanging,
      kit::ControlEvent::TouchDragInside | kit::ControlEvent::TouchDragOutside);
  progressSlider_->addTarget(this, &BDWVideoPalyBootomView::sliderValueChanged,
                             kit::ControlEvent::ValueChanged);
  progressSlider_->addTarget(this, &BDWVideoPalyBootomView::sliderTouchEnded,
                             TouchUpInside | kit::ControlEvent::TouchUpOutside);

  normalSwitchBtn_ = kit::Button::create();
  normalSwitchBtn_->setImage(image("player_original_nor"), Normal);
  normalSwitchBtn_->setImage(image("player_3d_nor"), Selected);
  normalSwitchBtn_->addTarget(this, &BDWVideoPalyBootomView::normalSwitchButtonClick,
                              TouchUpInside);

  playModelBtn_ = kit::Button::create();
  playModelBtn_->setTitle("原片", Normal);
  playModelBtn_->titleLabel()->setFont(PXMFont::shareFont().videoPlayModelFont());
  playModelBtn_->layer().borderWidth = 1;
  playModelBtn_->layer().borderColor = grey(44);
  playModelBtn_->setTitleColor(grey(130), Normal);
  const kit::Color blue = kit::Color::rgb(72, 219, 255);
  playModelBtn_->setTitleColor(blue, Highlighted);
  playModelBtn_->setTitleColor(blue, Selected);
  playModelBtn_->addTarget(this, &BDWVideoPalyBootomView::playModelButtonClick, TouchUpInside);

  // The casts give the differently typed parts one element type for the list. shared_from_this
  // then recovers the shared ownership that addSubview is given, so each part must already be held
  // by a shared_ptr.
  for (kit::View* part : {topLineView_.get(), static_cast<kit::View*>(playButton_.get()),
                          static_cast<kit::View*>(currentTimeLabel_.get()),
                          static_cast<kit::View*>(progressSlider_.get()),
                          static_cast<kit::View*>(residueTimeLabel_.get()),
                          static_cast<kit::View*>(normalSwitchBtn_.get()),
                          static_cast<kit::View*>(playModelBtn_.get())}) {
    // The constraints below decide position and size; without this the autoresizing mask would add
    // its own.
    part->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(part->shared_from_this());
  }

  // Kept in a member because setTotalSeconds changes its constant later. It starts at the width
  // for minutes and seconds.
  timeLabelWithCons_ =
      currentTimeLabel_->widthAnchor().constraintEqualToConstant(timeLabelWidth(timeFont, false));
  // The only constraint here given its own priority, so this gap can yield when the fixed widths
  // leave too little room for the slider.
  auto sliderLeft =
      progressSlider_->leftAnchor().constraintEqualToAnchor(currentTimeLabel_->rightAnchor(), 9);
  sliderLeft->setPriority(999);
  // The parts form one chain from edge to edge, and the slider, having no width of its own, takes
  // what is left. With time labels of width w that is the bar's width minus 228 minus 2w: a bar
  // 628 wide with labels of 50 leaves 300. Changing any gap or button width changes the slider's
  // length.
  kit::LayoutConstraint::activate({
      topLineView_->leftAnchor().constraintEqualToAnchor(leftAnchor()),
      topLineView_->rightAnchor().constraintEqualToAnchor(rightAnchor()),
      topLineView_->topAnchor().constraintEqualToAnchor(topAnchor()),
      topLineView_->heightAnchor().constraintEqualToConstant(0.5),

      playButton_->leftAnchor().constraintEqualToAnchor(leftAnchor(), 10),
      playButton_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      playButton_->heightAnchor().constraintEqualToConstant(60),
      playButton_->widthAnchor().constraintEqualToAnchor(playButton_->heightAnchor()),

      currentTimeLabel_->leftAnchor().constraintEqualToAnchor(playButton_->rightAnchor()),
      currentTimeLabel_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      timeLabelWithCons_,

      sliderLeft,
      progressSlider_->rightAnchor().constraintEqualToAnchor(residueTimeLabel_->leftAnchor(), -9),
      progressSlider_->heightAnchor().constraintEqualToConstant(10),
      progressSlider_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),

      residueTimeLabel_->rightAnchor().constraintEqualToAnchor(normalSwitchBtn_->leftAnchor(), -10),
      residueTimeLabel_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
      residueTimeLabel_->widthAnchor().constraintEqualToAnchor(currentTimeLabel_->widthAnchor()),

      normalSwitchBtn_->widthAnchor().constraintEqualToConstant(50),
      normalSwitchBtn_->heightAnchor().constraintEqualToConstant(30),
      normalSwitchBtn_->rightAnchor().constraintEqualToAnchor(playModelBtn_->leftAnchor(), -10),
      normalSwitchBtn_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),

      playModelBtn_->widthAnchor().constraintEqualToConstant(50),
      playModelBtn_->heightAnchor().constraintEqualToConstant(30),
      playModelBtn_->rightAnchor().constraintEqualToAnchor(rightAnchor(), -20),
      playModelBtn_->centerYAnchor().constraintEqualToAnchor(centerYAnchor()),
  });
}

// --- State ---

void BDWVideoPalyBootomView::setReady(bool ready) {
  // Does not run the play callback, so the screen can report the player's state without it coming
  // back as a user request.
  ready_ = ready;
  playButton_->setSelected(!ready);
}

void BDWVideoPalyBootomView::setSwitchNormal(bool switchNormal) {
  switchNormal_ = switchNormal;
  using kit::ControlState::Highlighted;
  using kit::ControlState::Normal;
  // The look is changed by replacing the images for Normal and Highlighted; the button's selected
  // flag plays no part.
  normalSwitchBtn_->setImage(image(switchNormal ? "player_original_nor" : "player_3d_nor"), Normal);
  normalSwitchBtn_->setImage(image(switchNormal ? "player_original_sel" : "player_3d_sel"),
                             Highlighted);
}

// Until this is called the line shows the pattern image from setupUI while topLineColor() is
// empty.
void BDWVideoPalyBootomView::setTopLineColor(std::optional<kit::Color> color) {
  topLineColor_ = color;
  topLineView_->setBackgroundColor(std::move(color));
}

void BDWVideoPalyBootomView::setEnableNormalSwitchBtnWithSelected(bool selected) {
  normalSwitchBtn_->setEnabled(true);
  // `selected` is the opposite of switchNormal: true stores false and shows the 3D images. The
  // switch callback does not run.
  setSwitchNormal(!selected);
}

void BDWVideoPalyBootomView::setDisableNormalSwitchBtnWithSelected(bool selected) {
  normalSwitchBtn_->setEnabled(false);
  setSwitchNormal(!selected);
  normalSwitchBtn_->setImage(image(selected ? "player_3d_unable" : "player_original_unable"),
                             kit::ControlState::Disabled);
}

bool BDWVideoPalyBootomView::isSwitchEnable() const {
  return normalSwitchBtn_->isEnabled();
}

// --- Times ---

std::string BDWVideoPalyBootomView::timeStringWithSeconds(double seconds) const {
  // A point in time that many seconds after midnight, read on a 24-hour clock.
  constexpr long long kDay = 24 * 3600;
  // Casting infinity or NaN to an integer is undefined, so both become 0. Rounding is downwards,
  // also below zero: -0.5 becomes -1.
  long long s = std::isfinite(seconds) ? static_cast<long long>(std::floor(seconds)) : 0;
  // The remainder of a negative number is negative in C++, so a day is added before the second
  // remainder. -1 gives 86399, read as 23:59:59, and 90000 gives 3600, read as 01:00:00.
  s = ((s % kDay) + kDay) % kDay;
  char text[16];
  // The short format drops whole hours: 3725 seconds is "01:02:05" with hours and "02:05" without.
  // After the wrap each field has two digits, so the longest text is 8 characters and fits the
  // buffer.
  if (showsHours_)
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60 % 60, s % 60);
  return text;
}

void BDWVideoPalyBootomView::setTotalSeconds(double totalSeconds) {
  // The elapsed and remaining times are not limited or formatted anew here; their texts and the
  // thumb follow when their own setters are next called.
  totalSeconds_ = orZero(totalSeconds);
  // Exactly 3600 already shows hours, while 3599 still reads "59:59". This must be set before the
  // width is measured below.
  showsHours_ = totalSeconds_ >= 3600;
  // Both labels take the width of the widest time of the format, so that the slider keeps
  // its place while the times change.
  timeLabelWithCons_->setConstant(timeLabelWidth(residueTimeLabel_->font(), showsHours_));
  setNeedsLayout();
}

void BDWVideoPalyBootomView::setCurrentSeconds(double currentSeconds) {
  // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow,
  // should the total be negative. With a total of 120, 150 is stored as 120 and puts the thumb at
  // 1.
  currentSeconds_ = std::clamp(orZero(currentSeconds), 0.0, std::max(0.0, totalSeconds_));
  currentTimeLabel_->setText(timeStringWithSeconds(currentSeconds_));
  // The test on the total avoids dividing by zero before a length is known; the thumb then sits at
  // 0.
  if (!sliderChange_)
    progressSlider_->setValue(totalSeconds_ > 0 ? currentSeconds_ / totalSeconds_ : 0);
}

void BDWVideoPalyBootomView::setReusideSeconds(double reusideSeconds) {
  // The raw value is stored, even NaN; only the text below uses the limited one.
  reusideSeconds_ = reusideSeconds;
  residueTimeLabel_->setText(
      timeStringWithSeconds(std::clamp(orZero(reusideSeconds), 0.0, std::max(0.0, totalSeconds_))));
}

void BDWVideoPalyBootomView::setLoadedSeconds(double loadedSeconds) {
  loadedSeconds_ = orZero(loadedSeconds);
  // The slider draws its buffer bar from the thumb to this value. With a total of 100 and 40
  // elapsed, 70 loaded gives 0.7 and a bar over 0.3 of the width; 30 loaded is raised to 0.4 and
  // gives an empty bar.
  if (!sliderChange_)
    progressSlider_->setBufferValue(
        totalSeconds_ > 0 ? std::max(loadedSeconds_, currentSeconds_) / totalSeconds_ : 0);
}

// --- Actions ---

void BDWVideoPalyBootomView::playButtonClick() {
  // The flip comes first, so the callback gets the wanted state: a tap while playing selects the
  // button and passes false. ready_ keeps its value until setReady is called.
  playButton_->setSelected(!playButton_->isSelected());
  if (playButtonClickBlock_) playButtonClickBlock_(!playButton_->isSelected());
}

void BDWVideoPalyBootomView::playModelButtonClick() {
  playModelBtn_->setSelected(!playModelBtn_->isSelected());
  // The border stays grey in both states; selection shows in the title colour.
  playModelBtn_->layer().borderColor = grey(44);
  if (changeModelButtonClickBlock_) changeModelButtonClickBlock_(playModelBtn_.get());
}

void BDWVideoPalyBootomView::normalSwitchButtonClick() {
  // Flipped before the callback, so isSwitchNormal() already agrees with the value passed.
  setSwitchNormal(!switchNormal_);
  if (normalSwitchBlock_) normalSwitchBlock_(switchNormal_);
}

void BDWVideoPalyBootomView::sliderTouchDown() {
  // None of the slider handlers touches sliderChange_. Holding back time updates during a drag is
  // left to whoever calls setSliderChange.
  if (ready_) setReady(false);
  if (sliderWillChangeValueBlock_) sliderWillChangeValueBlock_(progressSlider_.get());
}

void BDWVideoPalyBootomView::sliderValueChanging() {
  const double value = progressSlider_->value();
  // Runs before the elapsed time is updated, so currentSeconds() still gives the previous position
  // inside the callback. A value of 0.25 with a total of 200 then stores 50.
  if (sliderChangeValueBlock_) sliderChangeValueBlock_(value);
  setCurrentSeconds(totalSeconds_ * value);
}

void BDWVideoPalyBootomView::sliderValueChanged() {
  // Passes the slider rather than seconds: its value() is a fraction to be multiplied by the
  // total.
  if (sliderDidChangeValueBlock_) sliderDidChangeValueBlock_(progressSlider_.get());
}

void BDWVideoPalyBootomView::sliderTouchEnded() {
  if (sliderEndChangeValueBlock_) sliderEndChangeValueBlock_(progressSlider_.get());
}
