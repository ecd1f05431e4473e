// The header of the topic and brand pages: the follow block's texts for a brand and a custom
// topic, the follow button's report, the carousel's switches by item count and the banner
// tap's element from the whole item list.

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controls/BDWInfinityView.h"
#include "app/controls/BDWPageControl.h"
#include "app/controls/RQVerticalLabel.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"
#include "records/PXMSlideShowListModel.h"
#include "tests/support/FeatureScreenTest.h"
#include "topics/RQAttenttionView.h"
#include "topics/RQThemeHeaderView.h"
#include "topics/RQTopicBrandHomePageModel.h"
#include "topics/RQTopicCustomHomePageModel.h"

namespace {

using nlohmann::json;

// Builds a head in which only the follower count varies, so the other figures and the description
// read the same in each text. The play count 1250300 is 125.03 ten-thousands and reads "125.0万"
// with one decimal.
std::shared_ptr<RQTopicBrandHomePageModel> brandHead(int64_t followers) {
  return RQTopicBrandHomePageModel::fromJson({{"follow_count", followers},
                                              {"play_count", "1250300"},
                                              {"item_count", 36},
                                              {"description", "专注轻量化头显。"}});
}
// Slides differ by id alone, so the tests tell them apart by pointer.
std::shared_ptr<PXMSlideShowListModel> slide(const std::string& id) {
  return PXMSlideShowListModel::fromJson({{"id", id}, {"img", "landHolder"}, {"type", "1"}});
}

class RQThemeHeaderViewTest : public test_support::FeatureScreenTest {
 protected:
  // A header of brand type `type` on screen, 375 wide.
  RQThemeHeaderView& header(int64_t type) {
    // Type 5 gets the lower block: 211 + 86 = 297 points in all, against 211 + 120 = 331 for the
    // other type used here. The frame is exactly banner plus block, which the height checks rely
    // on.
    const double block = type == 5 ? 86 : 120;
    header_ = kit::make<RQThemeHeaderView>(kit::Rect{0, 0, 375, 211 + block});
    header_->setBrandType(type);
    auto page = std::make_shared<kit::ViewController>();
    show(page);
    // The header joins a page already on screen and the pump lays it out; the taps and frame
    // checks need both.
    page->view()->addSubview(header_);
    driver().pump();
    return *header_;
  }
  std::string introduction() const {
    return header_->attentView()->introduceLabel()->attributedText().string();
  }

  // Keeps the header alive behind the reference that header() returns. introduction() reads it, so
  // header() has to run first.
  std::shared_ptr<RQThemeHeaderView> header_;
};

TEST_F(RQThemeHeaderViewTest, TheBrandFiguresFollowTheButtonAndTheTapReportsTheShownState) {
  RQThemeHeaderView& h = header(1);
  // 9999 is one below the point where a figure switches to "万", so a single follow also shows the
  // change of format.
  auto head = brandHead(9999);
  h.setModel(head);
  EXPECT_EQ(introduction(), "关注:9999  播放量:125.0万  视频:36\n专注轻量化头显。");
  const kit::AttributedString text = h.attentView()->introduceLabel()->attributedText();
  ASSERT_TRUE(text.attributesAt(0).paragraphStyle);
  EXPECT_EQ(text.attributesAt(0).paragraphStyle->paragraphSpacing, 6);
  EXPECT_EQ(text.attributesAt(0).paragraphStyle->lineBreakMode, kit::LineBreakMode::TruncateTail);
  EXPECT_EQ(text.attributesAt(0).foregroundColor, kit::Color::white(127.0 / 255, 1));

  // Following adds one to the shown figure: 9999 + 1 = 10000, which reads "1.0万".
  h.setAttenttion(true);
  EXPECT_TRUE(h.isAttenttion());
  EXPECT_EQ(introduction(), "关注:1.0万  播放量:125.0万  视频:36\n专注轻量化头显。");
  // Back to not following, because the tap below is expected to report false.
  h.setAttenttion(false);

  // The tap reports the state shown at the tap; the button waits for the page.
  std::vector<bool> reported;
  std::shared_ptr<RQTopicCustomHomePageModel> reportedModel;
  h.setHandleAttentClickBlock([&](const auto& model, bool following) {
    reportedModel = model;
    reported.push_back(following);
  });
  ASSERT_TRUE(driver().tap(h.attentView()->attentButton()));
  EXPECT_EQ(reported, std::vector<bool>{false});
  // Pointers are compared: the block must receive the very object given to setModel.
  EXPECT_EQ(reportedModel, head);
  EXPECT_FALSE(h.attentView()->attentButton()->isSelected());
  EXPECT_FALSE(h.attentView()->logImageView()->isHidden());
  // The block is 120/375 of the width under a 211/375 banner.
  EXPECT_NEAR(h.attentView()->frame().height(), 120, 1e-6);
  EXPECT_NEAR(h.unlimitedPalyView()->frame().height(), 211, 1e-6);
}

TEST_F(RQThemeHeaderViewTest, ACustomTopicShowsTheBadgeAndIgnoresFollowStates) {
  RQThemeHeaderView& h = header(5);
  h.setModel(RQTopicCustomHomePageModel::fromJson({{"description", "不出门也能看遍名山大川。"}}));
  EXPECT_EQ(introduction(), " 导语  不出门也能看遍名山大川。");
  const kit::AttributedString text = h.attentView()->introduceLabel()->attributedText();
  // Character 0 is the space before the badge's words, so index 1 lies inside the badge and the
  // last index inside the description.
  EXPECT_EQ(text.attributesAt(1).backgroundColor, kit::Color::orange());
  EXPECT_EQ(text.attributesAt(1).foregroundColor, kit::Color::whiteColor());
  EXPECT_EQ(text.attributesAt(text.length() - 1).backgroundColor, kit::Color::clear());
  h.setAttenttion(true);
  EXPECT_FALSE(h.isAttenttion());
  EXPECT_TRUE(h.attentView()->attentButton()->isHidden());
  EXPECT_TRUE(h.attentView()->logImageView()->isHidden());
  EXPECT_NEAR(h.attentView()->frame().height(), 86, 1e-6);
  // The text starts at the left edge of the block.
  EXPECT_NEAR(h.attentView()->introduceLabel()->frame().minX(), 11.02, 1e-6);
}

TEST_F(RQThemeHeaderViewTest, TheCarouselLoopsScrollsAndShowsDotsOnlyFromTwoItems) {
  RQThemeHeaderView& h = header(1);
  struct Case {
    int items;
    bool moves;
  };
  // The same header takes one item and then two, so the second pass also proves that scrolling and
  // dots come back after being switched off.
  for (const Case c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.items);
    std::vector<std::shared_ptr<PXMSlideShowListModel>> slides;
    for (int i = 0; i < c.items; ++i) slides.push_back(slide(std::to_string(i)));
    h.setSlideshows(slides);
    BDWInfinityView* carousel = h.unlimitedPalyView();
    EXPECT_EQ(carousel->scrollView()->isScrollEnabled(), c.moves);
    EXPECT_EQ(carousel->pageControl()->isHidden(), !c.moves);
    const int64_t before = carousel->currentIndex();
    bool moved = false;
    // Waits up to 20 × 0.5 = 10 seconds but stops at the first move: left running, two items could
    // turn back to the starting index and look unmoved.
    for (int step = 0; step < 20 && !moved; ++step) {
      driver().advance(0.5);
      moved = carousel->currentIndex() != before;
    }
    EXPECT_EQ(moved, c.moves) << "the carousel moves on by itself every 3 seconds";
  }
}

TEST_F(RQThemeHeaderViewTest, AMixedListShowsOnlySlidesButATapReportsTheFullListsElement) {
  RQThemeHeaderView& h = header(1);
  auto first = slide("1");
  auto second = slide("2");
  // The index a tap reports counts the pictures, while the element is looked up in this full list
  // of three. Picture 0 is therefore paired with the string, and index 1 with the first slide.
  h.setModelsArray({std::any(std::string("不是轮播")), std::any(first), std::any(second)});
  EXPECT_EQ(h.unlimitedPalyView()->dataSource().size(), 2u);
  std::vector<int64_t> indexes;
  std::vector<std::any> items;
  h.setHandleRoundItemClickBlock([&](const std::any& item, int64_t index) {
    items.push_back(item);
    indexes.push_back(index);
  });
  // The first picture shown is the second element.
  ASSERT_TRUE(driver().tap(h.unlimitedPalyView()->currentImageView()));
  ASSERT_EQ(indexes, std::vector<int64_t>{0});
  // The pointer form of any_cast gives null for a wrong type, so this states that a string came
  // back. The value form used further down would throw instead.
  EXPECT_NE(std::any_cast<std::string>(&items[0]), nullptr);
  h.cycleScrollViewDidSelectItemAtIndex(1);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(std::any_cast<std::shared_ptr<PXMSlideShowListModel>>(items[1]), first);
  // Past the list: nothing.
  h.cycleScrollViewDidSelectItemAtIndex(3);
  EXPECT_EQ(items.size(), 2u);
}

}  // namespace
