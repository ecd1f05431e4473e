#pragma once

#include <memory>

#include "app/base/PXMBaseViewController.h"

namespace kit {
class ImageView;
class Label;
class TapGestureRecognizer;
}  // namespace kit

// The about page "关于我们": the application's version under the maker's slogan and contact
// lines, the copyright line at the bottom. A hidden gesture, fifteen taps with three fingers at
// once, marks the user a normal user and rebuilds the tab root (the user lands on the first tab
// and every old navigation stack is gone). Main thread only.
class PXMAboutUsViewController : public PXMBaseViewController {
 public:
  static constexpr const char* kTitle = "关于我们";
  static constexpr const char* kVersionFormat = "Version %s";
  static constexpr const char* kSloganText =
      "夸洛VR · 随时随地，身临其境\n\n官方QQ群：326710853\n客服邮箱：service@quarlo.cn\n"
      "客服电话：400-820-3721（工作日 9:00-18:00）";
  static constexpr const char* kCopyRightText = "Copyright © 2015-2017 夸洛科技 版权所有";
  static constexpr const char* kLogoImageName = "about_logo";
  static constexpr const char* kNavImageName = "white_nav_color";
  static constexpr int kRevertTaps = 15;
  static constexpr int kRevertTouches = 3;

  static std::shared_ptr<PXMAboutUsViewController> aboutUsViewController();

  PXMAboutUsViewController();
  ~PXMAboutUsViewController() override;

  // Builds the page's views in code.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  kit::StatusBarStyle preferredStatusBarStyle() const override {
    return kit::StatusBarStyle::Default;
  }

  void addRevertGesture();
  // The hidden gesture's action.
  void changeRootViewController();

  // --- The page's views ---
  kit::Label* tipLabel() const { return tipLabel_.get(); }
  kit::Label* versionLabel() const { return versionLabel_.get(); }
  kit::Label* CopyRightLabel() const { return copyRightLabel_.get(); }

 private:
  std::shared_ptr<kit::ImageView> logoView_;
  std::shared_ptr<kit::Label> tipLabel_;
  std::shared_ptr<kit::Label> versionLabel_;
  std::shared_ptr<kit::Label> copyRightLabel_;
};
