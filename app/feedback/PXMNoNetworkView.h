#pragma once

#include <functional>
#include <memory>

#include "kit/ui/View.h"

namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// The full-size view a screen shows when its content failed to load: a picture, a message and
// a retry button that runs the refresh block.
class PXMNoNetworkView : public kit::View {
 public:
  static constexpr const char* kPictureName = "no_network_pic";
  static constexpr const char* kMessage = "网络不给力，请检查网络后重试";
  static constexpr const char* kRetryTitle = "重新加载";

  // A new view with its picture, message and button built.
  static std::shared_ptr<PXMNoNetworkView> noNetworkView();

  PXMNoNetworkView();
  ~PXMNoNetworkView() override;

  using RefreshBlock = std::function<void()>;
  const RefreshBlock& refreshBlock() const { return refreshBlock_; }
  void setRefreshBlock(RefreshBlock block) { refreshBlock_ = std::move(block); }
  void setConvenienceRefreshBlock(RefreshBlock block) { setRefreshBlock(std::move(block)); }
  // Runs the refresh block when one is set.
  void refreshButtonClick(kit::Button* sender);

  kit::ImageView* imageView() const { return imageView_.get(); }
  kit::Label* messageLabel() const { return messageLabel_.get(); }
  kit::Button* refreshButton() const { return refreshButton_.get(); }

 private:
  RefreshBlock refreshBlock_;
  std::shared_ptr<kit::ImageView> imageView_;
  std::shared_ptr<kit::Label> messageLabel_;
  std::shared_ptr<kit::Button> refreshButton_;
};
