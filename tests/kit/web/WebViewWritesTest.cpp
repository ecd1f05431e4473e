// What web views write to disk: no download, whatever way a page asks for one, and what pages
// store only in the app's home, counted, cleared and kept under its bound. The test runner points
// HOME and the XDG folders at empty folders of the program's own (scripts/run-test): nothing may
// appear in them outside the app's home.
//
// This file sorts after WebViewTest.cpp, whose first test needs an engine that has not run.

#include <dirent.h>
#include <unistd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <wpe/webkit.h>  // a download started through the engine itself

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/FileManager.h"
#include "kit/core/LaunchEnvironment.h"
#include "kit/core/RunLoop.h"
#include "kit/core/WalkRecord.h"
#include "kit/testing/MediaClips.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/SpecialFiles.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/Window.h"
#include "kit/web/EngineProcesses.h"
#include "kit/web/PageDecisions.h"
#include "kit/web/WebData.h"
#include "kit/web/WebEngine.h"
#include "kit/web/WebView.h"
#include "tests/kit/core/CoreTestSupport.h"
#include "tests/support/WebPageDriver.h"

namespace {

using kit::RunLoop;
using kit::WebView;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;

constexpr double kWriteWait = 60;
// What the server sends of a file to download before it goes on slowly: a download that was
// let through has written that much somewhere.
constexpr size_t kFileSentAtOnce = 1 << 20;

// Every file below `root` with its size, the folder `skip` left out; none when the tree is too
// large to be a test's own.
using Files = std::map<std::string, uint64_t>;
std::optional<Files> filesUnder(const std::string& root, const std::string& skip) {
  Files files;
  std::vector<std::string> folders{root};
  size_t seen = 0;
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    if (folder == skip) continue;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (++seen > 20000) {
        ::closedir(dir);
        return std::nullopt;
      }
      const std::string path = folder + "/" + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode))
        folders.push_back(path);
      else
        files[path] = uint64_t(st.st_size);
    }
    ::closedir(dir);
  }
  return files;
}

// The user's folders, as the program started with them (the engine points XDG_CACHE_HOME at its
// own caches for its processes as it opens).
const std::vector<std::string> kUserFolders = [] {
  std::vector<std::string> folders;
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    if (const char* folder = std::getenv(variable); folder && *folder) folders.emplace_back(folder);
  return folders;
}();

// The files of the user's folders outside the app's home.
std::optional<Files> filesOutsideTheHome() {
  Files all;
  for (const std::string& folder : kUserFolders) {
    auto files = filesUnder(folder, kit::AppFolders::home());
    if (!files) return std::nullopt;
    all.insert(files->begin(), files->end());
  }
  return all;
}

// The files that are new in `after`, or larger than they were.
std::vector<std::string> written(const Files& before, const Files& after) {
  std::vector<std::string> out;
  for (const auto& [path, size] : after) {
    auto was = before.find(path);
    if (was == before.end() || was->second < size) out.push_back(path + " (" + std::to_string(size) + " bytes)");
  }
  return out;
}

// The files in the app's home that hold the bytes of a file the server sent to download.
std::vector<std::string> downloadsInTheHome() {
  std::vector<std::string> out;
  const std::string sent(64 * 1024, 'D');
  if (auto files = filesUnder(kit::AppFolders::home(), "")) {
    for (const auto& [path, size] : *files) {
      if (size < sent.size()) continue;
      auto head = kit::FileManager::readFileHead(path, 4 * kFileSentAtOnce);
      if (head && std::string(head->begin(), head->end()).find(sent) != std::string::npos) out.push_back(path);
    }
  }
  return out;
}

class Delegate : public kit::Object, public kit::WebViewDelegate {
 public:
  int finished = 0;
  int failed = 0;
  std::optional<kit::Error> error;
  void didFinishLoad(WebView*) override { ++finished; }
  void didFailLoad(WebView*, const kit::Error& e) override {
    error = e;
    ++failed;
  }
};

class WebViewWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::setClock(nullptr);  // the engine runs in real time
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

  void servePage(const std::string& path, const std::string& html) {
    server.serveFile(path, html, false, "text/html; charset=utf-8");
  }
  // A file to download: the headers, a megabyte at once, then the rest slowly.
  void serveFile(const std::string& path, kit::testing::HeaderList headers, const std::string& type) {
    ScriptedReply reply;
    reply.headers = std::move(headers);
    reply.contentType = type;
    reply.body = std::string(2 * kFileSentAtOnce, 'D');
    reply.partialBody = kFileSentAtOnce;
    reply.bytesPerSecond = 64 * 1024;
    server.setDefault("GET", path, reply);
  }
  bool requested(const std::string& path) const {
    for (const auto& r : server.requests())
      if (r.path == path) return true;
    return false;
  }
  bool waitFor(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, kWriteWait); }
  // Shows a plain page, so that the engine runs, and notes the files outside the app's home in
  // `files`; none, and the test skipped, where the user's folders are too large to watch.
  void showAPageAndWatch(std::optional<Files>& files) {
    servePage("/index.html", "<title>index</title><p>index</p>");
    web->loadRequest(server.url("index.html"));
    ASSERT_TRUE(waitFor([&] { return delegate.finished == 1; }));
    files = filesOutsideTheHome();
    if (!files) GTEST_SKIP() << "the user's folders are too large to watch: run the test through scripts/run-test";
  }
  std::string eval(const std::string& script) const { return test_support::WebPageDriver(*web, kWriteWait).eval(script); }
  // Clears every site's data, so that what earlier tests' pages stored weighs nothing.
  void clearAll() {
    bool cleared = false;
    WebView::clearWebsiteData([&] { cleared = true; });
    ASSERT_TRUE(waitFor([&] { return cleared; }));
  }
  // Loads the page at `url` and, once it has finished, what its script left in `window.read`.
  std::string loadAndRead(const std::string& url) {
    const int finished = delegate.finished;
    web->loadRequest(url);
    EXPECT_TRUE(waitFor([&] { return delegate.finished > finished; })) << url;
    std::string read;
    EXPECT_TRUE(waitFor([&] { return !(read = eval("window.read || ''")).empty(); })) << url;
    return read;
  }

  ScriptedHttpServer server;
  Delegate delegate;
  std::shared_ptr<kit::Window> window;
  std::shared_ptr<WebView> web;
};

TEST(WebViewAttachmentTest, OnlyTheAttachmentDispositionTypeIsADownload) {
  struct Case {
    const char* value;
    bool attachment;
  };
  const Case cases[] = {
      {"attachment", true},
      {"Attachment; filename=\"evil.bin\"", true},
      {"  ATTACHMENT  ;filename=x", true},
      {"attachment\t", true},
      {"inline", false},
      {"inline; filename=\"attachment\"", false},
      {"attachments", false},
      {"attachment x", false},
      {"", false},
      {";attachment", false},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::isAttachmentDisposition(c.value), c.attachment) << c.value;
}

// The engine points XDG_CACHE_HOME at its own caches and TMPDIR at the home's temporary folder
// for its processes as it opens, and may only replace a value then: the process's preparation
// gives each variable its default when it is unset, and keeps one that is set. In a fresh
// process of its own: the environment is set before any thread runs.
TEST(WebViewProcessCachesTest, TheFolderVariablesHaveAValueBeforeAnyThreadRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The folders are a temporary one's, which is never written to: the variables only name them.
  // The death test's child runs this again and makes its own: it removes that one before it
  // ends (without destructors).
  const kit::testing::TempDir folder("vrv-caches-variable");
  const std::string home = folder / "home";
  const std::string elsewhere = folder / "elsewhere";
  enum class Expected { Default, Given, Unset };
  struct Case {
    const char* variable;
    bool hasHome;
    const char* given;  // the variable's value, null for unset; "elsewhere" for another folder
    Expected expected;
  };
  const Case cases[] = {
      {"XDG_CACHE_HOME", true, nullptr, Expected::Default},
      {"XDG_CACHE_HOME", true, "", Expected::Default},
      {"XDG_CACHE_HOME", true, "elsewhere", Expected::Given},
      {"XDG_CACHE_HOME", false, nullptr, Expected::Unset},  // no home: nothing to derive it from
      {"TMPDIR", true, nullptr, Expected::Default},
      {"TMPDIR", false, "", Expected::Default},
      {"TMPDIR", true, "elsewhere", Expected::Given},
  };
  for (const Case& c : cases) {
    const std::string given = c.given && std::string(c.given) == "elsewhere" ? elsewhere : c.given ? c.given : "";
    const std::string variable = c.variable;
    const std::string byDefault = variable == "TMPDIR" ? std::string("/tmp") : home + "/.cache";
    const std::string expected = c.expected == Expected::Default ? byDefault : given;
    EXPECT_EXIT(
        {
          if (c.hasHome) ::setenv("HOME", home.c_str(), 1);
          else ::unsetenv("HOME");
          if (c.given) ::setenv(c.variable, given.c_str(), 1);
          else ::unsetenv(c.variable);
          WebView::prepareProcess();
          const char* now = std::getenv(c.variable);
          const bool right = c.expected != Expected::Unset ? now && std::string(now) == expected : !now;
          std::error_code ignored;
          std::filesystem::remove_all(folder.path(), ignored);
          std::_Exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.variable << ": " << (c.hasHome ? "a home" : "no home") << ", " << (c.given ? c.given : "(unset)");
  }
}

// Without an engine, the size of the web data is measured on a worker when asked: reading it
// walks nothing on the caller's thread, and tells what was last measured. In a fresh process of
// its own, where no engine runs.
TEST(WebDataWithoutAnEngineTest, TheSizeIsMeasuredOnAWorkerOnlyWhenAsked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kit::setClock(nullptr);
        kit::testing::TempDir home("vrv-web-size");
        kit::AppFolders::setHome(home.path());
        const auto folders = kit::WebData::folders();
        home.write("Library/WebKit/localstorage/http_a.com_80.localstorage", std::string(1 << 20, 's'));
        const uint64_t before = WebView::websiteDataSize();
        bool measured = false;
        WebView::measureWebsiteData([&] { measured = true; });
        const bool waited = RunLoop::main().runUntil([&] { return measured; }, kWriteWait);
        const uint64_t after = WebView::websiteDataSize();
        const bool opened = kit::WebEngine::state() != kit::WebEngine::State::NotStarted;
        std::_Exit(before == 0 && waited && after >= (1u << 20) && !opened && !folders.data.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The walks of the web data remember what they found from one launch to the next: a launch's walk
// lists only the folders that changed since the last launch's, and still sets aside what was
// planted since, in a changed folder (a link in place of a store) or to a store whose folder did
// not change (a hard link to it from elsewhere). Each launch a process of its own, forked from
// this one (where no engine runs and nothing was walked), in one home.
TEST(WebDataWithoutAnEngineTest, ALaunchListsOnlyTheFoldersThatChangedAndFindsWhatWasPlanted) {
  GTEST_FLAG_SET(death_test_style, "fast");
  kit::testing::TempDir home("vrv-web-walk");
  constexpr int kOrigins = 60;
  const auto store = [](int i) {
    return "Library/WebKit/wpe/storage/T" + std::to_string(i) + "/O" + std::to_string(i) + "/LocalStorage/localstorage.sqlite3";
  };
  for (int i = 0; i < kOrigins; ++i) home.write(store(i), std::string(100, 'l'));
  // A launch that measures the web data (as the settings page does), its walk listing between
  // `least` and `most` folders.
  const auto launch = [&](uint64_t least, uint64_t most) {
    EXPECT_EXIT(
        {
          kit::setClock(nullptr);
          kit::WalkRecord::setRacySeconds(0);  // the folders were made a moment ago
          kit::AppFolders::setHome(home.path());
          const uint64_t before = kit::WalkRecord::listed();
          bool measured = false;
          WebView::measureWebsiteData([&] { measured = true; });
          const bool waited = RunLoop::main().runUntil([&] { return measured; }, kWriteWait);
          const uint64_t listed = kit::WalkRecord::listed() - before;
          std::fprintf(stderr, "listed %llu folders\n", static_cast<unsigned long long>(listed));
          std::_Exit(waited && listed >= least && listed <= most ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  };
  launch(3 * kOrigins, UINT64_MAX);
  ASSERT_TRUE(kit::FileManager::fileExists(home / "Library/WebKit.walk")) << "the record of the walk";
  launch(0, 0);
  // Planted between two launches.
  const std::string outside = home.write("Documents/outside", "not the engine's");
  ASSERT_EQ(::link((home / store(20)).c_str(), (home / "Documents/other-name").c_str()), 0);
  ASSERT_EQ(::unlink((home / store(30)).c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (home / store(30)).c_str()), 0);
  launch(1, 1);  // the folder of the link
  for (int i : {20, 30}) {
    struct stat st {};
    EXPECT_NE(::lstat((home / store(i)).c_str(), &st), 0) << store(i) << " was not set aside";
  }
  EXPECT_EQ(kit::FileManager::readText(outside).value_or(""), "not the engine's");
}

// A clearing asked before any engine ran, which an engine's opening overtakes, goes through that
// engine: the folders the engine opened in are never removed under it (a cookie set afterwards is
// kept in the home, in the store the engine has open). In a fresh process of its own, where no
// engine has run.
TEST(WebDataWithoutAnEngineTest, AClearingThatAnEngineOvertakesGoesThroughIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kit::setClock(nullptr);
        kit::testing::TempDir home("vrv-web-clear");
        kit::AppFolders::setHome(home.path());
        ScriptedHttpServer server;
        server.serveFile("/store.html",
                         "<title>store</title><script>document.cookie='before=1; max-age=3600';"
                         "localStorage.setItem('k','v');window.stored='yes'</script>",
                         false, "text/html");
        // The clearing, on its worker, waits until the engine runs the page.
        std::promise<void> pageStored;
        auto stored = pageStored.get_future().share();
        kit::WebData::clearHook() = [stored] { stored.wait_for(std::chrono::seconds(60)); };
        bool cleared = false;
        WebView::clearWebsiteData([&] { cleared = true; });
        auto window = std::make_shared<kit::Window>(kit::Rect{0, 0, 375, 667});
        auto web = std::make_shared<WebView>(window->bounds());
        window->addSubview(web);
        web->loadRequest(server.url("store.html"));
        const test_support::WebPageDriver page(*web, kWriteWait);
        if (!RunLoop::main().runUntil([&] { return page.eval("window.stored || ''") == "yes"; }, kWriteWait)) std::_Exit(2);
        pageStored.set_value();
        if (!RunLoop::main().runUntil([&] { return cleared; }, kWriteWait)) std::_Exit(3);
        if (page.eval("document.cookie='after=1; max-age=3600';document.cookie") != "after=1") std::_Exit(4);
        const std::string cookies = kit::WebData::folders().data + "/cookies.sqlite";
        const bool kept = RunLoop::main().runUntil(
            [&] {
              const auto bytes = kit::FileManager::readFile(cookies);
              return bytes && std::string(bytes->begin(), bytes->end()).find("after") != std::string::npos;
            },
            kWriteWait);
        std::_Exit(kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Without an engine, the cookies go from the engine's data folder, and only from it: a link in
// its place is never followed out of the home. In a fresh process of its own, where no engine
// runs.
TEST(WebDataWithoutAnEngineTest, ClearingTheCookiesRemovesNothingOutsideTheHome) {
  struct Case {
    const char* name;
    bool link;
  };
  const Case cases[] = {{"a folder", false}, {"a link to a folder elsewhere", true}};
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kit::testing::TempDir dir("vrv-web-cookies");
        int wrong = 0;
        for (const Case& c : cases) {
          const std::string home = dir / c.name;
          kit::AppFolders::setHome(home);
          const std::string data = kit::AppFolders::library() + "/WebKit";
          const std::string elsewhere = dir / (std::string(c.name) + "-elsewhere");
          const std::string cookies = (c.link ? elsewhere : data) + "/cookies.sqlite";
          if (!kit::FileManager::createDirectory(c.link ? elsewhere : data) ||
              !kit::FileManager::writeFileAtomically(cookies, std::string("cookie")))
            std::_Exit(2);
          if (c.link && ::symlink(elsewhere.c_str(), data.c_str()) != 0) std::_Exit(3);
          bool done = false;
          kit::WebData::clearCookies([&] { done = true; });
          if (!done || kit::FileManager::fileExists(cookies) != c.link) ++wrong;
        }
        const bool opened = kit::WebEngine::state() != kit::WebEngine::State::NotStarted;
        std::_Exit(wrong == 0 && !opened ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// What another process put in place of the engine's paths is set aside as the engine opens: it
// writes nothing through them out of the home, and a cookie lasts from one launch to the next
// again. Each launch is a fresh process of its own (an engine opens once in a process), both in
// one home.
TEST(WebDataEnginePathsTest, WhatStandsInTheEnginesPlaceIsSetAsideAndCookiesLastAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The folders, made by this process and named to the launches' (which run this test again).
  constexpr const char* kVariable = "VRV_TEST_ENGINE_PATHS";
  std::optional<kit::testing::TempDir> made;
  std::string base;
  if (const char* given = std::getenv(kVariable)) {
    base = given;
  } else {
    made.emplace("vrv-engine-paths");
    base = made->path();
  }
  const auto launch = [&](const std::string& home, const std::string& page, const std::function<bool(const std::string&)>& answered) {
    kit::setClock(nullptr);
    kit::AppFolders::setHome(home);
    ScriptedHttpServer server;
    server.serveFile("/page.html", "<title>page</title><script>" + page + "</script>", false, "text/html");
    auto window = std::make_shared<kit::Window>(kit::Rect{0, 0, 375, 667});
    auto web = std::make_shared<WebView>(window->bounds());
    window->addSubview(web);
    web->loadRequest(server.url("page.html"));
    const test_support::WebPageDriver driver(*web, kWriteWait);
    std::string answer;
    if (!RunLoop::main().runUntil([&] { return !(answer = driver.eval("window.answer || ''")).empty(); }, kWriteWait)) return 2;
    if (!answered(answer)) return 3;
    return 0;
  };
  const auto cookieKeptInTheHome = [](const std::string&) {
    return RunLoop::main().runUntil(
        [] {
          const auto bytes = kit::FileManager::readFile(kit::WebData::folders().data + "/cookies.sqlite");
          return bytes && std::string(bytes->begin(), bytes->end()).find("lasting") != std::string::npos;
        },
        kWriteWait);
  };
  const std::string store =
      "document.cookie='lasting=1; max-age=3600';var r=indexedDB.open('db',1);"
      "r.onupgradeneeded=function(){r.result.createObjectStore('s')};"
      "r.onsuccess=function(){var t=r.result.transaction('s','readwrite');t.objectStore('s').put('i'.repeat(1<<20),'k');"
      "t.oncomplete=function(){window.answer='stored'};t.onerror=function(){window.answer='error'}};"
      "r.onerror=function(){window.answer='error'}";
  const std::string read = "window.answer=document.cookie||'none'";

  struct Case {
    const char* name;
    std::function<void(const std::string& home, const std::string& outside)> put;
  };
  const auto link = [](const std::string& target, const std::string& path) {
    ASSERT_TRUE(kit::FileManager::createDirectory(std::filesystem::path(path).parent_path()));
    std::filesystem::create_symlink(target, path);
  };
  const Case cases[] = {
      {"links out of the home",
       [&](const std::string& home, const std::string& outside) {
         link(outside + "/user.sqlite", home + "/Library/WebKit/cookies.sqlite");
         link(outside + "/hsts.sqlite", home + "/Library/Caches/WebKit/hsts-storage.sqlite");
         link(outside + "/folder", home + "/Library/WebKit/databases");
         link(outside + "/folder", home + "/Library/WebKit/wpe/storage");
         link(outside + "/folder", home + "/Library/Caches/WebKit/WebKitCache");
         // Deeper, below the engine's own paths: found by the watch's first walk, off the
         // engine's thread.
         link(outside + "/user.sqlite", home + "/Library/WebKit/localstorage/http_a.com_0.localstorage");
       }},
      {"a pipe, garbage and a folder",
       [&](const std::string& home, const std::string&) {
         ASSERT_TRUE(kit::testing::putPipe(home + "/Library/WebKit/cookies.sqlite"));
         kit::testing::writeWholeFile(home + "/Library/Caches/WebKit/hsts-storage.sqlite", std::string(4096, 'g'));
         kit::testing::writeWholeFile(home + "/Library/WebKit/databases", "garbage");
         ASSERT_TRUE(kit::FileManager::createDirectory(home + "/Library/WebKit/cookies.sqlite-wal"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = base + "/" + c.name + "/home";
    const std::string outside = base + "/" + c.name + "/outside";
    std::string before;
    if (made) {
      ::setenv(kVariable, base.c_str(), 1);
      kit::testing::writeWholeFile(outside + "/user.sqlite", "");
      kit::testing::writeWholeFile(outside + "/folder/file", "the user's");
      c.put(home, outside);
      before = kit::testing::contentsOf(outside);
    }
    // A link put below the engine's paths is set aside while the engine runs.
    const std::string deep = home + "/Library/WebKit/localstorage/http_a.com_0.localstorage";
    const auto deepLinkSetAside = [&] {
      return RunLoop::main().runUntil(
          [&] {
            struct stat st {};
            return ::lstat(deep.c_str(), &st) != 0 || !S_ISLNK(st.st_mode);
          },
          kWriteWait);
    };
    EXPECT_EXIT(std::_Exit(launch(home, store, [&](const std::string& answer) { return cookieKeptInTheHome(answer) && deepLinkSetAside(); })),
                ::testing::ExitedWithCode(0), "")
        << "the first launch";
    EXPECT_EXIT(std::_Exit(launch(home, read, [](const std::string& cookie) { return cookie == "lasting=1"; })),
                ::testing::ExitedWithCode(0), "")
        << "the next launch";
    if (made) {
      // Not printed: the engine's databases may be megabytes.
      EXPECT_TRUE(kit::testing::contentsOf(outside) == before) << "written outside the home";
      EXPECT_GE(kit::FileManager::diskUsage(home + "/Library/WebKit/databases").bytes, 1u << 20);
    }
  }
  ::unsetenv(kVariable);
}

// At the launch the home's temporary folder is emptied, subfolders and all; a link in its place
// is never followed out of the home.
TEST(WebDataTemporaryFilesTest, TheLaunchEmptiesTheHomesTemporaryFolderAndNothingElse) {
  const std::string home = kit::AppFolders::home();
  kit::testing::TempDir dir("vrv-web-tmp");
  struct Case {
    const char* name;
    bool link;
  };
  const Case cases[] = {{"a folder", false}, {"a link to a folder elsewhere", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string caseHome = dir / c.name;
    const std::string elsewhere = dir.write(std::string(c.name) + "-elsewhere/Blob-kept", "kept");
    ASSERT_TRUE(kit::FileManager::createDirectory(caseHome));
    if (c.link) {
      ASSERT_EQ(::symlink((dir / (std::string(c.name) + "-elsewhere")).c_str(), (caseHome + "/tmp").c_str()), 0);
    } else {
      dir.write(std::string(c.name) + "/tmp/Blob-left", "left");
      dir.write(std::string(c.name) + "/tmp/folder/file", "left");
    }
    kit::AppFolders::setHome(caseHome);
    WebView::removeTemporaryFiles();
    kit::AppFolders::setHome(home);
    if (c.link) {
      EXPECT_TRUE(kit::FileManager::fileExists(elsewhere));
    } else {
      EXPECT_EQ(kit::FileManager::contentsOfDirectory(caseHome + "/tmp"), std::vector<std::string>{});
    }
  }
}

// Without an engine, clearing removes the engine's folders but never what a folder of another
// file system mounted in them holds (nor the folders that hold it). In a fresh process of its
// own, where no engine runs.
TEST(WebDataWithoutAnEngineTest, ClearingLeavesAnotherFileSystemsFolderInTheEnginesFolders) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kit::testing::TempDir home("vrv-web-mount");
        kit::AppFolders::setHome(home.path());
        const std::string data = kit::AppFolders::library() + "/WebKit";
        const std::string theirs = home.write("Library/WebKit/mounted/theirs", "theirs");
        const std::string stored = home.write("Library/WebKit/storage/origin", "stored");
        const std::string cached = home.write("Library/Caches/WebKit/cache", "cached");
        struct stat st {};
        if (::stat((data + "/mounted").c_str(), &st) != 0) std::_Exit(2);
        kit::FileManager::setOtherFileSystemForTesting(
            [inode = st.st_ino](uint64_t, uint64_t at) { return at == inode; });
        bool done = false;
        kit::WebData::clear([&] { done = true; });
        const bool right = done && kit::FileManager::readText(theirs) == "theirs" &&
                           !kit::FileManager::fileExists(stored) && !kit::FileManager::fileExists(cached);
        const bool opened = kit::WebEngine::state() != kit::WebEngine::State::NotStarted;
        std::_Exit(right && !opened ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A folder of the user's mounted inside a site's IndexedDB folder: past the storage bound the
// site loses its storage, and the user's folder nothing (the engine deletes a site's folders
// whole, through a mount). In a fresh process of its own, in a mount namespace of its own, which
// the engine's processes started then share and which ends with it (so does the mount).
TEST(WebDataMountTest, ASiteWhoseStorageHoldsAMountLosesItsStorageAndTheMountNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    const kit::testing::TempDir probe("vrv-web-mount-probe");
    kit::testing::writeWholeFile(probe / "from/file", "x");
    ASSERT_TRUE(kit::FileManager::createDirectory(probe / "to"));
    if (!kit_test::withBindMount(probe / "from", probe / "to", [] { return true; }))
      GTEST_SKIP() << "this system lets no mount be made here (not root, or no mount namespace)";
  }
  EXPECT_EXIT(
      {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) std::_Exit(77);
        kit::testing::TempDir home("vrv-web-mounted-home");
        kit::testing::TempDir outside("vrv-web-mounted-user");
        for (int i = 0; i < 10; ++i) outside.write("file" + std::to_string(i), "the user's " + std::to_string(i));
        const std::string before = kit::testing::contentsOf(outside.path());
        kit::setClock(nullptr);
        kit::AppFolders::setHome(home.path());
        ScriptedHttpServer server;
        server.serveFile("/page.html",
                         "<title>page</title><script>var r=indexedDB.open('db',1);"
                         "r.onupgradeneeded=function(){r.result.createObjectStore('s')};"
                         "r.onsuccess=function(){var db=r.result;db.onversionchange=function(){db.close()};"
                         "var t=db.transaction('s','readwrite');t.objectStore('s').put('i'.repeat(1<<20),'k');"
                         "t.oncomplete=function(){window.answer='stored'};t.onerror=function(){window.answer='error'}};"
                         "r.onerror=function(){window.answer='error'}</script>",
                         false, "text/html");
        auto window = std::make_shared<kit::Window>(kit::Rect{0, 0, 375, 667});
        auto web = std::make_shared<WebView>(window->bounds());
        window->addSubview(web);
        web->loadRequest(server.url("page.html"));
        const test_support::WebPageDriver driver(*web, kWriteWait);
        std::string answer;
        if (!RunLoop::main().runUntil([&] { return !(answer = driver.eval("window.answer || ''")).empty(); }, kWriteWait) ||
            answer != "stored")
          std::_Exit(2);
        const std::string indexed = kit::WebData::folders().data + "/databases/indexeddb/v1";
        const std::vector<std::string> sites = kit::FileManager::contentsOfDirectory(indexed);
        if (sites.size() != 1) std::_Exit(3);
        const std::string mounted = indexed + "/" + sites[0] + "/mounted";
        if (!kit::FileManager::createDirectory(mounted) ||
            ::mount(outside.path().c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
          std::_Exit(4);
        // The site's own database: any file of its folder but the mount's.
        const auto siteFiles = [&] {
          size_t files = 0;
          for (const std::string& path : kit::FileManager::subpaths(indexed))
            if (path.find("mounted") == std::string::npos && !kit::FileManager::isDirectory(indexed + "/" + path)) ++files;
          return files;
        };
        const bool stored = siteFiles() > 0;
        const kit::WebData::Bounds bounds = kit::WebData::bounds();
        kit::WebData::setBounds({100 * 1024, bounds.httpCache, bounds.items});
        const bool trimmed = RunLoop::main().runUntil(
            [&] { return kit::WebData::removals().sites >= 1 && siteFiles() == 0; }, kWriteWait);
        // The walk that follows the removal, which would see what it left.
        const bool settled = RunLoop::main().runUntil([&] { return kit::WebView::websiteDataSize() < (1u << 20); }, kWriteWait);
        const bool kept = kit::testing::contentsOf(outside.path()) == before;
        // Wherever the mount was moved to in the home: unmounted, then both folders removed (no
        // destructor runs).
        std::ifstream mounts("/proc/self/mounts");
        for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);)
          if (point.rfind(home.path(), 0) == 0) ::umount2(point.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(home.path(), ignored);
        std::filesystem::remove_all(outside.path(), ignored);
        std::_Exit(stored && trimmed && settled && kept ? 0 : kept ? 5 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every way a page asks for a file to download writes nothing, anywhere: the engine ignores what
// it cannot show and every attachment (no download is even started), and the page stays; a
// first load of such an address shows its error state. The attachment's name would have the
// download land in a dot-file of the user's home.
TEST_F(WebViewWritesTest, NoWayOfDownloadingWritesAFile) {
  serveFile("/attachment", {{"Content-Disposition", "attachment; filename=\".bash_aliases\""}}, "text/html");
  serveFile("/binary", {}, "application/octet-stream");
  server.setDefault("GET", "/redirect", ScriptedReply::redirect(302, server.url("attachment")));
  struct Case {
    const char* name;
    const char* body;      // the page's, which asks for the file as it loads
    const char* asks;      // the file's path the server then hears, if any
    int loadsOfThePage;    // the loads the page begins in the view (each ends on the page)
    const char* tap = nullptr;  // the element the user taps once the page is there
  };
  const Case cases[] = {
      {"navigation", "<script>location.href='attachment'</script>", "/attachment", 1},
      {"binary type", "<script>location.href='binary'</script>", "/binary", 1},
      {"redirect", "<script>location.href='redirect'</script>", "/attachment", 1},
      {"iframe", "<iframe src='attachment'></iframe>", "/attachment", 0},
      {"download link", "<a id='a' download='x.bin' href='attachment'>x</a>"
                        "<script>document.getElementById('a').click()</script>", "/attachment", 1},
      {"blob link", "<script>var a=document.createElement('a');a.download='b.bin';"
                    "a.href=URL.createObjectURL(new Blob(['b'.repeat(1048576)],{type:'application/octet-stream'}));"
                    "document.body.appendChild(a);a.click();</script>", nullptr, 0},
      {"new window", "<a id='w' target='_blank' href='binary' style='font-size:60px'>new window</a>", "/binary", 1,
       "w"},
  };
  std::optional<Files> before;
  showAPageAndWatch(before);
  if (!before) return;
  const uint64_t downloadsBefore = kit::WebData::downloadsRefused();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = "/case-" + std::to_string(&c - cases) + ".html";
    servePage(page, std::string("<body><title>") + c.name + "</title><p>page</p>" + c.body + "</body>");
    server.clearRequests();
    delegate = Delegate();
    web->loadRequest(server.url(page.substr(1)));
    if (c.tap) {
      ASSERT_TRUE(waitFor([&] { return delegate.finished == 1; }));
      ASSERT_TRUE(test_support::WebPageDriver(*web, kWriteWait).tap(c.tap));
    }
    ASSERT_TRUE(waitFor([&] { return delegate.finished >= 1 + c.loadsOfThePage || delegate.failed > 0; }));
    if (c.asks) {
      ASSERT_TRUE(waitFor([&] { return requested(c.asks); }));
    }
    ASSERT_TRUE(waitFor([&] { return !web->isLoading(); }));
    // The page stays, and answers.
    EXPECT_EQ(eval("document.title"), c.name);
    EXPECT_EQ(delegate.failed, 0) << delegate.error->message;
    EXPECT_EQ(web->url(), server.url(page.substr(1)));
    EXPECT_EQ(kit::WebData::downloadsRefused(), downloadsBefore) << "the engine started a download";
  }
  // The view's first load of such an address shows the error state.
  for (const char* path : {"attachment", "binary"}) {
    SCOPED_TRACE(path);
    auto view = std::make_shared<WebView>(window->bounds());
    window->addSubview(view);
    Delegate first;
    view->setDelegate(&first);
    view->loadRequest(server.url(path));
    ASSERT_TRUE(waitFor([&] { return first.failed + first.finished > 0; }));
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->domain, WebView::kErrorDomain);
    EXPECT_EQ(first.error->code, WebView::kErrorNotAPage);
    EXPECT_FALSE(view->isLoading());
    EXPECT_FALSE(view->isShowingLoadingIndicator());
    view->removeFromSuperview();
  }
  EXPECT_EQ(kit::WebData::downloadsRefused(), downloadsBefore) << "the engine started a download";
  const auto after = filesOutsideTheHome();
  ASSERT_TRUE(after);
  EXPECT_EQ(written(*before, *after), std::vector<std::string>{});
  EXPECT_EQ(downloadsInTheHome(), std::vector<std::string>{});
}

// A download the engine starts anyway (here through its own call) is cancelled before it has
// anywhere to write to.
TEST_F(WebViewWritesTest, ADownloadTheEngineStartsIsCancelledBeforeItWrites) {
  serveFile("/attachment", {{"Content-Disposition", "attachment; filename=\"evil.bin\""}}, "text/html");
  std::optional<Files> before;
  showAPageAndWatch(before);
  if (!before) return;
  const uint64_t refused = kit::WebData::downloadsRefused();
  kit::WebEngine::post([url = server.url("attachment")] {
    webkit_web_context_download_uri(kit::WebEngine::context(), url.c_str());
  });
  ASSERT_TRUE(waitFor([&] { return kit::WebData::downloadsRefused() > refused; }));
  // A load of the page afterwards: the engine has gone on from the download.
  web->reload();
  ASSERT_TRUE(waitFor([&] { return delegate.finished == 2; }));
  const auto after = filesOutsideTheHome();
  ASSERT_TRUE(after);
  EXPECT_EQ(written(*before, *after), std::vector<std::string>{});
  EXPECT_EQ(downloadsInTheHome(), std::vector<std::string>{});
}

// The value of `variable` in the environment process `pid` started with; none when unset.
std::optional<std::string> environmentOf(pid_t pid, const std::string& variable) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string entry;
  while (std::getline(in, entry, '\0'))
    if (entry.rfind(variable + "=", 0) == 0) return entry.substr(variable.size() + 1);
  return std::nullopt;
}

// A page that plays a video has the engine's processes load the media framework and draw with
// the GL driver, whose libraries cache what they make (the framework's registry of its plugins,
// the driver's compiled shaders) under XDG_CACHE_HOME: each engine process has it lead into the
// engine's caches in the app's home, where they land, and the user's caches get nothing.
TEST_F(WebViewWritesTest, APageThatPlaysAVideoHasTheLibrariesCacheInTheHome) {
  if (!kit::testing::MediaClips::toolAvailable()) GTEST_SKIP() << "no ffmpeg to make the clip";
  kit::testing::TempDir folder{"vrv-web-writes"};
  kit::testing::MediaClips clips(folder.path());
  kit::testing::ClipSpec spec;
  spec.seconds = 1;
  spec.faststart = true;
  spec.preset = "ultrafast";
  const std::string made = clips.make("clip", spec);
  ASSERT_FALSE(made.empty()) << clips.lastError();
  std::ifstream in(made, std::ios::binary);
  server.serveFile("/clip.mp4", std::string(std::istreambuf_iterator<char>(in), {}), true, "video/mp4");
  servePage("/video.html",
            "<title>video</title><video id='v' playsinline src='clip.mp4' onclick='this.play()'"
            " style='display:block;width:320px;height:240px'></video>"
            "<script>window.events=[];var v=document.getElementById('v');"
            "['playing','error'].forEach(function(t){v.addEventListener(t,function(){window.events.push(t)})})</script>");
  std::optional<Files> before;
  showAPageAndWatch(before);
  if (!before) return;

  web->loadRequest(server.url("video.html"));
  ASSERT_TRUE(waitFor([&] { return delegate.finished == 2; }));
  ASSERT_TRUE(test_support::WebPageDriver(*web, kWriteWait).tap("v"));
  std::string events;
  ASSERT_TRUE(waitFor([&] { return !(events = eval("window.events ? window.events.join() : ''")).empty(); }));
  ASSERT_EQ(events, "playing");

  const std::string processCaches = kit::WebData::folders().caches + "/Processes";
  int processes = 0;
  for (const auto& process : kit::EngineProcesses::list()) {
    SCOPED_TRACE(process.name);
    ++processes;
    EXPECT_EQ(environmentOf(process.pid, "XDG_CACHE_HOME").value_or("(unset)"), processCaches);
  }
  EXPECT_GE(processes, 2);  // the web process and the network process
  EXPECT_TRUE(kit::FileManager::fileExists(processCaches + "/gstreamer-1.0"))
      << "the media framework kept no registry in the engine's caches";
  const auto after = filesOutsideTheHome();
  ASSERT_TRUE(after);
  EXPECT_EQ(written(*before, *after), std::vector<std::string>{});
  // Nor anything of the libraries' from earlier pages.
  for (const std::string& user : kUserFolders)
    for (const char* kept : {"/gstreamer-1.0", "/mesa_shader_cache", "/.cache/gstreamer-1.0", "/.cache/mesa_shader_cache"})
      EXPECT_FALSE(kit::FileManager::fileExists(user + kept)) << user + kept;
}

// A page that stores in every way it can (local storage, IndexedDB, Cache Storage) stores in the
// app's home only, where the web data's size counts it; clearing it leaves the page nothing to
// read back, and the size drops.
TEST_F(WebViewWritesTest, WhatPagesStoreLandsInTheHomeIsCountedAndCleared) {
  constexpr size_t kStored = 600 * 1024;  // 200 kB in each store
  servePage("/store.html",
            "<title>store</title><script>(async function(){try{"
            "localStorage.setItem('k','l'.repeat(100*1024));"
            "await new Promise(function(done,failed){var r=indexedDB.open('db',1);"
            "r.onupgradeneeded=function(){r.result.createObjectStore('s')};r.onerror=failed;"
            "r.onsuccess=function(){var t=r.result.transaction('s','readwrite');"
            "t.objectStore('s').put('i'.repeat(200*1024),'k');t.oncomplete=function(){r.result.close();done()};"
            "t.onerror=failed}});"
            "var c=await caches.open('c');await c.put('/x',new Response('c'.repeat(200*1024)));"
            "window.stored='yes'}catch(e){window.stored='error: '+e}})()</script>");
  servePage("/read.html",
            "<title>read</title><script>(async function(){var ls=localStorage.getItem('k')?'kept':'none';"
            "var idb=await new Promise(function(done){var r=indexedDB.open('db',1);var fresh=false;"
            "r.onupgradeneeded=function(){fresh=true;r.result.createObjectStore('s')};"
            "r.onerror=function(){done('error')};"
            "r.onsuccess=function(){if(fresh){r.result.close();return done('none')}"
            "var g=r.result.transaction('s').objectStore('s').get('k');"
            "g.onsuccess=function(){r.result.close();done(g.result?'kept':'none')}}});"
            "var cache=(await caches.keys()).length?'kept':'none';"
            "window.read='local storage '+ls+', IndexedDB '+idb+', Cache Storage '+cache})()</script>");
  const auto before = filesOutsideTheHome();
  if (!before) GTEST_SKIP() << "the user's folders are too large to watch: run the test through scripts/run-test";
  const uint64_t sizeBefore = WebView::websiteDataSize();

  web->loadRequest(server.url("store.html"));
  std::string stored;
  ASSERT_TRUE(waitFor([&] { return !(stored = eval("window.stored || ''")).empty(); }));
  ASSERT_EQ(stored, "yes");
  const kit::WebData::Folders folders = kit::WebData::folders();
  EXPECT_EQ(folders.data, kit::AppFolders::library() + "/WebKit");
  EXPECT_EQ(folders.caches, kit::AppFolders::caches() + "/WebKit");
  EXPECT_GE(kit::FileManager::diskUsage(folders.data).bytes + kit::FileManager::diskUsage(folders.caches).bytes,
            sizeBefore + kStored);
  // The size counts it (the watch measures it again within a second).
  ASSERT_TRUE(waitFor([&] { return WebView::websiteDataSize() >= sizeBefore + kStored; }))
      << WebView::websiteDataSize();
  const auto after = filesOutsideTheHome();
  ASSERT_TRUE(after);
  EXPECT_EQ(written(*before, *after), std::vector<std::string>{});

  const uint64_t full = WebView::websiteDataSize();
  bool cleared = false;
  WebView::clearWebsiteData([&] { cleared = true; });
  EXPECT_FALSE(cleared);  // reported on the main queue, never inside the call
  ASSERT_TRUE(waitFor([&] { return cleared; }));
  // Measured again once cleared (the engine keeps its salts and its stores' empty files).
  EXPECT_LT(WebView::websiteDataSize(), full - kStored / 2) << full;
  web->loadRequest(server.url("read.html"));
  std::string read;
  ASSERT_TRUE(waitFor([&] { return !(read = eval("window.read || ''")).empty(); }));
  EXPECT_EQ(read, "local storage none, IndexedDB none, Cache Storage none");
}

// The engine's temporary files (a page's blob on its way to IndexedDB) are its processes': they
// land in the home's tmp/, never in the temporary folder the app was given, and count and go
// with the rest of the web data; at the launch what is left there goes.
TEST_F(WebViewWritesTest, TheEnginesTemporaryFilesStayInTheHome) {
  std::string given = "/tmp";
  for (const std::string& entry : kit::launchEnvironment())
    if (entry.rfind("TMPDIR=", 0) == 0 && entry.size() > 7) given = entry.substr(7);
  const auto blobsIn = [](const std::string& folder) {
    std::vector<std::string> blobs;
    for (const std::string& name : kit::FileManager::contentsOfDirectory(folder))
      if (name.rfind("Blob", 0) == 0) blobs.push_back(name);
    return blobs;
  };
  const std::vector<std::string> before = blobsIn(given);
  servePage("/blob.html",
            "<title>blob</title><script>var r=indexedDB.open('b',1);"
            "r.onupgradeneeded=function(){r.result.createObjectStore('s')};"
            "r.onsuccess=function(){var t=r.result.transaction('s','readwrite');"
            "t.objectStore('s').put(new Blob([new Uint8Array(16<<20).fill(7)]),'k');"
            "t.oncomplete=function(){window.stored='yes'};t.onerror=function(){window.stored='error'}}</script>");
  web->loadRequest(server.url("blob.html"));
  std::string stored;
  ASSERT_TRUE(waitFor([&] { return !(stored = eval("window.stored || ''")).empty(); }));
  ASSERT_EQ(stored, "yes");
  int processes = 0;
  for (const auto& process : kit::EngineProcesses::list()) {
    SCOPED_TRACE(process.name);
    ++processes;
    EXPECT_EQ(environmentOf(process.pid, "TMPDIR").value_or("(unset)"), kit::AppFolders::tmp());
  }
  EXPECT_GE(processes, 2);  // the web process and the network process
  EXPECT_EQ(blobsIn(given), before);

  // What the processes leave there counts, and goes with the rest.
  const std::string left = kit::AppFolders::tmp() + "/Blob-left";
  ASSERT_TRUE(kit::FileManager::writeFileAtomically(left, std::string(1 << 20, 'b')));
  bool measured = false;
  WebView::measureWebsiteData([&] { measured = true; });
  ASSERT_TRUE(waitFor([&] { return measured; }));
  const uint64_t withLeft = WebView::websiteDataSize();
  EXPECT_GE(withLeft, 1u << 20);
  bool cleared = false;
  WebView::clearWebsiteData([&] { cleared = true; });
  ASSERT_TRUE(waitFor([&] { return cleared; }));
  EXPECT_FALSE(kit::FileManager::fileExists(left));
  // At the next launch, whatever is there goes.
  ASSERT_TRUE(kit::FileManager::writeFileAtomically(left, std::string("b")));
  WebView::removeTemporaryFiles();
  EXPECT_TRUE(kit::FileManager::contentsOfDirectory(kit::AppFolders::tmp()).empty());
}

// The whole of what pages store is kept under the storage bound by removing the storage of the
// sites that hold the most, and nothing else: a site that keeps a little keeps it, and every
// site keeps its cookies (which the home keeps from one launch to the next).
TEST_F(WebViewWritesTest, PastTheStorageBoundTheSitesThatHoldTheMostLoseTheirStorage) {
  clearAll();
  const kit::WebData::Bounds bounds = kit::WebData::bounds();
  kit::WebData::setBounds({2 << 20, bounds.httpCache, bounds.items});
  const std::string other = "http://localhost:" + std::to_string(server.port()) + "/";
  servePage("/keep.html",
            "<title>keep</title><script>document.cookie='kept=1; max-age=3600';"
            "localStorage.setItem('kept','k'.repeat(10000));window.kept='yes'</script>");
  servePage("/read.html",
            "<title>read</title><script>function has(c){return document.cookie.split('; ').indexOf(c)>=0?'yes':'no'}"
            "window.read='kept '+has('kept=1')+', filler '+has('filler=1')+', stored '+"
            "(localStorage.getItem('kept')?'yes':'no')</script>");
  servePage("/fill.html",
            "<title>fill</title><script>document.cookie='filler=1; max-age=3600';"
            "var n=0;function put(){var r=indexedDB.open('fill',1);"
            "r.onupgradeneeded=function(){r.result.createObjectStore('s')};"
            "r.onsuccess=function(){var db=r.result;db.onversionchange=function(){db.close()};"
            "(function next(){try{var t=db.transaction('s','readwrite');"
            "t.objectStore('s').put('f'.repeat(256*1024)+(n++),n);t.oncomplete=next;t.onabort=t.onerror=function(){setTimeout(put,50)}}"
            "catch(e){setTimeout(put,50)}})()};r.onerror=function(){setTimeout(put,50)}}put()</script>");
  // The small site, at a host of its own.
  web->loadRequest(other + "keep.html");
  std::string kept;
  ASSERT_TRUE(waitFor([&] { return !(kept = eval("window.kept || ''")).empty(); }));
  ASSERT_EQ(kept, "yes");

  const kit::WebData::Removals before = kit::WebData::removals();
  web->loadRequest(server.url("fill.html"));
  EXPECT_TRUE(waitFor([&] { return kit::WebData::removals().sites >= before.sites + 2; }))
      << "sites removed: " << kit::WebData::removals().sites - before.sites << "; size " << WebView::websiteDataSize();
  EXPECT_EQ(loadAndRead(other + "read.html"), "kept yes, filler no, stored yes");
  EXPECT_EQ(loadAndRead(server.url("read.html")), "kept no, filler yes, stored no");
  const kit::WebData::Removals after = kit::WebData::removals();
  EXPECT_EQ(after.cookies, before.cookies);
  EXPECT_EQ(after.everything, before.everything);
  // The cookies are in the home.
  const auto cookies = kit::FileManager::readFile(kit::WebData::folders().data + "/cookies.sqlite");
  ASSERT_TRUE(cookies);
  EXPECT_NE(std::string(cookies->begin(), cookies->end()).find("filler"), std::string::npos);
  // Once the page is gone, the data is back under the bound.
  EXPECT_TRUE(waitFor([&] { return WebView::websiteDataSize() < (2u << 20); })) << WebView::websiteDataSize();
  kit::WebData::setBounds(bounds);
}

// Sites whose stores the engine lists in no record (stores it cannot read, left by another build
// or put there) count toward the storage bound as any site: those that hold the most lose them, by
// the app's own walk. No site the engine knows loses its cookies or its storage for them.
TEST_F(WebViewWritesTest, PastTheStorageBoundSitesTheEngineDoesNotListLoseTheirStoresFirst) {
  clearAll();
  const kit::WebData::Bounds bounds = kit::WebData::bounds();
  servePage("/keep.html",
            "<title>keep</title><script>document.cookie='kept=1; max-age=3600';"
            "localStorage.setItem('kept','k');window.kept='yes'</script>");
  servePage("/read.html",
            "<title>read</title><script>window.read='kept '+(document.cookie.indexOf('kept=1')>=0?'yes':'no')+"
            "', stored '+(localStorage.getItem('kept')?'yes':'no')</script>");
  web->loadRequest(server.url("keep.html"));
  std::string kept;
  ASSERT_TRUE(waitFor([&] { return !(kept = eval("window.kept || ''")).empty(); }));
  ASSERT_EQ(kept, "yes");
  // An origin file as the engine writes it: each text its length, a byte 1 (8-bit characters),
  // its characters; the top origin's scheme, host and port, then the origin's.
  const auto text = [](const std::string& value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(char((value.size() >> (8 * i)) & 0xff));
    return out + '\x01' + value;
  };
  const std::string storage = kit::WebData::folders().data + "/wpe/storage";
  std::vector<std::string> planted;
  for (int i = 0; i < 12; ++i) {
    const std::string host = "site" + std::to_string(i) + ".example";
    const std::string top = storage + "/unlisted" + std::to_string(i);
    ASSERT_TRUE(kit::FileManager::createDirectory(top + "/origin/LocalStorage"));
    const std::string port("\x01\xbb\x01", 3);
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(top + "/origin/origin",
                                                      text("https") + text(host) + port + text("https") + text(host) + port));
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(top + "/origin/LocalStorage/localstorage.sqlite3",
                                                      std::string(512 * 1024, 'l')));
    planted.push_back(top);
  }
  const kit::WebData::Removals before = kit::WebData::removals();
  kit::WebData::setBounds({2 << 20, bounds.httpCache, bounds.items});
  EXPECT_TRUE(waitFor([&] { return kit::WebData::removals().sites > before.sites && WebView::websiteDataSize() < (2u << 20); }))
      << "sites removed: " << kit::WebData::removals().sites - before.sites << "; size " << WebView::websiteDataSize();
  kit::WebData::setBounds(bounds);
  const kit::WebData::Removals after = kit::WebData::removals();
  EXPECT_EQ(after.cookies, before.cookies);
  EXPECT_EQ(after.everything, before.everything);
  EXPECT_LT(std::count_if(planted.begin(), planted.end(), [](const std::string& p) { return kit::FileManager::fileExists(p); }),
            12);
  EXPECT_EQ(loadAndRead(server.url("read.html")), "kept yes, stored yes");
  // What is left of them would count in the next test's bounds (a clearing, through the engine,
  // does not know them either).
  for (const std::string& path : planted) kit::FileManager::removeTree(path);
}

// The HTTP cache keeps to a bound of its own: past it, that cache alone is cleared, and what the
// site stored, its cookie too, stays.
TEST_F(WebViewWritesTest, TheHttpCacheKeepsToItsOwnBound) {
  clearAll();
  const kit::WebData::Bounds bounds = kit::WebData::bounds();
  kit::WebData::setBounds({1 << 20, 1 << 20, bounds.items});
  // Each answer its own bytes (the cache keeps one file for answers that hold the same).
  server.setHandler("GET", "/answer", [](const kit::testing::RecordedRequest& request) {
    ScriptedReply answer = ScriptedReply::text(200, request.queryParam("i").value_or("") + std::string(100 * 1024, 'a'));
    answer.headers = {{"Cache-Control", "max-age=3600"}};
    return answer;
  });
  servePage("/fetch.html",
            "<title>fetch</title><script>document.cookie='cached=1; max-age=3600';"
            "localStorage.setItem('cached','c'.repeat(1000));(async function(){"
            "for(var i=0;i<30;i++)await (await fetch('answer?i='+i)).text();window.fetched='yes'})()</script>");
  servePage("/read.html",
            "<title>read</title><script>window.read='cookie '+(document.cookie.split('; ').indexOf('cached=1')>=0?'yes':'no')+"
            "', stored '+(localStorage.getItem('cached')?'yes':'no')</script>");
  const kit::WebData::Removals before = kit::WebData::removals();
  web->loadRequest(server.url("fetch.html"));
  std::string fetched;
  ASSERT_TRUE(waitFor([&] { return !(fetched = eval("window.fetched || ''")).empty(); }));
  EXPECT_TRUE(waitFor([&] { return kit::WebData::removals().httpCache > before.httpCache; }));
  const std::string cache = kit::WebData::folders().caches + "/WebKitCache";
  EXPECT_TRUE(waitFor([&] { return kit::FileManager::diskUsage(cache).bytes < (1u << 20); }))
      << "the HTTP cache still takes " << kit::FileManager::diskUsage(cache).bytes;
  EXPECT_EQ(loadAndRead(server.url("read.html")), "cookie yes, stored yes");
  const kit::WebData::Removals after = kit::WebData::removals();
  EXPECT_EQ(after.sites, before.sites);
  EXPECT_EQ(after.cookies, before.cookies);
  EXPECT_EQ(after.everything, before.everything);
  kit::WebData::setBounds(bounds);
}

// What a trim took out of the engine's places and could not remove before the app ended (the
// stores of a site that held a link or a mount) goes with the next clearing, however it is made.
TEST_F(WebViewWritesTest, WhatATrimLeftOutOfTheEnginesPlacesGoesWithTheNextClearing) {
  servePage("/index.html", "<title>index</title><p>index</p>");
  web->loadRequest(server.url("index.html"));
  ASSERT_TRUE(waitFor([&] { return delegate.finished == 1; }));
  const kit::WebData::Folders folders = kit::WebData::folders();
  const std::vector<std::string> left{
      folders.data + "/.removing/1-http_a.com_0/db/IndexedDB.sqlite3",
      folders.caches + "/.removing/2-HASH/Records/r",
  };
  for (const std::string& path : left) kit::testing::writeWholeFile(path, std::string(50000, 'l'));
  clearAll();
  for (const std::string& path : left) EXPECT_FALSE(kit::FileManager::fileExists(path)) << path;
}

// Past the items' bound the origins that keep nothing (a page's frames of thousands of origins
// leave a folder for each, which the engine never removes) go first, and no site loses
// anything for them.
TEST_F(WebViewWritesTest, ThousandsOfOriginsThatKeepNothingAreRemovedFirst) {
  servePage("/keep.html", "<title>keep</title><script>localStorage.setItem('k','v');window.kept='yes'</script>");
  web->loadRequest(server.url("keep.html"));
  std::string kept;
  ASSERT_TRUE(waitFor([&] { return !(kept = eval("window.kept || ''")).empty(); }));
  const kit::WebData::Bounds bounds = kit::WebData::bounds();
  const std::string storage = kit::WebData::folders().data + "/wpe/storage/TOP";
  // Only its name tells an origin's folder: what the file holds is the engine's.
  for (int i = 0; i < 1500; ++i) {
    ASSERT_TRUE(kit::FileManager::createDirectory(storage + "/" + std::to_string(i)));
    std::ofstream(storage + "/" + std::to_string(i) + "/origin") << "origin";
  }
  const kit::WebData::Removals before = kit::WebData::removals();
  kit::WebData::setBounds({bounds.storage, bounds.httpCache, 1000});
  EXPECT_TRUE(waitFor([&] { return !kit::FileManager::fileExists(storage); }));
  kit::WebData::setBounds(bounds);
  const kit::WebData::Removals after = kit::WebData::removals();
  EXPECT_EQ(after.sites, before.sites);
  EXPECT_EQ(after.everything, before.everything);
  web->reload();
  kept.clear();
  ASSERT_TRUE(waitFor([&] { return (kept = eval("localStorage.getItem('k') || ''")) == "v"; })) << kept;
}

}  // namespace
