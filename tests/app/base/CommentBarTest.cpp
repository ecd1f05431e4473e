// The base screen's comment bar against the API facade and an in-process sandbox: the login
// screen for a user who is not logged in, the bar riding the keyboard, the length limit, and
// sending (parameters, toasts, what is kept on failure).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/feedback/LoadingClass.h"
#include "kit/core/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/widgets/ProgressOverlay.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "records/PXMSendCommentModel.h"
#include "tests/api/FacadeTestSupport.h"

namespace {

using facade_test::json;

// A detail page that is always writing a comment, with a field of its own that starts it.
class CommentingScreen : public PXMBaseViewController {
 public:
  bool isHaveComment() override { return true; }
  bool isCommentting() override { return true; }
  std::shared_ptr<PXMSendCommentModel> baseSendCommentModel() override { return target; }
  void reloadComments() override { ++reloads; }
  void viewDidLoad() override {
    PXMBaseViewController::viewDidLoad();
    ownField = std::make_shared<kit::TextField>(kit::Rect{20, 200, 200, 30});
    view()->addSubview(ownField);
  }
  std::shared_ptr<PXMSendCommentModel> target =
      PXMSendCommentModel::commentModelWith(PXMSendCommentModel::kTypeArticle, "5", "301");
  std::shared_ptr<kit::TextField> ownField;
  int reloads = 0;
};

class LoginStandIn : public kit::ViewController {
 public:
  bool isDismiss = false;
};

class CommentBarTest : public facade_test::FacadeTest {
 protected:
  void SetUp() override {
    facade_test::FacadeTest::SetUp();
    kit::Keyboard::shared().reset();
    window_ = std::make_shared<kit::Window>(kit::Screen::main().bounds());
    window_->makeKeyAndVisible();
    clock_ = std::make_shared<kit::ManualClock>();
    driver_ = std::make_unique<kit::testing::UIDriver>(window_, clock_);
    PXMScreenRegistry::shared().registerScreen(
        PXMScreenNames::kLogAndReg, [](const PXMScreenArgs& args) {
          auto login = std::make_shared<LoginStandIn>();
          auto it = args.values.find(kScreenArgIsDismiss);
          login->isDismiss = it != args.values.end() && it->second.asBool();
          return login;
        });
    screen_ = std::make_shared<CommentingScreen>();
    window_->setRootViewController(std::make_shared<PXMBaseNavigationController>(screen_));
    driver_->pump();
  }
  void TearDown() override {
    driver_.reset();
    screen_.reset();
    window_.reset();
    LoadingClass::resetForTesting();
    kit::setClock(nullptr);
    PXMScreenRegistry::shared().reset();
    kit::Keyboard::shared().reset();
    facade_test::FacadeTest::TearDown();
  }
  // The user starts writing in the page's own field: the keyboard rises.
  void startWriting() {
    screen_->ownField->becomeFirstResponder();
    driver_->pump();
  }
  // The text of the toast on screen, or empty.
  std::string toast() {
    auto overlay = kit::ProgressOverlay::overlayForView(*window_);
    return overlay && overlay->alpha() > 0 ? overlay->label().text() : "";
  }

  std::shared_ptr<kit::ManualClock> clock_;
  std::shared_ptr<kit::Window> window_;
  std::unique_ptr<kit::testing::UIDriver> driver_;
  std::shared_ptr<CommentingScreen> screen_;
};

TEST_F(CommentBarTest, LoggedOutUserGetsTheLoginScreenInstead) {
  logOut();
  startWriting();
  auto* presented = dynamic_cast<PXMBaseNavigationController*>(screen_->presentedViewController());
  ASSERT_NE(presented, nullptr);
  auto* login = dynamic_cast<LoginStandIn*>(presented->topViewController());
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->isDismiss);
  EXPECT_TRUE(login->hidesBottomBarWhenPushed());
  EXPECT_GE(screen_->backgroundView()->frame().y(), screen_->view()->bounds().height());
}

TEST_F(CommentBarTest, BarRidesTheKeyboardAndLimitsTheText) {
  logIn();
  startWriting();
  kit::View* bar = screen_->backgroundView();
  ASSERT_NE(bar, nullptr);
  const double keyboardHeight = kit::Keyboard::shownFrame().height();
  EXPECT_DOUBLE_EQ(bar->frame().y(), screen_->view()->bounds().height() - keyboardHeight - 50);
  EXPECT_TRUE(screen_->inputTextFiled()->isFirstResponder()) << "the bar takes the focus over";
  ASSERT_EQ(screen_->shadowView()->superview(), screen_->view().get());
  const auto& subviews = screen_->view()->subviews();
  ASSERT_GE(subviews.size(), 2u);
  EXPECT_EQ(subviews[subviews.size() - 2].get(), screen_->shadowView()) << "dimming just below the bar";
  screen_->inputTextFiled()->insertText("写点什么");
  driver_->advance(0.5);  // the bar's ride with the keyboard
  kit::testing::writeScreenSnapshot(*window_, "comment-bar-on-keyboard");

  // 200 UTF-16 units stay; the 201st brings the toast and the cut (never inside a pair).
  kit::TextField* field = screen_->inputTextFiled();
  field->setText("");
  field->insertText(std::string(199, 'a'));
  field->insertText("好");
  EXPECT_EQ(kit::utf16Length(field->text()), 200u);
  EXPECT_EQ(toast(), "");
  field->insertText("😀");  // two units: 202
  EXPECT_EQ(toast(), PXMBaseViewController::kTooLongText);
  EXPECT_EQ(field->text(), std::string(199, 'a') + "好");

  // A simplified-Chinese composition may pass 200 until it is committed.
  kit::Keyboard::shared().setPrimaryLanguage("zh-Hans");
  field->setText(std::string(199, 'b'));
  field->setMarkedText("ni hao");
  EXPECT_GT(kit::utf16Length(field->text()), 200u);
  field->insertText("你好");  // the composition is committed
  EXPECT_EQ(kit::utf16Length(field->text()), 200u);

  // A tap on the dimmed part ends the writing: the bar goes down with the keyboard.
  driver_->tap(kit::Point{187, 100});
  driver_->pump();
  EXPECT_EQ(screen_->shadowView()->superview(), nullptr);
  EXPECT_GE(bar->frame().y(), screen_->view()->bounds().height());
}

TEST_F(CommentBarTest, SendPostsTheCommentOnceAndKeepsTheTextWhenItFails) {
  logIn();
  server_->script("comment/add", {sandbox::Reply::envelope(2), sandbox::Reply::envelope(1)});
  startWriting();
  screen_->inputTextFiled()->insertText("画面很清晰");
  kit::Button* send = screen_->sendButton();
  driver_->tap(send);
  EXPECT_FALSE(send->isEnabled());
  screen_->handleSendButtonClick(nullptr);  // the return key while the first is on its way
  ASSERT_TRUE(waitForRequests("comment/add", 1));
  kit::RunLoop::main().runUntil([&] { return send->isEnabled(); }, 20);
  EXPECT_TRUE(send->isEnabled());
  EXPECT_EQ(requestsOf("comment/add").size(), 1u) << "one send at a time";
  const std::string failure = toast();
  EXPECT_FALSE(failure.empty());
  EXPECT_NE(failure, PXMBaseViewController::kSentText) << "the facade's message";
  EXPECT_EQ(screen_->inputTextFiled()->text(), "画面很清晰") << "kept for another try";
  EXPECT_EQ(screen_->reloads, 0);

  startWriting();  // the bar comes up again with the text kept
  driver_->tap(send);
  ASSERT_TRUE(waitForRequests("comment/add", 2));
  kit::RunLoop::main().runUntil([&] { return screen_->reloads > 0; }, 20);
  const auto sent = requestsOf("comment/add");
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_TRUE(sent[1].params);
  const json& p = *sent[1].params;
  EXPECT_EQ(p.value("type", json()), json(3));
  EXPECT_EQ(p.value("star", json()), json(0)) << "an article comment has no stars";
  EXPECT_EQ(p.value("comment", json()), json("画面很清晰"));
  EXPECT_EQ(p.value("cate_id", json()), json("5"));
  EXPECT_EQ(p.value("item_id", json()), json("301"));
  EXPECT_EQ(p.value("page", json()), json(0));
  EXPECT_EQ(toast(), PXMBaseViewController::kSentText);
  EXPECT_EQ(screen_->reloads, 1);
  EXPECT_TRUE(screen_->isUpdateComment());
  EXPECT_EQ(screen_->inputTextFiled()->text(), "");
}

TEST_F(CommentBarTest, TargetWithoutIdsSaysNetworkErrorAndSendsNothing) {
  logIn();
  screen_->target = PXMSendCommentModel::commentModelWith(PXMSendCommentModel::kTypeVideo, std::nullopt, "12");
  startWriting();
  screen_->inputTextFiled()->insertText("好看");
  driver_->tap(screen_->sendButton());
  EXPECT_EQ(toast(), PXMBaseViewController::kNoTargetText);
  EXPECT_TRUE(screen_->sendButton()->isEnabled());
  settle();
  EXPECT_TRUE(requestsOf("comment/add").empty());
}

TEST_F(CommentBarTest, AnEmptyOrBlankTextSendsNothingAndSaysNothing) {
  logIn();
  // Spaces, a tab and line breaks, an ideographic space, a no-break space.
  for (const char* text : {"", "   ", " \t\n ", "\u3000\u3000", "\u00a0"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    startWriting();
    screen_->inputTextFiled()->setText(text);
    const std::string held = screen_->inputTextFiled()->text();  // a line break as a space
    driver_->tap(screen_->sendButton());
    EXPECT_TRUE(screen_->sendButton()->isEnabled());
    EXPECT_EQ(toast(), "");
    EXPECT_EQ(screen_->inputTextFiled()->text(), held) << "left as typed";
  }
  settle();
  EXPECT_TRUE(requestsOf("comment/add").empty());
  EXPECT_EQ(screen_->reloads, 0);
}

}  // namespace
