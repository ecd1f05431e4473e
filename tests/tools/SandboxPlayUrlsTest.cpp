// The sample play-URL answers against the sample lists: a tap on any video of a list but the
// last asks for the rest of that list, and the sandbox answers with those videos, in list
// order, under the names and addresses the list gives them.

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/SandboxTestSupport.h"
#include "tools/api-sandbox/ApiSandbox.h"

using json = nlohmann::json;

namespace {

json playEntry(const json& video) {
  return {{"video_id", video.at("video_id")},
          {"name", video.at("name")},
          {"video_url", video.at("video_url")}};
}

TEST(SandboxPlayUrlsTest, EveryTapOfTheSampleListsGetsTheRestOfItsList) {
  sandbox::Options options;
  options.dataDir = VRV_SANDBOX_DATA_DIR;
  options.staticDir = VRV_SANDBOX_STATIC_DIR;
  options.key = sandbox_test::kKey;
  sandbox::ApiSandbox server(options);
  ASSERT_TRUE(server.start()) << server.lastError();

  const std::pair<const char*, json> lists[] = {
      {"video/list", json::object()},
      {"video/list", {{"cate_id", "8"}}},
      {"slideshow-item-list", json::object()},
      // The video special's two pages.
      {"slideshow-item-list", {{"id", "8"}}},
      {"slideshow-item-list", {{"id", "8"}, {"page", "2"}}},
      // The first page of each category and VR tag of the video tab, in its first order.
      {"video/list", {{"cate_id", "6"}, {"tag_id", "0"}, {"sort_type", "1"}, {"page", "1"}}},
      {"video/list", {{"cate_id", "7"}, {"tag_id", "0"}, {"sort_type", "1"}, {"page", "1"}}},
      {"video/list", {{"cate_id", "8"}, {"tag_id", "11"}, {"sort_type", "1"}, {"page", "1"}}},
      {"video/list", {{"cate_id", "8"}, {"tag_id", "12"}, {"sort_type", "1"}, {"page", "1"}}},
      {"video/list", {{"cate_id", "8"}, {"tag_id", "13"}, {"sort_type", "1"}, {"page", "1"}}},
  };
  for (const auto& [path, params] : lists) {
    json list = server.envelopeFor(path, params).at("content");
    ASSERT_GE(list.size(), 2u) << path;
    for (size_t tapped = 0; tapped + 1 < list.size(); ++tapped) {
      std::string ids;
      json expected = json::array();
      for (size_t i = tapped + 1; i < list.size(); ++i) {
        ids += (ids.empty() ? "" : ",") + list[i].at("video_id").get<std::string>();
        expected.push_back(playEntry(list[i]));
      }
      SCOPED_TRACE(std::string(path) + " " + params.dump() + " -> " + ids);
      json answer = server.envelopeFor("video/play-urls", {{"video_ids", ids}});
      EXPECT_EQ(answer.at("status"), 1);
      EXPECT_EQ(answer.at("content"), expected);
    }
  }
  EXPECT_EQ(server.envelopeFor("video/play-urls", {{"video_ids", ""}}).at("content"),
            json::array());
}

}  // namespace
