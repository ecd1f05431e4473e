// Frame cost of a list screen through the view tree: a 375 × 667-point window at scale 2
// (750 × 1334 pixels) showing a plain table of 200 rows, each a cell with a text label and a
// detail label. Run from a Release build: build/release/bench/ui_bench. The target is well
// under 8 ms per frame. Constraint layout: one cell of 20 views laid out again after new texts
// (target under 0.2 ms), and scrolling a list whose rows size themselves (under 8 ms a frame).
// One image bind: a remote image already in the loader's memory bound to a row's image view,
// with its completion run (main-thread time; target under 0.2 ms). A screen of the app's custom
// controls: a tab strip, a picture carousel caught between two pages and a list of 20 cells with
// stacked-paragraph labels, scrolled and drawn every frame (under 8 ms). A headline label of
// one or two lines and a button, sized and drawn from fresh, with an ordinary title and with a
// 100 kB title without a break opportunity (target: within 2x the ordinary one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseTableView.h"
#include "app/controls/BDWInfinityView.h"
#include "app/controls/BDWInfinityViewItem.h"
#include "app/controls/BDWLandScapeView.h"
#include "app/controls/BDWLandScapeViewItemModel.h"
#include "app/controls/BDWVerticalLabel.h"
#include "app/controls/BDWVerticalLabelItem.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/render/GraphicsContext.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

namespace {

using namespace kit;

struct Rows : Object, TableViewDataSource, TableViewDelegate {
  int numberOfRows(TableView*, int) override { return 200; }
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath ip) override {
    auto cell = table->dequeueReusableCell("row", ip);
    cell->textLabel()->setText("VR 全景视频第 " + std::to_string(ip.row + 1) + " 集 Deep sea adventure");
    cell->detailTextLabel()->setText("播放 " + std::to_string(1000 + ip.row * 37) + " 次 · 12:3" +
                                     std::to_string(ip.row % 10));
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
};

struct ListScreen {
  Rows rows;
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  std::shared_ptr<TableView> table = make<TableView>(Rect{0, 0, 375, 667});
  ListScreen() {
    table->registerClass([](const std::string& id) { return make<TableViewCell>(TableViewCellStyle::Subtitle, id); },
                         "row");
    table->setRowHeight(60);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window->addSubview(table);
    window->layoutIfNeeded();
  }
};

// The same frame drawn again and again.
void BM_TableFrame(benchmark::State& state) {
  ListScreen screen;
  for (auto _ : state) {
    auto context = GraphicsContext::bitmap({375, 667}, 2);
    screen.window->drawHierarchy(*context);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_TableFrame)->Unit(benchmark::kMillisecond);

// Scrolling: every frame moves the content, brings new rows in (reused cells, new texts),
// lays out and draws.
void BM_TableScrollFrame(benchmark::State& state) {
  ListScreen screen;
  double y = 0, max = screen.table->maximumContentOffset().y;
  for (auto _ : state) {
    y += 23;
    if (y > max) y = 0;
    screen.table->setContentOffset({0, y});
    screen.window->layoutIfNeeded();
    auto context = GraphicsContext::bitmap({375, 667}, 2);
    screen.window->drawHierarchy(*context);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_TableScrollFrame)->Unit(benchmark::kMillisecond);

// A content view of 20 views placed by constraints: avatar, name, time, two-line text, a row of
// four tags, a footer of counters, and containers around them.
struct TwentyViewCell {
  std::shared_ptr<View> content = make<View>(Rect{0, 0, 375, 200});
  std::vector<std::shared_ptr<Label>> labels;
  std::shared_ptr<Label> name, time, body;
  TwentyViewCell() {
    auto add = [&](View& parent, std::shared_ptr<View> v) {
      v->setTranslatesAutoresizingMaskIntoConstraints(false);
      parent.addSubview(v);
      return v;
    };
    auto label = [&](View& parent, const std::string& text) {
      auto l = make<Label>();
      l->setText(text);
      add(parent, l);
      labels.push_back(l);
      return l;
    };
    auto avatar = add(*content, make<ImageView>());
    name = label(*content, "全景用户");
    time = label(*content, "12:30");
    time->setContentHuggingPriority(251, LayoutConstraintAxis::Horizontal);
    time->setContentCompressionResistancePriority(751, LayoutConstraintAxis::Horizontal);
    body = label(*content, "这是一段两行的介绍文字");
    body->setNumberOfLines(2);
    auto tags = add(*content, make<View>());
    std::vector<std::shared_ptr<Label>> tag;
    for (int i = 0; i < 4; ++i) tag.push_back(label(*tags, "标签" + std::to_string(i)));
    auto footer = add(*content, make<View>());
    std::vector<std::shared_ptr<Label>> counts;
    for (int i = 0; i < 4; ++i) counts.push_back(label(*footer, std::to_string(100 * i)));
    auto badge = add(*content, make<View>());
    auto divider = add(*content, make<View>());
    auto more = label(*content, "更多");
    auto ad = label(*content, "推广");
    // 20 views: avatar, name, time, body, tags + 4, footer + 4, badge, divider, more, ad.
    LayoutConstraint::activate({
        avatar->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), 15),
        avatar->topAnchor().constraintEqualToAnchor(content->topAnchor(), 10),
        avatar->widthAnchor().constraintEqualToConstant(40),
        avatar->heightAnchor().constraintEqualToAnchor(avatar->widthAnchor()),
        name->leadingAnchor().constraintEqualToAnchor(avatar->trailingAnchor(), 10),
        name->topAnchor().constraintEqualToAnchor(avatar->topAnchor()),
        time->leadingAnchor().constraintGreaterThanOrEqualToAnchor(name->trailingAnchor(), 8),
        time->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor(), -15),
        time->centerYAnchor().constraintEqualToAnchor(name->centerYAnchor()),
        badge->leadingAnchor().constraintEqualToAnchor(name->leadingAnchor()),
        badge->topAnchor().constraintEqualToAnchor(name->bottomAnchor(), 4),
        badge->widthAnchor().constraintEqualToConstant(16),
        badge->heightAnchor().constraintEqualToConstant(16),
        ad->leadingAnchor().constraintEqualToAnchor(badge->trailingAnchor(), 4),
        ad->centerYAnchor().constraintEqualToAnchor(badge->centerYAnchor()),
        body->leadingAnchor().constraintEqualToAnchor(name->leadingAnchor()),
        body->trailingAnchor().constraintEqualToAnchor(time->trailingAnchor()),
        body->topAnchor().constraintEqualToAnchor(avatar->bottomAnchor(), 8),
        tags->leadingAnchor().constraintEqualToAnchor(body->leadingAnchor()),
        tags->topAnchor().constraintEqualToAnchor(body->bottomAnchor(), 8),
        footer->leadingAnchor().constraintEqualToAnchor(body->leadingAnchor()),
        footer->trailingAnchor().constraintEqualToAnchor(body->trailingAnchor()),
        footer->topAnchor().constraintEqualToAnchor(tags->bottomAnchor(), 8),
        divider->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
        divider->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
        divider->topAnchor().constraintEqualToAnchor(footer->bottomAnchor(), 8),
        divider->heightAnchor().constraintEqualToConstant(1),
        more->trailingAnchor().constraintEqualToAnchor(footer->trailingAnchor()),
        more->topAnchor().constraintEqualToAnchor(divider->bottomAnchor(), 4),
    });
    for (size_t i = 0; i < 4; ++i) {
      auto prevTag = i == 0 ? tags->leadingAnchor() : tag[i - 1]->trailingAnchor();
      auto prevCount = i == 0 ? footer->leadingAnchor() : counts[i - 1]->trailingAnchor();
      LayoutConstraint::activate({
          tag[i]->leadingAnchor().constraintEqualToAnchor(prevTag, i == 0 ? 0 : 6),
          tag[i]->topAnchor().constraintEqualToAnchor(tags->topAnchor()),
          tags->bottomAnchor().constraintGreaterThanOrEqualToAnchor(tag[i]->bottomAnchor()),
          counts[i]->leadingAnchor().constraintEqualToAnchor(prevCount, i == 0 ? 0 : 20),
          counts[i]->topAnchor().constraintEqualToAnchor(footer->topAnchor()),
          footer->bottomAnchor().constraintEqualToAnchor(counts[i]->bottomAnchor()),
      });
    }
    LayoutConstraint::activate({
        tags->trailingAnchor().constraintEqualToAnchor(tag[3]->trailingAnchor()),
    });
    content->layoutIfNeeded();
  }
};

// A reused cell: new texts, then layout (the system is kept; intrinsic sizes are edited).
void BM_ConstraintCellLayout(benchmark::State& state) {
  TwentyViewCell cell;
  int n = 0;
  for (auto _ : state) {
    ++n;
    cell.name->setText(n % 2 ? "全景用户" : "另一位 VR 爱好者");
    cell.time->setText(n % 2 ? "12:30" : "昨天 08:05");
    cell.body->setText(n % 2 ? "短介绍" : "这是一段比较长的介绍文字，需要两行才能放下");
    cell.content->layoutIfNeeded();
    benchmark::DoNotOptimize(cell.body->frame());
  }
}
BENCHMARK(BM_ConstraintCellLayout)->Unit(benchmark::kMicrosecond);

// Rows that size themselves: a multi-line label pinned to the content view's edges.
class TextRowCell : public TableViewCell {
 public:
  explicit TextRowCell(const std::string& id) : TableViewCell(TableViewCellStyle::Default, id) {
    text = make<Label>();
    text->setNumberOfLines(0);
    text->setTranslatesAutoresizingMaskIntoConstraints(false);
    contentView()->addSubview(text);
    std::map<std::string, View*> views{{"l", text.get()}};
    for (const char* f : {"H:|-15-[l]-15-|", "V:|-10-[l]-10-|"})
      contentView()->addConstraints(LayoutConstraint::visualFormat(f, {}, views));
  }
  std::shared_ptr<Label> text;
};

struct TextRows : Object, TableViewDataSource {
  int numberOfRows(TableView*, int) override { return 200; }
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath ip) override {
    auto cell = std::static_pointer_cast<TextRowCell>(table->dequeueReusableCell("text", ip));
    std::string text;
    for (int i = 0; i <= ip.row % 5; ++i) text += "全景视频第 " + std::to_string(ip.row + 1) + " 集，深海探险。";
    cell->text->setText(text);
    return cell;
  }
};

void BM_SelfSizingScrollFrame(benchmark::State& state) {
  TextRows rows;
  auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  auto table = make<TableView>(Rect{0, 0, 375, 667});
  table->registerClass([](const std::string& id) { return make<TextRowCell>(id); }, "text");
  table->setRowHeight(TableView::automaticDimension);
  table->setEstimatedRowHeight(60);
  table->setDataSource(&rows);
  window->addSubview(table);
  window->layoutIfNeeded();
  double y = 0;
  for (auto _ : state) {
    y += 23;
    if (y > table->maximumContentOffset().y) {
      y = 0;
      table->reloadData();  // measure rows again, as new data would
    }
    table->setContentOffset({0, y});
    window->layoutIfNeeded();
    auto context = GraphicsContext::bitmap({375, 667}, 2);
    window->drawHierarchy(*context);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_SelfSizingScrollFrame)->Unit(benchmark::kMillisecond);

// Poster images put into the remote-image loader's memory through its disk part, in a fresh
// home (removed with the object).
class CachedPosters {
 public:
  explicit CachedPosters(int count) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ui-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    home_ = pattern;
    AppFolders::setHome(home_);
    auto& loader = RemoteImageLoader::shared();
    loader.resetForTesting();
    FileManager::createDirectory(AppFolders::caches() + "/RemoteImages");
    int loaded = 0;
    for (int i = 0; i < count; ++i) {
      urls.push_back("http://127.0.0.1:9/poster-" + std::to_string(i) + ".jpg");
      auto image = Image::filled({160, 90}, Color::rgb(40 + i * 7 % 200, 120, 220), 2);
      FileManager::writeFileAtomically(loader.diskPath(urls.back()), image->jpegData(0.8), 0600);
      loader.loadImage(urls.back(), [&loaded](auto image, auto, auto, auto&) { loaded += image ? 1 : 0; });
    }
    RunLoop::main().runUntil([&] { return loaded == count; }, 10);
    ready_ = loaded == count;
  }
  ~CachedPosters() {
    RemoteImageLoader::shared().resetForTesting();
    AppFolders::setHome("");
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  bool ready() const { return ready_; }
  std::vector<std::string> urls;

 private:
  std::string home_;
  bool ready_ = false;
};

// Two posters bound in turn to one image view of a window, as a reused row binds its record's
// poster.
void BM_OneImageBind(benchmark::State& state) {
  CachedPosters posters(2);
  if (!posters.ready()) {
    state.SkipWithError("the posters did not load");
    return;
  }
  auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  auto view = make<ImageView>(Rect{10, 10, 160, 90});
  window->addSubview(view);
  auto placeholder = Image::filled({160, 90}, Color::lightGray(), 2);
  int shown = 0;
  size_t i = 0;
  for (auto _ : state) {
    setImageWithURL(*view, posters.urls[i++ & 1], placeholder,
                    [&shown](auto image, auto, auto, auto&) { shown += image ? 1 : 0; });
    RunLoop::main().drain();  // the completion is main-thread time too
  }
  benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_OneImageBind)->Unit(benchmark::kMicrosecond);

// One frame of a scrolling screen: layout, what the binds queued for the main queue, and the
// whole window drawn at scale 2.
void layOutRunAndDraw(Window& window) {
  window.layoutIfNeeded();
  RunLoop::main().drain();
  auto context = GraphicsContext::bitmap({375, 667}, 2);
  window.drawHierarchy(*context);
  benchmark::DoNotOptimize(context);
}

// The app's list: a base table of 200 rows, each with a poster from the image cache and two
// texts, and the app's refresh footer under them. Every frame scrolls, binds the rows coming
// in, lays out and draws.
struct PosterRows : Object, TableViewDataSource, TableViewDelegate {
  const std::vector<std::string>* urls = nullptr;
  std::shared_ptr<const Image> placeholder = Image::filled({120, 68}, Color::lightGray(), 2);
  int numberOfRows(TableView*, int) override { return 200; }
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath ip) override {
    auto cell = table->dequeueReusableCell("poster", ip);
    auto* poster = dynamic_cast<ImageView*>(cell->contentView()->viewWithTag(1));
    if (!poster) {
      auto view = make<ImageView>(Rect{15, 6, 120, 68});
      view->setTag(1);
      cell->contentView()->addSubview(view);
      poster = view.get();
      cell->textLabel()->setFrame({145, 10, 215, 22});
      cell->detailTextLabel()->setFrame({145, 40, 215, 18});
    }
    setImageWithURL(*poster, (*urls)[size_t(ip.row) % urls->size()], placeholder);
    cell->textLabel()->setText("VR 全景视频第 " + std::to_string(ip.row + 1) + " 集");
    cell->detailTextLabel()->setText("播放 " + std::to_string(1000 + ip.row * 37) + " 次");
    return cell;
  }
};

void BM_BaseTableScrollFrame(benchmark::State& state) {
  CachedPosters posters(24);
  if (!posters.ready()) {
    state.SkipWithError("the posters did not load");
    return;
  }
  PosterRows rows;
  rows.urls = &posters.urls;
  auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  auto table = make<PXMBaseTableView>(Rect{0, 0, 375, 667});
  table->registerClass([](const std::string& id) { return make<TableViewCell>(TableViewCellStyle::Subtitle, id); },
                       "poster");
  table->setRowHeight(80);
  table->setDataSource(&rows);
  table->setDelegate(&rows);
  table->setRefreshFooter(PXMRefreshFooter::footerWithRefreshingBlock([] {}));
  window->addSubview(table);
  window->layoutIfNeeded();
  double y = 0, max = table->maximumContentOffset().y;
  for (auto _ : state) {
    y += 23;
    if (y > max) y = 0;
    table->setContentOffset({0, y});
    layOutRunAndDraw(*window);
  }
}
BENCHMARK(BM_BaseTableScrollFrame)->Unit(benchmark::kMillisecond);

// A catalogue-like screen of the custom controls: a four-tab strip (bottom line) at the top, a
// carousel of three banners from the bundle under it, held between two pages, and a table of 20
// rows whose cells show a title, a summary and a count as stacked paragraphs with badge images.
// Every frame moves the carousel and the list and draws the whole window.
struct ParagraphRows : Object, TableViewDataSource, TableViewDelegate {
  std::shared_ptr<const Image> badge = Image::filled({16, 16}, Color::rgb(221, 23, 23), 2);
  int numberOfRows(TableView*, int) override { return 20; }
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath ip) override {
    auto cell = table->dequeueReusableCell("paragraphs", ip);
    auto* label = dynamic_cast<BDWVerticalLabel*>(cell->contentView()->viewWithTag(1));
    if (!label) {
      auto view = make<BDWVerticalLabel>(Rect{15, 8, 345, 74});
      view->setTag(1);
      view->setFont(Font::systemFont(15));
      view->setVerticalMargin(4);
      view->setImageLeftMargin(3);
      cell->contentView()->addSubview(view);
      label = view.get();
    }
    TextAttributes title, summary, count;
    title.font = Font::systemFont(16, FontWeight::Medium);
    summary.font = Font::systemFont(13);
    summary.foregroundColor = Color::rgb(127, 127, 127);
    count.font = Font::systemFont(12);
    count.foregroundColor = Color::rgb(254, 126, 0);
    std::string n = std::to_string(ip.row + 1);
    label->setDataSource({
        BDWVerticalLabelItem::verticalLabel(AttributedString("翼装飞行穿越天门山 第" + n + "集", title), badge),
        BDWVerticalLabelItem::verticalLabel(
            AttributedString("跟随世界顶级翼装飞行员，从千米高空一跃而下，穿过山洞与云海", summary), nullptr),
        BDWVerticalLabelItem::verticalLabel(AttributedString("全景视频 · " + n + ".6万次播放", count), badge),
    });
    return cell;
  }
};

void BM_ControlsScreenFrame(benchmark::State& state) {
  auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
  window->setBackgroundColor(Color::whiteColor());
  std::vector<std::shared_ptr<BDWLandScapeViewItemModel>> tabs;
  for (const char* title : {"精选", "电影", "游戏", "动漫"}) {
    auto item = BDWLandScapeViewItemModel::itemModelWithImageName(std::nullopt, title);
    item->setTitleFont(Font::systemFont(15));
    tabs.push_back(item);
  }
  auto strip = make<BDWLandScapeView>(Rect{0, 20, 375, 44});
  strip->setShowStyle(1);
  strip->setSourceList(tabs);
  window->addSubview(strip);

  auto carousel = make<BDWInfinityView>(Rect{0, 64, 375, 180});
  std::vector<std::shared_ptr<BDWInfinityViewItem>> banners;
  for (const char* name : {"banner_sample_1", "banner_sample_2", "banner_sample_3"})
    banners.push_back(BDWInfinityViewItem::infinityItemWith(std::string(name), {}));
  carousel->setDataSource(banners);
  window->addSubview(carousel);
  if (!Image::named("banner_sample_1")) {
    state.SkipWithError("no bundle pictures: set VRV_RESOURCES to the resources folder");
    return;
  }

  ParagraphRows rows;
  auto table = make<TableView>(Rect{0, 244, 375, 423});
  table->registerClass([](const std::string& id) { return make<TableViewCell>(TableViewCellStyle::Default, id); },
                       "paragraphs");
  table->setRowHeight(90);
  table->setDataSource(&rows);
  table->setDelegate(&rows);
  window->addSubview(table);
  window->layoutIfNeeded();

  const double pageWidth = 375;
  double x = 0, y = 0, max = table->maximumContentOffset().y;
  for (auto _ : state) {
    // The carousel's pages slide under a finger: never settled on a page.
    x += 17;
    if (x > pageWidth) x -= pageWidth;
    carousel->scrollView()->setContentOffset({pageWidth / 2 + x / 2, 0});
    y += 23;
    if (y > max) y = 0;
    table->setContentOffset({0, y});
    layOutRunAndDraw(*window);
  }
}
BENCHMARK(BM_ControlsScreenFrame)->Unit(benchmark::kMillisecond);

// A label (args: lines, 100 kB title or not) and a 200-point button with the same title, made,
// sized and drawn as a cell's first layout pass does.
void BM_LongTitleLabel(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  std::string title = "VR眼镜怎么选？五款热门头显横评，晕动症自救指南：第一次戴VR不再头晕";
  if (state.range(1)) {
    title.clear();
    while (title.size() < 100'000) title += "VR0mH1lxQ2";
  }
  for (auto _ : state) {
    auto label = std::make_shared<Label>(Rect{0, 0, 300, 20.0 * lines});
    label->setNumberOfLines(lines);
    label->setFont(Font::systemFont(15));
    label->setText(title);
    auto button = std::make_shared<Button>(Rect{0, 0, 200, 44}, ButtonType::System);
    button->setTitle(title);
    benchmark::DoNotOptimize(label->sizeThatFits({300, 0}));
    benchmark::DoNotOptimize(label->intrinsicContentSize());
    benchmark::DoNotOptimize(button->intrinsicContentSize());
    button->layoutIfNeeded();
    auto context = GraphicsContext::bitmap({300, 60}, 2);
    label->drawHierarchy(*context);
    button->drawHierarchy(*context);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_LongTitleLabel)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"lines", "100kB"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
