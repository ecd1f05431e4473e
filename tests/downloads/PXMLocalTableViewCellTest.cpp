// The local-video row on its own: what it shows of an entry and when its shade and selection
// mark appear.

#include <gtest/gtest.h>

#include <memory>

#include "downloads/PXMLocalTableViewCell.h"
#include "downloads/PXMLocalVideoModel.h"
#include "kit/render/Image.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {

using LocalRowTest = kit::testing::UiTest;

TEST_F(LocalRowTest, ShowsTheEntryAndLeavesTheIconEmptyWithoutAThumbnail) {
  auto row = PXMLocalTableViewCell::loadFromNib("LocalCellReuseID");
  EXPECT_EQ(row->selectionStyle(), kit::TableViewCellSelectionStyle::None);
  EXPECT_TRUE(row->shadowView()->isHidden());
  EXPECT_TRUE(row->selectBtn()->isHidden());

  auto video = std::make_shared<PXMLocalVideoModel>();
  video->setVideoName("西湖 1.mp4");
  video->setVideoSize("12.3MB");
  video->setThumbImage(kit::Image::filled({167, 100}, kit::Color::rgb(0, 0, 255)));
  row->setFileModel(video);
  EXPECT_EQ(row->nameLabel()->text(), "西湖 1.mp4");
  EXPECT_EQ(row->sizeLabel()->text(), "12.3MB");
  EXPECT_EQ(row->iconView()->image(), video->thumbImage());

  // A reused row shown for an entry without a thumbnail keeps no old picture.
  auto bare = std::make_shared<PXMLocalVideoModel>();
  bare->setVideoName("b.mov");
  row->setFileModel(bare);
  EXPECT_EQ(row->nameLabel()->text(), "b.mov");
  EXPECT_FALSE(row->iconView()->image());
}

TEST_F(LocalRowTest, ShadeAndMarkFollowTheSelectionOnlyInEditState) {
  struct Step {
    bool editState;
    bool selected;
    bool shown;  // shade and mark
  };
  // One row through a sequence: outside edit state a change of selection leaves both as
  // they were, whatever they were.
  const Step steps[] = {
      {false, true, false},  // not editing: nothing shows
      {true, true, true},   {true, false, false}, {true, true, true},
      {false, false, true},  // left edit state while selected: still shown
      {false, true, true},  {true, false, false}, {false, true, false},
  };
  auto row = PXMLocalTableViewCell::loadFromNib("LocalCellReuseID");
  int i = 0;
  for (const Step& step : steps) {
    row->setEditState(step.editState);
    row->setSelected(step.selected, false);
    EXPECT_EQ(row->isSelected(), step.selected) << "step " << i;
    EXPECT_EQ(!row->shadowView()->isHidden(), step.shown) << "step " << i;
    EXPECT_EQ(!row->selectBtn()->isHidden(), step.shown) << "step " << i;
    ++i;
  }
}

}  // namespace
