#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/base/PXMBaseViewAndNavController.h"
#include "kit/ui/ScrollView.h"

class BDWLandScapeView;
class PXMScreenRegistry;
class RQVideoFindController;
class RQVideoTopSortController;

// The video tab root ("视频"): three full-screen pages side by side on a paging scroll view
// that only the title strip in the navigation bar moves: "VR视频" (the VR category page),
// "3D大片" (the 3D category page) and "每日发现" (the discovery feed). The pages push nothing
// themselves: each hands the page to open to this screen, which pushes it on the tab's stack.
// Two transparent strips 20 points wide lie over the page seams: the page shown has the outer
// 10 points of one at its edge, which take the touches there, so that a drag starting at the
// edge does not reach a pager inside the page.
class RQVideoViewController : public PXMBaseViewAndNavController, public kit::ScrollViewDelegate {
 public:
  static constexpr const char* kTitleVR = "VR视频";
  static constexpr const char* kTitle3D = "3D大片";
  static constexpr const char* kTitleFind = "每日发现";
  static constexpr int kPageCount = 3;
  static constexpr double kStripWidthScale = 0.64;
  static constexpr double kStripHeight = 44;
  static constexpr double kSeamWidth = 20;
  static constexpr double kPillCornerRadius = 14;
  static constexpr double kPillHeight = 27;
  static constexpr double kTitleFontSize = 15;

  static void registerScreens(PXMScreenRegistry& registry);

  using PXMBaseViewAndNavController::PXMBaseViewAndNavController;
  ~RQVideoViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  kit::ScrollView* scrollView() const { return scrollView_.get(); }
  BDWLandScapeView* topNavView() const { return topNavView_.get(); }
  const std::shared_ptr<RQVideoTopSortController>& vrVideoViewController() const {
    return vrVideoViewController_;
  }
  const std::shared_ptr<RQVideoTopSortController>& threeDViewContrller() const {
    return threeDViewContrller_;
  }
  const std::shared_ptr<RQVideoFindController>& discoverViewController() const {
    return discoverViewController_;
  }
  kit::View* shadeView1() const { return shadeView1_.get(); }
  kit::View* shadeView2() const { return shadeView2_.get(); }
  // The page shown: the horizontal offset over the width, truncated.
  int64_t currentIndex() const;
  // The strip's click block: the root scrolls to the page, animated.
  void stripTitleTapped(int64_t index);

  void scrollViewDidEndScrollingAnimation(kit::ScrollView* scrollView) override;
  void scrollViewDidEndDecelerating(kit::ScrollView* scrollView) override;

 private:
  void configTopNavView();
  void configScrollView();
  void resetScrollViewSize();
  void scrollCameToRest(kit::ScrollView* scrollView);
  void pushPage(std::shared_ptr<kit::ViewController> page);

  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<BDWLandScapeView> topNavView_;
  std::shared_ptr<RQVideoTopSortController> vrVideoViewController_;
  std::shared_ptr<RQVideoTopSortController> threeDViewContrller_;
  std::shared_ptr<RQVideoFindController> discoverViewController_;
  std::shared_ptr<kit::View> shadeView1_;
  std::shared_ptr<kit::View> shadeView2_;
};
