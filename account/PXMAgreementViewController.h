#pragma once

#include <memory>
#include <string>

#include "app/base/PXMBaseViewController.h"

namespace kit {
class WebView;
}

// The user service agreement "用户服务协议": the bundle's "CommonFloder/user.html", read as
// UTF-8 and shown as an HTML string with no base address, filling the page. A missing or
// unreadable file leaves the page blank. Main thread only.
class PXMAgreementViewController : public PXMBaseViewController {
 public:
  static constexpr const char* kTitle = "用户服务协议";
  static constexpr const char* kFileName = "user";
  static constexpr const char* kFileType = "html";
  static constexpr const char* kFolder = "CommonFloder";

  PXMAgreementViewController();
  ~PXMAgreementViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Made on first use, without automatic resizing constraints.
  kit::WebView* webView();
  // The agreement's text; empty when the file is missing or unreadable.
  static std::string agreementHTML();

 private:
  std::shared_ptr<kit::WebView> webView_;
};
