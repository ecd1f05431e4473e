// The poster tile of the category grid, the section header of the collection pages and the
// banner header of the video pages.

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controls/BDWInfinityView.h"
#include "app/controls/BDWInfinityViewItem.h"
#include "app/controls/BDWPageControl.h"
#include "app/controls/BDWVerticalLabel.h"
#include "app/controls/BDWVerticalLabelItem.h"
#include "app/controls/ImageAndTitleButton.h"
#include "util/PXMFont.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "catalogue/RQVideoVerticalListCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQTopicGroupModel.h"
#include "records/RQTopicModel.h"
#include "records/RQVRDeviceListModel.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::json;

// Overlays a case's fields on the base record, so a key present in both takes the case's value.
// {"rating", "8.6"} is simply added, while a given "img" would replace the empty one. Rating,
// definition and video type stay absent unless a case names them, which is how the case without a
// rating is made.
std::shared_ptr<PXMMovieModel> poster(json fields) {
  json base = {
      {"video_id", "12"}, {"name", "航拍张家界"}, {"summary", "跟随无人机穿越云海。"}, {"img", ""}};
  base.update(fields);
  return PXMMovieModel::fromJson(base);
}

// Reads the icon back by comparing the first caption item's last image with the two known
// pictures. An empty result means no caption or no icon; "?" means some other picture, which keeps
// a wrong icon from passing as none.
std::string lastImageName(RQVideoVerticalListCell& cell) {
  const auto& items = cell.verticalLabel()->dataSource();
  if (items.empty() || !items[0]->lastImage()) return "";
  for (const char* name : {"vedio_icon_360", "vedio_icon_3d"})
    if (items[0]->lastImage() == kit::Image::named(name)) return name;
  return "?";
}

// A hidden badge view counts as no badge even if it still holds a picture, because the tile is
// reused and an earlier picture may remain set. "?" again marks a picture outside the known three.
std::string badgeName(RQVideoVerticalListCell& cell) {
  if (cell.definitionView()->isHidden() || !cell.definitionView()->image()) return "";
  for (const char* name : {"vedio_icon_hd", "vedio_icon_1080", "vedio_icon_2k"})
    if (cell.definitionView()->image() == kit::Image::named(name)) return name;
  return "?";
}

using VideoTileTest = test_support::FeatureScreenTest;

TEST_F(VideoTileTest, PartsArePlacedFromTheTilesFrame) {
  // Made with its frame, and made bare and sized later as a collection view does.
  auto made = kit::make<RQVideoVerticalListCell>(kit::Rect{0, 0, 125, 228});
  auto sized = kit::make<RQVideoVerticalListCell>();
  sized->setFrame({0, 0, 125, 228});
  sized->layoutIfNeeded();
  for (auto* cell : {made.get(), sized.get()}) {
    // Worked through for a 125 by 228 tile: the picture takes the top 180. Badge and score are 28
    // wide, so they start at 125 - 28 = 97, and the score ends at the picture's bottom, 161 + 19 =
    // 180. The caption is inset 10 on both sides (125 - 20 = 105) and begins 6 below the picture.
    EXPECT_EQ(cell->imageView()->frame(), (kit::Rect{0, 0, 125, 180}));
    EXPECT_EQ(cell->definitionView()->frame(), (kit::Rect{97, 0, 28, 13}));
    // Badge and score are children of the picture, so their frames count from its corner and not
    // from the tile's. The numbers would have to change if the picture moved off the origin and
    // they got another parent.
    EXPECT_EQ(cell->definitionView()->superview(), cell->imageView());
    EXPECT_EQ(cell->scoreLabel()->frame(), (kit::Rect{97, 161, 28, 19}));
    EXPECT_EQ(cell->scoreLabel()->superview(), cell->imageView());
    EXPECT_EQ(cell->verticalLabel()->frame(), (kit::Rect{10, 186, 105, 36}));
    EXPECT_NEAR(cell->separatorView()->frame().width(), 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(cell->separatorView()->frame().maxX(), 125);
    EXPECT_EQ(cell->scoreLabel()->font(), PXMFont::shareFont().videoVerMarkFont());
    EXPECT_EQ(cell->scoreLabel()->textColor(), kit::Color::rgb(254, 126, 0));
    EXPECT_FALSE(cell->verticalLabel()->isAlwaysShow());
    EXPECT_DOUBLE_EQ(cell->verticalLabel()->imageLeftMargin(), 3);
    EXPECT_DOUBLE_EQ(cell->verticalLabel()->verticalMargin(), 4);
  }
  // The initial badge is the 2K one.
  EXPECT_EQ(made->definitionView()->image(), kit::Image::named("vedio_icon_2k"));
}

TEST_F(VideoTileTest, FillsBadgeScoreAndCaptionFromTheVideo) {
  struct Case {
    json fields;
    std::string badge, formatIcon, score;
  };
  // Definitions 1, 2 and 3 give the hd, 1080 and 2k badges; 0 and 4 give none. Types 2 and 5 show
  // the 3D icon, 7 the 360 one, 1 and 9 nothing. The score has one decimal: "8" becomes "8.0", and
  // 9.45 becomes "9.4" because the nearest double lies just below 9.45. A missing or non-numeric
  // rating gives "0.0".
  const Case cases[] = {
      {{{"definition", 2}, {"video_type", 7}, {"rating", "8.6"}},
       "vedio_icon_1080",
       "vedio_icon_360",
       "8.6"},
      {{{"definition", 0}, {"video_type", 1}, {"rating", "8"}}, "", "", "8.0"},
      {{{"definition", 3}, {"video_type", 5}, {"rating", "9.45"}},
       "vedio_icon_2k",
       "vedio_icon_3d",
       "9.4"},
      {{{"definition", 1}, {"video_type", 2}}, "vedio_icon_hd", "vedio_icon_3d", "0.0"},
      {{{"definition", 4}, {"video_type", 9}, {"rating", "abc"}}, "", "", "0.0"},
  };
  // One tile, reused for each video in turn: the 2K badge shows again after a video without.
  auto cell = kit::make<RQVideoVerticalListCell>(kit::Rect{0, 0, 125, 228});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    // poster() makes a new record for each round. Handing the same one over again would be
    // skipped, as the next test shows.
    cell->setModel(poster(c.fields));
    EXPECT_EQ(badgeName(*cell), c.badge);
    EXPECT_EQ(cell->definitionView()->isHidden(), c.badge.empty());
    EXPECT_EQ(lastImageName(*cell), c.formatIcon);
    EXPECT_EQ(cell->scoreLabel()->text(), c.score);
    const auto& items = cell->verticalLabel()->dataSource();
    // A fatal check, because the lines below index both items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->string().string(), "航拍张家界");
    EXPECT_EQ(items[0]->string().runs().front().attributes.font,
              PXMFont::shareFont().videoVerNameFont());
    EXPECT_EQ(items[0]->string().runs().front().attributes.foregroundColor,
              kit::Color::rgb(55, 55, 55));
    EXPECT_EQ(items[1]->string().string(), "跟随无人机穿越云海。");
    EXPECT_EQ(items[1]->string().runs().front().attributes.foregroundColor,
              kit::Color::rgb(127, 127, 127));
    EXPECT_EQ(items[1]->lastImage(), nullptr);
    // Without a picture address the poster shows its placeholder.
    EXPECT_EQ(cell->imageView()->image(), kit::Image::named("videoPort"));
  }
}

// The overwritten score serves as a marker. It survives when the same pointer is set again, so the
// tile did not refill; a second record with equal content replaces it, so identity decides and not
// the values.
TEST_F(VideoTileTest, TheSameRecordIsNotFilledAgain) {
  auto cell = kit::make<RQVideoVerticalListCell>(kit::Rect{0, 0, 125, 228});
  auto video = poster({{"rating", "7.5"}});
  cell->setModel(video);
  cell->scoreLabel()->setText("changed");
  cell->setModel(video);
  EXPECT_EQ(cell->scoreLabel()->text(), "changed");
  cell->setModel(poster({{"rating", "7.5"}}));
  EXPECT_EQ(cell->scoreLabel()->text(), "7.5");
}

// --- Section header ---

std::shared_ptr<RQTopicModel> section(const char* title, int showMore) {
  return RQTopicModel::fromJson(json{{"title", title}, {"show_more", showMore}, {"type", 1}});
}

TEST_F(VideoTileTest, SectionHeaderShowsTitleAndMoreByRecordClass) {
  auto group = RQTopicGroupModel::fromJson(json{{"name", "幕后花絮"}});
  auto category = [](int showMore) {
    return RQVRDeviceListModel::fromJson(json{{"cate_name", "一体机"}, {"show_more", showMore}});
  };
  struct Case {
    const char* name;
    std::any record;
    std::string title;
    bool more;
  };
  // The record travels in a std::any, and the class it holds selects the title field: name, title
  // or cate_name. The more button needs show_more to be exactly 1, so 2 hides it just as 0 does,
  // and the group shows none.
  const Case cases[] = {
      {"group", group, "幕后花絮", false},
      {"section without more", section("全景大片", 0), "全景大片", false},
      {"section with more", section("全景大片", 1), "全景大片", true},
      {"section with another value", section("全景大片", 2), "全景大片", false},
      {"category with more", category(1), "一体机", true},
      {"category without more", category(0), "一体机", false},
  };
  // One header, reused for each record: the button comes and goes with them.
  auto header = PXMBrandSessionHeaderView::loadFromNib();
  // A header fresh from its nib must already hide the button, before a record has decided about
  // it.
  EXPECT_TRUE(header->moreButton()->isHidden());
  EXPECT_EQ(header->groupTitleLabel()->font(), PXMFont::shareFont().selectionGameGroupTitleFont());
  EXPECT_EQ(header->moreButton()->direction(), ImageAndTitleButton::kDirectionRow);
  // The expected flags run off, off, on, off, on, off, so the reused header has to show the button
  // and also take it away again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    header->setModel(c.record);
    EXPECT_EQ(header->groupTitleLabel()->text(), c.title);
    EXPECT_EQ(!header->moreButton()->isHidden(), c.more);
  }
  // Any other record leaves the title and hides the button.
  header->setModel(section("全景大片", 1));
  // A string is none of the three record classes, so the title of the section set just before has
  // to stay.
  header->setModel(std::any(std::string("x")));
  EXPECT_EQ(header->groupTitleLabel()->text(), "全景大片");
  EXPECT_TRUE(header->moreButton()->isHidden());
  // The scale is height over width. A caller multiplies it by the width, as the next test does:
  // 375 * 38 / 375 = 38 points.
  EXPECT_DOUBLE_EQ(PXMBrandSessionHeaderView::scale(), 38.0 / 375.0);
}

TEST_F(VideoTileTest, MoreHandsTheRecordAndPageTypeAndSetTitleHidesIt) {
  auto header = PXMBrandSessionHeaderView::loadFromNib();
  header->setFrame({0, 100, 375, 375 * PXMBrandSessionHeaderView::scale()});
  window_->addSubview(header);
  auto record = section("全景大片", 1);
  header->setModel(record);
  header->setPageType(6);
  // Layout comes before the taps so that the button has its place on screen.
  window_->layoutIfNeeded();

  // No block yet: a tap does nothing.
  ASSERT_TRUE(driver().tap(header->moreButton()));
  std::vector<std::pair<std::shared_ptr<RQTopicModel>, int64_t>> taps;
  header->setMoreButtonClickBlock([&taps](const std::any& model, int64_t pageType) {
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // record reaches the checks as a null entry.
    auto* topic = std::any_cast<std::shared_ptr<RQTopicModel>>(&model);
    taps.emplace_back(topic ? *topic : nullptr, pageType);
  });
  ASSERT_TRUE(driver().tap(header->moreButton()));
  // The button and its text are tapped in turn. A touch on the text must reach the same block,
  // which makes two calls.
  ASSERT_TRUE(driver().tapText("更多"));
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_EQ(taps[0].first, record);
  EXPECT_EQ(taps[0].second, 6);

  // A text shows instead, the button goes; the record stays.
  header->setTitle("推荐专题");
  EXPECT_EQ(header->groupTitleLabel()->text(), "推荐专题");
  EXPECT_TRUE(header->moreButton()->isHidden());
  // The text given to setTitle goes to the label and cannot be read back through this getter.
  EXPECT_FALSE(header->title().has_value());
  // The driver reports false for a hidden button, yet it reported true when no block was set: the
  // result speaks of the touch, not of a handler.
  EXPECT_FALSE(driver().tap(header->moreButton()));
  EXPECT_EQ(taps.size(), 2u);
  auto* kept = std::any_cast<std::shared_ptr<RQTopicModel>>(&header->model());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(*kept, record);
}

// --- Banner header ---

std::shared_ptr<PXMSlideShowListModel> banner(const char* id, const char* img) {
  // An empty img makes a record without a picture, which the carousel leaves out.
  return PXMSlideShowListModel::fromJson(json{{"id", id}, {"img", img}, {"type", "1"}});
}

TEST_F(VideoTileTest, BannerHeaderMapsAPictureBackToItsRecord) {
  double w = 375;
  auto header = kit::make<RQVideoHomeHeaderView>(
      kit::Rect{0, 64, w, w * RQVideoHomeHeaderView::videoHomeHeaderViewScale()});
  window_->addSubview(header);
  auto a = banner("1", "banner_sample_1");
  auto b = banner("2", "");
  auto c = banner("3", "banner_sample_3");
  // Three records go in, but the carousel gets two pictures, a and c. Its index 1 is therefore c,
  // which sits at index 2 in the source, so the header has to map a tapped picture back to its
  // record and cannot index the source directly.
  header->setRoundImageSource({a, b, c});
  std::vector<std::pair<std::shared_ptr<PXMSlideShowListModel>, int64_t>> taps;
  header->setVideoHomeHeaderViewClickCallBackBlock(
      [&taps](const std::shared_ptr<PXMSlideShowListModel>& model, int64_t index) {
        taps.emplace_back(model, index);
      });
  window_->layoutIfNeeded();

  EXPECT_EQ(header->roundImageSource().size(), 3u);
  BDWInfinityView* carousel = header->roundView();
  ASSERT_EQ(carousel->dataSource().size(), 2u);
  EXPECT_EQ(carousel->frame(), header->bounds());
  EXPECT_EQ(carousel->pageControl()->numberOfPages(), 2);
  EXPECT_FALSE(carousel->pageControl()->isHidden());
  EXPECT_EQ(carousel->currentDotColor(), kit::Color::orange());

  ASSERT_TRUE(driver().tap(carousel));
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].first, a);
  EXPECT_EQ(taps[0].second, 0);

  // Nothing moves before 3 seconds; then the carousel moves on to the second picture.
  driver().advance(2.9);
  EXPECT_EQ(carousel->currentIndex(), 0);
  // 2.9 + 0.2 = 3.1 seconds passes the interval. The further second ends at 4.1, well before
  // another turn could move the carousel on again.
  driver().advance(0.2);
  driver().advance(1.0);  // the page animation
  ASSERT_EQ(carousel->currentIndex(), 1);
  ASSERT_TRUE(driver().tap(carousel));
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_EQ(taps[1].first, c);
  // The index handed out counts the carousel's pictures, not the source records: 1 for c, not 2.
  EXPECT_EQ(taps[1].second, 1);
}

TEST_F(VideoTileTest, BannerHeaderWithoutCallbackAndScales) {
  auto header = kit::make<RQVideoHomeHeaderView>(kit::Rect{0, 64, 375, 209});
  window_->addSubview(header);
  header->setRoundImageSource({banner("1", "banner_sample_1")});
  window_->layoutIfNeeded();
  EXPECT_TRUE(driver().tap(header->roundView()));  // nothing to call, nothing happens
  // A single picture leaves nothing to page through, so the dots are hidden; two pictures showed
  // them in the test before.
  EXPECT_TRUE(header->roundView()->pageControl()->isHidden());
  // One class carries two ratios: at a width of 375 they give heights of 167 and 209, the latter
  // being the height used for this header.
  EXPECT_DOUBLE_EQ(RQVideoHomeHeaderView::videoHomeHeaderViewScale(), 167.0 / 375.0);
  EXPECT_DOUBLE_EQ(RQVideoHomeHeaderView::deviceDetailHeaderViewScale(), 209.0 / 375.0);
}

}  // namespace
