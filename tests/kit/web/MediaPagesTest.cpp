// Pages with sound and video: the engine plays them in the page's web process, which neither
// ends nor writes the clip outside the app's home, whatever the clip is.
//
// The file's name sorts before WebViewTest.cpp's, and its suite is registered before that file's:
// CTest runs the suites four to a process in that order, and the engine-start test there must be
// the first to start the engine in its process.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/MediaClips.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/Window.h"
#include "kit/web/EngineProcesses.h"
#include "kit/web/WebView.h"
#include "tests/support/WebPageDriver.h"

// A namespace of its own: the folder's tests are built as one unit.
namespace web_media_test {

using kit::RunLoop;
using kit::WebView;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;

// As the app's main does, before any thread runs: it sets the environment the engine's
// processes start with.
const bool kProcessPrepared = (WebView::prepareProcess(), true);

constexpr double kTimeout = 60;

// A page whose media elements tell what happened to them, in order, in window.events
// ("v:playing", "a:ended", "v:error 4"); a tap on the video plays it.
std::string mediaPage(const std::string& videoSrc, const std::string& audioSrc) {
  std::string html =
      "<!DOCTYPE html><html><head><meta charset='utf-8'><title>影音</title>"
      "<style>body{margin:0} video{display:block;width:320px;height:240px}</style></head><body>"
      "<script>window.events=[];function told(id,e){var m=document.getElementById(id);"
      "window.events.push(id+':'+e.type+(e.type==='error'&&m.error?' '+m.error.code:''));}"
      "function watch(id){var m=document.getElementById(id);if(!m)return;"
      "['playing','ended','error','loadedmetadata'].forEach(function(t){"
      "m.addEventListener(t,function(e){told(id,e);});});}</script>";
  if (!videoSrc.empty())
    html += "<video id='v' playsinline src='" + videoSrc + "' onclick='this.play()'></video>";
  if (!audioSrc.empty()) html += "<audio id='a' controls src='" + audioSrc + "'></audio>";
  html += "<script>watch('v');watch('a');</script></body></html>";
  return html;
}

// The files of the system's temporary folder for large files (/var/tmp) that this process's
// engine processes hold open, deleted or not: where the engine's media players would copy a
// clip whole as it plays.
std::vector<std::string> temporaryFilesOfTheEngine() {
  std::vector<std::string> files;
  for (const auto& process : kit::EngineProcesses::list()) {
    const std::string folder = "/proc/" + std::to_string(process.pid) + "/fd";
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    while (dirent* entry = readdir(dir)) {
      char target[4096];
      const ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      const std::string path(target, size_t(n));
      if (path.rfind("/var/tmp/", 0) == 0 || path.find("WebKit-Media") != std::string::npos)
        files.push_back(process.name + ": " + path);
    }
    closedir(dir);
  }
  return files;
}

std::vector<pid_t> webProcesses() {
  std::vector<pid_t> pids;
  for (const auto& process : kit::EngineProcesses::list())
    if (process.name.rfind("WPEWebProcess", 0) == 0 && process.state != 'Z') pids.push_back(process.pid);
  std::sort(pids.begin(), pids.end());
  return pids;
}

// Whether each of `processes` (sorted) is still there, not ended: the engine may have started
// others meanwhile.
bool allStillThere(const std::vector<pid_t>& processes) {
  const std::vector<pid_t> now = webProcesses();
  return std::includes(now.begin(), now.end(), processes.begin(), processes.end());
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class Delegate : public kit::Object, public kit::WebViewDelegate {
 public:
  int finished = 0;
  int failed = 0;
  std::string failure;
  void didFinishLoad(WebView*) override { ++finished; }
  void didFailLoad(WebView*, const kit::Error& e) override {
    ++failed;
    failure = e.domain + " " + std::to_string(e.code) + " " + e.message;
  }
};

class WebViewMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kProcessPrepared);
    kit::setClock(nullptr);  // the engine runs in real time
    if (!kit::testing::MediaClips::toolAvailable()) GTEST_SKIP() << "no ffmpeg to make the clip";
    kit::testing::MediaClips clips(folder.path());
    // Full HD, as the largest of the app's own clips: one such clip playing stays within the web
    // process's memory bound.
    kit::testing::ClipSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.preset = "ultrafast";
    spec.seconds = 1;
    spec.audio = true;
    spec.faststart = true;
    const std::string made = clips.make("clip", spec);
    ASSERT_FALSE(made.empty()) << clips.lastError();
    clip = bytesOf(made);
    // A sound is a file of sound alone: the engine decodes whatever an audio element's file
    // holds, the pictures of a video file too, which would make the page play the clip twice.
    const std::string soundMade = clips.makeSound("sound", made);
    ASSERT_FALSE(soundMade.empty()) << clips.lastError();
    sound = bytesOf(soundMade);
    window = std::make_shared<kit::Window>(kit::Rect{0, 0, 375, 667});
    web = std::make_shared<WebView>(window->bounds());
    window->addSubview(web);
    web->setDelegate(&delegate);
  }
  void TearDown() override {
    web.reset();
    window.reset();
    kit::testing::resetSharedUiState();
  }

  // Shows `html` from the server as /page.html; whether the page finished.
  bool show(const std::string& html) {
    server.serveFile("/page.html", html, false, "text/html; charset=utf-8");
    const int before = delegate.finished;
    web->loadRequest(server.url("page.html"));
    return RunLoop::main().runUntil([&] { return delegate.finished > before || delegate.failed > 0; }, kTimeout) &&
           delegate.failed == 0;
  }
  test_support::WebPageDriver page() const { return {*web, kTimeout}; }
  std::string events() const { return page().eval("window.events.join(',')"); }
  // Waits until the page's events hold each of `wanted`; false at the timeout.
  bool waitForEvents(const std::vector<std::string>& wanted) {
    return RunLoop::main().runUntil(
        [&] {
          for (const auto& process : kit::EngineProcesses::list())
            if (process.name.rfind("WPEWebProcess", 0) == 0) mostOwnBytes = std::max(mostOwnBytes, process.ownBytes);
          const std::string now = "," + events() + ",";
          return std::all_of(wanted.begin(), wanted.end(),
                             [&](const std::string& w) { return now.find("," + w + ",") != std::string::npos; });
        },
        kTimeout);
  }

  uint64_t mostOwnBytes = 0;  // the most a web process held of its own at a look
  kit::testing::TempDir folder{"vrv-web-media"};
  std::string clip;
  std::string sound;  // the clip's sound alone
  ScriptedHttpServer server;
  Delegate delegate;
  std::shared_ptr<kit::Window> window;
  std::shared_ptr<WebView> web;
};

// A page with a video and a sound shows; the video plays when tapped and the sound when the page
// asks, both to their end, in the page's web process, which stays; the clip is read as it plays,
// never written to a file.
TEST_F(WebViewMediaTest, APageWithAVideoAndASoundShowsAndPlaysThem) {
  server.serveFile("/clip.mp4", clip, true, "video/mp4");
  server.serveFile("/sound.m4a", sound, true, "audio/mp4");
  ASSERT_TRUE(show(mediaPage("clip.mp4", "sound.m4a"))) << delegate.failure;
  const std::vector<pid_t> processes = webProcesses();
  ASSERT_FALSE(processes.empty());
  EXPECT_EQ(page().eval("window.token=7;String(window.token)"), "7");
  ASSERT_TRUE(waitForEvents({"v:loadedmetadata", "a:loadedmetadata"})) << events();

  ASSERT_TRUE(page().tap("v"));
  EXPECT_EQ(page().eval("document.getElementById('a').play();'asked'"), "asked");
  ASSERT_TRUE(waitForEvents({"v:playing", "a:playing"})) << events();
  EXPECT_EQ(temporaryFilesOfTheEngine(), std::vector<std::string>{}) << "a clip went to a file";
  ASSERT_TRUE(waitForEvents({"v:ended", "a:ended"})) << events();

  EXPECT_EQ(events().find("error"), std::string::npos) << events();
  EXPECT_EQ(page().eval("String(window.token)"), "7") << "the page was loaded anew";
  EXPECT_EQ(delegate.failed, 0) << delegate.failure;
  EXPECT_TRUE(allStillThere(processes)) << "a web process ended";
  std::printf("a web process held at most %llu MB of its own\n",
              static_cast<unsigned long long>(mostOwnBytes >> 20));
}

// A clip that cannot play (missing, damaged, cut off, or one that never ends) gives its element
// an error or leaves it waiting; the page and its web process stay, and the page goes on to the
// next clip.
TEST_F(WebViewMediaTest, AClipThatCannotPlayEndsNoWebProcess) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    // The events, any of which says the element has come as far as it will ("|" between them).
    const char* awaited;
  };
  std::string damaged = clip.substr(0, clip.size() / 8);
  for (size_t i = damaged.size(); i < clip.size(); ++i) damaged.push_back(char((i * 2654435761u) >> 13));
  const auto withBody = [](std::string body, ScriptedReply::Action action, size_t sent) {
    ScriptedReply reply = ScriptedReply::text(200, std::move(body), "video/mp4");
    reply.action = action;
    reply.partialBody = sent;
    return reply;
  };
  const std::vector<Case> cases = {
      {"missing", ScriptedReply::text(404, "not here"), "v:error 4"},
      // A decoder may hide the damage and play the clip to its end, or give up with an error.
      {"damaged", ScriptedReply::text(200, damaged, "video/mp4"), "v:error|v:ended"},
      {"not a clip", ScriptedReply::text(200, std::string(200000, 'x'), "video/mp4"), "v:error"},
      {"cut off", withBody(clip, ScriptedReply::Action::Drop, clip.size() / 2), "v:loadedmetadata"},
      {"endless", withBody(clip, ScriptedReply::Action::Stall, clip.size() / 2), "v:loadedmetadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string src = std::string(c.name) + ".mp4";
    std::replace(src.begin(), src.end(), ' ', '-');
    server.setDefault("GET", "/" + src, c.reply);
    ASSERT_TRUE(show(mediaPage(src, ""))) << delegate.failure;
    const std::vector<pid_t> processes = webProcesses();
    EXPECT_EQ(page().eval("document.getElementById('v').play().catch(function(){});'asked'"), "asked");
    // The element's error comes with its code; "v:error" stands for any.
    std::vector<std::string> awaited;
    for (std::string_view rest = c.awaited; !rest.empty();) {
      const size_t bar = std::min(rest.find('|'), rest.size());
      awaited.emplace_back(rest.substr(0, bar));
      rest.remove_prefix(std::min(bar + 1, rest.size()));
    }
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
          const std::string now = events();
          return std::any_of(awaited.begin(), awaited.end(),
                             [&](const std::string& a) { return now.find(a) != std::string::npos; });
        },
        kTimeout))
        << events();
    EXPECT_EQ(page().eval("document.title"), "影音");
    EXPECT_EQ(delegate.failed, 0) << delegate.failure;
    EXPECT_TRUE(allStillThere(processes)) << "a web process ended";
  }
}

}  // namespace web_media_test
