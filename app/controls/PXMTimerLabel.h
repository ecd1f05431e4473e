#pragma once

#include <memory>
#include <string>

#include "kit/core/Object.h"
#include "kit/ui/Label.h"

namespace kit {
class Timer;
}

class PXMTimerLabel;

// What a timer label counts: up from zero, or down from a given number of seconds.
enum class PXMTimerLabelType { Stopwatch, Timer };

// What a timer label tells its delegate: every change of the time it shows, and the end of a
// countdown. Both overloads have empty defaults.
class PXMTimerLabelDelegate {
 public:
  virtual ~PXMTimerLabelDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  // The time shown changed: `countingTo` is the seconds left (counting down) or passed.
  virtual void timerLabel(PXMTimerLabel* label, double countingTo, PXMTimerLabelType timertype) {
    (void)label, (void)countingTo, (void)timertype;
  }
  // A countdown reached zero; `finshedCountDownTimerWithTime` is the time it started from.
  virtual void timerLabel(PXMTimerLabel* label, double finshedCountDownTimerWithTime) {
    (void)label, (void)finshedCountDownTimerWithTime;
  }
};
inline PXMTimerLabelDelegate::~PXMTimerLabelDelegate() = default;

// A label that counts seconds on the kit clock and shows them through a time format: "HH",
// "mm" and "ss" stand for the hours, minutes and seconds, two digits each ("ss秒后重新获取"
// reads "60秒后重新获取" with sixty seconds left). The largest unit in the format takes the
// whole time (a format without "mm" shows 90 seconds as "90"). A countdown shows the whole
// seconds left rounded up, so it starts at its full time and shows "01" in its last second.
//
// It tells its delegate every time the text changes and once when a countdown ends, after it
// stopped. It stops (keeping the time reached) when it is taken out of its superview. Main
// thread only.
class PXMTimerLabel : public kit::Label {
 public:
  static constexpr double kTickInterval = 0.1;
  static constexpr const char* kDefaultFormat = "HH:mm:ss";

  explicit PXMTimerLabel(const kit::Rect& frame,
                         PXMTimerLabelType timerType = PXMTimerLabelType::Timer);
  ~PXMTimerLabel() override;

  PXMTimerLabelDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(kit::Weak<PXMTimerLabelDelegate> delegate) { delegate_ = std::move(delegate); }
  PXMTimerLabelType timerType() const { return timerType_; }
  void setTimerType(PXMTimerLabelType type);

  const std::string& timeFormat() const { return timeFormat_; }
  void setTimeFormat(const std::string& format);
  // The time a countdown starts from (seconds); shown at once when not counting.
  double countDownTime() const { return countDownTime_; }
  void setCountDownTime(double seconds);

  void start();
  // Stops, keeping the time reached; start() goes on from it.
  void pause();
  // Back to the start (the full countdown, or zero), counting on when it was counting.
  void reset();
  bool isCounting() const { return timer_ != nullptr; }
  // Seconds left of a countdown (0 for a stopwatch).
  double getTimeRemaining() const;
  // Seconds counted so far.
  double getTimeCounted() const;

  // The text for `seconds` under the format.
  std::string textForTime(double seconds) const;

  void willMoveToSuperview(kit::View* superview) override;

 private:
  void tick();
  void updateText();
  double shownTime() const;

  kit::Weak<PXMTimerLabelDelegate> delegate_;
  PXMTimerLabelType timerType_;
  std::string timeFormat_ = kDefaultFormat;
  double countDownTime_ = 0;
  // Seconds counted before the current run, and the clock time the run started.
  double counted_ = 0;
  double runStart_ = 0;
  std::shared_ptr<kit::Timer> timer_;
};
