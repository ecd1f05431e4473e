// The countdown label on the manual clock: its text through the time format, the reports to
// its delegate, reset and start, and the stop when it leaves its superview.

#include "app/controls/PXMTimerLabel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/core/Object.h"
#include "kit/testing/DriverTest.h"

namespace {

// Records what the label reports. The two callbacks share a name and differ in their parameters:
// the one with a timer type is a count, the other the end.
struct Reports : kit::Object, PXMTimerLabelDelegate {
  std::vector<double> counts;
  std::vector<double> ends;
  void timerLabel(PXMTimerLabel*, double countingTo, PXMTimerLabelType) override {
    counts.push_back(countingTo);
  }
  void timerLabel(PXMTimerLabel*, double finished) override { ends.push_back(finished); }
};

class PXMTimerLabelTest : public kit::testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    label_ = std::make_shared<PXMTimerLabel>(kit::Rect{0, 0, 140, 30});
    // The label refers to reports_ weakly, so the fixture has to keep reports_ alive while the
    // label may still report.
    label_->setDelegate(kit::Weak<PXMTimerLabelDelegate>(&reports_));
    window_->addSubview(label_);
    label_->setCountDownTime(60);
    label_->setTimeFormat("ss秒后重新获取");
  }
  void TearDown() override {
    label_.reset();
    DriverTest::TearDown();
  }
  Reports reports_;
  std::shared_ptr<PXMTimerLabel> label_;
};

TEST_F(PXMTimerLabelTest, FormatsTheTimeLeft) {
  struct Case {
    const char* format;
    double seconds;
    const char* text;
  };
  // The number is padded to two digits, and "ss" without minutes takes the whole time: 90 stays 90
  // there but is 01:30 in "mm:ss".
  for (const Case& c :
       {Case{"ss秒后重新获取", 60, "60秒后重新获取"}, Case{"ss秒后重新获取", 5, "05秒后重新获取"},
        Case{"ss秒后重新获取", 90, "90秒后重新获取"}, Case{"mm:ss", 90, "01:30"},
        Case{"HH:mm:ss", 3725, "01:02:05"}}) {
    SCOPED_TRACE(c.format);
    label_->setTimeFormat(c.format);
    EXPECT_EQ(label_->textForTime(c.seconds), c.text);
  }
}

TEST_F(PXMTimerLabelTest, CountsDownReportingEachChangeAndTheEndOnce) {
  EXPECT_EQ(label_->text(), "60秒后重新获取");
  label_->start();
  EXPECT_TRUE(label_->isCounting());
  driver().advance(0.5);
  EXPECT_EQ(label_->text(), "60秒后重新获取") << "the full time shows for its first second";
  driver().advance(1);
  EXPECT_EQ(label_->text(), "59秒后重新获取");
  // Showing 60 at the start is no report; the change to 59 is the first.
  EXPECT_EQ(reports_.counts.size(), 1u);
  driver().advance(54);
  // 0.5 + 1 + 54 = 55.5 seconds have passed. The 4.5 left are shown rounded up, as 05.
  EXPECT_EQ(label_->text(), "05秒后重新获取");
  EXPECT_NEAR(label_->getTimeRemaining(), 4.5, 0.05);
  EXPECT_TRUE(reports_.ends.empty());
  driver().advance(5);
  // The end report carries the full time counted, not the time left.
  EXPECT_EQ(reports_.ends, std::vector<double>{60});
  EXPECT_FALSE(label_->isCounting());
  EXPECT_EQ(label_->getTimeRemaining(), 0);
  // The numbers 59 down to 0 make 60 reports.
  EXPECT_EQ(reports_.counts.size(), 60u) << "one report per second shown";
  driver().advance(5);
  EXPECT_EQ(reports_.ends.size(), 1u);

  // Reset and a new time start again from the top.
  label_->reset();
  label_->setCountDownTime(10);
  label_->start();
  EXPECT_EQ(label_->text(), "10秒后重新获取");
  driver().advance(10.2);
  EXPECT_EQ(reports_.ends.size(), 2u);
}

TEST_F(PXMTimerLabelTest, StopsWhenTakenOutOfItsSuperview) {
  label_->start();
  driver().advance(20.05);
  label_->removeFromSuperview();
  EXPECT_FALSE(label_->isCounting());
  const double left = label_->getTimeRemaining();
  EXPECT_NEAR(left, 40, 0.1);
  driver().advance(60);
  // A minute passes, longer than the time left, yet nothing moves while the label is out of the
  // window.
  EXPECT_EQ(label_->getTimeRemaining(), left);
  EXPECT_TRUE(reports_.ends.empty());
  window_->addSubview(label_);
  label_->start();
  // start without reset goes on from the time left, so about 40 seconds are enough to reach the
  // end.
  driver().advance(left + 0.2);
  EXPECT_EQ(reports_.ends.size(), 1u);
}

}  // namespace
