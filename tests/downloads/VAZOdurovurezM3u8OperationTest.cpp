/*
 * Checks the m3u8 download operation from playlist text up to a stream that really plays. The
 * first tests feed text to the parser and to the writer of the local playlist; the later ones run
 * whole tasks against a scripted HTTP server and compare state, completions, files and requests. A
 * task keeps segment N as idN.ts, an unfinished one as idN.ts.tmp, and its playlist as
 * movie.m3u8.tmp until the finish moves it to movie.m3u8. Tests that run a task more than once
 * start a new Recorder or clear the recorded requests in between, so that each run is judged
 * alone.
 */
#include "downloads/VAZOdurovurezM3u8Operation.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "DownloadTestSupport.h"
#include "downloads/BDWDownloadTransfer.h"
#include "kit/net/FileServer.h"

namespace downloads_test {
namespace {

using Playlist = VAZOdurovurezM3u8Operation::Playlist;

// One playlist text with what must come of it. With a non-zero errorCode the last three fields are
// not looked at, because the loop moves on to the next case first.
struct ParseCase {
  const char* name;
  std::string text;
  std::string base;
  int64_t errorCode;  // 0: parses
  // Duration in seconds and absolute URL, in playlist order.
  std::vector<std::pair<double, std::string>> segments;
  // The lines kept from before the first #EXTINF, each ended by a bare line feed.
  std::string header;
  // What follows the last segment. A missing final line feed stays missing, and a playlist that
  // stops at its last segment has an empty footer.
  std::string footer;
};

// The two halves of a segment entry are treated differently: a URI line without its #EXTINF is
// dropped, while an #EXTINF without its URI line fails the whole playlist. Bytes outside ASCII are
// likewise encoded in a path but refused in a host.
TEST(M3u8Playlist, ParsesMediaPlaylistsLineByLine) {
  // A port and two folders let each kind of reference show its own result: seg0.ts stays in /p/q/,
  // ../r/seg1.ts becomes /p/r/seg1.ts, /abs/seg2.ts keeps only the host and port, and
  // //other:90/seg3.ts keeps only the scheme.
  const std::string base = "http://h:81/p/q/list.m3u8";
  const ParseCase cases[] = {
      {"header with commas, a title after the duration",
       "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-KEY:METHOD=NONE,URI=\"k,1\"\n#EXTINF:4.5,a title, with "
       "comma\n"
       "http://cdn/a.ts\n#EXT-X-ENDLIST\n",
       base,
       0,
       {{4.5, "http://cdn/a.ts"}},
       "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-KEY:METHOD=NONE,URI=\"k,1\"\n",
       "#EXT-X-ENDLIST\n"},
      {"carriage returns are not kept",
       "#EXTM3U\r\n#EXT-X-TARGETDURATION:10\r\n#EXTINF:10,\r\nhttp://cdn/a.ts\r\n#EXTINF:9,\r\n"
       "http://cdn/b.ts\r\n#EXT-X-ENDLIST\r\n",
       base,
       0,
       {{10, "http://cdn/a.ts"}, {9, "http://cdn/b.ts"}},
       "#EXTM3U\n#EXT-X-TARGETDURATION:10\n",
       "#EXT-X-ENDLIST\n"},
      {"relative references",
       "#EXTM3U\n#EXTINF:1,\nseg0.ts\n#EXTINF:1,\n../r/seg1.ts\n#EXTINF:1,\n/abs/seg2.ts?x=1\n"
       "#EXTINF:1,\n//other:90/seg3.ts\n",
       base,
       0,
       {{1, "http://h:81/p/q/seg0.ts"},
        {1, "http://h:81/p/r/seg1.ts"},
        {1, "http://h:81/abs/seg2.ts?x=1"},
        {1, "http://other:90/seg3.ts"}},
       "#EXTM3U\n",
       ""},
      {"escapes are kept, other bytes encoded once",
       "#EXTINF:2,\nseg%20one.ts\n#EXTINF:2,\nseg "
       "two.ts\n#EXTINF:2,\n视频.ts\n#EXTINF:2,\n50%.ts\n",
       base,
       0,
       {{2, "http://h:81/p/q/seg%20one.ts"},
        {2, "http://h:81/p/q/seg%20two.ts"},
        {2, "http://h:81/p/q/%E8%A7%86%E9%A2%91.ts"},
        {2, "http://h:81/p/q/50%25.ts"}},
       "",
       ""},
      {"tags between segments are dropped, blank lines before the footer skipped",
       "#EXTM3U\n#EXTINF:3\nhttp://cdn/a.ts\n#EXT-X-DISCONTINUITY\n# a comment\n#EXTINF:4.25,\n\n"
       "http://cdn/b.ts\n\n\n#EXT-X-ENDLIST",
       base,
       0,
       {{3, "http://cdn/a.ts"}, {4.25, "http://cdn/b.ts"}},
       "#EXTM3U\n",
       "#EXT-X-ENDLIST"},
      {"a master playlist",
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow/index.m3u8\n",
       base,
       kBDWDownloadErrorMasterPlaylist,
       {},
       "",
       ""},
      {"no #EXTINF and no segment",
       "#EXTM3U\n#EXT-X-ENDLIST\n",
       base,
       kBDWDownloadErrorNoSegments,
       {},
       "",
       ""},
      {"segments without #EXTINF",
       "#EXTM3U\nseg0.ts\nseg1.ts\n",
       base,
       kBDWDownloadErrorNoSegments,
       {},
       "",
       ""},
      {"a URI line before any #EXTINF is no segment and leaves the header",
       "#EXTM3U\nstray.ts\n#EXT-X-VERSION:3\n  also-stray.ts \n\n#EXTINF:1,\na.ts\n",
       base,
       0,
       {{1, "http://h:81/p/q/a.ts"}},
       "#EXTM3U\n#EXT-X-VERSION:3\n\n",
       ""},
      {"URI lines without their #EXTINF between and after segments are dropped",
       "#EXTM3U\n#EXTINF:1,\na.ts\nb.ts\n#EXTINF:2,\nc.ts\nd.ts\n#EXT-X-ENDLIST\ne.ts\n",
       base,
       0,
       {{1, "http://h:81/p/q/a.ts"}, {2, "http://h:81/p/q/c.ts"}},
       "#EXTM3U\n",
       "#EXT-X-ENDLIST\n"},
      {"non-ASCII and control bytes in a path are encoded",
       "#EXTINF:1,\nhttp://cdn/视\x01\x7F/a b.ts\n",
       base,
       0,
       {{1, "http://cdn/%E8%A7%86%01%7F/a%20b.ts"}},
       "",
       ""},
      {"a host with a control byte",
       "#EXTINF:1,\nhttp://cd\x7Fn/a.ts\n",
       base,
       kBDWDownloadErrorBadSegmentUrl,
       {},
       "",
       ""},
      {"an escaped control byte in a host",
       "#EXTINF:1,\nhttp://cd%01n/a.ts\n",
       base,
       kBDWDownloadErrorBadSegmentUrl,
       {},
       "",
       ""},
      {"a host with a space",
       "#EXTINF:1,\nhttp://c dn/a.ts\n",
       base,
       kBDWDownloadErrorBadSegmentUrl,
       {},
       "",
       ""},
      {"a host with non-ASCII letters",
       "#EXTINF:1,\nhttp://视频.example/a.ts\n",
       base,
       kBDWDownloadErrorBadSegmentUrl,
       {},
       "",
       ""},
      {"a host with escaped non-ASCII letters",
       "#EXTINF:1,\nhttp://%E8%A7%86.example/a.ts\n",
       base,
       kBDWDownloadErrorBadSegmentUrl,
       {},
       "",
       ""},
      {"a host with an escaped no-break space, the segment after a good one",
       "#EXTINF:1,\na.ts\n#EXTINF:1,\nhttp://cdn%C2%A0x/b.ts\n",
       base,
       kBDWDownloadErrorBadSegmentUrl,
       {},
       "",
       ""},
      {"a scheme the transfers do not fetch",
       "#EXTINF:1,\nfile:///etc/passwd\n",
       base,
       kBDWDownloadErrorBadSegmentUrl,
       {},
       "",
       ""},
      {"an #EXTINF without its segment",
       "#EXTM3U\n#EXTINF:1,\na.ts\n#EXTINF:1,\n#EXT-X-ENDLIST\n",
       base,
       kBDWDownloadErrorBadPlaylist,
       {},
       "",
       ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Error error;
    auto playlist = VAZOdurovurezM3u8Operation::parsePlaylist(c.text, c.base, &error);
    // On failure the result is empty and the error is filled in; on success the result holds the
    // header, the segments and the footer.
    if (c.errorCode) {
      EXPECT_FALSE(playlist);
      EXPECT_EQ(error.code, c.errorCode);
      EXPECT_EQ(error.domain, kBDWDownloadErrorDomain);
      EXPECT_FALSE(error.message.empty());
      continue;
    }
    ASSERT_TRUE(playlist) << error.message;
    // Fatal on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(playlist->segments.size(), c.segments.size());
    for (size_t i = 0; i < c.segments.size(); ++i) {
      // Indexes count kept segments, not URI lines. In the case with a.ts, b.ts, c.ts and d.ts,
      // b.ts is dropped and c.ts gets index 1. The index later names the file, so a gap here would
      // be a gap among the idN.ts files.
      EXPECT_EQ(playlist->segments[i]->index(), int64_t(i));
      // The duration passes through a float on its way, so the expected number is narrowed the
      // same way before it is compared.
      EXPECT_DOUBLE_EQ(playlist->segments[i]->duration(), double(float(c.segments[i].first)));
      EXPECT_EQ(playlist->segments[i]->url(), c.segments[i].second);
    }
    EXPECT_EQ(playlist->header, c.header);
    EXPECT_EQ(playlist->footer, c.footer);
  }
}

TEST(M3u8Playlist, WritesTheLocalPlaylistByteForByte) {
  auto playlist = VAZOdurovurezM3u8Operation::parsePlaylist(
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:9.97,\nhttp://cdn/x/a.ts\n"
      "#EXTINF:10,\nhttp://cdn/x/b.ts\n#EXT-X-ENDLIST\n",
      "http://cdn/x/list.m3u8");
  ASSERT_TRUE(playlist);
  // Header and footer are copied as they are, and each segment URL is replaced by a loopback URL
  // built from the port, the folder and the index. The float nearest 9.97 is off by less than half
  // a millionth, so six decimals still print 9.970000.
  EXPECT_EQ(VAZOdurovurezM3u8Operation::localPlaylistText(*playlist, "abc", 54321),
            "#EXTM3U\n"
            "#EXT-X-VERSION:3\n"
            "#EXT-X-TARGETDURATION:10\n"
            "#EXTINF:9.970000,\n"
            "http://127.0.0.1:54321/abc/id0.ts\n"
            "#EXTINF:10.000000,\n"
            "http://127.0.0.1:54321/abc/id1.ts\n"
            "#EXT-X-ENDLIST\n");
  // The folder name is one path segment of the URLs.
  std::string text = VAZOdurovurezM3u8Operation::localPlaylistText(*playlist, "a b/?#%", 7);
  // Left bare, the slash would add a folder level, and the question mark or the hash would end the
  // path before id1.ts. The percent sign becomes %25, so that decoding gives the folder name back.
  // Port 7 shows that the port comes from the argument.
  EXPECT_NE(text.find("http://127.0.0.1:7/a%20b%2F%3F%23%25/id1.ts\n"), std::string::npos);
}

// Serves a playlist with its segments and makes tasks that report to `recorder`. The element
// segments[i] holds the bytes that /hls/s<i>.ts sends and that id<i>.ts must hold in the end.
class HlsDownloadTest : public DownloadTest {
 protected:
  // A playlist of `count` synthetic segments under /hls/.
  void serveSegments(size_t count, size_t size = 20000) {
    std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n";
    for (size_t i = 0; i < count; ++i) {
      // Appended, while the routes are numbered from 0 at each call. A second call within one test
      // needs segments.clear() first, or segments[i] no longer matches /hls/s<i>.ts.
      segments.push_back(someBytes(size, unsigned(100 + i)));
      std::string path = "/hls/s" + std::to_string(i) + ".ts";
      // The handler owns a copy of the bytes, so it stays valid when the vector grows or is
      // cleared. A handler set for GET is also asked for HEAD requests.
      server.setHandler("GET", path, [bytes = segments.back()](const RecordedRequest& r) {
        return fileReply(bytes, r);
      });
      // A relative URI, which the task has to resolve against the playlist's own URL.
      playlist += "#EXTINF:2.000,\ns" + std::to_string(i) + ".ts\n";
    }
    playlist += "#EXT-X-ENDLIST\n";
    server.setDefault("GET", "/hls/list.m3u8", ScriptedReply::text(200, playlist));
  }
  // The URL contains the server's actual port, and the name also becomes the task's folder, so two
  // tasks of one test need different names to stay apart on disk.
  std::shared_ptr<VAZOdurovurezM3u8Operation> makeTask(const std::string& name,
                                                       const std::string& path = "/hls/list.m3u8") {
    return VAZOdurovurezM3u8Operation::initWithUrlStr(server.url(path), name, 0, std::nullopt,
                                                      recorder.progressBlock(),
                                                      recorder.completionBlock());
  }
  // The requests as "METHOD path", followed by the Range header if there is one, for example "GET
  // /hls/s2.ts bytes=1000-". One comparison then checks order, resume offsets and the absence of
  // other requests.
  std::vector<std::string> requested() const {
    std::vector<std::string> out;
    for (auto& r : server.requests())
      out.push_back(r.method + " " + r.path + (r.header("Range") ? " " + *r.header("Range") : ""));
    return out;
  }

  ScriptedHttpServer server;
  std::vector<std::string> segments;
  Recorder recorder;
};

TEST_F(HlsDownloadTest, DownloadsEverySegmentAndWritesThePlaylistThatPlaysThem) {
  serveSegments(3);
  auto task = makeTask("abc");
  runBody(task);
  ASSERT_EQ(task->state(), kBDWDownloadStateFinished);
  ASSERT_EQ(recorder.completions.size(), 1u);
  std::string folder = task->localFullPath();
  // The completion hands over a file URL, whereas the play URL asked for further down is an http
  // address on the loopback host.
  EXPECT_EQ(recorder.completions[0].url,
            BDWDownloadFileTools::fileURLForPath(folder + "/movie.m3u8"));
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(readFile(folder + "/id" + std::to_string(i) + ".ts"), segments[i]);
  EXPECT_EQ(readFile(folder + "/movie.m3u8"),
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
            "#EXTINF:2.000000,\nhttp://127.0.0.1:54321/abc/id0.ts\n"
            "#EXTINF:2.000000,\nhttp://127.0.0.1:54321/abc/id1.ts\n"
            "#EXTINF:2.000000,\nhttp://127.0.0.1:54321/abc/id2.ts\n#EXT-X-ENDLIST\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "/movie.m3u8.tmp"));
  EXPECT_EQ(task->totalTsCount(), 3);
  // After the last segment the index is one past the end: 3, though the files stop at id2.ts.
  EXPECT_EQ(task->currentDownloadTsIndex(), 3);
  EXPECT_EQ(task->locaPlayUrlStrWithError(nullptr), "http://127.0.0.1:54321/abc/movie.m3u8");
  for (auto& r : server.requests())
    EXPECT_EQ(r.header("User-Agent"), BDWDownloadTransfer::kUserAgent);
  // Progress is never reported as 0, and never above 1.
  for (double p : recorder.progress) EXPECT_TRUE(p > 0 && p <= 1) << p;
}

// A state archive may be saved at any moment, and the process may die right after it: when
// the task is seen finished, its playlist is already in place.
TEST_F(HlsDownloadTest, IsSeenFinishedOnlyOnceItsPlaylistIsInPlace) {
  serveSegments(2);
  // A task can finish in two ways, after its transfers or at once when nothing is left to fetch;
  // the order of rename and state change has to hold for both.
  for (bool segmentsOnDisk : {false, true}) {
    SCOPED_TRACE(segmentsOnDisk ? "segments on disk already" : "segments downloaded");
    recorder = Recorder();
    auto task = makeTask(segmentsOnDisk ? "order on disk" : "order");
    std::string folder = task->localFullPath();
    if (segmentsOnDisk)
      for (size_t i = 0; i < 2; ++i)
        writeFile(folder + "/id" + std::to_string(i) + ".ts", segments[i]);
    std::vector<std::pair<bool, bool>> seen;  // (playlist, playlist aside) when seen finished
    std::optional<kit::Coder> archive;
    task->addStateObserver([&](BDWDownloadOperation& t, const std::string& key, bool prior) {
      // Calls flagged as prior and those for other keys are passed over, so that `seen` gets an
      // entry only for the finish itself.
      if (prior || key != "isFinished") return;
      seen.emplace_back(std::filesystem::exists(folder + "/movie.m3u8"),
                        std::filesystem::exists(folder + "/movie.m3u8.tmp"));
      // Encoded inside the observer, so the archive holds the task exactly as it was at that
      // moment. After runBody() it would only show the settled state.
      archive.emplace(t.className());
      t.encode(*archive);
    });
    runBody(task);
    ASSERT_EQ(task->state(), kBDWDownloadStateFinished);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].first);
    // The aside file must be gone as well, which shows that the rename came before the state
    // change.
    EXPECT_FALSE(seen[0].second);
    // The archive of that moment, as the next run finds it.
    ASSERT_TRUE(archive);
    auto restored = BDWDownloadOperation::initWithCoder(*archive);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->state(), kBDWDownloadStateFinished);
    // The folder name is encoded as in the playlist's own URLs: "order on disk" appears as
    // order%20on%20disk.
    EXPECT_EQ(restored->locaPlayUrlStrWithError(nullptr),
              "http://127.0.0.1:54321/" +
                  BDWDownloadFileTools::encodePathSegment(*task->folderName()) + "/movie.m3u8");
  }
}

struct RestoreCase {
  const char* name;
  bool playlistAside;     // movie.m3u8.tmp as the body left it
  size_t segmentsOnDisk;  // of 3
  bool repaired;          // finished as restored; else paused and downloaded again
};

// A finished task in an archive whose playlist never reached its place (the finish died before
// its rename): put in place from what is on disk, or downloaded again.
TEST_F(HlsDownloadTest, ARestoredFinishedTaskWithoutItsPlaylistIsRepairedOrDownloadedAgain) {
  serveSegments(3);
  // Repair needs both the playlist aside and all three segments. If either is incomplete, the task
  // comes back paused at 0 percent.
  const RestoreCase cases[] = {
      {"the playlist aside and every segment", true, 3, true},
      {"no playlist aside", false, 3, false},
      {"the playlist aside, a segment missing", true, 2, false},
  };
  int n = 0;
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder = Recorder();
    // The counter gives each case its own folder, so files left by one case cannot complete the
    // next.
    auto task = makeTask("restored " + std::to_string(n++));
    std::string folder = task->localFullPath();
    // This text only has to yield three segments, whose local names are id0.ts to id2.ts. Nothing
    // fetches a.ts, b.ts or c.ts: the repaired case uses the file aside, and the others load the
    // server's own list again.
    auto playlist = VAZOdurovurezM3u8Operation::parsePlaylist(
        "#EXTM3U\n#EXTINF:2,\na.ts\n#EXTINF:2,\nb.ts\n#EXTINF:2,\nc.ts\n",
        server.url("/hls/list.m3u8"));
    ASSERT_TRUE(playlist);
    std::string aside =
        VAZOdurovurezM3u8Operation::localPlaylistText(*playlist, *task->folderName(), 54321);
    if (c.playlistAside) writeFile(folder + "/movie.m3u8.tmp", aside);
    for (size_t i = 0; i < c.segmentsOnDisk; ++i)
      writeFile(folder + "/id" + std::to_string(i) + ".ts", segments[i]);
    // No validator is set for these bytes, so where id2.ts is missing they cannot be continued and
    // the segment is fetched from its start.
    writeFile(folder + "/id2.ts.tmp", "partial");

    // The archive a killed finish left: state 3, and no movie.m3u8.
    kit::Coder archive(task->className());
    task->encode(archive);
    // Written after encode(), so that these values stand in place of those of a task that never
    // ran.
    archive.encodeInt("state", kBDWDownloadStateFinished);
    archive.encodeDouble("completionPercent", 1.0);
    auto restored = BDWDownloadOperation::initWithCoder(archive);
    ASSERT_TRUE(restored);
    if (c.repaired) {
      EXPECT_EQ(restored->state(), kBDWDownloadStateFinished);
      // Identical to the file aside: the repair moves it into place and needs no request for that.
      EXPECT_EQ(readFile(folder + "/movie.m3u8"), aside);
      EXPECT_FALSE(std::filesystem::exists(folder + "/movie.m3u8.tmp"));
      EXPECT_TRUE(restored->locaPlayUrlStrWithError(nullptr));
      continue;
    }
    EXPECT_EQ(restored->state(), kBDWDownloadStatePaused);
    EXPECT_EQ(restored->completionPercent(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/movie.m3u8"));
    std::optional<kit::Error> error;
    EXPECT_FALSE(restored->locaPlayUrlStrWithError(&error));

    // Resumed, it fetches what is missing and finishes with its playlist.
    server.clearRequests();
    Task fresh = restored->resume();
    // The restored task was made from the archive alone, so the completion block is given to the
    // task that will run.
    fresh->setCompletionBlock(recorder.completionBlock());
    runBody(fresh);
    ASSERT_EQ(fresh->state(), kBDWDownloadStateFinished) << recorder.lastCode();
    EXPECT_TRUE(std::filesystem::exists(folder + "/movie.m3u8"));
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(readFile(folder + "/id" + std::to_string(i) + ".ts"), segments[i]);
    size_t transfers = 0;
    // Counts segment bodies only, leaving out HEAD requests and the playlist.
    for (auto& r : server.requests())
      if (r.method == "GET" && r.path != "/hls/list.m3u8") ++transfers;
    // With two segments on disk one is fetched. With all three there but no playlist aside, none
    // is: loading the list again is enough to finish.
    EXPECT_EQ(transfers, 3 - c.segmentsOnDisk);
  }
}

TEST_F(HlsDownloadTest, APauseDuringASegmentStopsAtOnceAndReportsProgressBySegments) {
  serveSegments(4);
  server.setHandler("GET", "/hls/s1.ts", [bytes = segments[1]](const RecordedRequest& r) {
    ScriptedReply reply = fileReply(bytes, r);
    // Only the transfer stalls, after half of the 20000 bytes. A HEAD request still gets its full
    // answer, so the task learns the size it needs for its progress.
    if (r.method == "GET") {
      reply.action = ScriptedReply::Action::Stall;
      reply.partialBody = 10000;
    }
    return reply;
  });
  auto task = makeTask("paused hls");
  writeFile(task->localFullPath() + "/id0.ts", segments[0]);
  // start() does not return while the segment stalls, so it runs on its own thread and leaves this
  // one free to pause the task.
  std::thread body([task] { task->start(); });
  // One of four segments done and half of the next: 0.375.
  ASSERT_TRUE(
      spinUntil([&] { return !recorder.progress.empty() && recorder.progress.back() == 0.375; }));
  // The server is still holding the reply back, so the join below returns only if the pause itself
  // ends the transfer.
  task->paused();
  body.join();
  spinUntil([&] { return !recorder.completions.empty(); });
  EXPECT_EQ(task->state(), kBDWDownloadStatePaused);
  ASSERT_EQ(recorder.completions.size(), 1u);
  EXPECT_EQ(recorder.lastCode(), kBDWDownloadErrorCancelled);
  // The bytes received so far stay in the .tmp file, where a later run can continue from them.
  EXPECT_EQ(readFile(task->localFullPath() + "/id1.ts.tmp"), segments[1].substr(0, 10000));
  // The unfinished task keeps its playlist aside and has no play URL yet.
  EXPECT_TRUE(std::filesystem::exists(task->localFullPath() + "/movie.m3u8.tmp"));
  EXPECT_FALSE(std::filesystem::exists(task->localFullPath() + "/movie.m3u8"));
  std::optional<kit::Error> error;
  EXPECT_FALSE(task->locaPlayUrlStrWithError(&error));
  // Searching backwards from position 0 makes this a test of the beginning only; the text after
  // the first line is left open.
  EXPECT_EQ(error->message.rfind("m3u8 paused hls 任务本身未完成\n", 0), 0u);
  // The reply for s1.ts was never completed, so the server is stopped here explicitly.
  server.stop();
}

TEST_F(HlsDownloadTest, ResumesFromSegmentsOnDiskAndAPartialSegment) {
  serveSegments(4);
  auto task = makeTask("resumed");
  std::string folder = task->localFullPath();
  writeFile(folder + "/id0.ts", segments[0]);
  writeFile(folder + "/id1.ts", segments[1]);
  writeFile(folder + "/id2.ts.tmp", segments[2].substr(0, 1000));
  // Stored under the final name, not the .tmp name. Of the three values only the full size, 20000,
  // is known, and that is enough to continue at byte 1000.
  task->setValidator("id2.ts", {std::nullopt, std::nullopt, 20000});  // as the last run kept it
  // A partial segment of no known version is downloaded again.
  writeFile(folder + "/id3.ts.tmp", someBytes(500, 7));
  runBody(task);
  ASSERT_EQ(task->state(), kBDWDownloadStateFinished);
  // Segments 0 and 1 cause no request at all. Segment 2 is checked with a HEAD request and
  // continued with a Range, while segment 3 is fetched without one, so its 500 foreign bytes are
  // not used.
  EXPECT_EQ(requested(), (std::vector<std::string>{"GET /hls/list.m3u8", "HEAD /hls/s2.ts",
                                                   "GET /hls/s2.ts bytes=1000-", "HEAD /hls/s3.ts",
                                                   "GET /hls/s3.ts"}));
  // For id2.ts this means 1000 bytes from disk joined to 19000 fetched ones, with nothing lost or
  // doubled at the seam.
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(sha256Hex(readFile(folder + "/id" + std::to_string(i) + ".ts")),
              sha256Hex(segments[i]));
  EXPECT_FALSE(std::filesystem::exists(folder + "/id2.ts.tmp"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/id3.ts.tmp"));

  // Every segment on disk: finished again at once, asynchronously, without a transfer.
  recorder = Recorder();
  server.clearRequests();
  Task again = task->resume();
  // Run on another thread and only joined, so that the completion can be caught between being
  // posted and being delivered. A direct call from start() would already show up in the next
  // check.
  std::thread body([again] { again->start(); });
  body.join();
  EXPECT_TRUE(recorder.completions.empty());  // posted, not yet run
  spinUntil([&] { return !recorder.completions.empty(); });
  EXPECT_EQ(again->state(), kBDWDownloadStateFinished);
  // The playlist is read again even with every segment present, but no segment is asked for, not
  // even with a HEAD request.
  EXPECT_EQ(requested(), std::vector<std::string>{"GET /hls/list.m3u8"});
}

// `script` changes the server's routes before the task runs. `segmentsKept` counts the segments
// that must survive the failure and is at the same time the index of the first one that must be
// missing.
struct FailureCase {
  const char* name;
  std::string path;
  std::function<void(ScriptedHttpServer&)> script;
  int64_t code;
  size_t segmentsKept;
};

TEST_F(HlsDownloadTest, FailuresAreReportedOnceAndKeepWhatWasDone) {
  serveSegments(3);
  // Three of the cases differ only in HTTP status: 404, 500 and 503 for a segment all give the
  // not-found code.
  const FailureCase cases[] = {
      {"no m3u8 in the URL", "/hls/list.txt", [](ScriptedHttpServer&) {}, kBDWDownloadErrorNotM3u8,
       0},
      {"m3u8 only in capitals", "/hls/LIST.M3U8", [](ScriptedHttpServer&) {},
       kBDWDownloadErrorNotM3u8, 0},
      {"the playlist is missing", "/hls/gone.m3u8", [](ScriptedHttpServer&) {},
       kBDWDownloadErrorNotFound, 0},
      {"a master playlist", "/hls/master.m3u8",
       [](ScriptedHttpServer& s) {
         s.setDefault(
             "GET", "/hls/master.m3u8",
             ScriptedReply::text(200, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlist.m3u8\n"));
       },
       kBDWDownloadErrorMasterPlaylist, 0},
      {"404 for one segment", "/hls/list.m3u8",
       [](ScriptedHttpServer& s) {
         s.setDefault("GET", "/hls/s1.ts", ScriptedReply::text(404, "nope"));
       },
       kBDWDownloadErrorNotFound, 1},
      {"500 for one segment's transfer", "/hls/list.m3u8",
       [this](ScriptedHttpServer& s) {
         s.setHandler("GET", "/hls/s2.ts", [bytes = segments[2]](const RecordedRequest& r) {
           // The HEAD request succeeds, so the failure comes from the transfer itself, and the
           // HTML error body must not end up as id2.ts.
           if (r.method == "HEAD") return fileReply(bytes, r);
           return ScriptedReply::text(500, "<html>oops</html>", "text/html");
         });
       },
       kBDWDownloadErrorNotFound, 2},
      {"503 for one segment", "/hls/list.m3u8",
       [](ScriptedHttpServer& s) {
         s.setDefault("GET", "/hls/s0.ts", ScriptedReply::text(503, "busy"));
       },
       kBDWDownloadErrorNotFound, 0},
      {"a segment whose host cannot be fetched", "/hls/bad-host.m3u8",
       [](ScriptedHttpServer& s) {
         // The first segment is fine and only the second has a bad host, an escaped control byte.
         // The playlist is refused as a whole before any transfer, which is why no segment is
         // kept.
         s.setDefault("GET", "/hls/bad-host.m3u8",
                      ScriptedReply::text(200,
                                          "#EXTM3U\n#EXTINF:1,\ns0.ts\n#EXTINF:1,\n"
                                          "http://cd%0Bn.example/s1.ts\n"));
       },
       kBDWDownloadErrorBadSegmentUrl, 0},
  };
  int n = 0;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    recorder = Recorder();
    c.script(server);
    auto task = makeTask("failure " + std::to_string(n++), c.path);
    runBody(task);
    // A failed task ends as paused, the same state that a pause by the user leaves.
    EXPECT_EQ(task->state(), kBDWDownloadStatePaused);
    ASSERT_EQ(recorder.completions.size(), 1u);  // once, not twice
    EXPECT_EQ(recorder.lastCode(), c.code);
    EXPECT_FALSE(recorder.completions[0].url);
    for (size_t i = 0; i < c.segmentsKept; ++i)
      EXPECT_EQ(readFile(task->localFullPath() + "/id" + std::to_string(i) + ".ts"), segments[i]);
    // Segments are stored in order: with a 404 for s1.ts, id0.ts is there and id1.ts is not.
    EXPECT_FALSE(std::filesystem::exists(task->localFullPath() + "/id" +
                                         std::to_string(c.segmentsKept) + ".ts"));
    if (c.code == kBDWDownloadErrorBadSegmentUrl) {
      EXPECT_EQ(recorder.completions[0].error->message, kBDWDownloadBadSegmentUrlMessage);
      // The refusal comes before the local playlist is written aside, so no trace of it may be
      // left.
      EXPECT_FALSE(std::filesystem::exists(task->localFullPath() + "/movie.m3u8.tmp"));
    }
    // Restore the segments' routes for the next case.
    for (size_t i = 0; i < 3; ++i)
      server.setHandler(
          "GET", "/hls/s" + std::to_string(i) + ".ts",
          [bytes = segments[i]](const RecordedRequest& r) { return fileReply(bytes, r); });
  }
}

TEST_F(HlsDownloadTest, APartialSegmentResumesOnlyFromTheVersionItWasTakenFrom) {
  // Well above the 25000 bytes sent before the connection drops, so the first run always leaves a
  // part to resume.
  constexpr size_t kSegment = 60000;
  int n = 0;
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE(c.name);
    // serveSegments() appends, and segments[0] has to be the bytes served in this round.
    segments.clear();
    serveSegments(1, kSegment);
    // Shared between the test and the handler: assigning to *file later changes what the server
    // offers while the route stays the same.
    auto file = std::make_shared<VersionedFile>(
        VersionedFile{someBytes(kSegment, 31), "s1-a", "Mon, 01 Jan 2024 08:00:00 GMT"});
    auto gets = std::make_shared<std::atomic<int>>(0);
    server.setHandler(
        "GET", "/hls/s1.ts", [file, gets, v = c.versioning](const RecordedRequest& r) {
          ScriptedReply reply = versionedReply(*file, v, r);
          // The counter moves only for GET requests, because the && stops at a HEAD. So the first
          // transfer is cut and every later one runs to its end.
          if (r.method == "GET" && (*gets)++ == 0) {
            reply.action = ScriptedReply::Action::Drop;  // the first run ends part way
            reply.partialBody = 25000;
          }
          return reply;
        });
    // Set after serveSegments(), whose own list names only s0.ts and would otherwise replace this
    // one.
    server.setDefault("GET", "/hls/list.m3u8",
                      ScriptedReply::text(200,
                                          "#EXTM3U\n#EXTINF:2,\ns0.ts\n#EXTINF:2,\ns1.ts\n"
                                          "#EXT-X-ENDLIST\n"));
    recorder = Recorder();
    auto task = makeTask("hls versions " + std::to_string(n++));
    std::string folder = task->localFullPath();
    runBody(task);
    ASSERT_EQ(task->state(), kBDWDownloadStatePaused);
    ASSERT_EQ(readFile(folder + "/id0.ts"), segments[0]);
    // The length is taken from the disk and not assumed to be 25000, since a dropped connection
    // may lose bytes on the way.
    std::string kept = readFile(folder + "/id1.ts.tmp");
    ASSERT_GT(kept.size(), 0u);

    // With Versioning::None the new file is also one byte shorter, 59999 against 60000, so that
    // its size tells it from the old one.
    if (c.changed)
      *file =
          VersionedFile{someBytes(c.versioning == Versioning::None ? kSegment - 1 : kSegment, 32),
                        "s1-b", "Tue, 02 Jan 2024 09:30:00 GMT"};
    server.clearRequests();
    recorder = Recorder();
    Task fresh = restartedCopy(task, recorder);
    ASSERT_TRUE(fresh);
    runBody(fresh);
    ASSERT_EQ(fresh->state(), kBDWDownloadStateFinished) << recorder.lastCode();
    // The result has to be the file as it is served now, never old bytes continued with new ones.
    EXPECT_EQ(sha256Hex(readFile(folder + "/id1.ts")), sha256Hex(file->bytes));
    EXPECT_EQ(readFile(folder + "/id0.ts"), segments[0]);

    std::vector<RecordedRequest> transfers;
    for (auto& r : server.requests())
      if (r.method == "GET" && r.path == "/hls/s1.ts") transfers.push_back(r);
    ASSERT_FALSE(transfers.empty());
    // The first transfer asks for the rest even if the file has changed meanwhile; with 25000
    // bytes kept the header reads bytes=25000-.
    EXPECT_EQ(transfers[0].header("Range"), "bytes=" + std::to_string(kept.size()) + "-");
    if (!c.changed) {
      EXPECT_EQ(transfers.size(), 1u);  // only the missing bytes
    } else if (c.versioning == Versioning::None) {
      // The ranged answer shows that the kept bytes no longer fit, so a second transfer without a
      // Range takes the whole file. For a changed file with another versioning the number of
      // transfers is left open and only the content is checked.
      ASSERT_EQ(transfers.size(), 2u);
      EXPECT_FALSE(transfers[1].header("Range"));
    }
  }
}

TEST_F(HlsDownloadTest, SegmentsWhoseServerRefusesHeaderOnlyRequestsStillDownload) {
  serveSegments(2);
  for (size_t i = 0; i < 2; ++i)
    server.setHandler("GET", "/hls/s" + std::to_string(i) + ".ts",
                      [bytes = segments[i], i](const RecordedRequest& r) {
                        // One segment is refused with 405 and the other with 501; both must lead
                        // on to a plain GET instead of failing the task.
                        if (r.method == "HEAD") return ScriptedReply::text(i == 0 ? 405 : 501, "");
                        return fileReply(bytes, r);
                      });
  auto task = makeTask("no head");
  runBody(task);
  EXPECT_EQ(task->state(), kBDWDownloadStateFinished);
  EXPECT_EQ(readFile(task->localFullPath() + "/id1.ts"), segments[1]);
}

// Clips from the ffmpeg tool: a real HLS stream is downloaded and played back through the
// loopback file server.
class FfmpegHlsTest : public HlsDownloadTest {
 protected:
  // Silent, because the output is discarded and only the exit status counts.
  static bool haveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }
};

// The app's port held by another program (a listener that never answers; or the program that
// holds it already): the file server takes a free port, the stored playlist keeps naming the
// app's port, and what the server serves points at the port it has.
TEST_F(FfmpegHlsTest, AFinishedDownloadPlaysThroughTheFileServerWhateverHoldsItsPort) {
  // Without the tool the test is skipped, not failed.
  if (!haveFfmpeg()) GTEST_SKIP() << "the ffmpeg tool is not installed";
  std::string source = home / "source";
  std::filesystem::create_directories(source);
  // A key frame every 10 pictures at 10 pictures a second allows a cut each second, so 4 seconds
  // give several segments. A list size of 0 keeps all of them in the playlist, not just the
  // latest.
  std::string make =
      "ffmpeg -v error -nostdin -f lavfi -i testsrc=duration=4:size=96x64:rate=10 "
      "-c:v mpeg2video -g 10 -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename '" +
      source + "/seg%d.ts' '" + source + "/index.m3u8'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  for (auto& entry : std::filesystem::directory_iterator(source)) {
    std::string name = entry.path().filename().string();
    // Serves the playlist and the segments side by side under /clip/, so relative names in the
    // playlist resolve to these routes.
    server.setHandler("GET", "/clip/" + name,
                      [bytes = readFile(entry.path().string())](const RecordedRequest& r) {
                        return fileReply(bytes, r);
                      });
  }

  // Close-on-exec keeps the socket out of the ffmpeg process started further down.
  const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(held, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(BDWDownloadFileTools::kLocalServerPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Taken here, or by another program already: either way not the server's.
  if (::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    ASSERT_EQ(::listen(held, 16), 0);
  kit::net::FileServer files;
  // Starting must succeed although the requested port is taken; the next checks show that another
  // port was used and that localServerPort() reports it.
  ASSERT_TRUE(
      BDWDownloadFileTools::startLocalServer(files, root(), BDWDownloadFileTools::kLocalServerPort));
  EXPECT_NE(files.listeningPort(), BDWDownloadFileTools::kLocalServerPort);
  EXPECT_EQ(BDWDownloadFileTools::localServerPort(), files.listeningPort());

  auto task = makeTask("测试 clip", "/clip/index.m3u8");
  runBody(task);
  ASSERT_EQ(task->state(), kBDWDownloadStateFinished) << recorder.lastCode();
  // The file on disk names port 54321 although the running server has another one, so a stored
  // playlist does not depend on the port of one run.
  EXPECT_NE(readFile(task->localFullPath() + "/movie.m3u8")
                .find("http://127.0.0.1:54321/%E6%B5%8B%E8%AF%95%20clip/id0.ts\n"),
            std::string::npos);
  auto url = task->locaPlayUrlStrWithError(nullptr);
  ASSERT_TRUE(url);
  // The play URL, unlike the stored file, carries the port the server listens on now.
  EXPECT_EQ(*url, "http://127.0.0.1:" + std::to_string(files.listeningPort()) +
                      "/%E6%B5%8B%E8%AF%95%20clip/movie.m3u8");
  // Bounded: a segment asked of the listener that never answers would wait for ever.
  std::string play = "ffmpeg -v error -nostdin -rw_timeout 5000000 -i '" + *url +
                     "' -f null - 2>'" + (home / "play.log") + "'";
  // The timeout in the command is in microseconds, so a read that gets no answer gives up after 5
  // seconds.
  int status = std::system(play.c_str());
  ::close(held);
  // The status is that of the shell: the command must have ended by itself, not by a signal, and
  // with exit code 0. The log is shown on failure.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(home / "play.log");
  // ffmpeg can report damaged pictures and still exit with 0, so an empty error log is required as
  // well.
  EXPECT_EQ(readFile(home / "play.log"), "");
}

}  // namespace
}  // namespace downloads_test
