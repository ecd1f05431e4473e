// The catalogue's tiles while they scroll: the tile gallery ("内容卡片") in a navigation stack on
// a 375x667-point screen at scale 2, as a grid of 200 mixed content tiles (videos, games, links,
// custom topics, brands, devices; full and half width) under the banner header, every picture
// already in the remote-image loader's memory. The content moves end to end in steps of 1/60 s
// at 600 points a second; each frame is the main queue's work, layout (tiles coming into view
// are reused and filled from their records) and the whole window drawn at scale 2. Then the
// banner header's automatic advance: the frames of its page animation, drawn the same way. Then
// the user centre of a logged-in user (its avatar in memory): the list pulled down 200 points,
// its header picture stretching, and scrolled to its end and back, frame by frame.
//
// Then the all-comments screen ("评论") of a video with 200 comments of mixed lengths, every
// avatar in the loader's memory: the first page comes from an in-process API sandbox, then the
// list moves end to end the same way (rows coming into view are reused, filled and sized by
// their constraints).
//
// Then the video detail page of video 12 with ten comments, answered by the API sandbox on
// loopback from its data files, every picture (poster, related videos) already in the loader's
// memory: the table moves from the top to the bottom in steps of 1/60 s, each frame laid out and
// drawn at scale 2 as above.
//
// Then the topic video page of the same video, as brand 12's topic list opens it, the same way.
//
// Then a special landing page of 200 videos (answered by the sandbox, every poster in the
// loader's memory): scrolled end to end the same way while its navigation bar fades in.
//
// Prints the mean, p99 and worst frame in milliseconds against the 8 ms target.
// Then the hot-article list ("热点") opened to settled with ten articles, normal headlines against
// one of 100 kB without a break opportunity; with 200 articles, every cover in the loader's memory, and
// the article page of an article several screens tall with ten comments under it (the page
// drawn by the web engine from a loopback server), each moved end to end the same way.
//
// Then a category's device list of 200 devices, pictures in the loader's memory, scrolled end to
// end the same way.
//
// Then the hand-picked tab with 30 home sections of mixed tiles and the games tab with 200 game
// rows, each answered by the sandbox with every picture in the loader's memory, scrolled end to
// end the same way.
//
// Then the watch history of a logged-in user with 200 tiles answered by the sandbox as its
// first page, every poster in the loader's memory, scrolled end to end the same way.
//
// Then a category sub-page of the video tab with 300 posters and the discovery feed with 200
// tiles, answered by the sandbox, every picture in the loader's memory, scrolled end to end the
// same way (see benchVideoTabPages).
//
// Then a category list page of the watch-video page with 300 posters answered by the sandbox,
// every poster in the loader's memory, scrolled end to end the same way.
//
// Run from a Release build: build/release/bench/pages_bench [rounds]
// [gallery|detail|topic|special|hot|article|devices|handpick|handpick10k|games|history|editor|brand|videotab|
// category|posts] (default 3 rounds of every part).
//
// Then the post editor's photo strip and its full-screen photo preview (see benchPostEditor).
//
// Then the posts list of the share tab with 200 posts of mixed heights, every avatar in the
// loader's memory, scrolled end to end the same way ("posts" runs it alone).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/PXMMovieHistoryViewController.h"
#include "account/PXMUserCenterViewController.h"
#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/controls/BDWInfinityView.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/PXMAdResourceModel.h"
#include "catalogue/PXMGameController.h"
#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMSpecialLandController.h"
#include "catalogue/PXMTileGalleryController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/PXMVideoSortViewController.h"
#include "catalogue/RQHandPickViewController.h"
#include "catalogue/RQVideoFindController.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "catalogue/RQVideoSubpageController.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMChoseDeviceDetailController.h"
#include "community/PXMDeleteImgView.h"
#include "community/PXMEditShareViewController.h"
#include "community/PXMHotspotController.h"
#include "community/PXMSharePhotoList.h"
#include "community/PXMTextViewCell.h"
#include "community/PXMWelfareViewController.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"
#include "records/PXMChoseDeviceModel.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieDetailModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"
#include "records/RQTopicModel.h"
#include "records/RQVRDeviceListModel.h"
#include "tools/api-sandbox/ApiSandbox.h"
#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQDeviceListViewController.h"
#include "topics/RQTopicDetailViewController.h"

namespace {

using json = nlohmann::json;
using namespace kit;

constexpr double kFrame = 1.0 / 60;
constexpr double kSpeed = 600;  // points a second
constexpr double kTarget = 8;   // ms
constexpr int kPictures = 24;

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Figures {
  double mean = 0, p99 = 0, worst = 0;
};
Figures figuresOf(std::vector<double> v) {
  Figures f;
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  f.mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
  f.p99 = v[std::min(v.size() - 1, size_t(0.99 * double(v.size())))];
  f.worst = v.back();
  return f;
}

// Pictures put into the loader's memory through its disk part (posters by default, or avatars).
std::vector<std::string> cachePictures(const std::string& name = "picture", Size size = {375, 210},
                                       bool reset = true) {
  auto& loader = RemoteImageLoader::shared();
  if (reset) loader.resetForTesting();
  FileManager::createDirectory(AppFolders::caches() + "/RemoteImages");
  std::vector<std::string> urls;
  int loaded = 0;
  for (int i = 0; i < kPictures; ++i) {
    urls.push_back("http://127.0.0.1:9/" + name + "-" + std::to_string(i) + ".jpg");
    auto image = Image::filled(size, Color::rgb(40 + i * 9 % 200, 110 + i * 5 % 100, 200), 2);
    FileManager::writeFileAtomically(loader.diskPath(urls.back()), image->jpegData(0.8), 0600);
    loader.loadImage(urls.back(),
                     [&loaded](auto image, auto, auto, auto&) { loaded += image ? 1 : 0; });
  }
  RunLoop::main().runUntil([&] { return loaded == kPictures; }, 10);
  if (loaded != kPictures) urls.clear();
  return urls;
}

// Six home sections whose tiles (the first record full width, then every record half width)
// add up to 200.
std::vector<std::shared_ptr<RQTopicModel>> sections(const std::vector<std::string>& urls) {
  std::vector<std::shared_ptr<RQTopicModel>> out;
  size_t picture = 0;
  auto url = [&] { return urls[picture++ % urls.size()]; };
  const int counts[] = {33, 33, 33, 33, 33, 29};
  const int64_t types[] = {1, 2, 4, 5, 6, 7};
  for (int s = 0; s < 6; ++s) {
    auto topic = std::make_shared<RQTopicModel>();
    topic->setType(types[s]);
    topic->setTitle("分区 " + std::to_string(s + 1));
    topic->setShow_more(s % 2);
    for (int i = 0; i < counts[s]; ++i) {
      std::string n = std::to_string(i + 1);
      switch (types[s]) {
        case 1: {
          auto v = PXMMovieModel::fromJson(json{{"video_id", n},
                                                {"name", "航拍张家界：云海奇峰 第" + n + "集"},
                                                {"summary", "跟随无人机穿越天子山云海。"},
                                                {"img", url()},
                                                {"definition", i % 4},
                                                {"video_type", i % 9}});
          auto list = topic->videos();
          list.push_back(v);
          topic->setVideos(list);
          break;
        }
        case 2: {
          auto list = topic->ios_games();
          list.push_back(PXMGameAppModel::fromJson(json{{"app_id", n},
                                                        {"name", "星际猎手VR " + n},
                                                        {"summary", "太空射击大作，支持手柄。"},
                                                        {"logo_url", url()}}));
          topic->setIos_games(list);
          break;
        }
        case 4: {
          auto list = topic->urls();
          list.push_back(
              PXMAdResourceModel::fromJson(json{{"id", n}, {"title", "特惠"}, {"img", url()}}));
          topic->setUrls(list);
          break;
        }
        case 5: {
          auto list = topic->custom_topics();
          list.push_back(
              RQTopicCustomModel::fromJson(json{{"topic_name", "专题 " + n}, {"img", url()}}));
          topic->setCustom_topics(list);
          break;
        }
        case 6: {
          auto list = topic->brand_topics();
          list.push_back(RQTopicBrandModel::fromJson(json{{"topic_name", "星际VR " + n},
                                                          {"brand_name", "星际科技"},
                                                          {"logo", url()},
                                                          {"img", url()},
                                                          {"item_count", i + 3}}));
          topic->setBrand_topics(list);
          break;
        }
        default: {
          auto list = topic->devices();
          list.push_back(RQDeviceModel::fromJson(json{{"device_id", n}, {"img", url()}}));
          topic->setDevices(list);
          break;
        }
      }
    }
    out.push_back(topic);
  }
  return out;
}

// 200 comments: short, one-line and several-line texts in turn, each with an avatar.
json comments(const std::vector<std::string>& urls) {
  const char* texts[] = {
      "好评",
      "画面很清晰，云海那段太震撼了！",
      "第一次看360度的视频，转头就能看到身后的景色，感觉自己真的站在山顶上，强烈推荐大家用头显看。",
      "分辨率再高一点就完美了，现在边缘有点糊。配乐很好听，有没有人知道背景音乐叫什么名字？",
      "这个角度拍得太棒了，从缆车上往下看的时候腿都软了，恐高的朋友慎入哈哈哈。",
  };
  json list = json::array();
  for (int i = 0; i < 200; ++i)
    list.push_back(json{{"commenter_id", std::to_string(20000 + i)},
                        {"commenter_name", "用户" + std::to_string(i + 1)},
                        {"commente_time", std::to_string(1'780'000'000 - 97 * i * i)},
                        {"comment", texts[i % 5]},
                        {"star", "5"},
                        {"avatar", urls[size_t(i) % urls.size()]}});
  return list;
}

void drawFrame(Window& window) {
  RunLoop::main().drain();
  window.layoutIfNeeded();
  auto context = GraphicsContext::bitmap(window.bounds().size, 2, true);
  window.drawHierarchy(*context);
}

void print(const char* what, const Figures& f, size_t frames) {
  std::printf("%-44s frames %5zu  mean %6.2f ms  p99 %6.2f ms  worst %6.2f ms  %s\n", what, frames,
              f.mean, f.p99, f.worst,
              f.mean < kTarget && f.p99 < kTarget ? "under 8 ms" : "OVER 8 ms");
}

// Points the API stack at a new in-process sandbox on loopback (its data files answer what the
// bench does not script).
std::unique_ptr<sandbox::ApiSandbox> startBenchSandbox(const std::string& root) {
  kit::SecureStore::setPath(root + "/keychain.json");
  sandbox::Options options;
  options.dataDir = VRV_SANDBOX_DATA_DIR;
  options.staticDir = VRV_SANDBOX_STATIC_DIR;
  options.key = "B3nchK3y";
  auto server = std::make_unique<sandbox::ApiSandbox>(options);
  if (!server->start()) {
    std::fprintf(stderr, "the sandbox did not start: %s\n", server->lastError().c_str());
    return nullptr;
  }
  kit::Settings::shared().set("api.payloadKey", "B3nchK3y");
  kit::Settings::shared().set("api.baseURL", server->baseURL());
  PXMNetworkTools::resetForTesting();
  RQCache::resetShareCache();
  RMUUid::resetForTesting();
  PXMDBToNetManager::resetForTesting();
  return server;
}

// A detail page of video 12 (made by `make`) against the sandbox, scrolled top to bottom
// `rounds` times.
bool benchDetailPage(Window& window, ManualClock& clock, int rounds, const std::string& root,
                     const char* what,
                     const std::function<std::shared_ptr<PXMDetailController>()>& make) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  json comments = json::array();
  for (int i = 0; i < 10; ++i)
    comments.push_back(
        {{"commenter_id", std::to_string(100 + i)},
         {"commenter_name", "观众" + std::to_string(i + 1)},
         {"commente_time", std::to_string(1513036800 + i * 3600)},
         {"comment", "画面很清晰，云海那段太震撼了！第" + std::to_string(i + 1) + "条"},
         {"star", "5"},
         {"avatar", ""}});
  server->setReply("comment/list", sandbox::Reply::envelope(1, comments));

  auto page = make();
  window.setRootViewController(std::make_shared<PXMBaseNavigationController>(page));
  drawFrame(window);
  // The answers, then every picture the rows on their way ask for, into the loader's memory.
  RunLoop::main().runUntil([&] { return !page->isLoading(); }, 10);
  bool ok = !page->isLoading() && page->tableView()->numberOfSections() == 3;
  kit::TableView* table = page->tableView();
  // Rows are measured as they come into view: the bottom is known once every row has been.
  for (double y = 0; ok && y <= table->maximumContentOffset().y + kSpeed * kFrame;
       y += kSpeed * kFrame) {
    table->setContentOffset({0, std::min(y, table->maximumContentOffset().y)});
    drawFrame(window);
    RunLoop::main().runUntil([] { return RemoteImageLoader::shared().pendingCount() == 0; }, 10);
  }
  const double bottom = table->maximumContentOffset().y;
  table->setContentOffset({0, 0});
  for (int i = 0; i < 60; ++i) {
    clock.advance(kFrame);
    drawFrame(window);
  }
  std::vector<double> frames;
  for (int r = 0; ok && r < rounds; ++r) {
    for (double y = 0; y <= bottom; y += kSpeed * kFrame) {
      double t0 = nowMs();
      clock.advance(kFrame);
      table->setContentOffset({0, y});
      drawFrame(window);
      frames.push_back(nowMs() - t0);
    }
    table->setContentOffset({0, 0});
    drawFrame(window);
  }
  if (ok) {
    std::printf("%s: %d rows of comments, content %.0f points high\n", what, table->numberOfRows(2),
                table->contentSize().height);
    print((std::string("scrolling the ") + what + " (layout + render, x2)").c_str(),
          figuresOf(frames), frames.size());
  } else {
    std::fprintf(stderr, "the %s did not load\n", what);
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  page.reset();
  kit::testing::mainQueueBarrier();
  server->stop();
  return ok;
}

// A video special of 200 rows against the sandbox, every poster in the loader's memory, scrolled
// end to end `rounds` times with the navigation bar fading in over the header.
bool benchSpecialLand(Window& window, ManualClock& clock, int rounds, const std::string& root,
                      const std::vector<std::string>& urls) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  const char* summaries[] = {"跟随无人机穿越天子山云海。",
                             ("零下二十度的夜空，绿色光带铺满天幕，极光在头顶流动，戴上眼镜仿佛"
                              "置身冰原。"),
                             "80米落差。"};
  json videos = json::array();
  for (int i = 0; i < 200; ++i)
    videos.push_back({{"video_id", std::to_string(1000 + i)},
                      {"cate_id", "1"},
                      {"name", "周末精选 第" + std::to_string(i + 1) + "集：沉浸式极限运动"},
                      {"summary", summaries[i % 3]},
                      {"img", urls[size_t(i) % urls.size()]},
                      {"rating", std::to_string(6 + i % 4) + ".5"}});
  server->setReply("slideshow-item-list", sandbox::Reply::envelope(1, videos));

  auto special = PXMSlideShowListModel::fromJson(json{{"id", "8"},
                                                      {"type", "1"},
                                                      {"title", "周末精选：沉浸式极限运动合集"},
                                                      {"img2", urls[0]},
                                                      {"description", "滑雪、冲浪、翼装飞行。"}});
  auto page = PXMSpecialLandController::specialLandViewControllerWithModel(special);
  page->setType(1);
  window.setRootViewController(std::make_shared<PXMBaseNavigationController>(page));
  drawFrame(window);
  RunLoop::main().runUntil([&] { return page->listModels().size() == 200; }, 10);
  bool ok = page->listModels().size() == 200;
  clock.advance(1);  // the loading shade's fade
  drawFrame(window);
  kit::TableView* table = page->tableView();
  // Rows are measured as they come into view: the bottom is known once every row has been.
  for (double y = 0; ok && y <= table->maximumContentOffset().y + kSpeed * kFrame;
       y += kSpeed * kFrame) {
    table->setContentOffset({0, std::min(y, table->maximumContentOffset().y)});
    drawFrame(window);
  }
  const double bottom = table->maximumContentOffset().y;
  table->setContentOffset({0, 0});
  drawFrame(window);
  std::vector<double> frames;
  for (int r = 0; ok && r < rounds; ++r) {
    for (double y = 0; y <= bottom; y += kSpeed * kFrame) {
      double t0 = nowMs();
      clock.advance(kFrame);
      table->setContentOffset({0, y});
      drawFrame(window);
      frames.push_back(nowMs() - t0);
    }
    table->setContentOffset({0, 0});
    drawFrame(window);
  }
  if (ok) {
    std::printf("special landing page: %zu videos, content %.0f points high\n",
                page->listModels().size(), table->contentSize().height);
    print("scrolling a video special (layout + render, x2)", figuresOf(frames), frames.size());
  } else {
    std::fprintf(stderr, "the special did not load\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  page.reset();
  kit::testing::mainQueueBarrier();
  server->stop();
  return ok;
}

bool benchVideoDetail(Window& window, ManualClock& clock, int rounds, const std::string& root) {
  return benchDetailPage(window, clock, rounds, root, "video detail page", [] {
    auto movie = PXMMovieModel::fromJson(json{{"video_id", "12"}, {"cate_id", "1"}});
    return PXMVideoDetailController::videoDetailVCWithModel(movie);
  });
}

// The topic video page of video 12 as brand 12's topic list opens it.
bool benchTopicDetail(Window& window, ManualClock& clock, int rounds, const std::string& root) {
  return benchDetailPage(window, clock, rounds, root, "topic video page", [] {
    auto movie = PXMMovieModel::fromJson(
        json{{"video_id", "12"}, {"cate_id", "1"}, {"topic_id", "21"}, {"brand_id", "12"}});
    return RQTopicDetailViewController::topicDetailViewControllerWithMovieModel(movie);
  });
}

// Moves `table` from `top` to its bottom `rounds` times, one frame per 1/60 s.
std::vector<double> scrollFrames(Window& window, ManualClock& clock, TableView& table, double top,
                                 int rounds) {
  std::vector<double> frames;
  const double bottom = table.maximumContentOffset().y;
  for (int r = 0; r < rounds; ++r) {
    for (double y = top; y <= bottom; y += kSpeed * kFrame) {
      double t0 = nowMs();
      clock.advance(kFrame);
      table.setContentOffset({0, y});
      drawFrame(window);
      frames.push_back(nowMs() - t0);
    }
    table.setContentOffset({0, top});
    drawFrame(window);
  }
  return frames;
}

// The hot-article list opened with ten articles whose first headline is `firstTitle` (every cover
// in the loader's memory), `rounds` times: the milliseconds from the list's making until its
// first page has come from the sandbox on loopback and two frames are laid out and drawn at
// scale 2 (rows made, measured and drawn), the median. Nothing is answered from the response
// cache.
double hotListSettleMs(Window& window, ManualClock& clock, int rounds, sandbox::ApiSandbox& server,
                       const std::vector<std::string>& urls, const std::string& firstTitle) {
  json articles = json::array();
  for (int i = 0; i < 10; ++i)
    articles.push_back({{"post_id", std::to_string(1000 + i)},
                        {"cate_id", "5"},
                        {"title", i == 0 ? firstTitle : "VR眼镜怎么选？五款热门头显横评，晕动症自救指南"},
                        {"post_url", "about:blank"},
                        {"img_url", urls[size_t(i) % urls.size()]},
                        {"comment_count", std::to_string(i * 61)},
                        {"tag_name", "评测"},
                        {"tag_color", "ff7e00"},
                        {"update_time", std::to_string(1513036800 - i * 3600)},
                        {"summary", "从视场角、重量到镜片调节，一文看懂入门头显的差别。"}});
  server.setReply("reviews/list", sandbox::Reply::envelope(1, articles));
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    RQCache::shareCache().removeAllObjects();
    const double t0 = nowMs();
    auto list = std::make_shared<PXMHotspotController>();
    window.setRootViewController(std::make_shared<NavigationController>(list));
    RunLoop::main().runUntil([&] { return list->nomarlArticalModels().size() == 10; }, 20);
    if (list->nomarlArticalModels().size() != 10) return -1;
    clock.advance(1);  // the loading shade's fade
    drawFrame(window);
    clock.advance(kFrame);
    drawFrame(window);
    times.push_back(nowMs() - t0);
    window.setRootViewController(nullptr);
    RunLoop::main().drain();
  }
  RQCache::shareCache().removeAllObjects();
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The hot-article list with 200 articles (the sandbox answers them as its first page), every
// cover in the loader's memory.
bool benchHotList(Window& window, ManualClock& clock, int rounds, const std::string& root,
                  const std::vector<std::string>& urls) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  const char* tags[][2] = {{"评测", "ff7e00"}, {"教程", "2db7f5"}, {"科普", "19be6b"}};
  json articles = json::array();
  for (int i = 0; i < 200; ++i)
    articles.push_back(
        {{"post_id", std::to_string(1000 + i)},
         {"cate_id", "5"},
         {"title", "VR眼镜怎么选？五款热门头显横评 第" + std::to_string(i + 1) + "期"},
         {"post_url", "about:blank"},
         {"img_url", urls[size_t(i) % urls.size()]},
         {"comment_count", std::to_string(i * 61)},
         {"tag_name", tags[i % 3][0]},
         {"tag_color", tags[i % 3][1]},
         {"update_time", std::to_string(1513036800 - i * 3600)},
         {"summary", "从视场角、重量到镜片调节，一文看懂入门头显的差别。"}});
  server->setReply("reviews/list", sandbox::Reply::envelope(1, articles));
  auto list = std::make_shared<PXMHotspotController>();
  window.setRootViewController(std::make_shared<NavigationController>(list));
  RunLoop::main().runUntil([&] { return list->nomarlArticalModels().size() == 200; }, 20);
  const bool ok = list->nomarlArticalModels().size() == 200;
  if (ok) {
    clock.advance(1);  // the loading shade's fade
    drawFrame(window);
    TableView* table = list->tableView();
    auto frames = scrollFrames(window, clock, *table, -PXMHotspotController::kTopInset, rounds);
    std::printf("hot-article list: %zu rows, content %.0f points high\n",
                list->nomarlArticalModels().size(), table->contentSize().height);
    print("scrolling the hot articles (layout + render, x2)", figuresOf(frames), frames.size());
  } else {
    std::fprintf(stderr, "the hot articles did not load\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  list.reset();
  kit::testing::mainQueueBarrier();
  RQCache::shareCache().removeAllObjects();

  std::string longTitle;
  while (longTitle.size() < 100'000) longTitle += "VR0mH1lxQ2";
  const int openings = 10 * rounds;
  const double normal = hotListSettleMs(window, clock, openings, *server, urls,
                                        "VR眼镜怎么选？五款热门头显横评，晕动症自救指南");
  const double long100k = hotListSettleMs(window, clock, openings, *server, urls, longTitle);
  const bool opened = normal >= 0 && long100k >= 0;
  if (opened)
    std::printf("%-44s normal headlines %6.2f ms  one 100 kB headline %6.2f ms  (median of %d)\n",
              "opening the hot articles to settled (x2)", normal, long100k, openings);
  else
    std::fprintf(stderr, "the hot articles did not open\n");
  server->stop();
  return ok && opened;
}

// The posts list ("福利") of the demo user with 200 posts answered by the sandbox as its first
// page: one-line and wrapping titles in turn (rows of 99 and 118 points), featured, closed and
// own posts among them, every avatar in the loader's memory; scrolled end to end the same way.
bool benchPostsList(Window& window, ManualClock& clock, int rounds, const std::string& root) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  auto avatars = cachePictures("avatar", {64, 64}, false);
  if (avatars.empty()) return false;
  const char* titles[] = {
      "自制纸盒眼镜教程，成本不到十块",
      "【精华】4K全景纪录片《深海之境》全集，附片源说明和播放器设置建议，收藏慢慢看",
      "360度演唱会现场录像两场，音质不错",
      "新手入门：各种片源格式（左右、上下、全景）的区别和选择方法，一篇讲清楚"};
  const char* colours[] = {"#FF7E00", "333333", "0x2A7AE2", "#3c3", "蓝色"};
  json posts = json::array();
  for (int i = 0; i < 200; ++i)
    posts.push_back({{"post_id", std::to_string(2000 + i)},
                     {"cate_id", "5"},
                     {"title", titles[i % 4]},
                     {"post_url", "about:blank"},
                     {"comment_count", std::to_string(i * 97)},
                     {"update_time", std::to_string(1513036800 - i * 3600)},
                     {"rank", i % 5 == 1 ? "2" : "1"},
                     {"user_id", i % 6 == 0 ? "10086" : std::to_string(20010 + i % 7)},
                     {"user_name", i % 6 == 0 ? "小明爱VR" : "深海潜水员"},
                     {"avatar", avatars[size_t(i) % avatars.size()]},
                     {"title_color", colours[i % 5]},
                     {"status", i % 9 == 4 ? "6" : "1"}});
  server->setReply("share/list", sandbox::Reply::envelope(1, posts));
  PXMUserAccountViewModel::shareUserAccount().setAccount(PXMUserAccount::userAccountModelWithDict(
      json{{"user_id", "10086"},
           {"password_encrypt", "e10adc3949ba59abbe56e057f20f883e"},
           {"token", "7f3a9c1e5b2d4f6a8c0e2b4d6f8a1c3e"},
           {"role", 0}}));
  auto list = std::make_shared<PXMWelfareViewController>();
  window.setRootViewController(std::make_shared<NavigationController>(list));
  RunLoop::main().runUntil([&] { return list->shareLists().size() == 200; }, 20);
  const bool ok = list->shareLists().size() == 200;
  if (ok) {
    clock.advance(1);  // the loading shade's fade
    drawFrame(window);
    TableView* table = list->tableView();
    // The table takes the records on a later turn of the run loop than the list's model: wait
    // for its rows, or the scroll would end at once on an empty table.
    RunLoop::main().runUntil(
        [&] {
          int rows = 0;
          for (int s = 0; s < table->numberOfSections(); ++s) rows += table->numberOfRows(s);
          return rows >= 200;
        },
        20);
    drawFrame(window);
    auto frames = scrollFrames(window, clock, *table, -PXMWelfareViewController::kTopInset, rounds);
    std::printf("posts list: %zu rows, content %.0f points high\n", list->shareLists().size(),
                table->contentSize().height);
    print("scrolling the posts (layout + render, x2)", figuresOf(frames), frames.size());
  } else {
    std::fprintf(stderr, "the posts did not load\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  list.reset();
  kit::testing::mainQueueBarrier();
  PXMUserAccountViewModel::shareUserAccount().setAccount(nullptr);
  server->stop();
  return ok;
}

// An article several screens tall, drawn by the web engine, with ten comments under it.
bool benchArticlePage(Window& window, ManualClock& clock, int rounds, const std::string& root) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  json comments = json::array();
  for (int i = 0; i < 10; ++i)
    comments.push_back(
        {{"commenter_id", std::to_string(100 + i)},
         {"commenter_name", "读者" + std::to_string(i + 1)},
         {"commente_time", std::to_string(1513036800 + i * 3600)},
         {"comment", "调好瞳距之后真的不晕了，谢谢分享！第" + std::to_string(i + 1) + "条"},
         {"star", "5"},
         {"avatar", ""}});
  server->setReply("comment/list", sandbox::Reply::envelope(1, comments));
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width\"><title>长文</title><style>body{margin:12px;font:16px/1.7 "
      "sans-serif;color:#333}</style></head><body><h1>晕动症自救指南：第一次戴VR不再头晕</h1>";
  for (int i = 0; i < 40; ++i)
    html += "<p>第" + std::to_string(i + 1) +
            "段：瞳距调好之后，先从画面静止、节奏缓慢的风景片开始，每次观看十分钟左右就摘下头显"
            "休息一会儿。感觉头晕时立刻停止，坐下来看看远处，不要强撑。</p>";
  html += "</body></html>";
  kit::testing::ScriptedHttpServer web;
  web.serveFile("/long.html", html, false, "text/html; charset=utf-8");
  auto model = PXMChoseDeviceModel::fromJson(json{{"post_id", "211"},
                                                  {"cate_id", "5"},
                                                  {"title", "晕动症自救指南"},
                                                  {"post_url", web.url("/long.html")},
                                                  {"comment_count", "10"}});
  auto page = PXMChoseDeviceDetailController::choseDeviceDetailControllerWithModel(model);
  window.setRootViewController(std::make_shared<NavigationController>(page));
  drawFrame(window);
  // The engine draws on the display's ticks, which follow the clock.
  RunLoop::main().runUntil(
      [&] {
        clock.advance(kFrame);
        return !page->isLoading() && page->commentArrayM().size() == 10;
      },
      60);
  bool ok = !page->isLoading() && page->commentArrayM().size() == 10;
  TableView* table = page->tableView();
  if (ok) {
    for (int i = 0; i < 120; ++i) {
      clock.advance(kFrame);
      drawFrame(window);
    }
    // Rows are measured as they come into view: the bottom is known once every row has been.
    for (double y = 0; y <= table->maximumContentOffset().y; y += kSpeed * kFrame) {
      table->setContentOffset({0, y});
      drawFrame(window);
    }
    auto frames = scrollFrames(window, clock, *table, 0, rounds);
    std::printf("article page: article %.0f points high, %d rows of comments, content %.0f\n",
                page->webView()->frame().height(), table->numberOfRows(1),
                table->contentSize().height);
    print("scrolling the article page (layout + render, x2)", figuresOf(frames), frames.size());
  } else {
    std::fprintf(stderr, "the article page did not load\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  page.reset();
  kit::testing::mainQueueBarrier();
  web.stop();
  server->stop();
  return ok;
}

// Scrolls `scroll` from its top to its bottom `rounds` times, one frame per 1/60 s.
std::vector<double> scrollEndToEnd(Window& window, ManualClock& clock, ScrollView& scroll,
                                   int rounds) {
  std::vector<double> frames;
  const double top = -scroll.contentInset().top, bottom = scroll.maximumContentOffset().y;
  for (int r = 0; r < rounds; ++r) {
    for (double y = top; y <= bottom; y += kSpeed * kFrame) {
      double t0 = nowMs();
      clock.advance(kFrame);
      scroll.setContentOffset({0, y});
      drawFrame(window);
      frames.push_back(nowMs() - t0);
    }
    scroll.setContentOffset({0, top});
    drawFrame(window);
  }
  return frames;
}

// A category's device list with 200 devices answered by an in-process sandbox, every picture in
// the loader's memory: the grid of square tiles moves from the top to the end in steps of
// 1/60 s, each frame laid out and drawn at scale 2 as above.
bool benchDeviceList(Window& window, ManualClock& clock, int rounds, const std::string& root,
                     const std::vector<std::string>& urls) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  const char* summaries[] = {"轻至260克，支持600度近视调节", "百元入门，磁吸式按键",
                             "散热风扇，久戴不起雾", "2K屏幕，无需手机即可观看"};
  json devices = json::array();
  for (int i = 0; i < 200; ++i)
    devices.push_back(json{{"device_id", std::to_string(1000 + i)},
                           {"device_name", "星际VR眼镜 S" + std::to_string(i + 1)},
                           {"summary", summaries[i % 4]},
                           {"img", urls[size_t(i) % urls.size()]},
                           {"cate_id", "3"}});
  server->setReply("device/list", sandbox::Reply::envelope(1, devices));

  auto category =
      RQVRDeviceListModel::fromJson(json{{"cate_id", "3"}, {"cate_name", "手机VR眼镜"}});
  auto page = RQDeviceListViewController::deviceListVCWithModel(category, 3);
  window.setRootViewController(std::make_shared<NavigationController>(page));
  RunLoop::main().runUntil([&] { return page->deviceLists().size() == 200; }, 20);
  bool ok = page->deviceLists().size() == 200;
  clock.advance(1);  // the loading shade's fade
  drawFrame(window);
  CollectionView* grid = page->collectionView();
  std::vector<double> frames;
  if (ok) frames = scrollEndToEnd(window, clock, *grid, rounds);
  if (ok) {
    std::printf("device list: %zu devices, content %.0f points high\n", page->deviceLists().size(),
                grid->collectionViewLayout()->collectionViewContentSize().height);
    print("scrolling the device list (layout + render, x2)", figuresOf(frames), frames.size());
  } else {
    std::fprintf(stderr, "the device list did not load\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  page.reset();
  kit::testing::mainQueueBarrier();
  server->stop();
  kit::SecureStore::setPath("");
  return ok;
}

// The hand-picked tab with 30 home sections of 1 to 5 tiles of every kind, three banners and
// five special entries, answered by the sandbox; every picture in the loader's memory.
bool benchHandPick(Window& window, ManualClock& clock, int rounds, const std::string& root,
                   const std::vector<std::string>& urls) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  size_t picture = 0;
  auto url = [&] { return urls[picture++ % urls.size()]; };
  json specials = json::array();
  for (int i = 0; i < 5; ++i) {
    json slide = {{"id", std::to_string(i + 1)},
                  {"type", "1"},
                  {"title", "专题 " + std::to_string(i + 1)},
                  {"img", url()},
                  {"cate_id", ""},
                  {"item_id", ""}};
    specials.push_back(slide);
  }
  // The banner and the featured row ask the same path at once, in either order: both get the
  // five slides.
  server->setReply("slideshow-list", sandbox::Reply::envelope(1, specials));
  const int types[] = {1, 2, 4, 5, 6, 7};
  const char* keys[] = {"videos", "ios_games", "url", "custom_topic", "brand_topic", "devices"};
  json topics = json::array();
  int tiles = 0;
  for (int s = 0; s < 30; ++s) {
    const int type = types[s % 6], count = 1 + (s * 7) % 5;
    json items = json::array();
    for (int i = 0; i < count; ++i) {
      std::string n = std::to_string(s * 10 + i);
      switch (type) {
        case 1:
          items.push_back({{"video_id", n},
                           {"name", "航拍张家界：云海奇峰 第" + n + "集"},
                           {"summary", "跟随无人机穿越天子山云海。"},
                           {"img", url()},
                           {"definition", i % 4},
                           {"video_type", i % 9}});
          break;
        case 2:
          items.push_back({{"app_id", n},
                           {"name", "星际猎手VR " + n},
                           {"summary", "太空射击大作，支持手柄。"},
                           {"logo_url", url()}});
          break;
        case 4:
          items.push_back({{"id", n}, {"title", "特惠"}, {"img", url()}, {"proportion", 3.2}});
          break;
        case 5:
          items.push_back(
              {{"topic_id", n}, {"topic_name", "专题 " + n}, {"img", url()}, {"proportion", 2.0}});
          break;
        case 6:
          items.push_back({{"topic_id", n},
                           {"topic_name", "星际VR " + n},
                           {"brand_name", "星际科技"},
                           {"logo", url()},
                           {"img", url()},
                           {"item_count", i + 3},
                           {"template_type", "1"}});
          break;
        default:
          items.push_back({{"device_id", n}, {"img", url()}, {"proportion", 1.5}});
          break;
      }
    }
    tiles += count;
    topics.push_back({{"topic_id", std::to_string(s + 1)},
                      {"type", type},
                      {"title", "分区 " + std::to_string(s + 1)},
                      {"show_more", s % 2},
                      {keys[s % 6], items}});
  }
  server->setReply("topic/index_topics", sandbox::Reply::envelope(1, topics));
  auto tab = std::make_shared<RQHandPickViewController>();
  window.setRootViewController(std::make_shared<PXMBaseNavigationController>(tab));
  drawFrame(window);
  RunLoop::main().runUntil([&] { return tab->topicListSource().size() == 30; }, 20);
  bool ok = tab->topicListSource().size() == 30 && tab->specialListSource().size() == 5;
  if (ok) {
    clock.advance(1);  // the loading shade's fade
    drawFrame(window);
    CollectionView* grid = tab->collectionView();
    auto frames = scrollEndToEnd(window, clock, *grid, rounds);
    std::printf("hand-picked tab: 30 sections, %d tiles, content %.0f points high\n", tiles,
                grid->collectionViewLayout()->collectionViewContentSize().height);
    print("scrolling the hand-picked tab (layout + render, x2)", figuresOf(frames), frames.size());
  } else {
    std::fprintf(stderr, "the hand-picked tab did not load\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  tab.reset();
  kit::testing::mainQueueBarrier();
  server->stop();
  return ok;
}

// Opening the hand-picked tab until its sections are in and its first frame is drawn, with a
// section of 4 videos and with one of 10,000 (and as many banners): the long reply's tab should
// open within 2x the short one's time ("handpick10k" runs it alone).
bool benchHandPickLongReply(Window& window, const std::string& root,
                            const std::vector<std::string>& urls) {
  auto openWith = [&](int count) -> double {
    auto server = startBenchSandbox(root);
    if (!server) return -1;
    json slides = json::array(), videos = json::array();
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i + 1);
      slides.push_back({{"id", n}, {"type", "1"}, {"title", "专题 " + n}, {"img", urls[size_t(i) % urls.size()]}});
      videos.push_back({{"video_id", n},
                        {"name", "航拍张家界：云海奇峰 第" + n + "集"},
                        {"img", urls[size_t(i) % urls.size()]},
                        {"video_type", i % 9}});
    }
    server->setReply("slideshow-list", sandbox::Reply::envelope(1, slides));
    server->setReply("topic/index_topics",
                     sandbox::Reply::envelope(1, json::array({{{"topic_id", "1"},
                                                               {"type", 1},
                                                               {"title", "全景大片"},
                                                               {"show_more", 1},
                                                               {"videos", videos}}})));
    // Each opening asks the server: a reply cached by the previous opening would otherwise
    // answer first.
    RQCache::shareCache().removeAllObjects();
    const auto start = std::chrono::steady_clock::now();
    auto tab = std::make_shared<RQHandPickViewController>();
    window.setRootViewController(std::make_shared<PXMBaseNavigationController>(tab));
    drawFrame(window);
    RunLoop::main().runUntil([&] { return tab->topicListSource().size() == 1; }, 120);
    drawFrame(window);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool ok = tab->topicListSource().size() == 1 &&
                    tab->collectionView()->numberOfItems(1) == count;
    window.setRootViewController(nullptr);
    RunLoop::main().drain();
    tab.reset();
    kit::testing::mainQueueBarrier();
    server->stop();
    return ok ? ms : -1;
  };
  const double normal = openWith(4), longer = openWith(10'000);
  if (normal < 0 || longer < 0) {
    std::fprintf(stderr, "the hand-picked tab did not load\n");
    return false;
  }
  std::printf("hand-picked tab opened: 4 videos %.0f ms, 10,000 videos and banners %.0f ms (%.1fx, target 2x)\n",
              normal, longer, longer / normal);
  return true;
}

// The games tab with ten sections of 20 games (200 rows) under the featured row, answered by
// the sandbox; every picture in the loader's memory.
bool benchGamesTab(Window& window, ManualClock& clock, int rounds, const std::string& root,
                   const std::vector<std::string>& urls) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  server->setReply("slideshow-list", sandbox::Reply::envelope(
                                         1, json::array({{{"id", "41"},
                                                          {"type", "4"},
                                                          {"title", "《星际猎手VR》限时免费下载"},
                                                          {"img", urls[0]},
                                                          {"cate_id", "2"},
                                                          {"item_id", "101"}}})));
  const char* summaries[] = {"太空射击大作，支持手柄与头部瞄准。",
                             "潜入沉没的古城，解开水下机关谜题。",
                             "转动头部过弯，最高时速三百公里。"};
  json tags = json::array({{{"id", "1"}, {"name", "射击"}, {"color", "ff7e00"}},
                           {{"id", "4"}, {"name", "手柄"}, {"color", "2db7f5"}}});
  json sections = json::array();
  for (int s = 0; s < 10; ++s) {
    json list = json::array();
    for (int i = 0; i < 20; ++i) {
      const int n = s * 20 + i;
      list.push_back({{"app_id", std::to_string(1000 + n)},
                      {"cate_id", "2"},
                      {"name", "星际猎手VR " + std::to_string(n + 1)},
                      {"logo_url", urls[size_t(n) % urls.size()]},
                      {"star", std::to_string(n % 6)},
                      {"summary", summaries[n % 3]},
                      {"download_count", std::to_string(n * 997)},
                      {"app_size", std::to_string(100 + n) + ".5"},
                      {"tags", tags}});
    }
    sections.push_back({{"id", std::to_string(61 + s)},
                        {"title", "分区 " + std::to_string(s + 1)},
                        {"img", urls[size_t(s) % urls.size()]},
                        {"list", list}});
  }
  server->setReply("game-index-topics", sandbox::Reply::envelope(1, sections));
  auto tab = std::make_shared<PXMGameController>();
  window.setRootViewController(std::make_shared<PXMBaseNavigationController>(tab));
  drawFrame(window);
  RunLoop::main().runUntil([&] { return tab->gameAppListModels().size() == 10; }, 20);
  bool ok = tab->gameAppListModels().size() == 10 && !tab->specialListModels().empty();
  if (ok) {
    clock.advance(1);  // the loading shade's fade
    drawFrame(window);
    TableView* table = tab->tableView();
    auto frames = scrollEndToEnd(window, clock, *table, rounds);
    int rows = 0;
    for (int s = 0; s < table->numberOfSections(); ++s) rows += table->numberOfRows(s);
    std::printf("games tab: %d rows, content %.0f points high\n", rows,
                table->contentSize().height);
    print("scrolling the games tab (layout + render, x2)", figuresOf(frames), frames.size());
  } else {
    std::fprintf(stderr, "the games tab did not load\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  tab.reset();
  kit::testing::mainQueueBarrier();
  server->stop();
  return ok;
}

// The watch history of a logged-in user with 200 entries answered by an in-process sandbox,
// every poster in the loader's memory: the grid moves from the top to the end in steps of
// 1/60 s, each frame laid out and drawn at scale 2 as above.
bool benchHistory(Window& window, ManualClock& clock, int rounds, const std::string& root,
                  const std::vector<std::string>& urls) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  const char* names[] = {"航拍张家界：云海奇峰360°全景", "深海潜水：与鲸鲨同游（3D）",
                         "敦煌莫高窟：数字洞窟漫游", "过山车：极速俯冲第一视角"};
  json entries = json::array();
  for (int i = 0; i < 200; ++i)
    entries.push_back(json{{"history_id", std::to_string(1000 + i)},
                           {"name", std::string(names[i % 4]) + " " + std::to_string(i + 1)},
                           {"cate_id", "1"},
                           {"video_id", std::to_string(12 + i % 4)},
                           {"img", urls[size_t(i) % urls.size()]},
                           {"play_time", std::to_string(int64_t(clock.wallTime()) - i * 3700)},
                           {"play_duration", std::to_string(i * 37)}});
  server->setReply("video/history-list", sandbox::Reply::envelope(1, entries));
  PXMUserAccountViewModel::shareUserAccount().setAccount(PXMUserAccount::userAccountModelWithDict(
      json{{"user_id", "10086"}, {"password_encrypt", "e10adc3949ba59abbe56e057f20f883e"}}));
  auto page = PXMMovieHistoryViewController::historyViewController();
  window.setRootViewController(std::make_shared<NavigationController>(page));
  RunLoop::main().runUntil([&] { return page->models().size() == 200; }, 20);
  const bool ok = page->models().size() == 200;
  clock.advance(1);  // the loading shade's fade
  drawFrame(window);
  CollectionView* grid = page->collectionView();
  std::vector<double> frames;
  if (ok) frames = scrollEndToEnd(window, clock, *grid, rounds);
  if (ok) {
    std::printf("watch history: %zu tiles, content %.0f points high\n", page->models().size(),
                grid->collectionViewLayout()->collectionViewContentSize().height);
    print("scrolling the watch history (layout + render, x2)", figuresOf(frames), frames.size());
  } else {
    std::fprintf(stderr, "the watch history did not load\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  page.reset();
  PXMUserAccountViewModel::shareUserAccount().setAccount(nullptr);
  kit::testing::mainQueueBarrier();
  server->stop();
  kit::SecureStore::setPath("");
  return ok;
}

// The post editor with three picked photos (4000 × 3000 JPEGs in a photo-library folder), their
// full-screen images already decoded: the strip of the introduction row dragged 100 points and
// back (it has less than a screen of photos, so it rubber-bands), then the full-screen preview
// paged from the first photo to the third and back at one page in 0.3 s; every frame laid out
// and drawn at scale 2.
bool benchPostEditor(Window& window, ManualClock& clock, int rounds, const std::string& root) {
  const std::string folder = root + "/photos";
  FileManager::createDirectory(folder);
  const uint32_t tints[] = {0xFF2A6F97u, 0xFFB5651Du, 0xFF3C8D2Fu};
  for (int i = 0; i < 3; ++i) {
    std::vector<uint32_t> pixels(size_t(4000) * 3000);
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x)
        pixels[size_t(y) * 4000 + size_t(x)] = tints[i] ^ uint32_t((x / 40 + y / 40) % 2 * 0x202020);
    auto image = Image::fromPixels(4000, 3000, reinterpret_cast<const uint8_t*>(pixels.data()), 4000 * 4);
    FileManager::writeFileAtomically(folder + "/IMG_000" + std::to_string(i + 1) + ".jpg",
                                     image->jpegData(0.9));
  }
  auto& library = PhotoLibrary::shared();
  library.setRootPath(folder);
  auto editor = std::make_shared<PXMEditShareViewController>();
  const auto roll = library.enumerateGroups()->front();
  for (const auto& asset : library.assetsOfGroup(roll)) {
    editor->photos()->picked()->push_back({roll.url, asset.url, asset.fileName, asset.path});
    library.fullScreenImage(asset, PhotoLibrary::screenPixelSize());  // warm
  }
  window.setRootViewController(std::make_shared<PXMBaseNavigationController>(editor));
  clock.advance(1);
  drawFrame(window);
  PXMTextViewCell* row = editor->introductionRow();
  bool ok = row && editor->photos()->count() == 3;
  if (ok) row->reloadCollectionViewData();
  RunLoop::main().runUntil([] { return false; }, 0.2);  // the strip's images on the main queue
  drawFrame(window);
  std::vector<double> strip;
  for (int r = 0; ok && r < 4 * rounds; ++r) {
    for (int way = 0; way < 2; ++way) {
      for (double d = 0; d <= 100; d += kSpeed * kFrame / 2) {
        double t0 = nowMs();
        clock.advance(kFrame);
        row->collectionView()->setContentOffset({way == 0 ? d : 100 - d, 0});
        drawFrame(window);
        strip.push_back(nowMs() - t0);
      }
    }
  }
  std::vector<double> paging;
  if (ok) {
    row->collectionView()->setContentOffset({0, 0});
    editor->showDeleteViewController(*row, 0);
    clock.advance(1);
    RunLoop::main().runUntil([] { return false; }, 0.2);
    drawFrame(window);
    PXMDeleteImgView* preview = nullptr;
    for (auto& view : window.subviews())
      if (auto* p = dynamic_cast<PXMDeleteImgView*>(view.get())) preview = p;
    ok = preview != nullptr;
    const double page = ok ? preview->collectionView()->frame().width() : 0;
    const int steps = int(0.3 / kFrame);
    for (int r = 0; ok && r < 2 * rounds; ++r) {
      for (int way = 0; way < 2; ++way) {
        for (int p = 0; p < 2; ++p) {
          for (int f = 1; f <= steps; ++f) {
            const double from = way == 0 ? p * page : (2 - p) * page;
            const double to = way == 0 ? from + page : from - page;
            double t0 = nowMs();
            clock.advance(kFrame);
            preview->collectionView()->setContentOffset({from + (to - from) * f / steps, 0});
            drawFrame(window);
            paging.push_back(nowMs() - t0);
          }
        }
      }
    }
    if (preview) preview->hide(false);
  }
  if (ok) {
    print("the post editor's photo strip dragged (layout + render, x2)", figuresOf(strip),
          strip.size());
    print("the photo preview paged through three photos (x2)", figuresOf(paging), paging.size());
  } else {
    std::fprintf(stderr, "the post editor did not show its photos\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  editor.reset();
  kit::testing::mainQueueBarrier();
  library.setRootPath(std::nullopt);
  return ok;
}

// A template-two brand page with 200 videos in groups (of 3, 4 and 1 in turn, from the server's
// group list), pictures in the loader's memory, scrolled end to end.
bool benchBrandTemplateTwo(Window& window, ManualClock& clock, int rounds, const std::string& root,
                           const std::vector<std::string>& urls) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  json groups = json::array();
  const int sizes[] = {3, 4, 1};
  int made = 0;
  for (int g = 0; made < 200; ++g) {
    json videos = json::array();
    for (int i = 0; i < sizes[g % 3] && made < 200; ++i, ++made)
      videos.push_back(json{{"video_id", std::to_string(5000 + made)},
                            {"name", "品牌视频 " + std::to_string(made + 1)},
                            {"summary", "星际VR 官方全景影像"},
                            {"img", urls[size_t(made) % urls.size()]},
                            {"definition", 2},
                            {"video_type", 6}});
    groups.push_back(json{{"group_id", std::to_string(g)},
                          {"name", "分组 " + std::to_string(g + 1)},
                          {"videos", videos}});
  }
  server->setReply("topic/brand_video_grouds", sandbox::Reply::envelope(1, groups));
  auto brand = RQTopicBrandModel::fromJson(
      json{{"topic_id", "22"}, {"brand_name", "极光影像"}, {"template_type", "2"}});
  auto page = RQBrandTemplateTwoViewController::BrandTemplateTwoViewControllerWithBrandModel(brand);
  window.setRootViewController(std::make_shared<NavigationController>(page));
  RunLoop::main().runUntil([&] { return page->topicGroups().size() == groups.size(); }, 20);
  bool ok = page->topicGroups().size() == groups.size();
  clock.advance(1);  // the loading shade's fade
  drawFrame(window);
  CollectionView* grid = page->collectionView();
  std::vector<double> frames;
  if (ok) frames = scrollEndToEnd(window, clock, *grid, rounds);
  if (ok) {
    std::printf("brand template two: %zu groups, content %.0f points high\n",
                page->topicGroups().size(),
                grid->collectionViewLayout()->collectionViewContentSize().height);
    print("scrolling the template-two brand (layout + render, x2)", figuresOf(frames),
          frames.size());
  } else {
    std::fprintf(stderr, "the brand's groups did not load\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  page.reset();
  kit::testing::mainQueueBarrier();
  server->stop();
  kit::SecureStore::setPath("");
  return ok;
}

// A 3D category's sub-page with 300 portrait posters under its banner and sort header, answered
// by the sandbox as its first page, every picture in the loader's memory; then the discovery feed with
// 200 tiles in 40 groups of five (one large tile and two rows of two each, date headers between
// them). Each scrolled end to end in steps of 1/60 s, laid out and drawn at scale 2.
bool benchVideoTabPages(Window& window, ManualClock& clock, int rounds, const std::string& root,
                        const std::vector<std::string>& urls) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  const char* names[] = {"3D动画：桂林漓江奇遇记", "立体纪录片：黄山四季", "3D短片：九寨沟的夜晚",
                         "喀纳斯湖立体航拍", "3D电影片段：稻城亚丁追击"};
  auto videos = [&](int count, int base) {
    json list = json::array();
    for (int i = 0; i < count; ++i)
      list.push_back(json{{"video_id", std::to_string(base + i)},
                          {"cate_id", "6"},
                          {"name", names[i % 5]},
                          {"summary", "戴上眼镜身临其境。"},
                          {"content", "戴上眼镜，跟着镜头走进山水之间，感受立体画面的纵深。"},
                          {"img", urls[size_t(i) % urls.size()]},
                          {"rating", "8.6"},
                          {"video_type", i % 12},
                          {"definition", 1 + i % 3},
                          {"tag_name", i % 4 == 3 ? "" : "3D"},
                          {"tag_color", "FF6600"}});
    return list;
  };
  json banners = json::array();
  for (int i = 0; i < 3; ++i)
    banners.push_back(json{{"id", std::to_string(i)}, {"img", urls[size_t(i)]}, {"type", "1"}});
  server->setReply("slideshow-list", sandbox::Reply::envelope(1, banners));
  // The category grid shows portrait posters (a third of the width, 1.44 times as high).
  auto posters = cachePictures("poster", {125, 180}, false);
  if (posters.empty()) return false;
  json grid = videos(300, 5000);
  for (size_t i = 0; i < grid.size(); ++i) grid[i]["img"] = posters[i % posters.size()];
  server->setReply("video/list", sandbox::Reply::envelope(1, grid));
  json groups = json::array();
  for (int g = 0; g < 40; ++g)
    groups.push_back(json{{"date", "12月" + std::to_string(1 + g % 28) + "日"},
                          {"time", 1513209600 - g * 86400},
                          {"videos", videos(5, 6000 + g * 5)}});
  server->setReply("video/discovery", sandbox::Reply::envelope(1, groups));

  bool ok = true;
  {
    auto category = PXMMovieSortModel::analysisSortArray(json::array(
        {json{{"cate_id", "6"},
              {"cate_name", "3D电影"},
              {"cate_img", urls[4]},
              {"sort_types", json::array({json{{"id", "1"}, {"name", "最新"}},
                                          json{{"id", "2"}, {"name", "最热"}}})}}}))[1];
    auto page = RQVideoSubpageController::videoSubpageController();
    page->setSubpageType(7);
    window.setRootViewController(std::make_shared<NavigationController>(page));
    page->setModel(category);
    RunLoop::main().runUntil([&] { return page->movies().size() == 300; }, 20);
    const bool loaded = page->movies().size() == 300;
    clock.advance(1);  // the loading shade's fade
    drawFrame(window);
    if (loaded) {
      auto frames = scrollEndToEnd(window, clock, *page->collectionView(), rounds);
      std::printf("category sub-page: %zu posters, content %.0f points high\n",
                  page->movies().size(),
                  page->collectionView()->collectionViewLayout()->collectionViewContentSize().height);
      print("scrolling the sub-page (layout + render, x2)", figuresOf(frames), frames.size());
    } else {
      std::fprintf(stderr, "the sub-page did not load\n");
    }
    ok = loaded;
    window.setRootViewController(nullptr);
    RunLoop::main().drain();
  }
  {
    auto feed = kit::make<RQVideoFindController>();
    window.setRootViewController(std::make_shared<NavigationController>(feed));
    RunLoop::main().runUntil([&] { return feed->movieLists().size() == 40; }, 20);
    const bool loaded = feed->movieLists().size() == 40;
    clock.advance(1);
    drawFrame(window);
    if (loaded) {
      auto frames = scrollEndToEnd(window, clock, *feed->collectionView(), rounds);
      std::printf("discovery feed: 200 tiles in %zu groups, content %.0f points high\n",
                  feed->movieLists().size(),
                  feed->collectionView()->collectionViewLayout()->collectionViewContentSize().height);
      print("scrolling the discovery feed (layout + render, x2)", figuresOf(frames), frames.size());
    } else {
      std::fprintf(stderr, "the discovery feed did not load\n");
    }
    ok = ok && loaded;
    window.setRootViewController(nullptr);
    RunLoop::main().drain();
  }
  kit::testing::mainQueueBarrier();
  server->stop();
  kit::SecureStore::setPath("");
  return ok;
}

}  // namespace

// A category list page of the watch-video page with 300 posters answered by the sandbox as its
// first page, every poster in the loader's memory: the three-column grid moves from the top to
// the end in steps of 1/60 s, each frame laid out and drawn at scale 2 as above.
bool benchCategoryList(Window& window, ManualClock& clock, int rounds, const std::string& root,
                       const std::vector<std::string>& urls) {
  auto server = startBenchSandbox(root);
  if (!server) return false;
  // Portrait posters of about the tile's size, as the server's posters are.
  const auto posters = cachePictures("poster", PXMVideoSortViewController::itemSize(), false);
  if (posters.empty()) return false;
  (void)urls;
  const char* names[] = {"黄山云海日出", "九寨沟四季延时：五花海的秋天", "桂林山水航拍",
                         "稻城亚丁：最后的香格里拉"};
  json videos = json::array();
  for (int i = 0; i < 300; ++i)
    videos.push_back(json{{"video_id", std::to_string(5000 + i)},
                          {"cate_id", "6"},
                          {"name", names[i % 4]},
                          {"summary", "清晨五点登顶，看云海翻涌托起第一缕阳光。"},
                          {"img", posters[size_t(i) % posters.size()]},
                          {"rating", "8.6"},
                          {"video_type", i % 12},
                          {"definition", i % 4}});
  server->setReply("video/list", sandbox::Reply::envelope(1, videos));
  auto category = PXMMovieSortModel::analysisSortArray(json::array(
      {json{{"cate_id", "6"},
            {"cate_name", "3D电影"},
            {"sort_types", json::array({json{{"id", "1"}, {"name", "最新"}},
                                        json{{"id", "2"}, {"name", "最热"}}})},
            {"tags", json::array({json{{"id", "11"}, {"name", "风景"}}})}}}));
  auto page = kit::make<PXMVideoSortViewController>();
  window.setRootViewController(std::make_shared<NavigationController>(page));
  page->setSortModel(category.back());
  RunLoop::main().runUntil([&] { return page->verticalModels().size() == 300; }, 20);
  bool ok = page->verticalModels().size() == 300;
  clock.advance(1);
  drawFrame(window);
  CollectionView* grid = page->collectionView();
  std::vector<double> frames;
  if (ok) frames = scrollEndToEnd(window, clock, *grid, rounds);
  if (ok) {
    std::printf("category list: %zu posters, content %.0f points high\n",
                page->verticalModels().size(),
                grid->collectionViewLayout()->collectionViewContentSize().height);
    print("scrolling the category list (layout + render, x2)", figuresOf(frames), frames.size());
  } else {
    std::fprintf(stderr, "the category list did not load\n");
  }
  window.setRootViewController(nullptr);
  RunLoop::main().drain();
  page.reset();
  kit::testing::mainQueueBarrier();
  server->stop();
  kit::SecureStore::setPath("");
  return ok;
}

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // "gallery", "detail", "topic", "special", "hot", "article", "devices", "history" or "brand" runs that
  // part alone.
  const std::string only = argc > 2 ? argv[2] : "";
  kit::testing::TempDir home("pages-bench");
  AppFolders::setHome(home.path());
  auto clock = std::make_shared<ManualClock>();
  setClock(clock);

  auto urls = cachePictures();
  if (urls.empty()) {
    std::fprintf(stderr, "the pictures did not load\n");
    return 1;
  }
  std::vector<std::shared_ptr<PXMSlideShowListModel>> banners;
  for (int i = 0; i < 3; ++i)
    banners.push_back(PXMSlideShowListModel::fromJson(
        json{{"id", std::to_string(i)}, {"img", urls[size_t(i)]}, {"type", "1"}}));

  auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  window->makeKeyAndVisible();
  if (only == "handpick10k") return benchHandPickLongReply(*window, home.path(), urls) ? 0 : 1;
  if (only == "devices" || only == "handpick" || only == "games" || only == "history" ||
      only == "editor" || only == "brand" || only == "videotab" || only == "category") {
    const bool ok = only == "devices"    ? benchDeviceList(*window, *clock, rounds, home.path(), urls)
                    : only == "handpick" ? benchHandPick(*window, *clock, rounds, home.path(), urls)
                    : only == "games"    ? benchGamesTab(*window, *clock, rounds, home.path(), urls)
                    : only == "history"  ? benchHistory(*window, *clock, rounds, home.path(), urls)
                    : only == "brand" ? benchBrandTemplateTwo(*window, *clock, rounds, home.path(), urls)
                    : only == "videotab" ? benchVideoTabPages(*window, *clock, rounds, home.path(), urls)
                    : only == "category"
                        ? benchCategoryList(*window, *clock, rounds, home.path(), urls)
                                         : benchPostEditor(*window, *clock, rounds, home.path());
    window.reset();
    RunLoop::main().drain();
    RemoteImageLoader::shared().resetForTesting();
    setClock(nullptr);
    AppFolders::setHome("");
    return ok ? 0 : 1;
  }
  if (only == "posts") {
    const bool ok = benchPostsList(*window, *clock, rounds, home.path());
    window.reset();
    RunLoop::main().drain();
    RemoteImageLoader::shared().resetForTesting();
    setClock(nullptr);
    AppFolders::setHome("");
    return ok ? 0 : 1;
  }
  if (only == "detail" || only == "topic" || only == "special" || only == "hot" ||
      only == "article") {
    const bool ok = only == "detail"  ? benchVideoDetail(*window, *clock, rounds, home.path())
                    : only == "topic" ? benchTopicDetail(*window, *clock, rounds, home.path())
                    : only == "special"
                        ? benchSpecialLand(*window, *clock, rounds, home.path(), urls)
                    : only == "hot" ? benchHotList(*window, *clock, rounds, home.path(), urls)
                                    : benchArticlePage(*window, *clock, rounds, home.path());
    window.reset();
    RunLoop::main().drain();
    RemoteImageLoader::shared().resetForTesting();
    setClock(nullptr);
    AppFolders::setHome("");
    return ok ? 0 : 1;
  }
  auto gallery = PXMTileGalleryController::tileGalleryController();
  gallery->setRecords(banners, {}, sections(urls), {});
  window->setRootViewController(std::make_shared<NavigationController>(gallery));
  drawFrame(*window);
  CollectionView* grid = gallery->collectionView();
  int tiles = 0;
  for (int s = 0; s < grid->numberOfSections(); ++s) tiles += grid->numberOfItems(s);

  // Scrolling end to end, `rounds` times.
  std::vector<double> scroll;
  double top = -grid->contentInset().top, bottom = grid->maximumContentOffset().y;
  for (int r = 0; r < rounds; ++r) {
    for (double y = top; y <= bottom; y += kSpeed * kFrame) {
      double t0 = nowMs();
      clock->advance(kFrame);
      grid->setContentOffset({0, y});
      drawFrame(*window);
      scroll.push_back(nowMs() - t0);
    }
    grid->setContentOffset({0, top});
    drawFrame(*window);
  }
  std::printf("tile gallery: %d tiles, content %.0f points high\n", tiles,
              grid->collectionViewLayout()->collectionViewContentSize().height);
  print("scrolling the grid (layout + render, x2)", figuresOf(scroll), scroll.size());

  // The banner header's automatic advance: every frame until its page has settled.
  RQVideoHomeHeaderView* header = nullptr;
  for (auto& view : grid->subviews())
    if (auto* h = dynamic_cast<RQVideoHomeHeaderView*>(view.get())) header = h;
  if (!header) {
    std::fprintf(stderr, "the banner header is not on screen\n");
    return 1;
  }
  std::vector<double> advance;
  for (int page = 0; page < 6 * rounds; ++page) {
    int64_t before = header->roundView()->currentIndex();
    // Up to the advance, then its frames.
    clock->advance(RQVideoHomeHeaderView::kAdvanceInterval - 0.5);
    drawFrame(*window);
    for (int f = 0; f < 60 && header->roundView()->currentIndex() == before; ++f) {
      double t0 = nowMs();
      clock->advance(kFrame);
      drawFrame(*window);
      advance.push_back(nowMs() - t0);
    }
  }
  print("the banner header's automatic advance", figuresOf(advance), advance.size());

  // The user centre: pulled down (the header stretching) and scrolled to the end and back.
  PXMUserAccountViewModel::shareUserAccount().setAccount(PXMUserAccount::userAccountModelWithDict(
      json{{"user_id", "10086"},
           {"password_encrypt", "e10adc3949ba59abbe56e057f20f883e"},
           {"nick_name", "小明爱VR"},
           {"avatar", urls[3]}}));
  auto centre =
      std::make_shared<PXMUserCenterViewController>("我的", "tab_about_nor", "tab_about_sel");
  window->setRootViewController(std::make_shared<NavigationController>(centre));
  drawFrame(*window);
  TableView* centreTable = centre->tableView();
  const double pulled = -200, end = std::max(0.0, centreTable->maximumContentOffset().y);
  std::vector<double> stretch;
  for (int r = 0; r < 4 * rounds; ++r) {
    for (int way = 0; way < 2; ++way) {
      for (double d = 0; d <= end - pulled; d += kSpeed * kFrame) {
        double t0 = nowMs();
        clock->advance(kFrame);
        centreTable->setContentOffset({0, way == 0 ? pulled + d : end - d});
        drawFrame(*window);
        stretch.push_back(nowMs() - t0);
      }
    }
  }
  print("the user centre pulled and scrolled (x2)", figuresOf(stretch), stretch.size());
  PXMUserAccountViewModel::shareUserAccount().setAccount(nullptr);
  window->setRootViewController(nullptr);
  RunLoop::main().drain();
  gallery.reset();

  // The all-comments screen against an in-process sandbox that answers 200 comments.
  SecureStore::setPath(home.path() + "/keychain.json");
  Settings::shared().set("api.payloadKey", "B3nchK3y");
  sandbox::Options options;
  options.key = "B3nchK3y";
  sandbox::ApiSandbox server(options);
  if (!server.start()) {
    std::fprintf(stderr, "the sandbox did not start: %s\n", server.lastError().c_str());
    return 1;
  }
  Settings::shared().set("api.baseURL", server.baseURL());
  // Avatars as the server sends them: small square pictures.
  auto avatars = cachePictures("avatar", {64, 64}, false);
  if (avatars.empty()) {
    std::fprintf(stderr, "the avatars did not load\n");
    return 1;
  }
  server.setReply("comment/list", sandbox::Reply::envelope(1, comments(avatars)));
  auto video = std::make_shared<PXMMovieDetailModel>();
  video->setVideo_id("12");
  video->setCate_id("1");
  auto screen = PXMAllCommentController::allCommentControllerWithMovieDetailModel(video);
  screen->setCommentCount("200");
  window->setRootViewController(std::make_shared<NavigationController>(screen));
  RunLoop::main().runUntil([&] { return screen->commentModels().size() == 200; }, 20);
  if (screen->commentModels().size() != 200) {
    std::fprintf(stderr, "the comments did not load\n");
    return 1;
  }
  clock->advance(1);  // the loading shade's fade
  drawFrame(*window);
  TableView* table = screen->tableView();
  std::vector<double> comments;
  for (int r = 0; r < rounds; ++r) {
    for (double y = 0; y <= table->maximumContentOffset().y; y += kSpeed * kFrame) {
      double t0 = nowMs();
      clock->advance(kFrame);
      table->setContentOffset({0, y});
      drawFrame(*window);
      comments.push_back(nowMs() - t0);
    }
    table->setContentOffset({0, 0});
    drawFrame(*window);
  }
  std::printf("all comments: %zu comments, content %.0f points high\n",
              screen->commentModels().size(), table->contentSize().height);
  print("scrolling the comments (layout + render, x2)", figuresOf(comments), comments.size());
  window->setRootViewController(nullptr);
  screen.reset();
  RunLoop::main().drain();
  server.stop();
  SecureStore::setPath("");
  const bool detailOk =
      only == "gallery" || (benchVideoDetail(*window, *clock, rounds, home.path()) &&
                            benchTopicDetail(*window, *clock, rounds, home.path()));
  bool specialOk =
      only == "gallery" || benchSpecialLand(*window, *clock, rounds, home.path(), urls);
  if (only != "gallery") {
    specialOk = benchHotList(*window, *clock, rounds, home.path(), urls) && specialOk;
    specialOk = benchArticlePage(*window, *clock, rounds, home.path()) && specialOk;
  }
  bool devicesOk = only == "gallery" || benchDeviceList(*window, *clock, rounds, home.path(), urls);
  if (only != "gallery") {
    devicesOk = benchHandPick(*window, *clock, rounds, home.path(), urls) && devicesOk;
    devicesOk = benchGamesTab(*window, *clock, rounds, home.path(), urls) && devicesOk;
    devicesOk = benchHistory(*window, *clock, rounds, home.path(), urls) && devicesOk;
    devicesOk = benchPostEditor(*window, *clock, rounds, home.path()) && devicesOk;
    devicesOk = benchBrandTemplateTwo(*window, *clock, rounds, home.path(), urls) && devicesOk;
    devicesOk = benchPostsList(*window, *clock, rounds, home.path()) && devicesOk;
    devicesOk = benchVideoTabPages(*window, *clock, rounds, home.path(), urls) && devicesOk;
    devicesOk = benchCategoryList(*window, *clock, rounds, home.path(), urls) && devicesOk;
  }
  RemoteImageLoader::shared().resetForTesting();
  setClock(nullptr);
  AppFolders::setHome("");
  return detailOk && specialOk && devicesOk ? 0 : 1;
}
