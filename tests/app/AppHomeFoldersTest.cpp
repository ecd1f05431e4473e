// The folders the app keeps its stores in, below its home, each with what is no folder in its
// place (a file, a pipe, a link out of the home, a link to nothing): the store sets it aside,
// makes its folder again and keeps what it keeps there, launch after launch.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/transport/RQCache.h"
#include "api/transport/RQPathTool.h"
#include "community/PXMEditShareViewController.h"
#include "downloads/BDWDownloadAccount.h"
#include "downloads/BDWDownloadFileTools.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/core/Value.h"
#include "kit/render/Color.h"
#include "kit/render/Image.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/SpecialFiles.h"
#include "kit/testing/TempDir.h"
#include "session/PXMUserArchive.h"
#include "shell/PXMLaunchManager.h"

namespace {

using kit::FileManager;

class AppHomeFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::AppFolders::setHome(home_.path());
    kit::UserDefaults::resetAll();
    kit::RemoteImageLoader::shared().resetForTesting();
    // The warnings of what was set aside are expected here.
    kit::setLogSink([](kit::LogLevel, const std::string&) {});
  }
  void TearDown() override {
    kit::setLogSink(nullptr);
    kit::RemoteImageLoader::shared().resetForTesting();
    VAZOdurovurez::resetShareDownloader();
    RQCache::resetShareCache();
    kit::UserDefaults::resetAll();
    kit::AppFolders::setHome("");
  }

  kit::testing::TempDir home_;
};

TEST_F(AppHomeFoldersTest, EveryStoreMakesItsFolderAgainInPlaceOfWhatIsNoFolder) {
  kit::testing::ScriptedHttpServer server;
  server.setDefault("GET", "/poster.png",
                    kit::testing::ScriptedReply::text(
                        200, [] {
                          const auto bytes = kit::Image::filled({4, 4}, kit::Color::red(), 1)->pngData();
                          return std::string(bytes.begin(), bytes.end());
                        }(),
                        "image/png"));
  int pictures = 0;  // each load a new address: the memory part would answer a known one
  const std::string downloads = BDWDownloadFileTools::saveFilePath();
  struct Store {
    const char* name;
    std::string folder;
    std::function<void()> write;
    std::function<void()> check;
  };
  const Store stores[] = {
      {"the download table", downloads,
       [] { EXPECT_TRUE(BDWDownloadAccount::saveDownloadState(VAZOdurovurez::shareDownloader())); },
       [] { EXPECT_TRUE(BDWDownloadAccount::decodeTable(BDWDownloadAccount::archivePath()).has_value()); }},
      {"the download table's own folder",
       downloads + "/" + BDWDownloadAccount::kStateFolderName,
       [] { EXPECT_TRUE(BDWDownloadAccount::saveDownloadState(VAZOdurovurez::shareDownloader())); },
       [] { EXPECT_TRUE(BDWDownloadAccount::decodeTable(BDWDownloadAccount::archivePath()).has_value()); }},
      {"the replies' cache", RQCache::shareCache().folder(),
       [] { RQCache::shareCache().setValue("reply", kit::Value("kept")); },
       [] {
         RQCache::resetShareCache();  // read again from the disk
         EXPECT_EQ(RQCache::shareCache().valueForKey("reply"), kit::Value("kept"));
       }},
      {"the archive store", RQPathTool::cachePath(),
       [] { EXPECT_TRUE(RQCache::archiveValue(kit::Value("kept"), std::nullopt, "list")); },
       [] { EXPECT_EQ(RQCache::unarchiveValueWithName("list"), kit::Value("kept")); }},
      {"the pictures' cache", kit::AppFolders::caches() + "/RemoteImages",
       [&] {
         std::atomic<bool> done{false};
         kit::RemoteImageLoader::shared().loadImage(
             server.url("/poster.png?" + std::to_string(++pictures)),
             [&](std::shared_ptr<const kit::Image>, std::optional<kit::Error>, kit::ImageCacheType,
                 const std::string&) { done = true; });
         EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return done.load(); }, 10));
         kit::RemoteImageLoader::shared().resetForTesting();  // the disk part's writes end
       },
       [&] {
         EXPECT_FALSE(FileManager::contentsOfDirectory(kit::AppFolders::caches() + "/RemoteImages")
                          .empty());
       }},
      {"the account's folder", PXMUserArchive::folderPath(),
       [] { EXPECT_TRUE(PXMUserArchive::ensureFolder()); }, nullptr},
      {"the launch advert's folder", RQPathTool::dataBasePath(),
       [] { PXMLaunchManager::getArchiverPath(); },
       [] {
         EXPECT_TRUE(FileManager::isDirectory(RQPathTool::dataBasePath() + "/" +
                                              PXMLaunchManager::kFolderName));
       }},
      {"the shared photos", PXMEditShareViewController::shareImagePath(),
       [] { EXPECT_TRUE(PXMEditShareViewController::writeData({1, 2, 3}, "photo.jpg")); },
       nullptr},
  };
  for (const Store& store : stores) {
    SCOPED_TRACE(store.name);
    kit::testing::checkFoldersMadeAgain(store.folder, store.write, store.check);
  }
}

}  // namespace
