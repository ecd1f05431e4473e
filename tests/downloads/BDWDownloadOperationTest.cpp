#include "downloads/BDWDownloadOperation.h"

#include <sys/stat.h>

#include <map>
#include <set>

#include "DownloadTestSupport.h"
#include "downloads/BDWDownloadNomarlOperation.h"
#include "downloads/NSFileManager+BDWFileManager.h"
#include "downloads/NSFileManager+FileManager.h"
#include "downloads/VAZOdurovurezM3u8Operation.h"
#include "kit/core/FileManager.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "records/RQDownloadModel.h"

namespace downloads_test {
namespace {

TEST(RQDownloadModel, OnlyTheVideoIdsAndTypeSurviveACopyOrTheArchive) {
  auto model = RQDownloadModel::downloadModelWithDownload_url("http://v/a.mp4", "a", 12.5,
                                                              "http://i/p.jpg", "v7", "c3", 4);
  for (auto copy : {model->copy(), model->mutableCopy()}) {
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->video_id(), "v7");
    EXPECT_EQ(copy->cate_id(), "c3");
    EXPECT_EQ(copy->video_type(), 4);
    EXPECT_FALSE(copy->download_url());
    EXPECT_FALSE(copy->name());
    EXPECT_FALSE(copy->img());
    EXPECT_EQ(copy->fileSize(), 0);
  }
  // "Video_type" archived as an object: a number or a text.
  for (kit::Value stored : {kit::Value(3.0), kit::Value("3"), kit::Value(int64_t(3))}) {
    kit::Coder coder(RQDownloadModel::kClassName);
    coder.encodeValue(RQDownloadModel::kVideoTypeKey, stored);
    auto decoded = RQDownloadModel::initWithCoder(coder);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->video_type(), 3);
  }
  EXPECT_FALSE(RQDownloadModel::initWithCoder(kit::Coder("NSString")));
}

TEST(BDWDownloadFileTools, DerivesExtensionsKeysAndFolderNames) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> extensions[] = {
      {"http://cdn.example.com/v/clip.mp4?sig=a.b.c", ".mp4"},
      {"http://cdn.example.com/v/clip.MOV", ".MOV"},
      {"https://cdn.example.com:8443/v/clip.m3u8", ".m3u8"},
      {"/local/folder.d/clip.mkv", ".mkv"},
      // Dots of the host, the query or the fragment are not the file's.
      {"http://cdn.example.com/download?id=5", std::nullopt},
      {"http://cdn.example.com/v/clip", std::nullopt},
      {"http://cdn.example.com", std::nullopt},
      {"http://cdn.example.com?file=a.mp4", std::nullopt},
      {"http://user:pass.word@cdn.example.com/clip", std::nullopt},
      {"http://cdn.example.com/v/clip?name=a.mp4", std::nullopt},
      {"http://cdn.example.com/v/clip.mp4#t=1.5", ".mp4"},
      {"http://cdn.example.com/v/clip#part.mp4", std::nullopt},
      {"//cdn.example.com/clip", std::nullopt},
      // Only the last path segment counts.
      {"http://cdn.example.com/v.mp4/", std::nullopt},
      {"http://cdn.example.com/v.mp4/clip", std::nullopt},
      {"http://cdn.example.com/a%2Fb.mp4", ".mp4"},
      {"http://cdn.example.com/clip.mp%2F4", std::nullopt},
      {"http://cdn.example.com/clip.m/p4", std::nullopt},
      // Letters and digits, at most 16 of them.
      {"http://cdn.example.com/clip.0123456789abcdef", ".0123456789abcdef"},
      {"http://cdn.example.com/clip." + std::string(17, 'a'), std::nullopt},
      {"http://cdn.example.com/clip.m p4", std::nullopt},
      {"http://cdn.example.com/clip.视频", std::nullopt},
      {"http://cdn.example.com/clip.", std::nullopt},
      {"http://cdn.example.com/v/..", std::nullopt},
      {"http://cdn.example.com/..", std::nullopt},
      {"nodots", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (auto& [url, ext] : extensions)
    EXPECT_EQ(BDWDownloadFileTools::fileFormatForUrlString(url), ext) << url.value_or("nil");

  EXPECT_EQ(BDWDownloadFileTools::keyForFileName("abc"), "900150983cd24fb0d6963f7d28e17f72");

  // A name that can stand as a folder name is the folder's (as earlier versions made it); any
  // other is escaped behind "%".
  const std::pair<std::string, std::string> names[] = {
      {"视频 一", "视频 一"},
      {"100% 纯享", "100% 纯享"},
      {"a_b", "a_b"},
      {"a/b", "%a%2Fb"},
      {"../../etc", "%..%2F..%2Fetc"},
      {std::string("nul\0x", 5), "%nul%00x"},
      {"", "%"},
      {".", "%."},
      {"..", "%.."},
      {".hack", "%.hack"},
      {".zav.downloader.downloadState", "%.zav.downloader.downloadState"},
      {"%2F", "%%252F"},
  };
  for (auto& [name, folder] : names) {
    EXPECT_EQ(BDWDownloadFileTools::taskFolderName(name), folder) << name;
    EXPECT_EQ(BDWDownloadFileTools::displayNameForFolder(folder), name) << folder;
  }

  EXPECT_TRUE(BDWDownloadFileTools::isStrictChild("/r/vd/a", "/r/vd"));
  EXPECT_TRUE(BDWDownloadFileTools::isStrictChild("/r/vd/a/", "/r/vd/"));
  for (const char* outside :
       {"/r/vd", "/r/vd/", "/r/vd/.", "/r/vd/..", "/r/vd/a/../..", "/r/other", "/r"})
    EXPECT_FALSE(BDWDownloadFileTools::isStrictChild(outside, "/r/vd")) << outside;

  EXPECT_EQ(BDWDownloadFileTools::encodeUrlKeepingEscapes("http://h/a b%20c%zz/视?q=1#f"),
            "http://h/a%20b%20c%25zz/%E8%A7%86?q=1#f");
}

// Names that differ only where a folder name cannot follow them, names that look like the
// escaped form of another, names as long as a folder name may be or longer, and names the
// downloader keeps at the root: each has a folder of its own, a single name that is not
// hidden, within the system's limit.
TEST(BDWDownloadFileTools, EveryNameHasAFolderOfItsOwn) {
  constexpr size_t kMax = BDWDownloadFileTools::kMaxNameBytes;
  const std::string longName(300, 'a');
  const std::string chinese = [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "视";
    return text;
  }();
  std::vector<std::string> names = {
      "狮群/狩猎", "狮群_狩猎", "狮群%2F狩猎", "%狮群%2F狩猎", "%%狮群%2F狩猎", "狮群\\狩猎",
      std::string("狮群\0狩猎", 13), "狮群%00狩猎", ".hack", "%.hack", "_hack", "", "%", "%%",
      "%25", ".", "..", "...", "%.", "%..", ".zav.downloader.downloadState",
      "%.zav.downloader.downloadState", "zav.downloader.downloadState",
      std::string(kMax, 'a'), "%" + std::string(kMax - 1, 'a'), std::string(kMax - 1, 'a') + "/",
      longName, longName + "b", longName + "/", chinese, chinese + "下集",
      std::string(kMax, '/'), std::string(400, '%'),
  };
  // The folders of long names taken as names: a title may be anything.
  for (const std::string& name : std::vector<std::string>(names))
    names.push_back(BDWDownloadFileTools::taskFolderName(name));
  std::map<std::string, std::string> owners;
  for (const std::string& name : names) {
    const std::string folder = BDWDownloadFileTools::taskFolderName(name);
    SCOPED_TRACE(name.substr(0, 40) + " -> " + folder.substr(0, 40));
    auto [at, fresh] = owners.emplace(folder, name);
    EXPECT_TRUE(fresh || at->second == name) << "also the folder of " << at->second.substr(0, 40);
    EXPECT_FALSE(folder.empty());
    EXPECT_LE(folder.size(), kMax);
    EXPECT_NE(folder.front(), '.');
    EXPECT_EQ(folder.find('/'), std::string::npos);
    EXPECT_EQ(folder.find('\0'), std::string::npos);
    EXPECT_TRUE(BDWDownloadFileTools::isStrictChild("/r/vd/" + folder, "/r/vd"));
    EXPECT_EQ(kit::fromUtf16(kit::toUtf16(folder)), folder) << "cut between characters";
    // A folder tells the name it stands for; a long name's only its start.
    const std::string shown = BDWDownloadFileTools::displayNameForFolder(folder);
    if (folder.find("%~") == std::string::npos)
      EXPECT_EQ(shown, name);
    else
      EXPECT_EQ(name.rfind(shown.substr(0, shown.size() - std::string("…").size()), 0), 0u);
  }
  EXPECT_EQ(owners.size(), std::set<std::string>(names.begin(), names.end()).size());

  // Where earlier versions put the same names: one folder for several of them.
  EXPECT_EQ(BDWDownloadFileTools::legacyTaskFolderName("狮群/狩猎"), "狮群_狩猎");
  EXPECT_EQ(BDWDownloadFileTools::legacyTaskFolderName("狮群_狩猎"), "狮群_狩猎");
  EXPECT_EQ(BDWDownloadFileTools::legacyTaskFolderName(".hack"), ".hack");
  EXPECT_EQ(BDWDownloadFileTools::legacyTaskFolderName(".."), std::nullopt);
}

TEST(NSFileManagerFileManager, ListsOneFolderByExtensionAndPrefix) {
  kit::testing::TempDir dir;
  for (const char* name : {"id0.ts", "id1.ts.tmp", "movie.m3u8", ".ts", "x.TS"})
    dir.write(name, "x");
  std::multiset<std::string> seen;
  std::optional<kit::Error> lastError;
  auto collect = [&](const std::optional<std::string>& full, const std::optional<std::string>& name,
                     const std::optional<kit::Error>& error) {
    if (name) {
      seen.insert(*name);
      EXPECT_EQ(full, dir.path() + "/" + *name);
    }
    lastError = error;
  };
  using namespace NSFileManager_FileManager;
  enumratePath(dir.path(), 0, {{kFileManagerEnumrateTypeKey, "ts"}}, collect);
  EXPECT_EQ(seen, (std::multiset<std::string>{"id0.ts", ".ts"}));

  seen.clear();
  enumratePath(dir.path(), 0,
               {{kFileManagerEnumrateTypeKey, "ts"}, {kFileManagerEnumratePrefixKey, "id"}},
               collect);
  EXPECT_EQ(seen, (std::multiset<std::string>{"id0.ts", "id0.ts", ".ts", "id1.ts.tmp"}));

  seen.clear();
  enumratePath(dir.path(), 0, {}, collect);
  EXPECT_TRUE(seen.empty());

  int calls = 0;
  enumratePath(dir / "id0.ts", 0, {{kFileManagerEnumrateTypeKey, "ts"}},
               [&](auto&&, auto&&, auto&&) { ++calls; });
  EXPECT_EQ(calls, 0);  // a plain file: never called

  enumratePath(dir / "missing", 0, {}, collect);
  ASSERT_TRUE(lastError);
  EXPECT_EQ(lastError->domain, dir / "missing");
  EXPECT_EQ(lastError->code, 1);
}

// The folder may be given with trailing slashes; entries come back as one clean path either
// way, and under both names of the listing.
TEST(NSFileManagerFileManager, JoinsEntriesToTheFolderAsAPathComponent) {
  kit::testing::TempDir dir;
  dir.write("id0.ts", "x");
  for (const std::string& folder : {dir.path(), dir.path() + "/", dir.path() + "//"}) {
    std::vector<std::string> fullPaths;
    NSFileManager_BDWFileManager::enumratePath(
        folder, 0, {{NSFileManager_BDWFileManager::kFileManagerEnumrateTypeKey, "ts"}},
        [&](const std::optional<std::string>& full, const std::optional<std::string>&,
            const std::optional<kit::Error>& error) {
          EXPECT_FALSE(error) << folder;
          if (full) fullPaths.push_back(*full);
        });
    EXPECT_EQ(fullPaths, std::vector<std::string>{dir.path() + "/id0.ts"}) << folder;
  }
}

class TaskTest : public DownloadTest {
 protected:
  std::shared_ptr<BDWDownloadNomarlOperation> makeTask(const std::string& name = "a video") {
    return BDWDownloadNomarlOperation::initWithUrlStr("http://127.0.0.1:9/v/a.mp4", name, 1.5,
                                                      "http://i/p.jpg", recorder.progressBlock(),
                                                      recorder.completionBlock());
  }
  Recorder recorder;
};

TEST_F(TaskTest, IsCreatedReadyWithItsNamesKeyAndFolder) {
  auto task = makeTask("视频 一");
  EXPECT_EQ(task->state(), kBDWDownloadStateReady);
  EXPECT_FALSE(task->canAutoResume());
  EXPECT_EQ(task->name(), "视频 一");
  EXPECT_EQ(task->fileType(), ".mp4");
  EXPECT_EQ(task->tempFileName(), "视频 一.mp4.tmp");
  EXPECT_EQ(task->saveFileName(), "视频 一.mp4");
  EXPECT_EQ(task->key(), BDWDownloadFileTools::keyForFileName("视频 一"));
  EXPECT_EQ(task->localFullPath(), root() + "/视频 一");
  EXPECT_TRUE(std::filesystem::is_directory(task->localFullPath()));
  EXPECT_EQ(task->networkstatus(), 2);

  auto noUrl = VAZOdurovurezM3u8Operation::initWithUrlStr(std::nullopt, "x", 0, std::nullopt,
                                                          nullptr, nullptr);
  EXPECT_EQ(noUrl->fileType(), ".mp4");
}

struct FileNameCase {
  const char* url;
  const char* type;
  const char* saveName;
};

// The file names inside the task folder: the name and the URL's extension, or ".mp4" for a URL
// without one, so that the file server and players know the file by its name.
TEST_F(TaskTest, NamesItsFilesWithTheExtensionOfTheUrlOrADottedDefault) {
  const FileNameCase cases[] = {
      {"http://cdn.example.com/v/clip.mkv", ".mkv", "电影.mkv"},
      {"http://cdn.example.com/v/clip.mp4?sig=a.b", ".mp4", "电影.mp4"},
      {"http://cdn.example.com/download?id=5", ".mp4", "电影.mp4"},
      {"http://cdn.example.com/v/clip", ".mp4", "电影.mp4"},
      {"http://cdn.example.com/v/clip.mov/", ".mp4", "电影.mp4"},
      {"http://cdn.example.com/?file=a.avi", ".mp4", "电影.mp4"},
  };
  for (const FileNameCase& c : cases) {
    SCOPED_TRACE(c.url);
    auto task = BDWDownloadNomarlOperation::initWithUrlStr(c.url, "电影", 0, std::nullopt, nullptr,
                                                           nullptr);
    EXPECT_EQ(task->fileType(), c.type);
    EXPECT_EQ(task->saveFileName(), c.saveName);
    EXPECT_EQ(task->tempFileName(), std::string(c.saveName) + ".tmp");
    // The archive form derives the same names again.
    kit::Coder coder(task->className());
    task->encode(coder);
    auto decoded = BDWDownloadOperation::initWithCoder(coder);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->saveFileName(), c.saveName);
  }
}

// Earlier versions saved the file of a URL without an extension as "<name>mp4": a task restored
// from their archive takes its files over under the dotted names and still plays.
TEST_F(TaskTest, ARestoredTaskTakesOverFilesNamedWithoutTheDot) {
  const std::string url = "http://cdn.example.com/download?id=5";
  auto task =
      BDWDownloadNomarlOperation::initWithUrlStr(url, "电影", 0, std::nullopt, nullptr, nullptr);
  std::string folder = task->localFullPath();
  auto archiveOfEarlierVersion = [&](int64_t state, const std::string& keptFile) {
    kit::Coder coder(task->className());
    task->encode(coder);
    coder.encodeInt("state", state);
    coder.encodeString("saveFilename", "电影mp4");
    coder.encodeString("tempFileName", "电影mp4.tmp");
    coder.encodeString(BDWDownloadOperation::kValidatorFileKey, keptFile);
    coder.encodeInt(BDWDownloadOperation::kValidatorLengthKey, 5);
    return coder;
  };

  writeFile(folder + "/电影mp4", "whole");
  auto finished = BDWDownloadOperation::initWithCoder(
      archiveOfEarlierVersion(kBDWDownloadStateFinished, "电影mp4"));
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->state(), kBDWDownloadStateFinished);
  EXPECT_EQ(readFile(folder + "/电影.mp4"), "whole");
  EXPECT_FALSE(std::filesystem::exists(folder + "/电影mp4"));
  EXPECT_EQ(finished->validatorFor("电影.mp4").length, 5);
  EXPECT_EQ(finished->locaPlayUrlStrWithError(nullptr),
            BDWDownloadFileTools::fileURLForPath(folder + "/电影.mp4"));

  std::filesystem::remove(folder + "/电影.mp4");
  writeFile(folder + "/电影mp4.tmp", "par");
  auto partial = BDWDownloadOperation::initWithCoder(
      archiveOfEarlierVersion(kBDWDownloadStateExecuting, "电影mp4"));
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(readFile(folder + "/电影.mp4.tmp"), "par");
  EXPECT_FALSE(std::filesystem::exists(folder + "/电影mp4.tmp"));
  EXPECT_EQ(partial->validatorFor("电影.mp4").length, 5);

  // A file under the dotted name is never replaced by an undotted one.
  writeFile(folder + "/电影mp4.tmp", "older");
  BDWDownloadOperation::initWithCoder(
      archiveOfEarlierVersion(kBDWDownloadStateExecuting, "电影mp4"));
  EXPECT_EQ(readFile(folder + "/电影.mp4.tmp"), "par");
}

// Deleting a task's folder never reaches what a link in it leads to, nor into a folder of
// another file system mounted in it: those stay, and the delete says it did not end.
TEST_F(TaskTest, DeletingAFolderStaysOnItsFileSystemAndFollowsNoLink) {
  writeFile(root() + "/../elsewhere/kept.mp4", "kept");
  struct Case {
    const char* name;
    bool mount;  // a folder in the task's folder is another file system's
  };
  for (const Case c : {Case{"a link inside", false}, Case{"a mount inside", true}}) {
    SCOPED_TRACE(c.name);
    auto task = makeTask(c.name);
    const std::string folder = task->localFullPath();
    writeFile(folder + "/part.ts", "part");
    std::filesystem::create_symlink(root() + "/../elsewhere", folder + "/link");
    writeFile(folder + "/mounted/theirs.mp4", "theirs");
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/mounted").c_str(), &st), 0);
    if (c.mount)
      kit::FileManager::setOtherFileSystemForTesting([inode = st.st_ino](uint64_t, uint64_t at) { return at == inode; });
    const bool deleted = task->deleteFile();
    kit::FileManager::setOtherFileSystemForTesting({});
    EXPECT_EQ(deleted, !c.mount);
    EXPECT_EQ(readFile(root() + "/../elsewhere/kept.mp4"), "kept");
    EXPECT_FALSE(std::filesystem::exists(folder + "/part.ts"));
    EXPECT_EQ(std::filesystem::exists(folder + "/mounted/theirs.mp4"), c.mount);
  }
}

TEST_F(TaskTest, NamesThatWouldReachOutsideTheRootGetAFolderInsideIt) {
  // Names with "/", and names that are the root itself or its parent as they are, each get a
  // folder of their own right below the root; deleting one deletes that folder alone.
  writeFile(root() + "/.zav.downloader.downloadState/table", "the downloader's table");
  const std::pair<const char*, const char*> cases[] = {
      {"../../escape", "%..%2F..%2Fescape"}, {"", "%"}, {".", "%."}, {"..", "%.."},
      {".zav.downloader.downloadState", "%.zav.downloader.downloadState"},
  };
  for (const auto& [name, folder] : cases) {
    SCOPED_TRACE(name);
    auto task = makeTask(name);
    EXPECT_EQ(task->state(), kBDWDownloadStateReady);
    EXPECT_EQ(task->localFullPath(), root() + "/" + folder);
    EXPECT_TRUE(std::filesystem::is_directory(root() + "/" + folder));
    EXPECT_TRUE(task->deleteFile());
    EXPECT_FALSE(std::filesystem::exists(root() + "/" + folder));
  }
  EXPECT_TRUE(std::filesystem::is_directory(root()));  // deleting never reached the root
  EXPECT_EQ(readFile(root() + "/.zav.downloader.downloadState/table"), "the downloader's table");

  // A root the user may not write in: the folder cannot be made.
  recorder = Recorder();
  std::shared_ptr<BDWDownloadNomarlOperation> blocked;
  {
    const UnwritableRoot unwritable;
    ASSERT_TRUE(unwritable.ok());
    blocked = makeTask("blocked");
  }
  spinUntil([&] { return !recorder.completions.empty(); });
  EXPECT_EQ(blocked->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(recorder.completions.at(0).error->domain, kit::kFileErrorDomain);
}

TEST_F(TaskTest, ChangesStateOnlyToKnownValuesAndNeverOutOfFinished) {
  auto task = makeTask();
  std::vector<std::string> seen;
  task->addStateObserver([&](BDWDownloadOperation&, const std::string& key, bool prior) {
    seen.push_back((prior ? "will " : "did ") + key);
  });
  task->setState(kBDWDownloadStateExecuting);
  EXPECT_EQ(seen, (std::vector<std::string>{"will isExecuting", "will isReady", "did isReady",
                                            "did isExecuting"}));
  for (int64_t refused : {int64_t(0), int64_t(4), int64_t(-2)}) {
    seen.clear();
    task->setState(refused);
    EXPECT_EQ(task->state(), kBDWDownloadStateExecuting);
    EXPECT_TRUE(seen.empty());
  }
  task->setState(kBDWDownloadStateFinished);
  seen.clear();
  for (int64_t any :
       {kBDWDownloadStatePaused, kBDWDownloadStateReady, kBDWDownloadStateExecuting}) {
    task->setState(any);
    EXPECT_EQ(task->state(), kBDWDownloadStateFinished);
  }
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(BDWDownloadOperation::observationKeyForState(7), "state");
}

TEST_F(TaskTest, PausesResumesByCopyAndKeepsUrlsWhileExecuting) {
  auto task = makeTask();
  task->setCustomParaData(
      RQDownloadModel::downloadModelWithDownload_url("u", "n", 1, "i", "v1", "c1", 2));
  task->setCanAutoResume(true);
  task->setCompletionPercent(0.25);
  task->setNetworkSpeedBlock([](double) {});
  task->setState(kBDWDownloadStateExecuting);
  EXPECT_FALSE(task->changeUrlString("http://elsewhere/b.mp4"));
  EXPECT_EQ(task->urlStr(), "http://127.0.0.1:9/v/a.mp4");

  Task fresh = task->resume();
  EXPECT_TRUE(task->isCancelled());
  EXPECT_EQ(task->state(), kBDWDownloadStateFinished);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh.get(), task.get());
  EXPECT_EQ(fresh->state(), kBDWDownloadStateReady);
  EXPECT_EQ(fresh->className(), std::string(BDWDownloadNomarlOperation::kClassName));
  EXPECT_EQ(fresh->key(), task->key());
  EXPECT_EQ(fresh->completionPercent(), 0.25);
  EXPECT_TRUE(fresh->canAutoResume());
  EXPECT_FALSE(fresh->networkSpeedCallBackBlock());
  EXPECT_TRUE(fresh->completionCallBackBlock());
  EXPECT_EQ(fresh->customParaData()->video_id(), "v1");
  EXPECT_FALSE(fresh->customParaData()->download_url());
  EXPECT_TRUE(fresh->changeUrlString("http://elsewhere/b.mp4"));

  fresh->paused();
  EXPECT_EQ(fresh->state(), kBDWDownloadStatePaused);
  EXPECT_TRUE(fresh->isCancelled());
  // A finished task only gets its cancel flag.
  auto finished = makeTask("finished one");
  finished->setState(kBDWDownloadStateFinished);
  finished->paused();
  EXPECT_EQ(finished->state(), kBDWDownloadStateFinished);
  EXPECT_TRUE(finished->isCancelled());

  EXPECT_NE(fresh->description().find("state: 18446744073709551615 \n"), std::string::npos);
  EXPECT_EQ(fresh->description().rfind(
                "Class name: BDWDownloadNomarlOperation \ncompletionPercent: 0.25 \n", 0),
            0u);
}

TEST_F(TaskTest, LosingTheNetworkPausesUnfinishedTasksAndReportsOnce) {
  auto running = makeTask("running");
  running->setState(kBDWDownloadStateExecuting);
  Recorder finishedRecorder;
  auto finished = BDWDownloadNomarlOperation::initWithUrlStr(
      "http://h/x.mp4", "done", 0, std::nullopt, nullptr, finishedRecorder.completionBlock());
  finished->setState(kBDWDownloadStateFinished);
  auto wifiOnly = makeTask("wifi only");
  wifiOnly->setOnlyUseWifi(true);
  Recorder wifiRecorder;
  wifiOnly->setCompletionBlock(wifiRecorder.completionBlock());

  // Cellular: only the Wi-Fi-only task stops.
  kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWWAN);
  spinUntil([&] { return !wifiRecorder.completions.empty(); });
  EXPECT_EQ(wifiOnly->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(wifiRecorder.lastCode(), kBDWDownloadErrorCancelled);
  EXPECT_EQ(running->state(), kBDWDownloadStateExecuting);
  EXPECT_EQ(running->networkstatus(), 1);
  EXPECT_FALSE(wifiOnly->completionCallBackBlock());  // handed out once

  // No network: every unfinished task, once; the finished one is left alone.
  kit::net::Reachability::setOverride(kit::net::NetworkStatus::NotReachable);
  spinUntil([&] { return !recorder.completions.empty(); });
  ASSERT_TRUE(kit::testing::mainQueueBarrier());
  EXPECT_EQ(running->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(recorder.completions.size(), 1u);
  EXPECT_EQ(recorder.completions[0].error->message, "已取消");
  EXPECT_EQ(wifiRecorder.completions.size(), 1u);
  EXPECT_TRUE(finishedRecorder.completions.empty());
  EXPECT_EQ(finished->state(), kBDWDownloadStateFinished);

  // Back to Wi-Fi: nothing resumes by itself.
  kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWiFi);
  ASSERT_TRUE(kit::testing::mainQueueBarrier());
  EXPECT_EQ(running->state(), kBDWDownloadStatePaused);
}

TEST_F(TaskTest, TheObservationEndsWithTheTask) {
  size_t before = kit::NotificationCenter::defaultCenter().observerCount();
  {
    auto task = makeTask();
    EXPECT_EQ(kit::NotificationCenter::defaultCenter().observerCount(), before + 1);
  }
  EXPECT_EQ(kit::NotificationCenter::defaultCenter().observerCount(), before);
}

struct DecodeCase {
  const char* name;
  std::function<void(kit::Coder&)> edit;
  bool decodes;
  int64_t state;
};

TEST_F(TaskTest, DecodesTheArchiveFormIntoPausedOrFinishedTasks) {
  auto task = makeTask("archived");
  task->setCustomParaData(
      RQDownloadModel::downloadModelWithDownload_url("u", "n", 1, "i", "v9", "c9", 6));
  task->setCanAutoResume(true);
  task->setCompletionPercent(0.5);
  task->setFileSize(4096);
  task->setState(kBDWDownloadStateExecuting);
  kit::Coder coder(task->className());
  task->encode(coder);
  EXPECT_EQ(coder.decodeInt("state"), 2);
  EXPECT_EQ(coder.decodeString("saveFilename"), "archived.mp4");

  const DecodeCase cases[] = {
      {"as written: executing comes back paused", [](kit::Coder&) {}, true,
       kBDWDownloadStatePaused},
      {"finished", [](kit::Coder& c) { c.encodeInt("state", 3); }, true, kBDWDownloadStateFinished},
      {"the older finished flag", [](kit::Coder& c) { c.encodeBool("completion", true); }, true,
       kBDWDownloadStateFinished},
      {"an unknown kind", [](kit::Coder& c) { c = kit::Coder("NSObject"); }, false, 0},
      {"no name", [](kit::Coder& c) { c.encodeString("fileName", std::nullopt); }, false, 0},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Coder edited = coder;
    c.edit(edited);
    auto decoded = BDWDownloadOperation::initWithCoder(edited);
    if (!c.decodes) {
      EXPECT_FALSE(decoded);
      continue;
    }
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->state(), c.state);
    EXPECT_EQ(decoded->fileName(), "archived");
    EXPECT_EQ(decoded->key(), task->key());
    EXPECT_EQ(decoded->completionPercent(), 0.5);
    EXPECT_EQ(decoded->fileSize(), 4096);
    EXPECT_TRUE(decoded->canAutoResume());
    EXPECT_EQ(decoded->customParaData()->video_id(), "v9");
    EXPECT_FALSE(decoded->name());
    EXPECT_FALSE(decoded->completionCallBackBlock());
    EXPECT_EQ(decoded->networkstatus(), 0);
  }

  // A record that is not one: a new record from the task's own older keys.
  kit::Coder legacy = coder;
  legacy.encodeValue("customParaData", kit::Value("not a record"));
  legacy.encodeString("video_id", "v1");
  legacy.encodeValue("cate_id", kit::Value(int64_t(12)));
  legacy.encodeString("video_type", "5");
  auto decoded = BDWDownloadOperation::initWithCoder(legacy);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->customParaData()->video_id(), "v1");
  EXPECT_EQ(decoded->customParaData()->cate_id(), "12");
  EXPECT_EQ(decoded->customParaData()->video_type(), 5);
}

}  // namespace
}  // namespace downloads_test
