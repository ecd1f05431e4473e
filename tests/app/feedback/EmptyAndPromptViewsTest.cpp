#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/feedback/PXMPromptView.h"
#include "app/feedback/RQEmptyView.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {

using kit::testing::UiTest;

class EmptyAndPromptViewsTest : public UiTest {};

// Picture, tip and button title for each list and reason, and what the button hands back.
TEST_F(EmptyAndPromptViewsTest, EmptyViewShowsWhatTheListAndTheReasonAskFor) {
  struct Case {
    int64_t style, type;
    const char* picture;  // null: the picture stays as it was
    const char* tip;
    const char* button;   // null: the button title stays as it was
  } cases[] = {
      {1, 1, "history_pic_notlogin", "登陆后同步您的播放记录", "登录"},
      {1, 2, "history_pic_norecord", "你还没有看过任何视频", "去看看"},
      {2, 1, "attention_pic_notlogin", "登录后查看你的关注", "登录"},
      {2, 2, "attention_pic_norecord", "你还没有关注任何专题", "去看看"},
      {3, 1, nullptr, "", "登录"},
      {1, 7, nullptr, "", nullptr},
  };
  for (const Case& c : cases) {
    auto view = RQEmptyView::getEmptyViewWithStyle(c.style);
    EXPECT_EQ(view->showStyle(), c.style);
    EXPECT_DOUBLE_EQ(view->skipButton()->layer().borderWidth, 0.5);
    view->setEmptyType(c.type);
    EXPECT_EQ(view->emptyType(), c.type);
    if (c.picture) {
      ASSERT_NE(view->imageView()->image(), nullptr) << c.picture;
      EXPECT_EQ(view->imageView()->image(), kit::Image::named(c.picture));
    } else {
      EXPECT_EQ(view->imageView()->image(), nullptr) << c.style << "/" << c.type;
    }
    EXPECT_EQ(view->tipLabel()->text(), c.tip);
    EXPECT_EQ(view->skipButton()->titleForState(kit::ControlState::Normal).value_or(""),
              c.button ? c.button : "")
        << c.style << "/" << c.type;

    // Without a block the button does nothing; with one it hands back the empty type.
    view->setFrame({0, 0, 375, 603});
    window_->addSubview(view);
    window_->layoutIfNeeded();
    driver().tap(view->skipButton());
    std::vector<int64_t> got;
    view->setHandleSkipButton([&](int64_t type) { got.push_back(type); });
    driver().tap(view->skipButton());
    EXPECT_EQ(got, std::vector<int64_t>{c.type}) << c.style << "/" << c.type;
    view->removeFromSuperview();
  }
}

TEST_F(EmptyAndPromptViewsTest, EmptyViewSnapshots) {
  for (int64_t style : {1, 2})
    for (int64_t type : {1, 2}) {
      auto view = RQEmptyView::getEmptyViewWithStyle(style);
      view->setEmptyType(type);
      view->setFrame({0, 0, 375, 603});
      kit::testing::writeSnapshot(*view, "rq-empty-view-" + std::to_string(style) + "-" +
                                             std::to_string(type));
      // The picture sits above the tip, the tip above the button, all centred.
      EXPECT_LT(view->imageView()->frame().maxY(), view->tipLabel()->frame().y());
      EXPECT_LT(view->tipLabel()->frame().maxY(), view->skipButton()->frame().y());
      EXPECT_NEAR(view->skipButton()->frame().midX(), 187.5, 0.5);
    }
}

class CountingPromptDelegate : public kit::Object, public PXMPromptViewDelegate {
 public:
  void clickPromptView() override { ++clicks; }
  int clicks = 0;
};

// The bar's layout from its formats: label 13 pt in and 100 wide, arrow 50 wide 10 pt from the
// right, the 3-point strip hanging below the bar; laid out again, no constraint is added twice.
TEST_F(EmptyAndPromptViewsTest, PromptBarLaysOutItsPartsAndTellsTheDelegateOfEveryTap) {
  auto bar = std::make_shared<PXMPromptView>(kit::Rect{0, 64, 375, 40});
  bar->setTitle("全部");
  window_->addSubview(bar);
  window_->layoutIfNeeded();
  EXPECT_EQ(bar->sortLabel()->frame(), (kit::Rect{13, 0, 100, 40}));
  EXPECT_EQ(bar->arrowheadBtn()->frame(), (kit::Rect{315, 0, 50, 40}));
  EXPECT_EQ(bar->bottomImageView()->frame(), (kit::Rect{0, 40, 375, 3}));
  EXPECT_EQ(bar->sortLabel()->text(), "全部");
  const size_t constraints = bar->constraints().size();
  bar->setNeedsLayout();
  bar->setFrame({0, 64, 320, 40});
  window_->layoutIfNeeded();
  EXPECT_EQ(bar->constraints().size(), constraints);
  EXPECT_EQ(bar->arrowheadBtn()->frame(), (kit::Rect{260, 0, 50, 40}));

  // No delegate, then one that goes away: taps are ignored.
  driver().tap(kit::Point{150, 84});
  auto delegate = std::make_shared<CountingPromptDelegate>();
  bar->setDelegate(delegate.get());
  driver().tap(kit::Point{150, 84});    // the bar
  driver().tap(bar->arrowheadBtn());    // the arrow: one call, not two
  driver().tap(kit::Point{40, 84});     // the label
  EXPECT_EQ(delegate->clicks, 3);
  delegate.reset();
  driver().tap(kit::Point{150, 84});

  auto shot = std::make_shared<kit::View>(kit::Rect{0, 0, 375, 60});
  shot->setBackgroundColor(kit::Color::rgb(239, 239, 239));
  bar->setFrame({0, 0, 375, 40});
  shot->addSubview(bar);
  kit::testing::writeSnapshot(*shot, "prompt-view");
}

}  // namespace
