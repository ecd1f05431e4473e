#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMNavProgressBar.h"
#include "app/base/PXMWebBackItems.h"
#include "kit/web/WebView.h"

namespace kit {
class Button;
class ProgressView;
class Timer;
}  // namespace kit
class PXMAdResourceModel;
class PXMScreenRegistry;
class RQDeviceShopModel;

// The in-app browser: a web page under the navigation bar, for an advertisement link, a
// device's shop link or any address. A thin orange bar along the navigation bar's lower edge
// creeps forward on a timer while the page loads (the web view reports no real progress) and
// fills when it has loaded. The bar's left items are a back button, which walks back through
// the page's history before it leaves the screen, and a close button once there is such
// history; an advertisement also gets a share button on the right. Only http, https and
// about:blank addresses load. Main thread only.
class PXMBuiltInSafariViewController : public PXMBaseViewController, public kit::WebViewDelegate {
 public:
  static constexpr int kBackButtonTag = PXMWebBackItems::kBackButtonTag;
  static constexpr int kCloseButtonTag = PXMWebBackItems::kCloseButtonTag;
  static constexpr const char* kAdBackTitle = "详情";
  static constexpr const char* kBackTitle = "返回";
  static constexpr const char* kCloseTitle = PXMWebBackItems::kCloseTitle;
  static constexpr const char* kProgressImageName = PXMNavProgressBar::kProgressImageName;
  static constexpr const char* kNavBarImageName = "white_nav_color";
  static constexpr const char* kBackButtonImageName = PXMWebBackItems::kBackImageName;
  static constexpr const char* kShareImageName = "hot_btn_share-1";
  static constexpr double kProgressInterval = PXMNavProgressBar::kProgressInterval;
  static constexpr double kProgressCeiling = PXMNavProgressBar::kProgressCeiling;

  static std::shared_ptr<PXMBuiltInSafariViewController> safariViewControllerWithAdModel(
      std::shared_ptr<PXMAdResourceModel> model);
  static std::shared_ptr<PXMBuiltInSafariViewController> safariViewControllerWithUrlStr(
      const std::string& urlStr);
  static std::shared_ptr<PXMBuiltInSafariViewController> safariViewControllerWithDeviceModel(
      std::shared_ptr<RQDeviceShopModel> model);

  // Registers the browser's factory under PXMScreenNames::kBuiltInSafari: it opens the address
  // under "url" when there is one, else reads the advertisement from kScreenArgAdModel (the
  // record's fields under their server keys). The shell calls it at start-up with the shared
  // registry.
  static void registerScreens(PXMScreenRegistry& registry);

  PXMBuiltInSafariViewController();
  ~PXMBuiltInSafariViewController() override;

  // Created on first use.
  kit::WebView* webView();
  kit::ProgressView* progressView();

  const std::shared_ptr<PXMAdResourceModel>& adResourceModel() const { return adResourceModel_; }
  const std::shared_ptr<RQDeviceShopModel>& shopModel() const { return shopModel_; }
  const std::optional<std::string>& urlStr() const { return urlStr_; }
  kit::Timer* progressTimer() const { return progress_.timer(); }
  bool isCanConfigNavItem() const { return canConfigNavItem_; }
  void setCanConfigNavItem(bool value) { canConfigNavItem_ = value; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Loads what the screen shows: the advertisement's address (with the loading shade), else
  // the address, else the shop's address (with the shade). Marks the first load (`loading`).
  void loadData() override;

  // --- kit::WebViewDelegate ---
  bool shouldStartLoad(kit::WebView* webView, const kit::WebRequest& request,
                       kit::WebViewNavigationType type) override;
  void didStartLoad(kit::WebView* webView) override;
  void didFinishLoad(kit::WebView* webView) override;
  // Ends the loading shade with the no-network view (its retry reloads) and stops the bar.
  void didFailLoad(kit::WebView* webView, const kit::Error& error) override;
  // A load the browser replaced (the back button) or stopped (leaving) shows nothing of its end:
  // the next load goes on and shows its own. Any other ends the shade and the bar, in the page
  // (didFinishLoad: also the page shown before, which a later load that failed or brought nothing
  // leaves as it was, with its history and buttons) or in the no-network view (didFailLoad). A
  // first load whose address answers with no page (a file) leaves the browser, with a short toast
  // that the address cannot be opened: nothing to show, though the network is fine.
  void didEndLoad(kit::WebView* webView, const kit::WebLoadEnd& end) override;

  // The back button (tag 10) goes back in the page while it can; otherwise, and for the
  // close button, the screen leaves.
  void backBarButtonClick(kit::Button* button);
  // Opens the share panel for the advertisement once its page's text is ready. Nothing while
  // the first load runs, without an advertisement, or while a text is being fetched.
  void handleShareButtonClick(kit::Button* button);

  // Rebuilds the navigation items; nothing while isCanConfigNavItem() is false.
  void configNavItem();
  void progressViewStartLoading();
  void progressBarStopLoading();
  // Dismisses or pops the screen; back to an article or device detail page without animation.
  void popViewController();

  // The share text of the advertisement's page, fetched and extracted off the main thread:
  // `completion` runs on the main queue with the text (empty when the page could not be
  // fetched), or at once with nullopt without an advertisement address that is a web address.
  void getDetailText(std::function<void(std::optional<std::string>)> completion);
  // The share text from a page's plain text: the first line dropped (the last character kept
  // when there is no second line); of a text of 101 characters or more with a line feed, the
  // first line when it is longer than 20 characters, else what follows it up to character
  // 100. Characters are UTF-16 units.
  static std::string detailTextFromPageText(const std::string& pageText);

  // True between a share tap and the share panel opening.
  bool isFetchingShareText() const { return fetchingShareText_; }

 private:
  void didStartLoading();
  void didFinishLoading();
  void leaveWithNothingToShow();

  std::shared_ptr<kit::WebView> webView_;
  std::shared_ptr<PXMAdResourceModel> adResourceModel_;
  std::shared_ptr<RQDeviceShopModel> shopModel_;
  std::optional<std::string> urlStr_;
  PXMNavProgressBar progress_;
  bool canConfigNavItem_ = false;
  // A page of the screen's load has shown: the page's own later loads (a redirect of its script,
  // a navigation answered with nothing) run the bar but never cover the page again.
  bool pageShown_ = false;
  bool fetchingShareText_ = false;
};
