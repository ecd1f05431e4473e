#pragma once

#include <memory>
#include <string>

#include "kit/core/Object.h"
#include "kit/ui/View.h"

namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

class PXMPromptViewDelegate {
 public:
  // The prompt bar was tapped (anywhere, or its arrow).
  virtual void clickPromptView() = 0;

 protected:
  ~PXMPromptViewDelegate() = default;
};

// The prompt bar at the top of the video sort screen: an orange title on the left, an unfold
// arrow on the right and a 3-point strip hanging below the bar (outside its bounds). Any tap
// on it tells the delegate once.
class PXMPromptView : public kit::View {
 public:
  PXMPromptView();
  explicit PXMPromptView(const kit::Rect& frame);
  ~PXMPromptView() override;

  void setDelegate(kit::Weak<PXMPromptViewDelegate> delegate) { delegate_ = std::move(delegate); }
  PXMPromptViewDelegate* delegate() const { return delegate_.get(); }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);

  // Made on first use.
  kit::Label* sortLabel();
  kit::Button* arrowheadBtn();
  kit::ImageView* bottomImageView();

  // Tells the delegate, when there is one.
  void clickButton();

  // Installs the bar's constraints the first time it is laid out.
  void layoutSubviews() override;

 private:
  void setupUI();
  void installConstraints();

  kit::Weak<PXMPromptViewDelegate> delegate_;
  std::string title_;
  std::shared_ptr<kit::Label> sortLabel_;
  std::shared_ptr<kit::Button> arrowheadBtn_;
  std::shared_ptr<kit::ImageView> bottomImageView_;
  bool constraintsInstalled_ = false;
};
