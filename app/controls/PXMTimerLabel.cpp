/*
 * Shows a running or remaining time as text. The time is worked out from the clock, as counted_
 * plus the time since runStart_, so late or missed ticks add no error; a tick only refreshes the
 * text and checks for the end. timer_ doubles as the running state: start() sets it, and pause()
 * folds the current run into counted_ before clearing it.
 */
#include "app/controls/PXMTimerLabel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"

namespace {

std::string twoDigits(long long value) {
  // Values above 99 keep all their digits, and the buffer is large enough for any long long.
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", value);
  return text;
}

void replaceAll(std::string& text, const std::string& token, const std::string& value) {
  for (size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
}

}  // namespace

PXMTimerLabel::PXMTimerLabel(const kit::Rect& frame, PXMTimerLabelType timerType)
    : kit::Label(frame), timerType_(timerType) {
  updateText();
}

PXMTimerLabel::~PXMTimerLabel() {
  if (timer_) timer_->invalidate();
}

void PXMTimerLabel::setTimerType(PXMTimerLabelType type) {
  timerType_ = type;
  updateText();
}

void PXMTimerLabel::setTimeFormat(const std::string& format) {
  timeFormat_ = format.empty() ? kDefaultFormat : format;
  updateText();
}

void PXMTimerLabel::setCountDownTime(double seconds) {
  countDownTime_ = std::max(0.0, seconds);
  // While counting, the next tick picks up the new time.
  if (!isCounting()) updateText();
}

void PXMTimerLabel::start() {
  if (isCounting()) return;
  // A countdown with nothing left does not start; it needs reset() or a longer time first.
  if (timerType_ == PXMTimerLabelType::Timer && getTimeRemaining() <= 0) return;
  runStart_ = kit::clock().now();
  kit::Weak<PXMTimerLabel> weak(this);
  timer_ = kit::Timer::scheduled(kTickInterval, true, [weak](kit::Timer&) {
    if (PXMTimerLabel* self = weak.get()) self->tick();
  });
  updateText();
}

void PXMTimerLabel::pause() {
  if (!isCounting()) return;
  // Has to come before timer_ is cleared, because getTimeCounted() adds the current run only while
  // counting.
  counted_ = getTimeCounted();
  timer_->invalidate();
  timer_.reset();
}

void PXMTimerLabel::reset() {
  counted_ = 0;
  // A run in progress counts on from this moment; when stopped, start() sets the value again.
  runStart_ = kit::clock().now();
  updateText();
}

double PXMTimerLabel::getTimeCounted() const {
  double counted = counted_;
  if (isCounting()) counted += kit::clock().now() - runStart_;
  // A tick that comes at 60.07 of a 60 second countdown still counts as 60.
  if (timerType_ == PXMTimerLabelType::Timer) counted = std::min(counted, countDownTime_);
  return counted;
}

double PXMTimerLabel::getTimeRemaining() const {
  if (timerType_ != PXMTimerLabelType::Timer) return 0;
  return std::max(0.0, countDownTime_ - getTimeCounted());
}

double PXMTimerLabel::shownTime() const {
  // The small margin absorbs floating-point error: 59.0000000001 seconds left shows as 59, not 60,
  // while 58.2 still shows as 59.
  if (timerType_ == PXMTimerLabelType::Timer) return std::ceil(getTimeRemaining() - 1e-9);
  return std::floor(getTimeCounted() + 1e-9);
}

std::string PXMTimerLabel::textForTime(double seconds) const {
  long long total = std::llround(std::max(0.0, seconds));
  const bool hours = timeFormat_.find("HH") != std::string::npos;
  const bool minutes = timeFormat_.find("mm") != std::string::npos;
  long long h = 0, m = 0, s = total;
  // Larger units are taken out first: 3725 seconds read "01:02:05" as HH:mm:ss but "62:05" as
  // mm:ss.
  if (hours) {
    h = s / 3600;
    s %= 3600;
  }
  if (minutes) {
    m = s / 60;
    s %= 60;
  } else if (hours) {
    // No minutes in the format: the seconds carry what the hours leave.
  }
  std::string text = timeFormat_;
  replaceAll(text, "HH", twoDigits(h));
  replaceAll(text, "mm", twoDigits(m));
  replaceAll(text, "ss", twoDigits(s));
  return text;
}

void PXMTimerLabel::updateText() {
  const std::string next = textForTime(shownTime());
  // Ticks come more often than the shown second changes, so most of them end here without a
  // delegate call.
  if (next == text()) return;
  setText(next);
  if (isCounting())
    if (auto* d = delegate_.get())
      d->timerLabel(this,
                    timerType_ == PXMTimerLabelType::Timer ? getTimeRemaining() : getTimeCounted(),
                    timerType_);
}

void PXMTimerLabel::tick() {
  // Runs before the pause so that the delegate still hears of the final change to zero.
  updateText();
  if (timerType_ == PXMTimerLabelType::Timer && getTimeRemaining() <= 0) {
    pause();
    if (auto* d = delegate_.get()) d->timerLabel(this, countDownTime_);
  }
}

void PXMTimerLabel::willMoveToSuperview(kit::View* superview) {
  kit::Label::willMoveToSuperview(superview);
  if (!superview) pause();
}
