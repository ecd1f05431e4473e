// The tile gallery against the sandbox: every tile kind at both widths, the special tiles, the
// section headers with and without "更多", the banner header and the poster tiles, with their
// taps; and a picture of each part.

#include "catalogue/PXMTileGalleryController.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/base/PXMScreenRegistry.h"
#include "app/controls/BDWInfinityView.h"
#include "app/controls/ImageAndTitleButton.h"
#include "catalogue/PXMBrandSessionHeaderView.h"
#include "catalogue/PXMVideoDetailController.h"
#include "catalogue/RQBrandCollectionViewCell.h"
#include "catalogue/RQVideoHomeHeaderView.h"
#include "catalogue/RQVideoSpecialCell.h"
#include "catalogue/RQVideoVerticalListCell.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "records/RQTopicModel.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using Gallery = PXMTileGalleryController;
using Kind = Gallery::SectionKind;

class TileGalleryTest : public test_support::FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    if (HasFatalFailure()) return;
    startDataSandbox();
  }
  void TearDown() override {
    closeScreens();
    gallery_.reset();
    FeatureScreenTest::TearDown();
  }

  // Opens the gallery by name, as `--open` does, and waits for its records and pictures.
  Gallery& open(PXMScreenArgs args = {}) {
    gallery_ = madeAs<Gallery>("PXMTileGalleryController", args);
    EXPECT_NE(gallery_, nullptr);
    show(std::make_shared<kit::NavigationController>(gallery_));
    EXPECT_TRUE(
        driver().runUntil([&] { return gallery_->collectionView()->numberOfSections() > 3; }));
    // The loading shade fades out.
    driver().advance(1);
    EXPECT_FALSE(driver().containsText("正在加载..."));
    settle();
    return *gallery_;
  }
  // Lets the pictures that the cells on screen asked for arrive.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      driver().pump();
      driver().runUntil([] { return kit::RemoteImageLoader::shared().pendingCount() == 0; }, 10);
      kit::testing::mainQueueBarrier();
    }
    driver().pump();
  }
  std::vector<RQBrandCollectionViewCell*> tiles() {
    return driver().findViews<RQBrandCollectionViewCell>();
  }
  int sectionOfType(int64_t type) {
    auto* view = gallery_->collectionView();
    for (int s = 0; s < view->numberOfSections(); ++s)
      if (auto topic = gallery_->topicOfSection(s); topic && topic->type() == type) return s;
    return -1;
  }
  std::shared_ptr<Gallery> gallery_;
};

TEST_F(TileGalleryTest, ShowsEverySectionOfTheSandboxInOrder) {
  Gallery& gallery = open();
  EXPECT_EQ(gallery.title(), "内容卡片");
  auto requests = requestsOf("topic/index_topics");
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].params);
  EXPECT_EQ((*requests[0].params)["page_type"], 1);

  kit::CollectionView* view = gallery.collectionView();
  ASSERT_EQ(view->numberOfSections(), 11);  // banner, specials, eight home sections, posters
  EXPECT_EQ(gallery.kindOfSection(0), Kind::Banner);
  EXPECT_EQ(gallery.kindOfSection(1), Kind::Specials);
  EXPECT_EQ(gallery.kindOfSection(10), Kind::Posters);
  std::vector<int64_t> types;
  for (int s = 2; s < 10; ++s) {
    EXPECT_EQ(gallery.kindOfSection(s), Kind::Topic);
    types.push_back(gallery.topicOfSection(s)->type());
  }
  EXPECT_EQ(types, (std::vector<int64_t>{1, 2, 4, 5, 6, 7, 1, 4}));
  // A home section shows its first record at full width and then every record at half width.
  EXPECT_EQ(view->numberOfItems(2), 5);  // four videos
  EXPECT_EQ(view->numberOfItems(4), 2);  // one link
  double w = view->bounds().width();
  auto full = view->layoutAttributesForItem(kit::IndexPath::forItem(0, 2));
  auto half = view->layoutAttributesForItem(kit::IndexPath::forItem(1, 2));
  ASSERT_TRUE(full && half);
  EXPECT_NEAR(full->frame.width(), w - 0.25, 1e-6);
  EXPECT_NEAR(full->frame.height(), (w - 0.25) * 302 / 375, 1e-6);
  EXPECT_NEAR(half->frame.width(), (w - 1) / 2 - 0.25, 1e-6);
  EXPECT_NEAR(half->frame.height(), ((w - 1) / 2 - 0.25) * 304 / 375, 1e-6);
  // A record with its own proportion (the link's 3.2) sizes its full-width tile by it.
  auto link = view->layoutAttributesForItem(kit::IndexPath::forItem(0, 4));
  ASSERT_TRUE(link);
  EXPECT_NEAR(link->frame.height(), (w - 0.25) / 3.2, 1e-6);
  auto banner = view->layoutAttributesForSupplementaryElement(
      kit::kCollectionElementKindSectionHeader, kit::IndexPath::forItem(0, 0));
  ASSERT_TRUE(banner);
  EXPECT_NEAR(banner->frame.height(), w * 167 / 375, 1e-6);
}

TEST_F(TileGalleryTest, EachPartShowsItsContentAndIsPictured) {
  Gallery& gallery = open();
  kit::CollectionView* view = gallery.collectionView();
  std::set<std::pair<int64_t, int64_t>> seenTiles;  // (section type, cell type)
  bool sawMore = false, sawNoMore = false, sawBrandCount = false;
  for (int s = 0; s < view->numberOfSections(); ++s) {
    gallery.scrollToSection(s);
    settle();
    for (auto* tile : tiles())
      if (driver().isVisible(tile)) seenTiles.insert({tile->topicType(), tile->cellType()});
    for (auto* header : driver().findViews<PXMBrandSessionHeaderView>()) {
      if (auto* topic = std::any_cast<std::shared_ptr<RQTopicModel>>(&header->model())) {
        bool more = !header->moreButton()->isHidden();
        EXPECT_EQ(more, (*topic)->show_more() == 1) << header->groupTitleLabel()->text();
        (more ? sawMore : sawNoMore) = true;
      }
    }
    sawBrandCount = sawBrandCount || driver().containsText("36部");
    kit::testing::writeScreenSnapshot(*window_, "tile_gallery_" + std::to_string(s));
  }
  for (int64_t type : {1, 2, 4, 5, 6, 7})
    for (int64_t cellType : {1, 2})
      EXPECT_TRUE(seenTiles.count({type, cellType})) << "type " << type << " cell " << cellType;
  EXPECT_TRUE(sawMore);
  EXPECT_TRUE(sawNoMore);  // "活动" has show_more 0
  EXPECT_TRUE(sawBrandCount);

  // The specials' header is a title without "更多"; the posters are three to a row.
  gallery.scrollToSection(1);
  settle();
  EXPECT_TRUE(driver().containsText("推荐专题"));
  EXPECT_FALSE(driver().findViews<RQVideoSpecialCell>().empty());
  gallery.scrollToSection(10);
  settle();
  auto posters = driver().findViews<RQVideoVerticalListCell>();
  ASSERT_GE(posters.size(), 3u);
  EXPECT_NEAR(posters[0]->frame().width(), view->bounds().width() / 3 - 0.01, 1e-6);
  // Pictures arrived from the sandbox: no poster on screen shows its placeholder any more.
  for (auto* poster : posters) {
    if (driver().isVisible(poster)) {
      EXPECT_NE(poster->imageView()->image(), kit::Image::named("videoPort"));
    }
  }
}

TEST_F(TileGalleryTest, TapsNameTheirRecordOrRouteTheBanner) {
  Gallery& gallery = open();
  kit::CollectionView* view = gallery.collectionView();
  int videos = sectionOfType(RQTopicModel::kTypeVideos);
  gallery.scrollToSection(videos);
  settle();
  auto cell = std::dynamic_pointer_cast<RQBrandCollectionViewCell>(
      view->cellForItem(kit::IndexPath::forItem(0, videos)));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(driver().tap(cell->topInfinityView()));
  EXPECT_TRUE(driver().containsText("视频：航拍张家界：云海奇峰360°全景（分区类型 1）"));
  driver().advance(2);

  ASSERT_TRUE(driver().tapText("更多"));
  EXPECT_TRUE(driver().containsText("更多：全景大片（页面类型 1）"));
  driver().advance(2);

  gallery.scrollToSection(0);
  settle();
  auto* header = driver().findView<RQVideoHomeHeaderView>();
  ASSERT_NE(header, nullptr);
  // The banner moves on by itself every 3 seconds.
  EXPECT_EQ(header->roundView()->currentIndex(), 0);
  driver().advance(3.5);
  EXPECT_EQ(header->roundView()->currentIndex(), 1);
  driver().advance(3);
  EXPECT_EQ(header->roundView()->currentIndex(), 2);
  driver().advance(3);
  ASSERT_EQ(header->roundView()->currentIndex(), 0);
  // The first banner names video 12: the routing opens its detail page by name.
  ASSERT_TRUE(driver().tap(header->roundView()));
  kit::NavigationController* navigation = gallery.navigationController();
  ASSERT_NE(navigation, nullptr);
  auto* detail = topAs<PXMVideoDetailController>(*navigation);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->video_id(), "12");
  ASSERT_NE(detail->slideModel(), nullptr);
  EXPECT_TRUE(driver().runUntil([&] { return !detail->isLoading(); }, 10));
}

TEST_F(TileGalleryTest, OpensAtTheSectionItIsAskedFor) {
  PXMScreenArgs args;
  args.values[Gallery::kArgSection] = 5;
  Gallery& gallery = open(args);
  auto header = gallery.collectionView()->layoutAttributesForSupplementaryElement(
      kit::kCollectionElementKindSectionHeader, kit::IndexPath::forItem(0, 5));
  ASSERT_TRUE(header);
  EXPECT_NEAR(gallery.collectionView()->contentOffset().y,
              header->frame.minY() - gallery.collectionView()->contentInset().top, 0.5);
  EXPECT_TRUE(driver().containsText("精选专题"));
}

}  // namespace
