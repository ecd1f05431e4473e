#pragma once

#include <cstdint>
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
//
// The page shows at once over the launch image; its picture is read and decoded on a worker
// (no longer than the launch manager's byte limit, no more pixels than its pixel limit, scaled
// down to the image view's size in pixels of the screen, at the screen's scale) and put in when
// it is ready, unless the page has ended by then. The picture is a PNG or a JPEG: a stored SVG
// document is never drawn. A stored picture that cannot be shown is removed, so that later
// launches do not choose it again until a refresh has downloaded it anew; one whose decoding
// the end of the process stopped stays.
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
  // Stores the record and loads its image: the resource at `imageFilePath` when that is set,
  // else the downloaded file (the image view stays empty when it cannot be shown).
  void setAdModel(std::shared_ptr<PXMAdResourceModel> model);
  // Whether the record's picture is being read and decoded: until its outcome has come back to
  // the main queue, put in or dropped.
  bool isLoadingImage() const { return loadingImages_ > 0; }
  // Tests: runs on the worker before each picture is decoded (null: nothing).
  static void setWillDecodeForTesting(std::function<void()> hook);

  // Run with the record when the user taps an advertisement that can be opened.
  void setActionAdView(std::function<void(std::shared_ptr<PXMAdResourceModel>)> block);
  // Run when the user taps the skip button.
  void setClickSkipCompletion(std::function<void()> block);
  // After `seconds` on the main queue: the status bar comes back and, unless the user skipped
  // or tapped meanwhile, `completion` runs. The page has then ended: a picture still being
  // decoded is not put in.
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
  bool ended_ = false;            // time-out, skip or tap
  uint64_t imageGeneration_ = 0;  // the load whose picture may be put in
  int loadingImages_ = 0;
};
