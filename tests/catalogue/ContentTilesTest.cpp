// The content tile of the home pages (every record kind, its layout switches, taps and ratio
// tables) and the special-entry tile.

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/BDWInfinityView.h"
#include "app/controls/BDWInfinityViewItem.h"
#include "app/controls/BDWVerticalLabel.h"
#include "app/controls/BDWVerticalLabelItem.h"
#include "util/PXMAdResourceModel.h"
#include "util/PXMFont.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "catalogue/RQVideoSpecialCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Window.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDeviceModel.h"
#include "records/RQTopicBrandModel.h"
#include "records/RQTopicCustomModel.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::json;
using Tile = RQBrandCollectionViewCell;

// These tests build one small record of each kind from JSON, hand it to a tile wrapped in
// std::any, and compare what the tile's views then show with an expected table. The view state is
// copied into a plain struct, so that two moments of the same tile can be compared as well. Most
// tests use a loose tile; those that tap or measure frames need one placed in a window and laid
// out. The ratio tables are static functions and need neither a tile nor a fixture.
std::any movie(int definition, int videoType) {
  return PXMMovieModel::fromJson(json{{"video_id", "12"},
                                      {"name", "航拍张家界"},
                                      {"summary", "跟随无人机穿越天子山云海。"},
                                      {"img", "http://127.0.0.1:9/video.png"},
                                      {"definition", definition},
                                      {"video_type", videoType}});
}
// The game's picture comes from "logo_url", whereas the other records here use "img".
std::any game() {
  return PXMGameAppModel::fromJson(json{{"app_id", "101"},
                                        {"name", "星际猎手VR"},
                                        {"summary", "太空射击大作"},
                                        {"logo_url", "http://127.0.0.1:9/game.png"}});
}
std::any advert() {
  return PXMAdResourceModel::fromJson(
      json{{"id", "51"}, {"title", "年末特惠"}, {"img", "http://127.0.0.1:9/ad.png"}});
}
// Returned with its own type rather than as std::any, because the tests also pass it as its base
// class and compare the pointer after a tap. An item_count of 12 shows as "12部".
std::shared_ptr<RQTopicBrandModel> brandRecord() {
  return RQTopicBrandModel::fromJson(json{{"topic_name", "星际VR"},
                                          {"brand_name", "星际科技"},
                                          {"logo", "http://127.0.0.1:9/logo.png"},
                                          {"img", "http://127.0.0.1:9/brand.png"},
                                          {"item_count", 12}});
}
std::any custom() {
  return RQTopicCustomModel::fromJson(
      json{{"topic_name", "跟着VR去旅行"}, {"img", "http://127.0.0.1:9/topic.png"}});
}
std::any device() {
  return RQDeviceModel::fromJson(json{
      {"device_id", "17"}, {"device_name", "星际VR眼镜 S1"}, {"img", "http://127.0.0.1:9/d.png"}});
}

// A record of a class the tile does not know: a subclass of a known one.
struct ListedMovie : PXMMovieModel {};

// A null name gives a null image, so a table row can say "no image here" with nullptr.
std::shared_ptr<const kit::Image> image(const char* name) {
  return name ? kit::Image::named(name) : nullptr;
}

// What a tile shows, read from its views.
struct Shown {
  // The flags say what is visible, the reverse of the views' isHidden.
  bool rightTop = false;
  std::shared_ptr<const kit::Image> rightTopImage;
  bool leftBottom = false;
  std::string leftBottomText;
  bool caption = false;
  double captionHeight = 0;
  bool icon = false;
  double iconHeight = 0;
  double labelLeft = 0, labelTop = 0;
  std::vector<std::string> lines;
  // The image at the end of the first caption line; null when there are no lines or the line has
  // none.
  std::shared_ptr<const kit::Image> line1Image;
  // Stays empty unless the picture view holds exactly one item, so a tile with none or with
  // several fails the comparison.
  std::optional<std::string> picture;
};

Shown read(Tile& tile) {
  Shown s;
  s.rightTop = !tile.rightTopImageView()->isHidden();
  s.rightTopImage = tile.rightTopImageView()->image();
  s.leftBottom = !tile.leftBootomLabel()->isHidden();
  s.leftBottomText = tile.leftBootomLabel()->text();
  s.caption = !tile.bootomView()->isHidden();
  s.captionHeight = tile.bootomViewHeightCons()->constant();
  s.icon = !tile.bootomViewImageView()->isHidden();
  s.iconHeight = tile.bootomImageViewHeightCons()->constant();
  s.labelLeft = tile.botomLabelLeftCons()->constant();
  s.labelTop = tile.bootomLabelTopCons()->constant();
  // The lines are read even when the caption is hidden, so callers must check the caption flag
  // before they rely on them.
  for (const auto& item : tile.bootomViewLabel()->dataSource())
    s.lines.push_back(item->string().string());
  // The first element is touched only when there is one; an advert on a fresh tile may have no
  // lines at all.
  if (!tile.bootomViewLabel()->dataSource().empty())
    s.line1Image = tile.bootomViewLabel()->dataSource()[0]->lastImage();
  const auto& items = tile.topInfinityView()->dataSource();
  if (items.size() == 1) s.picture = items[0]->image();
  return s;
}

class ContentTileTest : public test_support::FeatureScreenTest {
 protected:
  // A tile 187 by 200 in the window, which taps need to reach it and frames need to be computed.
  // Its lengths are the basis for the numbers in the badge test.
  std::shared_ptr<Tile> tileInWindow() {
    auto tile = Tile::loadFromNib();
    tile->setFrame({0, 100, 187, 200});
    window_->addSubview(tile);
    window_->layoutIfNeeded();
    return tile;
  }
};

TEST_F(ContentTileTest, EachRecordClassFillsTheTileByItsTable) {
  struct Case {
    const char* name;
    // The exact type held in the std::any matters, as the tile is given nothing else to tell the
    // record's class.
    std::any record;
    bool rightTop;
    const char* rightTopImage;
    bool leftBottom;
    // Read only when leftBottom is true; the empty text in the other rows is not checked.
    const char* leftBottomText;
    bool caption;
    double captionHeight;
    bool icon;
    std::vector<std::string> lines;
    const char* line1Image;
    const char* picture;
  };
  // For videos the definition picks the corner badge: 1 is HD, 2 is 1080, 3 is 2K, and 0 leaves
  // the badge view visible but without an image. The video type picks the image after the name: 7
  // is 360, 3 is 3D, while 0 and 1 have none. So movie(2, 7) shows the 1080 badge and the 360
  // image.
  const Case cases[] = {
      {"video 1080/360",
       movie(2, 7),
       true,
       "vedio_icon_1080",
       false,
       "",
       true,
       46,
       false,
       {"航拍张家界", "跟随无人机穿越天子山云海。"},
       "vedio_icon_360",
       "http://127.0.0.1:9/video.png"},
      {"video HD/3D",
       movie(1, 3),
       true,
       "vedio_icon_hd",
       false,
       "",
       true,
       46,
       false,
       {"航拍张家界", "跟随无人机穿越天子山云海。"},
       "vedio_icon_3d",
       "http://127.0.0.1:9/video.png"},
      {"video 2K/flat",
       movie(3, 0),
       true,
       "vedio_icon_2k",
       false,
       "",
       true,
       46,
       false,
       {"航拍张家界", "跟随无人机穿越天子山云海。"},
       nullptr,
       "http://127.0.0.1:9/video.png"},
      {"video no badge/split",
       movie(0, 1),
       true,
       nullptr,
       false,
       "",
       true,
       46,
       false,
       {"航拍张家界", "跟随无人机穿越天子山云海。"},
       nullptr,
       "http://127.0.0.1:9/video.png"},
      {"game",
       game(),
       false,
       nullptr,
       false,
       "",
       true,
       46,
       false,
       {"星际猎手VR", "太空射击大作"},
       nullptr,
       "http://127.0.0.1:9/game.png"},
      {"advert",
       advert(),
       false,
       nullptr,
       false,
       "",
       false,
       Tile::kCollapsed,
       false,
       {},
       nullptr,
       "http://127.0.0.1:9/ad.png"},
      {"brand",
       std::any(brandRecord()),
       true,
       "subject_icon_brand",
       true,
       "12部",
       true,
       53,
       true,
       {"星际VR", "星际科技"},
       nullptr,
       "http://127.0.0.1:9/brand.png"},
      // A brand reached through its custom-topic pointer is still a brand.
      {"brand as custom",
       std::any(std::shared_ptr<RQTopicCustomModel>(brandRecord())),
       true,
       "subject_icon_brand",
       true,
       "12部",
       true,
       53,
       true,
       {"星际VR", "星际科技"},
       nullptr,
       "http://127.0.0.1:9/brand.png"},
      {"custom",
       custom(),
       false,
       nullptr,
       false,
       "",
       false,
       Tile::kCollapsed,
       false,
       {},
       nullptr,
       "http://127.0.0.1:9/topic.png"},
      {"device",
       device(),
       false,
       nullptr,
       false,
       "",
       false,
       Tile::kCollapsed,
       false,
       {},
       nullptr,
       "http://127.0.0.1:9/d.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh tile, so nothing left by the previous record can make it pass.
    auto tile = Tile::loadFromNib();
    tile->setModel(c.record);
    Shown s = read(*tile);
    EXPECT_EQ(s.rightTop, c.rightTop);
    // The image is compared only when the badge is visible, since a hidden badge may hold
    // anything.
    if (c.rightTop) {
      EXPECT_EQ(s.rightTopImage, image(c.rightTopImage));
    }
    EXPECT_EQ(s.leftBottom, c.leftBottom);
    if (c.leftBottom) {
      EXPECT_EQ(s.leftBottomText, c.leftBottomText);
    }
    EXPECT_EQ(s.caption, c.caption);
    EXPECT_DOUBLE_EQ(s.captionHeight, c.captionHeight);
    EXPECT_EQ(s.icon, c.icon);
    // Icon height, label left and label top change together with the icon: without it the first
    // two collapse and the label moves up.
    EXPECT_DOUBLE_EQ(s.iconHeight, c.icon ? Tile::kCaptionIconHeight : Tile::kCollapsed);
    EXPECT_DOUBLE_EQ(s.labelLeft, c.icon ? Tile::kIconLabelLeft : Tile::kCollapsed);
    EXPECT_DOUBLE_EQ(s.labelTop, c.icon ? Tile::kIconLabelTop : Tile::kCollapsedLabelTop);
    if (c.caption) {
      EXPECT_FALSE(tile->bootomViewLabel()->isHidden());
      EXPECT_EQ(s.lines, c.lines);
      EXPECT_EQ(s.line1Image, image(c.line1Image));
    }
    EXPECT_EQ(s.picture, std::optional<std::string>(c.picture));
    // The picture hands the record itself back.
    const auto& items = tile->topInfinityView()->dataSource();
    // Fatal on purpose, because the next line indexes the first item.
    ASSERT_EQ(items.size(), 1u);
    // Only the held type is compared, not the pointer. For "brand as custom" it must still be the
    // custom-topic pointer, so the tile may not rewrap the record as a brand.
    EXPECT_EQ(items[0]->customData().type(), c.record.type());
  }
}

TEST_F(ContentTileTest, CaptionLinesHaveTheirFontsAndColours) {
  auto tile = Tile::loadFromNib();
  // Any record with two caption lines would do; a video has a name and a summary.
  tile->setModel(movie(2, 7));
  const auto& items = tile->bootomViewLabel()->dataSource();
  ASSERT_EQ(items.size(), 2u);
  // Only the first run of each line is looked at, which holds the attributes the text starts with.
  const auto& first = items[0]->string().runs().front().attributes;
  const auto& second = items[1]->string().runs().front().attributes;
  EXPECT_EQ(first.font, kit::Font::systemFont(13));
  // The greys are written as 8-bit values over 255: 55 for the name is darker than 127 for the
  // summary.
  EXPECT_EQ(first.foregroundColor, kit::Color::white(55.0 / 255));
  EXPECT_EQ(second.font, kit::Font::systemFont(10));
  EXPECT_EQ(second.foregroundColor, kit::Color::white(127.0 / 255));
  EXPECT_DOUBLE_EQ(tile->bootomViewLabel()->verticalMargin(), 3);
  EXPECT_DOUBLE_EQ(tile->bootomViewLabel()->imageLeftMargin(), 4);
}

TEST_F(ContentTileTest, UnknownClassesLeaveTheTileAsItWas) {
  auto tile = Tile::loadFromNib();
  // A brand comes first because it fills badge, count, icon and both lines, so any part wrongly
  // reset would show up as a difference.
  tile->setModel(std::any(brandRecord()));
  Shown before = read(*tile);
  // Three ways to be unknown: a pointer to a subclass, which std::any holds as a different type
  // from the movie pointer; a value that is no record; and a known pointer type that is null.
  for (std::any other : {std::any(std::make_shared<ListedMovie>()), std::any(std::string("x")),
                         std::any(std::shared_ptr<PXMMovieModel>())}) {
    tile->setModel(other);
    // The tile is read after each record in turn, always against the brand state, so the records
    // may not add up to a change either.
    Shown after = read(*tile);
    EXPECT_EQ(after.rightTop, before.rightTop);
    EXPECT_EQ(after.leftBottomText, before.leftBottomText);
    EXPECT_DOUBLE_EQ(after.captionHeight, before.captionHeight);
    EXPECT_EQ(after.lines, before.lines);
    EXPECT_EQ(after.picture, before.picture);
  }
}

TEST_F(ContentTileTest, ATileReusedFromABrandForAnAdvertHasNoBadgesAndNoCaption) {
  auto tile = Tile::loadFromNib();
  tile->setModel(std::any(brandRecord()));
  // Makes sure the brand really showed its count, otherwise its absence later would prove nothing.
  ASSERT_TRUE(read(*tile).leftBottom);
  // The same order as in a scrolling list: the tile is made ready for reuse and then gets its new
  // record.
  tile->prepareForReuse();
  tile->setModel(advert());
  Shown s = read(*tile);
  EXPECT_FALSE(s.rightTop);
  EXPECT_FALSE(s.leftBottom);
  EXPECT_FALSE(s.caption);
  EXPECT_FALSE(s.icon);
  EXPECT_FALSE(!tile->bootomViewLabel()->isHidden());
  // Collapsed lengths are nearly nothing, never 0.
  EXPECT_EQ(s.captionHeight, 0.0001);
  EXPECT_EQ(s.iconHeight, 0.0001);
  EXPECT_EQ(s.labelLeft, 0.0001);
  // The label's top falls back to 4 rather than to the nearly-zero length used for the others.
  EXPECT_EQ(s.labelTop, 4);
}

TEST_F(ContentTileTest, SwitchesShowOnlyWhatTheirFlagsSay) {
  auto tile = Tile::loadFromNib();
  tile->setModel(advert());
  // The first flag is for the right-top badge and the second for the left-bottom label.
  tile->showTipRightTop(false, true);
  EXPECT_TRUE(tile->rightTopImageView()->isHidden());
  EXPECT_FALSE(tile->leftBootomLabel()->isHidden());
  tile->showTipRightTop(false, false);  // hides neither
  EXPECT_FALSE(tile->leftBootomLabel()->isHidden());

  // Even with both flags false the caption strip itself appears at its height of 46; only the icon
  // and the label inside it stay hidden.
  tile->showBootomViewWithImage(false, false);
  EXPECT_FALSE(tile->bootomView()->isHidden());
  EXPECT_DOUBLE_EQ(tile->bootomViewHeightCons()->constant(), 46);
  EXPECT_TRUE(tile->bootomViewImageView()->isHidden());
  EXPECT_TRUE(tile->bootomViewLabel()->isHidden());
  // Asking for the icon also moves the label to make room: icon height 28, label left 8 and label
  // top 11.
  tile->showBootomViewWithImage(true, false);
  EXPECT_FALSE(tile->bootomViewImageView()->isHidden());
  EXPECT_DOUBLE_EQ(tile->bootomImageViewHeightCons()->constant(), 28);
  EXPECT_DOUBLE_EQ(tile->botomLabelLeftCons()->constant(), 8);
  EXPECT_DOUBLE_EQ(tile->bootomLabelTopCons()->constant(), 11);

  // Unlike the two switches above, this call hides all five parts at once, whatever was shown
  // before.
  tile->hiddenMoreUI();
  for (kit::View* part :
       {(kit::View*)tile->rightTopImageView(), (kit::View*)tile->leftBootomLabel(),
        tile->bootomView(), (kit::View*)tile->bootomViewImageView(),
        (kit::View*)tile->bootomViewLabel()})
    EXPECT_TRUE(part->isHidden());
}

TEST_F(ContentTileTest, ATapHandsTheRecordAndTheSectionTypeToTheCallbackWhenSet) {
  auto tile = tileInWindow();
  auto record = brandRecord();
  tile->setModel(std::any(record));
  // The type is handed back unchanged with the tap, so that the receiver can tell which section
  // the record came from.
  tile->setTopicType(6);
  // Without a callback a tap does nothing.
  ASSERT_TRUE(driver().tap(tile->topInfinityView()));
  driver().pump();

  std::vector<std::pair<std::shared_ptr<RQTopicBrandModel>, int64_t>> taps;
  tile->setClickCallBackBlock([&taps](const std::any& model, int64_t topicType) {
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // record is kept as null and fails the comparison below.
    auto* brand = std::any_cast<std::shared_ptr<RQTopicBrandModel>>(&model);
    taps.emplace_back(brand ? *brand : nullptr, topicType);
  });
  ASSERT_TRUE(driver().tap(tile->topInfinityView()));
  driver().pump();
  ASSERT_EQ(taps.size(), 1u);
  // The pointers are compared, so the callback must receive the very record that was set and not a
  // copy with equal fields.
  EXPECT_EQ(taps[0].first, record);
  EXPECT_EQ(taps[0].second, 6);
}

TEST_F(ContentTileTest, BadgesSitAtThePicturesCorners) {
  auto tile = tileInWindow();
  tile->setModel(std::any(brandRecord()));
  // The window was laid out before the tile had its record. The brand changes the caption height,
  // so the frames are valid only after another layout.
  tile->layoutIfNeeded();
  // The tile is 200 high and a brand's caption takes 53, which leaves 147 for the picture.
  double pictureBottom = 200 - 53;
  kit::Rect badge = tile->rightTopImageView()->frame();
  // The badge is flush with the top right corner: its right edge equals the tile's width of 187.
  EXPECT_DOUBLE_EQ(badge.maxX(), 187);
  EXPECT_DOUBLE_EQ(badge.minY(), 0);
  kit::Rect count = tile->leftBootomLabel()->frame();
  EXPECT_LT(count.maxY(), pictureBottom);
  // Together with the line above, this puts the bottom edge of the count between 137 and 147,
  // inside the picture and close to its lower edge.
  EXPECT_GT(count.maxY(), pictureBottom - 10);
  EXPECT_NEAR(tile->topInfinityView()->frame().height(), pictureBottom, 0.01);
  EXPECT_NEAR(tile->bootomView()->frame().height(), 53, 0.01);
}

TEST(ContentTileRatios, FourTablesBySizeClass) {
  struct Row {
    int64_t type;
    double bigWith, smallWith, bigWithout, smallWithout;
  };
  // Types 4, 5, 9, 0 and -1 share the same four values, which serve as the default; 1, 2, 3, 6 and
  // 7 depart from it in at least one column. 304/375 and 152/187 look alike, about 0.811 and
  // 0.813, but the exact comparison keeps them apart.
  const Row rows[] = {
      {1, 302.0 / 375, 152.0 / 187, 140.0 / 375, 212.0 / 375},
      {2, 257.0 / 375, 352.0 / 375, 210.0 / 375, 252.0 / 375},
      {3, 358.0 / 375, 358.0 / 375, 252.0 / 375, 252.0 / 375},
      {4, 257.0 / 375, 152.0 / 187, 210.0 / 375, 212.0 / 375},
      {5, 257.0 / 375, 152.0 / 187, 210.0 / 375, 212.0 / 375},
      {6, 257.0 / 375, 304.0 / 375, 210.0 / 375, 212.0 / 375},
      {7, 257.0 / 375, 304.0 / 375, 210.0 / 375, 212.0 / 375},
      {9, 257.0 / 375, 152.0 / 187, 210.0 / 375, 212.0 / 375},
      {0, 257.0 / 375, 152.0 / 187, 210.0 / 375, 212.0 / 375},
      {-1, 257.0 / 375, 152.0 / 187, 210.0 / 375, 212.0 / 375},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_DOUBLE_EQ(Tile::brandBigTypeCellScaleWithBootomViewWithTypicType(r.type), r.bigWith);
    EXPECT_DOUBLE_EQ(Tile::brandSmallTypeCellScaleWithBootomViewWithTypicType(r.type), r.smallWith);
    EXPECT_DOUBLE_EQ(Tile::brandBigTypeCellScaleWithOutBootomViewWithTypicType(r.type),
                     r.bigWithout);
    EXPECT_DOUBLE_EQ(Tile::brandSmallTypeCellScaleWithOutBootomViewWithTypicType(r.type),
                     r.smallWithout);
  }
}

TEST_F(ContentTileTest, SpecialTileShowsTitleAndIconWithItsPlaceholder) {
  auto cell = RQVideoSpecialCell::loadFromNib();
  // The font is set when the tile is loaded, so it is checked before there is a record.
  EXPECT_EQ(cell->nameLabel()->font(), PXMFont::shareFont().selectionGameGroupTitleFont());
  auto entry = PXMSlideShowListModel::fromJson(json{{"title", "全景大片"}, {"img", ""}});
  cell->setModel(entry);
  // The tile keeps the very entry it was given, not a copy.
  EXPECT_EQ(cell->model(), entry);
  EXPECT_EQ(cell->nameLabel()->text(), "全景大片");
  EXPECT_EQ(cell->iconView()->image(), kit::Image::named("selectionHolder"));
  // If the placeholder could not be found, both sides of the comparison above might be null and
  // still match; this shows that a real image is there.
  ASSERT_NE(cell->iconView()->image(), nullptr);
}

}  // namespace
