/*
 * Loads one image through the shared loader from a scripted server, sends the app delegate a
 * memory warning, and compares the copy in memory with the file on disk. The loader and the folder
 * home are shared by the whole process, so the test sets both before loading and again at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/PXMAppDelegate.h"
#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/render/Image.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/TempDir.h"

namespace {

// A memory warning empties the remote images held in memory; the downloaded files stay.
TEST(PXMAppDelegateMemoryTest, MemoryWarningFreesTheImagesInMemoryOnly) {
  kit::testing::TempDir home;
  kit::AppFolders::setHome(home.path());
  kit::RemoteImageLoader::shared().resetForTesting();
  kit::testing::ScriptedHttpServer server;
  auto png = kit::Image::filled({8, 6}, kit::Color::rgb(254, 126, 0), 1)->pngData();
  server.serveFile("/poster.png", std::string(png.begin(), png.end()), false, "image/png");
  const std::string url = server.url("poster.png");
  // Turns true only for a non-null image, so a failed load ends in the wait's timeout.
  bool loaded = false;
  kit::RemoteImageLoader::shared().loadImage(
      url, [&](std::shared_ptr<const kit::Image> image, std::optional<kit::Error>, kit::ImageCacheType,
               const std::string&) { loaded = image != nullptr; });
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return loaded; }, 20));
  // Without this check the null after the warning would prove nothing.
  ASSERT_NE(kit::RemoteImageLoader::shared().imageFromMemory(url), nullptr);

  PXMAppDelegate delegate;
  delegate.didReceiveMemoryWarning();
  EXPECT_EQ(kit::RemoteImageLoader::shared().imageFromMemory(url), nullptr);
  EXPECT_TRUE(kit::FileManager::fileExists(kit::RemoteImageLoader::shared().diskPath(url)));

  kit::RemoteImageLoader::shared().resetForTesting();
  kit::AppFolders::setHome("");
}

}  // namespace
