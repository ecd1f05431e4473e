#pragma once

#include <memory>

#include "kit/ui/View.h"

namespace kit {
class Button;
class Label;
}  // namespace kit

// A full-window notice that the link to the PC companion is gone: a card with the message
// and a confirm button that shrinks the overlay away. One instance is shown at a time.
class PXMFlyScreenErrorView : public kit::View {
 public:
  static constexpr const char* kMessage =
      "与夸洛助手的连接已断开\n请检查电脑与手机是否在同一WiFi下";
  static constexpr const char* kConfirmTitle = "确定";
  static constexpr double kDismissDuration = 0.3;

  // Shows the view over the key window (the one shown earlier stays where it is) and returns
  // it; null without a key window.
  static std::shared_ptr<PXMFlyScreenErrorView> show();
  // A new view with its card, message and button built.
  static std::shared_ptr<PXMFlyScreenErrorView> loadFromNib();
  // The instance kept by show(), until its confirm button removed it.
  static std::shared_ptr<PXMFlyScreenErrorView> shared();

  PXMFlyScreenErrorView();
  ~PXMFlyScreenErrorView() override;

  // Clears the background, shrinks the view to nothing and takes it out of the window.
  void conformBtnClick(kit::Button* sender);

  kit::Label* messageLabel() const { return messageLabel_.get(); }
  kit::Button* confirmButton() const { return confirmButton_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::View> cardView_;
  std::shared_ptr<kit::Label> messageLabel_;
  std::shared_ptr<kit::Button> confirmButton_;
};
