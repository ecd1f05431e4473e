// The photo preview opened from the editor's strip: opening on a photo without scrolling,
// paging, deleting (the editor told once, with the index the photo had), closing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "community/PXMDeleteImgView.h"
#include "community/PXMImageViewCell.h"
#include "community/PXMSharePhotoList.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Label.h"
#include "tests/community/PostEditorSupport.h"

namespace community_test {
namespace {

class PhotoPreviewTest : public PostEditorTest {
 protected:
  void SetUp() override {
    PostEditorTest::SetUp();
    if (HasFatalFailure()) return;
    openEditor();
    pick({{"", kPng}, {kSpring, kSameName}, {kSummer, kSameName}});
    ASSERT_TRUE(waitForStrip(3));
  }
  // Taps strip item `index` and answers the preview it opened.
  PXMDeleteImgView* open(size_t index) {
    auto cells = introRow()->collectionView()->visibleCells();
    std::sort(cells.begin(), cells.end(),
              [](auto& a, auto& b) { return a->frame().origin.x < b->frame().origin.x; });
    EXPECT_LT(index, cells.size());
    if (index >= cells.size() || !driver().tap(cells[index].get())) return nullptr;
    settleTransition();
    return driver().findView<PXMDeleteImgView>();
  }
  // The picture on screen: the page under the middle of the screen.
  PXMSharePhoto photoOnScreen(PXMDeleteImgView& preview) {
    for (auto* cell : driver().findViews<PXMImageViewCell>())
      if (auto rect = driver().visibleRect(cell);
          rect && rect->minX() <= 187 && rect->maxX() >= 187)
        return cell->dataSource().value_or(PXMSharePhoto{});
    (void)preview;
    return {};
  }
  bool waitForPreviewImage(PXMDeleteImgView& preview) {
    return driver().runUntil(
        [&] {
          for (auto* cell : driver().findViews<PXMImageViewCell>())
            if (cell->imageView()->image() && photoOnScreen(preview) == cell->dataSource())
              return true;
          return false;
        },
        30);
  }
};

TEST_F(PhotoPreviewTest, OpensOnTheTappedPhotoWithoutScrolling) {
  const auto photos = editor_->photos()->entries();
  auto* preview = open(2);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->numberLabel()->text(), "3/3");
  EXPECT_DOUBLE_EQ(preview->collectionView()->contentOffset().x, 2 * (375 + 20));
  EXPECT_EQ(photoOnScreen(*preview), photos[2]);
  EXPECT_FALSE(introRow()->collectionView()->isUserInteractionEnabled()) << "the strip waits";
  // Paging back: the counter follows once the pager rests.
  driver().drag({40, 400}, {300, 400}, 0.3);
  EXPECT_EQ(preview->numberLabel()->text(), "3/3") << "not before the pager rests";
  driver().advance(1.5);
  EXPECT_EQ(preview->numberLabel()->text(), "2/3");
  EXPECT_EQ(photoOnScreen(*preview), photos[1]);
  ASSERT_TRUE(waitForPreviewImage(*preview));
  kit::testing::writeScreenSnapshot(*window_, "post-editor-preview");

  // The close button deletes nothing and gives the strip its taps back.
  ASSERT_TRUE(driver().tap(preview->closeButton()));
  settleTransition();
  EXPECT_EQ(driver().findView<PXMDeleteImgView>(), nullptr);
  EXPECT_EQ(editor_->photos()->count(), 3u);
  EXPECT_TRUE(introRow()->collectionView()->isUserInteractionEnabled());
}

TEST_F(PhotoPreviewTest, DeletingTellsTheEditorOnceAndShowsTheNextPhoto) {
  const auto photos = editor_->photos()->entries();
  ASSERT_TRUE(waitForPhotoFiles());
  auto* preview = open(1);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->numberLabel()->text(), "2/3");
  ASSERT_TRUE(driver().tap(preview->delButton()));
  settleTransition();
  // The middle photo left the editor's list and its upload list.
  ASSERT_EQ(editor_->photos()->count(), 2u);
  EXPECT_EQ(editor_->photos()->at(0), photos[0]);
  EXPECT_EQ(editor_->photos()->at(1), photos[2]);
  EXPECT_EQ(editor_->imgURLs().size(), 2u);
  // The one that followed it takes its place, shown and counted; deleting again removes it.
  EXPECT_EQ(preview->numberLabel()->text(), "2/2");
  EXPECT_EQ(photoOnScreen(*preview), photos[2]);
  ASSERT_TRUE(driver().tap(preview->delButton()));
  settleTransition();
  EXPECT_EQ(preview->numberLabel()->text(), "1/1");
  EXPECT_EQ(photoOnScreen(*preview), photos[0]);
  ASSERT_EQ(editor_->photos()->count(), 1u);
  EXPECT_EQ(editor_->photos()->at(0), photos[0]);

  // The only photo: the preview slides away and the strip takes taps again.
  ASSERT_TRUE(driver().tap(preview->delButton()));
  driver().advance(PXMDeleteImgView::kShowDuration + 0.2);
  EXPECT_EQ(driver().findView<PXMDeleteImgView>(), nullptr);
  EXPECT_TRUE(editor_->photos()->empty());
  EXPECT_TRUE(editor_->imgURLs().empty());
  EXPECT_TRUE(introRow()->collectionView()->isUserInteractionEnabled());
}

// The view on its own: each deletion reports the index the photo had, once.
TEST_F(PhotoPreviewTest, EachDeletionIsReportedOnceWithItsIndex) {
  auto preview = std::make_shared<PXMDeleteImgView>(kit::Rect{0, 0, 375, 667});
  preview->setCurrentPage(2);
  preview->setImageArray(editor_->photos()->entries());
  std::vector<size_t> deleted;
  int closed = 0;
  preview->setDeleteImgeBlock([&](size_t index) { deleted.push_back(index); });
  preview->setCloseBlock([&] { ++closed; });
  preview->show(false);
  driver().pump();
  EXPECT_EQ(preview->numberLabel()->text(), "3/3");
  for (int i = 0; i < 3; ++i) preview->photoDeleteImage();
  driver().advance(PXMDeleteImgView::kShowDuration + 0.2);
  EXPECT_EQ(deleted, (std::vector<size_t>{2, 1, 0}));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(preview->superview(), nullptr);
}

}  // namespace
}  // namespace community_test
