#include "kit/ui/EmptyDataSet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/render/Image.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace kit {
namespace {

using testing::UiTest;

// Rows for a table or a collection view, and the empty state they show without any.
class Lists : public Object,
              public TableViewDataSource,
              public CollectionViewDataSource,
              public EmptyDataSetSource,
              public EmptyDataSetDelegate {
 public:
  int rows = 0;
  int asked = 0;  // how often the custom view was asked for
  bool custom = true;
  bool display = true;
  bool allowScroll = false;
  double offset = 0;
  std::shared_ptr<View> lastView;

  int numberOfRows(TableView*, int) override { return rows; }
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath ip) override {
    auto cell = table->dequeueReusableCell("row", ip);
    cell->textLabel()->setText("第" + std::to_string(ip.row + 1) + "行");
    return cell;
  }
  int numberOfItems(CollectionView*, int) override { return rows; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView* list, IndexPath ip) override {
    return list->dequeueReusableCell("item", ip);
  }

  std::shared_ptr<View> customViewForEmptyDataSet(ScrollView*) override {
    ++asked;
    if (!custom) return nullptr;
    // A panel like the lists' own: a picture and a line of text, 300 points high.
    lastView = make<View>(Rect{0, 0, 375, 300});
    auto picture = make<ImageView>(Image::named("title_logo"));
    picture->setFrame({(375 - 150) / 2.0, 40, 150, 150});
    picture->setContentMode(ContentMode::ScaleAspectFit);
    auto text = make<Label>(Rect{0, 210, 375, 24});
    text->setText("这里还没有内容，点击重新加载");
    text->setTextAlignment(TextAlignment::Center);
    text->setTextColor(Color::rgb(173, 173, 173));
    text->setFont(Font::systemFont(15));
    lastView->addSubview(picture);
    lastView->addSubview(text);
    return lastView;
  }
  std::shared_ptr<const Image> imageForEmptyDataSet(ScrollView*) override {
    return Image::filled({60, 40}, Color::rgb(210, 211, 212));
  }
  std::optional<AttributedString> titleForEmptyDataSet(ScrollView*) override {
    TextAttributes attributes;
    attributes.font = Font::systemFont(14);
    attributes.foregroundColor = Color::rgb(210, 211, 212);
    return AttributedString("还没有人评论，快来加油跟帖吧！", attributes);
  }
  double verticalOffsetForEmptyDataSet(ScrollView*) override { return offset; }
  bool emptyDataSetShouldDisplay(ScrollView*) override { return display; }
  bool emptyDataSetShouldAllowScroll(ScrollView*) override { return allowScroll; }
};

class EmptyDataSetTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    lists = std::make_shared<Lists>();
    table = make<TableView>(Rect{0, 64, 375, 500});
    table->registerClass([](const std::string&) { return make<TableViewCell>(); }, "row");
    table->setDataSource(lists.get());
    table->setEmptyDataSetSource(lists.get());
    table->setEmptyDataSetDelegate(lists.get());
    window_->addSubview(table);
  }
  void layout() { window_->layoutIfNeeded(); }

  std::shared_ptr<Lists> lists;
  std::shared_ptr<TableView> table;
};

// What the two kinds of list share, driven through their own calls.
struct TableOps {
  static void reload(TableView& t) { t.reloadData(); }
  static void insertFirst(TableView& t) { t.insertRows({{0, 0}}, TableViewRowAnimation::None); }
  static void deleteFirst(TableView& t) { t.deleteRows({{0, 0}}, TableViewRowAnimation::None); }
};
struct CollectionOps {
  static void reload(CollectionView& c) { c.reloadData(); }
  static void insertFirst(CollectionView& c) { c.insertItems({{0, 0}}); }
  static void deleteFirst(CollectionView& c) { c.deleteItems({{0, 0}}); }
};

template <class Ops, class List>
void checkEmptyStateFollowsRows(List& list, Lists& lists, Window& window) {
  auto layout = [&] { window.layoutIfNeeded(); };
  // Empty from the start: shown at the first layout, over the list's bounds, asked once.
  layout();
  ASSERT_NE(list.emptyDataSetView(), nullptr);
  EXPECT_EQ(lists.asked, 1);
  EXPECT_EQ(list.emptyDataSetView()->frame(),
            (Rect{0, 0, list.bounds().width(), list.bounds().height()}));
  ASSERT_NE(lists.lastView, nullptr);
  EXPECT_TRUE(lists.lastView->isDescendantOf(list.emptyDataSetView()));
  EXPECT_EQ(lists.lastView->frame().center(), list.emptyDataSetView()->bounds().center())
      << "centred at its size";
  layout();
  EXPECT_EQ(lists.asked, 1) << "layout alone asks nothing";

  // Each reload of an empty list asks once and shows the new view in place of the old.
  auto first = lists.lastView;
  Ops::reload(list);
  Ops::reload(list);
  layout();
  EXPECT_EQ(lists.asked, 2);
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_TRUE(lists.lastView->isDescendantOf(list.emptyDataSetView()));

  // The source's content changed without the data: asked again at once, no layout needed;
  // with a reload pending, the data is read then and there, and asked once for both.
  list.reloadEmptyDataSet();
  EXPECT_EQ(lists.asked, 3);
  EXPECT_TRUE(lists.lastView->isDescendantOf(list.emptyDataSetView()));
  Ops::reload(list);
  list.reloadEmptyDataSet();
  EXPECT_EQ(lists.asked, 4);
  layout();
  EXPECT_EQ(lists.asked, 4);

  // Rows come: the empty state goes, and the list's own scrolling comes back.
  EXPECT_FALSE(list.isScrollEnabled());
  lists.rows = 3;
  Ops::reload(list);
  layout();
  EXPECT_EQ(list.emptyDataSetView(), nullptr);
  EXPECT_EQ(lists.lastView->superview(), nullptr);
  EXPECT_TRUE(list.isScrollEnabled());
  list.reloadEmptyDataSet();
  EXPECT_EQ(list.emptyDataSetView(), nullptr);
  EXPECT_EQ(lists.asked, 4) << "a list with rows asks nothing";

  // Back to empty through row changes, and out of it again.
  for (int n = 0; n < 3; ++n) {
    --lists.rows;
    Ops::deleteFirst(list);
  }
  layout();
  ASSERT_NE(list.emptyDataSetView(), nullptr);
  EXPECT_EQ(lists.asked, 5);
  lists.rows = 1;
  Ops::insertFirst(list);
  layout();
  EXPECT_EQ(list.emptyDataSetView(), nullptr);
}

TEST_F(EmptyDataSetTest, TableShowsTheEmptyStateOnlyWithoutRows) {
  checkEmptyStateFollowsRows<TableOps>(*table, *lists, *window_);
}

TEST_F(EmptyDataSetTest, CollectionShowsTheEmptyStateOnlyWithoutItems) {
  table->removeFromSuperview();
  auto flow = std::make_shared<CollectionViewFlowLayout>();
  auto collection = make<CollectionView>(Rect{0, 64, 375, 500}, flow);
  collection->registerClass([](const std::string&) { return make<CollectionViewCell>(); }, "item");
  collection->setDataSource(lists.get());
  collection->setEmptyDataSetSource(lists.get());
  collection->setEmptyDataSetDelegate(lists.get());
  window_->addSubview(collection);
  checkEmptyStateFollowsRows<CollectionOps>(*collection, *lists, *window_);
}

TEST_F(EmptyDataSetTest, DelegateDecidesDisplayAndScrolling) {
  lists->display = false;
  layout();
  EXPECT_EQ(table->emptyDataSetView(), nullptr);
  EXPECT_EQ(lists->asked, 0);

  lists->display = true;
  lists->allowScroll = true;
  table->reloadData();
  layout();
  ASSERT_NE(table->emptyDataSetView(), nullptr);
  EXPECT_TRUE(table->isScrollEnabled());

  // A list whose owner turned scrolling off keeps it off after the rows come.
  lists->allowScroll = false;
  table->setScrollEnabled(false);
  table->reloadData();
  layout();
  lists->rows = 2;
  table->reloadData();
  layout();
  EXPECT_FALSE(table->isScrollEnabled());

  // No source: nothing to show.
  lists->rows = 0;
  table->setEmptyDataSetSource(nullptr);
  table->reloadData();
  layout();
  EXPECT_EQ(table->emptyDataSetView(), nullptr);
}

TEST_F(EmptyDataSetTest, ImageAndTitleAreCentredAndMovedByTheOffset) {
  lists->custom = false;
  for (double offset : {0.0, -40.0}) {
    SCOPED_TRACE(offset);
    lists->offset = offset;
    table->reloadData();
    layout();
    View* shown = table->emptyDataSetView();
    ASSERT_NE(shown, nullptr);
    ImageView* image = nullptr;
    Label* title = nullptr;
    for (auto& v : shown->subviews()) {
      if (auto* i = dynamic_cast<ImageView*>(v.get()); i && !i->isHidden()) image = i;
      if (auto* l = dynamic_cast<Label*>(v.get()); l && !l->isHidden()) title = l;
    }
    ASSERT_TRUE(image && title);
    EXPECT_EQ(title->text(), "还没有人评论，快来加油跟帖吧！");
    EXPECT_EQ(image->frame().size, (Size{60, 40}));
    EXPECT_DOUBLE_EQ(image->frame().center().x, 375 / 2.0);
    EXPECT_DOUBLE_EQ(title->frame().center().x, 375 / 2.0);
    EXPECT_GT(title->frame().y(), image->frame().maxY());
    // The block of both sits at the middle of the list, moved by the offset.
    EXPECT_NEAR((image->frame().y() + title->frame().maxY()) / 2, 500 / 2.0 + offset, 0.01);
  }
}

TEST_F(EmptyDataSetTest, EmptyTableWithACustomViewPicture) {
  window_->setBackgroundColor(Color::rgb(239, 239, 239));
  table->setTableFooterView(make<View>());  // no separators of empty rows
  layout();
  ASSERT_NE(table->emptyDataSetView(), nullptr);
  auto image = driver().snapshot();
  testing::TempDir dir;
  const char* keep = std::getenv("VRV_SNAPSHOT_DIR");
  std::string path = (keep ? std::string(keep) : dir.path()) + "/empty-table-custom-view.png";
  EXPECT_TRUE(image->writePNG(path)) << path;
}

}  // namespace
}  // namespace kit
