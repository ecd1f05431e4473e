#pragma once

#include <functional>
#include <memory>

#include "kit/ui/View.h"

namespace kit {
class Button;
class Label;
}  // namespace kit

// The message shown over the player when a video cannot be played: a dark card in the middle
// of the screen with the message and one confirm button, whose block the screen uses to leave.
class PXMPlayerErrorView : public kit::View {
 public:
  static constexpr const char* kMessage = "播放出错了，请稍后重试";
  static constexpr const char* kConfirmTitle = "确定";

  // A new view with its card, message and button built.
  static std::shared_ptr<PXMPlayerErrorView> playerErrorView();

  PXMPlayerErrorView();
  ~PXMPlayerErrorView() override;

  using Block = std::function<void()>;
  const Block& ErrorBlock() const { return errorBlock_; }
  void setSureBtnClickBlock(Block block) { errorBlock_ = std::move(block); }
  // The confirm button's action: runs the block when one is set.
  void confirmButtonClick(kit::Button* sender);

  kit::View* cardView() const { return cardView_.get(); }
  kit::Label* messageLabel() const { return messageLabel_.get(); }
  kit::Button* confirmButton() const { return confirmButton_.get(); }

  void layoutSubviews() override;

 private:
  Block errorBlock_;
  std::shared_ptr<kit::View> cardView_;
  std::shared_ptr<kit::Label> messageLabel_;
  std::shared_ptr<kit::Button> confirmButton_;
};
