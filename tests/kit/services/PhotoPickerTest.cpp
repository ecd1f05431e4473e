// The photo picker over the photo library folder: a single pick with the square crop editor,
// multiple picks into the caller's list up to a maximum, cancelling, and the crop arithmetic.

#include "kit/services/PhotoPicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/FileManager.h"
#include "kit/render/Image.h"
#include "kit/testing/DriverTest.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "tests/support/GeneratedPhotoLibrary.h"

namespace {

using kit::PhotoPicker;
using kit::PickedPhoto;
using test_support::GeneratedPhotoLibrary;

bool isRed(const kit::Color& c) {
  return c.r > 0.8 && c.g < 0.2 && c.b < 0.2;
}
bool isBlue(const kit::Color& c) {
  return c.b > 0.8 && c.r < 0.2 && c.g < 0.2;
}

class PhotoPickerTest : public kit::testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    root_ = std::make_shared<kit::ViewController>();
    show(root_);
  }
  void present(const std::shared_ptr<kit::NavigationController>& picker) {
    picker_ = picker;
    root_->presentViewController(picker, false);
    settle();
    // The thumbnails come from workers.
    ASSERT_TRUE(driver().runUntil([&] { return photoCount() == expectedPhotos_; }));
  }
  // Opens the crop editor on a cell and waits for its picture.
  void openCropEditor(const kit::View* cell) {
    ASSERT_TRUE(driver().tap(cell));
    settle();
    ASSERT_TRUE(driver().runUntil([&] {
      auto* spinner = driver().findView<kit::ActivityIndicatorView>();
      return !spinner || spinner->isHidden();
    }));
  }
  void settle() { driver().advance(kit::NavigationController::kTransitionDuration + 0.3); }
  // The grid's cells, in the order of their photos.
  std::vector<kit::CollectionViewCell*> cells() {
    auto all = driver().findViews<kit::CollectionViewCell>();
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) {
      return a->frame().origin.y != b->frame().origin.y ? a->frame().origin.y < b->frame().origin.y
                                                        : a->frame().origin.x < b->frame().origin.x;
    });
    return all;
  }
  // How many cells show a photo (the last row is filled up with empty ones).
  size_t photoCount() {
    size_t n = 0;
    for (auto* cell : cells())
      for (const auto& sub : cell->contentView()->subviews())
        if (auto* image = dynamic_cast<kit::ImageView*>(sub.get()); image && image->image()) ++n;
    return n;
  }
  kit::BarButtonItem* rightItem(size_t index) {
    auto* top = picker_->topViewController();
    auto items = top->navigationItem().rightBarButtonItems();
    return index < items.size() ? items[index].get() : nullptr;
  }

  GeneratedPhotoLibrary library_;
  size_t expectedPhotos_ = 3;  // in the camera roll's grid
  std::shared_ptr<kit::ViewController> root_;
  std::shared_ptr<kit::NavigationController> picker_;
};

// The camera roll opens at once with its three photos (the video and the text file left out);
// a tap opens the crop editor, whose square starts in the photo's middle and follows a drag;
// "选取" gives that square at the photo's own pixels with where it came from.
TEST_F(PhotoPickerTest, ASinglePickCropsTheSquareTheFrameCovers) {
  std::shared_ptr<kit::Image> picked;
  std::optional<PickedPhoto> photo;
  int reports = 0;
  present(PhotoPicker::singlePicker(
      true, [&](std::shared_ptr<kit::Image> image, std::optional<PickedPhoto> from) {
        picked = image;
        photo = from;
        ++reports;
      }));
  ASSERT_EQ(picker_->viewControllers().size(), 2u);
  ASSERT_EQ(photoCount(), 3u);
  kit::testing::writeScreenSnapshot(*window_, "photo-picker-grid");

  for (const double dragRight : {0.0, 80.0}) {
    SCOPED_TRACE(dragRight);
    openCropEditor(cells()[0]);
    ASSERT_EQ(picker_->viewControllers().size(), 3u);
    if (dragRight > 0) driver().drag({150, 330}, {150 + dragRight, 330}, 0.3, 12);
    kit::testing::writeScreenSnapshot(*window_, "photo-picker-crop");
    if (dragRight == 0) {
      ASSERT_TRUE(driver().tapText(PhotoPicker::kCancelTitle));  // back to the grid
      settle();
      ASSERT_EQ(picker_->viewControllers().size(), 2u);
      continue;
    }
    ASSERT_TRUE(driver().tapText(PhotoPicker::kChooseTitle));
    // The caller has the photo at once, while the picker slides away over it.
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(picker_->isBeingDismissed());
    settle();
  }
  ASSERT_EQ(reports, 1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  ASSERT_TRUE(picked);
  // The 900 × 600 photo fills the 375-point square at 0.625: its side is 600 pixels, and the
  // drag of 80 points moved the square 128 pixels to the left of the middle (150 - 128 = 22).
  EXPECT_EQ(picked->pixelWidth(), 600);
  EXPECT_EQ(picked->pixelHeight(), 600);
  EXPECT_TRUE(isRed(kit::testing::pixelAt(*picked, {400, 300})));
  EXPECT_TRUE(isBlue(kit::testing::pixelAt(*picked, {440, 300})));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->fileName, GeneratedPhotoLibrary::kSplit);
  auto roll = kit::PhotoLibrary::shared().enumerateGroups()->front();
  EXPECT_EQ(photo->albumURL, roll.url);
  EXPECT_EQ(kit::PhotoLibrary::shared().groupForURL(photo->albumURL)->path, roll.path);
  EXPECT_EQ(photo->assetURL, kit::PhotoLibrary::shared().assetsOfGroup(roll).front().url);
}

// Without the crop the whole photo comes; "取消" reports nothing picked.
TEST_F(PhotoPickerTest, WithoutTheCropTheWholePhotoAndCancelGivesNothing) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    std::shared_ptr<kit::Image> picked;
    std::optional<PickedPhoto> photo;
    int reports = 0;
    present(PhotoPicker::singlePicker(
        false, [&](std::shared_ptr<kit::Image> image, std::optional<PickedPhoto> from) {
          picked = image;
          photo = from;
          ++reports;
        }));
    if (cancel)
      ASSERT_TRUE(driver().tapText(PhotoPicker::kCancelTitle));
    else
      ASSERT_TRUE(driver().tap(cells()[2]));
    ASSERT_TRUE(driver().runUntil([&] {
      driver().advance(0.05);
      return reports > 0;
    }));
    settle();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(picked == nullptr, cancel);
    EXPECT_EQ(photo.has_value(), !cancel);
    if (!cancel) {
      EXPECT_EQ(picked->pixelWidth(), 400);
      EXPECT_EQ(photo->fileName, GeneratedPhotoLibrary::kGradient);
    }
  }
}

// The caller's list: what it holds shows marked and counts; taps add and remove in order, one
// past the maximum is refused with an alert; "完成" keeps the changes, "取消" restores the list.
TEST_F(PhotoPickerTest, MultiplePicksFillTheCallersListUpToTheMaximum) {
  kit::PhotoLibrary& library = kit::PhotoLibrary::shared();
  auto groups = *library.enumerateGroups();
  ASSERT_EQ(groups.size(), 2u);
  const auto album = groups[1];
  EXPECT_EQ(album.name, GeneratedPhotoLibrary::kAlbum);
  const auto albumPhoto = library.assetsOfGroup(album).front();
  auto selection = std::make_shared<std::vector<PickedPhoto>>();
  selection->push_back({album.url, albumPhoto.url, albumPhoto.fileName, albumPhoto.path});

  for (const bool finish : {false, true}) {
    SCOPED_TRACE(finish);
    std::optional<bool> finished;
    present(PhotoPicker::multiplePicker(3, selection, [&](bool done) { finished = done; }));
    ASSERT_NE(rightItem(0), nullptr);
    EXPECT_EQ(rightItem(0)->title(), "完成(1)");
    ASSERT_TRUE(driver().tap(cells()[2]));
    ASSERT_TRUE(driver().tap(cells()[0]));
    EXPECT_EQ(rightItem(0)->title(), "完成(3)");
    EXPECT_TRUE(driver().containsText("3"));
    // A fourth is refused.
    ASSERT_TRUE(driver().tap(cells()[1]));
    settle();
    auto* alert = dynamic_cast<kit::AlertController*>(
        picker_->topViewController()->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "最多只能选择3张照片");
    ASSERT_TRUE(driver().tapText(PhotoPicker::kConfirmTitle));
    settle();
    ASSERT_EQ(selection->size(), 3u);
    // Unmarking the gradient leaves the album's photo and the split one, in the order picked.
    ASSERT_TRUE(driver().tap(cells()[2]));
    ASSERT_EQ(selection->size(), 2u);
    EXPECT_EQ((*selection)[0].assetURL, albumPhoto.url);
    EXPECT_EQ((*selection)[1].fileName, GeneratedPhotoLibrary::kSplit);
    EXPECT_EQ((*selection)[1].albumURL, groups[0].url);
    kit::testing::writeScreenSnapshot(*window_, "photo-picker-multiple");
    if (finish)
      rightItem(0)->trigger();
    else
      ASSERT_TRUE(driver().tapText(PhotoPicker::kCancelTitle));
    settle();
    ASSERT_TRUE(finished);
    EXPECT_EQ(*finished, finish);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(selection->size(), finish ? 2u : 1u);
  }
}

// A grid over files that are no sound photo shows what pictures can be made and keeps the
// placeholder for the rest.
TEST_F(PhotoPickerTest, HostileFilesKeepTheirPlaceholder) {
  size_t pictures = expectedPhotos_;
  int n = 0;
  for (const auto& file : GeneratedPhotoLibrary::hostileFiles()) {
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(
        library_.root() + "/hostile_" + std::to_string(n++) + ".jpg", file.bytes));
    pictures += file.picture ? 1 : 0;
  }
  expectedPhotos_ = pictures;
  present(PhotoPicker::singlePicker(true, nullptr));
  EXPECT_EQ(cells().size(), 12u);  // 11 photos and an empty cell
  EXPECT_EQ(photoCount(), pictures);
}

// The square under the frame, in image points, stays inside the image.
TEST(PhotoPickerCropTest, TheCropRectIsTheFramesSquareClampedToTheImage) {
  struct Case {
    double w, h, scale, originX, originY, frameX, frameY, side;
    double x, y, cropSide;
  };
  const Case cases[] = {
      {900, 600, 0.625, -93.75, 146, 0, 146, 375, 150, 0, 600},  // centred
      {900, 600, 1.25, -400, 0, 0, 146, 375, 320, 116.8, 300},   // zoomed twice
      {900, 600, 0.625, 10, 146, 0, 146, 375, 0, 0, 600},        // dragged past the edge
      {300, 400, 1.25, 0, 0, 0, 0, 375, 0, 0, 300},
  };
  for (const Case& c : cases) {
    auto crop = PhotoPicker::cropRectFor(c.w, c.h, c.scale, c.originX, c.originY, c.frameX,
                                         c.frameY, c.side);
    EXPECT_NEAR(crop.x, c.x, 1e-9);
    EXPECT_NEAR(crop.y, c.y, 1e-9);
    EXPECT_NEAR(crop.side, c.cropSide, 1e-9);
  }
}

}  // namespace
