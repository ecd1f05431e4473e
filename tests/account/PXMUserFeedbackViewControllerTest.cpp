// The feedback page: its form, the text box's limit and counter, the validation order, the
// keys it sends with and without a login, and its answers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "account/PXMTextView.h"
#include "account/PXMUserFeedbackViewController.h"
#include "kit/core/Text.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"
#include "tests/account/UserCentreSupport.h"

namespace {

using namespace account_test;

std::string chars(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "好";
  return s;
}

class FeedbackTest : public UserCentreTest {
 protected:
  // The page pushed from the user centre's row.
  PXMUserFeedbackViewController* openFeedback() {
    if (!showUserCentre()) return nullptr;
    EXPECT_TRUE(driver().tapText("用户反馈"));
    settleTransition();
    return topAs<PXMUserFeedbackViewController>(*nav_);
  }
  // Fills the form as a user does: the text into the box, a kind, the contact.
  void fill(PXMUserFeedbackViewController* page, const std::string& text, int kind,
            const std::string& contact) {
    kit::TextView* box = page->textView()->textView();
    box->becomeFirstResponder();
    box->setText("");
    if (!text.empty()) box->insertText(text);
    if (kind) {
      ASSERT_TRUE(driver().tapText(PXMUserFeedbackViewController::kKindTitles[kind - 1]));
    }
    page->textField()->becomeFirstResponder();
    page->textField()->setText(contact);
    driver().pump();
  }
};

TEST_F(FeedbackTest, TheFormShowsItsPartsAndTheBoxCountsAndStopsAt500) {
  PXMUserFeedbackViewController* page = openFeedback();
  ASSERT_NE(page, nullptr);
  for (const char* text : {"提点问题吧，攻城狮们已经饥渴难耐", "我来反馈", "问题类型", "联系方式",
                           "发现", "我来吐槽", "提点意见", "0/500"})
    EXPECT_TRUE(driver().containsText(text)) << text;
  EXPECT_EQ(page->navigationItem().title(), "用户反馈");
  EXPECT_EQ(page->bottomLabel()->text(), "更多问题请加交流群:538217646");
  EXPECT_FALSE(page->textView()->placeHolderView()->isHidden());
  // The keyboard opens on the text once the page is shown.
  EXPECT_EQ(driver().firstResponder(), page->textView()->textView());
  kit::testing::writeScreenSnapshot(*window_, "feedback");

  kit::TextView* box = page->textView()->textView();
  ASSERT_TRUE(driver().type("画面"));
  EXPECT_EQ(page->textView()->wordsLabel()->text(), "2/500");
  EXPECT_TRUE(page->textView()->placeHolderView()->isHidden());
  box->setText("");
  box->insertText(chars(500));
  EXPECT_EQ(page->textView()->wordsLabel()->text(), "500/500");
  ASSERT_TRUE(driver().type("a"));  // a 501st character cannot be typed
  EXPECT_EQ(kit::utf16Length(box->text()), 500u);
  // A paste that would pass 500 characters is refused as a whole; one that reaches 500 is not.
  box->setText("");
  box->insertText(chars(495));
  driver().paste(chars(6));
  EXPECT_EQ(box->text(), chars(495));
  EXPECT_EQ(page->textView()->wordsLabel()->text(), "495/500");
  driver().paste(chars(5));
  EXPECT_EQ(box->text(), chars(500));
  EXPECT_EQ(page->textView()->wordsLabel()->text(), "500/500");
  // Kinds: one selected at a time.
  ASSERT_TRUE(driver().tapText("我来吐槽"));
  ASSERT_TRUE(driver().tapText("提点意见"));
  EXPECT_EQ(page->type(), 3);
  int selected = 0;
  for (int tag : PXMUserFeedbackViewController::kKindTags)
    selected += dynamic_cast<kit::Button*>(page->scrollView()->viewWithTag(tag))->isSelected();
  EXPECT_EQ(selected, 1);
}

TEST_F(FeedbackTest, AnEditPastTheLimitIsRefusedWithAToastThatNamesIt) {
  PXMUserFeedbackViewController* page = openFeedback();
  ASSERT_NE(page, nullptr);
  kit::TextView* box = page->textView()->textView();
  const std::string hint = "输入内容不能大于500个字符";
  EXPECT_EQ(toast(), "");
  // A large paste into an empty box, a paste one past the limit, a character typed at it.
  driver().paste(std::string(100000, 'x'));
  EXPECT_EQ(box->text(), "");
  EXPECT_EQ(toast(), hint);
  box->insertText(chars(499));
  driver().paste("ab");
  EXPECT_EQ(kit::utf16Length(box->text()), 499u);
  EXPECT_EQ(toast(), hint);
  driver().paste("a");
  ASSERT_TRUE(driver().type("b"));
  EXPECT_EQ(kit::utf16Length(box->text()), 500u);
  EXPECT_EQ(toast(), hint);
}

// The text first (10 to 500), then the kind, then a contact that is empty or 5 to 80.
TEST_F(FeedbackTest, ValidationChecksTheTextThenTheKindThenTheContact) {
  struct Case {
    size_t textLength;
    int kind;
    size_t contactLength;
    const char* message;  // "提交成功" when sent
  };
  const Case cases[] = {
      {9, 1, 0, "请输入反馈内容在10-500字之间"},
      {9, 0, 0, "请输入反馈内容在10-500字之间"},
      {10, 0, 0, "请选择反馈类型"},
      {10, 1, 0, "提交成功"},
      {500, 2, 4, "请输入联系方式在5-80字之间"},
      {500, 2, 5, "提交成功"},
      {10, 3, 80, "提交成功"},
      {10, 3, 81, "请输入联系方式在5-80字之间"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.textLength) + " " + std::to_string(c.kind) + " " +
                 std::to_string(c.contactLength));
    PXMUserFeedbackViewController* page = openFeedback();
    ASSERT_NE(page, nullptr);
    fill(page, chars(c.textLength), c.kind, std::string(c.contactLength, '7'));
    const size_t before = requestsOf("member/feedback").size();
    page->rightItem()->trigger();
    const bool sent = std::string(c.message) == "提交成功";
    if (sent) {
      ASSERT_TRUE(waitForRequests("member/feedback", before + 1));
      // The page may show the answer a little after the transport is idle.
      EXPECT_TRUE(waitFor([&] { return !toast().empty(); }));
    }
    EXPECT_EQ(toast(), c.message);
    EXPECT_EQ(requestsOf("member/feedback").size(), before + (sent ? 1 : 0));
    if (sent) {
      const nlohmann::json params = *requestsOf("member/feedback").back().params;
      EXPECT_EQ(params["content"], chars(c.textLength));
      EXPECT_EQ(params["contact"], std::string(c.contactLength, '7'));
      EXPECT_EQ(params["type"], c.kind);
      // After a second, back to the root.
      driver().advance(0.9);
      EXPECT_EQ(top(), page);
      driver().advance(0.2);
      settleTransition();
      EXPECT_EQ(nav_->viewControllers().size(), 1u);
    } else {
      EXPECT_TRUE(page->rightItem()->isEnabled());
    }
    closeScreens();
    driver().advance(1.1);
  }
}

// Without a login the user id is the number 0, with one the account's id; the device
// identifier and "system" go along.
TEST_F(FeedbackTest, TheKeysCarryTheUserIdOrTheNumberZero) {
  for (const bool loggedIn : {false, true}) {
    SCOPED_TRACE(loggedIn);
    if (loggedIn) {
      ASSERT_TRUE(logIn());
    }
    PXMUserFeedbackViewController* page = openFeedback();
    ASSERT_NE(page, nullptr);
    fill(page, chars(12), 1, "");
    const size_t before = requestsOf("member/feedback").size();
    page->rightItem()->trigger();
    EXPECT_FALSE(page->rightItem()->isEnabled());
    ASSERT_TRUE(waitForRequests("member/feedback", before + 1));
    const nlohmann::json params = *requestsOf("member/feedback").back().params;
    if (loggedIn)
      EXPECT_EQ(params["user_id"], "10086");
    else
      EXPECT_EQ(params["user_id"], 0);
    EXPECT_EQ(params["system"], "2");
    EXPECT_FALSE(params["imei"].get<std::string>().empty());
    closeScreens();
    driver().advance(1.1);
  }
}

// A refused feedback shows the server's message, gives the button back and stays.
TEST_F(FeedbackTest, ARefusalShowsTheMessageAndGivesTheButtonBack) {
  PXMUserFeedbackViewController* page = openFeedback();
  ASSERT_NE(page, nullptr);
  fill(page, chars(20), 2, "10000");
  page->rightItem()->trigger();
  ASSERT_TRUE(waitForRequests("member/feedback"));
  EXPECT_TRUE(waitFor([&] { return !toast().empty(); }));
  EXPECT_EQ(toast(), "用户信息错误");
  EXPECT_TRUE(page->rightItem()->isEnabled());
  driver().advance(1.5);
  EXPECT_EQ(top(), page);
  EXPECT_EQ(kit::utf16Length(page->textView()->text()), 20u);
}

}  // namespace
