// The photo library's look-up of an asset by its album's and its own URL, and the full-screen
// image of an asset: scaled to fit the screen's pixels, handed back on the main queue, kept for
// the next look and read again when the file changes.

#include "kit/services/PhotoLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/core/FileManager.h"
#include "kit/render/Image.h"
#include "kit/testing/DriverTest.h"
#include "kit/testing/TempDir.h"
#include "tests/support/GeneratedPhotoLibrary.h"

namespace {

using kit::PhotoLibrary;
using test_support::GeneratedPhotoLibrary;

class PhotoLibraryTest : public kit::testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    kit::FileManager::createDirectory(root() + "/夏天");
    write("big.jpg", 4000, 3000, 0xFF3366AAu);
    write("夏天/same.jpg", 300, 200, 0xFF00FF00u);
    write("same.jpg", 300, 200, 0xFFFF0000u);
    PhotoLibrary::shared().setRootPath(root());
  }
  void TearDown() override {
    PhotoLibrary::shared().setRootPath(std::nullopt);
    DriverTest::TearDown();
  }
  const std::string& root() const { return dir_.path(); }
  void write(const std::string& name, int w, int h, uint32_t colour) {
    auto image =
        GeneratedPhotoLibrary::picture(w, h, [colour](int, int, int, int) { return colour; });
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(root() + "/" + name, image->jpegData(0.9)));
  }
  static PhotoLibrary::Group group(const std::string& name) {
    const auto groups = PhotoLibrary::shared().enumerateGroups();
    for (auto& g : *groups)
      if (g.name == name) return g;
    ADD_FAILURE() << "no album " << name;
    return {};
  }
  static std::string assetURL(const std::string& groupName, const std::string& fileName) {
    for (auto& a : PhotoLibrary::shared().assetsOfGroup(group(groupName)))
      if (a.fileName == fileName) return a.url;
    ADD_FAILURE() << "no photo " << fileName;
    return {};
  }

  kit::testing::TempDir dir_{"vrv-photo-library"};
};

TEST_F(PhotoLibraryTest, AnAssetIsFoundByItsAlbumAndItsOwnURL) {
  auto& library = PhotoLibrary::shared();
  const std::string roll = group(kit::kPhotoLibraryCameraRollName).url;
  const std::string summer = group("夏天").url;
  // Two photos of one name in two albums are two assets.
  auto inRoll = library.assetForURL(roll, assetURL(kit::kPhotoLibraryCameraRollName, "same.jpg"));
  auto inAlbum = library.assetForURL(summer, assetURL("夏天", "same.jpg"));
  ASSERT_TRUE(inRoll && inAlbum);
  EXPECT_EQ(inRoll->fileName, inAlbum->fileName);
  EXPECT_NE(inRoll->url, inAlbum->url);
  EXPECT_EQ(inAlbum->path, root() + "/夏天/same.jpg");
  // An asset asked in an album that does not hold it, and an unknown album, give nothing.
  EXPECT_FALSE(library.assetForURL(summer, inRoll->url));
  EXPECT_FALSE(library.assetForURL(summer + "x", inAlbum->url));
}

TEST_F(PhotoLibraryTest, TheFullScreenImageFitsTheScreensPixels) {
  struct Case {
    int width, height;
    double fitWidth, fitHeight;
  } cases[] = {
      {4000, 3000, 750, 563},  // wide: the width fits
      {600, 2000, 400, 1334},  // tall: the height fits
      {640, 640, 640, 640},    // smaller than the screen: kept
      {750, 1334, 750, 1334},  // exactly the screen
  };
  auto& library = PhotoLibrary::shared();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string name = "fit_" + std::to_string(c.width) + ".jpg";
    write(name, c.width, c.height, 0xFF808080u);
    auto asset = library.assetForURL(group(kit::kPhotoLibraryCameraRollName).url,
                                     assetURL(kit::kPhotoLibraryCameraRollName, name));
    ASSERT_TRUE(asset);
    auto image = library.fullScreenImage(*asset, PhotoLibrary::screenPixelSize());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->pixelWidth(), c.fitWidth);
    EXPECT_EQ(image->pixelHeight(), c.fitHeight);
  }
}

TEST_F(PhotoLibraryTest, LoadingHandsTheImageBackOnTheMainQueueAndKeepsIt) {
  auto& library = PhotoLibrary::shared();
  const std::string album = group(kit::kPhotoLibraryCameraRollName).url;
  const std::string url = assetURL(kit::kPhotoLibraryCameraRollName, "big.jpg");
  std::shared_ptr<kit::Image> loaded;
  bool called = false;
  library.loadFullScreenImage(album, url, [&](std::shared_ptr<kit::Image> image) {
    called = true;
    loaded = std::move(image);
  });
  EXPECT_FALSE(called) << "the image comes later, on the main queue";
  ASSERT_TRUE(driver().runUntil([&] { return called; }, 20));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->pixelWidth(), 750);
  EXPECT_EQ(library.cachedFullScreenImage(url), loaded);

  // A missing photo answers null, also on the main queue.
  bool missingCalled = false;
  library.loadFullScreenImage(album, url + "-gone", [&](std::shared_ptr<kit::Image> image) {
    missingCalled = true;
    EXPECT_FALSE(image);
  });
  ASSERT_TRUE(driver().runUntil([&] { return missingCalled; }, 20));

  // Another photo written under the same name is decoded anew.
  write("big.jpg", 200, 100, 0xFF000000u);
  auto asset = library.assetForURL(album, url);
  ASSERT_TRUE(asset);
  auto again = library.fullScreenImage(*asset, PhotoLibrary::screenPixelSize());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pixelWidth(), 200);
}

}  // namespace
