// Local video sources against a temporary documents folder and photo library holding real
// clips made by the ffmpeg tool: listing, sizes, thumbnails and deletion.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "downloads/RQLocalVideoManager.h"
#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/render/Image.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/testing/TempDir.h"
#include "tests/support/HostileLocalFiles.h"

namespace {

namespace fs = std::filesystem;
using Videos = std::vector<std::shared_ptr<PXMLocalVideoModel>>;

// Clips shared by the tests of this file: 4 s, red for the first half and blue after.
class Clips {
 public:
  static Clips& shared() {
    static Clips clips;
    return clips;
  }
  // A copy of the red-then-blue clip (or of the all-green one) at `path`.
  bool copyTo(const std::string& path, bool green = false) const {
    fs::create_directories(fs::path(path).parent_path());
    std::error_code ec;
    fs::copy_file(green ? green_ : split_, path, fs::copy_options::overwrite_existing, ec);
    return !ec;
  }
  bool ready() const { return fs::exists(split_) && fs::exists(green_); }

 private:
  Clips() {
    split_ = dir_ / "split.mp4";
    green_ = dir_ / "green.mov";
    run("ffmpeg -v error -y -f lavfi -i color=c=red:s=320x240:r=10:d=4 -vf "
        "\"drawbox=enable='gte(t,2)':x=0:y=0:w=iw:h=ih:c=blue:t=fill\" -c:v mpeg4 -q:v 3 '" +
        split_ + "'");
    run("ffmpeg -v error -y -f lavfi -i color=c=green:s=160x120:r=10:d=1 -c:v mpeg4 -q:v 3 '" +
        green_ + "'");
  }
  static void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "failed: " << command;
  }
  kit::testing::TempDir dir_{"vrv-clips"};
  std::string split_;
  std::string green_;
};

bool isRed(const kit::Color& c) {
  return c.r > 0.8 && c.g < 0.2 && c.b < 0.2;
}
bool isBlue(const kit::Color& c) {
  return c.b > 0.8 && c.r < 0.2 && c.g < 0.2;
}
bool isGreen(const kit::Color& c) {
  return c.g > 0.3 && c.r < 0.2 && c.b < 0.2;
}

class LocalVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Clips::shared().ready()) << "the ffmpeg tool makes the test clips";
    kit::AppFolders::setHome(root_ / "home");
    documents_ = kit::AppFolders::documents();
    kit::PhotoLibrary::shared().setRootPath(root_ / "photos");
    kit::PhotoLibrary::shared().setAuthorizationStatus(
        kit::PhotoLibrary::AuthorizationStatus::Authorized);
  }
  void TearDown() override {
    kit::PhotoLibrary::shared().setRootPath(std::nullopt);
    kit::PhotoLibrary::shared().setAuthorizationStatus(
        kit::PhotoLibrary::AuthorizationStatus::Authorized);
    kit::AppFolders::setHome("");
  }
  std::string doc(const std::string& relative) { return documents_ + "/" + relative; }
  std::string photo(const std::string& relative) { return root_ / ("photos/" + relative); }
  void clip(const std::string& path, bool green = false) {
    ASSERT_TRUE(Clips::shared().copyTo(path, green));
  }

  struct Loaded {
    std::atomic<bool> done{false};
    Videos videos;
    std::optional<kit::Error> error;
    bool onMain = false;
  };
  // Runs a loader and waits for its completion, noting where it ran.
  std::shared_ptr<Loaded> load(void (*loader)(RQLocalVideoManager::Completion)) {
    auto out = std::make_shared<Loaded>();
    const auto mainThread = std::this_thread::get_id();
    loader([out, mainThread](const Videos& videos, const std::optional<kit::Error>& error) {
      out->videos = videos;
      out->error = error;
      out->onMain = std::this_thread::get_id() == mainThread;
      out->done = true;
    });
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return out->done.load(); }, 30));
    return out;
  }
  static std::map<std::string, std::shared_ptr<PXMLocalVideoModel>> byName(const Videos& videos) {
    std::map<std::string, std::shared_ptr<PXMLocalVideoModel>> out;
    for (auto& v : videos) out[v->videoName()] = v;
    return out;
  }

  kit::testing::TempDir root_;
  std::string documents_;
};

TEST(LocalVideoSizeTest, DecimalUnitsWithOneDecimal) {
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.0MB"},
      {49'999, "0.0MB"},
      {1'250'000, "1.2MB"},
      {999'999'999, "1000.0MB"},
      {1'000'000'000, "1.0GB"},
      {2'340'000'000, "2.3GB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RQLocalVideoManager::changeFileSizeToString(c.bytes), c.text) << c.bytes;
}

TEST_F(LocalVideoTest, SizesOfFiles) {
  EXPECT_EQ(RQLocalVideoManager::getFileSizeWithFilePath(doc("missing.mp4")), "0.0MB");
  kit::FileManager::writeFileAtomically(doc("empty.mp4"), std::string());
  EXPECT_EQ(RQLocalVideoManager::getFileSizeWithFilePath(doc("empty.mp4")), "0.0MB");
  // A sparse file of exactly 10^9 bytes.
  std::ofstream(doc("big.mov")).close();
  fs::resize_file(doc("big.mov"), 1'000'000'000);
  EXPECT_EQ(RQLocalVideoManager::getFileSizeWithFilePath(doc("big.mov")), "1.0GB");
  fs::resize_file(doc("big.mov"), 999'999'999);
  EXPECT_EQ(RQLocalVideoManager::getFileSizeWithFilePath(doc("big.mov")), "1000.0MB");
}

TEST_F(LocalVideoTest, ListsTheVideoFilesUnderDocumentsAndNothingElse) {
  clip(doc("旅行 1.mp4"));
  clip(doc("sub/trip.m4v"));
  clip(doc("sub/deep/Trip.MOV"));
  kit::FileManager::writeFileAtomically(doc("notes.txt"), std::string("x"));
  kit::FileManager::writeFileAtomically(doc("clipmp4"), std::string("no dot"));
  kit::FileManager::writeFileAtomically(doc("movie.mp4.part"), std::string("x"));
  fs::create_directories(doc("folder.mp4"));
  // Links lead out of the documents folder: neither followed nor listed.
  clip(root_ / "outside/secret.mp4");
  fs::create_symlink(root_ / "outside/secret.mp4", doc("link.mp4"));
  fs::create_directory_symlink(root_ / "outside", doc("outside-link"));

  auto loaded = load(&RQLocalVideoManager::loadLocalOpenFinderMedia);
  EXPECT_FALSE(loaded->error);
  EXPECT_FALSE(loaded->onMain);  // the folder loader answers on its own queue
  auto videos = byName(loaded->videos);
  std::set<std::string> names;
  for (auto& [name, v] : videos) names.insert(name);
  // The end of the name decides, with case: no dot is needed, upper case is not a video.
  EXPECT_EQ(names, (std::set<std::string>{"旅行 1.mp4", "trip.m4v", "clipmp4"}));
  EXPECT_EQ(loaded->videos.size(), 3u);

  auto trip = videos["旅行 1.mp4"];
  ASSERT_TRUE(trip);
  EXPECT_EQ(trip->filePath(), doc("旅行 1.mp4"));
  EXPECT_EQ(trip->videoUrl(), "file://" + documents_ + "/%E6%97%85%E8%A1%8C%201.mp4");
  EXPECT_EQ(trip->videoSize(),
            RQLocalVideoManager::changeFileSizeToString(int64_t(fs::file_size(doc("旅行 1.mp4")))));
  EXPECT_FALSE(trip->isLibrary());
  EXPECT_FALSE(trip->isSelected());
  for (const char* name : {"旅行 1.mp4", "trip.m4v"}) {
    ASSERT_TRUE(videos[name]->thumbImage()) << name;
    EXPECT_TRUE(fs::exists(*videos[name]->filePath() + ".jpg")) << name;
  }
  EXPECT_FALSE(videos["clipmp4"]->thumbImage());  // no picture in it
  // The thumbnails written beside the videos are not videos themselves.
  auto again = load(&RQLocalVideoManager::loadLocalOpenFinderMedia);
  EXPECT_EQ(again->videos.size(), 3u);
}

TEST_F(LocalVideoTest, TheThumbnailIsTheMiddlePictureStretchedAndKept) {
  clip(doc("split.mp4"));
  auto thumb = RQLocalVideoManager::getFileThumbWithFilePath(doc("split.mp4"));
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->pixelWidth(), 167);
  EXPECT_EQ(thumb->pixelHeight(), 100);
  EXPECT_TRUE(isBlue(thumb->pixel(83, 50))) << "the picture at 2 s of 4 s";
  EXPECT_TRUE(isBlue(thumb->pixel(1, 1)));  // stretched over the whole thumbnail
  auto stored = kit::Image::fromFile(doc("split.mp4.jpg"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pixelWidth(), 167);
  EXPECT_TRUE(isBlue(stored->pixel(83, 50)));

  // A stored thumbnail is used as it is, even once the video is another.
  clip(doc("split.mp4"), /*green=*/true);
  auto kept = RQLocalVideoManager::getFileThumbWithFilePath(doc("split.mp4"));
  ASSERT_TRUE(kept);
  EXPECT_TRUE(isBlue(kept->pixel(83, 50)));

  // A one-second video: the picture at 0 s.
  clip(doc("short.mov"), /*green=*/true);
  auto green = RQLocalVideoManager::getFileThumbWithFilePath(doc("short.mov"));
  ASSERT_TRUE(green);
  EXPECT_TRUE(isGreen(green->pixel(83, 50)));

  // What is no video gets no thumbnail, and nothing is written.
  kit::FileManager::writeFileAtomically(doc("fake.mp4"), std::string(5000, 'x'));
  EXPECT_FALSE(RQLocalVideoManager::getFileThumbWithFilePath(doc("fake.mp4")));
  EXPECT_FALSE(fs::exists(doc("fake.mp4.jpg")));
  EXPECT_FALSE(RQLocalVideoManager::getFileThumbWithFilePath(doc("missing.mp4")));
  EXPECT_FALSE(fs::exists(doc("missing.mp4.jpg")));
}

// A file that another process put where a video's thumbnail is kept
// (test_support::hostileLocalFiles) gives no picture of its own: the video is listed without a
// thumbnail (with the video's own picture where a folder stands, which no thumbnail can be
// stored over), and the file is left as it is.
TEST_F(LocalVideoTest, AHostileThumbnailFileGivesNoThumbnailAndStays) {
  clip(doc("split.mp4"));
  const std::string thumb = doc("split.mp4.jpg");
  for (const auto& file : test_support::hostileLocalFiles()) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(file.put(thumb));
    const auto type = fs::symlink_status(thumb).type();
    auto loaded = load(&RQLocalVideoManager::loadLocalOpenFinderMedia);
    ASSERT_EQ(loaded->videos.size(), 1u);
    if (const auto& image = loaded->videos[0]->thumbImage()) {
      EXPECT_TRUE(fs::is_directory(thumb));
      EXPECT_TRUE(isBlue(image->pixel(83, 50)));
    }
    EXPECT_EQ(fs::symlink_status(thumb).type(), type);
  }
}

TEST_F(LocalVideoTest, DeletionRemovesFilesWithTheirThumbnailsOnly) {
  clip(doc("a.mp4"));
  clip(doc("sub/b.mov"));
  clip(photo("c.mp4"));
  fs::create_directories(doc("folder.mp4"));
  kit::FileManager::writeFileAtomically(doc("folder.mp4/inside.txt"), std::string("keep"));
  auto files = load(&RQLocalVideoManager::loadLocalOpenFinderMedia)->videos;
  auto library = load(&RQLocalVideoManager::loadPhotoAlbumMedia)->videos;
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(library.size(), 1u);
  ASSERT_TRUE(fs::exists(doc("a.mp4.jpg")));

  auto folder = std::make_shared<PXMLocalVideoModel>();
  folder->setVideoUrl("file://" + doc("folder.mp4"));
  auto gone = std::make_shared<PXMLocalVideoModel>();
  gone->setVideoUrl("file://" + doc("already-gone.mp4"));
  auto noUrl = std::make_shared<PXMLocalVideoModel>();
  Videos victims = files;
  victims.insert(victims.end(), {library[0], folder, gone, noUrl, nullptr});
  RQLocalVideoManager::deleteLocalFiles(victims);

  EXPECT_FALSE(fs::exists(doc("a.mp4")));
  EXPECT_FALSE(fs::exists(doc("a.mp4.jpg")));
  EXPECT_FALSE(fs::exists(doc("sub/b.mov")));
  EXPECT_FALSE(fs::exists(doc("sub/b.mov.jpg")));
  EXPECT_TRUE(fs::exists(doc("sub")));
  EXPECT_TRUE(fs::exists(photo("c.mp4")));  // the library's videos are not ours to delete
  EXPECT_TRUE(fs::exists(doc("folder.mp4/inside.txt")));
  EXPECT_TRUE(load(&RQLocalVideoManager::loadLocalOpenFinderMedia)->videos.empty());
}

TEST_F(LocalVideoTest, TheLibraryListsTheVideosOfEveryGroup) {
  clip(photo("IMG_0001.MOV"));
  clip(photo("IMG_0002.mp4"), /*green=*/true);
  kit::FileManager::writeFileAtomically(photo("IMG_0003.JPG"), std::string("a photo"));
  // An album holding a camera-roll video and one of its own.
  fs::create_directories(photo("旅行"));
  fs::create_symlink(photo("IMG_0001.MOV"), photo("旅行/IMG_0001.MOV"));
  clip(photo("旅行/clip.m4v"));

  auto loaded = load(&RQLocalVideoManager::loadPhotoAlbumMedia);
  ASSERT_FALSE(loaded->error);
  EXPECT_FALSE(loaded->onMain);
  std::vector<std::string> names;
  for (auto& v : loaded->videos) names.push_back(v->videoName());
  // Camera roll first, then the album: the video of both groups is listed twice.
  EXPECT_EQ(names,
            (std::vector<std::string>{"IMG_0001.MOV", "IMG_0002.mp4", "IMG_0001.MOV", "clip.m4v"}));
  for (auto& v : loaded->videos) {
    EXPECT_TRUE(v->isLibrary());
    EXPECT_FALSE(v->filePath());
    EXPECT_EQ(v->videoUrl().rfind("file://", 0), 0u);
    ASSERT_TRUE(v->thumbImage()) << v->videoName();
    EXPECT_EQ(v->thumbImage()->pixelWidth(), v->thumbImage()->pixelHeight());
  }
  EXPECT_EQ(loaded->videos[1]->videoSize(), RQLocalVideoManager::changeFileSizeToString(
                                                int64_t(fs::file_size(photo("IMG_0002.mp4")))));
  EXPECT_TRUE(isRed(loaded->videos[0]->thumbImage()->pixel(75, 75)));  // the first picture
  EXPECT_TRUE(isGreen(loaded->videos[1]->thumbImage()->pixel(75, 75)));
  // No library folder at all: an empty library, no error.
  kit::PhotoLibrary::shared().setRootPath(root_ / "nowhere");
  auto none = load(&RQLocalVideoManager::loadPhotoAlbumMedia);
  EXPECT_FALSE(none->error);
  EXPECT_TRUE(none->videos.empty());
}

TEST_F(LocalVideoTest, ALibraryThatCannotBeReadAnswersOnTheMainQueue) {
  using Status = kit::PhotoLibrary::AuthorizationStatus;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* message;
  } cases[] = {
      {"denied by the user",
       [] { kit::PhotoLibrary::shared().setAuthorizationStatus(Status::Denied); },
       "您拒绝相册,请在<隐私>中开启"},
      {"denied by policy",
       [] { kit::PhotoLibrary::shared().setAuthorizationStatus(Status::Restricted); },
       "您拒绝相册,请在<隐私>中开启"},
      {"not a folder",
       [&] {
         kit::FileManager::writeFileAtomically(root_ / "photo-file", std::string("x"));
         kit::PhotoLibrary::shared().setRootPath(root_ / "photo-file");
       },
       "读取相册失败！"},
  };
  for (const Case& c : cases) {
    kit::PhotoLibrary::shared().setAuthorizationStatus(Status::Authorized);
    kit::PhotoLibrary::shared().setRootPath(root_ / "photos");
    c.arrange();
    auto loaded = load(&RQLocalVideoManager::loadPhotoAlbumMedia);
    ASSERT_TRUE(loaded->error) << c.name;
    EXPECT_EQ(loaded->error->domain, "NSURLErrorDomain") << c.name;
    EXPECT_EQ(loaded->error->code, -1) << c.name;
    EXPECT_EQ(loaded->error->message, c.message) << c.name;
    EXPECT_TRUE(loaded->videos.empty()) << c.name;
    EXPECT_TRUE(loaded->onMain) << c.name;
  }
}

}  // namespace
