#include "app/base/PXMWebPageEnds.h"

#include "app/feedback/LoadingClass.h"
#include "kit/web/WebView.h"

namespace PXMWebPageEnds {

namespace {

bool isWebViewError(const kit::Error& error, int code) {
  return error.domain == kit::WebView::kErrorDomain && error.code == code;
}

}  // namespace

Shows whatShows(const kit::WebLoadEnd& end) {
  if (end.byOwner()) return Shows::Nothing;
  return end.finished || end.pageKept ? Shows::Page : Shows::Failure;
}

void tellIfTapFailed(const kit::WebLoadEnd& end) {
  if (end.finished || !end.pageKept || !end.byUser) return;
  if (isWebViewError(end.error, kit::WebView::kErrorRedirectRefused)) return;
  LoadingClass::shared().showContent(kCannotOpenText, 1);
}

bool answeredNoPage(const kit::WebLoadEnd& end) {
  return !end.finished && isWebViewError(end.error, kit::WebView::kErrorNotAPage);
}

}  // namespace PXMWebPageEnds
