#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <cstdlib>

#include "LayoutTestSupport.h"
#include "ViewRenderSupport.h"
#include "kit/core/Log.h"
#include "kit/render/Image.h"
#include "kit/testing/TempDir.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/View.h"

namespace kit {
namespace {

using testing::UiTest;
using A = LayoutAttribute;
using R = LayoutRelation;

using test::Sized;
using test::constrained;

std::shared_ptr<Label> label(const std::string& text, int lines = 1) {
  auto l = make<Label>();
  l->setText(text);
  l->setNumberOfLines(lines);
  return l;
}

class AutoLayoutTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    root = make<View>(Rect{0, 0, 375, 300});
    window_->addSubview(root);
  }
  void vfl(View& holder, const std::string& format, const std::map<std::string, View*>& views) {
    auto list = LayoutConstraint::visualFormat(format, {}, views);
    ASSERT_FALSE(list.empty()) << format;
    holder.addConstraints(list);
  }
  std::shared_ptr<View> root;
};

// A title and a time in one row: the time keeps its natural width (it hugs and resists a little
// harder), the title takes what is left and truncates when it is long. The order in which the
// views were added makes no difference.
TEST_F(AutoLayoutTest, TitleAndTimeRow) {
  struct Case {
    const char* name;
    std::string title;
    bool timeFirst;
  };
  const std::vector<Case> cases = {
      {"short title", "VR 全景", false},
      {"short title, time added first", "VR 全景", true},
      {"long title", std::string(60, 'W') + " 深海探险全景视频第一集", false},
      {"long title, time added first", std::string(60, 'W') + " 深海探险全景视频第一集", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = make<View>(Rect{0, 0, 375, 44});
    window_->addSubview(row);
    auto title = label(c.title);
    auto time = label("12:30");
    time->setContentHuggingPriority(251, LayoutConstraintAxis::Horizontal);
    time->setContentCompressionResistancePriority(751, LayoutConstraintAxis::Horizontal);
    if (c.timeFirst) constrained(*row, time), constrained(*row, title);
    else constrained(*row, title), constrained(*row, time);
    std::map<std::string, View*> views{{"a", title.get()}, {"b", time.get()}};
    vfl(*row, "H:|-10-[a]-8-[b]-10-|", views);
    vfl(*row, "V:|-10-[a]", views);
    vfl(*row, "V:|-10-[b]", views);
    row->layoutIfNeeded();
    double timeWidth = time->intrinsicContentSize().width;
    EXPECT_EQ(time->frame().width(), timeWidth);
    EXPECT_EQ(time->frame().maxX(), 365);
    EXPECT_EQ(title->frame().minX(), 10);
    EXPECT_EQ(title->frame().width(), 375 - 28 - timeWidth);
    EXPECT_EQ(title->frame().height(), title->intrinsicContentSize().height);
    row->removeFromSuperview();
  }
}

// A cell whose multi-line label is pinned to the top and bottom of its content view.
class TextCell : public TableViewCell {
 public:
  TextCell(const std::string& id) : TableViewCell(TableViewCellStyle::Default, id) {
    text = constrained(*contentView(), label("", 0));
    std::map<std::string, View*> views{{"l", text.get()}};
    for (const char* f : {"H:|-15-[l]-15-|", "V:|-10-[l]-10-|"})
      contentView()->addConstraints(LayoutConstraint::visualFormat(f, {}, views));
  }
  std::shared_ptr<Label> text;
};

struct Texts : Object, TableViewDataSource {
  std::vector<std::string> rows;
  int numberOfRows(TableView*, int) override { return int(rows.size()); }
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath ip) override {
    auto cell = std::static_pointer_cast<TextCell>(table->dequeueReusableCell("text", ip));
    cell->text->setText(rows[size_t(ip.row)]);
    return cell;
  }
};

TEST_F(AutoLayoutTest, SelfSizingRowsFitTheirLabels) {
  auto texts = std::make_shared<Texts>();
  const std::string line = "这是一段用于测试自动行高的中文文字，";
  texts->rows = {"一行", line + line + line + line, line + line + line + line + line + line + line + line + line};
  auto table = make<TableView>(Rect{0, 0, 375, 600});
  table->registerClass([](const std::string& id) { return make<TextCell>(id); }, "text");
  table->setRowHeight(TableView::automaticDimension);
  table->setEstimatedRowHeight(44);
  table->setDataSource(texts.get());
  window_->addSubview(table);
  window_->layoutIfNeeded();
  auto measure = make<Label>();
  measure->setNumberOfLines(0);
  double previous = 0;
  for (int r = 0; r < 3; ++r) {
    measure->setText(texts->rows[size_t(r)]);
    double labelHeight = measure->sizeThatFits({345, 0}).height;
    EXPECT_EQ(table->rectForRow({0, r}).height(), labelHeight + 20 + hairlineWidth()) << r;
    EXPECT_GT(labelHeight, previous);
    previous = labelHeight;
    auto* cell = dynamic_cast<TextCell*>(table->cellForRow({0, r}).get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text->frame(), (Rect{15, 10, 345, labelHeight}));
  }

  // A narrower table measures again.
  table->setFrame({0, 0, 200, 600});
  window_->layoutIfNeeded();
  measure->setText(texts->rows[2]);
  EXPECT_EQ(table->rectForRow({0, 2}).height(),
            measure->sizeThatFits({170, 0}).height + 20 + hairlineWidth());
}

// Rows of one, three and eight lines, drawn for people to look at (VRV_SNAPSHOT_DIR keeps the
// file): each row as tall as its text and the margins.
TEST_F(AutoLayoutTest, SelfSizingListPicture) {
  auto texts = std::make_shared<Texts>();
  auto lines = [](int n) {
    const char* words[] = {"全景视频带你潜入深海", "和鲸鱼一起游过珊瑚礁", "戴上眼镜就能环顾四周",
                           "画面随头部转动而变化", "支持下载后离线观看", "评论区分享你的感受",
                           "每周更新新的探险内容", "最后一行：感谢观看"};
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? "\n" : "") + std::string(words[i]);
    return out;
  };
  texts->rows = {lines(1), lines(3), lines(8)};
  auto table = make<TableView>(Rect{0, 0, 375, 667});
  table->setBackgroundColor(Color::whiteColor());
  table->registerClass([](const std::string& id) { return make<TextCell>(id); }, "text");
  table->setRowHeight(TableView::automaticDimension);
  table->setEstimatedRowHeight(44);
  table->setDataSource(texts.get());
  window_->addSubview(table);
  window_->layoutIfNeeded();
  double lineHeight = 0;
  for (int r = 0; r < 3; ++r) {
    auto* cell = dynamic_cast<TextCell*>(table->cellForRow({0, r}).get());
    ASSERT_NE(cell, nullptr);
    Rect text = cell->text->frame();
    if (r == 0) lineHeight = text.height();
    EXPECT_NEAR(text.height(), lineHeight * (r == 0 ? 1 : r == 1 ? 3 : 8), lineHeight * 0.2) << r;
    EXPECT_GE(table->rectForRow({0, r}).height(), text.maxY() + 10) << r;
  }
  auto image = test::renderView(*table);
  kit::testing::TempDir dir;
  const char* keep = std::getenv("VRV_SNAPSHOT_DIR");
  std::string path = (keep ? std::string(keep) : dir.path()) + "/self-sizing-rows.png";
  EXPECT_TRUE(image->writePNG(path)) << path;
}

TEST_F(AutoLayoutTest, ContentViewMeasuredAtAWidth) {
  auto content = make<View>(Rect{0, 0, 300, 10});
  auto text = constrained(*content, label("一段可以换行的文字 " + std::string(80, 'x'), 0));
  auto badge = constrained(*content, make<Sized>(Size{20, 20}));
  std::map<std::string, View*> views{{"l", text.get()}, {"b", badge.get()}};
  for (const char* f : {"H:|-10-[l]-10-|", "H:|-10-[b]", "V:|-10-[l]-5-[b]-10-|"})
    content->addConstraints(LayoutConstraint::visualFormat(f, {}, views));
  double h = text->sizeThatFits({260, 0}).height;
  Size fit = content->systemLayoutSizeFittingSize({280, 0}, LayoutPriority::Required,
                                                  LayoutPriority::FittingSizeLevel);
  EXPECT_EQ(fit, (Size{280, 10 + h + 5 + 20 + 10}));
  // Measuring leaves the view's own layout alone.
  content->layoutIfNeeded();
  EXPECT_EQ(text->frame().width(), 280);
}

TEST_F(AutoLayoutTest, ConstraintBetweenCousins) {
  // A panel placed by its frame holds a label; a button elsewhere lines up under the label.
  auto panel = make<View>(Rect{20, 30, 200, 100});
  root->addSubview(panel);
  auto title = constrained(*panel, make<Sized>(Size{80, 20}));
  auto button = constrained(*root, make<Sized>(Size{60, 30}));
  LayoutConstraint::activate({
      title->leadingAnchor().constraintEqualToAnchor(panel->leadingAnchor(), 12),
      title->topAnchor().constraintEqualToAnchor(panel->topAnchor(), 7),
      button->topAnchor().constraintEqualToAnchor(title->bottomAnchor(), 5),
      button->leadingAnchor().constraintEqualToAnchor(title->trailingAnchor()),
  });
  window_->layoutIfNeeded();
  EXPECT_EQ(title->frame(), (Rect{12, 7, 80, 20}));
  EXPECT_EQ(button->frame(), (Rect{112, 62, 60, 30}));
  // The panel moves: the button follows the label.
  panel->setFrame({0, 100, 200, 100});
  window_->layoutIfNeeded();
  EXPECT_EQ(button->frame(), (Rect{92, 132, 60, 30}));
}

TEST_F(AutoLayoutTest, EdgesEqualFillsTheOtherViewAndFollowsIt) {
  auto panel = make<View>(Rect{20, 30, 200, 100});
  root->addSubview(panel);
  auto fill = constrained(*panel, make<View>());
  auto held = LayoutConstraint::edgesEqual(*fill, *panel);
  ASSERT_EQ(held.size(), 4u);
  for (const auto& c : held) EXPECT_FALSE(c->isActive());
  LayoutConstraint::activate(held);
  window_->layoutIfNeeded();
  EXPECT_EQ(fill->frame(), (Rect{0, 0, 200, 100}));
  panel->setFrame({0, 0, 120, 300});
  window_->layoutIfNeeded();
  EXPECT_EQ(fill->frame(), (Rect{0, 0, 120, 300}));
}

TEST_F(AutoLayoutTest, SuperviewSizedByItsContent) {
  auto box = constrained(*root, make<View>());
  auto inner = constrained(*box, make<Sized>(Size{50, 20}));
  LayoutConstraint::activate({
      box->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 10),
      box->topAnchor().constraintEqualToAnchor(root->topAnchor(), 10),
      inner->leadingAnchor().constraintEqualToAnchor(box->leadingAnchor(), 5),
      box->trailingAnchor().constraintEqualToAnchor(inner->trailingAnchor(), 5),
      inner->topAnchor().constraintEqualToAnchor(box->topAnchor(), 5),
      box->bottomAnchor().constraintEqualToAnchor(inner->bottomAnchor(), 5),
  });
  window_->layoutIfNeeded();
  EXPECT_EQ(box->frame(), (Rect{10, 10, 60, 30}));
  EXPECT_EQ(inner->frame(), (Rect{5, 5, 50, 20}));
}

TEST_F(AutoLayoutTest, AnchorsAndMargins) {
  auto a = constrained(*root, make<View>());
  auto b = constrained(*root, make<View>());
  auto height = a->heightAnchor().constraintEqualToConstant(40);
  EXPECT_FALSE(height->isActive());
  auto low = b->heightAnchor().constraintLessThanOrEqualToConstant(10);
  low->setPriority(LayoutPriority::DefaultLow);
  LayoutConstraint::activate({
      a->leadingAnchor().constraintEqualToAnchor(root->layoutMarginsGuide().leadingAnchor()),
      a->trailingAnchor().constraintEqualToAnchor(root->layoutMarginsGuide().trailingAnchor()),
      a->topAnchor().constraintEqualToAnchor(root->layoutMarginsGuide().topAnchor()),
      height,
      b->widthAnchor().constraintEqualToAnchor(a->widthAnchor(), 0.5, -10),
      b->heightAnchor().constraintGreaterThanOrEqualToAnchor(a->heightAnchor(), 5),
      low,  // pulls b down to the least its required minimum allows
      b->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
      b->bottomAnchor().constraintEqualToAnchor(root->layoutMarginsGuide().bottomAnchor()),
  });
  window_->layoutIfNeeded();
  EXPECT_EQ(root->layoutMargins(), (EdgeInsets{8, 8, 8, 8}));
  EXPECT_EQ(a->frame(), (Rect{8, 8, 359, 40}));
  EXPECT_EQ(b->frame(), (Rect{102.75, 247, 169.5, 45}));

  root->setLayoutMargins({20, 16, 8, 16});
  window_->layoutIfNeeded();
  EXPECT_EQ(a->frame(), (Rect{16, 20, 343, 40}));
  height->setConstant(60);
  window_->layoutIfNeeded();
  EXPECT_EQ(a->frame().height(), 60);
  EXPECT_EQ(b->frame(), (Rect{106.75, 227, 161.5, 65}));
}

// Wrapping labels that take their width from their text (a chat bubble, a centred state
// text, a tag with only a leading edge) come out at their natural size whatever they showed
// before: as wide as the text unwrapped where there is room, else as wide as they may be, and
// as tall as the text wrapped there. Short, long and short again is what cell reuse does.
TEST_F(AutoLayoutTest, WrappingLabelsTakeTheSizeOfTheirCurrentText) {
  struct Case {
    const char* name;
    std::string shortText;
    double room;  // the width the constraints allow (0: no limit)
    std::function<std::vector<std::shared_ptr<LayoutConstraint>>(Label&, View&)> pin;
  };
  const std::vector<Case> cases = {
      {"bubble: leading, trailing <= superview - 10", "Hi", 350,
       [](Label& l, View& r) {
         return std::vector{l.leadingAnchor().constraintEqualToAnchor(r.leadingAnchor(), 15),
                            l.topAnchor().constraintEqualToAnchor(r.topAnchor(), 10),
                            l.trailingAnchor().constraintLessThanOrEqualToAnchor(r.trailingAnchor(), -10)};
       }},
      {"centred state text: width <= root - 40", "加载中", 335,
       [](Label& l, View& r) {
         return std::vector{l.centerXAnchor().constraintEqualToAnchor(r.centerXAnchor()),
                            l.topAnchor().constraintEqualToAnchor(r.topAnchor(), 10),
                            l.widthAnchor().constraintLessThanOrEqualToAnchor(r.widthAnchor(), -40)};
       }},
      {"leading edge only", "加载中", 0,
       [](Label& l, View& r) {
         return std::vector{l.leadingAnchor().constraintEqualToAnchor(r.leadingAnchor(), 15),
                            l.topAnchor().constraintEqualToAnchor(r.topAnchor(), 10)};
       }},
  };
  const std::string longText =
      "网络不给力，加载失败了。请检查网络设置，或者稍后点击屏幕重新加载这一页的全景视频内容";
  auto measure = make<Label>();
  measure->setNumberOfLines(0);
  for (const Case& c : cases) {
    auto l = constrained(*root, label("", 0));
    LayoutConstraint::activate(c.pin(*l, *root));
    for (const std::string& text : {c.shortText, longText, c.shortText}) {
      SCOPED_TRACE(std::string(c.name) + ": " + text);
      l->setText(text);
      window_->layoutIfNeeded();
      measure->setText(text);
      Size natural = measure->sizeThatFits({0, 0});
      double width = c.room > 0 ? std::min(natural.width, c.room) : natural.width;
      EXPECT_EQ(l->frame().size, (Size{width, measure->sizeThatFits({width, 0}).height}));
    }
    l->removeFromSuperview();
  }
  measure->setText(longText);
  EXPECT_LT(measure->sizeThatFits({0, 0}).height, measure->sizeThatFits({335, 0}).height)
      << "the long text wraps where there is a limit";
}

// A view taken out of the tree takes its constraints to the rest of the tree with it: put back
// and pinned anew it goes where the new constraints say, without a conflict. A constraint
// whose other view has died is dropped rather than pinning its view to a constant.
TEST_F(AutoLayoutTest, RemovedViewLeavesNoConstraintsBehind) {
  std::vector<std::string> warnings;
  setLogSink([&](LogLevel level, const std::string& line) {
    if (level == LogLevel::Warn && line.find("Unable to satisfy") != std::string::npos)
      warnings.push_back(line);
  });
  auto box = constrained(*root, make<View>());
  auto inner = constrained(*box, make<View>());
  // Held by the root: the box's place and one constraint from the root into the subtree.
  auto pinTo = [&](double x, double y) {
    LayoutConstraint::activate({box->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), x),
                                box->topAnchor().constraintEqualToAnchor(root->topAnchor(), y),
                                inner->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), x + 5)});
  };
  // Held within the subtree: sizes, and the inner view's top against the box.
  LayoutConstraint::activate({box->widthAnchor().constraintEqualToConstant(80),
                              box->heightAnchor().constraintEqualToConstant(40),
                              inner->topAnchor().constraintEqualToAnchor(box->topAnchor(), 5),
                              inner->widthAnchor().constraintEqualToConstant(10),
                              inner->heightAnchor().constraintEqualToConstant(10)});
  const size_t heldBefore = root->constraints().size();
  pinTo(10, 20);
  window_->layoutIfNeeded();
  EXPECT_EQ(box->frame(), (Rect{10, 20, 80, 40}));
  const size_t held = root->constraints().size();
  ASSERT_EQ(held, heldBefore + 3);
  const size_t inSubtree = box->constraints().size() + inner->constraints().size();

  box->removeFromSuperview();
  EXPECT_EQ(root->constraints().size(), heldBefore);
  EXPECT_EQ(box->constraints().size() + inner->constraints().size(), inSubtree)
      << "the subtree's own constraints stay with it";
  root->addSubview(box);
  pinTo(100, 200);
  window_->layoutIfNeeded();
  EXPECT_EQ(box->frame(), (Rect{100, 200, 80, 40}));
  EXPECT_EQ(inner->frame(), (Rect{5, 5, 10, 10}));
  EXPECT_EQ(root->constraints().size(), held);
  EXPECT_TRUE(warnings.empty()) << warnings.front();

  // Moved straight into another superview: the same.
  auto other = make<View>(Rect{0, 0, 375, 300});
  window_->addSubview(other);
  other->addSubview(box);
  EXPECT_EQ(root->constraints().size(), heldBefore);

  // Its other view dies: the constraint goes (a dead view is no anchor at 0).
  auto a = constrained(*root, make<View>());
  auto gone = make<View>(Rect{0, 0, 40, 40});
  LayoutConstraint::activate({a->topAnchor().constraintEqualToAnchor(root->topAnchor(), 30),
                              a->widthAnchor().constraintEqualToConstant(20),
                              a->heightAnchor().constraintEqualToConstant(20),
                              a->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 50)});
  auto toGone = LayoutConstraint::make(a.get(), A::Leading, R::Equal, gone.get(), A::Trailing, 1, 8);
  toGone->setPriority(999);
  root->addConstraint(toGone);
  gone.reset();
  toGone.reset();
  window_->layoutIfNeeded();
  EXPECT_EQ(a->frame(), (Rect{50, 30, 20, 20}));
  for (const auto& c : root->constraints()) EXPECT_FALSE(c->hasDeadItem());
  setLogSink(nullptr);
}

// Dimensions against dimensions with a multiplier, as inequalities.
TEST_F(AutoLayoutTest, DimensionInequalitiesWithAMultiplier) {
  auto a = constrained(*root, make<Sized>(Size{400, 10}));
  auto b = constrained(*root, make<Sized>(Size{10, 10}));
  LayoutConstraint::activate({a->widthAnchor().constraintLessThanOrEqualToAnchor(root->widthAnchor(), 0.5, 10),
                              b->widthAnchor().constraintGreaterThanOrEqualToAnchor(root->widthAnchor(), 0.25, 5),
                              a->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
                              b->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
                              a->topAnchor().constraintEqualToAnchor(root->topAnchor()),
                              b->topAnchor().constraintEqualToAnchor(root->topAnchor())});
  window_->layoutIfNeeded();
  EXPECT_EQ(a->frame().width(), 375 * 0.5 + 10);
  EXPECT_EQ(b->frame().width(), 375 * 0.25 + 5);
}

// A row exactly as tall as its parts need (what a self-sizing row is) has every part placed:
// each part's height is held by its content size on one side and by the row's edge on the
// other, a solution where more constraints meet than it needs. Whatever order the engine
// meets the views in, nothing is reported as ambiguous; a view its constraints really leave
// free still is.
TEST_F(AutoLayoutTest, OnlyViewsTheirConstraintsLeaveFreeAreReportedAsAmbiguous) {
  std::vector<std::string> reports;
  setLogSink([&](LogLevel, const std::string& line) {
    if (line.find("Ambiguous layout") != std::string::npos) reports.push_back(line);
  });
  // Many rows: the engine meets their views in orders that follow where they were allocated.
  for (int row = 0; row < 40; ++row) {
    auto box = make<View>(Rect{0, 0, 375, 44});
    root->addSubview(box);
    auto cover = constrained(*box, make<Sized>(Size{160, 90}));
    auto title = constrained(*box, make<Sized>(Size{200, 18}));
    auto summary = constrained(*box, make<Sized>(Size{200, 16}));
    auto count = constrained(*box, make<Sized>(Size{40, 13}));
    title->setAccessibilityLabel("title");
    summary->setAccessibilityLabel("summary");
    count->setAccessibilityLabel("count");
    auto pin = [](View* a, A aa, View* b, A ba, double constant = 0, R relation = R::Equal) {
      return LayoutConstraint::make(a, aa, relation, b, ba, 1, constant);
    };
    auto side = [](View* a, A aa, double constant) {
      return LayoutConstraint::make(a, aa, R::Equal, nullptr, A::NotAnAttribute, 1, constant);
    };
    View* b = box.get();
    box->addConstraints({
        pin(cover.get(), A::Left, b, A::Left, 10), pin(cover.get(), A::Top, b, A::Top, 10),
        side(cover.get(), A::Width, 120), side(cover.get(), A::Height, 67.5),
        pin(title.get(), A::Left, cover.get(), A::Right, 10), pin(title.get(), A::Right, b, A::Right, -10),
        pin(title.get(), A::Top, cover.get(), A::Top),
        pin(summary.get(), A::Left, title.get(), A::Left), pin(summary.get(), A::Right, title.get(), A::Right),
        pin(summary.get(), A::Top, title.get(), A::Bottom, 6),
        pin(count.get(), A::Left, title.get(), A::Left), pin(count.get(), A::Right, title.get(), A::Right),
        pin(count.get(), A::Top, summary.get(), A::Bottom, 6, R::GreaterThanOrEqual),
        pin(b, A::Bottom, cover.get(), A::Bottom, 10, R::GreaterThanOrEqual),
        pin(b, A::Bottom, count.get(), A::Bottom, 10, R::GreaterThanOrEqual),
    });
    auto foot = pin(count.get(), A::Bottom, cover.get(), A::Bottom);
    foot->setPriority(750);
    box->addConstraint(foot);
    // Measured as a row is, then given a second line of summary and laid out at its new height.
    box->systemLayoutSizeFittingSize({375, 0}, LayoutPriority::Required, LayoutPriority::FittingSizeLevel);
    summary->setNatural({200, 31});
    double height = box->systemLayoutSizeFittingSize({375, 0}, LayoutPriority::Required,
                                                     LayoutPriority::FittingSizeLevel).height;
    ASSERT_EQ(height, 10 + 18 + 6 + 31 + 6 + 13 + 10) << row;
    box->setFrame({0, 0, 375, height});
    box->layoutIfNeeded();
    EXPECT_EQ(count->frame(), (Rect{140, 71, 225, 13})) << row;
    box->removeFromSuperview();
  }
  EXPECT_EQ(reports, std::vector<std::string>{});

  // A view with a top and a width but nothing for its height is reported.
  auto loose = constrained(*root, make<View>());
  loose->setAccessibilityLabel("loose");
  vfl(*root, "H:|-10-[loose(50)]", {{"loose", loose.get()}});
  root->addConstraint(loose->topAnchor().constraintEqualToAnchor(root->topAnchor(), 20));
  window_->layoutIfNeeded();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("View(\"loose\") is not fixed vertically"), std::string::npos) << reports[0];
  setLogSink(nullptr);
}

TEST_F(AutoLayoutTest, UnsatisfiableConstraintIsBrokenAndLoggedOnce) {
  std::vector<std::string> warnings;
  setLogSink([&](LogLevel level, const std::string& line) {
    if (level == LogLevel::Warn && line.find("Unable to satisfy") != std::string::npos)
      warnings.push_back(line);
  });
  auto box = make<View>(Rect{0, 0, 100, 50});
  root->addSubview(box);
  auto a = constrained(*box, make<View>());
  a->setAccessibilityLabel("wide");
  a->setTag(7);
  // 10 + 200 + 10 does not fit in 100: the last required constraint gives way; a weaker
  // preference that cannot hold is no conflict at all.
  auto preferred = a->widthAnchor().constraintEqualToConstant(90);
  preferred->setPriority(999);
  box->addConstraint(preferred);
  vfl(*box, "H:|-10-[a(200)]-10-|", {{"a", a.get()}});
  vfl(*box, "V:|[a(20)]", {{"a", a.get()}});
  window_->layoutIfNeeded();
  EXPECT_EQ(a->frame(), (Rect{10, 0, 200, 20}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("View(\"wide\", tag 7).trailing"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("View(\"wide\", tag 7).width == 200"), std::string::npos) << warnings[0];

  // Later passes (other changes in the same system) do not log the same conflict again.
  for (double h : {25.0, 30.0}) {
    box->constraints().back()->setConstant(h);
    window_->layoutIfNeeded();
  }
  EXPECT_EQ(a->frame(), (Rect{10, 0, 200, 30}));
  EXPECT_EQ(warnings.size(), 1u);
  setLogSink(nullptr);
}

}  // namespace
}  // namespace kit
