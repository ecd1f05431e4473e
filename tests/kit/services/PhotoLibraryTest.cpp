// The photo library's look-up of an asset by its album's and its own URL, and the full-screen
// image of an asset: scaled to fit the screen's pixels, handed back on the main queue, kept for
// the next look and read again when the file changes.

#include "kit/services/PhotoLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/MainThread.h"
#include "kit/render/Image.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/DriverTest.h"
#include "kit/testing/TempDir.h"
#include "tests/support/GeneratedPhotoLibrary.h"
#include "tests/support/HostileLocalFiles.h"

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
    PhotoLibrary::shared().setWillDecodeForTesting(nullptr);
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

// What the library's decode hook saw, shared with the workers: a worker may have taken a copy
// of the hook just before the test took it away.
struct DecodeGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;  // decodes wait in the hook until the gate opens
  int inside = 0, most = 0, decodes = 0, onMain = 0;

  void pass() {
    std::unique_lock lock(mutex);
    ++decodes;
    if (kit::isMainThread()) ++onMain;
    most = std::max(most, ++inside);
    changed.notify_all();
    changed.wait(lock, [&] { return !closed; });
    --inside;
    changed.notify_all();
  }
};

// A test's decode hook and loads. Declared after the locals that the loads' completions use,
// it ends on every way out of the test, a failed ASSERT included, before they go: it takes the
// hook away, withdraws the thumbnail loads still waiting, lets the decodes held in the hook go
// on, and waits until every completion it handed out has run or been dropped (with the
// workers' copies) and no worker is left in the hook.
class DecodeHook {
 public:
  // With `hold`, each decode waits in the hook until open().
  explicit DecodeHook(bool hold) : gate_(std::make_shared<DecodeGate>()) {
    gate_->closed = hold;
    PhotoLibrary::shared().setWillDecodeForTesting([gate = gate_] { gate->pass(); });
  }
  ~DecodeHook() {
    auto& library = PhotoLibrary::shared();
    library.setWillDecodeForTesting(nullptr);
    for (uint64_t load : loads_) library.cancelThumbnailLoad(load);
    open();
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return *outstanding_ == 0; }, 60))
        << *outstanding_ << " completions still held";
    std::unique_lock lock(gate_->mutex);
    EXPECT_TRUE(gate_->changed.wait_for(lock, std::chrono::seconds(60),
                                        [&] { return gate_->inside == 0; }));
  }
  DecodeHook(const DecodeHook&) = delete;
  DecodeHook& operator=(const DecodeHook&) = delete;

  void open() {
    std::lock_guard lock(gate_->mutex);
    gate_->closed = false;
    gate_->changed.notify_all();
  }
  // Blocks until `count` decodes are in the hook at once: the workers get there without the
  // main thread. False only when they never do (the time out guards a hang).
  bool waitForInside(int count) {
    std::unique_lock lock(gate_->mutex);
    return gate_->changed.wait_for(lock, std::chrono::seconds(60),
                                   [&] { return gate_->inside >= count; });
  }
  int decodes() const { return read(&DecodeGate::decodes); }
  int most() const { return read(&DecodeGate::most); }
  int onMain() const { return read(&DecodeGate::onMain); }

  // `completion`, counted until it has run or been dropped.
  PhotoLibrary::ImageCompletion counted(PhotoLibrary::ImageCompletion completion) {
    ++*outstanding_;
    return [token = std::make_shared<Token>(outstanding_), completion = std::move(completion)](
               std::shared_ptr<kit::Image> image) { completion(std::move(image)); };
  }
  uint64_t loadThumbnail(const PhotoLibrary::Asset& asset, double side,
                         PhotoLibrary::ImageCompletion completion) {
    const uint64_t load =
        PhotoLibrary::shared().loadThumbnail(asset, side, counted(std::move(completion)));
    loads_.push_back(load);
    return load;
  }

 private:
  struct Token {
    explicit Token(std::shared_ptr<std::atomic<int>> count) : count(std::move(count)) {}
    ~Token() { --*count; }
    std::shared_ptr<std::atomic<int>> count;
  };
  int read(int DecodeGate::*field) const {
    std::lock_guard lock(gate_->mutex);
    return (*gate_).*field;
  }
  std::shared_ptr<DecodeGate> gate_;
  std::shared_ptr<std::atomic<int>> outstanding_ = std::make_shared<std::atomic<int>>(0);
  std::vector<uint64_t> loads_;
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

// A grid thumbnail is the photo's middle square at 2 pixels a point, upright as the photo is
// (red left, blue right of a landscape photo; green top, yellow bottom of a portrait one).
TEST_F(PhotoLibraryTest, ThumbnailsAreTheMiddleSquareAtTwicePointsTheRightWayUp) {
  auto& library = PhotoLibrary::shared();
  auto save = [&](const std::string& name, int w, int h, auto colour) {
    auto image = GeneratedPhotoLibrary::picture(w, h, colour);
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(root() + "/" + name, image->jpegData(0.95)));
  };
  save("wide.jpg", 4000, 3000, [](int x, int, int w, int) {
    return x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  });
  save("tall.jpg", 1200, 1600, [](int, int y, int, int h) {
    return y < h / 2 ? 0xFF00FF00u : 0xFFFFFF00u;
  });
  const std::string roll = group(kit::kPhotoLibraryCameraRollName).url;
  for (const char* name : {"wide.jpg", "tall.jpg"}) {
    SCOPED_TRACE(name);
    auto asset = library.assetForURL(roll, assetURL(kit::kPhotoLibraryCameraRollName, name));
    ASSERT_TRUE(asset);
    auto thumbnail = library.thumbnailImage(*asset, 92);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->scale(), 2);
    EXPECT_EQ(thumbnail->pixelWidth(), 184);
    EXPECT_EQ(thumbnail->pixelHeight(), 184);
    const bool wide = std::string(name) == "wide.jpg";
    const kit::Color first = wide ? kit::Color::red() : kit::Color::green();
    const kit::Color second = wide ? kit::Color::blue() : kit::Color(1, 1, 0, 1);
    auto near = [](kit::Color a, kit::Color b) {
      return std::abs(a.r - b.r) < 0.1 && std::abs(a.g - b.g) < 0.1 && std::abs(a.b - b.b) < 0.1;
    };
    EXPECT_TRUE(near(thumbnail->pixel(wide ? 40 : 92, wide ? 92 : 40), first));
    EXPECT_TRUE(near(thumbnail->pixel(wide ? 144 : 92, wide ? 92 : 144), second));
  }
}

// Thumbnails, the crop editor's picture and the full-screen image are decoded on workers; a
// thumbnail asked twice while it decodes is decoded once, and comes again from memory, until
// its file changes.
TEST_F(PhotoLibraryTest, ThumbnailsAreDecodedOffTheMainThreadAndKeptUntilTheFileChanges) {
  auto& library = PhotoLibrary::shared();
  const std::string roll = group(kit::kPhotoLibraryCameraRollName).url;
  auto asset = library.assetForURL(roll, assetURL(kit::kPhotoLibraryCameraRollName, "big.jpg"));
  ASSERT_TRUE(asset);
  EXPECT_FALSE(library.cachedThumbnail(*asset, 80));
  std::shared_ptr<kit::Image> first, second, changed;
  int answers = 0;
  bool loaded = false;
  DecodeHook hook(false);
  hook.loadThumbnail(*asset, 80, [&](std::shared_ptr<kit::Image> image) {
    first = std::move(image);
    ++answers;
  });
  hook.loadThumbnail(*asset, 80, [&](std::shared_ptr<kit::Image> image) {
    second = std::move(image);
    ++answers;
  });
  EXPECT_EQ(answers, 0) << "thumbnails come later, on the main queue";
  ASSERT_TRUE(driver().runUntil([&] { return answers == 2; }, 20));
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(hook.decodes(), 1);
  EXPECT_EQ(library.cachedThumbnail(*asset, 80), first);
  EXPECT_EQ(library.thumbnailImage(*asset, 80), first);
  EXPECT_EQ(hook.decodes(), 1);

  // The same name, other bytes: the kept thumbnail no longer answers; a new one is made.
  write("big.jpg", 200, 100, 0xFF000000u);
  EXPECT_FALSE(library.cachedThumbnail(*asset, 80));
  hook.loadThumbnail(*asset, 80, [&](std::shared_ptr<kit::Image> image) {
    changed = std::move(image);
    ++answers;
  });
  ASSERT_TRUE(driver().runUntil([&] { return answers == 3; }, 20));
  ASSERT_TRUE(changed);
  EXPECT_NE(changed, first);
  EXPECT_LT(changed->pixel(80, 80).r, 0.1) << "the new, black photo";
  EXPECT_EQ(hook.decodes(), 2);

  // The picture of the crop editor, and a full-screen image.
  library.loadImage(asset->path, {50, 50}, kit::DownscaleMode::AspectFill,
                    hook.counted([&](std::shared_ptr<kit::Image> image) {
                      loaded = image && image->pixelHeight() == 50;
                      ++answers;
                    }));
  library.loadFullScreenImage(roll, asset->url,
                              hook.counted([&](std::shared_ptr<kit::Image>) { ++answers; }));
  ASSERT_TRUE(driver().runUntil([&] { return answers == 5; }, 20));
  EXPECT_TRUE(loaded);
  EXPECT_EQ(hook.decodes(), 4);
  EXPECT_EQ(hook.onMain(), 0);
}

// Files in the library that are no sound photo give no thumbnail (the grid keeps its
// placeholder), quickly, without a crash; damaged EXIF blocks fall back to the photo itself.
TEST_F(PhotoLibraryTest, HostileFilesGiveAPlaceholderOrThePictureNeverACrash) {
  auto& library = PhotoLibrary::shared();
  for (const auto& c : GeneratedPhotoLibrary::hostileFiles()) {
    SCOPED_TRACE(c.name);
    const std::string path = root() + "/hostile.jpg";
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(path, c.bytes));
    PhotoLibrary::Asset asset;
    asset.path = path;
    asset.url = "file://" + path;
    asset.type = PhotoLibrary::AssetType::Photo;
    auto image = library.thumbnailImage(asset, 92);
    EXPECT_EQ(bool(image), c.picture);
    if (image) {
      EXPECT_EQ(image->pixelWidth(), 184);
      // The thumbnail of a damaged EXIF block is not used: the photo's own blue shows.
      if (c.damagedExif) {
        EXPECT_GT(image->pixel(92, 92).b, 0.5);
      }
    }
    kit::FileManager::removeItem(path);
  }
}

// Any local process may put files in the library's folder (test_support::hostileLocalFiles):
// none reaches the SVG library, hangs or balloons a decode, and none is a photo, as a thumbnail,
// a screen copy or a picture loaded on a worker.
TEST_F(PhotoLibraryTest, FilesOtherProcessesPutThereAreNoPhotos) {
  auto& library = PhotoLibrary::shared();
  const uint64_t opened = kit::Image::svgDocumentsOpened();
  const std::string path = root() + "/put.jpg";
  for (const auto& file : test_support::hostileLocalFiles()) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(file.put(path));
    PhotoLibrary::Asset asset;
    asset.path = path;
    asset.url = "file://" + path;
    asset.type = PhotoLibrary::AssetType::Photo;
    EXPECT_FALSE(library.thumbnailImage(asset, 92));
    EXPECT_FALSE(library.fullScreenImage(asset, PhotoLibrary::screenPixelSize()));
    bool answered = false;
    std::shared_ptr<kit::Image> loaded;
    library.loadImage(path, {750, 750}, kit::DownscaleMode::AspectFit,
                      [&](std::shared_ptr<kit::Image> image) {
                        answered = true;
                        loaded = std::move(image);
                      });
    ASSERT_TRUE(driver().runUntil([&] { return answered; }, 20));
    EXPECT_FALSE(loaded);
  }
  EXPECT_EQ(kit::Image::svgDocumentsOpened(), opened);
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// As many thumbnails are decoded at once as there are cores for the pool's workers; a load
// withdrawn before its decode began is never decoded nor answered, while one that another load
// still waits for is.
TEST_F(PhotoLibraryTest, ThumbnailsUseEveryCoreAndWithdrawnLoadsAreDropped) {
  const int decoders = PhotoLibrary::thumbnailDecoders();
  EXPECT_EQ(decoders, int(std::min(kit::globalWorkerCount(), kit::availableCores())));
  const int photos = decoders + 4;
  std::vector<PhotoLibrary::Asset> assets;
  for (int i = 0; i < photos; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    write(name, 64, 48, 0xFF000000u | uint32_t(i * 40));
    PhotoLibrary::Asset asset;
    asset.path = root() + "/" + name;
    asset.url = "file://" + asset.path;
    assets.push_back(asset);
  }
  std::vector<int> answers(size_t(photos), 0);
  int lastAgain = 0;
  DecodeHook hook(true);
  std::vector<uint64_t> loads;
  for (int i = 0; i < photos; ++i)
    loads.push_back(
        hook.loadThumbnail(assets[size_t(i)], 40, [&answers, i](auto) { ++answers[size_t(i)]; }));
  // A second load of the last photo, which keeps its decode when the first is withdrawn.
  hook.loadThumbnail(assets.back(), 40, [&](auto) { ++lastAgain; });
  ASSERT_TRUE(hook.waitForInside(decoders));
  // The first `decoders` photos are being decoded; the rest wait. Withdrawn: one decoding,
  // two waiting, and the first load of the last photo.
  auto& library = PhotoLibrary::shared();
  library.cancelThumbnailLoad(loads[0]);
  library.cancelThumbnailLoad(loads[size_t(decoders)]);
  library.cancelThumbnailLoad(loads[size_t(decoders) + 1]);
  library.cancelThumbnailLoad(loads.back());
  library.cancelThumbnailLoad(loads.back());  // twice: ignored
  hook.open();
  ASSERT_TRUE(driver().runUntil([&] { return lastAgain == 1; }, 20));
  ASSERT_TRUE(driver().runUntil(
      [&] {
        int n = 0;
        for (int a : answers) n += a;
        return n == photos - 4;
      },
      20));
  ASSERT_TRUE(kit::testing::mainQueueBarrier());
  EXPECT_EQ(hook.most(), decoders);
  EXPECT_EQ(hook.decodes(), photos - 2) << "the two withdrawn before their turn are not decoded";
  EXPECT_EQ(answers[0], 0);
  EXPECT_EQ(answers[size_t(decoders)], 0);
  EXPECT_EQ(answers[size_t(decoders) + 1], 0);
  EXPECT_EQ(answers.back(), 0);
  EXPECT_EQ(answers[1], 1);
}

}  // namespace
