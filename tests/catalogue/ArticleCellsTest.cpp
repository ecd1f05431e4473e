/*
 * Checks the two kinds of article row, the landing page's PXMChoseDeviceCell and the hot list's
 * PXMHotspotCell, first as single cells filled from a model, then laid out in a table on a screen.
 * article() parses JSON text into the model, ArticleRows serves the models as two table sections,
 * and showTable() puts that table into the window. The time labels depend on the current time, so
 * SetUp fixes the clock at kNow before a cell is filled. Positions are measured on a screen 375
 * points wide.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/PXMFont.h"
#include "catalogue/PXMChoseDeviceCell.h"
#include "community/PXMHotspotCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/render/Image.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "records/PXMChoseDeviceModel.h"
#include "tests/kit/KitTestSupport.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::json;

// 2016-07-01 18:00 in Shanghai.
constexpr double kNow = 1467367200;

// Goes through the model's own JSON reading, so the rows are tested with values typed as they
// arrive: a count may be a text or a number.
std::shared_ptr<PXMChoseDeviceModel> article(const char* text) {
  return PXMChoseDeviceModel::fromJson(json::parse(text));
}

// The update time is 122400 seconds, or 34 hours, before kNow: 30 June at 08:00, which makes the
// label a date. The tag colour comes without "#", the short article's with it.
const char* kLongArticle = R"({
    "post_id": "301", "cate_id": "5", "title": "2016年最值得入手的五款VR眼镜：从价格、视场角到佩戴舒适度的全面横评",
    "img_url": "http://127.0.0.1:8080/static/posters/article-301.png", "comment_count": "12345",
    "tag_name": "评测", "tag_color": "FE7E00", "update_time": "1467244800",
    "summary": "我们把市面上最受欢迎的五款VR眼镜放在一起，从镜片、视场角、重量、透气性和价格五个方面逐一比较，帮你挑出最适合自己的那一款。"})";
// Updated exactly one hour before kNow, so the label is the clock time 17:00. It has no cover
// address, and its count is a JSON number.
const char* kShortArticle = R"({
    "post_id": "302", "title": "VR看球新体验", "summary": "身临其境", "comment_count": 9999,
    "tag_name": "资讯", "tag_color": "#1E90FF", "update_time": "1467363600"})";
// Has no tag, time, count, summary or cover, to show what a row makes of missing fields.
const char* kBareArticle = R"({"post_id": "303", "title": "没有标签和封面的文章"})";

// One table of both kinds of article row: the landing page's rows size themselves, the
// hot-article rows are 130 points.
struct ArticleRows : kit::Object, kit::TableViewDataSource, kit::TableViewDelegate {
  std::vector<std::shared_ptr<PXMChoseDeviceModel>> landing;
  std::vector<std::shared_ptr<PXMChoseDeviceModel>> hot;
  // Section 0 holds the landing rows and section 1 the hot ones; both stay in the table even when
  // one list is empty.
  int numberOfSections(kit::TableView*) override { return 2; }
  int numberOfRows(kit::TableView*, int section) override {
    return static_cast<int>(section == 0 ? landing.size() : hot.size());
  }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath ip) override {
    if (ip.section == 0) {
      // The cast needs no check because showTable() registers this identifier with a loader of
      // this very class.
      auto cell = std::static_pointer_cast<PXMChoseDeviceCell>(
          table->dequeueReusableCell(PXMChoseDeviceCell::kReuseIdentifier, ip));
      cell->setModel(landing[ip.row]);
      return cell;
    }
    auto cell = std::static_pointer_cast<PXMHotspotCell>(
        table->dequeueReusableCell(PXMHotspotCell::kReuseIdentifier, ip));
    cell->setChoseDeviceModel(hot[ip.row]);
    return cell;
  }
  double heightForRow(kit::TableView*, kit::IndexPath ip) override {
    // The automatic height makes the table measure the landing cell's constraints; the hot rows
    // skip that and take the class's fixed height.
    return ip.section == 0 ? kit::kTableViewAutomaticDimension : PXMHotspotCell::height();
  }
};

class ArticleCellsTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    // Has to run first, because the driver below needs the window.
    FeatureScreenTest::SetUp();
    // The time labels are worked out against the wall clock.
    clock_ = std::make_shared<kit::ManualClock>(1000.0, kNow);
    kit::setClock(clock_);
    // The driver shares the fixed clock, so the time it works with and the time the labels read
    // are the same.
    driver_ = std::make_unique<kit::testing::UIDriver>(window_, clock_);
  }

  // A screen holding one table with `rows`.
  kit::TableView& showTable(ArticleRows& rows) {
    auto screen = std::make_shared<kit::ViewController>();
    screen->view()->setBackgroundColor(kit::Color::whiteColor());
    // Below the status bar.
    kit::Rect frame = kit::Screen::main().bounds();
    // Moved down by 20 points and made 20 shorter, so its lower edge still meets the bottom of the
    // screen.
    auto table =
        std::make_shared<kit::TableView>(kit::Rect{0, 20, frame.width(), frame.height() - 20});
    // The table is given a function that makes a cell, and the identifier it passes in goes on to
    // the nib loader. Without both registrations the dequeue calls in ArticleRows would have
    // nothing to build from.
    table->registerClass([](const std::string& id) { return PXMChoseDeviceCell::loadFromNib(id); },
                         PXMChoseDeviceCell::kReuseIdentifier);
    table->registerClass([](const std::string& id) { return PXMHotspotCell::loadFromNib(id); },
                         PXMHotspotCell::kReuseIdentifier);
    // A first guess for the self-sizing rows; their real heights are checked against the
    // constraints below.
    table->setEstimatedRowHeight(100);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    screen->view()->addSubview(table);
    show(screen);
    table_ = table.get();
    // The screen's view owns the table, so the reference is good for as long as that view keeps
    // it.
    return *table;
  }

  kit::TableView* table_ = nullptr;
};

TEST_F(ArticleCellsTest, LandingRowShowsHeadlineSummaryAndBareCount) {
  auto cell = PXMChoseDeviceCell::loadFromNib();
  EXPECT_EQ(cell->selectionStyle(), kit::TableViewCellSelectionStyle::None);
  EXPECT_EQ(cell->reuseIdentifier(), "ChoseDeviceCell");
  struct Case {
    const char* json;
    std::string title, summary, count;
  };
  // All cases fill the same cell, so a field missing from the JSON must also clear what the case
  // before left: the second row has no summary and has to remove "摘要". A count that is not a
  // number passes through as it is, and a missing one reads "0".
  const Case cases[] = {
      {R"({"title": "标题", "summary": "摘要", "comment_count": 12345, "img_url": "http://a/1.png"})",
       "标题", "摘要", "1.2万"},
      {R"({"title": "标题", "comment_count": "9999"})", "标题", "", "9999"},
      {R"({"comment_count": "1k"})", "", "", "1k"},
      {R"({})", "", "", "0"},
  };
  auto placeholder = kit::Image::named("landHolder16_9");
  // Stops here if the picture is missing, since its data is read in the loop.
  ASSERT_NE(placeholder, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto model = article(c.json);
    cell->setModel(model);
    EXPECT_EQ(cell->model(), model);
    EXPECT_EQ(cell->articleTitleLabel()->text(), c.title);
    EXPECT_EQ(cell->articleSummaryLabel()->text(), c.summary);
    EXPECT_EQ(cell->commentLabel()->text(), c.count);
    // With or without an address the placeholder shows first.
    ASSERT_NE(cell->imageIconView()->image(), nullptr);
    // Looked at straight after setModel, with no wait for a load. The comparison is by picture
    // data, so it does not matter whether both are the same object.
    EXPECT_EQ(cell->imageIconView()->image()->pngData(), placeholder->pngData());
  }
}

// Both rows load the cover at img_url with the placeholder until it arrives; an article without
// one given to the same row next shows the placeholder alone.
TEST_F(ArticleCellsTest, RowsShowTheCoverTheirArticleNames) {
  startDataSandbox();
  // A fatal assertion inside a helper ends just that helper, so the test has to ask for the
  // failure itself and stop.
  ASSERT_FALSE(HasFatalFailure());
  const std::string address = sandbox()->baseURL() + "static/posters/banner-2.png";
  // The same picture read straight from disk; its pixel size is what the loaded cover must have.
  auto file = kit::Image::fromFile(std::string(VRV_SANDBOX_STATIC_DIR) + "/posters/banner-2.png");
  ASSERT_NE(file, nullptr);
  auto placeholder = kit::Image::named("landHolder16_9");
  auto landing = PXMChoseDeviceCell::loadFromNib();
  auto hot = PXMHotspotCell::loadFromNib();
  struct Row {
    const char* name;
    std::function<void(std::shared_ptr<PXMChoseDeviceModel>)> show;
    kit::ImageView* cover;
  };
  // The two cells have differently named setters, so each is wrapped in a function and one loop
  // can drive both. The cover pointers are borrowed from the cells above, which live to the end of
  // the test.
  const Row rows[] = {
      {"landing row", [&](auto model) { landing->setModel(model); }, landing->imageIconView()},
      {"hot-article row", [&](auto model) { hot->setChoseDeviceModel(model); }, hot->iconImage()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pictured = article(kShortArticle);
    // The address is set here and not in the JSON text because the sandbox's base address is known
    // only at run time.
    pictured->setImg_url(address);
    row.show(pictured);
    settleLoads();
    std::shared_ptr<const kit::Image> shown = row.cover->image();
    ASSERT_NE(shown, nullptr);
    // Compares objects, not picture data: anything but the shared placeholder counts as the cover,
    // and the size checks below tell which picture it is.
    EXPECT_NE(shown, placeholder) << "the cover arrived";
    EXPECT_EQ(shown->pixelWidth(), file->pixelWidth());
    EXPECT_EQ(shown->pixelHeight(), file->pixelHeight());

    // Has to follow the article with a cover, so that there is something to remove. The last check
    // compares pointers, so it also needs Image::named to give out the same object for the same
    // name.
    row.show(article(kBareArticle));
    settleLoads();
    EXPECT_EQ(row.cover->image(), placeholder);
  }
}

TEST_F(ArticleCellsTest, LandingRowsSizeThemselvesByTheirConstraints) {
  ArticleRows rows;
  rows.landing = {article(kLongArticle), article(kShortArticle)};
  kit::TableView& table = showTable(rows);
  // A failed cast gives null, which the next assertion catches before the frames are read.
  auto longCell = std::dynamic_pointer_cast<PXMChoseDeviceCell>(table.cellForRow({0, 0}));
  auto shortCell = std::dynamic_pointer_cast<PXMChoseDeviceCell>(table.cellForRow({0, 1}));
  ASSERT_TRUE(longCell && shortCell);

  for (auto* cell : {longCell.get(), shortCell.get()}) {
    kit::Rect cover = cell->imageIconView()->frame();
    kit::Rect title = cell->articleTitleLabel()->frame();
    kit::Rect summary = cell->articleSummaryLabel()->frame();
    kit::Rect count = cell->commentLabel()->frame();
    EXPECT_EQ(cover.x(), 10);
    EXPECT_EQ(cover.y(), 10);
    // The tolerance leaves room for frame edges that were rounded to whole pixels.
    EXPECT_NEAR(cover.width() / cover.height(), 16.0 / 9, 0.01);
    // The texts stand beside the cover and end at the row's right margin.
    EXPECT_GE(title.x(), cover.maxX());
    EXPECT_EQ(title.maxX(), 375 - 10);
    EXPECT_EQ(title.y(), cover.y());
    EXPECT_GE(summary.y(), title.maxY());
    EXPECT_GE(count.y(), summary.maxY());
    // The count stands at or below the cover's lower edge: level with it when the texts are short,
    // lower when they push it down.
    EXPECT_GE(count.maxY(), cover.maxY() - 0.5);
    // The row ends one margin below its lowest part.
    double lowest = std::max(cover.maxY(), count.maxY());
    // Either the cover or the count can be the lowest part, so the larger of the two edges is
    // taken and the margin of 10 added.
    EXPECT_NEAR(table.rectForRow({0, cell == longCell.get() ? 0 : 1}).height(), lowest + 10, 1.0);
  }
  // Two-line headline and summary make a taller row than one line each; a short row is as
  // tall as its cover needs.
  EXPECT_GT(longCell->articleTitleLabel()->frame().height(),
            shortCell->articleTitleLabel()->frame().height());
  EXPECT_GT(table.rectForRow({0, 0}).height(), table.rectForRow({0, 1}).height());
  // The cover is 120 points wide, so 67.5 high at 16 to 9; with 10 points above and below, the row
  // comes to 87.5.
  EXPECT_NEAR(table.rectForRow({0, 1}).height(), 10 + 120 * 9.0 / 16 + 10, 1.0);
  EXPECT_NEAR(shortCell->commentLabel()->frame().maxY(), shortCell->imageIconView()->frame().maxY(),
              0.5);
}

TEST_F(ArticleCellsTest, HotRowAwakesWithWhiteContentHairlineAndFonts) {
  // No model is set in this test, so what it sees is the state right after loading from the nib.
  auto cell = PXMHotspotCell::loadFromNib();
  EXPECT_EQ(PXMHotspotCell::height(), 130);
  EXPECT_EQ(cell->reuseIdentifier(), "hotspotCell");
  EXPECT_EQ(cell->contentView()->backgroundColor(), kit::Color::whiteColor());
  // Half a point is one pixel on a screen with two pixels to the point.
  EXPECT_EQ(cell->lineHeight()->constant(), 0.5);
  // 225 points, the width at which the headline wraps; the layout test below expects the same
  // width in its frame.
  EXPECT_EQ(cell->detailContain()->preferredMaxLayoutWidth(), 375 - 150);
  PXMFont& fonts = PXMFont::shareFont();
  EXPECT_EQ(cell->titleName()->font(), fonts.hotSpotTitleFont());
  EXPECT_EQ(cell->hotspotTime()->font(), fonts.hotSpotTitleTimeFont());
  EXPECT_EQ(cell->detailContain()->font(), fonts.hotSpotContainFont());
  EXPECT_EQ(cell->comment()->font(), fonts.hotSpotCommentFont());
}

TEST_F(ArticleCellsTest, HotRowShowsTagTimeHeadlineAndCount) {
  auto placeholder = kit::Image::named("landHolder16_9");
  struct Case {
    const char* json;
    std::optional<kit::Color> tagColor;  // nullopt: no tag colour
    std::string tag, time, headline, comment;
  };
  // One cell takes all cases in turn, so the third must undo the colour and the texts of the
  // second. "#12345" has five digits and gives no colour, which must look the same as no tag
  // colour at all: no rule image and black tag text. FE7E00 is 254, 126, 0 and 1E90FF is 30, 144,
  // 255.
  const Case cases[] = {
      {kLongArticle, kit::Color::rgb(254, 126, 0), "评测", "06月30日",
       "2016年最值得入手的五款VR眼镜：从价格、视场角到佩戴舒适度的全面横评", "1.2万人评论"},
      // An update of today shows its clock time.
      {kShortArticle, kit::Color::rgb(30, 144, 255), "资讯", "17:00", "VR看球新体验", "9999人评论"},
      {kBareArticle, std::nullopt, "", "", "没有标签和封面的文章", "0人评论"},
      {R"({"tag_name": "活动", "tag_color": "#12345", "comment_count": "10000"})", std::nullopt,
       "活动", "", "", "1.0万人评论"},
  };
  auto cell = PXMHotspotCell::loadFromNib();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    cell->setChoseDeviceModel(article(c.json));
    EXPECT_EQ(cell->titleName()->text(), c.tag);
    EXPECT_EQ(cell->hotspotTime()->text(), c.time);
    EXPECT_EQ(cell->detailContain()->text(), c.headline);
    EXPECT_EQ(cell->comment()->text(), c.comment);
    ASSERT_NE(cell->iconImage()->image(), nullptr);
    EXPECT_EQ(cell->iconImage()->image()->pngData(), placeholder->pngData());
    if (c.tagColor) {
      EXPECT_TRUE(kit::test::colorWithin(cell->titleName()->textColor(), *c.tagColor, 0.01));
      ASSERT_NE(cell->line()->image(), nullptr);
      const kit::Image& bar = *cell->line()->image();
      // The rule is an image in the tag colour; its middle pixel is read, away from the edges.
      EXPECT_TRUE(kit::test::colorWithin(bar.pixel(bar.pixelWidth() / 2, bar.pixelHeight() / 2),
                                         *c.tagColor, 0.01));
    } else {
      EXPECT_EQ(cell->line()->image(), nullptr);
      EXPECT_EQ(cell->titleName()->textColor(), kit::Color::black());
    }
  }
}

TEST_F(ArticleCellsTest, SettingTheSameArticleAgainRefillsTheRow) {
  auto cell = PXMHotspotCell::loadFromNib();
  auto model = article(kShortArticle);
  cell->setChoseDeviceModel(model);
  // The row does not follow changes in the model by itself; they show after the setter runs again.
  // The setter therefore must not skip its work when it is given the article it already holds.
  // 23456 is 2.3456 in units of 10000, hence "2.3万".
  model->setTitle("改过的标题");
  model->setComment_count("23456");
  cell->setChoseDeviceModel(model);
  EXPECT_EQ(cell->choseDeviceModel(), model);
  EXPECT_EQ(cell->detailContain()->text(), "改过的标题");
  EXPECT_EQ(cell->comment()->text(), "2.3万人评论");
  auto other = article(kBareArticle);
  cell->setChoseDeviceModel(other);
  EXPECT_EQ(cell->choseDeviceModel(), other);
}

TEST_F(ArticleCellsTest, HotRowsLayOutInTheirFixedHeight) {
  ArticleRows rows;
  // The bare article is included because its empty tag and time must not upset the order of the
  // parts.
  rows.hot = {article(kLongArticle), article(kShortArticle), article(kBareArticle)};
  kit::TableView& table = showTable(rows);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(table.rectForRow({1, row}).height(), 130);
    auto cell = std::dynamic_pointer_cast<PXMHotspotCell>(table.cellForRow({1, row}));
    ASSERT_NE(cell, nullptr);
    kit::Rect tag = cell->titleName()->frame();
    kit::Rect rule = cell->line()->frame();
    kit::Rect time = cell->hotspotTime()->frame();
    kit::Rect headline = cell->detailContain()->frame();
    kit::Rect cover = cell->iconImage()->frame();
    kit::Rect count = cell->comment()->frame();
    EXPECT_EQ(rule.height(), 0.5);
    // The rule runs level with the middle of the tag and fills the gap between tag and time.
    EXPECT_NEAR(rule.midY(), tag.midY(), 0.5);
    EXPECT_GE(rule.x(), tag.maxX());
    EXPECT_LE(rule.maxX(), time.x());
    EXPECT_EQ(time.maxX(), 375 - 15);
    EXPECT_EQ(cover.maxX(), 375 - 15);
    // Fixed at 225 points whatever the length of the headline, so a long one wraps before it
    // reaches the cover.
    EXPECT_EQ(headline.width(), 375 - 150);
    EXPECT_LE(headline.maxX(), cover.x());
    EXPECT_GE(headline.y(), tag.maxY());
    EXPECT_LE(headline.maxY(), count.y());
    // Count and cover end on the same line, give or take a pixel's rounding, and both stay inside
    // the row's 130 points.
    EXPECT_NEAR(count.maxY(), cover.maxY(), 0.5);
    EXPECT_LE(cover.maxY(), 130);
  }
}

TEST_F(ArticleCellsTest, SnapshotOfBothRows) {
  ArticleRows rows;
  rows.landing = {article(kLongArticle), article(kShortArticle)};
  rows.hot = {article(kLongArticle), article(kShortArticle), article(kBareArticle)};
  kit::TableView& table = showTable(rows);
  auto image = driver().snapshot();
  ASSERT_NE(image, nullptr);
  // The hot row's hairline rule is drawn in the tag colour (blended over one or two pixel rows).
  auto hot = std::dynamic_pointer_cast<PXMHotspotCell>(table.cellForRow({1, 0}));
  ASSERT_NE(hot, nullptr);
  // Converting to no particular view gives window coordinates, the ones used to look up points in
  // the snapshot.
  kit::Rect rule = hot->line()->convertRectTo(hot->line()->bounds(), nullptr);
  // Red minus blue is 0 on white and close to 1 in the first article's orange, 254, 126, 0. A rule
  // spread evenly over two pixel rows keeps about half of that, hence the limit of 0.4. The second
  // hot article would not do here: its tag colour has more blue than red.
  double warmest = 0;
  // Starts half a point above the rule and ends half a point below it, so the line is met wherever
  // rounding has put it.
  for (double y = rule.minY() - 0.5; y <= rule.maxY() + 0.5; y += 0.5) {
    kit::Color c = kit::test::pixelAt(*image, {rule.midX(), y});
    warmest = std::max(warmest, c.r - c.b);
  }
  EXPECT_GT(warmest, 0.4);
  // Three points higher the row must be white, which shows that the colour belongs to a thin line
  // and not to a filled area.
  kit::Color above = kit::test::pixelAt(*image, {rule.midX(), rule.minY() - 3});
  EXPECT_TRUE(kit::test::colorWithin(above, kit::Color::whiteColor(), 0.02));
  // People look at the rows in this file: VRV_SNAPSHOT_DIR keeps it.
  kit::testing::TempDir dir;
  const char* keep = std::getenv("VRV_SNAPSHOT_DIR");
  // Without the variable the picture goes to the temporary folder, so writing it is tested in
  // either case.
  std::string path = (keep ? std::string(keep) : dir.path()) + "/article-rows.png";
  EXPECT_TRUE(image->writePNG(path)) << path;
}

}  // namespace
