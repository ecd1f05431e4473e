#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "util/PXMAdResourceModel.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
class ImageView;
}  // namespace kit

// The launch advertisement page: the advertisement's image over the app's launch image, a
// round skip button at the top right and a tappable image. Portrait only; the status bar stays
// hidden until the page's time-out has fired.
class PXMLaunchImageViewController : public kit::ViewController {
 public:
  // The advertisement image's width-to-height ratio: the image is the screen's width wide.
  static constexpr double kAdImageRatio = 0.675;
  static constexpr double kSkipSize = 35;
  static constexpr double kSkipTop = 20;
  static constexpr double kSkipRightMargin = 10;
  static constexpr const char* kSkipTitle = "跳过";
  // The Info.plist list of launch images, one per screen size and orientation.
  static constexpr const char* kLaunchImagesKey = "UILaunchImages";

  // A new page (nothing in the app uses it; kept with the page).
  static std::shared_ptr<PXMLaunchImageViewController> showInWindow();

  PXMLaunchImageViewController();
  ~PXMLaunchImageViewController() override;

  const std::shared_ptr<PXMAdResourceModel>& adModel() const { return adModel_; }
  // Stores the record and shows its image: the resource at `imageFilePath` when that is set,
  // else the downloaded file (empty when it cannot be read).
  void setAdModel(std::shared_ptr<PXMAdResourceModel> model);

  // Run with the record when the user taps an advertisement that can be opened.
  void setActionAdView(std::function<void(std::shared_ptr<PXMAdResourceModel>)> block);
  // Run when the user taps the skip button.
  void setClickSkipCompletion(std::function<void()> block);
  // After `seconds` on the main queue: the status bar comes back and, unless the user skipped
  // or tapped meanwhile, `completion` runs.
  void hiddenDelay(double seconds, std::function<void()> completion);

  void clickSkipBtn();
  void clickAdIamgeView();

  bool isCancelMethod() const { return isCancelMethod_; }
  kit::ImageView* adImageView() const { return adImageView_.get(); }
  kit::Button* skipButton() const { return skipButton_.get(); }

  // The image file of the record (the launch manager's path).
  static std::optional<std::string> getImagePath(const PXMAdResourceModel* model);
  // The launch image for the main screen's size in portrait, from Info.plist; null without one.
  static std::shared_ptr<const kit::Image> launchImage();

  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() const override;
  kit::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
  bool shouldAutorotate() const override { return false; }
  bool prefersStatusBarHidden() const override { return !showStatusBar_; }

 private:
  void loadAdImage();

  std::shared_ptr<PXMAdResourceModel> adModel_;
  std::function<void(std::shared_ptr<PXMAdResourceModel>)> tapAdViewBlock_;
  std::function<void()> completion_;
  std::shared_ptr<kit::ImageView> adImageView_;
  std::shared_ptr<kit::Button> skipButton_;
  bool isCancelMethod_ = false;
  bool showStatusBar_ = false;
};
