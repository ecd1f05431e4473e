/*
 * Shows a web page inside the app, taken from an advertisement, a plain address or a device shop,
 * and offers sharing for the advertisement. A factory stores one source, and loadData, called from
 * viewDidLoad, turns it into a request. The web view then reports back through its delegate
 * methods, which drive the loading animation, the progress bar and the navigation items.
 * pageShown_ and the loading flag decide whether a load covers the page with the animation, and
 * canConfigNavItem_ whether the items may be rebuilt. The changes to the shared navigation bar are
 * made when the screen appears and undone when it disappears.
 */
#include "app/base/PXMBuiltInSafariViewController.h"

#include <utility>

#include "app/base/PXMScreenRegistry.h"
#include "app/base/PXMWebBackItems.h"
#include "app/base/PXMWebPageEnds.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/feedback/LoadingClass.h"
#include "util/PXMAdResourceModel.h"
#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/PageText.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/KeyboardManager.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Screen.h"
#include "records/RQDeviceShopModel.h"

namespace {

const kit::Color kBottomLineGrey = kit::Color::white(203 / 255.0);

// Addresses the browser loads: the web's own and the empty page.
bool isLoadableAddress(const std::string& url) {
  // Serves two places that treat a refusal differently: loadData shows the error view, while
  // shouldStartLoad drops the navigation and leaves the current page standing.
  return kit::isWebURL(url) || url == "about:blank";
}

// The classes are asked for by name through the registry, so this layer needs no headers of those
// screens. popViewController uses the answer to leave without animation.
bool isArticleOrDeviceDetail(const kit::ViewController& controller) {
  auto& registry = PXMScreenRegistry::shared();
  return registry.isKindOfClass(controller, PXMScreenNames::kChoseDeviceDetail) ||
         registry.isKindOfClass(controller, PXMScreenNames::kVRDeviceDetail);
}

// Builds the model from a screen argument. A value that is not a dictionary gives null; a missing
// field, or one that is not a string, stays unset. So a title "A" with a numeric id 12 gives a
// model with the title and no id.
std::shared_ptr<PXMAdResourceModel> adModelFromValue(const kit::Value& value) {
  if (!value.isDictionary()) return nullptr;
  auto model = std::make_shared<PXMAdResourceModel>();
  auto field = [&](const char* key) -> std::optional<std::string> {
    const kit::Value* found = value.find(key);
    if (!found || !found->isString()) return std::nullopt;
    return found->asString();
  };
  model->setID(field("id"));
  model->setBrowser_type(field("browser_type"));
  model->setTitle(field("title"));
  model->setImg(field("img"));
  model->setUrl(field("url"));
  model->setClick(field("click"));
  return model;
}

}  // namespace

// --- Factories ------------------------------------------------------------------------------

std::shared_ptr<PXMBuiltInSafariViewController>
PXMBuiltInSafariViewController::safariViewControllerWithAdModel(
    std::shared_ptr<PXMAdResourceModel> model) {
  // The three factories fill one source each and leave the others empty; loadData and viewDidLoad
  // tell the cases apart by what is set.
  auto controller = std::make_shared<PXMBuiltInSafariViewController>();
  controller->adResourceModel_ = std::move(model);
  return controller;
}

std::shared_ptr<PXMBuiltInSafariViewController>
PXMBuiltInSafariViewController::safariViewControllerWithUrlStr(const std::string& urlStr) {
  auto controller = std::make_shared<PXMBuiltInSafariViewController>();
  controller->urlStr_ = urlStr;
  return controller;
}

std::shared_ptr<PXMBuiltInSafariViewController>
PXMBuiltInSafariViewController::safariViewControllerWithDeviceModel(
    std::shared_ptr<RQDeviceShopModel> model) {
  auto controller = std::make_shared<PXMBuiltInSafariViewController>();
  controller->shopModel_ = std::move(model);
  return controller;
}

void PXMBuiltInSafariViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMBuiltInSafariViewController>(
      PXMScreenNames::kBuiltInSafari,
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        // An address of its own (--open "PXMBuiltInSafariViewController?url=...").
        if (auto url = args.text("url")) return safariViewControllerWithUrlStr(*url);
        // Reached only without an address. If there is no usable model either, the screen is still
        // made, but loadData finds nothing to request.
        const kit::Value* found = args.value(kScreenArgAdModel);
        auto model = found ? adModelFromValue(*found) : nullptr;
        return safariViewControllerWithAdModel(std::move(model));
      });
}

// The progress bar asks through this callback whether the page is still loading. It may ask before
// the web view exists, hence the null check, which answers no.
PXMBuiltInSafariViewController::PXMBuiltInSafariViewController()
    : progress_([this] { return webView_ && webView_->isLoading(); }) {}

PXMBuiltInSafariViewController::~PXMBuiltInSafariViewController() = default;

// --- Views ----------------------------------------------------------------------------------

kit::WebView* PXMBuiltInSafariViewController::webView() {
  // Made on first use, so loadView, loadData and the navigation items can all ask for it in any
  // order. The screen-sized frame is provisional: the constraints in loadView replace it.
  if (!webView_) {
    kit::Rect screen = kit::Screen::main().bounds();
    webView_ =
        std::make_shared<kit::WebView>(kit::Rect{0, 0, screen.size.width, screen.size.height});
    webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    webView_->setDelegate(this);
    webView_->setScrollEnabled(true);
    webView_->setBounces(false);
    webView_->setScalesPageToFit(true);
    webView_->setAllowsInlineMediaPlayback(true);
  }
  return webView_.get();
}

kit::ProgressView* PXMBuiltInSafariViewController::progressView() {
  if (!progress_.hasView()) {
    // The bar lies at the lower edge of the navigation bar, or at 0 without one.
    double barHeight = 0;
    if (kit::NavigationController* nav = navigationController())
      barHeight = nav->navigationBar().frame().size.height;
    // Asking for the view's width could load the view, so the screen's width stands in until it is
    // loaded.
    double width =
        isViewLoaded() ? view()->frame().size.width : kit::Screen::main().bounds().size.width;
    progress_.view()->setFrame({0, barHeight, width, kit::ProgressView::kHeight});
  }
  return progress_.view();
}

void PXMBuiltInSafariViewController::loadView() {
  PXMBaseViewController::loadView();
  // addSubview needs the owning pointer, but webView() returns a plain one. The comma expression
  // therefore calls webView() for its effect of creating the member and then yields the member
  // itself.
  view()->addSubview(webView_ ? webView_ : (webView(), webView_));
  std::map<std::string, kit::View*> views{{"_webView", webView_.get()}};
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("H:|-0-[_webView]-0-|", {}, views));
  kit::LayoutConstraint::activate(
      kit::LayoutConstraint::visualFormat("V:|-0-[_webView]-0-|", {}, views));
}

// --- Life cycle -----------------------------------------------------------------------------

void PXMBuiltInSafariViewController::viewDidLoad() {
  // Must come first: the base makes the bar translucent and, on a screen without comments, removes
  // this class from the keyboard exemptions. Both are set the other way further down.
  PXMBaseViewController::viewDidLoad();
  std::optional<std::string> title;
  if (adResourceModel_ && adResourceModel_->title()) title = adResourceModel_->title();
  // Tested second, so a shop's name would win over an advertisement's title if both were set. With
  // neither, no title is set and the statistics get an empty name.
  if (shopModel_ && shopModel_->shop_name()) title = shopModel_->shop_name();
  if (title) setTitle(*title);
  UIViewController_RQStatistics::setMobclick_name(*this, title.value_or(""));
  view()->addSubview(webView_);
  // An opaque bar lets the page begin below it, so the top of the page is not covered.
  if (kit::NavigationController* nav = navigationController())
    nav->navigationBar().setTranslucent(false);
  // Comes before loadData because an address that cannot be loaded fails inside that call, and
  // didFailLoad then bars configNavItem until the screen appears.
  configNavItem();
  loadData();
  kit::KeyboardManager& keyboard = kit::KeyboardManager::sharedManager();
  // The page handles the keyboard for its own input fields, so the shared avoidance must not also
  // move the view or add its toolbar.
  keyboard.disabledDistanceHandlingClasses().insert(typeid(*this));
  keyboard.disabledToolbarClasses().insert(typeid(*this));
}

void PXMBuiltInSafariViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar,
                                                           kit::Image::named(kNavBarImageName));
  // Takes away the background image that the base has just set in its viewWillAppear, so this has
  // to follow the call to the base.
  bar.setBackgroundImage(nullptr, kit::BarMetrics::Default);
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kBottomLineGrey);
}

void PXMBuiltInSafariViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  // The progress view lives in the navigation bar while the screen shows; viewWillDisappear
  // detaches it so that it does not stay for the next screen.
  if (kit::NavigationController* nav = navigationController())
    progress_.attach(nav->navigationBar(), view()->frame().size.width);
  // A failed load may have switched this off; appearing allows the items again and rebuilds them
  // at once.
  canConfigNavItem_ = true;
  configNavItem();
}

void PXMBuiltInSafariViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  canConfigNavItem_ = true;
  progressBarStopLoading();
  // Ends a load nobody will see. viewDidAppear does not start it again when the user returns.
  if (webView_) webView_->stopLoading();
  progress_.detach();
  // The bar belongs to the stack, so the image, background and bottom line set in viewWillAppear
  // are cleared for the screen that follows.
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar, nullptr);
    bar.setBackgroundImage(nullptr, kit::BarMetrics::Default);
    UINavigationBar_Extension::setEt_bootomLineColor(bar, std::nullopt);
  }
}

// --- Loading --------------------------------------------------------------------------------

void PXMBuiltInSafariViewController::loadData() {
  // Marks the first load. Together with pageShown_ this lets didStartLoading cover the still empty
  // page with the loading animation; a navigation by the user clears the mark.
  setLoading(true);
  pageShown_ = false;
  // With shade the animation is up before the request goes out. Without it the animation waits for
  // didStartLoading, which shows it during the first load in any case.
  auto load = [this](const std::string& url, bool shade) {
    if (!isLoadableAddress(url)) {
      // An address of a scheme the app cannot open (an app's link): the error view, not an empty
      // screen.
      didFailLoad(webView(), kit::WebViewError::make(kit::WebViewError::kErrorUnsupportedScheme, "unsupported URL", url));
      return;
    }
    if (shade) UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
    webView()->loadRequest(url);
  };
  // The first source with an address wins: advertisement, then plain address, then shop. An
  // advertisement without an address falls through to the others, and if none has one no request
  // is made.
  if (adResourceModel_ && adResourceModel_->url()) {
    load(*adResourceModel_->url(), true);
  } else if (urlStr_) {
    load(*urlStr_, false);
  } else if (shopModel_ && shopModel_->shop_url()) {
    load(*shopModel_->shop_url(), true);
  }
}

bool PXMBuiltInSafariViewController::shouldStartLoad(kit::WebView*, const kit::WebRequest& request,
                                                     kit::WebViewNavigationType type) {
  // Returning false cancels the navigation without a message, for instance when a page tries to
  // open another app by its link.
  if (!isLoadableAddress(request.url)) return false;
  // A navigation of the user's ends the first load's marking, so that later loads show no shade.
  // The page's own loads show theirs when they start (didStartLoad): a frame's navigation, and
  // one that never begins, show nothing.
  if (type != kit::WebViewNavigationType::Other) setLoading(false);
  return true;
}

void PXMBuiltInSafariViewController::didStartLoad(kit::WebView*) {
  didStartLoading();
}

void PXMBuiltInSafariViewController::didFinishLoad(kit::WebView*) {
  didFinishLoading();
}

void PXMBuiltInSafariViewController::didFailLoad(kit::WebView*, const kit::Error&) {
  // Keeps configNavItem from replacing the items after a failure, so the existing back button
  // remains. viewDidAppear and viewWillDisappear lift this again.
  canConfigNavItem_ = false;
  UIViewController_PXMAnimation::endNetworkingAnimationError(*this, true);
  progressBarStopLoading();
}

void PXMBuiltInSafariViewController::didEndLoad(kit::WebView* webView, const kit::WebLoadEnd& end) {
  // One of the two callbacks handles the end of the load. Failures are split once more: if the
  // answer held no page, the screen closes itself, otherwise the error view is shown and the
  // screen stays.
  PXMWebPageEnds::take(
      end, [&] { didFinishLoad(webView); },
      [&] {
        if (PXMWebPageEnds::answeredNoPage(end))
          leaveWithNothingToShow();
        else
          didFailLoad(webView, end.error);
      });
}

void PXMBuiltInSafariViewController::leaveWithNothingToShow() {
  // The false ends the animation without the error view, since the short message takes its place
  // while the screen closes.
  UIViewController_PXMAnimation::endNetworkingAnimationError(*this, false);
  progressBarStopLoading();
  LoadingClass::shared().showContent(PXMWebPageEnds::kCannotOpenText, 1);
  popViewController();
}

void PXMBuiltInSafariViewController::didStartLoading() {
  progressViewStartLoading();
  // The progress bar runs for each load, but the animation covers the page only until something
  // has been shown. After the first finished page, or a link the user followed, the old content
  // stays visible while the next one loads.
  if (isLoading() && !pageShown_) UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
}

void PXMBuiltInSafariViewController::didFinishLoading() {
  pageShown_ = true;
  UIViewController_PXMAnimation::endNetworkingAnimationError(*this, false);
  progressBarStopLoading();
  // The items depend on the state of the web view, which has changed with the new page, so they
  // are set up again.
  configNavItem();
}

// --- Progress bar ---------------------------------------------------------------------------

void PXMBuiltInSafariViewController::progressViewStartLoading() {
  // Called for its effect: it makes and places the view on first use, which must happen before the
  // start.
  progressView();
  progress_.start();
}

void PXMBuiltInSafariViewController::progressBarStopLoading() {
  progress_.stop();
}

// --- Navigation items -----------------------------------------------------------------------

void PXMBuiltInSafariViewController::configNavItem() {
  if (!canConfigNavItem_) return;
  // Sharing needs the title, picture and address of an advertisement, so the other two sources get
  // no share button.
  if (adResourceModel_) {
    auto share = kit::make<kit::Button>(kit::Rect{0, 0, 60, 44});
    share->setImage(kit::Image::named(kShareImageName), kit::ControlState::Normal);
    share->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
    share->addTarget(this, &PXMBuiltInSafariViewController::handleShareButtonClick,
                     kit::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withCustomView(share));
  }
  PXMWebBackItems::setItems(*this, *webView(), adResourceModel_ ? kAdBackTitle : kBackTitle,
                            [this](kit::Button* button) { backBarButtonClick(button); });
}

// --- Back and close -------------------------------------------------------------------------

void PXMBuiltInSafariViewController::backBarButtonClick(kit::Button* button) {
  // walkBack has the first say with the page's own history; the screen closes only when it reports
  // that it did not handle the press.
  if (!PXMWebBackItems::walkBack(*webView(), button)) popViewController();
}

// Leaves the screen whichever way it was opened: dismissed if presented, popped otherwise. The
// step is not animated when a device detail screen lies directly behind.
void PXMBuiltInSafariViewController::popViewController() {
  if (kit::ViewController* presenting = presentingViewController()) {
    dismissViewController(!isArticleOrDeviceDetail(*presenting));
    return;
  }
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  size_t index = 0;
  while (index < stack.size() && stack[index].get() != this) ++index;
  // In a stack of root, detail and browser the index is 2 and the screen before it is the detail,
  // so the stack jumps back to it without animation. With the detail as root the index is 1, and
  // the normal animated pop runs. A screen that is not in the stack itself, such as a page inside
  // a container, leaves the index at the end and also takes the normal pop.
  if (index < stack.size() && index >= 2 && isArticleOrDeviceDetail(*stack[index - 1])) {
    nav->popToViewController(stack[index - 1].get(), false);
  } else {
    nav->popViewControllerAnimated(true);
  }
}

// --- Share ----------------------------------------------------------------------------------

void PXMBuiltInSafariViewController::handleShareButtonClick(kit::Button*) {
  if (isLoading() || !adResourceModel_ || fetchingShareText_) return;
  // Set before the call because getDetailText may complete at once, for an address that is not a
  // web one. Set afterwards, the flag would stay on and block later taps.
  fetchingShareText_ = true;
  // The page text can arrive after the screen has closed; the weak reference then drops the answer
  // and no panel opens.
  kit::Weak<PXMBuiltInSafariViewController> weak(this);
  getDetailText([weak](std::optional<std::string> text) {
    auto* self = weak.get();
    if (!self) return;
    self->fetchingShareText_ = false;
    const PXMAdResourceModel& ad = *self->adResourceModel_;
    // Values the advertisement lacks become empty strings, and so does a text that could not be
    // fetched.
    kit::ShareItem item{ad.title().value_or(""), text.value_or(""), ad.url().value_or(""),
                        ad.img().value_or("")};
    PXMScreenRegistry::shared().sharePanel()(
        item,
        [](bool, std::optional<std::string> message) {
          if (message) LoadingClass::shared().showContent(*message, 1);
        },
        self);
  });
}

void PXMBuiltInSafariViewController::getDetailText(
    std::function<void(std::optional<std::string>)> completion) {
  // An address that cannot be fetched completes immediately with no value, whereas a failed fetch
  // completes later with an empty string. The share button treats both alike.
  if (!adResourceModel_ || !adResourceModel_->url() || !kit::isWebURL(*adResourceModel_->url())) {
    completion(std::nullopt);
    return;
  }
  kit::fetchPageText(*adResourceModel_->url(),
                     [completion = std::move(completion)](std::optional<std::string> text,
                                                          std::optional<kit::Error>) {
                       completion(text ? detailTextFromPageText(*text) : std::string());
                     });
}

std::string PXMBuiltInSafariViewController::detailTextFromPageText(const std::string& pageText) {
  // Lengths and cuts below count UTF-16 units, so the UTF-8 text is converted first and converted
  // back at the end.
  std::u16string text = kit::toUtf16(pageText);
  if (text.empty()) return {};
  // Drops the first line of the page text: "Title\nBody" becomes "Body".
  size_t start = text.find(u'\n');
  start = start == std::u16string::npos ? text.size() : start + 1;
  if (start >= text.size()) start = text.size() - 1;
  text = text.substr(start);
  size_t lineFeed = text.find(u'\n');
  // Only a text of at least 101 units that still has a line feed is shortened. If the feed is at
  // 40, the first 40 units stay. If it is at 5, that short line is skipped and 100 - 6 = 94 units
  // follow, up to the hundredth of the text. Anything else is returned whole.
  if (text.size() >= 101 && lineFeed != std::u16string::npos) {
    if (lineFeed > 20) {
      text = text.substr(0, lineFeed);
    } else {
      text = text.substr(lineFeed + 1, 100 - (lineFeed + 1));
    }
  }
  return kit::fromUtf16(text);
}
