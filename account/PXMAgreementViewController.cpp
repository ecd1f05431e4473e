/*
 * Shows a bundled HTML page in a web view that fills the screen. loadView() creates the web view
 * and pins it to the edges, and viewDidLoad() reads the file and loads its text.
 */
#include "account/PXMAgreementViewController.h"

#include <map>

#include "kit/core/Bundle.h"
#include "kit/core/FileManager.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/web/WebView.h"

PXMAgreementViewController::PXMAgreementViewController() = default;
PXMAgreementViewController::~PXMAgreementViewController() = default;

void PXMAgreementViewController::loadView() {
  PXMBaseViewController::loadView();
  webView();
  view()->addSubview(webView_);
  const std::map<std::string, kit::View*> views = {{"_webView", webView_.get()}};
  // One format per axis: together they pin the web view to all four edges. The name in the format
  // must match the key in the map.
  for (const char* format : {"H:|[_webView]|", "V:|[_webView]|"})
    view()->addConstraints(kit::LayoutConstraint::visualFormat(format, {}, views));
}

// Created on first use and then kept, so loadView() and viewDidLoad() work on the same web view.
kit::WebView* PXMAgreementViewController::webView() {
  if (!webView_) {
    webView_ = std::make_shared<kit::WebView>();
    webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  return webView_.get();
}

// A missing file and an unreadable one both give an empty text, for which viewDidLoad() loads
// nothing.
std::string PXMAgreementViewController::agreementHTML() {
  auto path = kit::Bundle::main().pathForResource(kFileName, kFileType, kFolder);
  if (!path) return {};
  return kit::FileManager::readText(*path).value_or(std::string());
}

void PXMAgreementViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  navigationItem().setTitle(kTitle);
  // The web view does not inset its page for the translucent bar: the page starts below it.
  setEdgesForExtendedLayout(unsigned(kit::RectEdge::None));
  const std::string html = agreementHTML();
  if (!html.empty()) webView()->loadHTMLString(html, "");
}

void PXMAgreementViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  // A null image removes a background that another page of the stack may have set on the shared
  // bar.
  nav->navigationBar().setBackgroundImage(nullptr, kit::BarMetrics::Default);
  nav->navigationBar().setTranslucent(true);
}
