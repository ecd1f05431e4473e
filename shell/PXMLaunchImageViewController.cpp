/*
 * Shows an advertisement over the launch image until a time-out, a skip or a tap ends the page.
 * setAdModel() and viewDidLoad() both lead to loadAdImage(), which decodes on a worker and comes
 * back to the main queue with the picture. There imageGeneration_ and ended_ decide whether it is
 * still wanted, while isCancelMethod_ keeps the time-out's completion from running after a skip or
 * tap.
 */
#include "shell/PXMLaunchImageViewController.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "shell/PXMLaunchManager.h"
#include "kit/core/Bundle.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace {

// "{375, 667}" -> 375 × 667.
std::optional<kit::Size> sizeFromText(const std::string& text) {
  double width = 0, height = 0;
  // The result counts the numbers read, so "{375}" gives 1 and is refused. Spaces are optional,
  // and a missing closing brace goes unnoticed because it follows the last number.
  if (std::sscanf(text.c_str(), " { %lf , %lf }", &width, &height) != 2) return std::nullopt;
  return kit::Size{width, height};
}

std::mutex gHookMutex;
std::function<void()> gWillDecode;

// The picture in the file at `path` at no more pixels than cover `box` (pixels of a screen of
// `scale`), with its aspect kept and that scale. PNG or JPEG only: the file came from a server,
// and an SVG document is no picture here (it never reaches the SVG renderer). NotAnImage also
// when the file cannot be read or is longer than the byte limit, TooLarge when it states more
// pixels than the pixel limit (checked from its header, before any pixel is made), Stopped when
// the workers end meanwhile. Any thread.
kit::DecodedPicture decodeAdImage(const std::string& path, kit::Size box, double scale) {
  std::function<void()> willDecode;
  {
    // The hook runs on a copy, outside the lock, so one that blocks the worker does not also block
    // setWillDecodeForTesting().
    std::lock_guard lock(gHookMutex);
    willDecode = gWillDecode;
  }
  if (willDecode) willDecode();
  auto bytes = PXMLaunchManager::readImageFile(path);
  if (!bytes) return {};
  const double maxPixels = static_cast<double>(PXMLaunchManager::imageLimits().maxPixels);
  kit::DecodedPicture picture = kit::Image::decodeRaster(bytes->data(), bytes->size(), box,
                                                         kit::DownscaleMode::AspectFill, maxPixels);
  // The decoder is not told the screen's scale, so the pixels are wrapped again with it: 750
  // pixels at scale 2 are then 375 points wide.
  if (picture.image)
    picture.image = std::make_shared<kit::Image>(picture.image->surface(),
                                                 picture.image->pixelWidth(),
                                                 picture.image->pixelHeight(), scale);
  return picture;
}

}  // namespace

void PXMLaunchImageViewController::setWillDecodeForTesting(std::function<void()> hook) {
  std::lock_guard lock(gHookMutex);
  gWillDecode = std::move(hook);
}

std::shared_ptr<PXMLaunchImageViewController> PXMLaunchImageViewController::showInWindow() {
  return std::make_shared<PXMLaunchImageViewController>();
}

PXMLaunchImageViewController::PXMLaunchImageViewController() = default;
PXMLaunchImageViewController::~PXMLaunchImageViewController() = default;

std::optional<std::string> PXMLaunchImageViewController::getImagePath(
    const PXMAdResourceModel* model) {
  return PXMLaunchManager::getImagePath(model);
}

std::shared_ptr<const kit::Image> PXMLaunchImageViewController::launchImage() {
  const kit::Size screen = kit::Screen::main().bounds().size;
  auto list = kit::Bundle::main().objectForInfoKey(kLaunchImagesKey);
  if (!list) return nullptr;
  for (const kit::Value& entry : list->asArray()) {
    const kit::Value* name = entry.find("UILaunchImageName");
    const kit::Value* size = entry.find("UILaunchImageSize");
    const kit::Value* orientation = entry.find("UILaunchImageOrientation");
    if (!name || !size || !orientation || orientation->asString() != "Portrait") continue;
    auto points = sizeFromText(size->asString());
    // Half a point of tolerance absorbs rounding in the sizes. The first match decides: on a 375 ×
    // 667 screen "{414, 736}" is passed over and "{375, 667}" returned, with no later entry tried.
    if (points && std::abs(points->width - screen.width) < 0.5 &&
        std::abs(points->height - screen.height) < 0.5)
      return kit::Image::named(name->asString());
  }
  return nullptr;
}

void PXMLaunchImageViewController::setAdModel(std::shared_ptr<PXMAdResourceModel> model) {
  adModel_ = std::move(model);
  // Before the view is loaded the record is only stored; viewDidLoad() then loads its image.
  if (isViewLoaded()) loadAdImage();
}

void PXMLaunchImageViewController::loadAdImage() {
  if (!adImageView_) return;
  // Raised before the early returns below, so that a null record or one without a file also
  // outdates a load under way. If load 1 is still decoding when this makes 2, its picture is
  // dropped on return.
  const uint64_t generation = ++imageGeneration_;
  adImageView_->setImage(nullptr);
  if (!adModel_) return;
  std::string path;
  bool stored = false;  // the downloaded file, not one of the app's resources
  const auto& resource = adModel_->imageFilePath();
  if (resource && !resource->empty()) {
    path = *resource;
  } else if (auto file = getImagePath(adModel_.get())) {
    path = *file;
    stored = true;
  } else {
    return;
  }
  const double scale = kit::Screen::main().scale();
  // Measured here because the worker must not touch views. A view 375 points wide is 375 / 0.675 =
  // 555.6 high, which at scale 2 gives a box of 750 × 1111 pixels.
  const kit::Size box{adImageView_->bounds().width() * scale,
                      adImageView_->bounds().height() * scale};
  // A count, not a flag, since loads can overlap: after two quick setAdModel() calls it is 2, and
  // isLoadingImage() stays true until both have come back.
  ++loadingImages_;
  std::weak_ptr<kit::ViewController> weak = weak_from_this();
  // The worker holds the page weakly, so decoding does not prolong its life, but holds the record
  // strongly, because the removal below needs it even when the page has gone or has another
  // record.
  kit::dispatchGlobal([weak, generation, path, stored, box, scale, model = adModel_] {
    kit::DecodedPicture picture = decodeAdImage(path, box, scale);
    // A picture that cannot be shown goes; one whose decoding the end of the process stopped
    // stays for the next launch.
    if (!picture.image && picture.outcome != kit::DecodeOutcome::Stopped && stored &&
        kit::FileManager::fileExists(path)) {
      kit::log(kit::LogLevel::Warn, "launch advert image cannot be shown: removed");
      PXMLaunchManager::deleteResoureModel(model.get());
    }
    kit::dispatchMain([weak, generation, image = std::move(picture.image)] {
      auto page = std::static_pointer_cast<PXMLaunchImageViewController>(weak.lock());
      if (!page) return;
      --page->loadingImages_;
      // These fields have no lock; the check waits for the main queue, where the page changes
      // them.
      if (image && !page->ended_ && generation == page->imageGeneration_)
        page->adImageView_->setImage(image);
    });
  });
}

void PXMLaunchImageViewController::setActionAdView(
    std::function<void(std::shared_ptr<PXMAdResourceModel>)> block) {
  tapAdViewBlock_ = std::move(block);
}

void PXMLaunchImageViewController::setClickSkipCompletion(std::function<void()> block) {
  completion_ = std::move(block);
}

void PXMLaunchImageViewController::hiddenDelay(double seconds, std::function<void()> completion) {
  // The page stays alive until its time-out has run, like a block that holds it.
  auto self = std::static_pointer_cast<PXMLaunchImageViewController>(shared_from_this());
  // A skip or tap does not cancel this timer. After a skip at 1 second of 3, the status bar still
  // returns at 3 seconds; only the completion is left out.
  kit::dispatchAfter(seconds, [self, completion = std::move(completion)] {
    self->ended_ = true;
    // Set before the update is requested, because prefersStatusBarHidden() answers from it.
    self->showStatusBar_ = true;
    self->setNeedsStatusBarAppearanceUpdate();
    if (completion && !self->isCancelMethod_) completion();
  });
}

void PXMLaunchImageViewController::clickSkipBtn() {
  // Without a block the button does nothing and the time-out stays in charge; setting
  // isCancelMethod_ here would silence its completion with nothing run instead.
  if (!completion_) return;
  isCancelMethod_ = true;
  ended_ = true;
  completion_();
}

void PXMLaunchImageViewController::clickAdIamgeView() {
  if (!adModel_ || !adModel_->url() || adModel_->url()->empty()) return;
  // A missing value or text without a leading number (read as 0) lets the tap through; only 2
  // blocks it. An ignored tap leaves the flags alone, so the time-out's completion still runs.
  if (adModel_->click() && std::strtoll(adModel_->click()->c_str(), nullptr, 10) == 2) return;
  if (!tapAdViewBlock_) return;
  isCancelMethod_ = true;
  ended_ = true;
  tapAdViewBlock_(adModel_);
}

void PXMLaunchImageViewController::viewDidLoad() {
  kit::ViewController::viewDidLoad();
  showStatusBar_ = false;
  kit::View& root = *view();
  const double width = kit::Screen::main().bounds().width();

  auto background = std::make_shared<kit::ImageView>();
  if (auto image = launchImage()) {
    background->setImage(image);
    background->setFrame({0, 0, image->size().width, image->size().height});
  }
  background->setUserInteractionEnabled(true);
  // Subviews are added from back to front: launch image, advertisement, then the skip button,
  // which must stay on top to receive its taps.
  root.addSubview(background);

  adImageView_ = std::make_shared<kit::ImageView>(kit::Rect{0, 0, width, width / kAdImageRatio});
  adImageView_->setUserInteractionEnabled(true);
  auto tap = std::make_shared<kit::TapGestureRecognizer>();
  // Captures a plain pointer: a shared one would make the page own itself through adImageView_ and
  // its recognizer.
  tap->addTarget([this](kit::GestureRecognizer&) { clickAdIamgeView(); }, this);
  adImageView_->addGestureRecognizer(tap);
  root.addSubview(adImageView_);
  // Needs adImageView_ with its frame, from which the decoding size is taken.
  loadAdImage();

  skipButton_ = std::make_shared<kit::Button>(kit::Rect{
      root.bounds().width() - kSkipRightMargin - kSkipSize, kSkipTop, kSkipSize, kSkipSize});
  skipButton_->setTitle(kSkipTitle);
  skipButton_->titleLabel()->setFont(kit::Font::systemFont(14));
  skipButton_->setTitleColor(kit::Color::whiteColor());
  skipButton_->setBackgroundColor(kit::Color(0, 0, 0, 0.6));
  // Half the side, 17.5, turns the square button into a circle.
  skipButton_->layer().cornerRadius = kSkipSize / 2;
  skipButton_->addTarget(this, &PXMLaunchImageViewController::clickSkipBtn,
                         kit::ControlEvent::TouchUpInside);
  root.addSubview(skipButton_);
}

// The frames are computed once, in viewDidLoad(), and launchImage() accepts only portrait entries,
// so another orientation would need a new layout.
unsigned PXMLaunchImageViewController::supportedInterfaceOrientations() const {
  return kit::InterfaceOrientationMask::Portrait;
}

kit::InterfaceOrientation
PXMLaunchImageViewController::preferredInterfaceOrientationForPresentation() const {
  return kit::InterfaceOrientation::Portrait;
}
