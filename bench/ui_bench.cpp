// Frame cost of a list screen through the view tree: a 375 × 667-point window at scale 2
// (750 × 1334 pixels) showing a plain table of 200 rows, each a cell with a text label and a
// detail label. Run from a Release build: build/release/bench/ui_bench. The target is well
// under 8 ms per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kit/render/GraphicsContext.h"
#include "kit/ui/Label.h"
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

}  // namespace
