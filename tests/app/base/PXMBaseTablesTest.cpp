/*
 * Checks what lists without content show: the table's loading animation and reload picture, the
 * tap that asks its owner to load again, and the collection that stays blank. It also measures the
 * empty comment row and opens a table screen to check its back button and bar. The table and
 * collection tests draw on one shared row source that starts at zero, so a table builds its empty
 * state in the pump that follows its joining the window. Later changes to the loading flag or the
 * row count are followed by a reload and another pump before the test looks again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseCollectionView.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseTableView.h"
#include "app/base/PXMBaseTableViewController.h"
#include "app/base/PXMEmptyTableViewCell.h"
#include "app/base/UINavigationBar+Extension.h"
#include "kit/core/Object.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using test_support::FeatureScreenTest;

// A list's rows and items, none until a test adds some.
struct Rows : kit::Object, kit::TableViewDataSource, kit::CollectionViewDataSource {
  // Both data sources answer with this one number. The first test raises it to 3 and reloads,
  // which is what ends the empty state there.
  int count = 0;
  int numberOfRows(kit::TableView*, int) override { return count; }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath ip) override {
    // The identifier has to match the one addTable registers; the collection's "item" is
    // registered in its own test.
    return table->dequeueReusableCell("row", ip);
  }
  int numberOfItems(kit::CollectionView*, int) override { return count; }
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* list,
                                                       kit::IndexPath ip) override {
    return list->dequeueReusableCell("item", ip);
  }
};

// Owners of a table: one that reloads on the empty state's tap, one that does not answer it.
struct ReloadingOwner : kit::Object, PXMBaseTableViewDelegate {
  // Keeps the sender of each call, so a test can check how often it was asked and by which table.
  // The pointers are only compared and own nothing.
  std::vector<PXMBaseTableView*> clicks;
  void baseTableViewRefreshClick(PXMBaseTableView* table) override { clicks.push_back(table); }
};
// Inherits the operation without overriding it, so a tap ends in the base's own version.
struct SilentOwner : kit::Object, PXMBaseTableViewDelegate {};

class PXMBaseTablesTest : public FeatureScreenTest {
 protected:
  // Takes a table already made, so that a test can set its state before it is first shown. Cell
  // class and source are in place before the table joins the window, and the closing pump lets the
  // empty state be built before the caller looks.
  std::shared_ptr<PXMBaseTableView> addTable(std::shared_ptr<PXMBaseTableView> table) {
    table->setFrame({0, 64, 375, 603});
    table->registerClass([](const std::string&) { return kit::make<kit::TableViewCell>(); }, "row");
    table->setDataSource(&rows_);
    // As list screens have them: no separators under the rows, on the screens' grey.
    table->setTableFooterView(kit::make<kit::View>());
    table->setBackgroundColor(kit::Color::rgb(239, 239, 239));
    window_->addSubview(table);
    driver().pump();
    return table;
  }
  std::shared_ptr<PXMBaseTableView> addTable() { return addTable(kit::make<PXMBaseTableView>()); }

  Rows rows_;
};

// Walks one table through three states in order: loading, idle without rows, and filled. Each
// state starts from what the previous one left on screen.
TEST_F(PXMBaseTablesTest, EmptyTableShowsTheLoadingAnimationWhileLoadingThenTheReloadPicture) {
  auto table = kit::make<PXMBaseTableView>();
  // Set before addTable, whose pump builds the empty state; that first build therefore already
  // holds the animation.
  table->setLoading(true);
  addTable(table);
  ASSERT_NE(table->emptyDataSetView(), nullptr);
  ASSERT_NE(table->emptyView(), nullptr);
  EXPECT_TRUE(table->emptyView()->isDescendantOf(table->emptyDataSetView()));
  EXPECT_EQ(table->emptyView()->bounds().size, (kit::Size{375, 300}));
  // Centred in the list.
  EXPECT_EQ(table->emptyView()->frame().center(), table->emptyDataSetView()->bounds().center());

  auto* animation = driver().findView<kit::ImageView>();
  ASSERT_NE(animation, nullptr);
  EXPECT_TRUE(animation->isDescendantOf(table->emptyView().get()));
  // A 150-point square centred in the 375 by 300 empty view: (375 - 150) / 2 = 112.5 across and
  // (300 - 150) / 2 = 75 down.
  EXPECT_EQ(animation->frame(), (kit::Rect{112.5, 75, 150, 150}));
  EXPECT_TRUE(animation->isAnimating());
  // Two pictures share the 0.3 seconds, 0.15 each, so advancing by 0.15 below lands on the second
  // one.
  EXPECT_DOUBLE_EQ(animation->animationDuration(), 0.3);
  EXPECT_EQ(animation->animationRepeatCount(), 0);
  ASSERT_EQ(animation->animationImages().size(), 2u);
  EXPECT_EQ(animation->animationImages()[0], kit::Image::named("loading1"));
  EXPECT_EQ(animation->animationImages()[1], kit::Image::named("loading2"));
  driver().advance(0.15);
  EXPECT_EQ(animation->displayedImage(), kit::Image::named("loading2"));
  // Five seconds is more than sixteen rounds of 0.3, so an animation with a finite small repeat
  // count would have stopped by now.
  driver().advance(5);
  EXPECT_TRUE(animation->isAnimating()) << "repeats without end";
  kit::testing::writeSnapshot(*window_, "pxm-base-table-empty-loading");

  // Loading stops: the next build of the empty state shows the reload picture.
  table->setLoading(false);
  // Holding on to the old view keeps its address from being used again, so the comparison below
  // can tell a new view from the old one.
  auto kept = table->emptyView();
  table->reloadData();
  driver().pump();
  EXPECT_NE(table->emptyView(), kept) << "built anew";
  // Looks for an image view that is still animating, so a still picture elsewhere in the window
  // does not fail the check.
  EXPECT_EQ(driver().findView<kit::ImageView>([](kit::ImageView& v) { return v.isAnimating(); }),
            nullptr);
  auto* button = driver().findView<kit::Button>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->imageForState(kit::ControlState::Normal), kit::Image::named("noEnshrine"));
  // The same centred square the animation had, so the picture does not jump when loading ends.
  EXPECT_EQ(button->frame(), (kit::Rect{112.5, 75, 150, 150}));
  kit::testing::writeSnapshot(*window_, "pxm-base-table-empty-idle");

  // Rows arrive: the empty state goes.
  rows_.count = 3;
  table->reloadData();
  driver().pump();
  // The container itself is gone, not merely hidden or emptied.
  EXPECT_EQ(table->emptyDataSetView(), nullptr);
  EXPECT_EQ(driver().findView<kit::Button>(), nullptr);
}

// The reload picture asks the owner once per tap, and only an owner that answers.
TEST_F(PXMBaseTablesTest, TappingTheReloadPictureAsksTheOwnerToLoadAgain) {
  auto reloading = std::make_shared<ReloadingOwner>();
  auto silent = std::make_shared<SilentOwner>();
  auto gone = std::make_shared<ReloadingOwner>();
  struct Case {
    const char* name;
    // Weak, so that the table of cases does not keep an owner alive; otherwise resetting `gone`
    // below would not end it.
    kit::Weak<PXMBaseTableViewDelegate> owner;
    size_t clicks;
  } cases[] = {
      {"no owner", nullptr, 0},
      {"owner without the operation", silent.get(), 0},
      {"owner gone", gone.get(), 0},
      {"owner that reloads", reloading.get(), 1},
  };
  // Ends the third case's owner after its weak reference was taken and before the loop, so that
  // table is given a reference to an owner that no longer exists.
  gone.reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = addTable();
    table->setBaseDelegate(c.owner);
    auto* button = driver().findView<kit::Button>();
    ASSERT_NE(button, nullptr);
    // All four cases count on this one owner, so earlier clicks are dropped to leave only those of
    // the coming tap.
    reloading->clicks.clear();
    // The button takes the tap whoever the owner is; only the call that follows depends on the
    // owner.
    EXPECT_TRUE(driver().tap(button));
    EXPECT_EQ(reloading->clicks.size(), c.clicks);
    if (c.clicks) {
      EXPECT_EQ(reloading->clicks[0], table.get());
    }
    // Takes this case's button out of the window, so that the next search finds the button of the
    // next table.
    table->removeFromSuperview();
  }
}

// Covers the three ways of construction: without arguments, with a frame, and with a frame and a
// style. A constructor that skipped the shared setup would leave the source or delegate unset.
TEST_F(PXMBaseTablesTest, EveryWayOfMakingATableGivesItsEmptyState) {
  std::vector<std::shared_ptr<PXMBaseTableView>> tables = {
      kit::make<PXMBaseTableView>(),
      kit::make<PXMBaseTableView>(kit::Rect{0, 0, 375, 500}),
      kit::make<PXMBaseTableView>(kit::Rect{0, 0, 375, 500}, kit::TableViewStyle::Grouped),
  };
  for (auto& table : tables) {
    // The table serves as its own source and delegate. The casts pick the matching base part of
    // the object, which is what the getters return.
    EXPECT_EQ(table->emptyDataSetSource(), static_cast<kit::EmptyDataSetSource*>(table.get()));
    EXPECT_EQ(table->emptyDataSetDelegate(), static_cast<kit::EmptyDataSetDelegate*>(table.get()));
    addTable(table);
    EXPECT_NE(table->emptyView(), nullptr);
    table->removeFromSuperview();
  }
}

// Unlike the table, the collection draws no picture, title or animation of its own when empty,
// even with each of them set and the loading flag on.
TEST_F(PXMBaseTablesTest, EmptyCollectionShowsNothingWhateverItHolds) {
  auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
  for (auto grid : {kit::make<PXMBaseCollectionView>(kit::Rect{0, 64, 375, 603}, layout),
                    kit::make<PXMBaseCollectionView>()}) {
    // The second grid is made without a frame; giving both the same one puts them under equal
    // conditions.
    grid->setFrame({0, 64, 375, 603});
    grid->registerClass([](const std::string&) { return kit::make<kit::CollectionViewCell>(); },
                        "item");
    grid->setDataSource(&rows_);
    grid->setEmptyImage(kit::Image::named("noEnshrine"));
    grid->setEmptyTitle("暂无内容");
    grid->setEmptySubTitle("点击重新加载");
    grid->setLoading(true);
    auto owner = std::make_shared<ReloadingOwner>();
    grid->setBaseDelegate(owner.get());
    window_->addSubview(grid);
    driver().pump();
    // The source is in place, so the blank below does not come from a missing one.
    EXPECT_EQ(grid->emptyDataSetSource(), static_cast<kit::EmptyDataSetSource*>(grid.get()));
    EXPECT_EQ(grid->baseDelegate(), owner.get());
    EXPECT_EQ(driver().findView<kit::ImageView>(), nullptr);
    EXPECT_EQ(driver().findView<kit::Label>(), nullptr);
    EXPECT_FALSE(driver().containsText("暂无内容"));
    grid->removeFromSuperview();
  }
}

// The height is 0.48 of the width: 320 gives 153.6, 375 gives 180 and 414 gives 198.72. The
// screen's height plays no part.
TEST_F(PXMBaseTablesTest, EmptyCommentRowIsAFixedShareOfTheScreenWidthWithAHalfPointLine) {
  struct Case {
    double width, height, rowHeight;
  } cases[] = {{320, 568, 153.6}, {375, 667, 180}, {414, 736, 198.72}};
  for (const Case& c : cases) {
    kit::Screen::main().configure({c.width, c.height}, 2);
    EXPECT_NEAR(PXMEmptyTableViewCell::rowHeight(), c.rowHeight, 1e-9) << c.width;
  }
  // The main screen is shared and the loop leaves it 414 wide. Without this the cell below would
  // be 198.72 high instead of 180.
  kit::Screen::main().configure({375, 667}, 2);

  auto cell = PXMEmptyTableViewCell::loadFromNib("RQDetailEmptyCommentCellReuseID");
  EXPECT_EQ(cell->reuseIdentifier(), "RQDetailEmptyCommentCellReuseID");
  ASSERT_NE(cell->lineHeight(), nullptr);
  EXPECT_DOUBLE_EQ(cell->lineHeight()->constant(), 0.5);
  cell->setFrame({0, 0, 375, PXMEmptyTableViewCell::rowHeight()});
  // The cell is in no window, so layout has to be forced before the frames of its line and label
  // can be read.
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->lineView()->frame(), (kit::Rect{0, 0, 375, 0.5}));
  // Half of the 180-point row is 90; the tolerance allows for rounding to half a point.
  EXPECT_NEAR(cell->tipLabel()->frame().center().y, 90, 0.5);
}

// A table screen pushed on the app's navigation container: its back button pops it, and it
// paints the bar as the base screen does.
TEST_F(PXMBaseTablesTest, TableScreenHasTheBaseBackButtonAndBarLook) {
  UINavigationBar_Extension::load();
  auto root = std::make_shared<kit::ViewController>();
  auto nav = std::make_shared<PXMBaseNavigationController>(root);
  show(nav);
  auto screen = std::make_shared<PXMBaseTableViewController>();
  nav->pushViewController(screen, true);
  // Runs past the end of the push, so that the screen and its bar are in their final state before
  // they are read and tapped.
  driver().advance(kit::NavigationController::kTransitionDuration + 0.1);

  // The table is the screen's root view itself, not a subview of it, so the background checked
  // below is the table's.
  EXPECT_EQ(screen->view().get(), screen->tableView());
  EXPECT_EQ(screen->tableView()->dataSource(),
            static_cast<kit::TableViewDataSource*>(screen.get()));
  EXPECT_EQ(screen->view()->backgroundColor(), kit::Color::rgb(239, 239, 239));
  ASSERT_NE(screen->leftButton(), nullptr);
  kit::Button& back = *screen->leftButton();
  EXPECT_EQ(back.frame().size, (kit::Size{44, 44}));
  EXPECT_EQ(back.imageEdgeInsets(), (kit::EdgeInsets{0, -36, 0, 0}));
  EXPECT_EQ(back.imageForState(kit::ControlState::Normal), kit::Image::named("back"));
  EXPECT_FALSE(back.adjustsImageWhenHighlighted());
  ASSERT_NE(screen->navigationItem().leftBarButtonItem(), nullptr);
  // The bar item wraps the very button the screen hands out, so tapping that button below is
  // tapping the one in the bar.
  EXPECT_EQ(screen->navigationItem().leftBarButtonItem()->customView(), screen->leftButton());

  kit::NavigationBar& bar = nav->navigationBar();
  EXPECT_EQ(bar.backgroundImage(kit::BarMetrics::Default), kit::Image::named("translucent"));
  EXPECT_EQ(bar.titleTextAttributes().font, kit::Font::systemFont(17));
  EXPECT_EQ(bar.titleTextAttributes().foregroundColor, kit::Color::rgb(127, 127, 127));
  EXPECT_DOUBLE_EQ(bar.alpha(), 1);
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), kit::Color::rgb(203, 203, 203));

  EXPECT_TRUE(driver().tap(&back));
  driver().advance(kit::NavigationController::kTransitionDuration + 0.1);
  // Only the root is left, so the tap popped the table screen.
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
