/*
 * Drives alerts and action sheets the way a user would: present one from a page in a test window,
 * move the test clock past the fade, tap, then compare what was recorded. Handlers append to one
 * journal, so a single comparison checks which handlers ran, in what order, and whether the alert
 * was still presented. Steps must keep that order, since buttons are looked up in the window and
 * tapped at their laid-out centres, and handlers run only once the clock has passed the dismissal
 * fade.
 */
#include "kit/ui/AlertController.h"

#include <gtest/gtest.h>

#include "ContainerTestSupport.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

namespace kit {
namespace {

using test::Page;
using testing::UiTest;
using Journal = std::vector<std::string>;

class AlertControllerTest : public UiTest {
 protected:
  // The page is handed a pointer to the journal, so the journal is emptied last: each test then
  // starts from an empty record, whatever the page noted while it was being shown.
  void SetUp() override {
    UiTest::SetUp();
    home = std::make_shared<Page>("Home", &journal);
    window_->setRootViewController(home);
    window_->makeKeyAndVisible();
    journal.clear();
  }
  // An action that notes its title and whether the alert was still up when it ran.
  AlertAction action(const std::string& title, AlertActionStyle style = AlertActionStyle::Default) {
    // The suffix is worked out when the handler runs, not when the action is built. A handler
    // called before dismissal had finished would record ".shown" and fail the comparisons with
    // ".gone".
    return {title, style, [this](const AlertAction& a) {
              journal.push_back("handler." + a.title + (home->presentedViewController() ? ".shown" : ".gone"));
            }};
  }
  // The extra 0.05 s carries the clock beyond the end of the fade, and the layout pass gives the
  // buttons their final frames before a test measures or taps them.
  void present(const std::shared_ptr<AlertController>& alert) {
    home->presentViewController(alert, true);
    advance(AlertController::kFadeDuration + 0.05);
    window_->layoutIfNeeded();
  }
  // Searches the whole window, so the alert must already be in it; the result is null when no
  // button has that title.
  Button* button(const std::string& title) { return test::findByLabel<Button>(window_.get(), title); }

  Journal journal;
  std::shared_ptr<Page> home;
};

TEST_F(AlertControllerTest, ATappedActionDismissesThenRunsItsHandler) {
  auto alert = AlertController::create("提示", "确定删除吗？", AlertControllerStyle::Alert);
  alert->addAction(action("取消", AlertActionStyle::Cancel));
  alert->addAction(action("删除", AlertActionStyle::Destructive));
  home->presentViewController(alert, true);
  // Over the screen: the presenting screen stays and keeps its appearance.
  EXPECT_EQ(alert->view()->presentationAlpha(), 0);
  advance(AlertController::kFadeDuration + 0.05);
  EXPECT_EQ(alert->view()->presentationAlpha(), 1);
  EXPECT_EQ(home->view()->superview(), window_.get());
  EXPECT_TRUE(journal.empty());
  window_->layoutIfNeeded();

  ASSERT_NE(button("删除"), nullptr);
  tapAt(test::centerInWindow(button("删除")));
  EXPECT_TRUE(journal.empty());  // not before the alert has gone
  advance(AlertController::kFadeDuration + 0.05);
  EXPECT_EQ(journal, (Journal{"handler.删除.gone"}));
  EXPECT_EQ(home->presentedViewController(), nullptr);
  EXPECT_EQ(alert->view()->superview(), nullptr);

  // Tapping twice quickly runs one handler.
  journal.clear();
  // Presents the very alert that was dismissed above, so its actions must still work a second
  // time.
  present(alert);
  tapAt(test::centerInWindow(button("取消")));
  // The clock is not advanced between the two taps, so this one arrives before the dismissal fade
  // has been run through.
  tapAt(test::centerInWindow(button("取消")));
  advance(AlertController::kFadeDuration + 0.05);
  EXPECT_EQ(journal, (Journal{"handler.取消.gone"}));
}

// A screen that goes away with the alert it is fading in (a picker closed while its "too many"
// alert rises): the fade's end finds the alert gone and touches nothing of it.
TEST_F(AlertControllerTest, AnAlertReleasedWhileItFadesInEndsItsFadeQuietly) {
  for (auto style : {AlertControllerStyle::Alert, AlertControllerStyle::ActionSheet}) {
    auto sheet = std::make_shared<Page>("Sheet", &journal);
    home->presentViewController(sheet, false);
    {
      auto alert = AlertController::create("最多只能选择1张照片", "", style);
      alert->addAction(action("确定", AlertActionStyle::Cancel));
      sheet->presentViewController(alert, true);
    }
    // The local alert pointer has gone out of scope, so dropping the sheet here and below releases
    // the test's last hold on both before the clock reaches the end of the fade.
    home->dismissViewController(false);
    sheet.reset();
    advance(AlertController::kFadeDuration + 0.05);
    EXPECT_EQ(home->presentedViewController(), nullptr);
  }
}

TEST_F(AlertControllerTest, AlertLayout) {
  auto alert = AlertController::create("标题", "消息", AlertControllerStyle::Alert);
  alert->addAction(action("好", AlertActionStyle::Default));
  alert->addAction(action("取消", AlertActionStyle::Cancel));
  present(alert);
  Rect box = alert->contentView()->frame();
  // The box is centred on a 375 by 667 screen: 375 / 2 = 187.5 and 667 / 2 = 333.5.
  EXPECT_EQ(box.width(), 270);
  EXPECT_NEAR(box.midX(), 187.5, 0.5);
  EXPECT_NEAR(box.midY(), 333.5, 1);
  EXPECT_EQ(alert->view()->backgroundColor(), Color::black().withAlpha(0.4));

  // Two buttons share a row, cancel on the left and bold.
  Rect ok = button("好")->frame(), cancel = button("取消")->frame();
  EXPECT_EQ(ok.y(), cancel.y());
  // Cancel was added second yet sits first, so its place follows from its style and not from the
  // order of adding.
  EXPECT_LT(cancel.x(), ok.x());
  EXPECT_TRUE(button("取消")->titleLabel()->font().isBold());
  EXPECT_FALSE(button("好")->titleLabel()->font().isBold());
  EXPECT_NE(test::findByLabel<Label>(alert->contentView(), "标题"), nullptr);
  EXPECT_TRUE(test::findByLabel<Label>(alert->contentView(), "标题")->font().isBold());
  EXPECT_EQ(test::findByLabel<Label>(alert->contentView(), "消息")->font().pointSize(), 13);
  // Dismissed without animation so that the next alert can be presented straight away.
  home->dismissViewController(false);

  // Three buttons stack, cancel last; destructive titles are red.
  auto column = AlertController::create("", "消息", AlertControllerStyle::Alert);
  // Added first on purpose: the checks below expect it at the bottom of the stack.
  column->addAction(action("取消", AlertActionStyle::Cancel));
  column->addAction(action("一"));
  column->addAction(action("删", AlertActionStyle::Destructive));
  present(column);
  EXPECT_LT(button("一")->frame().y(), button("删")->frame().y());
  EXPECT_LT(button("删")->frame().y(), button("取消")->frame().y());
  EXPECT_EQ(button("删")->currentTitleColor(), Color::rgb(255, 59, 48));
}

TEST_F(AlertControllerTest, ActionSheetKeepsCancelApartAtTheBottom) {
  auto sheet = AlertController::create("分享到", "", AlertControllerStyle::ActionSheet);
  sheet->addAction(action("微信"));
  sheet->addAction(action("微博"));
  sheet->addAction(action("取消", AlertActionStyle::Cancel));
  sheet->addAction(action("再取消", AlertActionStyle::Cancel));  // only one cancel action
  EXPECT_EQ(sheet->actions().size(), 3u);
  present(sheet);
  // The two buttons have different superviews, so their frames can be compared only after
  // conversion to a common coordinate space.
  Rect cancel = button("取消")->convertRectTo(button("取消")->bounds(), nullptr);
  Rect weibo = button("微博")->convertRectTo(button("微博")->bounds(), nullptr);
  // An 8 point margin on a 375 by 667 screen: the bottom edge is at 659 and the width is 359.
  EXPECT_EQ(cancel.maxY(), 667 - 8);
  EXPECT_EQ(cancel.x(), 8);
  EXPECT_EQ(cancel.width(), 375 - 16);
  EXPECT_NEAR(weibo.maxY(), cancel.minY() - 8, 0.01);
  EXPECT_NE(button("取消")->superview(), button("微博")->superview());

  // A tap outside the sheet cancels it.
  tapAt({187, 100});
  advance(AlertController::kFadeDuration + 0.05);
  EXPECT_EQ(journal, (Journal{"handler.取消.gone"}));
}

TEST_F(AlertControllerTest, TextFieldsAndDisabledActions) {
  auto alert = AlertController::create("登录", "", AlertControllerStyle::Alert);
  alert->addTextField([](TextField& f) { f.setPlaceholder("用户名"); });
  alert->addTextField();
  alert->addAction(action("确定"));
  // Index 0 is the first action added, here the only one.
  alert->setActionEnabled(0, false);
  present(alert);
  ASSERT_EQ(alert->textFields().size(), 2u);
  EXPECT_TRUE(alert->textFields()[0]->isDescendantOf(alert->contentView()));
  EXPECT_LT(alert->textFields()[0]->frame().maxY(), alert->textFields()[1]->frame().minY());
  EXPECT_LT(alert->textFields()[1]->frame().maxY(), button("确定")->frame().minY());
  tapAt(test::centerInWindow(button("确定")));
  // Long enough for a dismissal to show up; the empty journal and the still presented alert prove
  // that the tap did nothing.
  advance(0.5);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(home->presentedViewController(), alert.get());
}

}  // namespace
}  // namespace kit
