// The sandbox's own data files, tried through the real API client: every server path of the
// facade has a route, every route (and every case of it) decrypts and answers, and every file
// that an answer points at is served.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "FacadeTestSupport.h"
#include "api/transport/PXMServerModel.h"
#include "api/transport/PXMServerReply.h"
#include "kit/core/Json.h"

#ifdef VRV_SANDBOX_DATA_DIR

namespace facade_test {
namespace {

namespace fs = std::filesystem;

// Every path that an operation of the facade talks to.
const char* const kFacadePaths[] = {
    // Account and mirror.
    "member/sendsms",
    "member/register",
    "member/login",
    "member/forgot-pwd",
    "member/update-phone",
    "member/update-profile",
    "member/update-pwd",
    "member/logout",
    "member/all-collections",
    // Catalogue, comments, search and playback.
    "slideshow-list",
    "slideshow-item-list",
    "topic/index_topics",
    "index-video-topics",
    "index-game-topics",
    "video/index-cate-list",
    "video/list",
    "video/detail",
    "video/cate-tag-list",
    "video/discovery",
    "game-index-topics",
    "game/detail-2",
    "game/related-list-2",
    "game/download/stats-2",
    "reviews/list",
    "video/list-ios",
    "slideshow_list2",
    "comment/list",
    "search/hotwords",
    "search",
    "member/feedback",
    "game/get-server-info",
    "video/play-url",
    "video/play-urls",
    "video/play-count",
    "info/error_log",
    // Favourites, history, comments and share posts.
    "member/collection-list",
    "member/add-collection",
    "member/delete-collection",
    "video/history-list",
    "video/add-history",
    "video/delete-history",
    "comment/add",
    "share/add",
    "share/update",
    "share/list",
    "share/check-permission",
    "share/edit",
    "share/delete",
    "share/deny_user",
    // Topics, brands and devices.
    "topic/topic_index",
    "topic/brand_video_grouds",
    "topic/brand_topics",
    "topic/item_list",
    "topic/topic_video_detail",
    "member/video_rating",
    "member/follow_topic",
    "member/followed_topics",
    "device/index_list",
    "device/list",
    "device/detail",
    "device/like",
    "member/device_log",
    "game/glass-list",
    // Start-up.
    "game/phone-info",
    "rozeroza/app/last_version_code",
    "rozeroza/app/checkapk",
    "rozeroza/start_page",
    "conf/glass-db",
};

json readJson(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = kit::parseJson(text.str());
  return parsed ? *parsed : json();
}

// Every text in a value.
void collectTexts(const json& value, std::vector<std::string>& out) {
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_array() || value.is_object())
    for (const auto& item : value) collectTexts(item, out);
}

class SandboxRoutesTest : public FacadeTest {
 protected:
  std::string dataDir() override { return VRV_SANDBOX_DATA_DIR; }
  std::string staticDir() override { return VRV_SANDBOX_STATIC_DIR; }

  struct Answer {
    std::shared_ptr<PXMServerModel> reply;
    std::optional<kit::Error> error;
  };
  Answer ask(const std::string& path, const json& params) {
    auto answer = std::make_shared<Answer>();
    bool done = false;
    PXMNetworkTools::shareNeworTools().requestJSONMethod(
        PXMNetworkTools::kPOST, path, params,
        [answer, &done](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
          answer->reply = reply;
          answer->error = error;
          done = true;
        });
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return done; }, 20));
    return *answer;
  }
};

TEST_F(SandboxRoutesTest, EveryFacadePathHasADataFile) {
  for (const char* path : kFacadePaths)
    EXPECT_TRUE(fs::is_regular_file(fs::path(dataDir()) / (std::string(path) + ".json"))) << path;
}

TEST_F(SandboxRoutesTest, EveryRouteAndCaseDecryptsAndAnswers) {
  const std::string base = server_->baseURL();
  std::set<std::string> staticFiles;
  int routes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dataDir())) {
    if (entry.path().extension() != ".json") continue;
    std::string path = fs::relative(entry.path(), dataDir()).replace_extension().string();
    SCOPED_TRACE(path);
    json file = readJson(entry.path());
    ASSERT_TRUE(file.is_object());
    ++routes;

    if (file.value("plain", false)) {
      bool done = false;
      json plain;
      PXMNetworkTools::noEntryNetworkTool().POST(
          path, {{"pack", "ios.plist"}}, [&](const json* reply, std::optional<kit::Error> error) {
            EXPECT_FALSE(error);
            if (reply) plain = *reply;
            done = true;
          });
      ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return done; }, 20));
      EXPECT_TRUE(plain.is_object() && !plain.empty());
      continue;
    }

    // The top-level answer, then each case with its own parameters.
    std::vector<std::pair<json, int>> asks = {{json::object(), file.value("status", 1)}};
    for (const auto& c : kit::jsonArray(file, "cases"))
      asks.push_back({c["when"], c.value("status", file.value("status", 1))});
    for (const auto& [params, status] : asks) {
      SCOPED_TRACE(params.dump());
      auto answer = ask(path, params);
      if (status == 1) {
        EXPECT_FALSE(answer.error) << answer.error->code;
        ASSERT_TRUE(answer.reply);
        ASSERT_TRUE(answer.reply->content());
        EXPECT_TRUE(answer.reply->content()->is_array());
        std::vector<std::string> texts;
        collectTexts(*answer.reply->content(), texts);
        for (const auto& text : texts)
          if (text.rfind(base + "static/", 0) == 0)
            staticFiles.insert(text.substr(base.size() + 7));
      } else {
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code, status);
        EXPECT_EQ(answer.error->info(kPXMErrorUserInfoDesKey), PXMStatusMessage(status));
      }
    }
  }
  EXPECT_GE(routes, static_cast<int>(std::size(kFacadePaths)));

  // What the answers point at is there (the demo videos are made by ./run, not kept here).
  for (const auto& file : staticFiles) {
    if (file.rfind("media/", 0) == 0) continue;
    EXPECT_TRUE(fs::is_regular_file(fs::path(staticDir()) / file)) << file;
  }
  EXPECT_GT(staticFiles.size(), 5u);
}

TEST_F(SandboxRoutesTest, TheDemoUserLogsInAndTheGlassesDatabaseInstalls) {
  // The demo account logs in by hand and again with its stored password token.
  auto login = std::make_shared<Outcome>();
  PXMDBToNetManager::userManualLogin({{"phone", "13800138000"}, {"password", "123456"}},
                                     successInto(login));
  ASSERT_TRUE(waitFor(login));
  EXPECT_EQ(login->success, true) << login->message.value_or("");
  ASSERT_TRUE(loginState().isUserLogin());
  std::optional<bool> again;
  PXMDBToNetManager::autoLogin([&again](bool ok) { again = ok; });
  ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return again.has_value(); }, 20));
  EXPECT_EQ(again, true);
  // The mirror that the login fetched answers the detail pages.
  ASSERT_TRUE(kit::RunLoop::main().runUntil(
      [] {
        return PXMDBToNetManager::getCollectionID(
                   {{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}})
            .has_value();
      },
      20));

  // The announced glasses database downloads, passes its check and is installed.
  auto glasses = std::make_shared<Outcome>();
  PXMDBToNetManager::myGlassDataBase(successInto(glasses));
  ASSERT_TRUE(waitFor(glasses));
  EXPECT_EQ(glasses->success, true) << glasses->message.value_or("");
}

}  // namespace
}  // namespace facade_test

#endif
