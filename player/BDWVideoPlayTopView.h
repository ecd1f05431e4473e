#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/Object.h"
#include "kit/render/Color.h"
#include "kit/render/Text.h"
#include "kit/ui/View.h"

namespace kit {
class Button;
}

class BDWVideoPlayTopView;

// Hears of the top bar's back button (before the bar's own callback runs).
class BDWVideoPlayTopViewDelegate {
 public:
  virtual ~BDWVideoPlayTopViewDelegate() = 0;
  virtual void videoPlayTopViewDidClickBackButton(BDWVideoPlayTopView* topView) { (void)topView; }
};
inline BDWVideoPlayTopViewDelegate::~BDWVideoPlayTopViewDelegate() = default;

// The player's top bar: one wide button with the back arrow and the video's name (tapping the
// name goes back), a button on the right that resets the VR view's zoom, a hairline along the
// lower edge, and a strip of the bar's colour filling the 20-point status-bar area above the
// bar. Laid out by constraints in whatever frame the screen gives it. Main thread only.
class BDWVideoPlayTopView : public kit::View {
 public:
  using Block = std::function<void()>;

  static std::shared_ptr<BDWVideoPlayTopView> videoPlayTopView();
  BDWVideoPlayTopView();
  ~BDWVideoPlayTopView() override;

  // Shown as the back button's title; a long name is cut by the button's width.
  const std::string& videoName() const { return videoName_; }
  void setVideoName(const std::string& videoName);
  // Only the font and the foreground colour are used, for the back button's title.
  void setVideoNameAttribute(const kit::TextAttributes& attributes);

  BDWVideoPlayTopViewDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(kit::Weak<BDWVideoPlayTopViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  const std::optional<kit::Color>& bootomLineColor() const { return bootomLineColor_; }
  void setBootomLineColor(std::optional<kit::Color> color);
  // Colours the status strip too.
  void setBackgroundColor(std::optional<kit::Color> color) override;

  void setBackButtonClickCallBackBlock(Block block) { backButtonClicBlock_ = std::move(block); }
  void setResetButtonClickCallBackBlock(Block block) { resetButtonBlock_ = std::move(block); }
  const Block& backButtonClicBlock() const { return backButtonClicBlock_; }
  const Block& resetButtonBlock() const { return resetButtonBlock_; }

  kit::Button* backButton() const { return backButton_.get(); }
  kit::Button* resetButton() const { return resetButton_.get(); }
  kit::View* bootomLineView() const { return bootomLineView_.get(); }
  kit::View* statusView() const { return statusView_.get(); }

  void layoutSubviews() override;

 private:
  void backButtonClick();
  void resetButtonClick();

  std::string videoName_;
  kit::Weak<BDWVideoPlayTopViewDelegate> delegate_;
  std::optional<kit::Color> bootomLineColor_;
  Block backButtonClicBlock_;
  Block resetButtonBlock_;
  std::shared_ptr<kit::View> statusView_;
  std::shared_ptr<kit::Button> backButton_;
  std::shared_ptr<kit::Button> resetButton_;
  std::shared_ptr<kit::View> bootomLineView_;
};
