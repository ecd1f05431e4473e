#include "downloads/PXMFlyScreenURL.h"

#include "app/base/PXMBuiltInSafariViewController.h"
#include "kit/ui/NavigationController.h"

#include "kit/core/Settings.h"
#include "kit/core/Text.h"

namespace PXMFlyScreenURL {

std::string faqURL() {
  std::string base = kit::Settings::shared().string(kWebBaseURLSetting);
  if (!base.empty() && base.back() != '/') base += '/';
  return base + kFaqPath;
}

std::string pathSegment(const std::string& text) {
  const std::string path = kit::percentEncode(text, kit::PercentAllowed::URLPathAllowed);
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/')
      out += "%2F";
    else
      out += c;
  }
  return out;
}

std::string fileURL(const std::string& serverAddress, const std::string& fileName) {
  return serverAddress + "/" + pathSegment(fileName);
}

void pushFaqPage(kit::ViewController& from) {
  kit::NavigationController* nav = from.navigationController();
  if (!nav) return;
  auto browser = PXMBuiltInSafariViewController::safariViewControllerWithUrlStr(faqURL());
  browser->navigationItem().setTitle(kFaqTitle);
  browser->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(browser, true);
}

}  // namespace PXMFlyScreenURL
