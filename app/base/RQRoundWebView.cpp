#include "app/base/RQRoundWebView.h"

#include "app/base/PXMScreenRegistry.h"
#include "kit/web/WebView.h"

RQRoundWebView::RQRoundWebView() : RQRoundWebView(kit::Rect{}) {}

RQRoundWebView::RQRoundWebView(const kit::Rect& frame) : kit::View(frame) {
  setupUI();
}

void RQRoundWebView::setupUI() {
  kit::Rect bounds = this->bounds();
  kit::Rect headerFrame{0, 0, bounds.size.width, bounds.size.width * kHeaderScale};
  roundHeaderView_ =
      PXMScreenRegistry::shared().makeView(PXMScreenNames::kVideoHomeHeaderView, headerFrame);
  if (!roundHeaderView_) roundHeaderView_ = std::make_shared<kit::View>(headerFrame);
  addSubview(roundHeaderView_);

  double headerBottom = roundHeaderView_->frame().maxY();
  webView_ = std::make_shared<kit::WebView>(
      kit::Rect{0, headerBottom, bounds.size.width, frame().size.height - headerBottom});
  webView_->setAllowsInlineMediaPlayback(true);
  webView_->setScrollEnabled(false);
  webView_->setBounces(false);
  webView_->setScalesPageToFit(true);
  addSubview(webView_);
}

void RQRoundWebView::layoutSubviews() {
  kit::View::layoutSubviews();
  kit::Rect webFrame = webView_->frame();
  webFrame.size.height = frame().size.height - roundHeaderView_->frame().maxY();
  webView_->setFrame(webFrame);
}
