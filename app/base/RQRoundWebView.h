#pragma once

#include <memory>

#include "kit/ui/View.h"

namespace kit {
class WebView;
}  // namespace kit

// The VR device page's body: the video pages' banner header above a web view that does not
// scroll (the page around it scrolls). The header is sized once, from the bounds the view is
// created with, to the width × 209/375; the web view fills the height below it. The header is
// the registry's RQVideoHomeHeaderView once the video pages register it, a plain view before.
class RQRoundWebView : public kit::View {
 public:
  // Height / width of the header.
  static constexpr double kHeaderScale = 209.0 / 375.0;

  RQRoundWebView();
  explicit RQRoundWebView(const kit::Rect& frame);

  const std::shared_ptr<kit::View>& roundHeaderView() const { return roundHeaderView_; }
  const std::shared_ptr<kit::WebView>& webView() const { return webView_; }

  // Keeps the web view's x, y and width; its height follows the view's below the header.
  void layoutSubviews() override;

 private:
  void setupUI();

  std::shared_ptr<kit::View> roundHeaderView_;
  std::shared_ptr<kit::WebView> webView_;
};
