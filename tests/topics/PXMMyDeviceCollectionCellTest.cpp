// A family cell of the headset chooser with long headset names, as the sandbox's glasses
// database has them: the names fit the button and the drop-down menu, whole, with room around
// them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controls/BDWTipMenuView.h"
#include "app/controls/BDWTipMenuViewCell.h"
#include "app/controls/ImageAndTitleButton.h"
#include "kit/render/Text.h"
#include "kit/testing/DriverTest.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "topics/GlassDBGroupModel.h"
#include "topics/PXMMyDeviceCollectionCell.h"

namespace {

// The room the whole text of `label` needs, at the font it draws with, wrapped at its frame's
// width as often as it takes, centred in the frame as the label draws it.
kit::Rect drawnText(const kit::Label& label) {
  const kit::Rect frame = label.frame();
  const kit::Size need = kit::measureText(label.text(), label.effectiveFont(), frame.width(), 0);
  return {frame.midX() - need.width / 2, frame.midY() - need.height / 2, need.width, need.height};
}

class ChooserCellTest : public kit::testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    BDWTipMenuView::resetForTesting();
    auto family = std::make_shared<GlassDBGroupModel>();
    family->setGroup_name("星际VR");
    std::vector<std::shared_ptr<GlassDBModel>> headsets;
    int64_t id = 1;
    for (const char* name : {"星际VR眼镜 S1", "星际VR眼镜 S2 Pro"}) {
      auto headset = std::make_shared<GlassDBModel>();
      headset->setID(id++);
      headset->setGlass_name(std::string(name));
      headsets.push_back(headset);
    }
    family->setGroup_items(headsets);
    // The first column of the chooser's grid on a 375-point screen: 98 x 32 points.
    cell_ = std::make_shared<PXMMyDeviceCollectionCell>(kit::Rect{24, 400, 98, 32});
    cell_->setGroupModel(family);
    cell_->setChoseGlassBlock([this](const std::shared_ptr<GlassDBModel>& m) { picked_ = m; });
    window_->addSubview(cell_);
    driver().pump();
  }
  void TearDown() override {
    BDWTipMenuView::resetForTesting();
    cell_.reset();
    DriverTest::TearDown();
  }

  std::shared_ptr<PXMMyDeviceCollectionCell> cell_;
  std::shared_ptr<GlassDBModel> picked_;
};

TEST_F(ChooserCellTest, LongNamesFitTheMenuAndTheButton) {
  ASSERT_TRUE(driver().tap(cell_->textButton()));
  driver().advance(0.5);
  kit::TableView* list = BDWTipMenuView::list();
  ASSERT_NE(list, nullptr);
  const kit::Rect cellInWindow = cell_->convertRectTo(cell_->bounds(), nullptr);
  kit::testing::writeScreenSnapshot(*window_, "chooser_long_names_menu");
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    auto cell = std::dynamic_pointer_cast<BDWTipMenuViewCell>(list->cellForRow({0, row}));
    ASSERT_NE(cell, nullptr);
    kit::Label* name = cell->imgTitleBtn()->titleLabel();
    const kit::Size need = kit::measureText(name->text(), name->effectiveFont());
    EXPECT_LE(need.width, name->frame().width()) << name->text();
    // The names are centred under the row that opened the menu.
    const kit::Rect shown = name->convertRectTo(name->bounds(), nullptr);
    EXPECT_NEAR(shown.midX(), cellInWindow.midX(), 1);
  }

  ASSERT_TRUE(driver().tap(list->cellForRow({0, 1}).get()));
  driver().advance(0.5);
  ASSERT_NE(picked_, nullptr);
  ImageAndTitleButton* button = cell_->textButton();
  button->layoutIfNeeded();
  kit::Label* title = button->titleLabel();
  EXPECT_EQ(title->text(), "星际VR眼镜 S2 Pro");
  kit::testing::writeScreenSnapshot(*window_, "chooser_long_name_picked");
  // Every letter shows, within the label and the button, clear of the button's left edge and
  // of the arrow.
  const kit::Rect text = drawnText(*title);
  EXPECT_LE(text.width(), title->frame().width());
  EXPECT_LE(text.height(), title->frame().height());
  EXPECT_LE(title->frame().maxY(), button->bounds().height());
  EXPECT_GE(text.minX(), 4);
  const kit::Rect arrow = button->imageView()->frame();
  ASSERT_FALSE(arrow.isEmpty());
  EXPECT_GE(arrow.minX() - text.maxX(), 4) << "between the name and the arrow";
  EXPECT_GE(title->effectiveFont().pointSize(), 10) << "still readable";
}

}  // namespace
