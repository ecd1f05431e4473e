#include "tools/api-sandbox/SandboxWrites.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "kit/core/Json.h"
#include "kit/core/Text.h"
#include "tools/api-sandbox/SandboxData.h"

namespace sandbox {
namespace {

using json = nlohmann::json;

constexpr int kSuccess = 1;
constexpr int kEmptyPage = 31;
constexpr int kAlreadyFavourite = 25;
// Ids given to what the run writes: above every id of the sample data.
constexpr long long kFirstWrittenId = 900001;

std::string text(const json& params, const char* key) {
  return kit::jsonString(params, key);
}

int statusOf(const json& envelope) {
  return int(kit::jsonInt(envelope, "status"));
}

// The page a list request asks for; the first when it names none.
int64_t pageOf(const json& params) {
  const std::string page = text(params, "page");
  return page.empty() ? 1 : std::max<int64_t>(1, kit::jsonInt(params, "page", 1));
}

std::string nowText() {
  return std::to_string(sandboxNow());
}

// The ids of a list parameter that the app joins with "," ("901,905").
std::vector<std::string> idsOf(const json& params, const char* key) {
  std::vector<std::string> ids;
  for (std::string& id : kit::splitString(text(params, key), ","))
    if (!(id = kit::trimWhitespace(id)).empty()) ids.push_back(id);
  return ids;
}

// The list of a list answer: its content when it is an array; an empty page (status 31) is an
// empty list.
json* listOf(json& envelope) {
  const int status = statusOf(envelope);
  if (status != kSuccess && status != kEmptyPage) return nullptr;
  json& content = envelope["content"];
  if (!content.is_array()) content = json::array();
  return &content;
}

// A first page that the writes filled keeps the length the data files gave it (a full page
// stays a page): the entries written push its last ones out.
void keepPageLength(json& list, size_t length) {
  if (length > 0 && list.size() > length) list.erase(list.begin() + std::ptrdiff_t(length), list.end());
}

// A list answer that the writes filled: a success when it holds anything.
void settleList(json& envelope) {
  if (statusOf(envelope) == kEmptyPage && !envelope["content"].empty()) {
    envelope["status"] = kSuccess;
    envelope["status_desc"] = statusText(kSuccess);
  }
}

// The first record of a detail answer.
json* firstRecord(json& envelope) {
  if (statusOf(envelope) != kSuccess) return nullptr;
  json* content = kit::jsonMember(envelope, "content") ? &envelope["content"] : nullptr;
  if (!content || !content->is_array() || content->empty() || !(*content)[0].is_object())
    return nullptr;
  return &(*content)[0];
}

// The members of `record` that are texts or numbers, under the names in `keys`.
json pick(const json& record, std::initializer_list<const char*> keys) {
  json out = json::object();
  for (const char* key : keys)
    if (record.contains(key) && !record[key].is_null()) out[key] = record[key];
  return out;
}

// The records written in this run, the latest first, as the lists show them.
json newestFirst(const std::vector<json>& written) {
  json list = json::array();
  for (auto it = written.rbegin(); it != written.rend(); ++it) list.push_back(*it);
  return list;
}

struct Favourite {
  std::string id, type, cateId, itemId;
  json record;  // as the favourites list shows it
};

struct Follow {
  std::string type;
  bool followed = false;
};

struct UserState {
  std::vector<Favourite> favourites;  // oldest first
  std::set<std::string> removedFavourites;
  std::map<std::string, std::string> ratings;  // video id -> rating
  std::map<std::string, Follow> follows;       // topic id -> the last follow or unfollow
  std::vector<json> history;                   // oldest first
  std::set<std::string> removedHistory;
};

}  // namespace

struct UserWrites::State {
  std::string dataDir;
  DataAnswer dataAnswer;
  std::mutex mutex;
  long long nextId = kFirstWrittenId;
  std::map<std::string, UserState> users;
  // Comments by (type, item id), oldest first.
  std::map<std::pair<std::string, std::string>, std::vector<json>> comments;
  std::vector<json> posts;                  // written in this run, oldest first
  std::map<std::string, json> postChanges;  // post id -> members an update changed
  std::set<std::string> removedPosts;

  std::string newId() { return std::to_string(nextId++); }

  // A record of the data files with `key` = `id` and a text under `named`, tokens replaced.
  std::optional<json> record(const std::string& key, const std::string& id, const char* named,
                             const std::string& baseURL) {
    auto found = findRecord(dataDir, key, id, named);
    if (found) substituteBaseURL(*found, baseURL);
    return found;
  }

  // The user as the login answers describe them: name and avatar for their comments and posts.
  json author(const std::string& userId, const std::string& baseURL) {
    json out = json::object();
    if (auto user = record("user_id", userId, "nick_name", baseURL)) {
      out["name"] = text(*user, "nick_name");
      out["avatar"] = text(*user, "avatar");
    }
    return out;
  }

  // --- Favourites ---

  // Whether the user has the item among the favourites: written in this run, or given by the
  // data files and not removed since.
  bool isFavourite(UserState& user, const std::string& userId, const std::string& type,
                   const std::string& itemId) {
    for (const Favourite& favourite : user.favourites)
      if (favourite.type == type && favourite.itemId == itemId) return true;
    json all = dataAnswer("member/all-collections", {{"user_id", userId}});
    json* first = firstRecord(all);
    if (!first) return false;
    for (const json& entry : kit::jsonArray(*first, type == "2" ? "game_list" : "video_list"))
      if (text(entry, "item_id") == itemId &&
          !user.removedFavourites.count(text(entry, "collection_id")))
        return true;
    return false;
  }

  void addFavourite(const json& params, json& envelope, const std::string& baseURL) {
    if (statusOf(envelope) != kSuccess) return;
    const std::string userId = text(params, "user_id");
    UserState& user = users[userId];
    Favourite favourite{"", text(params, "type"), text(params, "cate_id"),
                        text(params, "item_id"), json::object()};
    if (favourite.itemId.empty()) return;
    if (isFavourite(user, userId, favourite.type, favourite.itemId)) {
      envelope["status"] = kAlreadyFavourite;
      envelope["status_desc"] = statusText(kAlreadyFavourite);
      return;
    }
    favourite.id = newId();
    const bool game = favourite.type == "2";
    json shown = json::object();
    if (auto found = record(game ? "app_id" : "video_id", favourite.itemId, "name", baseURL))
      shown = game ? pick(*found, {"name", "img", "summary", "app_size", "star", "logo_url",
                                   "tags", "download_count"})
                   : pick(*found, {"name", "img", "summary"});
    shown["collection_id"] = favourite.id;
    shown["cate_id"] = favourite.cateId;
    shown["item_id"] = favourite.itemId;
    favourite.record = std::move(shown);
    user.favourites.push_back(std::move(favourite));
  }

  void removeFavourites(const json& params, const json& envelope) {
    if (statusOf(envelope) != kSuccess) return;
    UserState& user = users[text(params, "user_id")];
    for (const std::string& id : idsOf(params, "collection_ids")) {
      auto written = std::find_if(user.favourites.begin(), user.favourites.end(),
                                  [&](const Favourite& f) { return f.id == id; });
      if (written != user.favourites.end())
        user.favourites.erase(written);
      else
        user.removedFavourites.insert(id);
    }
  }

  void showFavourites(const json& params, json& envelope) {
    json* list = listOf(envelope);
    if (!list) return;
    UserState& user = users[text(params, "user_id")];
    const std::string type = text(params, "type").empty() ? "1" : text(params, "type");
    json shown = json::array();
    std::set<std::string> written;  // items that a favourite of this run stands for
    for (auto it = user.favourites.rbegin(); it != user.favourites.rend(); ++it) {
      if (it->type != type) continue;
      written.insert(it->itemId);
      if (pageOf(params) == 1) shown.push_back(it->record);
    }
    for (json& entry : *list)
      if (!user.removedFavourites.count(text(entry, "collection_id")) &&
          !written.count(text(entry, "item_id")))
        shown.push_back(std::move(entry));
    *list = std::move(shown);
    settleList(envelope);
  }

  // --- The mirror of the user's marks: favourites, ratings, follows ---

  void showMarks(const json& params, json& envelope) {
    json* marks = firstRecord(envelope);
    if (!marks) return;
    UserState& user = users[text(params, "user_id")];
    for (const char* listName : {"video_list", "game_list"}) {
      const std::string type = std::string(listName) == "game_list" ? "2" : "1";
      json kept = json::array();
      for (json& entry : kit::jsonArray(*marks, listName))
        if (!user.removedFavourites.count(text(entry, "collection_id")))
          kept.push_back(std::move(entry));
      for (const Favourite& favourite : user.favourites)
        if (favourite.type == type)
          kept.push_back({{"collection_id", favourite.id},
                          {"cate_id", favourite.cateId},
                          {"item_id", favourite.itemId}});
      (*marks)[listName] = std::move(kept);
    }
    json ratings = kit::jsonArray(*marks, "video_rating_list");
    for (const auto& [rated, rating] : user.ratings) {
      const std::string& videoId = rated;
      auto same = std::find_if(ratings.begin(), ratings.end(),
                               [&](const json& entry) { return text(entry, "video_id") == videoId; });
      if (same != ratings.end())
        (*same)["rating"] = rating;
      else
        ratings.push_back({{"video_id", videoId}, {"rating", rating}});
    }
    (*marks)["video_rating_list"] = std::move(ratings);
    json follows = json::array();
    for (json& entry : kit::jsonArray(*marks, "followed_topic_list"))
      if (!user.follows.count(text(entry, "topic_id"))) follows.push_back(std::move(entry));
    for (const auto& [topicId, follow] : user.follows)
      if (follow.followed) follows.push_back({{"topic_id", topicId}, {"type", follow.type}});
    (*marks)["followed_topic_list"] = std::move(follows);
  }

  void rate(const json& params, const json& envelope) {
    if (statusOf(envelope) != kSuccess || text(params, "video_id").empty()) return;
    users[text(params, "user_id")].ratings[text(params, "video_id")] = text(params, "rating");
  }

  void follow(const json& params, const json& envelope) {
    if (statusOf(envelope) != kSuccess || text(params, "topic_id").empty()) return;
    // "action" 2 ends a follow; anything else starts one.
    users[text(params, "user_id")].follows[text(params, "topic_id")] =
        Follow{text(params, "type"), text(params, "action") != "2"};
  }

  void showFollows(const json& params, json& envelope, const std::string& baseURL) {
    json* list = listOf(envelope);
    if (!list) return;
    UserState& user = users[text(params, "user_id")];
    json shown = json::array();
    if (pageOf(params) == 1)
      for (const auto& [topicId, follow] : user.follows) {
        if (!follow.followed) continue;
        std::optional<json> found = record("topic_id", topicId, "topic_name", baseURL);
        if (!found) found = record("topic_id", topicId, "brand_name", baseURL);
        json entry = found ? pick(*found, {"topic_name", "img", "template_type", "proportion",
                                           "brand_name", "logo", "item_count", "description"})
                           : json::object();
        entry["topic_id"] = topicId;
        entry["type"] = kit::jsonInt(json{{"type", follow.type}}, "type");
        shown.push_back(std::move(entry));
      }
    for (json& entry : *list)
      if (!user.follows.count(text(entry, "topic_id"))) shown.push_back(std::move(entry));
    *list = std::move(shown);
    settleList(envelope);
  }

  // --- Comments ---

  void addComment(const json& params, const json& envelope, const std::string& baseURL) {
    if (statusOf(envelope) != kSuccess || text(params, "item_id").empty()) return;
    const std::string userId = text(params, "user_id");
    const json who = author(userId, baseURL);
    comments[{text(params, "type"), text(params, "item_id")}].push_back(
        {{"commenter_id", userId},
         {"commenter_name", kit::jsonString(who, "name", userId)},
         {"commente_time", nowText()},
         {"comment", text(params, "comment")},
         {"star", text(params, "star")},
         {"avatar", text(who, "avatar")}});
  }

  void showComments(const json& params, json& envelope) {
    json* list = listOf(envelope);
    if (!list || pageOf(params) != 1) return;
    auto written = comments.find({text(params, "type"), text(params, "item_id")});
    if (written == comments.end()) return;
    json shown = newestFirst(written->second);
    const size_t length = list->size();
    for (json& entry : *list) shown.push_back(std::move(entry));
    keepPageLength(shown, length);
    *list = std::move(shown);
    settleList(envelope);
  }

  // A detail answer's comment count, raised by the comments written on the item.
  void countComments(const json& params, json& envelope, const char* idKey, const char* type) {
    json* detail = firstRecord(envelope);
    if (!detail || !detail->contains("comment_count")) return;
    auto written = comments.find({type, text(params, idKey)});
    if (written == comments.end()) return;
    json& count = (*detail)["comment_count"];
    const int64_t total =
        kit::jsonInt(*detail, "comment_count") + int64_t(written->second.size());
    count = count.is_string() ? json(std::to_string(total)) : json(total);
  }

  // --- Watch history ---

  void addHistory(const json& params, const json& envelope, const std::string& baseURL) {
    const std::string videoId = text(params, "video_id");
    if (statusOf(envelope) != kSuccess || videoId.empty()) return;
    const std::string userId = text(params, "user_id");
    UserState& user = users[userId];
    std::erase_if(user.history, [&](const json& entry) { return text(entry, "video_id") == videoId; });
    json entry = json::object();
    if (auto found = record("video_id", videoId, "name", baseURL))
      entry = pick(*found, {"name", "img"});
    const std::string playTime = text(params, "play_time");
    entry["history_id"] = newId();
    entry["cate_id"] = text(params, "cate_id");
    entry["video_id"] = videoId;
    entry["play_time"] = playTime.empty() ? nowText() : playTime;
    entry["play_duration"] = text(params, "play_duration");
    entry["user_id"] = userId;
    entry["system"] = text(params, "system");
    entry["token"] = "";
    user.history.push_back(std::move(entry));
  }

  void removeHistory(const json& params, const json& envelope) {
    if (statusOf(envelope) != kSuccess) return;
    UserState& user = users[text(params, "user_id")];
    for (const std::string& id : idsOf(params, "history_ids")) {
      const auto before = user.history.size();
      std::erase_if(user.history, [&](const json& entry) { return text(entry, "history_id") == id; });
      if (user.history.size() == before) user.removedHistory.insert(id);
    }
  }

  void showHistory(const json& params, json& envelope) {
    json* list = listOf(envelope);
    if (!list) return;
    UserState& user = users[text(params, "user_id")];
    // A video watched again in this run is listed once, as its latest entry.
    std::set<std::string> rewatched;
    for (const json& entry : user.history) rewatched.insert(text(entry, "video_id"));
    json shown = json::array();
    if (pageOf(params) == 1) shown = newestFirst(user.history);
    for (json& entry : *list)
      if (!user.removedHistory.count(text(entry, "history_id")) &&
          !rewatched.count(text(entry, "video_id")))
        shown.push_back(std::move(entry));
    *list = std::move(shown);
    settleList(envelope);
  }

  // --- Posts ---

  static json postTexts(const json& params) {
    json texts = json::object();
    for (const char* key : {"title", "content", "share_url", "share_url_desc"})
      if (params.contains(key)) texts[key] = text(params, key);
    return texts;
  }

  void addPost(const json& params, const json& envelope, const std::string& baseURL) {
    if (statusOf(envelope) != kSuccess) return;
    const std::string userId = text(params, "user_id");
    const json who = author(userId, baseURL);
    json post = postTexts(params);
    post["post_id"] = newId();
    post["cate_id"] = kit::jsonString(params, "cate_id", "5");
    post["post_url"] = "";
    post["comment_count"] = "0";
    post["update_time"] = nowText();
    post["rank"] = "1";
    post["user_id"] = userId;
    post["user_name"] = kit::jsonString(who, "name", userId);
    post["avatar"] = text(who, "avatar");
    post["title_color"] = "";
    post["img"] = "";
    post["imgs"] = json::array();
    post["status"] = "1";
    posts.push_back(std::move(post));
  }

  json* writtenPost(const std::string& postId) {
    for (json& post : posts)
      if (text(post, "post_id") == postId) return &post;
    return nullptr;
  }

  void updatePost(const json& params, const json& envelope) {
    const std::string postId = text(params, "post_id");
    if (statusOf(envelope) != kSuccess || postId.empty()) return;
    json changes = postTexts(params);
    changes["update_time"] = nowText();
    json& target = writtenPost(postId) ? *writtenPost(postId) : postChanges[postId];
    if (target.is_null()) target = json::object();
    target.update(changes);
  }

  void removePost(const json& params, const json& envelope) {
    const std::string postId = text(params, "id");
    if (statusOf(envelope) != kSuccess || postId.empty()) return;
    const auto before = posts.size();
    std::erase_if(posts, [&](const json& post) { return text(post, "post_id") == postId; });
    if (posts.size() == before) removedPosts.insert(postId);
  }

  void showPosts(const json& params, json& envelope) {
    json* list = listOf(envelope);
    if (!list) return;
    json shown = json::array();
    if (pageOf(params) == 1)
      for (auto it = posts.rbegin(); it != posts.rend(); ++it) {
        json entry = *it;
        for (const char* key : {"content", "share_url", "share_url_desc", "imgs"}) entry.erase(key);
        shown.push_back(std::move(entry));
      }
    for (json& entry : *list) {
      const std::string postId = text(entry, "post_id");
      if (removedPosts.count(postId)) continue;
      if (auto changed = postChanges.find(postId); changed != postChanges.end())
        for (auto& [key, value] : changed->second.items())
          if (key == "title" || key == "update_time") entry[key] = value;
      shown.push_back(std::move(entry));
    }
    *list = std::move(shown);
    settleList(envelope);
  }

  void showPostForEditing(const json& params, json& envelope) {
    const std::string postId = text(params, "post_id");
    if (statusOf(envelope) != kSuccess) return;
    if (const json* post = writtenPost(postId)) {
      json entry = pick(*post, {"user_id", "cate_id", "post_id", "title", "content", "share_url",
                                "share_url_desc", "imgs"});
      envelope["content"] = json::array({std::move(entry)});
    } else if (auto changed = postChanges.find(postId); changed != postChanges.end()) {
      if (json* first = firstRecord(envelope))
        for (auto& [key, value] : changed->second.items())
          if (key != "update_time") (*first)[key] = value;
    }
  }
};

UserWrites::UserWrites(std::string dataDir, DataAnswer dataAnswer)
    : state_(std::make_unique<State>()) {
  state_->dataDir = std::move(dataDir);
  state_->dataAnswer = std::move(dataAnswer);
}

UserWrites::~UserWrites() = default;

void UserWrites::apply(const std::string& path, const json& params, json& envelope,
                       const std::string& baseURL) {
  if (!envelope.is_object() || !params.is_object()) return;
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (path == "member/add-collection") {
    s.addFavourite(params, envelope, baseURL);
  } else if (path == "member/delete-collection") {
    s.removeFavourites(params, envelope);
  } else if (path == "member/collection-list") {
    s.showFavourites(params, envelope);
  } else if (path == "member/all-collections") {
    s.showMarks(params, envelope);
  } else if (path == "member/video_rating") {
    s.rate(params, envelope);
  } else if (path == "member/follow_topic") {
    s.follow(params, envelope);
  } else if (path == "member/followed_topics") {
    s.showFollows(params, envelope, baseURL);
  } else if (path == "comment/add") {
    s.addComment(params, envelope, baseURL);
  } else if (path == "comment/list") {
    s.showComments(params, envelope);
  } else if (path == "video/detail" || path == "topic/topic_video_detail") {
    s.countComments(params, envelope, "video_id", "1");
  } else if (path == "game/detail-2") {
    s.countComments(params, envelope, "app_id", "2");
  } else if (path == "video/add-history") {
    s.addHistory(params, envelope, baseURL);
  } else if (path == "video/delete-history") {
    s.removeHistory(params, envelope);
  } else if (path == "video/history-list") {
    s.showHistory(params, envelope);
  } else if (path == "share/add") {
    s.addPost(params, envelope, baseURL);
  } else if (path == "share/update") {
    s.updatePost(params, envelope);
  } else if (path == "share/delete") {
    s.removePost(params, envelope);
  } else if (path == "share/list") {
    s.showPosts(params, envelope);
  } else if (path == "share/edit") {
    s.showPostForEditing(params, envelope);
  }
}

}  // namespace sandbox
