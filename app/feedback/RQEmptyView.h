#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/ui/View.h"

namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// The full-size empty state of the watch-history and followed-topics lists: a picture, a tip
// and one button, chosen by the list (show style) and by why it is empty (empty type). The
// button hands the empty type back to the screen, which opens the login screen or takes the
// user to content.
class RQEmptyView : public kit::View {
 public:
  static constexpr int64_t kStyleHistory = 1;
  static constexpr int64_t kStyleAttention = 2;
  static constexpr int64_t kTypeNotLogin = 1;
  static constexpr int64_t kTypeNoRecord = 2;

  static constexpr const char* kLoginTitle = "登录";
  static constexpr const char* kLookTitle = "去看看";

  // A new view with its picture, tip and button built, awoken, with `style` set.
  static std::shared_ptr<RQEmptyView> getEmptyViewWithStyle(int64_t style);

  RQEmptyView();
  ~RQEmptyView() override;

  // The button's half-point border.
  virtual void awakeFromNib();

  int64_t showStyle() const { return showStyle_; }
  void setShowStyle(int64_t style) { showStyle_ = style; }
  int64_t emptyType() const { return emptyType_; }
  // Stores the type and shows its picture, tip and button title for the show style; another
  // type only stores the value, another style only changes the button title.
  void setEmptyType(int64_t type);
  void imageName(const std::string& pictureName, const std::string& tipText);

  using SkipBlock = std::function<void(int64_t emptyType)>;
  void setHandleSkipButton(SkipBlock block) { skipBlock_ = std::move(block); }
  // Calls the block with the current empty type (nothing without a block).
  void handleSkipButton(kit::Button* sender);

  kit::ImageView* imageView() const { return imageView_.get(); }
  kit::Label* tipLabel() const { return tipLabel_.get(); }
  kit::Button* skipButton() const { return skipButton_.get(); }

 private:
  int64_t showStyle_ = 0;
  int64_t emptyType_ = 0;
  std::shared_ptr<kit::ImageView> imageView_;
  std::shared_ptr<kit::Label> tipLabel_;
  std::shared_ptr<kit::Button> skipButton_;
  SkipBlock skipBlock_;
};
