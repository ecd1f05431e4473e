#pragma once

#include <memory>
#include <string>

#include "app/base/PXMBaseViewController.h"

class PXMTextView;

namespace kit {
class BarButtonItem;
class Button;
class Label;
class ScrollView;
class TextField;
}  // namespace kit

// The "用户反馈" page: a kind of feedback (three buttons), a text of 10 to 500 characters in a
// PXMTextView, an optional contact of 5 to 80 characters, sent with "提交" to "member/feedback"
// with the device identifier and the user id (the number 0 without a login). Lengths count
// UTF-16 units. After "提交成功" the page returns to the root of its stack a second later; a
// failure shows the facade's message and enables the button again. Main thread only.
class PXMUserFeedbackViewController : public PXMBaseViewController {
 public:
  static constexpr const char* kTitle = "用户反馈";
  static constexpr const char* kSubmitTitle = "提交";
  static constexpr const char* kTopText = "提点问题吧，攻城狮们已经饥渴难耐";
  static constexpr const char* kTextSection = "我来反馈";
  static constexpr const char* kKindSection = "问题类型";
  static constexpr const char* kContactSection = "联系方式";
  static constexpr const char* kKindTitles[3] = {"发现", "我来吐槽", "提点意见"};
  static constexpr int kKindTags[3] = {10, 20, 30};
  static constexpr const char* kContactPlaceholder = "请留下你的手机/QQ/邮箱/微信";
  static constexpr const char* kBottomFormat = "更多问题请加交流群:%s";
  // The players' chat group that the bottom line names.
  static constexpr const char* kChatGroupNumber = "538217646";
  static constexpr const char* kBadTextText = "请输入反馈内容在10-500字之间";
  static constexpr const char* kNoKindText = "请选择反馈类型";
  static constexpr const char* kBadContactText = "请输入联系方式在5-80字之间";
  static constexpr const char* kSentText = "提交成功";
  static constexpr const char* kNetworkErrorText = "网络错误";
  static constexpr const char* kCheckOffImage = "about_btn_check_nor";
  static constexpr const char* kCheckOnImage = "about_btn_check_sel";
  static constexpr size_t kMinText = 10;
  static constexpr size_t kMaxText = 500;
  static constexpr size_t kMinContact = 5;
  static constexpr size_t kMaxContact = 80;
  static constexpr double kLeaveDelay = 1.0;

  static std::shared_ptr<PXMUserFeedbackViewController> userFeedbackViewController();

  PXMUserFeedbackViewController();
  ~PXMUserFeedbackViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  void submit();
  // Takes the latest texts and checks them in order (text, kind, contact), showing the first
  // fault; true when the feedback can be sent.
  bool judgeSubmitConditions();
  void clickButton(kit::Button* sender);
  std::shared_ptr<kit::Button> setButton(const std::string& title, const kit::Rect& frame, int tag);

  // kit::TextFieldDelegate
  void textFieldDidEndEditing(kit::TextField* field) override;

  int type() const { return type_; }
  const std::string& content() const { return content_; }
  const std::string& contant() const { return contant_; }
  kit::BarButtonItem* rightItem() const { return rightItem_.get(); }
  PXMTextView* textView() const { return textView_.get(); }
  kit::TextField* textField() const { return textField_.get(); }
  kit::Label* topLabel() const { return topLabel_.get(); }
  kit::Label* bottomLabel() const { return bottomLabel_.get(); }
  kit::ScrollView* scrollView() const { return scrollView_.get(); }

 private:
  void buildForm();

  int type_ = 0;
  std::string contant_;
  std::string content_;
  std::shared_ptr<kit::BarButtonItem> rightItem_;
  std::shared_ptr<PXMTextView> textView_;
  std::shared_ptr<kit::TextField> textField_;
  std::shared_ptr<kit::Label> topLabel_;
  std::shared_ptr<kit::Label> bottomLabel_;
  std::shared_ptr<kit::ScrollView> scrollView_;
};
