#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/services/PhotoLibrary.h"

namespace kit {

class Image;
class NavigationController;

// One photo the user picked: where it lies in the library (the album's and the asset's URLs,
// as PhotoLibrary gives them) and its file.
struct PickedPhoto {
  std::string albumURL;
  std::string assetURL;
  std::string fileName;
  std::string path;
  bool operator==(const PickedPhoto&) const = default;
};

// The photo picker over PhotoLibrary (the platform's image picker and a multi-photo picker in
// one), photos only. It is a navigation stack to present: the albums ("照片"), opened at once
// on the camera roll's grid; "取消" leaves without a pick. The picker dismisses itself: a photo
// picked singly is reported as the picker starts to slide away (the caller shows it at once,
// under the picker), a cancel and a multiple pick once the picker is gone. Main thread only.
//
// - Single pick: a tap on a photo picks it; with `squareCrop` the crop editor comes first: the
//   photo fills a square frame as wide as the screen, a drag moves it and a pinch zooms it (up
//   to 3 times) while the frame stays covered; "选取" gives the square inside the frame, "取消"
//   goes back to the grid. The editor shows the photo decoded on a worker (a spinner turns
//   meanwhile) at the size that covers the frame on the screen's pixels (750 × 750 on the
//   default phone; a smaller photo keeps its own size), and the square comes at that picture's
//   resolution, so that it is there at once.
// - Thumbnails are decoded on workers at their own size and kept (PhotoLibrary::
//   loadThumbnail); a cell shows a grey placeholder until its thumbnail arrives (and keeps it
//   for a file that is no readable photo); a cell given another photo withdraws the load of its
//   last one. A single pick without the crop decodes the whole photo on a worker before it
//   reports.
// - Multiple pick: taps mark and unmark photos, numbered in the order picked, up to `maximum`
//   (one more is refused with an alert). The selection list is the caller's: the picker starts
//   from what it holds (photos already picked show marked, and count), changes it in place as
//   the user taps, and "完成(n)" ends the pick. "取消" leaves the list as the picker found it.
class PhotoPicker {
 public:
  static constexpr const char* kAlbumsTitle = "照片";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kChooseTitle = "选取";
  static constexpr const char* kDoneFormat = "完成(%zu)";
  static constexpr const char* kTooManyFormat = "最多只能选择%zu张照片";
  static constexpr const char* kConfirmTitle = "确定";
  static constexpr double kMaxZoom = 3;

  // The picked photo (cropped to a square when asked) and where it came from; both null when
  // the user cancelled.
  using SingleCompletion =
      std::function<void(std::shared_ptr<Image> image, std::optional<PickedPhoto> photo)>;
  // True when the user finished with "完成", false when cancelled.
  using MultipleCompletion = std::function<void(bool finished)>;

  static std::shared_ptr<NavigationController> singlePicker(bool squareCrop,
                                                            SingleCompletion completion);
  static std::shared_ptr<NavigationController> multiplePicker(
      size_t maximum, std::shared_ptr<std::vector<PickedPhoto>> selection,
      MultipleCompletion completion);

  // The square of `image` (in its points) that the crop frame covers when the photo is drawn
  // at `displayScale` points per image point with its top left corner at `imageOrigin` and the
  // frame at `frame`; clamped to the image.
  struct CropRect {
    double x = 0, y = 0, side = 0;
  };
  static CropRect cropRectFor(double imageWidth, double imageHeight, double displayScale,
                              double imageOriginX, double imageOriginY, double frameX,
                              double frameY, double frameSide);
  // The square `crop` of `image`, drawn at the image's own pixels.
  static std::shared_ptr<Image> croppedImage(const Image& image, const CropRect& crop);
};

}  // namespace kit
