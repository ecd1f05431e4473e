// The share panel: its geometry at the three screen widths, which targets it offers, what each
// target reports, the texts it posts, and the registry's share slot that the in-app browser
// opens.

#include "community/RQShare.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/PXMScreenRegistry.h"
#include "community/RQShareCell.h"
#include "community/RQShareCellModel.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Control.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "tests/community/CommunityScreenSupport.h"

namespace {

using community_test::CommunityScreenTest;
using community_test::RecordingSocialShare;

struct Outcome {
  int calls = 0;
  bool success = false;
  std::optional<std::string> message;
};

class RQShareTest : public CommunityScreenTest {
 protected:
  void SetUp() override {
    CommunityScreenTest::SetUp();
    social_ = std::make_shared<RecordingSocialShare>();
    kit::SocialShare::setCurrent(social_);
  }
  void TearDown() override {
    kit::Screen::main().configure({375, 667}, 2);
    CommunityScreenTest::TearDown();
  }

  // Opens the panel over a page and lets it slide in.
  std::shared_ptr<RQShare> open(const std::string& title = "标题", const std::string& text = "正文",
                                const std::string& url = "http://vr.example.com/a/1") {
    if (!first_) showStack();
    RQShare::share(title, text, url, "http://vr.example.com/a.png",
                   [this](bool success, std::optional<std::string> message) {
                     ++outcome_.calls;
                     outcome_.success = success;
                     outcome_.message = std::move(message);
                   });
    driver().advance(RQShare::kSlideDuration + 0.1);
    return RQShare::current();
  }
  // Taps the target with `title` and lets the panel slide out and the client answer.
  void choose(const std::string& title) {
    ASSERT_TRUE(driver().tapText(title)) << driver().dump();
    driver().advance(RQShare::kSlideDuration + 0.1);
    ASSERT_TRUE(kit::testing::mainQueueBarrier());
    driver().pump();
  }
  std::vector<std::string> titles(const RQShare& panel) {
    std::vector<std::string> out;
    for (const auto& m : panel.dataSource()) out.push_back(m->title());
    return out;
  }

  std::shared_ptr<RecordingSocialShare> social_;
  Outcome outcome_;
};

// Item size, side insets, the grid's place and the sheet's height follow the screen's width and
// the number of targets.
TEST_F(RQShareTest, SheetGeometryFollowsTheScreenAndTheTargets) {
  struct Case {
    double width, height;
    bool weChat;
    size_t targets;
    double itemWidth, itemHeight, inset, gridTop, sheetHeight;
  } cases[] = {
      {320, 568, true, 5, 67.5, 80, 10, 10, 220},
      {375, 667, true, 5, 75, 80, 15, 15, 225},
      {414, 736, true, 5, 84.75, 88.5, 15, 15, 242},
      {375, 667, false, 3, 75, 80, 60, 15, 145},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.width)) + (c.weChat ? " five" : " three"));
    kit::Screen::main().configure({c.width, c.height}, 2);
    social_->weChat = c.weChat;
    auto panel = std::make_shared<RQShare>();
    panel->initShareAndCollectionView();
    ASSERT_EQ(panel->dataSource().size(), c.targets);
    auto* layout =
        dynamic_cast<kit::CollectionViewFlowLayout*>(panel->shareBtnView()->collectionViewLayout());
    ASSERT_NE(layout, nullptr);
    EXPECT_DOUBLE_EQ(layout->itemSize().width, c.itemWidth);
    EXPECT_DOUBLE_EQ(layout->itemSize().height, c.itemHeight);
    EXPECT_DOUBLE_EQ(layout->sectionInset().left, c.inset);
    EXPECT_DOUBLE_EQ(layout->sectionInset().right, c.inset);
    EXPECT_DOUBLE_EQ(panel->shareBtnView()->frame().y(), c.gridTop);
    EXPECT_DOUBLE_EQ(panel->shareView()->frame().height(), c.sheetHeight);
    EXPECT_DOUBLE_EQ(panel->shareView()->frame().y(), c.height) << "waits below the screen";
    EXPECT_DOUBLE_EQ(panel->cancelButton()->frame().maxY(), c.sheetHeight);
    panel->shareBackControl()->removeFromSuperview();
    panel->shareView()->removeFromSuperview();
  }
}

// The targets in order; missing apps are hidden while the setting is on; where no social target
// is left (the desktop client) the browser and the copied link remain.
TEST_F(RQShareTest, OffersTheTargetsWhoseAppsExist) {
  auto panel = open();
  ASSERT_TRUE(panel);
  EXPECT_EQ(titles(*panel), (std::vector<std::string>{"微信好友", "微信朋友圈", "微博好友",
                                                      "QQ好友", "Safari打开"}));
  EXPECT_EQ(social_->hideToastCalls, 1);
  EXPECT_DOUBLE_EQ(panel->shareView()->frame().y(), 667 - 225);
  kit::testing::writeScreenSnapshot(*window_, "share-panel-five");
  ASSERT_TRUE(driver().tapText(RQShare::kCancelTitle));
  driver().advance(RQShare::kSlideDuration + 0.1);
  EXPECT_FALSE(RQShare::current());

  social_->weChat = false;
  EXPECT_EQ(titles(*open()), (std::vector<std::string>{"微博好友", "QQ好友", "Safari打开"}));
  ASSERT_TRUE(driver().tap(RQShare::current()->shareBackControl()));
  driver().advance(RQShare::kSlideDuration + 0.1);

  // Weibo has no app check: a client that cannot reach it hides it like a missing app.
  social_->weChat = true;
  social_->sina = false;
  EXPECT_EQ(titles(*open()),
            (std::vector<std::string>{"微信好友", "微信朋友圈", "QQ好友", "Safari打开"}));
  ASSERT_TRUE(driver().tap(RQShare::current()->shareBackControl()));
  driver().advance(RQShare::kSlideDuration + 0.1);
  social_->sina = true;

  kit::SocialShare::setCurrent(nullptr);  // the desktop's client: nothing is available
  auto desktop = open();
  EXPECT_EQ(titles(*desktop), (std::vector<std::string>{"Safari打开", "复制链接"}));
  kit::testing::writeScreenSnapshot(*window_, "share-panel-desktop");
  choose("复制链接");
  EXPECT_EQ(kit::Pasteboard::general().string(), "http://vr.example.com/a/1");
  EXPECT_EQ(toast(), RQShare::kCopiedText);
  EXPECT_EQ(outcome_.calls, 1);
  EXPECT_TRUE(outcome_.success);

  // With the setting off, the missing targets stay and say why they fail.
  RQShare::setHiddenNotInstallApp(false);
  EXPECT_EQ(titles(*open()).size(), 5u);
  EXPECT_FALSE(RQShare::current()->dataSource().empty());
}

// What the completion gets for each target and answer.
TEST_F(RQShareTest, CompletionTellsHowTheShareEnded) {
  struct Case {
    const char* name;
    const char* target;
    int code;
    bool weChat;
    bool sina;
    bool hide;
    std::string url;
    int calls;
    bool success;
    std::optional<std::string> message;
  } cases[] = {
      {"accepted", "微信好友", 200, true, true, true, "http://vr.example.com/a/1", 1, true,
       std::nullopt},
      {"declined", "QQ好友", 0, true, true, true, "http://vr.example.com/a/1", 1, false,
       "分享取消"},
      {"moments declined", "微信朋友圈", 403, true, true, true, "http://vr.example.com/a/1", 1,
       false, "分享取消"},
      {"no WeChat", "微信好友", 200, false, true, false, "http://vr.example.com/a/1", 1, false,
       "未安装微信"},
      // Shown with the setting off, an unreachable Weibo fails without posting: a post would
      // have been accepted (200).
      {"Weibo not available", "微博好友", 200, true, false, false, "http://vr.example.com/a/1", 1,
       false, "分享取消"},
      {"browser without address", "Safari打开", 200, true, true, true, "", 1, false, std::nullopt},
      {"browser with a script address", "Safari打开", 200, true, true, true, "javascript:alert(1)",
       1, false, std::nullopt},
      {"browser opened", "Safari打开", 200, true, true, true, "http://vr.example.com/a/1", 0, false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcome_ = {};
    opener_->opened.clear();
    social_->responseCode = c.code;
    social_->weChat = c.weChat;
    social_->sina = c.sina;
    RQShare::setHiddenNotInstallApp(c.hide);
    open("标题", "正文", c.url);
    choose(c.target);
    EXPECT_EQ(outcome_.calls, c.calls);
    if (c.calls) {
      EXPECT_EQ(outcome_.success, c.success);
      EXPECT_EQ(outcome_.message, c.message);
    }
    EXPECT_FALSE(RQShare::current()) << "closed after the choice";
  }
  EXPECT_EQ(opener_->opened, std::vector<std::string>{"http://vr.example.com/a/1"})
      << "only the last case hands the address on";

  // The backdrop closes the panel without a report.
  outcome_ = {};
  open();
  ASSERT_TRUE(driver().tap(RQShare::current()->shareBackControl()));
  driver().advance(RQShare::kSlideDuration + 0.1);
  EXPECT_FALSE(RQShare::current());
  EXPECT_EQ(outcome_.calls, 0);
}

// Weibo posts the title followed by the address; the other targets post the text, or one space
// when there is none; WeChat's data carries the title, the link and message kind 4.
TEST_F(RQShareTest, PostsTheTextEachTargetExpects) {
  open("标题", "正文", "http://vr.example.com/a/1");
  choose("微博好友");
  open("标题", "", "http://vr.example.com/a/1");
  choose("微信好友");
  open("标题", "", "");
  choose("微博好友");
  ASSERT_EQ(social_->posts.size(), 3u);
  EXPECT_EQ(social_->posts[0].targets, std::vector<std::string>{"sina"});
  EXPECT_EQ(social_->posts[0].text, "标题http://vr.example.com/a/1");
  EXPECT_EQ(social_->posts[0].imageURL, "http://vr.example.com/a.png");
  EXPECT_EQ(social_->posts[1].targets, std::vector<std::string>{"wxsession"});
  EXPECT_EQ(social_->posts[1].text, " ");
  EXPECT_EQ(social_->posts[2].text, "标题 ");
  ASSERT_EQ(social_->targetData.size(), 2u);
  EXPECT_EQ(social_->targetData[0].first, "wxsession");
  EXPECT_EQ(social_->targetData[1].first, "wxtimeline");
  EXPECT_EQ(social_->targetData[0].second.title, "标题");
  EXPECT_EQ(social_->targetData[0].second.url, "http://vr.example.com/a/1");
  EXPECT_EQ(social_->targetData[0].second.messageType, 4);
}

// The registry's share slot (what the in-app browser's share button calls) opens this panel.
TEST_F(RQShareTest, RegistrySharePanelIsThisPanel) {
  showStack();
  int reports = 0;
  PXMScreenRegistry::shared().sharePanel()(
      kit::ShareItem{"新品发布", "沉浸式观影体验", "http://vr.example.com/a/1", ""},
      [&](bool, std::optional<std::string>) { ++reports; }, first_.get());
  driver().advance(RQShare::kSlideDuration + 0.1);
  auto panel = RQShare::current();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->title(), "新品发布");
  EXPECT_EQ(panel->content(), "沉浸式观影体验");
  EXPECT_TRUE(driver().containsText("微博好友"));
  choose("微博好友");
  EXPECT_EQ(reports, 1);
}

// A picture of the bundle is found at the screen's scale.
TEST_F(RQShareTest, TargetPicturesComeFromTheBundleAtTheScreenScale) {
  for (double scale : {1.0, 2.0, 3.0}) {
    kit::Screen::main().configure({375, 667}, scale);
    auto image = RQShareCell::bundleImage("hot_share_qq");
    ASSERT_TRUE(image) << scale;
    EXPECT_DOUBLE_EQ(image->size().width, 48);
    EXPECT_DOUBLE_EQ(image->scale(), scale);
  }
  EXPECT_FALSE(RQShareCell::bundleImage("hot_share_none"));
}

}  // namespace
