// The detail pages' cells on their own: the section header's kinds and count button, the
// summary's texts, the linked-items row's heights, item sizes, records and taps, and the item
// cell's three looks.

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/BDWVerticalLabel.h"
#include "app/controls/ImageAndTitleButton.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "catalogue/PXMDetailMoreLinkCell.h"
#include "catalogue/PXMDetailTableViewCell.h"
#include "catalogue/PXMLinkMoreTableViewCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/render/Image.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieDetailModel.h"
#include "records/PXMMovieModel.h"
#include "records/RQDeviceShopModel.h"

namespace {

using kit::json;

// Record i gets video_id 100 + i and a name ending in i, so a caption found on screen can be
// traced to its record: "相关视频1" belongs to video_id "101".
std::vector<std::shared_ptr<PXMMovieModel>> movies(int n) {
  std::vector<std::shared_ptr<PXMMovieModel>> out;
  for (int i = 0; i < n; ++i)
    out.push_back(PXMMovieModel::fromJson({{"video_id", std::to_string(100 + i)},
                                           {"cate_id", "1"},
                                           {"name", "相关视频" + std::to_string(i)}}));
  return out;
}

class DetailCellsTest : public kit::testing::DriverTest {
 protected:
  // The device is shared by the whole process, not owned by the fixture, so a model left behind
  // would change the screen width that later cases measure against.
  void TearDown() override {
    // Back to the default phone when a case changed it.
    kit::Device::current().setModelIdentifier("iPhone7,2");
    DriverTest::TearDown();
  }
  // Puts `view` on the window at `frame` and lays it out.
  template <class V>
  V& place(const std::shared_ptr<V>& view, const kit::Rect& frame) {
    view->setFrame(frame);
    window_->addSubview(view);
    // The pump runs the layout, so frames and bounds read after this call are the final ones;
    // without it they could still be the unlaid ones.
    driver().pump();
    return *view;
  }
};

TEST_F(DetailCellsTest, SectionHeaderShowsItsKindAndTheCommentCount) {
  auto header = PXMDetailSectionHeaderView::loadFromNib();
  place(header, {0, 100, 375, 35});
  EXPECT_DOUBLE_EQ(header->lineHeight(), 0.5);
  EXPECT_TRUE(header->commentCountButton()->isHidden());
  EXPECT_EQ(header->commentCountButton()->direction(), ImageAndTitleButton::kDirectionRow);

  struct Case {
    int64_t type;
    const char* title;
    bool buttonShown;
  };
  const Case cases[] = {
      {1, "简介", false}, {2, "相关", false}, {3, "评论", true}, {4, "推荐店铺", false}};
  // One header goes through the kinds in order, so kind 4 also proves that the button shown by
  // kind 3 is hidden again.
  for (const Case& c : cases) {
    header->setSectionType(c.type);
    EXPECT_EQ(header->commentTipLabel()->text(), c.title);
    EXPECT_EQ(!header->commentCountButton()->isHidden(), c.buttonShown) << c.title;
  }
  // Another kind changes nothing.
  header->setSectionType(9);
  // The loop ended on kind 4, which is why its title is the one expected to survive the unknown
  // kind.
  EXPECT_EQ(header->commentTipLabel()->text(), "推荐店铺");

  int taps = 0;
  // The button is hidden under kind 4, so the header has to return to kind 3 before the count can
  // be seen and tapped.
  header->setSectionType(3);
  header->setCommentCount("12");
  header->setAllCommentBtnClickcallBack([&] { ++taps; });
  driver().pump();
  EXPECT_TRUE(driver().containsText("12条评论"));
  ASSERT_TRUE(driver().tapText("12条评论"));
  EXPECT_EQ(taps, 1);

  // Reused for the summary: the button goes.
  header->prepareForReuse();
  header->setSectionType(1);
  EXPECT_TRUE(header->commentCountButton()->isHidden());
  EXPECT_EQ(header->commentTipLabel()->text(), "简介");
}

TEST_F(DetailCellsTest, SummaryShowsEachFieldAndAZeroLengthWithoutDuration) {
  auto cell = PXMDetailTableViewCell::loadFromNib("reuseDetailID");
  auto full = PXMMovieDetailModel::fromJson({{"release_age", "2017"},
                                             {"duration", "8"},
                                             {"location", "中国"},
                                             {"type", "风景"},
                                             {"starring", "无"},
                                             {"content", "清晨的天子山被云海包围。"}});
  // The cell is never put on the window: the setter fills the labels at once, and their texts can
  // be read without a layout pass.
  cell->setDetailModel(full);
  EXPECT_EQ(cell->screenTime()->text(), "年代：2017年");
  EXPECT_EQ(cell->movieLength()->text(), "片长：8分钟");
  EXPECT_EQ(cell->movieArea()->text(), "地区：中国");
  EXPECT_EQ(cell->movieType()->text(), "类型：风景");
  EXPECT_EQ(cell->moviePlayer()->text(), "主演：无");
  EXPECT_EQ(cell->synopsisLabel()->text(), "清晨的天子山被云海包围。");
  EXPECT_FALSE(cell->isUserInteractionEnabled());
  EXPECT_EQ(cell->moviePlayer()->numberOfLines(), 0);

  // This record holds only an empty duration, which must read as zero minutes instead of leaving a
  // bare unit. It is also the record behind the short height measured below.
  cell->setDetailModel(PXMMovieDetailModel::fromJson({{"duration", ""}}));
  EXPECT_EQ(cell->movieLength()->text(), "片长：0分钟");

  // A long synopsis makes the row taller than a short one.
  const double shortHeight = cell->sizeThatFits({375, 0}).height;
  // Twelve copies of a 21-character sentence give 252 characters, far more than one line holds at
  // a width of 375.
  std::string longText;
  for (int i = 0; i < 12; ++i) longText += "无人机穿过云海与石峰，360°俯瞰张家界。";
  full->setContent(longText);
  // The record was changed after the cell had first taken it, so it is handed over again to
  // refresh the synopsis label.
  cell->setDetailModel(full);
  EXPECT_GT(cell->sizeThatFits({375, 0}).height, shortHeight + 40);
}

TEST_F(DetailCellsTest, LinkRowHeightsFollowTheTypeAndTheScreenWidth) {
  struct Case {
    const char* model;
    double width;
    double movies, games, shops;
  };
  // Games are a quarter of the screen width plus 44, shops a quarter plus 20: 375 / 4 = 93.75
  // gives 137.75 and 113.75, and 414 / 4 = 103.5 gives 147.5 and 123.5. The video heights are
  // rounded to four decimals, hence their looser tolerance below.
  const Case cases[] = {
      {"iPhone7,2", 375, 100.3175, 137.75, 113.75},
      {"iPhone7,1", 414, 107.6305, 147.5, 123.5},
  };
  for (const Case& c : cases) {
    // The model is set before the row is made, because it decides the screen width that the
    // heights derive from. A failure here stops the case, since the numbers after it would mean
    // nothing.
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(c.model));
    ASSERT_DOUBLE_EQ(kit::Screen::main().bounds().width(), c.width);
    auto row = PXMLinkMoreTableViewCell::loadFromNib();
    row->setMovieModels(movies(2));
    EXPECT_NEAR(row->collectionViewHeightCons(), c.movies, 1e-3) << c.model;
    EXPECT_NEAR(row->sizeThatFits({c.width, 0}).height, c.movies, 1e-3);
    // An empty list still switches the row to games and to their height: the height depends on the
    // kind, not on how many records there are.
    row->setGameAppModels({});
    EXPECT_NEAR(row->collectionViewHeightCons(), c.games, 1e-9) << c.model;
    row->setDeviceShopModels({});
    EXPECT_NEAR(row->collectionViewHeightCons(), c.shops, 1e-9) << c.model;
  }
}

TEST_F(DetailCellsTest, RelatedVideosScrollSideBySideAndReportTheTappedRecord) {
  auto row = PXMLinkMoreTableViewCell::loadFromNib();
  row->setMovieModels(movies(5));
  // The records must be set before this line, as the row's frame takes its height from the value
  // they produce.
  place(row, {0, 100, 375, row->collectionViewHeightCons()});
  EXPECT_EQ(row->selectionStyle(), kit::TableViewCellSelectionStyle::None);
  kit::CollectionView* strip = row->collectionView();
  ASSERT_EQ(strip->numberOfItems(0), 5);
  const double h = strip->bounds().height();
  const kit::Size item =
      row->sizeForItem(strip, strip->collectionViewLayout(), kit::IndexPath::forItem(0, 0));
  EXPECT_NEAR(item.height, h, 1e-9);
  // The bottom 22 points of an item are the caption's; the poster gets the rest of the height, and
  // its aspect ratio then gives the item's width.
  EXPECT_NEAR(item.width, (h - 22) * PXMLinkMoreTableViewCell::kPosterAspect, 1e-9);
  // No gap between items, and wider than the screen: it scrolls.
  auto first = strip->layoutAttributesForItem(kit::IndexPath::forItem(0, 0));
  auto second = strip->layoutAttributesForItem(kit::IndexPath::forItem(1, 0));
  ASSERT_TRUE(first && second);
  EXPECT_NEAR(second->frame.minX(), first->frame.maxX(), 1e-6);
  EXPECT_GT(strip->contentSize().width, 375);
  EXPECT_FALSE(strip->showsHorizontalScrollIndicator());

  std::vector<std::string> tapped;
  row->setCallBlock([&](const std::any& record) {
    // The pointer form of any_cast yields null on another type instead of throwing, and it matches
    // the exact shared_ptr type only. A record passed in any other form would leave the list empty
    // and fail the check below.
    if (auto* movie = std::any_cast<std::shared_ptr<PXMMovieModel>>(&record))
      tapped.push_back((*movie)->video_id().value_or(""));
  });
  ASSERT_TRUE(driver().tapText("相关视频1"));
  // Comparing the whole list also proves that one tap reports once.
  EXPECT_EQ(tapped, (std::vector<std::string>{"101"}));

  // Reused: the lists empty out and the strip with them.
  row->prepareForReuse();
  // A reused row falls back to the shops kind, whatever it showed before.
  EXPECT_EQ(row->type(), PXMLinkMoreTableViewCell::kTypeShops);
  EXPECT_EQ(strip->numberOfItems(0), 0);
}

TEST_F(DetailCellsTest, GameAndShopRowsSizeQuarterItemsAndNothingWhenEmpty) {
  auto row = PXMLinkMoreTableViewCell::loadFromNib();
  row->setGameAppModels({});
  place(row, {0, 100, 375, row->collectionViewHeightCons()});
  kit::CollectionView* strip = row->collectionView();
  const auto zero = kit::IndexPath::forItem(0, 0);
  // The index path points at an item that does not exist, so the size must come back as zero
  // without reading the empty list.
  EXPECT_EQ(row->sizeForItem(strip, strip->collectionViewLayout(), zero), (kit::Size{0, 0}));
  row->setGameAppModels({PXMGameAppModel::fromJson({{"app_id", "101"}, {"name", "星际迷航VR"}})});
  driver().pump();
  // With one record the item is 375 / 4 = 93.75 wide and as tall as the strip.
  EXPECT_EQ(row->sizeForItem(strip, strip->collectionViewLayout(), zero),
            (kit::Size{375.0 / 4, strip->bounds().height()}));
  row->setDeviceShopModels({});
  // A game was set just before, yet the size is zero: only the list of the kind now shown counts.
  EXPECT_EQ(row->sizeForItem(strip, strip->collectionViewLayout(), zero), (kit::Size{0, 0}));
}

TEST_F(DetailCellsTest, ItemCellDrawsEachKindUnderItsOwnPicture) {
  // This is the size of a game item on a 375-point screen: 93.75 wide and 137.75 high.
  auto item = kit::make<PXMDetailMoreLinkCell>(kit::Rect{0, 0, 93.75, 137.75});
  place(item, {10, 100, 93.75, 137.75});
  // The radius is (93.75 - 28) / 2 = 32.875, half the side of a 65.75-point square, which makes
  // the picture a circle.
  EXPECT_NEAR(item->deviceIconView()->layer().cornerRadius, (375.0 / 4 - 28) / 2, 1e-9);

  item->setShopModel(RQDeviceShopModel::fromJson({{"shop_name", "京东自营店"}}));
  driver().pump();
  EXPECT_FALSE(item->deviceIconView()->isHidden());
  EXPECT_TRUE(item->gameIconView()->isHidden());
  // The record names no picture, so the placeholder stands in.
  EXPECT_EQ(item->deviceIconView()->image(), kit::Image::named("landHolder"));
  // The caption's constraint for the kind on show stands at 1000, and the one of the kind before
  // it must drop back to 750. Both are checked after each reuse, because two left at 1000 would
  // compete for the caption's position.
  EXPECT_DOUBLE_EQ(item->tipLabelToDeviceBotCons(), 1000);
  EXPECT_EQ(item->tipLabel()->numberOfLines(), 1);

  // The same item reused for a game: the round picture goes, the caption moves under the icon
  // and may wrap; a missing like count reads 0.
  item->setGameAppModel(PXMGameAppModel::fromJson({{"app_id", "101"}, {"name", "星际迷航VR"}}));
  driver().pump();
  EXPECT_TRUE(item->deviceIconView()->isHidden());
  EXPECT_FALSE(item->gameIconView()->isHidden());
  EXPECT_EQ(item->gameIconView()->image(), kit::Image::named("angle-mask"));
  EXPECT_DOUBLE_EQ(item->tipLabelToGameBotCons(), 1000);
  EXPECT_DOUBLE_EQ(item->tipLabelToDeviceBotCons(), 750);
  EXPECT_EQ(item->tipLabel()->numberOfLines(), 0);
  EXPECT_GE(item->tipLabel()->frame().minY(), item->gameIconView()->frame().maxY());
  // The size is asserted first because the next check reads the second entry, the like count.
  ASSERT_EQ(item->tipLabel()->dataSource().size(), 2u);
  EXPECT_EQ(item->tipLabel()->dataSource()[1]->string().string(), "0人也喜欢");
  item->setGameAppModel(
      PXMGameAppModel::fromJson({{"name", "节奏光剑"}, {"download_count", "25000"}}));
  // Large counts are given in units of ten thousand: 25000 / 10000 = 2.5.
  EXPECT_EQ(item->tipLabel()->dataSource()[1]->string().string(), "2.5万人也喜欢");

  // A video: its poster fills the item over a one-line name cut with an ellipsis.
  item->setMovieModel(
      PXMMovieModel::fromJson({{"name", "航拍张家界：云海奇峰360°全景，从天子山到袁家界"}}));
  driver().pump();
  EXPECT_FALSE(item->movieIconView()->isHidden());
  EXPECT_TRUE(item->gameIconView()->isHidden());
  EXPECT_DOUBLE_EQ(item->tipLabelToMovieBotCons(), 1000);
  EXPECT_DOUBLE_EQ(item->tipLabelToGameBotCons(), 750);
  EXPECT_EQ(item->tipLabel()->numberOfLines(), 1);
  const auto& name = item->tipLabel()->dataSource()[0]->string();
  // The style is asserted first because the next line dereferences it.
  ASSERT_TRUE(name.attributesAt(0).paragraphStyle);
  EXPECT_EQ(name.attributesAt(0).paragraphStyle->lineBreakMode, kit::LineBreakMode::TruncateTail);
  // The caption starts at 137.75 - 22 = 115.75, the same 22 points that the row leaves out when it
  // works out a poster's width.
  EXPECT_NEAR(item->tipLabel()->frame().minY(), item->bounds().height() - 22, 1e-9);
}

}  // namespace
