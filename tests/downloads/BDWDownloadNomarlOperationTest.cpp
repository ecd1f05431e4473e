/*
 * Runs a plain download task against a scripted HTTP server and checks what is left on disk, how
 * the task ends and which requests it sent. A test scripts the server, makes a task wired to the
 * recorder, optionally seeds the temporary file and the version kept for it, and then runs the
 * task body. The checks read three places: the recorder's completions and progress, the server's
 * request log, and the files at the temporary and final paths. The log and the recorder outlive a
 * single run, so a test that runs several tasks resets them whenever its expectations cover one
 * run only. Files stay too, so tasks that must not meet each other's files get different names.
 */
#include "downloads/BDWDownloadNomarlOperation.h"

#include <atomic>
#include <functional>

#include "DownloadTestSupport.h"
#include "downloads/BDWDownloadFileTools.h"
#include "downloads/BDWDownloadTransfer.h"
#include "kit/core/Text.h"
#include "kit/net/Reachability.h"

namespace downloads_test {
namespace {

// Serves as both the task's URL path and the server's route. Its extension carries into the final
// file name: a task named "视频 一" is expected to end up in a file ending in .mp4.
constexpr const char* kPath = "/media/v.mp4";
// The case table spells this size out in literals such as "bytes=300000-" and "bytes
// 0-299999/300000", so a change here has to be made there as well.
constexpr size_t kSize = 300 * 1000;

class PlainDownloadTest : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    source = someBytes(kSize, 17);
  }

  // Every task made here has the same URL, and the name alone sets its files apart. Reusing a name
  // within a test would let the second task find the first one's final file and finish without a
  // request.
  std::shared_ptr<BDWDownloadNomarlOperation> makeTask(const std::string& name = "clip one") {
    return BDWDownloadNomarlOperation::initWithUrlStr(server.url(kPath), name, 0, std::nullopt,
                                                      recorder.progressBlock(),
                                                      recorder.completionBlock());
  }
  // The temporary name exists before the task has run, which lets tests seed this path ahead of
  // runBody.
  std::string tempPath(const Task& t) const {
    return t->localFullPath() + "/" + *t->tempFileName();
  }
  // The same final name is also the key under which the task keeps its validator, so a seeded
  // version must be stored under saveFileName and not under the temporary name.
  std::string savePath(const Task& t) const {
    return t->localFullPath() + "/" + *t->saveFileName();
  }
  // Lists the methods in order of arrival since the log was last cleared, across all tasks of the
  // test. A second task's requests are therefore appended to those of the first.
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (auto& r : server.requests()) out.push_back(r.method);
    return out;
  }

  ScriptedHttpServer server;
  std::string source;
  Recorder recorder;
};

// One run of the body against a scripted server, from a given temporary file.
struct TransferCase {
  const char* name;
  // Gets the source by reference, but the handlers it installs copy the bytes, because they run
  // after this call has returned.
  std::function<void(ScriptedHttpServer&, const std::string& source)> script;
  std::optional<std::string> seed;  // the temporary file before the run ("": none)
  // The version the seed was taken from, as a former run kept it; none: not kept.
  std::optional<BDWDownloadTransfer::Validator> kept;
  int64_t state;
  // Also picks the branch of checks: 0 expects the finished file, and anything else expects an
  // untouched temporary file and no final one.
  int64_t code;  // 0: success
  // The request line's range the transfer asked for, when it made one.
  std::optional<std::string> range;
};

TEST_F(PlainDownloadTest, TransfersKeepOnlyBytesThatBelongToTheFile) {
  // Differs from the source in content, so any of these bytes surviving in a finished file would
  // change its hash.
  std::string garbage = someBytes(100000, 99);
  // Only the length is known here. That is enough for the task to ask for a range: the seeded
  // cases that carry it expect a Range header, and the seeded case without it expects none.
  const BDWDownloadTransfer::Validator length{std::nullopt, std::nullopt, int64_t(kSize)};
  const TransferCase cases[] = {
      {"fresh",
       [](ScriptedHttpServer& s, const std::string& b) {
         s.setHandler("GET", kPath, [b](const RecordedRequest& r) { return fileReply(b, r); });
       },
       std::nullopt, std::nullopt, kBDWDownloadStateFinished, 0, std::nullopt},
      {"resume mid-file with 206",
       [](ScriptedHttpServer& s, const std::string& b) {
         // With 100000 of 300000 bytes on disk, the request asks for "bytes=100000-" and the
         // remaining 200000 bytes are appended.
         s.setHandler("GET", kPath, [b](const RecordedRequest& r) { return fileReply(b, r); });
       },
       source.substr(0, 100000), length, kBDWDownloadStateFinished, 0, "bytes=100000-"},
      {"a partial file of no known version starts again",
       [](ScriptedHttpServer& s, const std::string& b) {
         s.setHandler("GET", kPath, [b](const RecordedRequest& r) { return fileReply(b, r); });
       },
       garbage, std::nullopt, kBDWDownloadStateFinished, 0, std::nullopt},
      {"server ignores the range: the file starts again",
       [](ScriptedHttpServer& s, const std::string& b) {
         // The false makes the reply ignore the range and send the whole file. Appending it would
         // leave 100000 + 300000 = 400000 bytes, so the task has to drop what it had before
         // writing.
         s.setHandler("GET", kPath,
                      [b](const RecordedRequest& r) { return fileReply(b, r, false); });
       },
       garbage, length, kBDWDownloadStateFinished, 0, "bytes=100000-"},
      {"resume at the end: 416 is complete",
       [](ScriptedHttpServer& s, const std::string& b) {
         // Header-only requests refused, so the length is learnt from the transfer only.
         s.setHandler("GET", kPath, [b](const RecordedRequest& r) {
           // A handler registered for GET also receives the HEAD probe, which is why the method is
           // checked inside it.
           if (r.method == "HEAD") return ScriptedReply::text(405, "");
           return fileReply(b, r);
         });
       },
       source, length, kBDWDownloadStateFinished, 0, "bytes=300000-"},
      {"500 on the transfer writes nothing",
       [](ScriptedHttpServer& s, const std::string& b) {
         s.setHandler("GET", kPath, [b](const RecordedRequest& r) {
           if (r.method == "HEAD") return fileReply(b, r);
           // The error page has a body on purpose: if it were appended, the temporary file would
           // no longer equal its 1000 seeded bytes.
           return ScriptedReply::text(500, "<html>server error</html>", "text/html");
         });
       },
       source.substr(0, 1000), length, kBDWDownloadStatePaused, kBDWDownloadErrorNotFound,
       "bytes=1000-"},
      {"a 206 that starts elsewhere writes nothing",
       [](ScriptedHttpServer& s, const std::string& b) {
         s.setHandler("GET", kPath, [b](const RecordedRequest& r) {
           if (r.method == "HEAD") return fileReply(b, r);
           ScriptedReply reply = fileReply(b, r);
           // The request asks for byte 5000 onwards, but this reply starts at 0. Appending it
           // would put the file's first byte at offset 5000, so the mismatch has to be noticed
           // from the header before anything is written.
           reply.headers = {{"Content-Range", "bytes 0-299999/300000"}};
           reply.body = b;
           return reply;
         });
       },
       source.substr(0, 5000), length, kBDWDownloadStatePaused, kBDWDownloadErrorCancelled,
       "bytes=5000-"},
      {"416 before the end is no success",
       [](ScriptedHttpServer& s, const std::string& b) {
         s.setHandler("GET", kPath, [b](const RecordedRequest& r) {
           if (r.method == "HEAD") return ScriptedReply::text(405, "");
           ScriptedReply reply = ScriptedReply::text(416, "");
           // A 416 counts as complete only when the bytes on disk reach the end. Here 7000 bytes
           // are held, against a kept length of 300000 and a reported one of 999999.
           reply.headers = {{"Content-Range", "bytes */999999"}};
           return reply;
         });
       },
       source.substr(0, 7000), length, kBDWDownloadStatePaused, kBDWDownloadErrorNotFound,
       "bytes=7000-"},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    recorder = Recorder();
    std::string name = std::string("case ") + c.name;
    auto task = makeTask(name);
    c.script(server, source);
    std::string before = c.seed.value_or("");
    if (c.seed) writeFile(tempPath(task), *c.seed);
    // The seed and its version must both be in place before the body runs, since they decide
    // whether the first GET carries a range.
    if (c.kept) task->setValidator(*task->saveFileName(), *c.kept);
    runBody(task);

    EXPECT_EQ(task->state(), c.state);
    // Exactly one completion per run is the rule, and the assertion also guards the indexing
    // below.
    ASSERT_EQ(recorder.completions.size(), 1u);
    EXPECT_TRUE(recorder.completions[0].onMainThread);
    EXPECT_EQ(recorder.lastCode(), c.code);
    std::optional<std::string> askedRange;
    // The last GET wins, and one without the header sets the value back to empty. A run that asked
    // for a range and then began again whole would therefore show no range.
    for (auto& r : server.requests())
      if (r.method == "GET") askedRange = r.header("Range");
    EXPECT_EQ(askedRange, c.range);
    for (auto& r : server.requests())
      EXPECT_EQ(r.header("User-Agent"), BDWDownloadTransfer::kUserAgent);
    if (c.code == 0) {
      // Success gives the final file's URL, and the file is the source, byte for byte.
      EXPECT_EQ(recorder.completions[0].url, BDWDownloadFileTools::fileURLForPath(savePath(task)));
      // Comparing digests keeps a failure readable: it prints two hashes instead of 300000 bytes.
      EXPECT_EQ(sha256Hex(readFile(savePath(task))), sha256Hex(source));
      EXPECT_FALSE(std::filesystem::exists(tempPath(task)));
      EXPECT_EQ(task->completionPercent(), 1.0);
      EXPECT_EQ(task->fileSize(), double(kSize));
    } else {
      EXPECT_FALSE(recorder.completions[0].url);
      EXPECT_EQ(recorder.completions[0].error->domain, kBDWDownloadErrorDomain);
      EXPECT_EQ(readFile(tempPath(task)), before);  // nothing of the reply reached the file
      EXPECT_FALSE(std::filesystem::exists(savePath(task)));
    }
  }
}

TEST_F(PlainDownloadTest, AFileTheServerRefusesEndsAfterOneHeaderOnlyRequest) {
  auto task = makeTask();
  runBody(task);  // no route: 404
  EXPECT_EQ(task->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(recorder.lastCode(), kBDWDownloadErrorNotFound);
  EXPECT_EQ(recorder.completions.at(0).error->message, "网络文件不存在");
  // The refused probe is enough to end the task, so no GET follows it.
  EXPECT_EQ(methods(), std::vector<std::string>{"HEAD"});
}

TEST_F(PlainDownloadTest, AFinishedFileOrAWholeTemporaryFileNeedsNoTransfer) {
  server.setHandler("GET", kPath,
                    [this](const RecordedRequest& r) { return fileReply(source, r); });
  // The final file is there: finished without any request.
  auto done = makeTask("already here");
  // The content deliberately differs from the source. No version was kept for this task, so there
  // is nothing to measure the file against and its presence alone finishes the task.
  writeFile(savePath(done), "whatever was kept");
  runBody(done);
  EXPECT_EQ(done->state(), kBDWDownloadStateFinished);
  EXPECT_EQ(done->completionPercent(), 1.0);
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(recorder.completions.at(0).url, BDWDownloadFileTools::fileURLForPath(savePath(done)));

  // The temporary file holds the whole length the probe reports, of the version it was
  // taken from: renamed, no GET.
  recorder = Recorder();
  auto whole = makeTask("whole temp");
  writeFile(tempPath(whole), source);
  whole->setValidator(*whole->saveFileName(), {std::nullopt, std::nullopt, int64_t(kSize)});
  runBody(whole);
  EXPECT_EQ(whole->state(), kBDWDownloadStateFinished);
  // The log was still empty after the first task, so both HEAD requests belong to this one.
  EXPECT_EQ(methods(), (std::vector<std::string>{"HEAD", "HEAD"}));
  EXPECT_EQ(readFile(savePath(whole)), source);

  // The same length with no version to check it against: the whole file again.
  server.clearRequests();
  auto unknown = makeTask("whole temp of no known version");
  // Right length, wrong bytes: a check of the size alone would accept this file and rename it.
  writeFile(tempPath(unknown), someBytes(kSize, 98));
  runBody(unknown);
  EXPECT_EQ(unknown->state(), kBDWDownloadStateFinished);
  EXPECT_EQ(methods(), (std::vector<std::string>{"HEAD", "HEAD", "GET"}));
  EXPECT_FALSE(server.requests().back().header("Range"));
  EXPECT_EQ(sha256Hex(readFile(savePath(unknown))), sha256Hex(source));
}

TEST_F(PlainDownloadTest, AFinalNameThatCannotBeTakenIsAFailureNotASuccess) {
  server.setHandler("GET", kPath,
                    [this](const RecordedRequest& r) { return fileReply(source, r); });
  // A folder at the final name, which cannot be moved aside either: the name it would be kept
  // under is longer than a name may be.
  auto task = makeTask("taken" + std::string(BDWDownloadFileTools::kMaxNameBytes - 20, 'x'));
  // Writing a file below the final name turns that name into a non-empty folder, which a file
  // cannot replace by renaming. The task's name is 5 + (kMaxNameBytes - 20) bytes, 15 short of the
  // limit before any suffix, which leaves little room for a longer name to move the folder to.
  writeFile(savePath(task) + "/inside", "a folder stands at the final name");
  runBody(task);
  EXPECT_EQ(task->state(), kBDWDownloadStatePaused);
  ASSERT_EQ(recorder.completions.size(), 1u);
  EXPECT_FALSE(recorder.completions[0].url);
  EXPECT_EQ(recorder.lastCode(), kBDWDownloadErrorLocalFile);
  EXPECT_EQ(readFile(tempPath(task)), source);  // the downloaded bytes stay
}

TEST_F(PlainDownloadTest, ADroppedConnectionKeepsWhatArrivedAndTheResumedCopyCompletesIt) {
  std::atomic<int> gets{0};
  server.setHandler("GET", kPath, [this, &gets](const RecordedRequest& r) {
    // The method is tested first, so a HEAD probe does not use up the count and the cut falls on
    // the first GET.
    if (r.method == "GET" && gets++ == 0) {
      ScriptedReply cut = fileReply(source, r);
      cut.action = ScriptedReply::Action::Drop;
      cut.partialBody = 120000;
      return cut;
    }
    return fileReply(source, r);
  });
  auto task = makeTask();
  runBody(task);
  EXPECT_EQ(task->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(recorder.lastCode(), kBDWDownloadErrorCancelled);
  std::string kept = readFile(tempPath(task));
  // The server sends 120000 bytes before dropping the connection, but the client may have stored
  // fewer by then, so only bounds are checked and later expectations use the size actually kept.
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LE(kept.size(), 120000u);
  EXPECT_EQ(kept, source.substr(0, kept.size()));

  recorder = Recorder();
  // Resuming does not restart the old object. It returns a new task with the same key and retires
  // the old one as finished, so the new task is the one to run.
  Task fresh = task->resume();
  EXPECT_EQ(task->state(), kBDWDownloadStateFinished);  // retired
  EXPECT_EQ(fresh->state(), kBDWDownloadStateReady);
  EXPECT_EQ(fresh->key(), task->key());
  runBody(fresh);
  EXPECT_EQ(fresh->state(), kBDWDownloadStateFinished);
  EXPECT_EQ(sha256Hex(readFile(savePath(fresh))), sha256Hex(source));
  EXPECT_EQ(server.requests().back().header("Range"), "bytes=" + std::to_string(kept.size()) + "-");
  // Progress counts the whole file on disk, so it starts past what was kept.
  for (double p : recorder.progress) EXPECT_GE(p, double(kept.size()) / double(kSize) - 1e-6);
}

TEST_F(PlainDownloadTest, APauseStopsTheTransferAndNothingIsWrittenAfterIt) {
  server.setHandler("GET", kPath, [this](const RecordedRequest& r) {
    ScriptedReply reply = fileReply(source, r);
    if (r.method == "GET") {
      reply.action = ScriptedReply::Action::Stall;  // then nothing more until the server stops
      reply.partialBody = 50000;
    }
    return reply;
  });
  auto task = makeTask();
  // start() does not return until the transfer ends, so it gets its own thread while this one
  // waits for progress and then pauses the task.
  std::thread body([task] { task->start(); });
  // What has arrived is reported as the share of the whole file.
  const double arrived = 50000.0 / kSize;
  ASSERT_TRUE(spinUntil([&] {
    // Waits for all 50000 bytes, since the exact file check below depends on it. The share is one
    // sixth, which has no exact binary form, so both sides are narrowed to float before they are
    // compared.
    return !recorder.progress.empty() && float(recorder.progress.back()) == float(arrived);
  }));
  task->paused();
  body.join();  // the transfer ends at once, without waiting for data or the low-speed limit
  // The completion may arrive after the body has returned, so joining the thread is not enough to
  // read it.
  spinUntil([&] { return !recorder.completions.empty(); });
  EXPECT_EQ(task->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(recorder.lastCode(), kBDWDownloadErrorCancelled);
  EXPECT_EQ(recorder.completions.at(0).error->message, "已取消");
  EXPECT_EQ(readFile(tempPath(task)), source.substr(0, 50000));
  server.stop();
}

TEST_F(PlainDownloadTest, AWifiOnlyTaskOnCellularStopsAtItsFirstChunk) {
  server.setHandler("GET", kPath,
                    [this](const RecordedRequest& r) { return fileReply(source, r); });
  // Set before the task is made, and followed by a barrier, so that the task already sees the
  // cellular network when its status is read.
  kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWWAN);
  ASSERT_TRUE(kit::testing::mainQueueBarrier());  // the tasks hear the change
  auto task = makeTask();
  EXPECT_EQ(task->networkstatus(), 1);
  task->setOnlyUseWifi(true);
  runBody(task);
  EXPECT_EQ(task->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(recorder.lastCode(), kBDWDownloadErrorCancelled);
  EXPECT_EQ(fileSizeOf(tempPath(task)), 0u);

  // Without the rule the same network downloads.
  recorder = Recorder();
  // The cellular override is still in force here, so the only difference from the first task is
  // the Wi-Fi rule, which is left at its default.
  auto unlimited = makeTask("clip two");
  runBody(unlimited);
  EXPECT_EQ(unlimited->state(), kBDWDownloadStateFinished);
}

TEST_F(PlainDownloadTest, ADiskThatTakesNoMoreKeepsWhatWasWrittenAndSaysSo) {
  server.setHandler("GET", kPath,
                    [this](const RecordedRequest& r) { return fileReply(source, r); });
  auto task = makeTask();
  constexpr rlim_t kLimit = 100000;
  {
    // The inner scope lifts the limit before the checks and the resume, which still has 200000
    // bytes to write.
    FileSizeLimit limit(kLimit);
    runBody(task);
  }

  EXPECT_EQ(task->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(recorder.lastCode(), kBDWDownloadErrorNoSpace);
  EXPECT_EQ(recorder.completions.at(0).error->message, "空间不足");
  EXPECT_TRUE(task->isCurlError());
  // Nothing lost: every byte that reached the disk is the source's, and a resume goes on.
  EXPECT_EQ(readFile(tempPath(task)), source.substr(0, kLimit));
  Task fresh = task->resume();
  runBody(fresh);
  EXPECT_EQ(fresh->state(), kBDWDownloadStateFinished);
  EXPECT_EQ(sha256Hex(readFile(savePath(fresh))), sha256Hex(source));
}

TEST_F(PlainDownloadTest, GivesItsLocalPlayUrlOnlyWhenFinishedAndPresent) {
  server.setHandler("GET", kPath,
                    [this](const RecordedRequest& r) { return fileReply(source, r); });
  auto task = makeTask("视频 一");
  std::optional<kit::Error> error;
  EXPECT_FALSE(task->locaPlayUrlStrWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, -1);
  // Searching backwards from position 0 and expecting 0 tests for a prefix, so the rest of the
  // message is left open.
  EXPECT_EQ(error->message.rfind("视频 一任务本身未完成\n", 0), 0u);

  runBody(task);
  // Clears the earlier refusal, so that the check below proves a successful call leaves the error
  // empty.
  error.reset();
  auto url = task->locaPlayUrlStrWithError(&error);
  ASSERT_TRUE(url);
  EXPECT_FALSE(error);
  EXPECT_EQ(*url,
            "file://" +
                kit::percentEncode(task->localFullPath(), kit::PercentAllowed::URLPathAllowed) +
                "/%E8%A7%86%E9%A2%91%20%E4%B8%80.mp4");

  // An emptied folder: the play URL is refused.
  std::filesystem::remove(savePath(task));
  // The task is still the finished one from above, so this refusal comes from looking for the file
  // at the time of the call and not from the state alone.
  EXPECT_FALSE(task->locaPlayUrlStrWithError(&error));
  EXPECT_EQ(error->message.rfind("本地文件被删除,--记录保存路径" + task->localFullPath(), 0), 0u);
}

TEST_F(PlainDownloadTest, AResumeContinuesOnlyTheVersionThePartialFileWasTakenFrom) {
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE(c.name);
    // The handler shares this object, so replacing its contents later changes what the server
    // sends without installing a new handler.
    auto file = std::make_shared<VersionedFile>(
        VersionedFile{someBytes(kSize, 21), "v1", "Mon, 01 Jan 2024 08:00:00 GMT"});
    auto gets = std::make_shared<std::atomic<int>>(0);
    server.setHandler("GET", kPath, [file, gets, v = c.versioning](const RecordedRequest& r) {
      ScriptedReply reply = versionedReply(*file, v, r);
      if (r.method == "GET" && (*gets)++ == 0) {
        reply.action = ScriptedReply::Action::Drop;  // the first run ends part way
        reply.partialBody = 100000;
      }
      return reply;
    });
    recorder = Recorder();
    auto task = makeTask(std::string("versions ") + c.name);
    runBody(task);
    ASSERT_EQ(task->state(), kBDWDownloadStatePaused);
    std::string kept = readFile(tempPath(task));
    // The kept part must be neither empty nor whole, or the second run would have nothing to
    // resume.
    ASSERT_GT(kept.size(), 0u);
    ASSERT_LT(kept.size(), kSize);

    // Without version headers only the length can reveal a change, so that case grows to 300999
    // bytes. The other kinds keep 300000, which leaves the headers as the only sign.
    if (c.changed)
      *file = VersionedFile{someBytes(c.versioning == Versioning::None ? kSize + 999 : kSize, 22),
                            "v2", "Tue, 02 Jan 2024 09:30:00 GMT"};
    server.clearRequests();
    recorder = Recorder();
    Task fresh = restartedCopy(task, recorder);
    ASSERT_TRUE(fresh);
    runBody(fresh);
    ASSERT_EQ(fresh->state(), kBDWDownloadStateFinished) << recorder.lastCode();
    // Compares with the file as the server now has it, so old bytes joined to a changed version
    // would fail here.
    EXPECT_EQ(sha256Hex(readFile(savePath(fresh))), sha256Hex(file->bytes));

    std::vector<RecordedRequest> transfers;
    for (auto& r : server.requests())
      if (r.method == "GET") transfers.push_back(r);
    ASSERT_FALSE(transfers.empty());
    // The resumed request names the version it continues.
    std::optional<std::string> ifRange;
    // The expected value is the first version's, even when the server already holds the second.
    // Kinds matched by neither line expect no If-Range header at all.
    if (c.versioning == Versioning::StrongETag) ifRange = "\"v1\"";
    if (c.versioning == Versioning::LastModifiedOnly) ifRange = "Mon, 01 Jan 2024 08:00:00 GMT";
    EXPECT_EQ(transfers[0].header("Range"), "bytes=" + std::to_string(kept.size()) + "-");
    EXPECT_EQ(transfers[0].header("If-Range"), ifRange);
    if (!c.changed) {
      EXPECT_EQ(transfers.size(), 1u);  // only the missing bytes
    } else if (c.versioning == Versioning::None) {
      // The 206 of another length is not written; the file is asked for again, whole.
      ASSERT_EQ(transfers.size(), 2u);
      EXPECT_FALSE(transfers[1].header("Range"));
    }
  }
}

TEST_F(PlainDownloadTest, AFinalFileShorterThanItsVersionIsDownloadedAgain) {
  server.setHandler("GET", kPath,
                    [this](const RecordedRequest& r) { return fileReply(source, r); });
  auto task = makeTask();
  runBody(task);
  ASSERT_EQ(task->state(), kBDWDownloadStateFinished);
  EXPECT_EQ(task->validatorFor(*task->saveFileName()).length, int64_t(kSize));
  // The task is encoded once and decoded twice. The archive stays the same, so the different
  // outcomes below come only from the file on disk.
  kit::Coder coder(task->className());
  task->encode(coder);

  // Whole: it comes back finished.
  auto whole = BDWDownloadOperation::initWithCoder(coder);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->state(), kBDWDownloadStateFinished);

  // Cut short (a crash before the data reached the disk): paused, and downloaded again.
  std::filesystem::resize_file(savePath(task), 4096);
  auto cut = BDWDownloadOperation::initWithCoder(coder);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->state(), kBDWDownloadStatePaused);
  // The 4096 bytes left at the final name do not count as progress.
  EXPECT_EQ(cut->completionPercent(), 0);
  server.clearRequests();
  recorder = Recorder();
  Task fresh = cut->resume();
  fresh->setCompletionBlock(recorder.completionBlock());
  runBody(fresh);
  ASSERT_EQ(fresh->state(), kBDWDownloadStateFinished);
  EXPECT_EQ(sha256Hex(readFile(savePath(fresh))), sha256Hex(source));
  EXPECT_EQ(methods(), (std::vector<std::string>{"HEAD", "HEAD", "GET"}));
  // The short file is not treated as a partial download either: the whole file is requested.
  EXPECT_FALSE(server.requests().back().header("Range"));
}

TEST_F(PlainDownloadTest, AnArchiveOfTheEarlierVersionLoadsAndCannotVouchForItsPartialFile) {
  auto gets = std::make_shared<std::atomic<int>>(0);
  server.setHandler("GET", kPath, [this, gets](const RecordedRequest& r) {
    ScriptedReply reply = fileReply(source, r);
    if (r.method == "GET" && (*gets)++ == 0) {
      reply.action = ScriptedReply::Action::Drop;
      reply.partialBody = 100000;
    }
    return reply;
  });
  auto task = makeTask("from an earlier version");
  runBody(task);
  // Without a partial file on disk, the download from the start checked below would prove nothing.
  ASSERT_GT(fileSizeOf(tempPath(task)), 0u);

  // The archive as the earlier version wrote it: the same keys, without the kept version.
  kit::Coder current(task->className());
  task->encode(current);
  kit::Coder earlier(task->className());
  // Copies every field except those whose key begins with "validator".
  for (const auto& [key, value] : current.fields())
    if (key.rfind("validator", 0) != 0) earlier.encodeValue(key, value);
  // These checks guard the filter above: if the keys were renamed, it would remove nothing and the
  // test would no longer cover an archive without a version.
  ASSERT_TRUE(current.containsValueForKey(BDWDownloadOperation::kValidatorFileKey));
  ASSERT_TRUE(current.containsValueForKey(BDWDownloadOperation::kValidatorLengthKey));
  ASSERT_FALSE(earlier.containsValueForKey(BDWDownloadOperation::kValidatorFileKey));

  auto decoded = BDWDownloadOperation::initWithCoder(earlier);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->state(), kBDWDownloadStatePaused);
  EXPECT_EQ(decoded->fileName(), "from an earlier version");
  EXPECT_EQ(decoded->saveFileName(), task->saveFileName());
  EXPECT_TRUE(decoded->validatorFor(*task->saveFileName()).empty());

  // Its partial file cannot be checked against anything: the file is downloaded again.
  server.clearRequests();
  recorder = Recorder();
  Task fresh = decoded->resume();
  fresh->setCompletionBlock(recorder.completionBlock());
  runBody(fresh);
  ASSERT_EQ(fresh->state(), kBDWDownloadStateFinished);
  EXPECT_EQ(sha256Hex(readFile(savePath(fresh))), sha256Hex(source));
  EXPECT_FALSE(server.requests().back().header("Range"));

  // A finished task of that archive keeps its file: there is no length to compare it with.
  std::filesystem::resize_file(savePath(fresh), 10);
  // Overwrites the paused state in the same archive, so the decoded task claims to be finished
  // while its final file is the shortened one.
  earlier.encodeInt("state", kBDWDownloadStateFinished);
  auto finished = BDWDownloadOperation::initWithCoder(earlier);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->state(), kBDWDownloadStateFinished);
}

}  // namespace
}  // namespace downloads_test
