#include "kit/services/RemoteImageLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <future>
#include <string>
#include <vector>

#include <unistd.h>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/MainThread.h"
#include "kit/core/RunLoop.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Reachability.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/services/PictureBodyBound.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/ExifJpeg.h"
#include "kit/testing/GlobalWorkerLimit.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "render/SolidPictures.h"
#include "services/LongPictures.h"
#include "tests/support/HostileLocalFiles.h"

namespace {

using kit::Color;
using kit::Image;
using kit::ImageCacheType;
using kit::ImageView;
using kit::RemoteImageLoader;
using kit::RunLoop;
using kit::testing::RecordedRequest;
using kit::testing::ScriptedReply;

std::string pngOf(const Color& color, kit::Size points = {8, 6}) {
  auto bytes = Image::filled(points, color, 1)->pngData();
  return std::string(bytes.begin(), bytes.end());
}

ScriptedReply imageReply(std::string bytes) {
  return ScriptedReply::text(200, std::move(bytes), "image/png");
}

bool isColor(const std::shared_ptr<const Image>& image, const Color& color) {
  if (!image || image->pixelWidth() == 0) return false;
  Color c = image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2);
  return std::abs(c.r - color.r) < 0.02 && std::abs(c.g - color.g) < 0.02 &&
         std::abs(c.b - color.b) < 0.02 && std::abs(c.a - color.a) < 0.02;
}

struct Result {
  int calls = 0;
  std::vector<ImageCacheType> types;  // of every call, in order
  bool onMainThread = false;
  std::shared_ptr<const Image> image;
  std::optional<kit::Error> error;
  ImageCacheType type = ImageCacheType::None;
  std::string url;
};

// Holds the replies of a route back until the test opens it, and counts the requests that
// reached it (the server records a request only once its reply is known).
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  bool isOpen = false;

  void open() {
    std::lock_guard lock(mutex);
    isOpen = true;
    changed.notify_all();
  }
  // On a server thread.
  void pass() {
    std::unique_lock lock(mutex);
    ++arrived;
    changed.notify_all();
    changed.wait(lock, [&] { return isOpen; });
  }
  bool waitForArrivals(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= count; });
  }
};

struct DecodeCount {
  std::atomic<int> all{0};
  std::atomic<int> onMainThread{0};
};

class RemoteImageLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    kit::AppFolders::setHome(home_.path());
    config_.willDecode = [decodes = decodes_] {
      ++decodes->all;
      if (kit::isMainThread()) ++decodes->onMainThread;
    };
    loader().resetForTesting(config_);
    server_.setDefault("GET", "/red.png", imageReply(pngOf(Color::red())));
    server_.setDefault("GET", "/blue.png", imageReply(pngOf(Color::blue())));
    placeholder_ = Image::filled({8, 6}, Color::green(), 1);
  }

  void TearDown() override {
    for (auto& gate : gates_) gate->open();
    loader().resetForTesting();
    EXPECT_TRUE(kit::testing::httpBarrier());
    EXPECT_EQ(decodes_->onMainThread, 0) << "an image was decoded on the main thread";
    server_.stop();
    kit::AppFolders::setHome("");
    RunLoop::main().reset();
  }

  static RemoteImageLoader& loader() { return RemoteImageLoader::shared(); }
  std::string url(const std::string& path) const { return server_.url(path); }

  std::shared_ptr<Gate> gateOn(const std::string& path, std::string bytes) {
    auto gate = std::make_shared<Gate>();
    gates_.push_back(gate);
    server_.setHandler("GET", path, [gate, bytes](const RecordedRequest&) {
      gate->pass();
      return imageReply(bytes);
    });
    return gate;
  }

  static kit::RemoteImageCompletion recordInto(std::shared_ptr<Result> result) {
    return [result](std::shared_ptr<const Image> image, std::optional<kit::Error> error,
                    ImageCacheType type, const std::string& url) {
      ++result->calls;
      result->types.push_back(type);
      result->onMainThread = kit::isMainThread();
      result->image = std::move(image);
      result->error = std::move(error);
      result->type = type;
      result->url = url;
    };
  }

  std::shared_ptr<Result> bind(ImageView& view, const std::string& address) {
    auto result = std::make_shared<Result>();
    kit::setImageWithURL(view, address, placeholder_, recordInto(result));
    return result;
  }

  std::shared_ptr<Result> load(const std::string& address) {
    auto result = std::make_shared<Result>();
    loader().loadImage(address, recordInto(result));
    return result;
  }

  static bool waitFor(const std::shared_ptr<Result>& result) {
    return RunLoop::main().runUntil([&] { return result->calls > 0; }, 10);
  }

  std::shared_ptr<Result> bind(ImageView& view, const std::string& address,
                               kit::ImageLoadOptions options) {
    auto result = std::make_shared<Result>();
    kit::setImageWithURL(view, address, placeholder_, options, recordInto(result));
    return result;
  }

  std::shared_ptr<Result> load(const std::string& address, kit::ImageTargetSize target) {
    auto result = std::make_shared<Result>();
    loader().loadImage(address, kit::ImageLoadOption::None, target, recordInto(result));
    return result;
  }

  std::shared_ptr<Result> load(const std::string& address, kit::ImageLoadOptions options) {
    auto result = std::make_shared<Result>();
    loader().loadImage(address, options, recordInto(result));
    return result;
  }

  // Waits until the loader has nothing under way and everything that caused has run on the
  // main queue.
  static bool settled() {
    return RunLoop::main().runUntil([] { return loader().pendingCount() == 0; }, 10) &&
           kit::testing::httpBarrier() && kit::testing::mainQueueBarrier();
  }

  size_t requestsFor(const std::string& path) const {
    size_t count = 0;
    for (auto& request : server_.requests()) count += request.path == path ? 1 : 0;
    return count;
  }

  kit::testing::TempDir home_;
  kit::testing::ScriptedHttpServer server_;
  RemoteImageLoader::Config config_;
  std::shared_ptr<DecodeCount> decodes_ = std::make_shared<DecodeCount>();
  std::shared_ptr<const Image> placeholder_;
  std::vector<std::shared_ptr<Gate>> gates_;
};

TEST_F(RemoteImageLoaderTest, ASecondLoadIsServedFromMemoryWithoutARequest) {
  auto first = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
  auto shown = bind(*first, url("/red.png"));
  EXPECT_EQ(first->image(), placeholder_);  // at once
  EXPECT_EQ(shown->calls, 0);
  ASSERT_TRUE(waitFor(shown));
  EXPECT_FALSE(shown->error);
  EXPECT_EQ(shown->type, ImageCacheType::None);
  EXPECT_TRUE(shown->onMainThread);
  EXPECT_EQ(shown->url, url("/red.png"));
  EXPECT_TRUE(isColor(first->image(), Color::red()));
  EXPECT_EQ(first->image(), shown->image);
  EXPECT_EQ(decodes_->all, 1);

  // The downloaded bytes are kept on disk, readable by the user alone.
  const std::string file = loader().diskPath(url("/red.png"));
  EXPECT_EQ(file.rfind(kit::AppFolders::caches() + "/RemoteImages/", 0), 0u) << file;
  EXPECT_EQ(kit::FileManager::permissions(file), 0600u);
  EXPECT_EQ(loader().diskSize(), pngOf(Color::red()).size());

  // A second view gets the very image before the call returns; its completion comes later.
  auto second = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
  auto again = bind(*second, url("/red.png"));
  EXPECT_EQ(second->image(), shown->image);
  EXPECT_EQ(again->calls, 0);
  ASSERT_TRUE(waitFor(again));
  EXPECT_EQ(again->type, ImageCacheType::Memory);
  EXPECT_EQ(again->image, shown->image);
  ASSERT_TRUE(kit::testing::httpBarrier());
  EXPECT_EQ(server_.requestCount(), 1u);
  EXPECT_EQ(decodes_->all, 1);
}

TEST_F(RemoteImageLoaderTest, WithoutItsMemoryTheDiskAnswersWithoutARequest) {
  ASSERT_TRUE(waitFor(load(url("/red.png"))));
  ASSERT_EQ(server_.requestCount(), 1u);

  struct Step {
    const char* name;
    std::function<void()> forget;
    ImageCacheType expected;
    size_t requests;
  };
  const Step steps[] = {
      {"memory cleared", [] { loader().clearMemory(); }, ImageCacheType::Disk, 1},
      // A new loader over the same folder, as after a restart.
      {"restart", [this] { loader().resetForTesting(config_); }, ImageCacheType::Disk, 1},
      {"memory and disk cleared",
       [] {
         loader().clearMemory();
         bool cleared = false;
         loader().clearDisk([&cleared] { cleared = true; });
         EXPECT_TRUE(RunLoop::main().runUntil([&] { return cleared; }, 10));
         EXPECT_EQ(loader().diskSize(), 0u);
       },
       ImageCacheType::None, 2},
  };
  for (auto& step : steps) {
    step.forget();
    EXPECT_FALSE(loader().imageFromMemory(url("/red.png"))) << step.name;
    auto view = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
    auto shown = bind(*view, url("/red.png"));
    EXPECT_EQ(view->image(), placeholder_) << step.name;
    ASSERT_TRUE(waitFor(shown)) << step.name;
    EXPECT_EQ(shown->type, step.expected) << step.name;
    EXPECT_TRUE(isColor(view->image(), Color::red())) << step.name;
    // Found on disk, the image is back in memory.
    EXPECT_EQ(loader().imageFromMemory(url("/red.png")), shown->image) << step.name;
    ASSERT_TRUE(kit::testing::httpBarrier());
    EXPECT_EQ(server_.requestCount(), step.requests) << step.name;
  }
}

TEST_F(RemoteImageLoaderTest, LoadsOfOneURLShareOneDownload) {
  auto gate = gateOn("/slow.png", pngOf(Color::blue()));
  std::vector<std::shared_ptr<ImageView>> views;
  std::vector<std::shared_ptr<Result>> results;
  for (int i = 0; i < 3; ++i) {
    views.push_back(kit::make<ImageView>(kit::Rect{0, 0, 40, 30}));
    results.push_back(bind(*views.back(), url("/slow.png")));
  }
  results.push_back(load(url("/slow.png")));
  ASSERT_TRUE(gate->waitForArrivals(1));
  // Joins the download already on its way.
  results.push_back(load(url("/slow.png")));
  // A row bound again to the URL it is loading keeps the download; only the new load reports.
  auto dropped = results[0];
  results[0] = bind(*views[0], url("/slow.png"));
  gate->open();
  for (auto& result : results) {
    ASSERT_TRUE(waitFor(result));
    EXPECT_EQ(result->image, results[0]->image);
    EXPECT_TRUE(isColor(result->image, Color::blue()));
  }
  for (auto& view : views) EXPECT_EQ(view->image(), results[0]->image);
  ASSERT_TRUE(kit::testing::mainQueueBarrier());
  EXPECT_EQ(dropped->calls, 0);
  EXPECT_EQ(server_.requestCount(), 1u);
  EXPECT_EQ(decodes_->all, 1);
}

TEST_F(RemoteImageLoaderTest, TheLastLoadOnAViewWinsWhateverArrivesLast) {
  auto gate = gateOn("/a.png", pngOf(Color::red()));
  auto view = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
  auto a = bind(*view, url("/a.png"));
  // Someone else wants A too, so its download runs to the end.
  auto elsewhere = load(url("/a.png"));
  ASSERT_TRUE(gate->waitForArrivals(1));
  auto b = bind(*view, url("/blue.png"));
  EXPECT_EQ(view->image(), placeholder_);
  ASSERT_TRUE(waitFor(b));
  EXPECT_TRUE(isColor(view->image(), Color::blue()));

  gate->open();
  ASSERT_TRUE(waitFor(elsewhere));
  EXPECT_TRUE(isColor(elsewhere->image, Color::red()));
  ASSERT_TRUE(kit::testing::mainQueueBarrier());
  EXPECT_EQ(view->image(), b->image);
  EXPECT_EQ(a->calls, 0);
}

// Views that go away or are cleared drop their loads: their completions never run. A view
// asking for the URL while the download goes on takes it over (a screen built anew while its
// pictures load sends no request twice); once nobody has asked for abandonAfter seconds, the
// download stops and a later load is a new one.
TEST_F(RemoteImageLoaderTest, AViewThatGoesAwayOrIsClearedDropsItsLoad) {
  auto clock = std::make_shared<kit::ManualClock>();
  kit::setClock(clock);
  struct RealClockAfterwards {
    ~RealClockAfterwards() { kit::setClock(nullptr); }
  } restore;
  auto gate = gateOn("/a.png", pngOf(Color::red()));
  auto gone = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
  auto kept = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
  auto first = bind(*gone, url("/a.png"));
  auto second = bind(*kept, url("/a.png"));
  ASSERT_TRUE(gate->waitForArrivals(1));
  gone.reset();
  kit::cancelImageLoad(*kept);
  EXPECT_EQ(loader().pendingCount(), 0u) << "nobody waits";
  // The screen built again asks for the picture before the download has been given up.
  clock->advance(config_.abandonAfter / 2);
  RunLoop::main().drain();
  auto again = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
  auto third = bind(*again, url("/a.png"));
  gate->open();
  ASSERT_TRUE(waitFor(third));
  EXPECT_TRUE(isColor(again->image(), Color::red()));
  EXPECT_EQ(requestsFor("/a.png"), 1u);
  EXPECT_EQ(first->calls, 0);
  EXPECT_EQ(second->calls, 0);
  EXPECT_EQ(kept->image(), placeholder_);

  // Nobody comes back: the download stops once abandonAfter has passed, and a later load is a
  // new download.
  auto slow = gateOn("/b.png", pngOf(Color::blue()));
  {
    auto view = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
    bind(*view, url("/b.png"));
    ASSERT_TRUE(slow->waitForArrivals(1));
  }
  clock->advance(config_.abandonAfter);
  RunLoop::main().drain();
  auto later = load(url("/b.png"));
  ASSERT_TRUE(slow->waitForArrivals(2));
  slow->open();
  ASSERT_TRUE(waitFor(later));
  EXPECT_TRUE(isColor(later->image, Color::blue()));
  // The server records a request once its handler has answered: the given-up download's
  // handler, let go by the same opening of the gate, may answer after the later one's.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return requestsFor("/b.png") >= 2; }, 10));
  EXPECT_EQ(requestsFor("/b.png"), 2u);
}

// A reused row bound to a record with a picture, then to one without (no URL, or an empty
// one): the placeholder shows at once and the first record's picture, arriving later, never
// replaces it.
TEST_F(RemoteImageLoaderTest, ARowRecordWithoutAPictureShowsThePlaceholderAndDropsTheLoad) {
  for (const std::optional<std::string>& none :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(none ? "empty" : "none");
    const std::string late = none ? "/late-empty.png" : "/late-none.png";
    auto gate = gateOn(late, pngOf(Color::red()));
    auto view = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
    auto other = Image::filled({4, 4}, Color::blue(), 1);
    kit::setImageWithURLOrPlaceholder(*view, url(late), other);
    EXPECT_EQ(view->image(), other) << "the placeholder while the picture loads";
    ASSERT_TRUE(gate->waitForArrivals(1));
    kit::setImageWithURLOrPlaceholder(*view, none, placeholder_);
    EXPECT_EQ(view->image(), placeholder_);
    EXPECT_EQ(loader().pendingCount(), 0u) << "the load was dropped";
    // Someone else takes the picture to the end: it still does not land in the row.
    auto elsewhere = load(url(late));
    gate->open();
    ASSERT_TRUE(waitFor(elsewhere));
    ASSERT_TRUE(settled());
    EXPECT_EQ(view->image(), placeholder_);

    // With a URL again, the row shows its picture.
    kit::setImageWithURLOrPlaceholder(*view, url("/blue.png"), placeholder_);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return isColor(view->image(), Color::blue()); }, 10));
  }
}

// A download whose reply has arrived is decoded and kept even when nobody waits any more (and
// downloads are given up at once): a view asking for it meanwhile gets it without a request,
// and so does a load after it, from memory.
TEST_F(RemoteImageLoaderTest, AnAnsweredDownloadIsKeptWhenItsViewsGoAway) {
  auto decoding = std::make_shared<Gate>();
  gates_.push_back(decoding);
  config_.abandonAfter = 0;
  config_.willDecode = [decoding] { decoding->pass(); };
  loader().resetForTesting(config_);
  auto gone = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
  auto first = bind(*gone, url("/red.png"));
  // The reply reaches the loader through the main queue.
  ASSERT_TRUE(RunLoop::main().runUntil([&] {
    std::lock_guard lock(decoding->mutex);
    return decoding->arrived == 1;
  }, 10));
  gone.reset();  // the reply is being decoded
  auto view = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
  auto second = bind(*view, url("/red.png"));
  decoding->open();
  ASSERT_TRUE(waitFor(second));
  EXPECT_TRUE(isColor(view->image(), Color::red()));
  ASSERT_TRUE(settled());
  auto later = load(url("/red.png"));
  ASSERT_TRUE(waitFor(later));
  EXPECT_EQ(later->type, ImageCacheType::Memory);
  EXPECT_EQ(first->calls, 0);
  EXPECT_EQ(requestsFor("/red.png"), 1u);
  std::lock_guard lock(decoding->mutex);
  EXPECT_EQ(decoding->arrived, 1);
}

TEST_F(RemoteImageLoaderTest, FailuresKeepThePlaceholderAndSayWhy) {
  const std::string png = pngOf(Color::red(), {64, 64});
  // A PNG whose header states 5000 x 4000 pixels (over 16 Mpx); nothing follows the header.
  std::string huge = png.substr(0, 33);
  for (int i = 0; i < 4; ++i) {
    huge[16 + i] = char(5000u >> (24 - 8 * i));
    huge[20 + i] = char(4000u >> (24 - 8 * i));
  }
  server_.setDefault("GET", "/truncated.png", imageReply(png.substr(0, png.size() / 2)));
  server_.setDefault("GET", "/page.png",
                     ScriptedReply::text(200, "<html>oops</html>", "text/html"));
  server_.setDefault("GET", "/huge-body.png",
                     imageReply(png + std::string(RemoteImageLoader::kDefaultMaxBodyBytes, 'x')));
  server_.setDefault("GET", "/huge-image.png", imageReply(huge));
  struct Case {
    std::string path;
    std::string domain;
    int64_t code;
    bool decoded;  // whether pixels were decoded before the failure
  };
  const Case cases[] = {
      {"/missing.png", kit::net::kNetErrorDomain, kit::net::kNetBadServerResponse, false},
      {"/truncated.png", kit::kRemoteImageErrorDomain, kit::kRemoteImageNotAnImage, true},
      {"/page.png", kit::kRemoteImageErrorDomain, kit::kRemoteImageNotAnImage, false},
      {"/huge-body.png", kit::net::kNetErrorDomain, kit::net::kNetDataLengthExceedsMaximum, false},
      {"/huge-image.png", kit::kRemoteImageErrorDomain, kit::kRemoteImageTooLarge, false},
  };
  for (auto& c : cases) {
    const int decodesBefore = decodes_->all;
    auto view = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
    auto shown = bind(*view, url(c.path));
    ASSERT_TRUE(waitFor(shown)) << c.path;
    EXPECT_EQ(view->image(), placeholder_) << c.path;
    EXPECT_FALSE(shown->image) << c.path;
    ASSERT_TRUE(shown->error) << c.path;
    EXPECT_EQ(shown->error->domain, c.domain) << c.path;
    EXPECT_EQ(shown->error->code, c.code) << c.path;
    EXPECT_EQ(decodes_->all - decodesBefore, c.decoded ? 1 : 0) << c.path;
    EXPECT_FALSE(loader().imageFromMemory(url(c.path))) << c.path;
    EXPECT_FALSE(kit::FileManager::fileExists(loader().diskPath(url(c.path)))) << c.path;
  }
  EXPECT_EQ(RemoteImageLoader::kDefaultMaxBodyBytes, 20 * 1024 * 1024);
  EXPECT_EQ(RemoteImageLoader::kDefaultMaxPixels, 16 * 1024 * 1024);
}

TEST_F(RemoteImageLoaderTest, OnlyHttpAndHttpsAreLoaded) {
  const std::string port = std::to_string(server_.port());
  const std::string refused[] = {
      "",
      "ftp://127.0.0.1:" + port + "/red.png",
      "file://" + home_.path() + "/red.png",
      "127.0.0.1:" + port + "/red.png",
      "httpx://127.0.0.1:" + port + "/red.png",
      "javascript:alert(1)",
  };
  for (auto& address : refused) {
    auto view = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
    auto shown = bind(*view, address);
    EXPECT_EQ(shown->calls, 0) << address;  // never inside the call
    ASSERT_TRUE(waitFor(shown)) << address;
    EXPECT_EQ(view->image(), placeholder_) << address;
    ASSERT_TRUE(shown->error) << address;
    EXPECT_EQ(shown->error->domain, kit::net::kNetErrorDomain) << address;
    EXPECT_EQ(shown->error->code, kit::net::kNetUnsupportedURL) << address;
  }
  ASSERT_TRUE(kit::testing::httpBarrier());
  EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(RemoteImageLoaderTest, MemoryDropsTheLeastRecentlyUsedImagesFirst) {
  // Room for two 8 x 6 images.
  config_.memoryCostLimit = 2 * 8 * 6 * 4;
  loader().resetForTesting(config_);
  server_.setDefault("GET", "/green.png", imageReply(pngOf(Color::green())));
  ASSERT_TRUE(waitFor(load(url("/red.png"))));
  ASSERT_TRUE(waitFor(load(url("/blue.png"))));
  EXPECT_TRUE(loader().imageFromMemory(url("/red.png")));  // red is now the recent one
  ASSERT_TRUE(waitFor(load(url("/green.png"))));
  EXPECT_TRUE(loader().imageFromMemory(url("/red.png")));
  EXPECT_FALSE(loader().imageFromMemory(url("/blue.png")));
  EXPECT_TRUE(loader().imageFromMemory(url("/green.png")));
}

TEST_F(RemoteImageLoaderTest, LastingFailuresFailAtOnceUntilRetriedPassingOnesAreTriedAgain) {
  config_.maxBodyBytes = 64 * 1024;
  loader().resetForTesting(config_);
  struct Case {
    std::string path;
    ScriptedReply failure;
    std::string domain;
    int64_t code;
    bool lasting;
    bool offline;  // the network is off during the first load, so no request is sent
  };
  using kit::net::kNetErrorDomain;
  const Case cases[] = {
      {"/missing.png", ScriptedReply::text(404, "gone"), kNetErrorDomain,
       kit::net::kNetBadServerResponse, true, false},
      {"/broken.png", ScriptedReply::text(500, "down"), kNetErrorDomain,
       kit::net::kNetBadServerResponse, true, false},
      {"/page.png", ScriptedReply::text(200, "<html>oops</html>", "text/html"),
       kit::kRemoteImageErrorDomain, kit::kRemoteImageNotAnImage, true, false},
      {"/huge-body.png", imageReply(std::string(128 * 1024, 'x')), kNetErrorDomain,
       kit::net::kNetDataLengthExceedsMaximum, true, false},
      {"/dropped.png", ScriptedReply::drop(), kNetErrorDomain, kit::net::kNetConnectionLost, false,
       false},
      {"/offline.png", imageReply(pngOf(Color::red())), kNetErrorDomain, kit::net::kNetNotConnected,
       false, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string address = url(c.path);
    server_.setDefault("GET", c.path, c.failure);
    if (c.offline) kit::net::Reachability::setOverride(kit::net::NetworkStatus::NotReachable);
    auto first = load(address);
    ASSERT_TRUE(waitFor(first));
    kit::net::Reachability::setOverride(std::nullopt);
    ASSERT_TRUE(first->error);
    EXPECT_EQ(first->error->domain, c.domain);
    EXPECT_EQ(first->error->code, c.code);
    ASSERT_TRUE(settled());
    const size_t requests = requestsFor(c.path);
    EXPECT_EQ(requests, c.offline ? 0u : 1u);

    // Without RetryFailed: a lasting failure comes back at once, the same, without a request.
    auto again = load(address);
    EXPECT_EQ(again->calls, 0);  // never inside the call
    ASSERT_TRUE(waitFor(again));
    ASSERT_TRUE(settled());
    EXPECT_EQ(requestsFor(c.path), c.lasting ? requests : requests + 1);
    if (c.lasting) {
      ASSERT_TRUE(again->error);
      EXPECT_EQ(again->error->domain, c.domain);
      EXPECT_EQ(again->error->code, c.code);
      // With it, the server is asked again.
      auto retried = load(address, kit::ImageLoadOption::RetryFailed);
      ASSERT_TRUE(waitFor(retried));
      ASSERT_TRUE(retried->error);
      EXPECT_EQ(retried->error->code, c.code);
      ASSERT_TRUE(settled());
      EXPECT_EQ(requestsFor(c.path), requests + 1);
    }

    // Once an image of the URL loads, the failure is forgotten.
    server_.setDefault("GET", c.path, imageReply(pngOf(Color::red())));
    auto fixed = load(address, kit::ImageLoadOption::RetryFailed);
    ASSERT_TRUE(waitFor(fixed));
    EXPECT_TRUE(isColor(fixed->image, Color::red()));
    loader().clearMemory();
    auto later = load(address);
    ASSERT_TRUE(waitFor(later));
    EXPECT_TRUE(isColor(later->image, Color::red()));
    EXPECT_EQ(later->type, ImageCacheType::Disk);
  }
}

TEST_F(RemoteImageLoaderTest, MemoryOnlyNeitherWritesNorReadsTheDisk) {
  using kit::ImageLoadOption;
  struct Step {
    const char* path;
    kit::ImageLoadOptions options;
    bool clearMemoryFirst;
    ImageCacheType expected;
    size_t requests;  // for the path so far
    bool onDisk;      // the path's bytes afterwards
  };
  const Step steps[] = {
      {"/blue.png", ImageLoadOption::MemoryOnly, false, ImageCacheType::None, 1, false},
      {"/blue.png", ImageLoadOption::MemoryOnly, false, ImageCacheType::Memory, 1, false},
      // Without the option the memory copy serves as well.
      {"/blue.png", ImageLoadOption::None, false, ImageCacheType::Memory, 1, false},
      {"/blue.png", ImageLoadOption::MemoryOnly, true, ImageCacheType::None, 2, false},
      {"/red.png", ImageLoadOption::None, false, ImageCacheType::None, 1, true},
      // A copy on disk is not looked at.
      {"/red.png", ImageLoadOption::MemoryOnly, true, ImageCacheType::None, 2, true},
      {"/red.png", ImageLoadOption::None, true, ImageCacheType::Disk, 2, true},
  };
  int index = 0;
  for (auto& step : steps) {
    SCOPED_TRACE(index++);
    if (step.clearMemoryFirst) loader().clearMemory();
    auto view = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
    auto shown = bind(*view, url(step.path), step.options);
    ASSERT_TRUE(waitFor(shown));
    EXPECT_FALSE(shown->error);
    EXPECT_EQ(shown->type, step.expected);
    EXPECT_EQ(view->image(), shown->image);
    ASSERT_TRUE(settled());
    EXPECT_EQ(requestsFor(step.path), step.requests);
    EXPECT_EQ(kit::FileManager::fileExists(loader().diskPath(url(step.path))), step.onDisk);
  }
  EXPECT_EQ(loader().diskSize(), pngOf(Color::red()).size());
}

// A poster whose server knows its version: with validators it answers an unchanged copy with
// 304.
struct Poster {
  std::mutex mutex;
  std::string body;
  std::string etag;  // empty: no ETag, Last-Modified or 304 at all
  int failure = 0;   // a status to answer instead
  std::vector<std::pair<std::string, std::string>> conditions;  // of each request

  void set(std::string newBody, std::string newEtag, int newFailure = 0) {
    std::lock_guard lock(mutex);
    body = std::move(newBody);
    etag = std::move(newEtag);
    failure = newFailure;
  }
  ScriptedReply answer(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    conditions.emplace_back(request.header("If-None-Match").value_or(""),
                            request.header("If-Modified-Since").value_or(""));
    if (failure) return ScriptedReply::text(failure, "no");
    if (!etag.empty() && request.header("If-None-Match") == etag) {
      ScriptedReply reply;
      reply.status = 304;
      return reply;
    }
    ScriptedReply reply = imageReply(body);
    if (!etag.empty())
      reply.headers = {{"ETag", etag}, {"Last-Modified", "Wed, 21 Oct 2026 07:28:00 GMT"}};
    return reply;
  }
};

TEST_F(RemoteImageLoaderTest, RefreshCachedShowsTheCopyThenTheServersDifferentImage) {
  using kit::ImageLoadOption;
  const std::string red = pngOf(Color::red()), blue = pngOf(Color::blue());
  const std::string lastModified = "Wed, 21 Oct 2026 07:28:00 GMT";
  struct Case {
    const char* name;
    std::optional<kit::ImageLoadOptions> cachedBy;  // the load that held red first
    bool validators;                                // the server sends ETag and Last-Modified
    bool clearMemory;                               // before the refresh
    kit::ImageLoadOptions options;
    std::string newBody;  // what the server holds when asked again
    int failure;
    ImageCacheType copy;  // the first call's (None: there is no copy, one call only)
    bool conditional;
    bool changed;  // a second call brings the blue image
  };
  const auto refresh = kit::ImageLoadOptions(ImageLoadOption::RefreshCached);
  const auto memoryOnly = ImageLoadOption::RefreshCached | ImageLoadOption::MemoryOnly;
  const Case cases[] = {
      {"unchanged in memory", ImageLoadOption::None, true, false, refresh, red, 0,
       ImageCacheType::Memory, true, false},
      {"changed in memory", ImageLoadOption::None, true, false, refresh, blue, 0,
       ImageCacheType::Memory, true, true},
      {"unchanged on disk", ImageLoadOption::None, true, true, refresh, red, 0,
       ImageCacheType::Disk, true, false},
      {"changed on disk", ImageLoadOption::None, true, true, refresh, blue, 0, ImageCacheType::Disk,
       true, true},
      {"no validators, same bytes", ImageLoadOption::None, false, false, refresh, red, 0,
       ImageCacheType::Memory, false, false},
      {"no validators, new bytes", ImageLoadOption::None, false, true, refresh, blue, 0,
       ImageCacheType::Disk, false, true},
      // Memory only: the disk's validators are not read, so the download is a plain one.
      {"memory only, same bytes", ImageLoadOption::None, true, false, memoryOnly, red, 0,
       ImageCacheType::Memory, false, false},
      {"memory only, new bytes", ImageLoadOption::MemoryOnly, true, false, memoryOnly, blue, 0,
       ImageCacheType::Memory, false, true},
      // The copy stays, and the URL is not taken for a failed one.
      {"server error", ImageLoadOption::None, true, false, refresh, blue, 404,
       ImageCacheType::Memory, true, false},
      {"nothing cached", std::nullopt, true, false, refresh, red, 0, ImageCacheType::None, false,
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    loader().resetForTesting(config_);
    const std::string path = "/poster-" + std::to_string(&c - cases) + ".png";
    const std::string address = url(path);
    auto poster = std::make_shared<Poster>();
    poster->set(red, c.validators ? "\"r1\"" : "");
    server_.setHandler("GET", path,
                       [poster](const RecordedRequest& r) { return poster->answer(r); });
    if (c.cachedBy) {
      ASSERT_TRUE(waitFor(load(address, *c.cachedBy)));
    }
    if (c.clearMemory) loader().clearMemory();
    poster->set(c.newBody, c.validators ? (c.newBody == red ? "\"r1\"" : "\"b2\"") : "", c.failure);

    auto refreshed = load(address, c.options);
    ASSERT_TRUE(waitFor(refreshed));
    ASSERT_TRUE(settled());
    const bool hadCopy = c.copy != ImageCacheType::None;
    std::vector<ImageCacheType> expected;
    if (hadCopy) expected.push_back(c.copy);
    if (c.changed || !hadCopy) expected.push_back(ImageCacheType::None);
    EXPECT_EQ(refreshed->types, expected);
    EXPECT_FALSE(refreshed->error);
    EXPECT_TRUE(isColor(refreshed->image, c.changed ? Color::blue() : Color::red()));
    EXPECT_EQ(loader().imageFromMemory(address), refreshed->image);
    {
      std::lock_guard lock(poster->mutex);
      ASSERT_FALSE(poster->conditions.empty());
      auto [ifNoneMatch, ifModifiedSince] = poster->conditions.back();
      EXPECT_EQ(ifNoneMatch, c.conditional ? "\"r1\"" : "");
      EXPECT_EQ(ifModifiedSince, c.conditional ? lastModified : "");
    }
    // The disk part holds the newest bytes, unless the refresh kept to memory.
    const bool memoryOnly = c.options.contains(ImageLoadOption::MemoryOnly);
    const bool diskUntouched = memoryOnly && c.cachedBy == ImageLoadOption::MemoryOnly;
    const bool blueOnDisk = c.changed && !memoryOnly;
    auto onDisk = kit::FileManager::readFile(loader().diskPath(address));
    if (diskUntouched) {
      EXPECT_FALSE(onDisk);
    } else {
      ASSERT_TRUE(onDisk);
      EXPECT_EQ(std::string(onDisk->begin(), onDisk->end()), blueOnDisk ? blue : red);
    }
    // A later load without options takes what is held (from disk when there is a copy
    // there), without a request.
    const size_t requests = requestsFor(path);
    if (!diskUntouched) loader().clearMemory();
    auto after = load(address);
    ASSERT_TRUE(waitFor(after));
    EXPECT_FALSE(after->error);
    EXPECT_TRUE(isColor(after->image, diskUntouched || blueOnDisk ? Color::blue() : Color::red()));
    ASSERT_TRUE(settled());
    EXPECT_EQ(requestsFor(path), requests);
  }
}

TEST_F(RemoteImageLoaderTest, DelayPlaceholderKeepsWhatTheViewShowsUntilTheLoadEnds) {
  using kit::ImageLoadOption;
  auto gate = gateOn("/slow.png", pngOf(Color::blue()));
  const auto old = Image::filled({8, 6}, Color::rgb(250, 210, 60), 1);
  struct Case {
    std::string address;
    kit::ImageLoadOptions options;
    bool gated;
    bool loads;  // ends with the blue image, else with the placeholder
  };
  const auto delay = kit::ImageLoadOptions(ImageLoadOption::DelayPlaceholder);
  const Case cases[] = {
      {url("/slow.png"), delay, true, true},
      {url("/missing.png"), delay, false, false},
      {"ftp://127.0.0.1/blue.png", delay, false, false},
      {url("/missing.png"), ImageLoadOption::RetryFailed | ImageLoadOption::DelayPlaceholder, false,
       false},
      {url("/blue.png"), ImageLoadOption::None, false, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.address + " " + std::to_string(c.options.rawValue()));
    auto view = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});
    view->setImage(old);
    auto shown = bind(*view, c.address, c.options);
    const bool delayed = c.options.contains(ImageLoadOption::DelayPlaceholder);
    EXPECT_EQ(view->image(), delayed ? old : placeholder_);
    if (c.gated) {
      ASSERT_TRUE(gate->waitForArrivals(1));
      ASSERT_TRUE(kit::testing::mainQueueBarrier());
      EXPECT_EQ(view->image(), old);
      gate->open();
    }
    ASSERT_TRUE(waitFor(shown));
    if (c.loads)
      EXPECT_TRUE(isColor(view->image(), Color::blue()));
    else
      EXPECT_EQ(view->image(), placeholder_);
    EXPECT_EQ(bool(shown->error), !c.loads);
  }
}

// The options a list row of remote pictures uses all at once: the row keeps its picture while
// loading, shows a held copy at once and the server's new picture when there is one.
TEST_F(RemoteImageLoaderTest, ARowWithEveryOptionShowsTheHeldCopyThenTheNewPicture) {
  using kit::ImageLoadOption;
  const auto every = ImageLoadOption::RetryFailed | ImageLoadOption::MemoryOnly |
                     ImageLoadOption::RefreshCached | ImageLoadOption::HighPriority |
                     ImageLoadOption::LowPriority | ImageLoadOption::DelayPlaceholder;
  auto poster = std::make_shared<Poster>();
  poster->set(pngOf(Color::red()), "");
  server_.setHandler("GET", "/pc/a.jpg",
                     [poster](const RecordedRequest& r) { return poster->answer(r); });
  const std::string address = url("/pc/a.jpg");
  auto row = kit::make<ImageView>(kit::Rect{0, 0, 40, 30});

  auto first = bind(*row, address, every);
  EXPECT_EQ(row->image(), nullptr);  // no placeholder while loading
  ASSERT_TRUE(waitFor(first));
  EXPECT_TRUE(isColor(row->image(), Color::red()));
  EXPECT_EQ(first->types, std::vector<ImageCacheType>{ImageCacheType::None});

  struct Step {
    Color served;
    std::vector<ImageCacheType> calls;
    Color shown;
  };
  const Step steps[] = {
      {Color::red(), {ImageCacheType::Memory}, Color::red()},
      {Color::blue(), {ImageCacheType::Memory, ImageCacheType::None}, Color::blue()},
  };
  for (auto& step : steps) {
    const auto before = row->image();
    poster->set(pngOf(step.served), "");
    auto again = bind(*row, address, every);
    EXPECT_EQ(row->image(), before);  // the held copy, at once
    ASSERT_TRUE(settled());
    EXPECT_EQ(again->types, step.calls);
    EXPECT_TRUE(isColor(row->image(), step.shown));
  }
  ASSERT_TRUE(settled());
  EXPECT_EQ(requestsFor("/pc/a.jpg"), 3u);
  EXPECT_FALSE(kit::FileManager::fileExists(loader().diskPath(address)));
  EXPECT_EQ(decodes_->all, 2);  // the same bytes again are not decoded
}

TEST_F(RemoteImageLoaderTest, OnlyMemoryOnlyAndRefreshCachedLoadAURLApart) {
  using kit::ImageLoadOption;
  auto gate = gateOn("/slow.png", pngOf(Color::blue()));
  const kit::ImageLoadOptions options[] = {
      ImageLoadOption::None,
      ImageLoadOption::RetryFailed,
      ImageLoadOption::HighPriority,
      ImageLoadOption::DelayPlaceholder,
      ImageLoadOption::HighPriority | ImageLoadOption::RetryFailed,
      ImageLoadOption::LowPriority,
      ImageLoadOption::MemoryOnly,
      ImageLoadOption::MemoryOnly | ImageLoadOption::HighPriority,
      ImageLoadOption::RefreshCached,
  };
  std::vector<std::shared_ptr<Result>> results;
  for (auto option : options) results.push_back(load(url("/slow.png"), option));
  ASSERT_TRUE(gate->waitForArrivals(3));
  gate->open();
  for (auto& result : results) {
    ASSERT_TRUE(waitFor(result));
    EXPECT_TRUE(isColor(result->image, Color::blue()));
  }
  ASSERT_TRUE(settled());
  EXPECT_EQ(requestsFor("/slow.png"), 3u);
}

// Posters as large as the loader takes (16 Mpx) and other large pictures, served as a few
// kilobytes each: the PNGs are of one colour.
std::string asText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string posterPng(uint32_t width = 4096, uint32_t height = 4096) {
  return asText(
      kit::testing::solidPng(width, height, kit::testing::PngKind::Palette1, 255, 128, 0));
}

// Whether `image` has the pixels that cover (fill) or fit inside (fit) a view of `points` at the
// screen's scale and no more: one side at the box's (a pixel either way), the other within it
// (fit) or beyond it (fill).
::testing::AssertionResult sizedFor(const std::shared_ptr<const Image>& image, kit::Size points,
                                    bool fill) {
  if (!image) return ::testing::AssertionFailure() << "no image";
  const double scale = kit::Screen::main().scale();
  const double boxW = points.width * scale, boxH = points.height * scale;
  const double w = image->pixelWidth(), h = image->pixelHeight();
  const bool widthAtBox = std::abs(w - boxW) <= 1, heightAtBox = std::abs(h - boxH) <= 1;
  const bool ok = fill ? (widthAtBox && h >= boxH - 1) || (heightAtBox && w >= boxW - 1)
                       : (widthAtBox && h <= boxH + 1) || (heightAtBox && w <= boxW + 1);
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << w << " x " << h << " pixels for a box of " << boxW
                                       << " x " << boxH << (fill ? " to cover" : " to fit in");
}

// A picture is decoded at the size its view shows it: its bounds at the screen's scale, covered
// or fitted as its content mode draws it, whatever the format and aspect. The image keeps the
// full picture's size in points, so that what lays out by it is unchanged.
TEST_F(RemoteImageLoaderTest, PicturesAreDecodedAtTheSizeTheirViewShowsThem) {
  using kit::ContentMode;
  using kit::testing::PngKind;
  const auto strip = posterPng(16384, 1024);
  struct Case {
    const char* name;
    std::string bytes;
    kit::Size full;
    kit::Size view;
    ContentMode mode;
    Color color;
  } cases[] = {
      {"a 4096-pixel square PNG poster",
       posterPng(),
       {4096, 4096},
       {100, 150},
       ContentMode::ScaleAspectFill,
       Color::rgb(255, 128, 0)},
      {"the poster stretched",
       posterPng(),
       {4096, 4096},
       {100, 150},
       ContentMode::ScaleToFill,
       Color::rgb(255, 128, 0)},
      {"a 16384 x 1024 strip in a banner",
       strip,
       {16384, 1024},
       {375, 100},
       ContentMode::ScaleAspectFit,
       Color::rgb(255, 128, 0)},
      {"the strip covering a cell",
       strip,
       {16384, 1024},
       {100, 150},
       ContentMode::ScaleAspectFill,
       Color::rgb(255, 128, 0)},
      {"an RGB PNG",
       asText(kit::testing::solidPng(2048, 3072, PngKind::Rgb8, 30, 90, 200)),
       {2048, 3072},
       {100, 150},
       ContentMode::ScaleAspectFill,
       Color::rgb(30, 90, 200)},
      {"a progressive JPEG",
       asText(kit::testing::solidJpeg(2400, 1600, true, 30, 90, 200)),
       {2400, 1600},
       {100, 150},
       ContentMode::ScaleAspectFill,
       Color::rgb(30, 90, 200)},
      {"a baseline JPEG",
       asText(kit::testing::solidJpeg(2400, 1600, false, 30, 90, 200)),
       {2400, 1600},
       {100, 150},
       ContentMode::ScaleAspectFit,
       Color::rgb(30, 90, 200)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/picture" + std::to_string(n++);
    server_.setDefault("GET", path, imageReply(c.bytes));
    auto view = kit::make<ImageView>(kit::Rect{{0, 0}, c.view});
    view->setContentMode(c.mode);
    auto shown = bind(*view, url(path));
    ASSERT_TRUE(waitFor(shown));
    ASSERT_FALSE(shown->error);
    EXPECT_EQ(view->image(), shown->image);
    EXPECT_TRUE(sizedFor(shown->image, c.view, c.mode != ContentMode::ScaleAspectFit));
    EXPECT_NEAR(shown->image->size().width, c.full.width, c.full.width / 100);
    EXPECT_NEAR(shown->image->size().height, c.full.height, c.full.height / 100);
    EXPECT_TRUE(isColor(shown->image, c.color));
    // Held in memory for views of that size, from disk once memory is cleared.
    auto again = kit::make<ImageView>(kit::Rect{{0, 0}, c.view});
    again->setContentMode(c.mode);
    bind(*again, url(path));
    EXPECT_EQ(again->image(), shown->image);
    loader().clearMemory();
    auto fromDisk = bind(*again, url(path));
    ASSERT_TRUE(waitFor(fromDisk));
    EXPECT_EQ(fromDisk->type, ImageCacheType::Disk);
    EXPECT_TRUE(sizedFor(fromDisk->image, c.view, c.mode != ContentMode::ScaleAspectFit));
  }
  // A load that asks for no size gets the full picture, as before.
  const std::string small = asText(kit::testing::solidPng(300, 200, PngKind::Rgb8, 30, 90, 200));
  server_.setDefault("GET", "/small.png", imageReply(small));
  auto full = load(url("/small.png"));
  ASSERT_TRUE(waitFor(full));
  ASSERT_TRUE(full->image);
  EXPECT_EQ(full->image->pixelWidth(), 300);
  EXPECT_EQ(full->image->scale(), 1);
}

// A page of posters at the pixel limit holds a few megabytes: each cell's picture is decoded
// for the cell, and the memory part keeps them all.
TEST_F(RemoteImageLoaderTest, AGridOfPostersAtThePixelLimitHoldsLittle) {
  const std::string poster = posterPng();
  const kit::Size cell{100, 150};
  std::vector<std::shared_ptr<ImageView>> views;
  std::vector<std::shared_ptr<Result>> results;
  for (int i = 0; i < 8; ++i) {
    const std::string path = "/poster" + std::to_string(i) + ".png";
    server_.setDefault("GET", path, imageReply(poster));
    views.push_back(kit::make<ImageView>(kit::Rect{{0, 0}, cell}));
    views.back()->setContentMode(kit::ContentMode::ScaleAspectFill);
    results.push_back(bind(*views.back(), url(path)));
  }
  size_t held = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(waitFor(results[i]));
    EXPECT_TRUE(sizedFor(views[i]->image(), cell, true)) << i;
    auto image = loader().imageFromMemory(url("/poster" + std::to_string(i) + ".png"));
    ASSERT_TRUE(image) << i;
    held += size_t(image->pixelWidth()) * size_t(image->pixelHeight()) * 4;
  }
  // 300 x 300 pixels a cell at scale 2.
  const double scale = kit::Screen::main().scale();
  EXPECT_LE(double(held), 8 * (150 * scale + 1) * (150 * scale + 1) * 4);
}

// A view bound before it is laid out (a cell configured before its layout pass) gets the
// picture at the size it is given meanwhile; one that grows past what its picture was decoded
// for gets it again, larger, and shows the smaller one until then. A view of no size shows any
// copy held at once, and gets the picture decoded for it once it has a size.
TEST_F(RemoteImageLoaderTest, AViewGetsItsPictureAtTheSizeItIsLaidOutAt) {
  auto clock = std::make_shared<kit::ManualClock>();
  kit::setClock(clock);
  struct RealClockAfterwards {
    ~RealClockAfterwards() { kit::setClock(nullptr); }
  } restore;
  auto gate = gateOn("/poster.png", posterPng());
  auto view = kit::make<ImageView>();
  view->setContentMode(kit::ContentMode::ScaleAspectFill);
  auto first = bind(*view, url("/poster.png"));
  ASSERT_TRUE(gate->waitForArrivals(1));
  view->setFrame({0, 0, 100, 150});
  gate->open();
  ASSERT_TRUE(waitFor(first));
  EXPECT_TRUE(sizedFor(view->image(), {100, 150}, true));
  const auto small = view->image();

  auto unsized = kit::make<ImageView>();
  unsized->setContentMode(kit::ContentMode::ScaleAspectFill);
  bind(*unsized, url("/poster.png"));
  EXPECT_EQ(unsized->image(), small);
  unsized->setFrame({0, 0, 50, 50});  // the copy covers that, reduced again
  ASSERT_TRUE(settled());
  EXPECT_TRUE(sizedFor(unsized->image(), {50, 50}, true));
  EXPECT_EQ(decodes_->all, 2);

  view->setFrame({0, 0, 300, 450});
  EXPECT_EQ(view->image(), small);  // until the larger one is there
  clock->advance(kit::kImageViewSizeSettleSeconds);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return view->image() != small; }, 10));
  EXPECT_TRUE(sizedFor(view->image(), {300, 450}, true));
  EXPECT_EQ(loader().imageFromMemory(url("/poster.png")), view->image());
  EXPECT_EQ(decodes_->all, 3);
  EXPECT_EQ(requestsFor("/poster.png"), 1u);
  // The copy decoded for the smaller size is held beside the larger one.
  auto other = kit::make<ImageView>(kit::Rect{0, 0, 100, 150});
  other->setContentMode(kit::ContentMode::ScaleAspectFill);
  bind(*other, url("/poster.png"));
  EXPECT_EQ(other->image(), small);

  // A view shown a held copy before its layout gets a larger picture when laid out larger, also
  // once that copy has given way in memory to a larger one decoded for another view.
  server_.setDefault("GET", "/second.png", imageReply(posterPng()));
  auto cell = kit::make<ImageView>(kit::Rect{0, 0, 100, 150});
  cell->setContentMode(kit::ContentMode::ScaleAspectFill);
  ASSERT_TRUE(waitFor(bind(*cell, url("/second.png"))));
  auto early = kit::make<ImageView>();
  early->setContentMode(kit::ContentMode::ScaleAspectFill);
  bind(*early, url("/second.png"));
  EXPECT_EQ(early->image(), cell->image());
  auto wide = kit::make<ImageView>(kit::Rect{0, 0, 300, 450});
  wide->setContentMode(kit::ContentMode::ScaleAspectFill);
  ASSERT_TRUE(waitFor(bind(*wide, url("/second.png"))));
  early->setFrame({0, 0, 300, 450});
  ASSERT_TRUE(settled());
  EXPECT_TRUE(sizedFor(early->image(), {300, 450}, true));
  EXPECT_EQ(early->image(), wide->image());
}

// A view stretched frame after frame (a header picture pulled down, its frame growing with the
// pull) keeps the picture it shows, and nothing is decoded, until its size has held still for
// kImageViewSizeSettleSeconds; then it gets the picture decoded for the size it rests at, or
// keeps its own when it is let go back to the size that was decoded for.
TEST_F(RemoteImageLoaderTest, AStretchedViewKeepsItsPictureUntilItsSizeHoldsStill) {
  auto clock = std::make_shared<kit::ManualClock>();
  kit::setClock(clock);
  struct RealClockAfterwards {
    ~RealClockAfterwards() { kit::setClock(nullptr); }
  } restore;
  server_.setDefault("GET", "/header.jpg",
                     imageReply(asText(kit::testing::solidJpeg(1500, 800, false, 30, 90, 200))));
  struct Case {
    const char* name;
    double restsAt;  // the height the pull ends at
    int decodes;     // once it rests
  } cases[] = {{"held pulled down", 300, 1}, {"let go back", 200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader().clearMemory();
    auto view = kit::make<ImageView>(kit::Rect{0, 0, 375, 200});
    view->setContentMode(kit::ContentMode::ScaleAspectFill);
    auto bound = bind(*view, url("/header.jpg"));
    ASSERT_TRUE(waitFor(bound));
    ASSERT_TRUE(sizedFor(view->image(), {375, 200}, true));
    const auto rested = view->image();
    const int before = decodes_->all;
    // A pull of 100 points over 30 frames, then to where it rests.
    for (int frame = 1; frame <= 30; ++frame) {
      clock->advance(1.0 / 60);
      view->setFrame({0, 0, 375, 200 + 100.0 * frame / 30});
      RunLoop::main().drain();
    }
    clock->advance(1.0 / 60);
    view->setFrame({0, 0, 375, c.restsAt});
    ASSERT_TRUE(settled());
    EXPECT_EQ(decodes_->all, before) << "decoded while stretched";
    EXPECT_EQ(view->image(), rested);
    clock->advance(kit::kImageViewSizeSettleSeconds);
    RunLoop::main().drain();
    ASSERT_TRUE(settled());
    EXPECT_EQ(decodes_->all - before, c.decodes);
    EXPECT_TRUE(sizedFor(view->image(), {375, c.restsAt}, true));
    EXPECT_EQ(requestsFor("/header.jpg"), 1u);
  }
}

// Pictures of over a megapixel are decoded two at a time, so that a page of them never holds a
// decode's memory per worker at once; smaller pictures pass them by. Two such decodes are held
// here while a third and a small picture are asked for, read from disk in that order on a pool
// with one worker left: the small one is shown, the third waits for one of the two.
TEST_F(RemoteImageLoaderTest, LargePicturesAreDecodedTwoAtATime) {
  const std::string poster = posterPng();
  const double scale = kit::Screen::main().scale();
  const kit::ImageTargetSize cell{{100 * scale, 150 * scale}, kit::DownscaleMode::AspectFill};
  std::vector<std::string> posters;
  for (int i = 0; i < 3; ++i) {
    const std::string path = "/poster" + std::to_string(i) + ".png";
    server_.setDefault("GET", path, imageReply(poster));
    posters.push_back(url(path));
    ASSERT_TRUE(waitFor(load(posters.back(), cell)));
  }
  ASSERT_TRUE(waitFor(load(url("/blue.png"))));
  ASSERT_TRUE(settled());

  auto held = std::make_shared<Gate>();
  gates_.push_back(held);
  auto decodes = std::make_shared<std::atomic<int>>(0);
  config_.willDecode = [held, decodes] {
    if ((*decodes)++ < 2) held->pass();
  };
  loader().resetForTesting(config_);  // memory emptied, the disk kept
  kit::testing::GlobalWorkerLimit workers(3);
  auto first = load(posters[0], cell);
  auto second = load(posters[1], cell);
  ASSERT_TRUE(held->waitForArrivals(2));
  auto third = load(posters[2], cell);
  auto small = load(url("/blue.png"));
  ASSERT_TRUE(waitFor(small));
  EXPECT_TRUE(isColor(small->image, Color::blue()));
  EXPECT_EQ(third->calls, 0);
  EXPECT_EQ(*decodes, 3);
  held->open();
  for (auto& result : {first, second, third}) {
    ASSERT_TRUE(waitFor(result));
    EXPECT_TRUE(sizedFor(result->image, {100, 150}, true));
  }
  EXPECT_EQ(server_.requestCount(), 4u);
}

// An SVG document is no picture from outside: as a poster it fails as not an image, in the disk
// part it is removed and the URL fetched again (here a PNG), and neither reaches the SVG
// library, whatever it holds (test_support::hostileSvgDocuments: a filter whose matrix makes the
// library panic while it parses, a text laid out without bound, a plain poster).
TEST_F(RemoteImageLoaderTest, SvgDocumentsAreNoPicturesAndNeverReachTheSvgLibrary) {
  const std::vector<std::string> documents = test_support::hostileSvgDocuments();
  const uint64_t opened = Image::svgDocumentsOpened();
  int n = 0;
  for (const std::string& svg : documents) {
    SCOPED_TRACE(svg.substr(0, 100));
    const std::string served = "/svg" + std::to_string(n) + ".svg";
    const std::string cached = "/cached" + std::to_string(n++) + ".png";
    server_.setDefault("GET", served, ScriptedReply::text(200, svg, "image/svg+xml"));
    server_.setDefault("GET", cached, imageReply(pngOf(Color::blue())));
    const std::string file = loader().diskPath(url(cached));
    ASSERT_TRUE(kit::FileManager::createDirectory(
        file.substr(0, file.rfind('/')), true));
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(file, svg, 0600));

    auto view = kit::make<ImageView>(kit::Rect{0, 0, 100, 150});
    view->setContentMode(kit::ContentMode::ScaleAspectFill);
    auto poster = bind(*view, url(served));
    ASSERT_TRUE(waitFor(poster));
    EXPECT_FALSE(poster->image);
    ASSERT_TRUE(poster->error);
    EXPECT_EQ(poster->error->code, kit::kRemoteImageNotAnImage);
    EXPECT_EQ(view->image(), placeholder_);
    EXPECT_FALSE(kit::FileManager::fileExists(loader().diskPath(url(served))));

    auto fetched = load(url(cached), kit::ImageTargetSize{{200, 300}, kit::DownscaleMode::AspectFill});
    ASSERT_TRUE(waitFor(fetched));
    EXPECT_EQ(fetched->type, ImageCacheType::None) << "fetched again";
    EXPECT_TRUE(isColor(fetched->image, Color::blue()));
    EXPECT_EQ(kit::FileManager::readText(file), pngOf(Color::blue()));
  }
  EXPECT_EQ(Image::svgDocumentsOpened(), opened);
}

// A load never gets fewer pixels than its view needs, whoever else loads that address: a cell's
// load (two columns, 370 pixels) is being decoded when a full-width page's load (750 pixels)
// of the same poster joins it, or the cell's view grows meanwhile; the picture is decoded again
// at the larger size and every load gets at least its own. The same holds at every moment up
// to the picture's delivery: while it is decoded, once it is decoded for the cell but not yet
// handed over, and (the view growing) once handed over, before the main queue delivers it.
TEST_F(RemoteImageLoaderTest, NoLoadGetsFewerPixelsThanItNeedsWhoeverDecodesFirst) {
  using kit::ImageTargetSize;
  const ImageTargetSize cell{{370, 370}, kit::DownscaleMode::AspectFill};
  const ImageTargetSize page{{750, 750}, kit::DownscaleMode::AspectFill};
  // When the page joins (or the cell grows): the worker is held there.
  enum class Moment { Decoding, Decoded, Delivering };
  struct Case {
    const char* name;
    bool fromDisk;
    bool grows;  // the cell's own target grows, instead of a second load joining
    Moment when;
  };
  const Case cases[] = {
      {"a page joins a download's decoding", false, false, Moment::Decoding},
      {"a page joins a disk copy's decoding", true, false, Moment::Decoding},
      {"the cell grows while it decodes", false, true, Moment::Decoding},
      {"a page joins a download decoded for the cell", false, false, Moment::Decoded},
      {"a page joins a disk copy decoded for the cell", true, false, Moment::Decoded},
      {"the cell grows once its picture is decoded", false, true, Moment::Decoded},
      {"the cell grows as its picture is on its way to it", false, true, Moment::Delivering},
  };
  const auto counting = config_.willDecode;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/poster" + std::to_string(n++) + ".png";
    server_.setDefault("GET", path, imageReply(posterPng(2048, 2048)));
    if (c.fromDisk) {
      ASSERT_TRUE(waitFor(load(url(path), ImageTargetSize{{10, 10}})));
      ASSERT_TRUE(settled());
    }
    auto held = std::make_shared<Gate>();
    gates_.push_back(held);
    auto decodes = std::make_shared<std::atomic<int>>(0);
    auto handOvers = std::make_shared<std::atomic<int>>(0);
    const bool atDecode = c.when == Moment::Decoding;
    config_.willDecode = [held, decodes, atDecode] {
      if ((*decodes)++ == 0 && atDecode) held->pass();
    };
    config_.willHandOver = [held, handOvers, atDecode] {
      if ((*handOvers)++ == 0 && !atDecode) held->pass();
    };
    loader().resetForTesting(config_);  // memory emptied, the disk kept
    auto small = std::make_shared<Result>();
    const auto id = loader().loadImage(url(path), kit::ImageLoadOption::None, cell, recordInto(small));
    // The download's reply comes through the main queue.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
          std::lock_guard lock(held->mutex);
          return held->arrived > 0;
        },
        10));
    std::shared_ptr<Result> large;
    if (c.when == Moment::Delivering) {
      // The load has left its download (which has nobody waiting then) and its picture waits on
      // the main queue, which this thread holds.
      held->open();
      ASSERT_TRUE(kit::testing::waitWithoutTurningTheLoop(
          [] { return loader().pendingCount() == 0; }));
      loader().setTargetSize(id, page);
    } else {
      if (c.grows)
        loader().setTargetSize(id, page);
      else
        large = load(url(path), page);
      held->open();
    }
    ASSERT_TRUE(waitFor(small));
    if (large) {
      ASSERT_TRUE(waitFor(large));
      ASSERT_TRUE(large->image);
      EXPECT_GE(large->image->pixelWidth(), 749);
      if (c.when == Moment::Decoding) {
        EXPECT_EQ(large->type, c.fromDisk ? ImageCacheType::Disk : ImageCacheType::None);
      }
    }
    ASSERT_TRUE(small->image);
    EXPECT_GE(small->image->pixelWidth(), c.grows ? 749 : 369);
    EXPECT_EQ(small->calls, 1) << "never shown the smaller picture";
    EXPECT_EQ(*decodes, 2) << "decoded once more, larger";
    EXPECT_EQ(requestsFor(path), 1u);
    ASSERT_TRUE(settled());
    config_.willDecode = counting;
    config_.willHandOver = nullptr;
  }

  // A copy that no decoding is needed for is checked as it is handed over too: the cell's copy
  // held in memory, or the one a refreshing load was shown and the server has just confirmed
  // (304), asked for by a view that grows before the main queue delivers it (or forgets the
  // load), is decoded again at the view's size.
  struct Held {
    const char* name;
    kit::ImageLoadOptions options;
    std::vector<ImageCacheType> calls;
  };
  const Held held[] = {
      {"a copy in memory", kit::ImageLoadOption::None, {ImageCacheType::Disk}},
      {"a copy the server confirms", kit::ImageLoadOption::RefreshCached,
       {ImageCacheType::Memory, ImageCacheType::Disk}},
  };
  for (const Held& c : held) {
    SCOPED_TRACE(c.name);
    loader().resetForTesting(config_);
    const std::string path = "/held" + std::to_string(n++) + ".png";
    auto poster = std::make_shared<Poster>();
    poster->set(posterPng(2048, 2048), "\"p1\"");
    server_.setHandler("GET", path,
                       [poster](const RecordedRequest& r) { return poster->answer(r); });
    ASSERT_TRUE(waitFor(load(url(path), cell)));
    ASSERT_TRUE(settled());
    auto again = std::make_shared<Result>();
    const auto id = loader().loadImage(url(path), c.options, cell, recordInto(again));
    // The server's answer is handled on the main queue; what it posts there runs at a later turn.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return loader().pendingCount() == 0; }, 10));
    loader().setTargetSize(id, page);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return again->calls == int(c.calls.size()); }, 10));
    ASSERT_TRUE(settled());
    EXPECT_EQ(again->types, c.calls);
    ASSERT_TRUE(again->image);
    EXPECT_GE(again->image->pixelWidth(), 749);
    EXPECT_EQ(requestsFor(path), c.options ? 2u : 1u);
  }
}

// A picture reduced for one view and drawn smaller again in another is softer than one decoded
// for that other view: each load gets the picture decoded for its own size, whoever else loads
// the address. Here a tab's cell (375 x 212 pixels: 377 x 212 of a 2048 x 1152 poster) and a
// page's card (374 x 199: 374 x 211) load the same poster: the card joins the cell's decoding,
// joins once the picture is decoded for the cell but before it is handed over, is asked for
// while the download is on its way, or comes once the cell's picture is held in memory; or the
// card's view is bound before its layout, shows the cell's copy held, and is then laid out.
TEST_F(RemoteImageLoaderTest, EachLoadGetsThePictureDecodedForItsOwnSize) {
  using kit::ImageTargetSize;
  const ImageTargetSize cell{{375, 212}, kit::DownscaleMode::AspectFill};
  const ImageTargetSize card{{374, 199}, kit::DownscaleMode::AspectFill};
  const auto decodedFor = [](const std::shared_ptr<const Image>& image, kit::Size pixels) {
    if (!image) return ::testing::AssertionFailure() << "no image";
    if (std::abs(image->pixelWidth() - pixels.width) <= 1 &&
        std::abs(image->pixelHeight() - pixels.height) <= 1)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << image->pixelWidth() << " x " << image->pixelHeight()
                                         << " pixels, not " << pixels.width << " x "
                                         << pixels.height;
  };
  const kit::Size forCell{377, 212}, forCard{374, 211};
  enum class Moment { Decoding, Decoded, Downloading, Held, BoundBeforeLayout };
  struct Case {
    const char* name;
    bool fromDisk;
    Moment when;
  };
  const Case cases[] = {
      {"the card joins the cell's decoding", false, Moment::Decoding},
      {"the card joins a disk copy's decoding", true, Moment::Decoding},
      {"the card joins once the cell's picture is decoded", false, Moment::Decoded},
      {"the card joins once the disk copy is decoded for the cell", true, Moment::Decoded},
      {"both wait for the download", false, Moment::Downloading},
      {"the card comes once the cell's picture is held", false, Moment::Held},
      {"the card's view is bound before its layout", false, Moment::BoundBeforeLayout},
  };
  const auto counting = config_.willDecode;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/wide" + std::to_string(n++) + ".png";
    const auto poster =
        asText(kit::testing::solidPng(2048, 1152, kit::testing::PngKind::Rgb8, 30, 90, 200));
    if (c.fromDisk) {
      server_.setDefault("GET", path, imageReply(poster));
      ASSERT_TRUE(waitFor(load(url(path), ImageTargetSize{{10, 10}})));
      ASSERT_TRUE(settled());
    }
    auto gate = c.when == Moment::Downloading ? gateOn(path, poster) : nullptr;
    if (!gate && !c.fromDisk) server_.setDefault("GET", path, imageReply(poster));
    auto held = std::make_shared<Gate>();
    gates_.push_back(held);
    const bool atDecode = c.when == Moment::Decoding, atHandOver = c.when == Moment::Decoded;
    config_.willDecode = [held, counting, atDecode, first = std::make_shared<bool>(true)] {
      counting();
      if (atDecode && std::exchange(*first, false)) held->pass();
    };
    config_.willHandOver = [held, atHandOver, first = std::make_shared<bool>(true)] {
      if (atHandOver && std::exchange(*first, false)) held->pass();
    };
    loader().resetForTesting(config_);  // memory emptied, the disk kept
    const int decodesBefore = decodes_->all;
    auto wide = load(url(path), cell);
    std::shared_ptr<Result> narrow;
    std::shared_ptr<ImageView> view;
    switch (c.when) {
      case Moment::Decoding:
      case Moment::Decoded:
        // The download's reply comes through the main queue.
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] {
              std::lock_guard lock(held->mutex);
              return held->arrived > 0;
            },
            10));
        narrow = load(url(path), card);
        held->open();
        break;
      case Moment::Downloading:
        ASSERT_TRUE(gate->waitForArrivals(1));
        narrow = load(url(path), card);
        gate->open();
        break;
      case Moment::Held:
        ASSERT_TRUE(waitFor(wide));
        narrow = load(url(path), card);
        break;
      case Moment::BoundBeforeLayout:
        ASSERT_TRUE(waitFor(wide));
        view = kit::make<ImageView>();
        view->setContentMode(kit::ContentMode::ScaleAspectFill);
        bind(*view, url(path));
        EXPECT_EQ(view->image(), wide->image) << "the copy held, until the view has a size";
        view->setFrame({0, 0, card.pixels.width / kit::Screen::main().scale(),
                        card.pixels.height / kit::Screen::main().scale()});
        break;
    }
    ASSERT_TRUE(waitFor(wide));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(decodedFor(wide->image, forCell));
    EXPECT_EQ(wide->calls, 1);
    if (narrow) {
      ASSERT_TRUE(waitFor(narrow));
      EXPECT_TRUE(decodedFor(narrow->image, forCard));
      EXPECT_EQ(narrow->calls, 1) << "shown one picture";
    } else {
      EXPECT_TRUE(decodedFor(view->image(), forCard));
    }
    EXPECT_EQ(decodes_->all - decodesBefore, 2) << "once for each size";
    EXPECT_EQ(requestsFor(path), 1u);
    // Each is held for views of its size.
    EXPECT_TRUE(decodedFor(loader().imageFromMemory(url(path), cell), forCell));
    EXPECT_TRUE(decodedFor(loader().imageFromMemory(url(path), card), forCard));
    config_.willDecode = counting;
    config_.willHandOver = nullptr;
  }
}

// A body far longer than its picture's header allows (a pixel followed by megabytes that no row
// needs) is stopped as soon as that shows, fails as too long and is never kept; a picture with
// megabytes of honest metadata (an ICC profile) loads and is kept. A disk copy of such a body,
// kept by a build that took them whole, is removed and the picture fetched again.
TEST_F(RemoteImageLoaderTest, BodiesFarLongerThanTheirPictureAreStoppedAndNeverKept) {
  using namespace kit::testing;
  constexpr size_t kMB = 1024 * 1024;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool honest;
  } cases[] = {
      {"a pixel with 4.5 MB past its row", pixelWithStoredData(4 * kMB + kMB / 2), false},
      {"a JPEG followed by 4.5 MB", withTail(solidJpeg(8, 8, false, 30, 90, 200), 4 * kMB + kMB / 2),
       false},
      {"a pixel with an ICC profile of 3.9 MB",
       storedNoisePng(1, 1, PNG_COLOR_TYPE_RGB, 8, false, 3900 * 1024), true},
      {"a JPEG with an ICC profile of 3.9 MB",
       withSegments(solidJpeg(8, 8, false, 30, 90, 200), 0xE2, 3900 * 1024), true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/long" + std::to_string(n++);
    server_.setDefault("GET", path, imageReply(asText(c.bytes)));
    auto view = kit::make<ImageView>(kit::Rect{0, 0, 100, 150});
    auto shown = bind(*view, url(path));
    ASSERT_TRUE(waitFor(shown));
    const std::string file = loader().diskPath(url(path));
    if (c.honest) {
      EXPECT_TRUE(shown->image);
      EXPECT_EQ(kit::FileManager::sizeOfItem(file), c.bytes.size());
    } else {
      EXPECT_FALSE(shown->image);
      ASSERT_TRUE(shown->error);
      EXPECT_EQ(shown->error->code, kit::net::kNetDataLengthExceedsMaximum);
      EXPECT_EQ(view->image(), placeholder_);
      EXPECT_FALSE(kit::FileManager::fileExists(file));
    }
  }

  const std::string file = loader().diskPath(url("/blue.png"));
  ASSERT_TRUE(kit::FileManager::createDirectory(file.substr(0, file.rfind('/')), true));
  ASSERT_TRUE(kit::FileManager::writeFileAtomically(file, asText(cases[0].bytes), 0600));
  auto fetched = load(url("/blue.png"));
  ASSERT_TRUE(waitFor(fetched));
  EXPECT_EQ(fetched->type, ImageCacheType::None);
  EXPECT_TRUE(isColor(fetched->image, Color::blue()));
  EXPECT_EQ(kit::FileManager::sizeOfItem(file), pngOf(Color::blue()).size());
}

// A disk copy is read only when it is no longer than a download may be: a longer one (a sparse
// file of 600 MB, or a byte past the bound) is removed unread and the picture fetched again. One
// that is read is kept again as its picture alone, without the zeros past its end.
TEST_F(RemoteImageLoaderTest, DiskCopiesLongerThanADownloadAreRemovedUnread) {
  const std::string png = pngOf(Color::red());
  config_.maxBodyBytes = 64 * 1024;
  loader().resetForTesting(config_);
  struct Case {
    const char* name;
    uint64_t length;  // the file: the PNG, then zeros (which no decoder reads) up to this
    bool read;
  };
  const Case cases[] = {{"at the bound", 64 * 1024, true},
                        {"a byte past it", 64 * 1024 + 1, false},
                        {"a sparse file of 600 MB", 600ull << 20, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/kept" + std::to_string(n++) + ".png";
    server_.setDefault("GET", path, imageReply(pngOf(Color::blue())));
    const std::string file = loader().diskPath(url(path));
    ASSERT_TRUE(kit::FileManager::createDirectory(file.substr(0, file.rfind('/')), true));
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(file, png, 0600));
    ASSERT_EQ(::truncate(file.c_str(), off_t(c.length)), 0);

    auto shown = load(url(path));
    ASSERT_TRUE(waitFor(shown));
    EXPECT_EQ(shown->type, c.read ? ImageCacheType::Disk : ImageCacheType::None);
    EXPECT_TRUE(isColor(shown->image, c.read ? Color::red() : Color::blue()));
    EXPECT_EQ(requestsFor(path), c.read ? 0u : 1u);
    EXPECT_EQ(kit::FileManager::sizeOfItem(file),
              c.read ? png.size() : pngOf(Color::blue()).size());
  }
}

// A picture followed by bytes past its end (a JPEG's end marker, a PNG's IEND chunk) within the
// bound its header allows is shown, and decoded, hashed and kept without them: a download, and a
// disk copy that an earlier build kept whole, which is kept again as the picture alone. A JPEG
// whose EXIF block holds a thumbnail, which has an end marker of its own, keeps all up to the
// picture's.
TEST_F(RemoteImageLoaderTest, BytesPastThePicturesEndAreNeitherDecodedNorKept) {
  using namespace kit::testing;
  constexpr size_t kMB = 1024 * 1024;
  const auto jpeg = solidJpeg(640, 360, false, 30, 90, 200);
  const auto progressive = solidJpeg(640, 360, true, 30, 90, 200);
  const auto png = solidPng(640, 360, PngKind::Rgb8, 30, 90, 200);
  const auto thumbnailed = withExif(jpeg, {1, solidJpeg(160, 90, false, 30, 90, 200), false, {}});
  struct Case {
    const char* name;
    std::vector<uint8_t> picture;
  } cases[] = {
      {"a JPEG", jpeg},
      {"a progressive JPEG", progressive},
      {"a PNG", png},
      {"a JPEG with an EXIF thumbnail", thumbnailed},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> body = withTail(c.picture, 5 * kMB);
    ASSERT_LT(int64_t(body.size()), *kit::pictureBodyBound(asText(body)));
    const std::string downloaded = "/tailed" + std::to_string(n) + ".jpg";
    server_.setDefault("GET", downloaded, imageReply(asText(body)));
    auto shown = load(url(downloaded), kit::ImageTargetSize{{320, 180}, kit::DownscaleMode::AspectFill});
    ASSERT_TRUE(waitFor(shown));
    ASSERT_TRUE(shown->image);
    EXPECT_EQ(kit::FileManager::readText(loader().diskPath(url(downloaded))), asText(c.picture));

    const std::string kept = "/kept-tailed" + std::to_string(n++) + ".jpg";
    const std::string file = loader().diskPath(url(kept));
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(file, asText(body), 0600));
    auto read = load(url(kept), kit::ImageTargetSize{{320, 180}, kit::DownscaleMode::AspectFill});
    ASSERT_TRUE(waitFor(read));
    EXPECT_TRUE(read->image);
    EXPECT_EQ(read->type, ImageCacheType::Disk);
    EXPECT_EQ(requestsFor(kept), 0u);
    EXPECT_EQ(kit::FileManager::readText(file), asText(c.picture));
  }
}

// A body that holds no picture to decode (a GIF, an SVG document) is read no further than
// kit::kNoPictureBodyBytes: a long one stops as too long and is never kept, a short one fails as
// no picture.
TEST_F(RemoteImageLoaderTest, BodiesOfNoPictureAreReadNoFurtherThanASmallDocument) {
  using namespace kit::testing;
  constexpr size_t kMB = 1024 * 1024;
  auto gif = [](size_t bytes) {
    std::vector<uint8_t> head = {'G', 'I', 'F', '8', '9', 'a', 0x80, 0x02, 0x68, 0x01, 0, 0, 0};
    return withTail(head, bytes);
  };
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='640' height='360'>" +
                          std::string(8 * kMB, ' ') + "</svg>";
  struct Case {
    const char* name;
    std::string body;
    int64_t error;
  } cases[] = {
      {"a GIF of 8 MB", asText(gif(8 * kMB)), kit::net::kNetDataLengthExceedsMaximum},
      {"an SVG document of 8 MB", svg, kit::net::kNetDataLengthExceedsMaximum},
      {"a GIF of 100 kB", asText(gif(100 * 1024)), kit::kRemoteImageNotAnImage},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/other" + std::to_string(n++);
    server_.setDefault("GET", path, imageReply(c.body));
    auto shown = load(url(path));
    ASSERT_TRUE(waitFor(shown));
    EXPECT_FALSE(shown->image);
    ASSERT_TRUE(shown->error);
    EXPECT_EQ(shown->error->code, c.error);
    EXPECT_FALSE(kit::FileManager::fileExists(loader().diskPath(url(path))));
  }
}

// The validators kept beside a disk copy are read when no longer than a reply can make them: a
// longer file (a sparse one of megabytes with a valid ETag at its head) is removed unread and
// the refresh asks without conditions; the reply's validators then take its place.
TEST_F(RemoteImageLoaderTest, ValidatorsLongerThanAReplysAreRemovedUnread) {
  using kit::ImageLoadOption;
  const std::string red = pngOf(Color::red());
  const std::string lastModified = "Wed, 21 Oct 2026 07:28:00 GMT";
  struct Case {
    const char* name;
    uint64_t length;  // the sidecar: its ETag and Last-Modified lines, then zeros up to this
    bool conditional;
  };
  const Case cases[] = {{"as a reply wrote it", 0, true},
                        {"a file of 90 kB", 90 * 1024, true},
                        {"a sparse file of 16 MB", 16ull << 20, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader().resetForTesting(config_);
    const std::string path = "/validated" + std::to_string(n++) + ".png";
    auto poster = std::make_shared<Poster>();
    poster->set(red, "\"r1\"");
    server_.setHandler("GET", path,
                       [poster](const RecordedRequest& r) { return poster->answer(r); });
    ASSERT_TRUE(waitFor(load(url(path))));
    const std::string sidecar = loader().diskPath(url(path)) + ".validators";
    if (c.length > 0) {
      const std::string head = "\"r1\"\n" + lastModified + "\n";
      ASSERT_TRUE(kit::FileManager::writeFileAtomically(sidecar, head, 0600));
      ASSERT_EQ(::truncate(sidecar.c_str(), off_t(c.length)), 0);
    }
    loader().clearMemory();

    auto refreshed = load(url(path), ImageLoadOption::RefreshCached);
    ASSERT_TRUE(waitFor(refreshed));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(refreshed->error);
    EXPECT_TRUE(isColor(refreshed->image, Color::red()));
    {
      std::lock_guard lock(poster->mutex);
      ASSERT_EQ(poster->conditions.size(), 2u);
      auto [ifNoneMatch, ifModifiedSince] = poster->conditions.back();
      EXPECT_EQ(ifNoneMatch, c.conditional ? "\"r1\"" : "");
      EXPECT_EQ(ifModifiedSince, c.conditional ? lastModified : "");
    }
    // Short validators stay as they were; a long file made way for the reply's.
    EXPECT_LE(kit::FileManager::sizeOfItem(sidecar).value_or(0),
              c.conditional ? std::max<uint64_t>(c.length, 64) : 64);
  }
}

// A cached picture whose decoding the end of the workers stops is kept, and nothing is fetched:
// a progressive JPEG of 4096 x 4096 pixels of noise (seconds of work) is being decoded from the
// disk part when the end is asked for. Its load ends as stopped, within the grace the end gives
// (else the process ends with status 3), and the file is there afterwards, whole.
TEST_F(RemoteImageLoaderTest, ACachedPictureStoppedByTheEndOfTheWorkersIsKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kVariable = "KIT_TEST_STOPPED_POSTER";
  std::unique_ptr<kit::testing::TempDir> dir;
  const std::string poster = kit::testing::noiseJpegForDeathTests(kVariable, dir);
  ASSERT_FALSE(poster.empty());
  EXPECT_EXIT(
      {
        const auto bytes = kit::FileManager::readFile(poster);
        const std::string file = loader().diskPath(url("/poster.jpg"));
        if (!bytes || !kit::FileManager::createDirectory(file.substr(0, file.rfind('/')), true) ||
            !kit::FileManager::writeFileAtomically(file, *bytes, 0600))
          std::_Exit(6);
        auto begun = std::make_shared<std::promise<void>>();
        config_.willDecode = [begun] { begun->set_value(); };
        loader().resetForTesting(config_);
        auto result = load(url("/poster.jpg"),
                           kit::ImageTargetSize{{750, 750}, kit::DownscaleMode::AspectFill});
        begun->get_future().wait();
        // Grace enough for any machine, however busy: what is checked is that the decoding
        // comes back stopped, which one that went on to its end would not.
        kit::setWorkersExitGraceForTesting(60);
        kit::endWorkersForExit(3);
        if (!waitFor(result) || result->image || !result->error ||
            result->error->code != kit::kRemoteImageStopped)
          std::_Exit(4);
        if (kit::FileManager::readFile(file) != bytes) std::_Exit(5);
        std::_Exit(server_.requestCount() == 0 ? 0 : 7);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(kVariable);
}

// A row of cells as a list shows them: two loaded pictures and one that failed, still showing
// its placeholder.
TEST_F(RemoteImageLoaderTest, Snapshot) {
  auto picture = [](const Color& top, const Color& bottom) {
    auto context = kit::GraphicsContext::bitmap({160, 90}, 1);
    context->fillRect({0, 0, 160, 90}, top);
    context->fillRect({0, 45, 160, 45}, bottom);
    context->fillRect({60, 25, 40, 40}, Color::whiteColor());
    auto bytes = context->makeImage()->pngData();
    return std::string(bytes.begin(), bytes.end());
  };
  server_.setDefault("GET", "/sea.png",
                     imageReply(picture(Color::rgb(40, 120, 220), Color::rgb(10, 50, 120))));
  server_.setDefault("GET", "/sun.png",
                     imageReply(picture(Color::rgb(254, 126, 0), Color::rgb(250, 210, 60))));
  auto window = std::make_shared<kit::Window>(kit::Rect{0, 0, 375, 140});
  window->setBackgroundColor(Color::whiteColor());
  auto holder = Image::named("landHolder16_9");
  const char* paths[] = {"/sea.png", "/sun.png", "/missing.png"};
  const char* titles[] = {"深海探险", "日出", "加载失败"};
  std::vector<std::shared_ptr<Result>> results;
  for (int i = 0; i < 3; ++i) {
    auto view = kit::make<ImageView>(kit::Rect{10.0 + i * 120, 10, 115, 65});
    view->setContentMode(kit::ContentMode::ScaleAspectFill);
    view->setClipsToBounds(true);
    window->addSubview(view);
    auto label = kit::make<kit::Label>(kit::Rect{10.0 + i * 120, 80, 115, 20});
    label->setText(titles[i]);
    window->addSubview(label);
    auto result = std::make_shared<Result>();
    kit::setImageWithURL(*view, url(paths[i]), holder, recordInto(result));
    results.push_back(result);
  }
  for (auto& result : results) ASSERT_TRUE(waitFor(result));
  window->layoutIfNeeded();
  auto context = kit::GraphicsContext::bitmap(window->bounds().size, 2);
  window->drawHierarchy(*context);
  kit::testing::TempDir dir;
  const char* keep = std::getenv("VRV_SNAPSHOT_DIR");
  std::string path = (keep ? std::string(keep) : dir.path()) + "/remote-images.png";
  EXPECT_TRUE(context->makeImage()->writePNG(path)) << path;
}

}  // namespace
