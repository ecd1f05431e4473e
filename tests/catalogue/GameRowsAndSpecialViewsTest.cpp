// The game rows and headers and the special-landing views on their own: which tag labels a game
// row shows (reused rows included), its like count, size and stars; the section header's icon
// size per phone and its "more" taps; the game info cell's fact lines; the special header and
// video row; and the game page's header stars, which differ from the row's for a game without
// a rating.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/BDWInfinityView.h"
#include "app/controls/PXMStarRateView.h"
#include "catalogue/PXMGameAppListModel.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMGameDetailViewCell.h"
#include "catalogue/PXMGameHeaderViewCell.h"
#include "catalogue/PXMGameTableHeaderView.h"
#include "catalogue/PXMHandPickListModel.h"
#include "catalogue/PXMHeaderViewButtonCell.h"
#include "catalogue/PXMPalyGameTableCell.h"
#include "catalogue/PXMSlideShowDetailListModel.h"
#include "catalogue/PXMSpecialLandHeaderView.h"
#include "catalogue/PXMSpecialLandVideoCell.h"
#include "kit/core/Object.h"
#include "kit/render/Image.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"
#include "records/PXMGameAppDetailModel.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"

namespace {

using kit::json;

// Makes the first n of five fixed tags, with ids from "1". The arrays bound n: more than five
// would read past their end.
json tagsJson(int n) {
  const char* names[] = {"射击", "解谜", "竞速", "音乐", "恐怖"};
  const char* colours[] = {"ff7e00", "19be6b", "ed4014", "e91e63", "333333"};
  json tags = json::array();
  for (int i = 0; i < n; ++i)
    tags.push_back({{"id", std::to_string(i + 1)}, {"name", names[i]}, {"color", colours[i]}});
  return tags;
}

// The tag count is part of the id and the name, so gameWithTags(3) is app 103, 游戏3, and a failure
// message tells which game was shown.
std::shared_ptr<PXMGameAppModel> gameWithTags(int n) {
  return PXMGameAppModel::fromJson({{"app_id", "10" + std::to_string(n)},
                                    {"cate_id", "2"},
                                    {"name", "游戏" + std::to_string(n)},
                                    {"tags", tagsJson(n)}});
}

class GameRowsAndSpecialViewsTest : public kit::testing::DriverTest {
 protected:
  // Undoes the phone model set by the section header test, which would otherwise stay in force for
  // the whole process.
  void TearDown() override {
    kit::Device::current().setModelIdentifier("iPhone7,2");
    DriverTest::TearDown();
  }
  // The view gets its frame before it joins the window and remains there until the test removes
  // it.
  template <class V>
  V& place(const std::shared_ptr<V>& view, const kit::Rect& frame) {
    view->setFrame(frame);
    window_->addSubview(view);
    driver().pump();
    return *view;
  }
  // Texts of the shown tag labels, left to right.
  static std::vector<std::string> shownTags(PXMPalyGameTableCell& row) {
    // Visibility decides, not text: a hidden label of a reused row may still hold the tag of an
    // earlier game.
    std::vector<std::string> out;
    for (kit::Label* label : {row.typeLabel(), row.typeLabel2(), row.typeLabel3()})
      if (!label->isHidden()) out.push_back(label->text());
    return out;
  }
};

TEST_F(GameRowsAndSpecialViewsTest, GameRowShowsOneToThreeTagsAndNoneForZeroOrFour) {
  struct Case {
    int tags;
    std::vector<std::string> shown;
  };
  // Four tags show none at all, not the first three. The shown names carry a space on either side,
  // which is part of the label's text.
  const Case cases[] = {{3, {" 射击 ", " 解谜 ", " 竞速 "}},
                        {2, {" 射击 ", " 解谜 "}},
                        {1, {" 射击 "}},
                        {0, {}},
                        {4, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    // A new row for each case, so that what is hidden follows from this record and not from the
    // one before. Reuse is tested separately below.
    auto row = PXMPalyGameTableCell::loadFromNib();
    place(row, {0, 0, 375, PXMPalyGameTableCell::height()});
    row->setParamsModel(gameWithTags(c.tags));
    EXPECT_EQ(shownTags(*row), c.shown);
    row->removeFromSuperview();
  }

  // A reused row that showed three tags hides the third for a game with two; the colours follow
  // the tags, text and border alike.
  auto row = PXMPalyGameTableCell::loadFromNib();
  place(row, {0, 0, 375, PXMPalyGameTableCell::height()});
  row->setParamsModel(gameWithTags(3));
  ASSERT_FALSE(row->typeLabel3()->isHidden());
  auto two = gameWithTags(2);
  // The second tag was 19be6b in the three-tag game. Changing it before the record is handed over
  // proves that a reused label takes the new colour and does not keep the old one.
  two->tags()[1]->setColor("2db7f5");
  row->setParamsModel(two);
  EXPECT_EQ(shownTags(*row), (std::vector<std::string>{" 射击 ", " 解谜 "}));
  EXPECT_TRUE(row->typeLabel3()->isHidden());
  for (const kit::Color& colour :
       {row->typeLabel2()->textColor(), row->typeLabel2()->layer().borderColor}) {
    // The hex pairs are scaled to 0..1: 2d is 45, and 45 / 255 is about 0.176.
    EXPECT_NEAR(colour.r, 0x2d / 255.0, 1e-6);
    EXPECT_NEAR(colour.g, 0xb7 / 255.0, 1e-6);
    EXPECT_NEAR(colour.b, 0xf5 / 255.0, 1e-6);
  }
  // The same game again changes nothing, even after a label was touched from outside.
  row->typeLabel()->setText("x");
  // If the row filled its labels again here, "x" would be replaced by the first tag's name.
  row->setParamsModel(two);
  EXPECT_EQ(row->typeLabel()->text(), "x");
}

TEST_F(GameRowsAndSpecialViewsTest, GameRowCountsSizeAndStars) {
  struct Case {
    json game;
    const char* likes;
    const char* size;
    double stars;
  };
  // Likes switch to 万 from 10000 on: 25000 reads 2.5万, 9999 stays as it is. Sizes have one
  // decimal; 0.95 shows 0.9 and not 1.0, its binary value lying just under 0.95. Stars count whole
  // points out of five, so "4.5" is 4 / 5 = 0.8.
  const Case cases[] = {
      {{{"download_count", "25000"}, {"app_size", "0.95"}, {"star", "4.5"}},
       "2.5万人喜欢",
       "0.9MB",
       0.8},
      {{{"download_count", "9999"}, {"app_size", "12.34"}, {"star", "5"}},
       "9999人喜欢",
       "12.3MB",
       1.0},
      // Nothing at all: no like count, no size and no filled star.
      {json::object(), "0人喜欢", "0.0MB", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game.dump());
    auto row = PXMPalyGameTableCell::loadFromNib();
    place(row, {0, 0, 375, 105});
    // The case is const, so name and summary are added to a copy. They are the same for each case
    // and must appear whatever else is missing.
    json game = c.game;
    game["name"] = "星际猎手VR";
    game["summary"] = "太空射击大作";
    row->setParamsModel(PXMGameAppModel::fromJson(game));
    EXPECT_EQ(row->downLoadTimesLabel()->text(), c.likes);
    EXPECT_EQ(row->appSizeLabel()->text(), c.size);
    EXPECT_NEAR(row->starView()->scorePercent(), c.stars, 0.002);
    EXPECT_EQ(row->gameNameLabel()->text(), "星际猎手VR");
    EXPECT_EQ(row->gameSummaryLabel()->text(), "太空射击大作");
    // None of the games has a logo_url, so the placeholder is what the row shows.
    EXPECT_EQ(row->imageIcon()->image(), kit::Image::named("gameIconHolder"));
    row->removeFromSuperview();
  }
  EXPECT_DOUBLE_EQ(PXMPalyGameTableCell::height(), 105);
}

TEST_F(GameRowsAndSpecialViewsTest, GamePageStarsShowFullStarsForAGameWithoutRating) {
  // The page's header differs from the row for a game without `star`.
  struct Case {
    std::optional<std::string> star;
    double page;
    double row;
  };
  // Both round down to whole stars, 4.5 giving 4 / 5 = 0.8. They part on the missing rating alone,
  // so the two functions cannot be merged into one without changing a screen.
  const Case cases[] = {{"4", 0.8, 0.8}, {"4.5", 0.8, 0.8}, {std::nullopt, 1.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.star.value_or("none"));
    EXPECT_DOUBLE_EQ(PXMGameDetailController::starPercent(c.star), c.page);
    EXPECT_DOUBLE_EQ(PXMPalyGameTableCell::starPercent(c.star), c.row);
  }
}

TEST_F(GameRowsAndSpecialViewsTest, SectionHeaderIconFollowsThePhoneAndEveryTapSaysMore) {
  struct Case {
    const char* model;
    double width;
    int icon;
  };
  for (const Case& c : {Case{"iPhone7,1", 414, 22}, Case{"iPhone7,2", 375, 21}}) {
    SCOPED_TRACE(c.model);
    // Has to come before the header is made and measured, since the icon size depends on the
    // phone.
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(c.model));
    auto header = kit::make<PXMGameTableHeaderView>(kit::Rect{0, 0, c.width, 37});
    place(header, {0, 100, c.width, 37});
    EXPECT_EQ(header->ICON_WIDTH(), c.icon);
    // The icon is centred in the height of 37: y is 7.5 for the 22-point icon and 8 for the
    // 21-point one.
    EXPECT_EQ(header->iconImg()->frame(),
              (kit::Rect{10, (37.0 - c.icon) / 2, double(c.icon), double(c.icon)}));
    // 10 points of margin, the icon and a gap of 6 put the title at 38 or 37.
    EXPECT_EQ(header->titleLabel()->frame().x(), c.icon + 16);
    // The button is 80 wide and stops 5 points before the right edge, at x 329 on the wide phone
    // and 290 on the other.
    EXPECT_EQ(header->moreButton()->frame(), (kit::Rect{c.width - 85, 0, 80, 37}));
    // No record has been set yet; this is the title the header starts with.
    EXPECT_EQ(header->titleLabel()->text(), "吐血推荐");
    header->removeFromSuperview();
  }
  ASSERT_TRUE(kit::Device::current().setModelIdentifier("iPhone7,2"));

  struct Delegate : kit::Object, PXMGameTableHeaderViewDelegate {
    std::vector<PXMGameTableHeaderView*> taps;
    void selectedMoreButton(PXMGameTableHeaderView* header) override { taps.push_back(header); }
  };
  // The header is given the recorder as a kit::Weak, so this shared pointer is what keeps it alive
  // during the taps.
  auto delegate = std::make_shared<Delegate>();
  auto header = kit::make<PXMGameTableHeaderView>(kit::Rect{0, 0, 375, 37});
  place(header, {0, 100, 375, 37});
  header->setHeaderModel(PXMGameAppListModel::fromJson({{"title", "热门推荐"}, {"img", ""}}));
  EXPECT_EQ(header->titleLabel()->text(), "热门推荐");
  // An empty picture address leaves the stock icon in place.
  EXPECT_EQ(header->iconImg()->image(), kit::Image::named("game_icon_hot"));
  // Without a delegate a tap goes nowhere.
  ASSERT_TRUE(driver().tapText("更多"));
  header->setDelegate(kit::Weak<PXMGameTableHeaderViewDelegate>(delegate.get()));
  ASSERT_TRUE(driver().tapText("更多"));
  // The middle, x 187.5, lies well left of the button, which begins at 290, so this tap tests the
  // header's own area.
  ASSERT_TRUE(driver().tap(header.get()));  // the middle of the header
  // Three taps were made, but the first came before the delegate was set. Both recorded ones name
  // the header itself, whichever part was touched.
  ASSERT_EQ(delegate->taps.size(), 2u);
  EXPECT_EQ(delegate->taps[0], header.get());
  EXPECT_EQ(delegate->taps[1], header.get());
}

TEST_F(GameRowsAndSpecialViewsTest, FactLinesKeepTheirPrefixesWithoutATrailingLineFeed) {
  auto full = PXMGameAppDetailModel::fromJson({{"game_type", "射击"},
                                               {"installation_requirement", "400MB"},
                                               {"device_requirements", "3G内存"},
                                               {"control_type", "手柄"},
                                               {"features", "二十关"},
                                               {"guide", "躲陨石"}});
  // The six facts have a fixed order, one to a line, with line feeds between them and none after
  // the last.
  EXPECT_EQ(PXMGameDetailViewCell::factText(full.get()),
            "类型: 射击\n安装: 400MB\n设备: 3G内存\n操作: 手柄\n特色: 二十关\n攻略: 躲陨石");
  // An empty fact keeps its line and its prefix, so the text has six lines for any record.
  const std::string prefixes = "类型: \n安装: \n设备: \n操作: \n特色: \n攻略: ";
  // The temporary record lives until the end of the full expression, long enough for factText() to
  // read through the raw pointer.
  EXPECT_EQ(PXMGameDetailViewCell::factText(PXMGameAppDetailModel::fromJson(json::object()).get()),
            prefixes);

  // In the cell: the facts in the read-only text view, the screenshots in the carousel; a longer
  // description makes the row taller.
  auto cell = PXMGameDetailViewCell::loadFromNib();
  place(cell, {0, 0, 375, 400});
  auto record = PXMGameAppDetailModel::fromJson(
      {{"description", "短介绍"},
       {"img_urls", {"http://127.0.0.1:9/a.png", "http://127.0.0.1:9/b.png"}}});
  cell->setModel(record);
  EXPECT_EQ(cell->gameDetailLabel()->text(), prefixes);
  EXPECT_FALSE(cell->gameDetailLabel()->isEditable());
  EXPECT_EQ(cell->gameSummaryLabel()->text(), "短介绍");
  EXPECT_EQ(cell->gameLandImageIconView()->dataSource().size(), 2u);
  // Measured at the fixed width of 375, so the later comparison reflects the content alone.
  const double shortHeight = cell->sizeThatFits({375, 0}).height;
  // Long enough to wrap over several lines at 375 points, where the first description was three
  // characters.
  record->setDesc(std::string(40, 'x') +
                  "驾驶战机穿越小行星带，击退来犯的外星舰队。转动头部即可瞄准，"
                  "连上手柄体验更佳。驾驶战机穿越小行星带，击退来犯的外星舰队。");
  record->setImg_urls({});
  // This is the same record object, edited in place. Unlike the game row, the cell must fill
  // itself again here: the height grows and the emptied screenshot list clears the carousel.
  cell->setModel(record);
  EXPECT_GT(cell->sizeThatFits({375, 0}).height, shortHeight);
  EXPECT_TRUE(cell->gameLandImageIconView()->dataSource().empty());
}

TEST_F(GameRowsAndSpecialViewsTest, SpecialHeaderAndVideoRowShowTheirRecords) {
  // The header shows img2, never img: without img2 the placeholder stays.
  auto header = PXMSpecialLandHeaderView::specialLandHeaderView();
  // The picture has a ratio of 2.25 to 1, with 30 points added: 375 / 2.25 + 30 is about 196.67.
  place(header, {0, 0, 375, 375 / 2.25 + 30});
  header->setModel(PXMSlideShowListModel::fromJson(
      {{"img", "http://127.0.0.1:9/banner.png"}, {"description", "滑雪、冲浪、翼装飞行"}}));
  EXPECT_EQ(header->imageIcon()->image(), kit::Image::named("landHolder"));
  EXPECT_EQ(header->summaryLabel()->text(), "滑雪、冲浪、翼装飞行");
  // Aspect fill scales a picture until it covers the view and may spill over the edges, so
  // clipping has to be on with it.
  EXPECT_TRUE(header->imageIcon()->clipsToBounds());
  EXPECT_EQ(header->imageIcon()->contentMode(), kit::ContentMode::ScaleAspectFill);

  struct Case {
    json rating;
    const char* shown;
  };
  // Read in single precision: 8.65 lies just below there and shows 8.6.
  const Case cases[] = {{"8", "8.0"}, {"8.65", "8.6"}, {json(), "0.0"}};
  // One row serves all three cases. The last has no rating and must go back to 0.0 instead of
  // keeping the 8.6 before it.
  auto row = PXMSpecialLandVideoCell::loadFromNib();
  place(row, {0, 0, 375, 300});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rating.dump());
    json video = {{"video_id", "12"}, {"name", "冰岛极光"}, {"summary", "绿色光带铺满天幕"}};
    // A null rating stands for a missing key; nothing is put into the JSON, not even a null.
    if (!c.rating.is_null()) video["rating"] = c.rating;
    row->setModel(PXMMovieModel::fromJson(video));
    EXPECT_EQ(row->scroeLabel()->text(), c.shown);
    EXPECT_EQ(row->videoNameLabel()->text(), "冰岛极光");
    EXPECT_EQ(row->videoSummaryLabel()->text(), "绿色光带铺满天幕");
  }
  EXPECT_DOUBLE_EQ(row->lineHeight(), 0.5);
  EXPECT_EQ(row->selectionStyle(), kit::TableViewCellSelectionStyle::None);
}

TEST_F(GameRowsAndSpecialViewsTest, SpecialItemAndGamesTabHeaderRow) {
  auto item = PXMHeaderViewButtonCell::loadFromNib();
  place(item, {0, 0, 90, 80});
  item->setModel(PXMSlideShowListModel::fromJson({{"img", ""}}));
  // A record without a title gives an empty text, so a reused item cannot keep an earlier name.
  EXPECT_EQ(item->titleNameLabel()->text(), "");
  EXPECT_EQ(item->imageIcon()->image(), kit::Image::named("selectionHolder"));
  item->setModel(PXMSlideShowListModel::fromJson({{"title", "周末精选"}}));
  EXPECT_EQ(item->titleNameLabel()->text(), "周末精选");

  EXPECT_NEAR(PXMGameHeaderViewCell::height(), 174, 1e-9);
  auto row = PXMGameHeaderViewCell::loadFromNib();
  place(row, {0, 0, 375, PXMGameHeaderViewCell::height()});
  // The row accepts a null record: it shows an empty summary and the placeholder picture.
  row->setModel(nullptr);
  EXPECT_EQ(row->summaryLabel()->text(), "");
  EXPECT_EQ(row->headerImg()->image(), kit::Image::named("landHolder"));
}

TEST_F(GameRowsAndSpecialViewsTest, RecordsThatNothingFillsStillMapTheirKeys) {
  auto game = PXMSlideShowDetailListModel::fromJson({{"app_id", 101}, {"cate_id", "2"}});
  ASSERT_NE(game, nullptr);
  // The id was sent as a number and is read back as text, like the text id beside it.
  EXPECT_EQ(game->app_id(), "101");
  EXPECT_EQ(game->cate_id(), "2");
  auto pick = PXMHandPickListModel::fromJson(
      {{"id", "3"}, {"title", "精选"}, {"list", {{{"video_id", "12"}}, {{"video_id", "13"}}}}});
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->title(), "精选");
  // An ASSERT, because the next line indexes the second entry.
  ASSERT_EQ(pick->list().size(), 2u);
  EXPECT_EQ(pick->list()[1]->video_id(), "13");
}

}  // namespace
