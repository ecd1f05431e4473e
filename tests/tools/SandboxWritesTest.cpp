// The sandbox keeps what a user writes for as long as it runs: over HTTP, against the sample
// data, each write is followed by the read that must show it (the lists, the per-user marks the
// app mirrors, the detail's comment count), and a favourite that was added can be removed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kit/core/Settings.h"
#include "tests/tools/SandboxTestSupport.h"
#include "tools/api-sandbox/ApiSandbox.h"

using namespace sandbox_test;
using json = nlohmann::json;

namespace {

// The user id that user() fills in by default. The sample ids used in the tests (favourites 904
// and 907, topic 21, history entries 71 and 72) are this user's in the data files, so another id
// here needs other sample ids there.
constexpr const char* kDemoUser = "10086";
constexpr const char* kModerator = "20002";

// Builds a new server on the sample data with nothing written to it yet. The start is checked with
// EXPECT because gtest's ASSERT macros return void and cannot stand in a function that returns a
// value; after a failed start the caller still gets the object.
std::unique_ptr<sandbox::ApiSandbox> startSampleSandbox() {
  sandbox::Options options;
  options.dataDir = VRV_SANDBOX_DATA_DIR;
  options.staticDir = VRV_SANDBOX_STATIC_DIR;
  // Has to be the key that contentField() and decryptReply() default to, since call() passes none.
  options.key = kKey;
  auto server = std::make_unique<sandbox::ApiSandbox>(options);
  EXPECT_TRUE(server->start()) << server->lastError();
  return server;
}

// Sends one request over HTTP with a client of its own and returns the decrypted envelope. A
// refusal such as status 25 arrives as an ordinary envelope; a transport error, an HTTP status
// other than 200 or a body that does not decrypt to JSON gives null instead.
json call(sandbox::ApiSandbox& server, const std::string& path, const json& params) {
  auto client = clientFor(server.port());
  auto result = postParams(client, path, params);
  // The result is tested before its status is read: httplib's Result holds no response after a
  // transport error.
  if (!result || result->status != 200) return nullptr;
  return decryptReply(result->body).value_or(nullptr);
}

// The entry of `list` whose `key` reads `id`; null when none does.
json entryWith(const json& list, const char* key, const std::string& id) {
  // Iterating a JSON object would visit its member values, so anything but an array counts as
  // holding no entry.
  if (!list.is_array()) return nullptr;
  for (const json& entry : list)
    if (kit::jsonString(entry, key) == id) return entry;
  // Entries are returned by value, so a caller may pass a list that lives only for the one
  // expression; null doubles as "absent" in the checks.
  return nullptr;
}

// Tells "listed once" from "listed twice", which entryWith() cannot, as it stops at the first
// match. Each comparison adds 0 or 1, and anything but an array counts 0.
size_t countWith(const json& list, const char* key, const std::string& id) {
  size_t count = 0;
  if (list.is_array())
    for (const json& entry : list) count += kit::jsonString(entry, key) == id;
  return count;
}

// Works on its own copy of the parameters and overwrites any user_id in them. An empty {} arrives
// as JSON null, which operator[] turns into an object, so user({}) yields just the id.
json user(json params, const char* userId = kDemoUser) {
  params["user_id"] = userId;
  return params;
}

// The path has no leading slash, because postParams() puts one in front.
struct Request {
  std::string path;
  json params;
};

// One row of the table: the writes are sent in order and each must answer status 1, then the
// single read is made and its content handed to the check.
struct RoundTrip {
  const char* what;
  std::vector<Request> writes;
  Request read;
  // Checks the read's content; `files` is what the data files alone answer to the read.
  std::function<void(const json& content, const json& files)> check;
};

// A row passes when its writes are accepted and its check holds on the read that follows. Several
// rows add the same favourite 3001, which works only because each row has a sandbox to itself: a
// second add in the same one answers 25.
TEST(SandboxWritesTest, EachWriteShowsInTheReadsThatFollow) {
  const json allMarks = user({});
  const json videoFavourites = user({{"type", "1"}, {"page", 1}});
  const RoundTrip trips[] = {
      {"a new favourite heads the favourites list, under the video's name",
       {{"member/add-collection", user({{"type", "1"}, {"cate_id", "1"}, {"item_id", "3001"}})}},
       {"member/collection-list", videoFavourites},
       [](const json& list, const json&) {
         // Indexing a const JSON array past its end is undefined, so emptiness is ruled out before
         // list[0]. Inside this lambda ASSERT leaves only the check, and the loop goes on to the
         // next row.
         ASSERT_FALSE(list.empty());
         EXPECT_EQ(kit::jsonString(list[0], "item_id"), "3001");
         // The write sent ids only, so a name here was filled in by the server.
         EXPECT_FALSE(kit::jsonString(list[0], "name").empty());
         EXPECT_EQ(countWith(list, "item_id", "3001"), 1u);
       }},
      {"a new favourite is among the marks the app mirrors",
       {{"member/add-collection", user({{"type", "1"}, {"cate_id", "1"}, {"item_id", "3001"}})}},
       {"member/all-collections", allMarks},
       [](const json& marks, const json&) {
         // The marks come as an array whose first element holds the separate lists by name.
         EXPECT_FALSE(entryWith(marks[0]["video_list"], "item_id", "3001").is_null());
       }},
      {"a sample favourite removed and added again heads the list once",
       {{"member/delete-collection", user({{"type", "1"}, {"collection_ids", "904"}})},
        {"member/add-collection", user({{"type", "1"}, {"cate_id", "1"}, {"item_id", "16"}})}},
       {"member/collection-list", videoFavourites},
       [](const json& list, const json&) {
         // Favourite 904 is video 16 in the data files. Without the removal first, the add would
         // be answered 25 and the row would stop at the status check.
         ASSERT_FALSE(list.empty());
         EXPECT_EQ(kit::jsonString(list[0], "item_id"), "16");
         // Rules out that the removed sample entry comes back next to the new one.
         EXPECT_EQ(countWith(list, "item_id", "16"), 1u);
       }},
      {"a game favourite heads the game list",
       {{"member/add-collection", user({{"type", "2"}, {"cate_id", "2"}, {"item_id", "631"}})}},
       {"member/collection-list", user({{"type", "2"}, {"page", 1}})},
       [](const json& list, const json&) {
         ASSERT_FALSE(list.empty());
         // Type 2 selects the games, where type 1 selects the videos; the write and the read have
         // to name the same type.
         EXPECT_EQ(kit::jsonString(list[0], "item_id"), "631");
         EXPECT_EQ(kit::jsonString(list[0], "name"), "沙漠赛车");
       }},
      {"another user's favourite stays theirs",
       {{"member/add-collection",
         user({{"type", "1"}, {"cate_id", "1"}, {"item_id", "3001"}}, kModerator)}},
       {"member/all-collections", allMarks},
       [](const json& marks, const json&) {
         // The add was made as the moderator while allMarks reads as the demo user, so a store
         // that ignored user_id would show the entry here.
         EXPECT_TRUE(entryWith(marks[0]["video_list"], "item_id", "3001").is_null());
       }},
      {"a rating is remembered",
       {{"member/video_rating", user({{"cate_id", "1"}, {"video_id", "15"}, {"rating", "4.5"}})}},
       {"member/all-collections", allMarks},
       [](const json& marks, const json&) {
         EXPECT_EQ(kit::jsonString(entryWith(marks[0]["video_rating_list"], "video_id", "15"),
                                   "rating"),
                   "4.5");
       }},
      {"a second rating replaces the first (a sample rating included)",
       {{"member/video_rating", user({{"video_id", "12"}, {"rating", "2.0"}})},
        {"member/video_rating", user({{"video_id", "12"}, {"rating", "1.5"}})}},
       {"member/all-collections", allMarks},
       [](const json& marks, const json&) {
         // Video 12 starts with a sample rating and is then rated 2.0 and 1.5. Appending instead
         // of replacing would leave three entries, so both the count and the surviving value are
         // checked.
         const json& ratings = marks[0]["video_rating_list"];
         EXPECT_EQ(countWith(ratings, "video_id", "12"), 1u);
         EXPECT_EQ(kit::jsonString(entryWith(ratings, "video_id", "12"), "rating"), "1.5");
       }},
      {"a follow heads the followed topics",
       {{"member/follow_topic", user({{"topic_id", "22"}, {"type", 6}, {"action", 1}})}},
       {"member/followed_topics", user({{"page", 1}})},
       [](const json& list, const json&) {
         // Action 1 follows a topic and action 2, used in the rows below, unfollows it.
         ASSERT_FALSE(list.empty());
         EXPECT_EQ(kit::jsonString(list[0], "topic_id"), "22");
         EXPECT_FALSE(kit::jsonString(list[0], "img").empty());
       }},
      {"a follow is among the marks",
       {{"member/follow_topic", user({{"topic_id", "22"}, {"type", 6}, {"action", 1}})}},
       {"member/all-collections", allMarks},
       [](const json& marks, const json&) {
         EXPECT_FALSE(entryWith(marks[0]["followed_topic_list"], "topic_id", "22").is_null());
       }},
      {"an unfollow takes the topic off the followed topics",
       {{"member/follow_topic", user({{"topic_id", "21"}, {"type", 6}, {"action", 2}})}},
       {"member/followed_topics", user({{"page", 1}})},
       [](const json& list, const json& files) {
         // Shows that topic 21 is followed in the data files; otherwise its absence after the
         // unfollow would prove nothing.
         EXPECT_FALSE(entryWith(files, "topic_id", "21").is_null());
         EXPECT_TRUE(entryWith(list, "topic_id", "21").is_null());
       }},
      {"an unfollow takes the topic off the marks",
       {{"member/follow_topic", user({{"topic_id", "21"}, {"type", 6}, {"action", 2}})}},
       {"member/all-collections", allMarks},
       [](const json& marks, const json&) {
         EXPECT_TRUE(entryWith(marks[0]["followed_topic_list"], "topic_id", "21").is_null());
       }},
      {"a comment heads the item's comments, under the user's name",
       {{"comment/add", user({{"type", 1}, {"star", 5}, {"comment", "壁画真美"}, {"cate_id", "1"},
                              {"item_id", "15"}, {"page", 1}})}},
       {"comment/list", {{"type", "1"}, {"cate_id", "1"}, {"item_id", "15"}, {"page", 1}}},
       [](const json& list, const json&) {
         ASSERT_FALSE(list.empty());
         EXPECT_EQ(kit::jsonString(list[0], "comment"), "壁画真美");
         // Neither the write nor the read carries a name, and the read carries no user either, so
         // the name must have been found from the user_id of the write.
         EXPECT_EQ(kit::jsonString(list[0], "commenter_name"), "小明爱VR");
       }},
      {"a comment raises the video's comment count",
       {{"comment/add", user({{"type", 1}, {"star", 5}, {"comment", "壁画真美"}, {"cate_id", "1"},
                              {"item_id", "15"}, {"page", 1}})}},
       {"video/detail", {{"video_id", "15"}}},
       [](const json& detail, const json& files) {
         // Measured against the data files' own count, so the sample number may change freely: a
         // count of 12 there must read 13 here.
         EXPECT_EQ(kit::jsonInt(detail[0], "comment_count"),
                   kit::jsonInt(files[0], "comment_count") + 1);
       }},
      {"a comment on another item leaves the count alone",
       {{"comment/add", user({{"type", 1}, {"comment", "好看"}, {"item_id", "16"}})}},
       {"video/detail", {{"video_id", "15"}}},
       [](const json& detail, const json& files) {
         // The raw values are compared, so a count that changed from string to number would fail
         // as well.
         EXPECT_EQ(detail[0]["comment_count"], files[0]["comment_count"]);
       }},
      {"a new post heads the posts",
       {{"share/add", user({{"cate_id", 5}, {"title", "我的第一个帖子"}, {"content", "介绍文字十个字以上"},
                            {"share_url", "https://pan.example.com/s/x"}})}},
       {"share/list", {{"cate_id", 5}, {"page", 1}}},
       [](const json& list, const json&) {
         ASSERT_FALSE(list.empty());
         EXPECT_EQ(kit::jsonString(list[0], "title"), "我的第一个帖子");
         // The list is read without a user_id, so the author shown has to be the one stored with
         // the post.
         EXPECT_EQ(kit::jsonString(list[0], "user_id"), kDemoUser);
         EXPECT_EQ(kit::jsonString(list[0], "user_name"), "小明爱VR");
       }},
      {"an updated post shows its new title",
       {{"share/update", user({{"cate_id", "5"}, {"post_id", "88"}, {"title", "新的标题文字"}})}},
       {"share/list", {{"cate_id", 5}, {"page", 1}}},
       [](const json& list, const json&) {
         // Looked up by id and not by position, since the row makes no claim about where an
         // updated post stands.
         EXPECT_EQ(kit::jsonString(entryWith(list, "post_id", "88"), "title"), "新的标题文字");
       }},
      {"an updated post is edited as updated",
       {{"share/update", user({{"post_id", "88"}, {"content", "改过的介绍"}})}},
       {"share/edit", user({{"cate_id", "5"}, {"post_id", "88"}})},
       [](const json& post, const json&) {
         // The update sent neither title nor category, and the edit answer is an array with the
         // post as its first element.
         EXPECT_EQ(kit::jsonString(post[0], "content"), "改过的介绍");
       }},
      {"a post the moderator deletes leaves the posts",
       {{"share/delete", user({{"id", "91"}}, kModerator)}},
       {"share/list", {{"cate_id", 5}, {"page", 1}}},
       [](const json& list, const json& files) {
         // The post has to be in the data files' list first, or its absence below would mean
         // nothing.
         EXPECT_FALSE(entryWith(files, "post_id", "91").is_null());
         EXPECT_TRUE(entryWith(list, "post_id", "91").is_null());
       }},
      {"a watched video heads the history, under its name",
       {{"video/add-history", user({{"cate_id", "1"}, {"video_id", "23"}, {"play_duration", 61},
                                    {"play_time", "1513000000"}})}},
       {"video/history-list", user({{"page", 1}})},
       [](const json& list, const json&) {
         ASSERT_FALSE(list.empty());
         EXPECT_EQ(kit::jsonString(list[0], "video_id"), "23");
         // The duration was sent as the number 61 and is compared as text.
         EXPECT_EQ(kit::jsonString(list[0], "play_duration"), "61");
         EXPECT_FALSE(kit::jsonString(list[0], "name").empty());
       }},
      {"a video watched again is listed once, first",
       {{"video/add-history", user({{"cate_id", "1"}, {"video_id", "15"}, {"play_duration", 7}})}},
       {"video/history-list", user({{"page", 1}})},
       [](const json& list, const json&) {
         ASSERT_FALSE(list.empty());
         EXPECT_EQ(kit::jsonString(list[0], "video_id"), "15");
         EXPECT_EQ(countWith(list, "video_id", "15"), 1u);
       }},
      {"deleted history entries leave the history",
       {{"video/delete-history", user({{"history_ids", "71,72"}})}},
       {"video/history-list", user({{"page", 1}})},
       [](const json& list, const json& files) {
         EXPECT_FALSE(entryWith(files, "history_id", "71").is_null());
         EXPECT_TRUE(entryWith(list, "history_id", "71").is_null());
         EXPECT_TRUE(entryWith(list, "history_id", "72").is_null());
         // Exactly two entries may go. This also covers entry 72, which is not looked up in the
         // data files: were it missing there, the list would shrink by one only. It relies on the
         // sample history fitting on one page, as entries from a second page could move up.
         EXPECT_EQ(list.size(), files.size() - 2);
       }},
  };
  for (const RoundTrip& trip : trips) {
    SCOPED_TRACE(trip.what);
    // A new sandbox for each row keeps one row's writes out of the next row's read.
    auto server = startSampleSandbox();
    for (const Request& write : trip.writes) {
      json answer = call(*server, write.path, write.params);
      // Unlike an ASSERT inside a check, this one ends the whole test, so the rows after a refused
      // write are not run.
      ASSERT_EQ(kit::jsonInt(answer, "status"), 1) << write.path << " " << answer.dump();
    }
    json read = call(*server, trip.read.path, trip.read.params);
    ASSERT_EQ(kit::jsonInt(read, "status"), 1) << trip.read.path << " " << read.dump();
    // The same read is answered twice: over HTTP with the writes applied, and by envelopeFor()
    // from the data files alone. The checks that compare the two depend on envelopeFor() leaving
    // the writes out.
    trip.check(read["content"], server->envelopeFor(trip.read.path, trip.read.params)["content"]);
  }
}

// Follows one favourite through add, refused repeat, removal and new add on a single server, so
// each step depends on the one before it.
TEST(SandboxWritesTest, AFavouriteAddedInTheRunCanBeRemovedAndAddedAgain) {
  auto server = startSampleSandbox();
  const json add = user({{"type", "1"}, {"cate_id", "1"}, {"item_id", "3001"}});
  ASSERT_EQ(kit::jsonInt(call(*server, "member/add-collection", add), "status"), 1);
  // Added twice: the server's "already a favourite".
  EXPECT_EQ(kit::jsonInt(call(*server, "member/add-collection", add), "status"), 25);

  const json marks = call(*server, "member/all-collections", user({}));
  // Removal goes by the collection id the server gave the favourite, not by item id 3001, and the
  // test learns that id from the marks as the app would.
  const std::string id =
      kit::jsonString(entryWith(marks["content"][0]["video_list"], "item_id", "3001"), "collection_id");
  // Stops here when the favourite was not among the marks, so that no removal is sent with an
  // empty id.
  ASSERT_FALSE(id.empty());
  const json removal = user({{"type", "1"}, {"collection_ids", id}});
  EXPECT_EQ(kit::jsonInt(call(*server, "member/delete-collection", removal), "status"), 1);

  const json list = call(*server, "member/collection-list", user({{"type", "1"}, {"page", 1}}));
  EXPECT_TRUE(entryWith(list["content"], "item_id", "3001").is_null());
  const json after = call(*server, "member/all-collections", user({}));
  EXPECT_TRUE(entryWith(after["content"][0]["video_list"], "item_id", "3001").is_null());
  // Status 1 instead of 25 shows that the removal also cleared what the duplicate check looks at.
  EXPECT_EQ(kit::jsonInt(call(*server, "member/add-collection", add), "status"), 1);
}

// The duplicate check and the removal must cover favourites from the data files too, not just
// those added during the run.
TEST(SandboxWritesTest, ASampleFavouriteIsRefusedUntilRemoved) {
  auto server = startSampleSandbox();
  // Video 21 is among the demo user's sample favourites (collection 907).
  const json add = user({{"type", "1"}, {"cate_id", "1"}, {"item_id", "21"}});
  EXPECT_EQ(kit::jsonInt(call(*server, "member/add-collection", add), "status"), 25);
  ASSERT_EQ(kit::jsonInt(call(*server, "member/delete-collection",
                              user({{"type", "1"}, {"collection_ids", "907"}})),
                         "status"),
            1);
  const json marks = call(*server, "member/all-collections", user({}));
  EXPECT_TRUE(entryWith(marks["content"][0]["video_list"], "collection_id", "907").is_null());
  EXPECT_EQ(kit::jsonInt(call(*server, "member/add-collection", add), "status"), 1);
}

// The favourites list and the marks the app mirrors (by which a page says whether its item is
// a favourite and which id removes it) name the same favourites under the same ids: in the data
// files, for every user, and after removals and additions.
TEST(SandboxWritesTest, TheMarksNameTheFavouritesOfTheListUnderTheSameIds) {
  using Favourites = std::set<std::tuple<std::string, std::string, std::string>>;
  // Reduces a list to (collection id, category, item) triples. As a set it ignores order, so the
  // paged list and the marks can be compared directly; anything but an array gives an empty set.
  auto entries = [](const json& list) {
    Favourites out;
    if (list.is_array())
      for (const json& entry : list)
        out.insert({kit::jsonString(entry, "collection_id"), kit::jsonString(entry, "cate_id"),
                    kit::jsonString(entry, "item_id")});
    return out;
  };
  // One server serves the whole test, as the later steps build on the earlier removals and
  // additions.
  auto server = startSampleSandbox();
  // Every page of the list, until the server says there are no more.
  auto listed = [&](const char* userId, const char* type) {
    Favourites all;
    for (int page = 1; page <= 10; ++page) {
      json reply = call(*server, "member/collection-list",
                        user({{"type", type}, {"page", page}}, userId));
      // The status is tested first, so a refusal or a null reply ends the paging before the
      // content is looked at. Ten pages bound the loop; a longer list would be cut off and
      // disagree with the marks.
      if (kit::jsonInt(reply, "status") != 1 || reply["content"].empty()) break;
      Favourites some = entries(reply["content"]);
      all.insert(some.begin(), some.end());
    }
    return all;
  };
  // The marks arrive in one unpaged reply, which is why they are compared with the union of the
  // list's pages.
  auto marked = [&](const char* userId, const char* list) {
    json reply = call(*server, "member/all-collections", user({}, userId));
    return entries(reply["content"][0][list]);
  };
  // Compares both lists for both users, pairing video_list with type 1 and game_list with type 2.
  // The traces name the step and the user in a failure.
  auto expectAgreement = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const char* userId : {kDemoUser, kModerator}) {
      SCOPED_TRACE(userId);
      EXPECT_EQ(marked(userId, "video_list"), listed(userId, "1"));
      EXPECT_EQ(marked(userId, "game_list"), listed(userId, "2"));
    }
  };
  expectAgreement("the data files");
  // Two empty sets would agree as well, so a known favourite must be present for the comparison to
  // mean something.
  ASSERT_TRUE(marked(kDemoUser, "video_list").count({"904", "1", "16"}));
  ASSERT_TRUE(marked(kModerator, "video_list").empty());

  // Video 16 is a favourite: adding it again is refused, removing it takes it off both.
  const json sixteen = user({{"type", "1"}, {"cate_id", "1"}, {"item_id", "16"}});
  EXPECT_EQ(kit::jsonInt(call(*server, "member/add-collection", sixteen), "status"), 25);
  ASSERT_EQ(kit::jsonInt(call(*server, "member/delete-collection",
                              user({{"type", "1"}, {"collection_ids", "904"}})),
                         "status"),
            1);
  expectAgreement("a sample favourite removed");
  // Agreement would also hold if both views still had the favourite, so its absence is checked in
  // each of them.
  EXPECT_FALSE(marked(kDemoUser, "video_list").count({"904", "1", "16"}));
  // Compares the item rather than the collection id, to catch video 16 listed under some other id.
  for (const auto& [id, cate, item] : listed(kDemoUser, "1")) EXPECT_NE(item, "16");

  // Added again, and a game of the moderator's: each once, in both.
  ASSERT_EQ(kit::jsonInt(call(*server, "member/add-collection", sixteen), "status"), 1);
  ASSERT_EQ(kit::jsonInt(call(*server, "member/add-collection",
                              user({{"type", "2"}, {"cate_id", "2"}, {"item_id", "101"}},
                                   kModerator)),
                         "status"),
            1);
  expectAgreement("favourites added");
  size_t sixteens = 0;
  // Entries for the same video under different collection ids are different triples, so a
  // duplicate would raise this count to 2.
  for (const auto& [id, cate, item] : listed(kDemoUser, "1")) sixteens += item == "16";
  EXPECT_EQ(sixteens, 1u);
  EXPECT_EQ(marked(kModerator, "game_list").size(), 1u);
}

// A refusing status alone does not show that nothing was stored, so each refused write is followed
// by the read that would reveal it.
TEST(SandboxWritesTest, ARefusedWriteIsNotKept) {
  auto server = startSampleSandbox();
  // The sample answers refuse a rating of 0.5 and comments of the barred user 20003.
  EXPECT_NE(kit::jsonInt(call(*server, "member/video_rating",
                              user({{"video_id", "15"}, {"rating", "0.5"}})),
                         "status"),
            1);
  const json marks = call(*server, "member/all-collections", user({}));
  // Holds only as long as the data files have no rating of video 15 by the demo user.
  EXPECT_TRUE(entryWith(marks["content"][0]["video_rating_list"], "video_id", "15").is_null());

  EXPECT_NE(kit::jsonInt(call(*server, "comment/add",
                              user({{"type", 1}, {"comment", "x"}, {"item_id", "15"}}, "20003")),
                         "status"),
            1);
  const json detail = call(*server, "video/detail", {{"video_id", "15"}});
  // A comment that was kept in spite of the refusal would make the served count one higher than
  // the data files' count.
  EXPECT_EQ(detail["content"][0]["comment_count"],
            server->envelopeFor("video/detail", {{"video_id", "15"}})["content"][0]["comment_count"]);
}

TEST(SandboxWritesTest, WritesLastAsLongAsTheSandbox) {
  const json add = user({{"type", "1"}, {"cate_id", "1"}, {"item_id", "3001"}});
  {
    // The inner scope destroys the first sandbox before the second starts on the same data folder.
    // Had the favourite been written there, the second add would answer 25 instead of 1.
    auto server = startSampleSandbox();
    ASSERT_EQ(kit::jsonInt(call(*server, "member/add-collection", add), "status"), 1);
  }
  auto next = startSampleSandbox();
  EXPECT_EQ(kit::jsonInt(call(*next, "member/add-collection", add), "status"), 1);
}

// The sample times ("${NOW-600}") and the time of a comment written now are the machine's wall
// time, or the frozen one the app is given for repeatable screenshots, so that both sides tell
// "10分钟前" against the same now.
TEST(SandboxWritesTest, TimesFollowTheWallClockAFrozenOneIncluded) {
  // Reads the system clock directly, so the frozen setting has no effect on it.
  const auto wallSeconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const json gameComments = {{"type", "2"}, {"item_id", "101"}, {"page", 1}};
  const json videoComments = {{"type", "1"}, {"cate_id", "1"}, {"item_id", "15"}, {"page", 1}};
  const json add = user({{"type", 1}, {"star", 5}, {"comment", "好看"}, {"cate_id", "1"},
                         {"item_id", "15"}});
  // The cast gives both elements the type const char*; a bare nullptr next to a string literal
  // would leave the list without a common type. Null stands for the machine's own time.
  for (const char* frozen : {static_cast<const char*>(nullptr), "1780000000"}) {
    SCOPED_TRACE(frozen ? frozen : "(the machine's time)");
    // The setting is shared by the whole process, the sandbox included, and is set before the
    // server starts so that all its times follow it.
    kit::Settings::shared().set("wallclock.frozen",
                                frozen ? std::optional<std::string>(frozen) : std::nullopt);
    auto server = startSampleSandbox();
    // Taken after the start and before the first request, so the lower bound expects ${NOW} to be
    // worked out when the list is asked for, not when the server came up.
    const long long before = wallSeconds();
    const json sample = call(*server, "comment/list", gameComments)["content"];
    ASSERT_EQ(kit::jsonInt(call(*server, "comment/add", add), "status"), 1);
    const json written = call(*server, "comment/list", videoComments)["content"];
    const long long after = wallSeconds();
    ASSERT_FALSE(sample.empty());
    ASSERT_FALSE(written.empty());
    const int64_t sampleTime = kit::jsonInt(sample[0], "commente_time");
    const int64_t writtenTime = kit::jsonInt(written[0], "commente_time");
    if (frozen) {
      // The sample comment is written as ${NOW-600}, so the frozen clock gives exactly 1779999400.
      EXPECT_EQ(sampleTime, 1780000000 - 600);
      EXPECT_EQ(writtenTime, 1780000000);
    } else {
      // On a running clock only a range can be checked. With before = 1000 and after = 1002, the
      // sample time must lie in 400 to 402 and the written one in 1000 to 1002.
      EXPECT_GE(sampleTime, before - 600);
      EXPECT_LE(sampleTime, after - 600);
      EXPECT_GE(writtenTime, before);
      EXPECT_LE(writtenTime, after);
    }
  }
  // The shared setting outlives this test, and left frozen it would reach later tests in the same
  // process.
  kit::Settings::shared().set("wallclock.frozen", std::nullopt);
}

}  // namespace
