/*
 * Checks that a PXMFlowGrid, a plain description filled in field by field, turns into a collection
 * view and flow layout carrying those settings. Each test calls make() and reads the result back
 * through the getters of the grid and its layout. The first gives distinct values and registers
 * view classes; the other two build a second grid directly from the toolkit and take expected
 * values from it, so they follow the toolkit's defaults instead of repeating them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/base/PXMFlowGrid.h"
#include "kit/core/Object.h"
#include "kit/ui/CollectionReusableView.h"
#include "kit/ui/CollectionViewCell.h"

namespace {

// Empty, but a type of its own: a cast to it succeeds only if the grid built the registered class
// and not the plain base cell.
struct Tile : kit::CollectionViewCell {};
struct Caption : kit::CollectionReusableView {};

// Serves as both data source and delegate. The test declares it before the grid, so it is
// destroyed after the grid that was given its address.
struct Owner : kit::Object, kit::CollectionViewDataSource, kit::CollectionViewDelegateFlowLayout {
  int numberOfItems(kit::CollectionView*, int) override { return 4; }
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* grid,
                                                       kit::IndexPath ip) override {
    // The identifier has to match the one registered with cell<Tile>("tile").
    return grid->dequeueReusableCell<Tile>("tile", ip);
  }
};

// Everything given lands on the layout and the grid, in one call; the cells and supplementary
// views come out of the grid as the classes named.
TEST(PXMFlowGridTest, MakesTheGridDescribed) {
  Owner owner;
  // Starts null and is filled by make(&layout), so the null check below shows that make wrote to
  // it.
  std::shared_ptr<kit::CollectionViewFlowLayout> layout;
  // Designated initializers have to follow the order in which the fields are declared. The four
  // section insets differ, so a swapped pair would show: 7 and 1 exchanged fails the sectionInset
  // check.
  auto grid = PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Horizontal,
                          .itemSize = kit::Size{60, 90},
                          .lineSpacing = 0.5,
                          .itemSpacing = 0,
                          .sectionInset = kit::EdgeInsets{7, 1, 2, 3},
                          .headerSize = kit::Size{375, 40},
                          .frame = {0, 0, 320, 200},
                          .dataSource = &owner,
                          .delegate = &owner,
                          .background = kit::Color::rgb(242, 242, 242),
                          .contentInset = kit::EdgeInsets{10, 0, 79, 0},
                          .showsVerticalIndicator = false,
                          .showsHorizontalIndicator = false,
                          .bounces = false,
                          .pagingEnabled = true,
                          .scrollEnabled = false,
                          .constrained = true}
                  .cell<Tile>("tile")
                  .supplementary<Caption>(kit::kCollectionElementKindSectionHeader, "caption")
                  .make(&layout);
  // An ASSERT, since the lines below dereference the layout.
  ASSERT_NE(layout, nullptr);
  // Compares addresses: the layout handed out is the grid's own, so the layout checks that follow
  // hold for the grid as well.
  EXPECT_EQ(grid->collectionViewLayout(), layout.get());
  EXPECT_EQ(layout->scrollDirection(), kit::CollectionViewScrollDirection::Horizontal);
  // The extra parentheses keep the macro from splitting the braced value at its comma.
  EXPECT_EQ(layout->itemSize(), (kit::Size{60, 90}));
  EXPECT_EQ(layout->minimumLineSpacing(), 0.5);
  EXPECT_EQ(layout->minimumInteritemSpacing(), 0);
  EXPECT_EQ(layout->sectionInset(), (kit::EdgeInsets{7, 1, 2, 3}));
  EXPECT_EQ(layout->headerReferenceSize(), (kit::Size{375, 40}));
  EXPECT_EQ(grid->frame(), (kit::Rect{0, 0, 320, 200}));
  EXPECT_EQ(grid->dataSource(), &owner);
  EXPECT_EQ(grid->delegate(), &owner);
  EXPECT_EQ(grid->backgroundColor(), kit::Color::rgb(242, 242, 242));
  EXPECT_EQ(grid->contentInset(), (kit::EdgeInsets{10, 0, 79, 0}));
  EXPECT_FALSE(grid->showsVerticalScrollIndicator());
  EXPECT_FALSE(grid->showsHorizontalScrollIndicator());
  EXPECT_FALSE(grid->bounces());
  EXPECT_TRUE(grid->isPagingEnabled());
  EXPECT_FALSE(grid->isScrollEnabled());
  // The flag is inverted on the way: constrained = true has to turn the autoresizing translation
  // off.
  EXPECT_FALSE(grid->translatesAutoresizingMaskIntoConstraints());
  EXPECT_NE(std::dynamic_pointer_cast<Tile>(grid->dequeueReusableCell("tile", {0, 0})), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<Caption>(grid->dequeueReusableSupplementaryView(
                kit::kCollectionElementKindSectionHeader, "caption", {0, 0})),
            nullptr);
}

// What is not given keeps the defaults of a layout and a grid made by hand.
TEST(PXMFlowGridTest, LeavesWhatIsNotGivenAsALayoutAndAGridMadeByHand) {
  auto grid = PXMFlowGrid{}.make();
  auto byHand = kit::make<kit::CollectionView>(kit::Rect{},
                                               std::make_shared<kit::CollectionViewFlowLayout>());
  // The grid returns its layout as the base type; the cast yields null if it is not a flow layout.
  auto* layout = dynamic_cast<kit::CollectionViewFlowLayout*>(grid->collectionViewLayout());
  auto* handLayout = dynamic_cast<kit::CollectionViewFlowLayout*>(byHand->collectionViewLayout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->scrollDirection(), handLayout->scrollDirection());
  EXPECT_EQ(layout->itemSize(), handLayout->itemSize());
  EXPECT_EQ(layout->minimumLineSpacing(), handLayout->minimumLineSpacing());
  EXPECT_EQ(layout->minimumInteritemSpacing(), handLayout->minimumInteritemSpacing());
  EXPECT_EQ(layout->sectionInset(), handLayout->sectionInset());
  EXPECT_EQ(grid->backgroundColor(), byHand->backgroundColor());
  EXPECT_EQ(grid->contentInset(), byHand->contentInset());
  EXPECT_EQ(grid->showsVerticalScrollIndicator(), byHand->showsVerticalScrollIndicator());
  EXPECT_EQ(grid->bounces(), byHand->bounces());
  EXPECT_EQ(grid->isPagingEnabled(), byHand->isPagingEnabled());
  EXPECT_EQ(grid->isScrollEnabled(), byHand->isScrollEnabled());
  EXPECT_EQ(grid->translatesAutoresizingMaskIntoConstraints(),
            byHand->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(grid->dataSource(), nullptr);
}

// The presets lay out as the pages drew their grids by hand: tiles that touch row under row, and
// screen-wide pages side by side that stop at each page.
TEST(PXMFlowGridTest, ThePresetsLayOutAsThePagesDid) {
  struct Case {
    const char* name;
    PXMFlowGrid grid;
    kit::CollectionViewScrollDirection direction;
    kit::Size itemSize;
    bool verticalIndicator, horizontalIndicator, bounces, paging;
  };
  auto byHand = kit::make<kit::CollectionView>(kit::Rect{},
                                               std::make_shared<kit::CollectionViewFlowLayout>());
  // touchingTiles is given no item size, so the expected one is read from the grid made by hand.
  const kit::Size handSize =
      dynamic_cast<kit::CollectionViewFlowLayout*>(byHand->collectionViewLayout())->itemSize();
  // The pager needs zero spacing: in a grid 375 wide its pages start at 0, 375 and 750, just where
  // paging stops. A gap of 10 would put the second page at 385 and drift further with each page.
  const Case cases[] = {
      {"touching tiles", PXMFlowGrid::touchingTiles(), kit::CollectionViewScrollDirection::Vertical,
       handSize, false, byHand->showsHorizontalScrollIndicator(), byHand->bounces(), false},
      {"pager", PXMFlowGrid::pager({375, 667}), kit::CollectionViewScrollDirection::Horizontal,
       kit::Size{375, 667}, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = c.grid.make();
    auto* layout = dynamic_cast<kit::CollectionViewFlowLayout*>(grid->collectionViewLayout());
    // A failure here leaves the whole test, so later cases would not run; the trace names the case
    // that failed.
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->scrollDirection(), c.direction);
    EXPECT_EQ(layout->itemSize(), c.itemSize);
    EXPECT_EQ(layout->minimumLineSpacing(), 0);
    EXPECT_EQ(layout->minimumInteritemSpacing(), 0);
    EXPECT_EQ(layout->sectionInset(), (kit::EdgeInsets{0, 0, 0, 0}));
    EXPECT_EQ(grid->showsVerticalScrollIndicator(), c.verticalIndicator);
    EXPECT_EQ(grid->showsHorizontalScrollIndicator(), c.horizontalIndicator);
    EXPECT_EQ(grid->bounces(), c.bounces);
    EXPECT_EQ(grid->isPagingEnabled(), c.paging);
  }
}

}  // namespace
