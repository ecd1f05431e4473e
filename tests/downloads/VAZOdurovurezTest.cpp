#include "downloads/VAZOdurovurez.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>

#include "DownloadTestSupport.h"
#include "downloads/BDWDownloadAccount.h"
#include "downloads/BDWDownloadNomarlOperation.h"
#include "downloads/VAZOdurovurezM3u8Operation.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/MainThread.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Plist.h"
#include "kit/core/Text.h"
#include "kit/testing/DamagedFiles.h"
#include "kit/testing/SpecialFiles.h"
#include "kit/ui/Application.h"
#include "records/RQDownloadModel.h"

namespace downloads_test {
namespace {

constexpr size_t kSize = 200 * 1000;

// A table archive as an earlier version wrote it.
void archiveTasks(const std::string& path,
                  const std::vector<std::pair<std::string, kit::Value>>& tasks) {
  kit::Coder rootCoder(VAZOdurovurez::kClassName);
  kit::Value::Dictionary table;
  for (auto& [key, value] : tasks) table[key] = value;
  rootCoder.encodeValue(VAZOdurovurez::kDownloadingInfoKey, kit::Value(table));
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(kit::writePlist(rootCoder.toValue(), path));
}

kit::Value taskValue(const std::string& name, const std::string& url, int64_t state,
                     const std::string& className = BDWDownloadNomarlOperation::kClassName) {
  kit::Coder c(className);
  c.encodeString("fileName", name);
  c.encodeString("urlStr", url);
  c.encodeInt("state", state);
  return c.toValue();
}

// A local playlist of `segments` segments as the task of the folder `folder` writes it.
std::string localPlaylist(const std::string& folder, int segments) {
  std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
  for (int i = 0; i < segments; ++i)
    text += "#EXTINF:2.000000,\nhttp://127.0.0.1:54321/" +
            BDWDownloadFileTools::encodePathSegment(folder) + "/id" + std::to_string(i) + ".ts\n";
  return text + "#EXT-X-ENDLIST\n";
}

class QueueTest : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    source = someBytes(kSize, 3);
    refreshes = 0;
    observation = kit::NotificationCenter::defaultCenter().addObserver(
        nullptr, kBDWDownloadRefreshDataNotifaction, nullptr,
        [this](const kit::Notification&) { ++refreshes; });
  }
  void TearDown() override {
    kit::NotificationCenter::defaultCenter().removeObserver(observation);
    DownloadTest::TearDown();
  }

  // A file that arrives in full, or stalls after `stallAfter` bytes on its first GET.
  void serve(const std::string& path, std::optional<size_t> stallAfter = std::nullopt) {
    auto gets = std::make_shared<std::atomic<int>>(0);
    server.setHandler("GET", path, [this, stallAfter, gets](const RecordedRequest& r) {
      ScriptedReply reply = fileReply(source, r);
      if (r.method == "GET" && stallAfter && (*gets)++ == 0) {
        reply.action = ScriptedReply::Action::Stall;
        reply.partialBody = *stallAfter;
      }
      return reply;
    });
  }
  Task start(const std::string& name, const std::string& path,
             std::shared_ptr<RQDownloadModel> record = nullptr) {
    return downloader().startDownloadWithUrlStr(server.url(path), name, 0, std::move(record),
                                                "http://i/p.jpg", recorder.progressBlock(),
                                                recorder.completionBlock());
  }
  static VAZOdurovurez& downloader() { return VAZOdurovurez::shareDownloader(); }
  std::string finalPath(const Task& t) const {
    return t->localFullPath() + "/" + *t->saveFileName();
  }
  std::string tempPath(const Task& t) const {
    return t->localFullPath() + "/" + *t->tempFileName();
  }

  ScriptedHttpServer server;
  std::string source;
  Recorder recorder;
  int refreshes = 0;
  uint64_t observation = 0;
};

struct BlockCall {
  int calls = 0;
  Task task;
  std::optional<kit::Error> error;
  VAZOdurovurez::OperationBlock block() {
    return [this](const Task& t, const std::optional<kit::Error>& e) {
      ++calls;
      task = t;
      error = e;
    };
  }
};

TEST_F(QueueTest, StartsOneTaskPerNameAndRunsIt) {
  serve("/a.mp4");
  auto record = RQDownloadModel::downloadModelWithDownload_url("u", "first", 1, "i", "v1", "c1", 3);
  Task first = start("first", "/a.mp4", record);
  EXPECT_EQ(first->customParaData(), record);
  EXPECT_TRUE(first->onlyUseWifi());  // the downloader's rule, on by default
  ASSERT_TRUE(spinUntil([&] { return first->isCompletion() && !recorder.completions.empty(); }));
  EXPECT_EQ(readFile(finalPath(first)), source);

  // The same display name again, even from another URL: the known task, untouched.
  Task again = start("first", "/elsewhere.m3u8");
  EXPECT_EQ(again, first);
  EXPECT_EQ(downloader().downloadingArray().size(), 1u);
  EXPECT_TRUE(downloader().haveAddToDownloadWithFileName("first"));
  EXPECT_FALSE(downloader().haveAddToDownloadWithFileName("First"));
  EXPECT_EQ(downloader().operationWithName("first"), first);

  // The kind comes from the URL: "m3u8" in any letter case, or no URL at all.
  Task hls = downloader().startDownloadWithUrlStr("http://127.0.0.1:9/x/LIST.M3U8", "hls", 0,
                                                  nullptr, std::nullopt, nullptr, nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<VAZOdurovurezM3u8Operation>(hls));
  Task none = downloader().startDownloadWithUrlStr(std::nullopt, "none", 0, nullptr, std::nullopt,
                                                   nullptr, nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<VAZOdurovurezM3u8Operation>(none));
  EXPECT_TRUE(std::dynamic_pointer_cast<BDWDownloadNomarlOperation>(first));
  EXPECT_TRUE(downloader().waitUntilQueueIdle(10));
}

TEST_F(QueueTest, PausesResumesAndDeletesByKey) {
  serve("/a.mp4", 60000);
  Task task = start("movie", "/a.mp4");
  std::string key = *task->key();
  ASSERT_TRUE(spinUntil([&] { return fileSizeOf(tempPath(task)) >= 60000; }));

  BlockCall paused;
  downloader().pauseDownloadWithKey(key, paused.block());
  EXPECT_EQ(paused.calls, 1);  // synchronously
  EXPECT_EQ(paused.task, task);
  EXPECT_FALSE(paused.error);
  EXPECT_EQ(task->state(), kBDWDownloadStatePaused);
  ASSERT_TRUE(downloader().waitUntilQueueIdle(10));
  spinUntil([&] { return !recorder.completions.empty(); });
  EXPECT_EQ(recorder.lastCode(), kBDWDownloadErrorCancelled);

  BlockCall resumed;
  downloader().resumeDownloadWithKey(key, resumed.block());
  ASSERT_EQ(resumed.calls, 1);
  ASSERT_TRUE(resumed.task);
  EXPECT_NE(resumed.task, task);
  EXPECT_EQ(task->state(), kBDWDownloadStateFinished);  // retired
  EXPECT_EQ(downloader().downloadingInfo().at(key), resumed.task);
  EXPECT_EQ(downloader().downloadingArray().at(0), resumed.task);
  Task fresh = resumed.task;
  ASSERT_TRUE(spinUntil([&] { return fresh->isCompletion(); }));
  EXPECT_EQ(sha256Hex(readFile(finalPath(fresh))), sha256Hex(source));
  EXPECT_EQ(server.requests().back().header("Range"), "bytes=60000-");

  BlockCall deleted;
  std::string folder = fresh->localFullPath();
  downloader().deleteDownloadWithKey(key, deleted.block());
  EXPECT_EQ(deleted.calls, 1);
  EXPECT_EQ(deleted.task, fresh);
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(downloader().downloadingArray().empty());
  EXPECT_TRUE(downloader().downloadingInfo().empty());
  EXPECT_TRUE(std::filesystem::is_directory(root()));
}

TEST_F(QueueTest, DeletingARunningTaskStopsItAndLeavesNoFolderBehind) {
  serve("/a.mp4", 40000);
  Task task = start("doomed", "/a.mp4");
  ASSERT_TRUE(spinUntil([&] { return fileSizeOf(tempPath(task)) >= 40000; }));
  std::string folder = task->localFullPath();
  downloader().deleteDownloadWithKey(task->key(), nullptr);
  ASSERT_TRUE(downloader().waitUntilQueueIdle(10));
  spinUntil([&] { return !recorder.completions.empty(); });
  EXPECT_EQ(recorder.lastCode(), kBDWDownloadErrorCancelled);
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_FALSE(downloader().operationWithName("doomed"));
}

// A video's name becomes its task folder's name, and the files of a whole-file task are named
// after the folder. A name that fits in a file name stays as it is (so the folders of earlier
// downloads are found); a longer one is cut between characters and ends with a hash of the
// whole name. Either way the folder is made and the download runs to its end.
TEST_F(QueueTest, ANameOfAnyLengthGetsAFolderAndItsDownload) {
  constexpr size_t kMax = BDWDownloadFileTools::kMaxNameBytes;
  auto repeat = [](const std::string& unit, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
  };
  const std::string chinese = "视";  // three bytes in UTF-8
  struct Case {
    const char* what;
    std::string name;
    std::optional<std::string> folder;  // the folder's name when the name fits, else none
  };
  const Case cases[] = {
      {"short", "云海 短片", std::string("云海 短片")},
      {"\"/\" and NUL", std::string("a/b\0c", 5), std::string("%a%2Fb%00c")},
      {"at the limit in ASCII", std::string(kMax, 'a'), std::string(kMax, 'a')},
      {"at the limit in Chinese", repeat(chinese, kMax / 3), repeat(chinese, kMax / 3)},
      {"over by one", "x" + repeat(chinese, kMax / 3), std::nullopt},
      {"long Chinese (100 characters)", repeat(chinese, 100), std::nullopt},
      {"long, with \"/\" and NUL", repeat(std::string("云/海\0", 8), 40), std::nullopt},
      // The same first 300 bytes as the case before: a folder of its own all the same.
      {"long, another ending", repeat(std::string("云/海\0", 8), 40) + "下集", std::nullopt},
  };
  serve("/a.mp4");
  std::set<std::string> folders;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder = Recorder();
    Task task = start(c.name, "/a.mp4");
    ASSERT_TRUE(spinUntil([&] { return task->isCompletion() && !recorder.completions.empty(); }));
    EXPECT_FALSE(recorder.completions.back().error);
    EXPECT_EQ(sha256Hex(readFile(finalPath(task))), sha256Hex(source));

    const std::string folder = task->folderName().value_or("");
    EXPECT_EQ(task->localFullPath(), root() + "/" + folder);
    EXPECT_TRUE(folders.insert(folder).second) << "a folder of its own";
    EXPECT_LE(folder.size(), kMax);
    EXPECT_LE(task->tempFileName()->size(), kMax);
    EXPECT_EQ(kit::fromUtf16(kit::toUtf16(folder)), folder) << "cut between characters";
    EXPECT_EQ(folder.find('/'), std::string::npos);
    EXPECT_EQ(folder.find('\0'), std::string::npos);
    if (c.folder) {
      EXPECT_EQ(folder, *c.folder);
    } else {
      // As much of the escaped name as fits, and the name's digest (its key).
      EXPECT_GT(folder.size(), kMax - 6);
      std::string escaped = "%";
      for (char ch : c.name)
        escaped += ch == '/' ? "%2F" : ch == '\0' ? "%00" : ch == '%' ? "%25" : std::string(1, ch);
      size_t digest = folder.rfind("%~");
      ASSERT_NE(digest, std::string::npos);
      EXPECT_EQ(escaped.compare(0, digest, folder, 0, digest), 0);
      EXPECT_EQ(folder.substr(digest + 2), *task->key());
      EXPECT_EQ(BDWDownloadFileTools::taskFolderName(c.name), folder) << "the same every time";
    }
    // The task is the name's, whole.
    EXPECT_EQ(task->fileName(), c.name);
    EXPECT_EQ(task->key(), BDWDownloadFileTools::keyForFileName(c.name));
    EXPECT_EQ(downloader().operationWithName(c.name), task);

    // A later run finds the finished file through the archive, or from the folder alone.
    Recorder later;
    kit::Coder coder(task->className());
    task->encode(coder);
    Task restored = BDWDownloadOperation::initWithCoder(coder);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isCompletion());
    EXPECT_EQ(restored->locaPlayUrlStrWithError(nullptr),
              BDWDownloadFileTools::fileURLForPath(finalPath(task)));
    // From the folder alone a long name is known by its start: the download moves to the
    // folder of that.
    Task recovered = BDWDownloadOperation::recoverFinishedTask(folder);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->fileName(),
              c.folder ? c.name : BDWDownloadFileTools::displayNameForFolder(folder));
    EXPECT_EQ(recovered->locaPlayUrlStrWithError(nullptr),
              BDWDownloadFileTools::fileURLForPath(finalPath(recovered)));
    EXPECT_EQ(sha256Hex(readFile(finalPath(recovered))), sha256Hex(source));
    EXPECT_TRUE(recovered->deleteFile());  // the next long name starts alike
  }

  // A playlist task's folder too: it is made with the task.
  Task hls =
      downloader().startDownloadWithUrlStr("http://127.0.0.1:9/x/list.m3u8", repeat(chinese, 120),
                                           0, nullptr, std::nullopt, nullptr, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(hls->localFullPath()));
  EXPECT_LE(hls->folderName().value_or("").size(), kMax);
}

// Titles that one folder name could hold alike (an earlier rule turned "/" into "_"), a title
// that looks like another's escaped folder, and the title of the downloader's own state
// folder: each downloads its own bytes into a folder of its own, the table stays whole, and
// deleting one deletes its files alone.
TEST_F(QueueTest, TitlesThatOneFolderNameCouldHoldGetAFolderEach) {
  const std::string other = someBytes(kSize, 9);
  serve("/a.mp4");
  server.setHandler("GET", "/b.mp4",
                    [&other](const RecordedRequest& r) { return fileReply(other, r); });
  struct Case {
    const char* name;
    const char* path;
    const std::string* bytes;
  };
  const Case cases[] = {
      {"狮群/狩猎", "/a.mp4", &source},
      {"狮群_狩猎", "/b.mp4", &other},
      {"%狮群%2F狩猎", "/b.mp4", &other},
      {".zav.downloader.downloadState", "/a.mp4", &source},
  };
  std::vector<Task> tasks;
  for (const Case& c : cases) tasks.push_back(start(c.name, c.path));
  ASSERT_TRUE(spinUntil([&] {
    return recorder.completions.size() == tasks.size() &&
           std::all_of(tasks.begin(), tasks.end(), [](const Task& t) { return t->isCompletion(); });
  }));
  std::set<std::string> folders;
  for (size_t i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_FALSE(recorder.completions[i].error);
    EXPECT_TRUE(readFile(finalPath(tasks[i])) == *cases[i].bytes);
    folders.insert(tasks[i]->localFullPath());
  }
  EXPECT_EQ(folders.size(), tasks.size());
  auto table = BDWDownloadAccount::decodeTable(BDWDownloadAccount::archivePath());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), tasks.size());

  for (size_t i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    downloader().deleteDownloadWithKey(tasks[i]->key(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(tasks[i]->localFullPath()));
    for (size_t j = i + 1; j < tasks.size(); ++j)
      EXPECT_TRUE(readFile(finalPath(tasks[j])) == *cases[j].bytes) << cases[j].name;
    table = BDWDownloadAccount::decodeTable(BDWDownloadAccount::archivePath());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), tasks.size() - i - 1);
  }
}

// Tables and folders that versions with the earlier rule left: each task finds its files where
// that rule put them, now in the folder of its name (its files and playlist named after that
// folder), unless another task can claim the same folder; the old root's folders too. Folders
// that no task names are listed again when they hold a finished download, and left as they are
// when they hold only the start of one.
TEST_F(QueueTest, TasksOfTheEarlierFolderRuleFindTheirFilesAtTheNextStart) {
  VAZOdurovurez::resetShareDownloader();
  const std::string root = this->root();
  writeFile(root + "/狮群_狩猎/狮群_狩猎.mp4", "lions");
  writeFile(root + "/.hack/movie.m3u8", localPlaylist(".hack", 1));
  writeFile(root + "/.hack/id0.ts", "segment");
  writeFile(root + "/a_b/a_b.mp4", "whose");  // "a/b" and "a_b" were both given this one
  writeFile(BDWDownloadFileTools::old_saveFilePath() + "/x_y/x_y.mp4", "old root");
  // The earlier rule put the files of a title like the state folder into the state folder.
  writeFile(root + "/.zav.downloader.downloadState/.zav.downloader.downloadState.mp4", "state");
  writeFile(root + "/no task/no task.mp4.tmp", "part");
  writeFile(root + "/no task, done/no task, done.mp4", "done");
  auto entry = [](const std::string& name, const char* kind) {
    return std::pair(BDWDownloadFileTools::keyForFileName(name),
                     taskValue(name, "http://old/v", kBDWDownloadStateFinished, kind));
  };
  const char* file = BDWDownloadNomarlOperation::kClassName;
  archiveTasks(BDWDownloadAccount::archivePath(),
               {entry("狮群/狩猎", file), entry(".hack", VAZOdurovurezM3u8Operation::kClassName),
                entry("a/b", file), entry("a_b", file), entry("x/y", file),
                entry(".zav.downloader.downloadState", file)});

  auto& downloads = downloader();
  Task lions = downloads.operationWithName("狮群/狩猎");
  ASSERT_TRUE(lions);
  EXPECT_EQ(lions->localFullPath(), root + "/%狮群%2F狩猎");
  EXPECT_EQ(lions->locaPlayUrlStrWithError(nullptr),
            BDWDownloadFileTools::fileURLForPath(root + "/%狮群%2F狩猎/%狮群%2F狩猎.mp4"));
  EXPECT_EQ(readFile(finalPath(lions)), "lions");
  EXPECT_FALSE(std::filesystem::exists(root + "/狮群_狩猎"));

  Task hack = downloads.operationWithName(".hack");
  ASSERT_TRUE(hack);
  EXPECT_EQ(hack->localFullPath(), root + "/%.hack");
  EXPECT_EQ(hack->locaPlayUrlStrWithError(nullptr),
            "http://127.0.0.1:" + std::to_string(BDWDownloadFileTools::localServerPort()) +
                "/%25.hack/movie.m3u8");
  EXPECT_EQ(readFile(root + "/%.hack/movie.m3u8"), localPlaylist("%.hack", 1));
  EXPECT_EQ(readFile(root + "/%.hack/id0.ts"), "segment");

  // The folder two names could claim stays with the name it is the folder of.
  EXPECT_EQ(downloads.operationWithName("a_b")->locaPlayUrlStrWithError(nullptr),
            BDWDownloadFileTools::fileURLForPath(root + "/a_b/a_b.mp4"));
  std::optional<kit::Error> error;
  EXPECT_EQ(downloads.operationWithName("a/b")->locaPlayUrlStrWithError(&error), std::nullopt);
  EXPECT_TRUE(error);

  ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(root + "/%x%2Fy/%x%2Fy.mp4"); }));
  EXPECT_EQ(readFile(root + "/%x%2Fy/%x%2Fy.mp4"), "old root");

  Task state = downloads.operationWithName(".zav.downloader.downloadState");
  ASSERT_TRUE(state);
  EXPECT_EQ(readFile(finalPath(state)), "state");
  EXPECT_EQ(finalPath(state),
            root + "/%.zav.downloader.downloadState/%.zav.downloader.downloadState.mp4");
  EXPECT_FALSE(std::filesystem::exists(root + "/.zav.downloader.downloadState/" +
                                       ".zav.downloader.downloadState.mp4"));

  EXPECT_EQ(readFile(root + "/no task/no task.mp4.tmp"), "part");
  Task done = downloads.operationWithName("no task, done");
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->isCompletion());
  EXPECT_EQ(downloads.downloadingInfo().size(), 7u);
  // The table, saved again, holds them all.
  auto table = BDWDownloadAccount::decodeTable(BDWDownloadAccount::archivePath());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), 7u);
}

// A task whose folder cannot be made does not start, and says so: in the log, and to the row
// that shows it (its completion with the error), staying paused.
TEST_F(QueueTest, ATaskWhoseFolderCannotBeMadeSaysSo) {
  std::vector<std::string> logged;
  kit::setLogSink([&](kit::LogLevel, const std::string& line) { logged.push_back(line); });
  serve("/a.mp4");
  Task task;
  {
    const UnwritableRoot unwritable;
    ASSERT_TRUE(unwritable.ok());
    task = start("blocked", "/a.mp4");
  }
  kit::setLogSink(nullptr);
  ASSERT_TRUE(spinUntil([&] { return !recorder.completions.empty(); }));
  ASSERT_TRUE(recorder.completions[0].error);
  EXPECT_FALSE(recorder.completions[0].url);
  EXPECT_EQ(task->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(downloader().operationWithName("blocked"), task);  // listed, to be tried again
  auto told = std::find_if(logged.begin(), logged.end(), [](const std::string& line) {
    return line.find("cannot start") != std::string::npos;
  });
  ASSERT_NE(told, logged.end());
  EXPECT_NE(told->find("/blocked"), std::string::npos) << *told;
  ASSERT_TRUE(downloader().waitUntilQueueIdle(10));
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(QueueTest, UnknownKeysAnswerErrorEight) {
  BlockCall pause, resume, remove, noKey;
  downloader().pauseDownloadWithKey("0123456789abcdef0123456789abcdef", pause.block());
  downloader().resumeDownloadWithKey("0123456789abcdef0123456789abcdef", resume.block());
  downloader().deleteDownloadWithKey("0123456789abcdef0123456789abcdef", remove.block());
  for (BlockCall* call : {&pause, &resume, &remove}) {
    EXPECT_EQ(call->calls, 1);
    EXPECT_FALSE(call->task);
    ASSERT_TRUE(call->error);
    EXPECT_EQ(call->error->code, kBDWDownloadErrorUnknownKey);
    EXPECT_EQ(call->error->domain, kBDWDownloadErrorDomain);
  }
  downloader().pauseDownloadWithKey(std::nullopt, noKey.block());
  downloader().deleteDownloadWithKey(std::nullopt, noKey.block());
  EXPECT_EQ(noKey.calls, 0);
  downloader().resumeDownloadWithKey(std::nullopt, noKey.block());
  EXPECT_EQ(noKey.calls, 1);
  EXPECT_EQ(noKey.error->code, kBDWDownloadErrorUnknownKey);
}

TEST_F(QueueTest, TheWifiOnlyRuleHoldsOnCellularAndItsChangeResumesWhatMay) {
  serve("/a.mp4", 30000);
  Task task = start("rule", "/a.mp4");
  ASSERT_TRUE(spinUntil([&] { return fileSizeOf(tempPath(task)) >= 30000; }));

  // Cellular under the rule: the task pauses and its completion hears it once.
  kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWWAN);
  ASSERT_TRUE(spinUntil([&] { return task->isPaused() && !recorder.completions.empty(); }));
  ASSERT_TRUE(downloader().waitUntilQueueIdle(10));
  ASSERT_TRUE(kit::testing::mainQueueBarrier());
  EXPECT_EQ(recorder.completions.size(), 1u);
  EXPECT_EQ(recorder.lastCode(), kBDWDownloadErrorCancelled);

  // The rule's change resumes only tasks that may resume by themselves.
  int before = refreshes;
  downloader().setOnlyUseWifi(false);
  EXPECT_EQ(refreshes, before + 1);
  EXPECT_EQ(downloader().operationWithName("rule"), task);  // not resumed: canAutoResume is false
  downloader().setOnlyUseWifi(true);
  EXPECT_EQ(refreshes, before + 1);  // on cellular under the rule: nothing, no notification

  task->setCanAutoResume(true);
  downloader().setOnlyUseWifi(false);
  Task fresh = downloader().operationWithName("rule");
  ASSERT_NE(fresh, task);
  EXPECT_FALSE(fresh->onlyUseWifi());
  ASSERT_TRUE(spinUntil([&] { return fresh->isCompletion(); }));
  EXPECT_EQ(sha256Hex(readFile(finalPath(fresh))), sha256Hex(source));
}

TEST_F(QueueTest, CancelAllPausesEveryUnfinishedTaskAndTellsTheCacheScreen) {
  serve("/a.mp4", 20000);
  serve("/b.mp4");
  Task running = start("running", "/a.mp4");
  Task waiting = start("waiting", "/b.mp4");
  ASSERT_TRUE(spinUntil([&] { return running->isExecuting(); }));
  int before = refreshes;
  downloader().cancelAllDownloadingOperation();
  EXPECT_EQ(refreshes, before + 1);
  EXPECT_TRUE(running->isPaused());
  EXPECT_TRUE(waiting->isPaused());
  ASSERT_TRUE(downloader().waitUntilQueueIdle(10));
  EXPECT_EQ(fileSizeOf(waiting->localFullPath() + "/" + *waiting->tempFileName()), 0u);
}

TEST_F(QueueTest, FollowsTheApplicationsLife) {
  auto& app = kit::Application::shared();
  downloader().setAllowBackgroundDownload(true);
  // Nothing queued: entering the background keeps nothing alive, and saves.
  std::filesystem::remove(BDWDownloadAccount::archivePath());
  app.setApplicationState(kit::ApplicationState::Background);
  EXPECT_FALSE(downloader().isKeepingAlive());
  EXPECT_TRUE(std::filesystem::exists(BDWDownloadAccount::archivePath()));
  app.setApplicationState(kit::ApplicationState::Active);

  serve("/a.mp4", 20000);
  Task task = start("alive", "/a.mp4");
  ASSERT_TRUE(spinUntil([&] { return fileSizeOf(tempPath(task)) >= 20000; }));
  app.setApplicationState(kit::ApplicationState::Background);
  EXPECT_TRUE(downloader().isKeepingAlive());
  EXPECT_TRUE(task->isExecuting());  // downloads go on in the background

  // Termination pauses every unfinished task.
  int before = refreshes;
  app.terminate();
  EXPECT_TRUE(task->isPaused());
  EXPECT_EQ(refreshes, before + 1);
  ASSERT_TRUE(downloader().waitUntilQueueIdle(10));

  // Back in the foreground, what may resume by itself does.
  task->setCanAutoResume(true);
  app.setApplicationState(kit::ApplicationState::Active);
  EXPECT_FALSE(downloader().isKeepingAlive());
  Task fresh = downloader().operationWithName("alive");
  EXPECT_NE(fresh, task);
  ASSERT_TRUE(spinUntil([&] { return fresh->isCompletion(); }));
  EXPECT_EQ(sha256Hex(readFile(finalPath(fresh))), sha256Hex(source));
}

// Set when the download queue's thread ends (the destructors of its thread-local objects run).
std::atomic<bool> gQueueThreadEnded{false};

struct QueueThreadEndMark {
  ~QueueThreadEndMark() { gQueueThreadEnded = true; }
};

// The process ends while a download's transfer waits in libcurl for a server that stalls: the
// end of the workers cancels the transfer, joins the queue's thread and saves the table, all
// before the exit handlers registered earlier (the TLS library's cleanup among them) run.
TEST_F(QueueTest, TheEndOfTheProcessJoinsTheQueuesThreadBeforeTheLibrariesExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The server answers once the task is watched, then stalls after 20000 bytes.
        auto gate = std::make_shared<std::promise<void>>();
        auto opened = gate->get_future().share();
        server.setHandler("GET", "/a.mp4", [this, opened](const RecordedRequest& r) {
          opened.wait();
          ScriptedReply reply = fileReply(source, r);
          if (r.method == "GET") {
            reply.action = ScriptedReply::Action::Stall;
            reply.partialBody = 20000;
          }
          return reply;
        });
        Task task = start("held", "/a.mp4");
        // Touched on the queue's thread (its state changes as the transfer goes): the mark's
        // destructor runs as that thread ends.
        task->addStateObserver([](BDWDownloadOperation&, const std::string&, bool) {
          if (kit::isMainThread()) return;
          static thread_local QueueThreadEndMark mark;
          (void)mark;
        });
        gate->set_value();
        if (!spinUntil([&] { return fileSizeOf(tempPath(task)) >= 20000; })) std::_Exit(4);
        // What is checked is the order, not how soon the thread ends on a busy machine.
        kit::setWorkersExitGraceForTesting(10);
        // Runs right after the end of the workers, before every exit handler registered so far.
        std::atexit([] {
          std::fputs(gQueueThreadEnded ? "queue thread ended\n" : "queue thread still running\n",
                     stderr);
        });
        kit::endWorkersBeforeExitHandlers();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "queue thread ended");
}

TEST_F(QueueTest, TheArchiveSurvivesARestartWithEveryTaskInItsState) {
  serve("/done.mp4");
  serve("/stalled.mp4", 50000);
  serve("/paused.mp4", 10);
  Task done =
      start("done", "/done.mp4",
            RQDownloadModel::downloadModelWithDownload_url("u", "n", 0, "i", "v1", "c1", 7));
  ASSERT_TRUE(spinUntil([&] { return done->isCompletion(); }));
  Task paused = start("paused", "/paused.mp4");
  paused->setCanAutoResume(true);
  ASSERT_TRUE(spinUntil([&] { return paused->isExecuting(); }));
  downloader().pauseDownloadWithKey(paused->key(), nullptr);
  Task stalled = start("stalled", "/stalled.mp4");
  ASSERT_TRUE(spinUntil([&] { return fileSizeOf(tempPath(stalled)) >= 50000; }));
  downloader().saveDownloadStateWithCancelAllDownload(false);  // as at the last change

  // The process ends without terminating: only the archive of the last save remains.
  auto table = BDWDownloadAccount::decodeTable(BDWDownloadAccount::archivePath());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), 3u);
  VAZOdurovurez::resetShareDownloader();
  std::filesystem::copy_file(BDWDownloadAccount::archivePath(), home / "saved",
                             std::filesystem::copy_options::overwrite_existing);

  auto& restored = downloader();
  ASSERT_EQ(restored.downloadingInfo().size(), 3u);
  auto find = [&](const std::string& name) { return restored.operationWithName(name); };
  EXPECT_EQ(find("done")->state(), kBDWDownloadStateFinished);
  EXPECT_EQ(find("paused")->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(find("stalled")->state(), kBDWDownloadStatePaused);
  EXPECT_TRUE(find("paused")->canAutoResume());
  EXPECT_EQ(find("done")->customParaData()->video_type(), 7);
  EXPECT_EQ(find("done")->locaPlayUrlStrWithError(nullptr),
            BDWDownloadFileTools::fileURLForPath(finalPath(done)));
  EXPECT_EQ(restored.operationCount(), 0u);  // nothing downloads until a resume

  // Resuming the interrupted one goes on from its temporary file.
  server.clearRequests();
  restored.resumeDownloadWithKey(find("stalled")->key(), nullptr);
  Task resumed = find("stalled");
  ASSERT_TRUE(spinUntil([&] { return resumed->isCompletion(); }));
  EXPECT_EQ(sha256Hex(readFile(finalPath(resumed))), sha256Hex(source));
  EXPECT_EQ(server.requests().back().header("Range"), "bytes=50000-");
}

TEST_F(QueueTest, TheVersionOfAPartialFileIsSavedAsSoonAsItIsKnown) {
  serve("/a.mp4", 40000);
  Task task = start("killed", "/a.mp4");
  ASSERT_TRUE(spinUntil([&] { return fileSizeOf(tempPath(task)) >= 40000; }));
  // Without any save of ours, the archive comes to name the version the partial file holds.
  std::string archive = BDWDownloadAccount::archivePath();
  ASSERT_TRUE(spinUntil([&] {
    auto table = BDWDownloadAccount::decodeTable(archive);
    return table && table->count(*task->key()) &&
           table->at(*task->key())->validatorFor(*task->saveFileName()).length == int64_t(kSize);
  }));

  // The process is killed here: the next start has only that archive.
  std::string saved = readFile(archive);
  VAZOdurovurez::resetShareDownloader();
  writeFile(archive, saved);
  server.clearRequests();
  auto& restored = downloader();
  Task found = restored.operationWithName("killed");
  ASSERT_TRUE(found);
  restored.resumeDownloadWithKey(found->key(), nullptr);
  Task resumed = restored.operationWithName("killed");
  ASSERT_TRUE(spinUntil([&] { return resumed->isCompletion(); }));
  EXPECT_EQ(sha256Hex(readFile(finalPath(resumed))), sha256Hex(source));
  EXPECT_EQ(server.requests().back().header("Range"), "bytes=40000-");
}

// The state a task has in the archive as it is on disk now (0: no such task).
int64_t archivedState(const std::string& key) {
  auto root = kit::unarchiveFile(BDWDownloadAccount::archivePath());
  if (!root) return 0;
  auto info = root->decodeValue(VAZOdurovurez::kDownloadingInfoKey);
  if (!info || info->type() != kit::Value::Type::Dictionary) return 0;
  auto entry = info->asDictionary().find(key);
  if (entry == info->asDictionary().end()) return 0;
  auto task = kit::Coder::fromValue(entry->second);
  return task ? task->decodeInt(BDWDownloadOperation::kStateKey, 0) : 0;
}

// A queued task's change of state is in the archive at once, without a save of anyone's: a
// download that finishes (an HLS one learns no version at its end that would have it saved),
// and one that a failure stops. A kill then loses nothing: the next start finds the finished
// download finished, and it plays.
TEST_F(QueueTest, EveryChangeOfAQueuedTasksStateIsSavedAtOnce) {
  server.serveFile("/list.m3u8",
                   "#EXTM3U\n#EXTINF:2,\ns0.ts\n#EXTINF:2,\ns1.ts\n#EXT-X-ENDLIST\n", false,
                   "application/vnd.apple.mpegurl");
  server.serveFile("/s0.ts", someBytes(3000, 1));
  server.serveFile("/s1.ts", someBytes(2000, 2));
  ScriptedReply gone;
  gone.status = 404;
  server.setDefault(ScriptedHttpServer::kAnyMethod, "/gone.mp4", gone);
  struct Case {
    const char* name;
    const char* path;
    int64_t state;  // in the archive once the task has ended
  };
  const Case cases[] = {
      {"finished", "/list.m3u8", kBDWDownloadStateFinished},
      {"refused", "/gone.mp4", kBDWDownloadStatePaused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Task task = start(c.name, c.path);
    ASSERT_TRUE(task);
    EXPECT_TRUE(spinUntil([&] { return archivedState(*task->key()) == c.state; }))
        << "archived: " << archivedState(*task->key());
  }

  // The process is killed here: the next start has only that archive.
  const std::string archive = BDWDownloadAccount::archivePath();
  const std::string saved = readFile(archive);
  VAZOdurovurez::resetShareDownloader();
  writeFile(archive, saved);
  Task done = downloader().operationWithName("finished");
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->isCompletion());
  EXPECT_TRUE(done->locaPlayUrlStrWithError(nullptr));
  ASSERT_TRUE(downloader().operationWithName("refused"));
  EXPECT_TRUE(downloader().operationWithName("refused")->isPaused());
}

// At the launch a task of the table whose files are all in its folder is finished, whatever
// state the table gives it (the table was last saved before the finish): with its address and
// record, its size what the folder holds when it had none, and the table written back so. A task
// whose files are not all there stays as the table says.
TEST_F(QueueTest, ATaskWhoseFilesAreAllThereIsFinishedAtLaunchWhateverTheTableSays) {
  const std::string hls = VAZOdurovurezM3u8Operation::kClassName;
  const std::string file = BDWDownloadNomarlOperation::kClassName;
  struct Case {
    std::string name;
    std::string kind;
    int64_t state;   // in the table
    double size;     // in the table
    std::vector<std::pair<std::string, std::string>> files;  // name in the folder, bytes
    bool finished;
    int64_t validatorLength = -1;  // kept for the finished file's version
  };
  const Case cases[] = {
      {"hls", hls, kBDWDownloadStatePaused, 0,
       {{"movie.m3u8", localPlaylist("hls", 2)}, {"id0.ts", "seg0"}, {"id1.ts", "seg1"}}, true},
      {"hls running", hls, kBDWDownloadStateExecuting, 7e6,
       {{"movie.m3u8", localPlaylist("hls running", 1)}, {"id0.ts", "seg0"}}, true},
      {"hls before its rename", hls, kBDWDownloadStateReady, 0,
       {{"movie.m3u8.tmp", localPlaylist("hls before its rename", 2)}, {"id0.ts", "seg0"},
        {"id1.ts", "seg1"}},
       true},
      {"hls a segment short", hls, kBDWDownloadStatePaused, 0,
       {{"movie.m3u8", localPlaylist("hls a segment short", 2)}, {"id0.ts", "seg0"}}, false},
      {"hls partial", hls, kBDWDownloadStatePaused, 0,
       {{"movie.m3u8.tmp", localPlaylist("hls partial", 2)}, {"id0.ts", "seg0"},
        {"id1.ts.tmp", "se"}},
       false},
      {"hls empty", hls, kBDWDownloadStatePaused, 0, {}, false},
      {"file", file, kBDWDownloadStatePaused, 0, {{"file.mp4", "0123456789"}}, true},
      {"file of its length", file, kBDWDownloadStateReady, 0, {{"file of its length.mp4", "0123"}},
       true, 4},
      {"file of another length", file, kBDWDownloadStatePaused, 0,
       {{"file of another length.mp4", "0123"}}, false, 9},
      {"file partial", file, kBDWDownloadStatePaused, 0, {{"file partial.mp4.tmp", "0123"}},
       false},
      {"file empty", file, kBDWDownloadStatePaused, 0, {{"file empty.mp4", ""}}, false},
  };
  std::vector<std::pair<std::string, kit::Value>> table;
  for (const Case& c : cases) {
    std::filesystem::create_directories(root() + "/" + c.name);
    for (const auto& [name, bytes] : c.files) writeFile(root() + "/" + c.name + "/" + name, bytes);
    kit::Coder task(c.kind);
    task.encodeString(BDWDownloadOperation::kFileNameKey, c.name);
    task.encodeString(BDWDownloadOperation::kUrlStrKey,
                      c.kind == hls ? "http://h/" + c.name + ".m3u8" : "http://h/" + c.name);
    task.encodeInt(BDWDownloadOperation::kStateKey, c.state);
    task.encodeDouble(BDWDownloadOperation::kFileSizeKey, c.size);
    task.encodeDouble(BDWDownloadOperation::kCompletionPercentKey, 0.25);
    if (c.validatorLength >= 0) {
      task.encodeString(BDWDownloadOperation::kValidatorFileKey, c.name + ".mp4");
      task.encodeInt(BDWDownloadOperation::kValidatorLengthKey, c.validatorLength);
    }
    table.emplace_back(BDWDownloadFileTools::keyForFileName(c.name), task.toValue());
  }
  archiveTasks(BDWDownloadAccount::archivePath(), table);

  auto& restored = downloader();
  ASSERT_EQ(restored.downloadingInfo().size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Task task = restored.operationWithName(c.name);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->isCompletion(), c.finished);
    EXPECT_EQ(archivedState(*task->key()),
              c.finished ? kBDWDownloadStateFinished : kBDWDownloadStatePaused);
    EXPECT_EQ(bool(task->locaPlayUrlStrWithError(nullptr)), c.finished);
    EXPECT_EQ(task->urlStr(), c.kind == hls ? "http://h/" + c.name + ".m3u8" : "http://h/" + c.name);
    if (!c.finished) {
      EXPECT_EQ(task->completionPercent(), 0.25);
      continue;
    }
    EXPECT_EQ(task->completionPercent(), 1.0);
    EXPECT_EQ(task->fileSize(), c.size > 0 ? c.size
                                           : double(kit::FileManager::recursiveSize(
                                                 root() + "/" + c.name)));
    if (c.kind == hls) {
      EXPECT_TRUE(std::filesystem::is_regular_file(root() + "/" + c.name + "/movie.m3u8"));
    }
  }
  EXPECT_EQ(restored.operationCount(), 0u);  // nothing downloads by itself
}

TEST_F(QueueTest, AKillBetweenWriteAndRenameLosesNothing) {
  serve("/a.mp4");
  serve("/b.mp4");
  Task a = start("a", "/a.mp4");
  Task b = start("b", "/b.mp4");
  ASSERT_TRUE(spinUntil([&] { return a->isCompletion() && b->isCompletion(); }));
  downloader().saveDownloadStateWithCancelAllDownload(false);
  std::string archive = BDWDownloadAccount::archivePath();
  std::string saved = readFile(archive);

  // A child process saves a changed table and is killed after writing, before renaming.
  pid_t child = ::fork();
  if (child == 0) {
    BDWDownloadAccount::setBeforeRenameHookForTesting([] { ::raise(SIGKILL); });
    downloader().setDownloadingInfo({});
    BDWDownloadAccount::saveDownloadState(downloader());
    ::_exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  EXPECT_EQ(readFile(archive), saved);
  EXPECT_TRUE(std::filesystem::exists(archive + ".saving"));
  auto table = BDWDownloadAccount::decodeTable(archive);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), 2u);

  // The next start finds both and clears what the dead save left.
  VAZOdurovurez::resetShareDownloader();
  EXPECT_EQ(downloader().downloadingInfo().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(archive + ".saving"));
}

// The files of a finished HLS download: its folder of `segments` segments and its playlist.
void hlsFilesOnDisk(const std::string& root, const std::string& name, int segments) {
  const std::string folder = root + "/" + BDWDownloadFileTools::taskFolderName(name);
  writeFile(folder + "/movie.m3u8", localPlaylist(BDWDownloadFileTools::taskFolderName(name),
                                                  segments));
  for (int i = 0; i < segments; ++i)
    writeFile(folder + "/id" + std::to_string(i) + ".ts", "segment " + std::to_string(i));
}

// Finished HLS downloads as a run leaves them: their folders and the table that lists them
// finished.
void finishedHlsOnDisk(const std::string& root, const std::vector<std::string>& names, int segments) {
  std::vector<std::pair<std::string, kit::Value>> tasks;
  for (const std::string& name : names) {
    hlsFilesOnDisk(root, name, segments);
    kit::Coder task(VAZOdurovurezM3u8Operation::kClassName);
    task.encodeString(BDWDownloadOperation::kFileNameKey, name);
    task.encodeString(BDWDownloadOperation::kUrlStrKey, "http://h/" + name + ".m3u8");
    task.encodeInt(BDWDownloadOperation::kStateKey, kBDWDownloadStateFinished);
    task.encodeDouble(BDWDownloadOperation::kCompletionPercentKey, 1);
    tasks.emplace_back(BDWDownloadFileTools::keyForFileName(name), task.toValue());
  }
  archiveTasks(BDWDownloadAccount::archivePath(), tasks);
}

void finishedHlsOnDisk(const std::string& root, const std::string& name, int segments) {
  finishedHlsOnDisk(root, std::vector<std::string>{name}, segments);
}

// Names in a folder; 0 when there is none.
size_t entriesIn(const std::string& folder) {
  std::error_code ec;
  size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++count;
  return count;
}

// A delete saves the table without the task, and with its folder's removal, before any of its
// files goes; the row goes at once and the files go on the removal queue, off the main thread.
TEST_F(QueueTest, ADeleteIsSavedBeforeItsFilesGoWhichGoOffTheMainThread) {
  constexpr int kSegments = 3000;
  finishedHlsOnDisk(root(), "云海", kSegments);
  Task task = downloader().operationWithName("云海");
  ASSERT_TRUE(task && task->isCompletion());
  const std::string folder = task->localFullPath();
  const std::string archive = BDWDownloadAccount::archivePath();

  // What each save finds on disk, and what it writes.
  std::vector<size_t> filesAtSave;
  std::vector<std::string> saved;
  BDWDownloadAccount::setBeforeRenameHookForTesting([&] {
    filesAtSave.push_back(entriesIn(folder));
    saved.push_back(readFile(archive + ".saving"));
  });
  // The removal queue held: whatever the main thread removed would show.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  BDWDownloadAccount::diskQueue().async([released] { released.wait(); });

  BlockCall deleted;
  downloader().deleteDownloadWithKey(task->key(), deleted.block());
  BDWDownloadAccount::setBeforeRenameHookForTesting(nullptr);
  EXPECT_EQ(deleted.calls, 1);
  EXPECT_TRUE(downloader().downloadingArray().empty());
  ASSERT_EQ(filesAtSave.size(), 1u);
  EXPECT_EQ(filesAtSave[0], size_t(kSegments) + 1) << "files went before the removal was saved";
  auto written = kit::Coder::fromValue(kit::readPlistData(saved[0]).value_or(kit::Value()));
  ASSERT_TRUE(written);
  auto removing = written->decodeValue(VAZOdurovurez::kRemovingFoldersKey);
  ASSERT_TRUE(removing);
  ASSERT_EQ(removing->asArray().size(), 1u);
  EXPECT_EQ(removing->asArray()[0].asString(), "云海");
  EXPECT_EQ(BDWDownloadAccount::tableOf(*written)->size(), 0u);

  // Gone from its name at once, every file still there, set aside.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder)));
  const std::string aside = BDWDownloadAccount::removalFolderPath();
  ASSERT_EQ(entriesIn(aside), 1u);
  EXPECT_EQ(entriesIn(std::filesystem::directory_iterator(aside)->path()), size_t(kSegments) + 1);

  release.set_value();
  BDWDownloadAccount::waitForDiskWork();
  EXPECT_EQ(entriesIn(aside), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(root()));
}

// A process that ends at any moment of a delete: the next launch never lists the task, and
// finishes the removal off the main thread. The moments: the removal saved and the folder not
// yet set aside; the folder set aside and partly removed; and a task of the same name started
// again after the delete, whose folder the removal saved before must not take.
TEST_F(QueueTest, ADeleteCutShortIsFinishedAtTheNextLaunch) {
  constexpr int kSegments = 40;
  const std::string archive = BDWDownloadAccount::archivePath();
  std::string afterSave;
  auto deleteSavingWhatTheSaveWrote = [&](const std::string& name) {
    finishedHlsOnDisk(root(), name, kSegments);
    Task task = downloader().operationWithName(name);
    ASSERT_TRUE(task);
    BDWDownloadAccount::setBeforeRenameHookForTesting(
        [&] { afterSave = readFile(archive + ".saving"); });
    downloader().deleteDownloadWithKey(task->key(), nullptr);
    BDWDownloadAccount::setBeforeRenameHookForTesting(nullptr);
    BDWDownloadAccount::waitForDiskWork();
    VAZOdurovurez::resetShareDownloader();
  };
  const std::string aside = BDWDownloadAccount::removalFolderPath();

  {
    SCOPED_TRACE("killed after the save, before the set-aside");
    deleteSavingWhatTheSaveWrote("黄山");
    // What the disk held then: that archive, the folder whole under its name.
    finishedHlsOnDisk(root(), "黄山", kSegments);
    writeFile(archive, afterSave);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    BDWDownloadAccount::diskQueue().async([released] { released.wait(); });
    EXPECT_EQ(downloader().operationWithName("黄山"), nullptr);
    EXPECT_TRUE(downloader().downloadingInfo().empty());
    EXPECT_FALSE(std::filesystem::exists(root() + "/黄山"));
    EXPECT_EQ(entriesIn(aside), 1u);  // set aside, removed off the main thread
    release.set_value();
    BDWDownloadAccount::waitForDiskWork();
    EXPECT_EQ(entriesIn(aside), 0u);
    // The archive no longer names the removal.
    auto saved = kit::unarchiveFile(archive);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->decodeValue(VAZOdurovurez::kRemovingFoldersKey));
    VAZOdurovurez::resetShareDownloader();
  }
  {
    SCOPED_TRACE("killed while the set-aside folder was removed");
    deleteSavingWhatTheSaveWrote("漓江");
    writeFile(aside + "/1-2-3/id7.ts", "left over");
    writeFile(aside + "/1-2-3/movie.m3u8", localPlaylist("漓江", 9));
    EXPECT_TRUE(downloader().downloadingInfo().empty());
    BDWDownloadAccount::waitForDiskWork();
    EXPECT_EQ(entriesIn(aside), 0u);
    VAZOdurovurez::resetShareDownloader();
  }
  {
    SCOPED_TRACE("the same name started again");
    deleteSavingWhatTheSaveWrote("泰山");
    // The record of the removal, with a table that lists the task again (a later run added it).
    auto saved = kit::Coder::fromValue(kit::readPlistData(afterSave).value_or(kit::Value()));
    ASSERT_TRUE(saved);
    finishedHlsOnDisk(root(), "泰山", kSegments);
    auto relisted = kit::unarchiveFile(archive);
    ASSERT_TRUE(relisted);
    relisted->encodeValue(VAZOdurovurez::kRemovingFoldersKey,
                          *saved->decodeValue(VAZOdurovurez::kRemovingFoldersKey));
    ASSERT_TRUE(kit::writePlist(relisted->toValue(), archive));
    Task again = downloader().operationWithName("泰山");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isCompletion());
    BDWDownloadAccount::waitForDiskWork();
    EXPECT_EQ(entriesIn(root() + "/泰山"), size_t(kSegments) + 1);
  }
}

// Several tasks deleted at once (the cache screen's selected rows): the table is saved once,
// without any of them and with every folder among the removals, before any of their files
// goes. A process killed at any moment after that save finds none of the tasks at its next
// launch, never one finished whose files are gone, and that launch finishes every removal.
TEST_F(QueueTest, SeveralDeletesAreSavedOnceBeforeAnyOfTheirFilesGo) {
  constexpr int kSegments = 40;
  const std::vector<std::string> names = {"九寨沟", "鼓浪屿", "喀纳斯"};
  finishedHlsOnDisk(root(), names, kSegments);
  std::vector<std::string> keys, folders;
  for (const std::string& name : names) {
    Task task = downloader().operationWithName(name);
    ASSERT_TRUE(task && task->isCompletion()) << name;
    keys.push_back(*task->key());
    folders.push_back(task->localFullPath());
  }
  const std::string archive = BDWDownloadAccount::archivePath();
  std::vector<size_t> filesAtSave;  // of every folder, summed
  std::vector<std::string> saved;
  BDWDownloadAccount::setBeforeRenameHookForTesting([&] {
    size_t files = 0;
    for (const std::string& folder : folders) files += entriesIn(folder);
    filesAtSave.push_back(files);
    saved.push_back(readFile(archive + ".saving"));
  });
  downloader().deleteDownloadsWithKeys({keys[0], keys[2], "no such key", keys[1], keys[0]});
  BDWDownloadAccount::setBeforeRenameHookForTesting(nullptr);
  EXPECT_TRUE(downloader().downloadingArray().empty());
  ASSERT_EQ(saved.size(), 1u) << "the table was saved once per task";
  EXPECT_EQ(filesAtSave[0], names.size() * (kSegments + 1)) << "files went before the save";
  auto written = kit::Coder::fromValue(kit::readPlistData(saved[0]).value_or(kit::Value()));
  ASSERT_TRUE(written);
  EXPECT_EQ(BDWDownloadAccount::tableOf(*written)->size(), 0u);
  auto removing = written->decodeValue(VAZOdurovurez::kRemovingFoldersKey);
  ASSERT_TRUE(removing);
  std::set<std::string> listed;
  for (const kit::Value& folder : removing->asArray()) listed.insert(folder.asString());
  EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));
  BDWDownloadAccount::waitForDiskWork();
  for (const std::string& folder : folders) EXPECT_FALSE(std::filesystem::exists(folder));
  VAZOdurovurez::resetShareDownloader();

  // Killed after that save: the disk as it may be then, with that archive.
  const std::string aside = BDWDownloadAccount::removalFolderPath();
  struct Moment {
    const char* name;
    size_t setAside;     // folders already set aside (the rest still under their names)
    bool partlyRemoved;  // the first one set aside lost some files
  };
  for (const Moment& moment : {Moment{"before any set-aside", 0, false},
                               Moment{"after the first set-aside", 1, false},
                               Moment{"all set aside, the first partly removed", 3, true}}) {
    SCOPED_TRACE(moment.name);
    for (size_t i = 0; i < names.size(); ++i) {
      hlsFilesOnDisk(root(), names[i], kSegments);
      if (i < moment.setAside) {
        const std::string to = aside + "/1-2-" + std::to_string(i);
        std::filesystem::create_directories(aside);
        std::filesystem::rename(folders[i], to);
        if (i == 0 && moment.partlyRemoved)
          for (int segment = 0; segment < kSegments / 2; ++segment)
            std::filesystem::remove(to + "/id" + std::to_string(segment) + ".ts");
      }
    }
    writeFile(archive, saved[0]);
    EXPECT_TRUE(downloader().downloadingArray().empty());
    for (const std::string& name : names) EXPECT_EQ(downloader().operationWithName(name), nullptr);
    BDWDownloadAccount::waitForDiskWork();
    for (const std::string& folder : folders) EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(entriesIn(aside), 0u);
    VAZOdurovurez::resetShareDownloader();
  }
}

// At the launch what each task's folder holds is looked at off the main thread, and settles
// the task: a paused one (killed mid-transfer, its table saved at its last change of state)
// shows the bytes on disk as its progress; a finished one whose folder lacks some of its files
// is finished no more. The table is saved with it and the cache screen told.
TEST_F(QueueTest, WhatTheFoldersHoldSettlesTheTasksAtLaunch) {
  const std::string hls = VAZOdurovurezM3u8Operation::kClassName;
  const std::string file = BDWDownloadNomarlOperation::kClassName;
  struct Case {
    std::string name;
    std::string kind;
    int64_t state;  // in the table
    double size;
    double percent;  // in the table
    std::vector<std::pair<std::string, size_t>> files;  // name in the folder, bytes
    bool finished;
    double percentAfter;
  };
  const std::string playlist3 = localPlaylist("hls finished a segment short", 3);
  const Case cases[] = {
      {"file killed", file, kBDWDownloadStateExecuting, 10e6, 0.026,
       {{"file killed.mp4.tmp", 917000}}, false, 0.0917},
      {"hls killed", hls, kBDWDownloadStateExecuting, 1e6, 0.1,
       {{"id0.ts", 300000}, {"id1.ts.tmp", 50000}, {"notes.txt", 999}}, false, 0.35},
      {"hls finished a segment short", hls, kBDWDownloadStateFinished, 1e6, 1,
       {{"id0.ts", 100000}, {"id2.ts", 100000}}, false, 0.2},
      {"hls finished", hls, kBDWDownloadStateFinished, 1e6, 1, {{"id0.ts", 1000}}, true, 1},
      {"file finished", file, kBDWDownloadStateFinished, 5e5, 1, {{"file finished.mp4", 5000}},
       true, 1},
      {"unknown size", file, kBDWDownloadStatePaused, 0, 0.3, {{"unknown size.mp4.tmp", 7}}, false,
       0.3},
  };
  std::vector<std::pair<std::string, kit::Value>> table;
  for (const Case& c : cases) {
    const std::string folder = root() + "/" + c.name;
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : c.files) writeFile(folder + "/" + name, std::string(bytes, 'x'));
    if (c.kind == hls && c.state == kBDWDownloadStateFinished)
      writeFile(folder + "/movie.m3u8", localPlaylist(c.name, c.name == "hls finished" ? 1 : 3));
    kit::Coder task(c.kind);
    task.encodeString(BDWDownloadOperation::kFileNameKey, c.name);
    task.encodeString(BDWDownloadOperation::kUrlStrKey,
                      c.kind == hls ? "http://h/" + c.name + ".m3u8" : "http://h/" + c.name);
    task.encodeInt(BDWDownloadOperation::kStateKey, c.state);
    task.encodeDouble(BDWDownloadOperation::kFileSizeKey, c.size);
    task.encodeDouble(BDWDownloadOperation::kCompletionPercentKey, c.percent);
    table.emplace_back(BDWDownloadFileTools::keyForFileName(c.name), task.toValue());
  }
  archiveTasks(BDWDownloadAccount::archivePath(), table);

  // The look waits on the disk queue: the launch itself reads no task's files.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  BDWDownloadAccount::diskQueue().async([released] { released.wait(); });
  auto& restored = downloader();
  ASSERT_EQ(restored.downloadingInfo().size(), std::size(cases));
  EXPECT_DOUBLE_EQ(restored.operationWithName("file killed")->completionPercent(), 0.026);
  refreshes = 0;
  release.set_value();
  BDWDownloadAccount::waitForDiskWork();
  ASSERT_TRUE(kit::testing::mainQueueBarrier());
  EXPECT_EQ(refreshes, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Task task = restored.operationWithName(c.name);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->isCompletion(), c.finished);
    EXPECT_NEAR(task->completionPercent(), c.percentAfter, 1e-9);
    EXPECT_EQ(archivedState(*task->key()),
              c.finished ? kBDWDownloadStateFinished : kBDWDownloadStatePaused);
  }
  EXPECT_EQ(restored.operationCount(), 0u);  // nothing downloads by itself
}

// What stands in place of a download's partial file and is no regular file (a pipe nothing
// reads would hold the download's worker for ever; a link would take the bytes elsewhere) is
// kept aside, and the download runs into a new file to its end.
TEST_F(QueueTest, ThePartialFileMakesWayForWhatIsNoRegularFile) {
  serve("/a.mp4");
  // A first download of the name shows where its files go; deleted, its folder goes with it.
  Task first = start("movie", "/a.mp4");
  ASSERT_TRUE(spinUntil([&] { return first->isCompletion(); }));
  const std::string partial = tempPath(first), whole = finalPath(first);
  downloader().deleteDownloadWithKey(first->key(), nullptr);
  ASSERT_TRUE(downloader().waitUntilQueueIdle(10));
  Task task;
  auto download = [&] {
    task = start("movie", "/a.mp4");
    // Longer than the hang guard's bound, which lets a waiting download go.
    EXPECT_TRUE(spinUntil([&] { return task->isCompletion(); }, 120));
    EXPECT_EQ(tempPath(task), partial);
  };
  auto check = [&] {
    EXPECT_EQ(sha256Hex(readFile(whole)), sha256Hex(source));
    downloader().deleteDownloadWithKey(task->key(), nullptr);
    ASSERT_TRUE(downloader().waitUntilQueueIdle(10));
  };
  kit::setLogSink([](kit::LogLevel, const std::string&) {});  // the warnings of what is kept
  kit::testing::checkWritesMakeWay(partial, download, check, kit::testing::Leaves::Nothing);
  kit::setLogSink(nullptr);
}

// What stands in place of the state archive, or of the file a save writes before it takes the
// archive's place, and is no regular file (a pipe nothing reads would hold the save for ever)
// is kept aside, and the table is saved.
TEST_F(QueueTest, TheStateArchiveMakesWayForWhatIsNoRegularFile) {
  serve("/a.mp4");
  Task a = start("a", "/a.mp4");
  ASSERT_TRUE(spinUntil([&] { return a->isCompletion(); }));
  const std::string archive = BDWDownloadAccount::archivePath();
  auto save = [] { EXPECT_TRUE(BDWDownloadAccount::saveDownloadState(downloader())); };
  auto check = [&] {
    auto table = BDWDownloadAccount::decodeTable(archive);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 1u);
  };
  kit::setLogSink([](kit::LogLevel, const std::string&) {});  // the warnings of what is kept
  {
    SCOPED_TRACE("the archive");
    kit::testing::checkWritesMakeWay(archive, save, check);
  }
  {
    SCOPED_TRACE("the file saved before it becomes the archive");
    kit::testing::checkWritesMakeWay(archive + ".saving", save, check,
                                     kit::testing::Leaves::Nothing);
  }
  kit::setLogSink(nullptr);
}

// A current archive that cannot be read whole is kept beside its place with a warning before
// the recovery writes the table over it, and the finished download it held is listed again
// from the file still on disk.
TEST_F(QueueTest, ADamagedArchiveIsKeptAsideBeforeTheRecoveryWritesOverIt) {
  serve("/a.mp4");
  Task done = start("done", "/a.mp4");
  ASSERT_TRUE(spinUntil([&] { return done->isCompletion(); }));
  downloader().saveDownloadStateWithCancelAllDownload(false);
  const std::string path = BDWDownloadAccount::archivePath();
  const std::string sound = readFile(path);
  // A table holding a text where a task belongs.
  auto tableOf = [](kit::Value::Dictionary entries) {
    kit::Coder root(VAZOdurovurez::kClassName);
    root.encodeValue(VAZOdurovurez::kDownloadingInfoKey, kit::Value(std::move(entries)));
    return kit::plistData(root.toValue(), kit::PlistFormat::Binary);
  };
  const std::string otherKinds = tableOf({{*done->key(), kit::Value("no task")}});
  // No downloader runs while the archive is damaged (its teardown saves): the next one
  // recovers from the damaged file.
  VAZOdurovurez::resetShareDownloader();
  kit::testing::checkDamagedFilesAreKept(
      path, sound, otherKinds,
      [&] {
        ASSERT_EQ(downloader().downloadingInfo().size(), 1u);
        Task back = downloader().operationWithName("done");
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isCompletion());
        EXPECT_EQ(back->key(), done->key());
        EXPECT_EQ(back->locaPlayUrlStrWithError(nullptr),
                  BDWDownloadFileTools::fileURLForPath(finalPath(done)));
      },
      [&] {
        // The recovery wrote the table it rebuilt in the archive's place; so do the next save
        // and the teardown.
        auto table = BDWDownloadAccount::decodeTable(path);
        ASSERT_TRUE(table);
        ASSERT_EQ(table->size(), 1u);
        EXPECT_TRUE(table->begin()->second->isCompletion());
        BDWDownloadAccount::saveDownloadState(downloader());
        VAZOdurovurez::resetShareDownloader();
      });

  // Tasks that still decode are recovered; the archive they came in is kept all the same.
  for (const std::string& kept : kit::testing::keptCopiesOf(path)) std::filesystem::remove_all(kept);
  const kit::Value task = kit::readPlistData(sound)
                              ->find(VAZOdurovurez::kDownloadingInfoKey)
                              ->asDictionary()
                              .at(*done->key());
  const std::string mixed =
      tableOf({{*done->key(), task}, {"0123456789abcdef0123456789abcdef", kit::Value(7)}});
  writeFile(path, mixed);
  auto& restored = downloader();
  ASSERT_EQ(restored.downloadingInfo().size(), 1u);
  EXPECT_TRUE(restored.operationWithName("done")->isCompletion());
  const auto kept = kit::testing::keptCopiesOf(path);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kit::testing::contentsOf(kept[0]), mixed);
}

// What a task folder holds, as a lost archive leaves it, and the finished task rebuilt from it:
// only a whole download comes back, with what its files tell.
TEST_F(QueueTest, AFinishedTaskIsRebuiltFromItsFolderAlone) {
  const std::string root = BDWDownloadFileTools::saveFilePath();
  const auto playlist = localPlaylist;
  struct Case {
    std::string folder;
    std::vector<std::pair<std::string, std::string>> files;  // name in the folder, bytes
    const char* kind;  // the class name; null: nothing to list
    std::string playedFile;  // the file the play address names (a file task)
    std::string name = {};   // the task's name, when it is not the folder's
  };
  const std::string digestFolder = "%" + std::string(200, 'a') + "%~" + std::string(32, '0');
  const Case cases[] = {
      {"clip", {{"clip.mp4", "0123456789"}}, BDWDownloadNomarlOperation::kClassName, "clip.mp4"},
      {"other type", {{"other type.mkv", "01234"}, {"notes.txt", "x"}},
       BDWDownloadNomarlOperation::kClassName, "other type.mkv"},
      {"older names", {{"older namesmp4", "0123"}}, BDWDownloadNomarlOperation::kClassName,
       "older names.mp4"},
      {"a.b", {{"a.b.mp4", "0123"}}, BDWDownloadNomarlOperation::kClassName, "a.b.mp4"},
      {"hls",
       {{"movie.m3u8", playlist("hls", 2)}, {"id0.ts", "seg0"}, {"id1.ts", "seg1"}},
       VAZOdurovurezM3u8Operation::kClassName, ""},
      {"hls before its rename",
       {{"movie.m3u8.tmp", playlist("hls before its rename", 1)}, {"id0.ts", "seg0"}},
       VAZOdurovurezM3u8Operation::kClassName, ""},
      {"hls partial",
       {{"movie.m3u8.tmp", playlist("hls partial", 2)}, {"id0.ts", "seg0"},
        {"id1.ts.tmp", "se"}},
       nullptr, ""},
      {"file partial", {{"file partial.mp4.tmp", "01234"}}, nullptr, ""},
      {"empty file", {{"empty file.mp4", ""}}, nullptr, ""},
      {"other names", {{"clip.mp4", "0123"}, {"other names.mp4.part", "01"}}, nullptr, ""},
      {"a folder in the file's place", {{"a folder in the file's place.mp4/x", "0"}}, nullptr, ""},
      {"empty", {}, nullptr, ""},
      // A folder named by the earlier rule keeps its name where it still stands for it, and
      // moves to the folder of its name where it does not; a folder of the rule stands for
      // the name it was made for, a long one for the start of it.
      {"狮群_狩猎", {{"狮群_狩猎.mp4", "0123"}}, BDWDownloadNomarlOperation::kClassName,
       "狮群_狩猎.mp4"},
      {"%狮群%2F狩猎", {{"%狮群%2F狩猎.mp4", "0123"}}, BDWDownloadNomarlOperation::kClassName,
       "%狮群%2F狩猎.mp4", "狮群/狩猎"},
      {".hack",
       {{"movie.m3u8", playlist(".hack", 2)}, {"id0.ts", "seg0"}, {"id1.ts", "seg1"}},
       VAZOdurovurezM3u8Operation::kClassName, ""},
      {"%legacy", {{"%legacymp4", "0123"}}, BDWDownloadNomarlOperation::kClassName,
       "%%25legacy.mp4"},
      {digestFolder, {{digestFolder + ".mkv", "0123"}}, BDWDownloadNomarlOperation::kClassName,
       std::string(200, 'a') + "….mkv", std::string(200, 'a') + "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::filesystem::create_directories(root + "/" + c.folder);
    uint64_t bytes = 0;
    for (const auto& [name, contents] : c.files) {
      writeFile(root + "/" + c.folder + "/" + name, contents);
      bytes += contents.size();
    }
    Task task = BDWDownloadOperation::recoverFinishedTask(c.folder);
    if (!c.kind) {
      EXPECT_EQ(task, nullptr);
      continue;
    }
    ASSERT_NE(task, nullptr);
    const std::string name = c.name.empty() ? c.folder : c.name;
    const std::string folder = BDWDownloadFileTools::taskFolderName(name);
    EXPECT_STREQ(task->className(), c.kind);
    EXPECT_TRUE(task->isCompletion());
    EXPECT_EQ(task->completionPercent(), 1.0);
    EXPECT_EQ(task->fileName(), name);
    EXPECT_EQ(task->key(), BDWDownloadFileTools::keyForFileName(name));
    EXPECT_EQ(task->localFullPath(), root + "/" + folder);
    if (folder != c.folder) {
      EXPECT_FALSE(std::filesystem::exists(root + "/" + c.folder));
    }
    // What the folder holds (a playlist that names another folder is longer or shorter).
    EXPECT_EQ(task->fileSize(), c.kind == VAZOdurovurezM3u8Operation::kClassName
                                    ? double(kit::FileManager::recursiveSize(root + "/" + folder))
                                    : double(bytes));
    EXPECT_EQ(task->urlStr(), std::nullopt);
    EXPECT_EQ(task->placeHolderImageUrl(), std::nullopt);
    ASSERT_TRUE(task->customParaData());
    EXPECT_EQ(task->customParaData()->video_id(), std::nullopt);
    const auto url = task->locaPlayUrlStrWithError(nullptr);
    if (c.playedFile.empty()) {
      EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(BDWDownloadFileTools::localServerPort()) +
                         "/" + BDWDownloadFileTools::encodePathSegment(folder) + "/movie.m3u8");
      // Its segments through the folder it is in.
      const std::string text = readFile(root + "/" + folder + "/movie.m3u8");
      const std::string segment =
          "/" + BDWDownloadFileTools::encodePathSegment(folder) + "/id0.ts\n";
      EXPECT_NE(text.find(segment), std::string::npos);
      if (folder != c.folder) {
        EXPECT_EQ(text.find("/" + BDWDownloadFileTools::encodePathSegment(c.folder) + "/"),
                  std::string::npos);
      }
    } else {
      EXPECT_EQ(url,
                BDWDownloadFileTools::fileURLForPath(root + "/" + folder + "/" + c.playedFile));
      EXPECT_EQ(readFile(root + "/" + folder + "/" + c.playedFile), c.files[0].second);
    }
  }
  // Names that cannot be a task folder's.
  EXPECT_EQ(BDWDownloadOperation::recoverFinishedTask(""), nullptr);
  EXPECT_EQ(BDWDownloadOperation::recoverFinishedTask(".."), nullptr);
  EXPECT_EQ(BDWDownloadOperation::recoverFinishedTask("hls/../clip"), nullptr);
}

TEST_F(QueueTest, MergesTheOlderArchivesAndMovesFoldersOfTheOldRoot) {
  // A first launch has no archive to recover and writes none.
  EXPECT_TRUE(downloader().downloadingInfo().empty());
  EXPECT_FALSE(std::filesystem::exists(BDWDownloadAccount::archivePath()));
  VAZOdurovurez::resetShareDownloader();

  // Archives as older versions left them: the plain and the dotted one in Documents.
  std::string keyShared = BDWDownloadFileTools::keyForFileName("shared");
  archiveTasks(BDWDownloadAccount::legacyPlainArchivePath(),
               {{keyShared, taskValue("shared", "http://old/plain.mp4", 2)},
                {"k1", taskValue("only plain", "http://old/p.mp4", 3)},
                {"k2", taskValue("..", "http://old/evil.mp4", 3)},
                {"k3", taskValue("odd kind", "http://old/o.mp4", 3, "NSObject")}});
  archiveTasks(BDWDownloadAccount::legacyDottedArchivePath(),
               {{keyShared, taskValue("shared", "http://old/dotted.mp4", 2)},
                {"k4", taskValue("only dotted", "http://old/d.m3u8", 1,
                                 VAZOdurovurezM3u8Operation::kClassName)}});
  // The current archive, written by the previous run.
  archiveTasks(BDWDownloadAccount::archivePath(),
               {{keyShared, taskValue("shared", "http://new/current.mp4", 3)}});
  writeFile(BDWDownloadFileTools::old_saveFilePath() + "/only dotted/id0.ts", "segment");

  auto& downloads = downloader();
  const auto& info = downloads.downloadingInfo();
  ASSERT_EQ(info.size(), 4u);
  // A name that would be the root's parent as it is has a folder below the root.
  Task dots = downloads.operationWithName("..");
  ASSERT_TRUE(dots);
  EXPECT_EQ(dots->localFullPath(), root() + "/%..");
  EXPECT_EQ(info.at(keyShared)->urlStr(), "http://new/current.mp4");  // the current one wins
  EXPECT_TRUE(info.at(keyShared)->isCompletion());
  EXPECT_TRUE(downloads.operationWithName("only plain"));
  Task dotted = downloads.operationWithName("only dotted");
  ASSERT_TRUE(dotted);
  EXPECT_TRUE(std::dynamic_pointer_cast<VAZOdurovurezM3u8Operation>(dotted));
  EXPECT_TRUE(dotted->isPaused());
  EXPECT_FALSE(std::filesystem::exists(BDWDownloadAccount::legacyPlainArchivePath()));
  EXPECT_FALSE(std::filesystem::exists(BDWDownloadAccount::legacyDottedArchivePath()));
  ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(root() + "/only dotted/id0.ts"); }));
  EXPECT_EQ(readFile(root() + "/only dotted/id0.ts"), "segment");

  // A documents file holding no table is left alone.
  VAZOdurovurez::resetShareDownloader();
  writeFile(BDWDownloadAccount::legacyDottedArchivePath(), "not an archive");
  EXPECT_EQ(downloader().downloadingInfo().size(), 4u);
  EXPECT_TRUE(std::filesystem::exists(BDWDownloadAccount::legacyDottedArchivePath()));
}

}  // namespace
}  // namespace downloads_test
