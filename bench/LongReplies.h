#pragma once

// The sandbox replies of start-up with every list `count` elements long (banners, 10,000 home
// sections one of which holds `count` videos, launch adverts, glasses databases): what
// `startup_bench --long-replies` serves through the sandbox's overlay, and what api_bench
// decrypts and parses on its own. "${BASE_URL}" stands where the sandbox puts its base URL.

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct LongReply {
  std::string file;  // the sandbox data file, relative to its data folder
  std::string text;  // the reply's JSON text, envelope included
};

// An envelope of status 1 whose content is `count` records made by `record(i)` (JSON object
// texts), one to a line.
inline std::string longList(int count, const std::function<std::string(int)>& record) {
  std::string out = R"({"status": 1, "status_desc": "成功", "content": [)";
  for (int i = 0; i < count; ++i) {
    out += i ? ",\n" : "\n";
    out += record(i);
  }
  return out + "]}\n";
}

inline std::vector<LongReply> longReplies(int count) {
  auto poster = [](int i) {
    static const char* names[] = {"banner-1", "banner-2", "banner-3", "video-12", "video-21"};
    return std::string("${BASE_URL}static/posters/") + names[i % 5] + ".png";
  };
  std::vector<LongReply> replies;
  replies.push_back({"slideshow-list.json", longList(count, [&](int i) {
    const std::string n = std::to_string(i + 1);
    return R"({"id": ")" + n + R"(", "img": ")" + poster(i) + R"(", "img2": "", "type": "1", )" +
           R"("title": "航拍张家界：云海奇峰 第)" + n + R"(集", "description": "跟随无人机穿越天子山云海。", )" +
           R"("post_url": "", "comment_count": "326", "cate_id": "1", "item_id": "12", )" +
           R"("video_type": "6", "definition": "2", "browser_type": "1"})";
  })});
  auto video = [&](int i) {
    const std::string n = std::to_string(i + 1);
    return R"({"video_id": ")" + n + R"(", "cate_id": "1", "name": "航拍张家界：云海奇峰 第)" + n +
           R"(集", "summary": "跟随无人机穿越天子山云海。", "img": ")" + poster(i) +
           R"(", "rating": "8.6", "video_type": )" + std::to_string(i % 9) +
           R"(, "definition": )" + std::to_string(i % 4) + "}";
  };
  replies.push_back({"topic/index_topics.json", longList(count, [&](int s) {
    const std::string n = std::to_string(s + 1);
    std::string section = R"({"topic_id": ")" + n + R"(", "type": 1, "show_more": 1, "title": "分区 )" +
                          n + R"(", "videos": [)";
    const int videos = s == 0 ? count : 1 + s % 4;
    for (int i = 0; i < videos; ++i) section += (i ? ", " : "") + video(s * 4 + i);
    return section + "]}";
  })});
  replies.push_back({"rozeroza/start_page.json", longList(count, [&](int i) {
    return R"({"id": ")" + std::to_string(1000 + i) + R"(", "browser_type": "1", "title": "年末VR眼镜限时特惠", )" +
           R"("img": "${BASE_URL}static/media/ads/launch-51.png", "url": "${BASE_URL}static/download.html", )" +
           R"("proportion": 0.5625, "click": "1", "percent": "0.01", "update_time": "1513036800"})";
  })});
  replies.push_back({"conf/glass-db.json", longList(count, [&](int) {
    return R"({"url": "${BASE_URL}static/glasses/glasses-20171212.rqvr", "create_time": "1513036800"})";
  })});
  return replies;
}

}  // namespace bench
