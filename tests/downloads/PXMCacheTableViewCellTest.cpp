/*
 * Drives a cache list row with download tasks that never run, and checks the texts, images and
 * touches it shows. A test sets a task's state or percentage, hands the task to the row with
 * setOperation, then calls the callbacks the row has installed on it, as a running download would.
 * That order matters: before setOperation the task has no callbacks of the row, and what the row
 * shows at first comes from the values already in the task. Several tests use one row for many
 * tasks, so that anything left over from the previous task shows up as a wrong text or a view
 * still hidden.
 */
#include "downloads/PXMCacheTableViewCell.h"

#include "CacheScreenTestSupport.h"
#include "downloads/BDWDownloadNomarlOperation.h"
#include "kit/render/Image.h"
#include "kit/ui/ProgressView.h"

namespace cache_screen_test {
namespace {

using Cell = PXMCacheTableViewCell;

// A task of `size` bytes that no queue runs; its callbacks are the row's once shown.
Task idleTask(const std::string& name, double size) {
  // Nothing in these tests starts the task, so the address is never contacted and the row sees
  // only what a test reports.
  return BDWDownloadNomarlOperation::initWithUrlStr("http://127.0.0.1:9/v.mp4", name, size,
                                                    std::nullopt, nullptr, nullptr);
}

// Stores the fraction, from 0 to 1, before calling back, so the task and the argument agree
// whichever of them the row reads. Without a listening row the block is empty and only the task
// changes.
void reportProgress(const Task& task, double fraction) {
  task->setCompletionPercent(fraction);
  if (auto block = task->progressCallBackBlock()) block(task, fraction);
}

// The state changes first, so a row that looks at the task during the callback already finds it
// finished.
void reportFinished(const Task& task) {
  task->setState(kBDWDownloadStateFinished);
  if (auto block = task->completionCallBackBlock()) block(task, "file:///done", std::nullopt);
}

using CacheRowTest = CacheScreenTest;

TEST_F(CacheRowTest, SizeTextsFollowTheTaskAlsoInAReusedRow) {
  struct Case {
    const char* name;
    double size;
    enum Step { Fill, Progress, Finish } step;
    double fraction;
    const char* text;
  };
  const Case cases[] = {
      {"1.5 GB at half", 1.5e9, Case::Progress, 0.5, "750.00M/1.50G"},
      {"1.5 GB at 80 %", 1.5e9, Case::Progress, 0.8, "1.20G/1.50G"},
      {"1.5 GB finished", 1.5e9, Case::Finish, 1, "1.50G/1.50G"},
      {"300 MB at half", 3e8, Case::Progress, 0.5, "150.00M/300.00M"},
      {"300 MB finished", 3e8, Case::Finish, 1, "300.00M/300.00M"},
      // A task without a size, after the row showed larger ones.
      {"size 0 when filled", 0, Case::Fill, 0, "0.0G/0.0G"},
      {"size 0 after a report", 0, Case::Progress, 0.3, "0.00M/0.00M"},
      {"size 0 finished", 0, Case::Finish, 1, "0.00M/0.00M"},
      {"1.5 GB shown at 40 %", 1.5e9, Case::Fill, 0.4, "600.00M/1.50G"},
  };
  auto cell = Cell::loadFromNib();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Task task = idleTask(c.name, c.size);
    // Must come before setOperation, since no report follows in this case: the row takes 0.4 of
    // 1.5e9 from the task itself and shows 600.00M.
    if (c.step == Case::Fill) task->setCompletionPercent(c.fraction);
    cell->setOperation(task);
    if (c.step == Case::Progress) reportProgress(task, c.fraction);
    if (c.step == Case::Finish) reportFinished(task);
    EXPECT_EQ(cell->sizeLabel()->text(), c.text);
    // Finishing hides the bar and the speed. The case after a finished one uses the same row, so
    // it also checks that setOperation brings both back.
    const bool finished = c.step == Case::Finish;
    EXPECT_EQ(cell->downloadProgress()->isHidden(), finished);
    EXPECT_EQ(cell->networkSpeedLabel()->isHidden(), finished);
    if (!finished) {
      EXPECT_DOUBLE_EQ(cell->downloadProgress()->progress(), c.fraction);
    }
  }
}

TEST_F(CacheRowTest, SpeedTextsAndHowOftenTheyChange) {
  const std::pair<double, const char*> cases[] = {
      {400, "0KB/s"}, {800, "1KB/s"}, {1500, "1.50KB/s"}, {2500000, "2.50MB/s"}};
  for (const auto& [speed, text] : cases) {
    // A new row and task make each speed a first report, which shows at once. Later ones could be
    // held back by the cadence checked below.
    auto cell = Cell::loadFromNib();
    Task task = idleTask("speed", 1e6);
    cell->setOperation(task);
    EXPECT_EQ(cell->networkSpeedLabel()->text(), "0KB/s");
    task->networkSpeedCallBackBlock()(speed);
    EXPECT_EQ(cell->networkSpeedLabel()->text(), text) << speed;
  }

  // The first report shows; the next 101 do not; the 103rd does.
  auto cell = Cell::loadFromNib();
  Task task = idleTask("cadence", 1e6);
  cell->setOperation(task);
  auto speed = task->networkSpeedCallBackBlock();
  // Differs from the speed of all later reports, so the label tells which report was drawn last.
  speed(1500);
  for (int i = 0; i < 101; ++i) speed(2500000);
  EXPECT_EQ(cell->networkSpeedLabel()->text(), "1.50KB/s");
  speed(2500000);
  EXPECT_EQ(cell->networkSpeedLabel()->text(), "2.50MB/s");
}

// Executing and ready tasks share tag and image; only the caption separates them.
TEST_F(CacheRowTest, TheButtonFollowsTheTasksState) {
  struct Case {
    int64_t state;
    int tag;
    const char* caption;
    const char* image;
  };
  const Case cases[] = {
      {kBDWDownloadStateFinished, Cell::kTagFinished, "已完成", Cell::kPlayImageName},
      {kBDWDownloadStatePaused, Cell::kTagPaused, "已暂停", Cell::kPauseImageName},
      {kBDWDownloadStateExecuting, Cell::kTagDownloading, "缓存中", Cell::kDownloadImageName},
      {kBDWDownloadStateReady, Cell::kTagDownloading, "等待中", Cell::kDownloadImageName},
  };
  auto cell = Cell::loadFromNib();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    Task task = idleTask(c.caption, 1e6);
    task->setState(c.state);
    cell->setOperation(task);
    EXPECT_EQ(cell->controlBtn()->tag(), c.tag);
    EXPECT_EQ(cell->controlLabel()->text(), c.caption);
    // Without this check a missing image would be null on both sides and the comparison below
    // would pass.
    ASSERT_NE(kit::Image::named(c.image), nullptr);
    EXPECT_EQ(cell->controlBtn()->imageForState(kit::ControlState::Normal),
              kit::Image::named(c.image));
  }

  // Only the first five progress reports of a task look at its state again.
  Task task = idleTask("five", 1e6);
  cell->setOperation(task);
  // Uses up the five reports while the task is still waiting. The sixth then leaves the old
  // caption in place although the state has changed.
  for (int i = 0; i < 5; ++i) reportProgress(task, 0.1 * i);
  task->setState(kBDWDownloadStateExecuting);
  reportProgress(task, 0.6);
  EXPECT_EQ(cell->controlLabel()->text(), "等待中");
  cell->setOperation(task);  // showing it again counts afresh
  EXPECT_EQ(cell->controlLabel()->text(), "缓存中");
}

TEST_F(CacheRowTest, ARowListensOnlyToTheTaskItShows) {
  auto cell = Cell::loadFromNib();
  Task first = idleTask("first", 1e6);
  Task second = idleTask("second", 2e6);
  cell->setOperation(first);
  EXPECT_TRUE(first->progressCallBackBlock());
  EXPECT_TRUE(first->completionCallBackBlock());
  EXPECT_TRUE(first->networkSpeedCallBackBlock());
  // Taking a new task clears all three callbacks on the old one. Otherwise a late report from the
  // first task would overwrite the second one's numbers in this row.
  cell->setOperation(second);
  EXPECT_FALSE(first->progressCallBackBlock());
  EXPECT_FALSE(first->completionCallBackBlock());
  EXPECT_FALSE(first->networkSpeedCallBackBlock());
  reportProgress(second, 0.5);
  EXPECT_EQ(cell->sizeLabel()->text(), "1.00M/2.00M");
  EXPECT_EQ(cell->nameLabel()->text(), "second");
}

// A reload hands the rows their tasks in another order: two rows swap tasks, and each task
// still reports to the row that shows it now, also after the other row is gone.
TEST_F(CacheRowTest, RowsThatSwapTheirTasksBothKeepListening) {
  auto upper = Cell::loadFromNib();
  auto lower = Cell::loadFromNib();
  Task first = idleTask("first", 1e6);
  Task second = idleTask("second", 2e6);
  upper->setOperation(first);
  lower->setOperation(second);
  upper->setOperation(second);
  // The delicate step: this row leaves the second task, whose callbacks by now belong to the upper
  // row. Clearing them without checking whose they are would silence the upper row.
  lower->setOperation(first);
  reportProgress(first, 0.5);
  reportProgress(second, 0.5);
  EXPECT_EQ(lower->sizeLabel()->text(), "0.50M/1.00M");
  EXPECT_EQ(upper->sizeLabel()->text(), "1.00M/2.00M");
  // The row going away must clear the callbacks of the first task, which it shows, but leave those
  // of the second, which it showed earlier.
  lower.reset();
  EXPECT_FALSE(first->progressCallBackBlock()) << "a row that is gone leaves its task";
  ASSERT_TRUE(second->progressCallBackBlock());
  reportProgress(second, 0.75);
  EXPECT_EQ(upper->sizeLabel()->text(), "1.50M/2.00M");
}

// Selection is drawn only in edit mode, so the same setSelected call shows nothing before
// setIsEdited and both shade and icon after it. The two buttons give up their touches for as long
// as the mode lasts and regain them when it ends, without the task being set again.
TEST_F(CacheRowTest, EditModeTakesTheButtonsTouchesAndShowsTheSelection) {
  auto cell = Cell::loadFromNib();
  cell->setOperation(idleTask("edit", 1e6));
  cell->setSelected(true, false);  // outside edit mode nothing shows
  EXPECT_TRUE(cell->shadowView()->isHidden());
  EXPECT_TRUE(cell->selIconBtn()->isHidden());

  cell->setIsEdited(true);
  EXPECT_FALSE(cell->controlBtn()->isUserInteractionEnabled());
  EXPECT_FALSE(cell->touchControlBtn()->isUserInteractionEnabled());
  cell->setSelected(true, false);
  EXPECT_FALSE(cell->shadowView()->isHidden());
  EXPECT_TRUE(cell->selIconBtn()->isSelected());
  cell->setSelected(false, false);
  EXPECT_TRUE(cell->shadowView()->isHidden());
  EXPECT_FALSE(cell->selIconBtn()->isSelected());

  cell->setIsEdited(false);
  EXPECT_TRUE(cell->controlBtn()->isUserInteractionEnabled());
  EXPECT_TRUE(cell->touchControlBtn()->isUserInteractionEnabled());
}

}  // namespace
}  // namespace cache_screen_test
