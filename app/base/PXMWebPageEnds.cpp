#include "app/base/PXMWebPageEnds.h"

#include "app/feedback/LoadingClass.h"
#include "kit/web/WebView.h"

namespace PXMWebPageEnds {

namespace {

bool isWebViewError(const kit::Error& error, int code) {
  return error.domain == kit::WebView::kErrorDomain && error.code == code;
}

}  // namespace

void take(const kit::WebLoadEnd& end, const std::function<void()>& showPage,
          const std::function<void()>& showFailure) {
  if (end.byOwner()) return;
  if (!end.finished && !end.pageKept) {
    showFailure();
    return;
  }
  showPage();
  // After the finish, whose end of the shade would take the toast with it.
  if (end.byUser && (end.nothingToShow ||
                      (!end.finished && !isWebViewError(end.error, kit::WebView::kErrorRedirectRefused))))
    LoadingClass::shared().showContent(kCannotOpenText, 1);
}

bool answeredNoPage(const kit::WebLoadEnd& end) {
  return !end.finished && isWebViewError(end.error, kit::WebView::kErrorNotAPage);
}

}  // namespace PXMWebPageEnds
