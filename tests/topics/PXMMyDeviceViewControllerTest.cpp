// The headset chooser driven as a user does: opened by a play action with no headset chosen,
// its grid of families, picking by a tap or through a family's menu, "保存" with its toast, pop
// and callback, and leaving without saving.

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ChooserTestSupport.h"
#include "app/controls/BDWTipMenuView.h"
#include "app/controls/BDWTipMenuViewConfig.h"
#include "app/controls/ImageAndTitleButton.h"
#include "kit/render/Image.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/widgets/ProgressOverlay.h"
#include "kit/ui/Window.h"
#include "topics/PXMMyDeviceCollectionCell.h"
#include "topics/PXMMyDeviceView.h"

namespace chooser_test {
namespace {

using Controller = PXMMyDeviceViewController;
using Cell = PXMMyDeviceCollectionCell;

void expectNear(const kit::Rect& actual, const kit::Rect& expected) {
  // The screen's fractions of the width are given to five places.
  constexpr double kTolerance = 0.01;
  EXPECT_NEAR(actual.origin.x, expected.origin.x, kTolerance);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, kTolerance);
  EXPECT_NEAR(actual.size.width, expected.size.width, kTolerance);
  EXPECT_NEAR(actual.size.height, expected.size.height, kTolerance);
}

class MyDeviceScreenTest : public ChooserTest {
 protected:
  void TearDown() override {
    closeScreens();
    chooser_.reset();
    navigation_.reset();
    ChooserTest::TearDown();
  }

  // A page in a navigation stack whose play action finds no headset: the chooser is pushed
  // and has loaded its families.
  Controller& openFromPlayAction(size_t families = 4) {
    auto root = std::make_shared<kit::ViewController>();
    navigation_ = std::make_shared<kit::NavigationController>(root);
    show(navigation_);
    Controller::playWithChosenDevice(*root, [this] { ++plays_; });
    driver().advance(1);
    chooser_ = std::dynamic_pointer_cast<Controller>(navigation_->viewControllers().back());
    EXPECT_NE(chooser_, nullptr);
    EXPECT_TRUE(driver().runUntil([&] { return chooser_->groupModels().size() == families; }));
    driver().pump();
    return *chooser_;
  }

  Cell* cell(int item) {
    return dynamic_cast<Cell*>(
        chooser_->collectionView()->cellForItem(kit::IndexPath::forRow(item, 0)).get());
  }
  std::string titleOf(int item) {
    auto* c = cell(item);
    return c ? c->textButton()->titleForState(kit::ControlState::Normal).value_or("") : "";
  }
  bool marked(int item) {
    auto* c = cell(item);
    return c && c->textButton()->isSelected();
  }
  void tapCell(int item) {
    ASSERT_NE(cell(item), nullptr);
    ASSERT_TRUE(driver().tap(cell(item)->textButton()));
    driver().advance(0.5);
  }
  // A row of the open menu, by its title.
  void tapMenuRow(const std::string& title) {
    ASSERT_NE(BDWTipMenuView::currentMenu(), nullptr);
    ASSERT_TRUE(driver().tapText(title)) << title;
    driver().advance(0.5);
  }
  std::string headerName() { return chooser_->deviceView()->deviceLabel()->text(); }

  // A database of the test's own: `families` is a list of families, each a list of names;
  // families are numbered from 1 and headsets from 1 across the file.
  std::string makeDatabase(const std::vector<std::vector<std::string>>& families) {
    const std::string path = root_ / "glasses/FixtureGlass";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string sql =
        "CREATE TABLE glassinfo (id INTEGER, group_id INTEGER, group_name TEXT, glass_type "
        "INTEGER, glass_name TEXT, data1 REAL, data2 REAL, data3 REAL, data4 REAL, data5 REAL, "
        "data6 REAL, data7 REAL, data8 REAL, data9 REAL, data10 REAL, data11 REAL, data12 "
        "REAL);";
    int id = 0;
    for (size_t f = 0; f < families.size(); ++f) {
      for (const auto& name : families[f]) {
        ++id;
        sql += "INSERT INTO glassinfo VALUES (" + std::to_string(id) + ", " +
               std::to_string(f + 1) + ", '系列" + std::to_string(f + 1) + "', 1, '" + name +
               "', 0.04, 1, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0);";
      }
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    PXMGlassDBManager::resetForTesting(path);
    return path;
  }

  std::shared_ptr<kit::NavigationController> navigation_;
  std::shared_ptr<Controller> chooser_;
  int plays_ = 0;
};

TEST_F(MyDeviceScreenTest, ShowsTheFamiliesThreeToARowUnderThePictureAndTheHeader) {
  struct Case {
    kit::Size screen;
    double item;  // the width of a family's button
  };
  for (const Case& c :
       {Case{{375, 667}, 98}, Case{{320, 568}, (320.0 - 78) / 3 - 1}, Case{{414, 736}, 111}}) {
    SCOPED_TRACE(c.screen.width);
    kit::Screen::main().configure(c.screen, 2);
    window_ = std::make_shared<kit::Window>(kit::Screen::main().bounds());
    window_->makeKeyAndVisible();
    driver_ = std::make_unique<kit::testing::UIDriver>(window_, clock_);
    PXMMyDeviceViewController::resetForTesting();
    auto& chooser = openFromPlayAction();
    const double w = c.screen.width;

    EXPECT_EQ(chooser.title(), "我的设备");
    EXPECT_TRUE(driver().isVisible(chooser.leftItem()));
    expectNear(chooser.headView()->frame(), {0, 64, w, w * 164 / 375});
    const double deviceTop = 64 + w * 164 / 375 + 6;
    expectNear(chooser.deviceView()->frame(), {0, deviceTop, w, w * 57.5 / 375});
    const double gridTop = deviceTop + w * 57.5 / 375 + 2;
    expectNear(chooser.collectionView()->frame(), {0, gridTop, w, c.screen.height - 10 - gridTop});

    // DefaultGlass: four families in the file's order, titled by their names.
    const std::vector<std::string> titles = {"通用眼镜", "幻镜", "清风", "极光"};
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(cell(i), nullptr) << i;
      EXPECT_EQ(titleOf(i), titles[i]);
      EXPECT_FALSE(marked(i));
      const kit::Rect f = cell(i)->frame();
      EXPECT_NEAR(f.size.width, c.item, 1e-9);
      EXPECT_NEAR(f.size.height, c.item / 3.0625, 1e-9);
      // A row spans the grid between its 24-point insets: the point the three widths leave
      // over goes into the two gaps.
      EXPECT_NEAR(f.origin.x, 24 + (i % 3) * (c.item + 16.5), 1e-9) << i;
      EXPECT_NEAR(f.origin.y, 6 + (i / 3) * (c.item / 3.0625 + 16), 1e-9) << i;
      // A family of several headsets shows the menu arrow; one of a single headset none.
      const bool several = i < 2;
      EXPECT_EQ(cell(i)->textButton()->imageForState(kit::ControlState::Normal) != nullptr,
                several);
    }
    EXPECT_EQ(cell(4), nullptr);
    // The waiting circle shown while the families load has gone.
    driver().advance(1);
    auto* hud = LoadingClass::shared().HUD();
    EXPECT_FALSE(hud && driver().isVisible(static_cast<kit::View*>(hud)));

    window_->setRootViewController(nullptr);
    chooser_.reset();
    navigation_.reset();
    driver().pump();
  }
  kit::Screen::main().configure({375, 667}, 2);
}

TEST_F(MyDeviceScreenTest, AOneHeadsetFamilyIsPickedByATapAndNothingIsStored) {
  auto& chooser = openFromPlayAction();
  tapCell(2);  // 清风: one headset
  EXPECT_EQ(BDWTipMenuView::currentMenu(), nullptr);
  EXPECT_TRUE(marked(2));
  EXPECT_EQ(titleOf(2), "清风VR 二代");
  EXPECT_EQ(headerName(), "清风VR 二代");
  for (int other : {0, 1, 3}) EXPECT_FALSE(marked(other)) << other;
  EXPECT_TRUE(Controller::haveChosedDevice());
  EXPECT_EQ(Controller::choseDeviceModel()->ID(), 6);
  EXPECT_EQ(storedIndex(), "0_0");
  EXPECT_FALSE(chooser.isSaved());

  // Another pick moves the mark.
  tapCell(3);
  EXPECT_TRUE(marked(3));
  EXPECT_FALSE(marked(2));
  EXPECT_EQ(titleOf(2), "清风");
  EXPECT_EQ(headerName(), "极光 X1");
}

TEST_F(MyDeviceScreenTest, AFamilyOfSeveralHeadsetsIsPickedThroughItsMenu) {
  openFromPlayAction();
  tapCell(1);  // 幻镜: three headsets
  auto* menu = BDWTipMenuView::currentMenu();
  ASSERT_NE(menu, nullptr);
  auto config = menu->menuViewConfig();
  EXPECT_EQ(config->direction(), BDWTipMenuViewConfig::Down);
  EXPECT_EQ(config->selectedLine(), 1);
  EXPECT_TRUE(config->widthEqualFromView());
  ASSERT_EQ(config->dataSourceArray().size(), 3u);
  EXPECT_EQ(cell(1)->textButton()->imageForState(kit::ControlState::Normal),
            kit::Image::named(Cell::kMenuOpenImageName));
  kit::testing::writeSnapshot(*window_, "chooser-menu-open");

  tapMenuRow("幻镜 Pro");
  EXPECT_EQ(BDWTipMenuView::currentMenu(), nullptr);
  EXPECT_TRUE(marked(1));
  EXPECT_EQ(titleOf(1), "幻镜 Pro");
  EXPECT_EQ(headerName(), "幻镜 Pro");
  EXPECT_EQ(Controller::choseDeviceModel()->ID(), 5);
  EXPECT_EQ(cell(1)->textButton()->imageForState(kit::ControlState::Normal),
            kit::Image::named(Cell::kMenuClosedImageName));

  // Opened again, the menu shows the marked headset; closed by a tap beside it, it changes
  // nothing but the arrow.
  tapCell(1);
  ASSERT_NE(BDWTipMenuView::currentMenu(), nullptr);
  EXPECT_EQ(BDWTipMenuView::currentMenu()->menuViewConfig()->selectedLine(), 3);
  driver().tap(kit::Point{10, 100});
  driver().advance(0.5);
  EXPECT_EQ(BDWTipMenuView::currentMenu(), nullptr);
  EXPECT_EQ(titleOf(1), "幻镜 Pro");
  EXPECT_EQ(cell(1)->textButton()->imageForState(kit::ControlState::Normal),
            kit::Image::named(Cell::kMenuClosedImageName));
}

TEST_F(MyDeviceScreenTest, AMenuOpensAboveItsCellWhenItsRowsWouldPassTheBottom) {
  // Seven rows of families: the last row's cells end 47.5 pt above the screen's bottom, so two
  // menu rows (40 pt) fit below them and three (60 pt) do not.
  std::vector<std::vector<std::string>> families;
  for (int f = 1; f <= 21; ++f) families.push_back({"眼镜" + std::to_string(f)});
  families[0] = {"上一", "上二", "上三"};
  families[18] = {"下一", "下二"};
  families[20] = {"底一", "底二", "底三"};
  makeDatabase(families);
  openFromPlayAction(21);
  const kit::Rect last = cell(20)->convertRectTo(cell(20)->bounds(), nullptr);
  ASSERT_NEAR(last.origin.y + last.size.height, 667 - 47.5, 0.01);

  struct Case {
    int item;
    int64_t direction;
  };
  for (const Case& c : {Case{0, BDWTipMenuViewConfig::Down}, Case{18, BDWTipMenuViewConfig::Down},
                        Case{20, BDWTipMenuViewConfig::Up}}) {
    SCOPED_TRACE(c.item);
    tapCell(c.item);
    auto* menu = BDWTipMenuView::currentMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuViewConfig()->direction(), c.direction);
    const kit::Rect cellRect = cell(c.item)->convertRectTo(cell(c.item)->bounds(), nullptr);
    const kit::Rect menuRect = menu->convertRectTo(menu->bounds(), nullptr);
    if (c.direction == BDWTipMenuViewConfig::Up)
      EXPECT_LE(menuRect.origin.y + menuRect.size.height, cellRect.origin.y + 1e-6);
    else
      EXPECT_GE(menuRect.origin.y, cellRect.origin.y + cellRect.size.height - 1e-6);
    BDWTipMenuView::hidenMenuView();
    driver().advance(0.5);
  }
}

TEST_F(MyDeviceScreenTest, AHeadsetIsMarkedInEveryFamilyHoldingItsName) {
  makeDatabase({{"纸盒眼镜", "暴风魔镜 4"}, {"暴风魔镜 4"}, {"清风VR"}});
  openFromPlayAction(3);
  tapCell(1);  // the second family's only headset
  EXPECT_TRUE(marked(0));
  EXPECT_TRUE(marked(1));
  EXPECT_FALSE(marked(2));
  EXPECT_EQ(titleOf(0), "暴风魔镜 4");
  EXPECT_EQ(cell(0)->selectedLine(), 1);
  EXPECT_EQ(Controller::choseDeviceModel()->ID(), 3);

  // The first family's menu opens on the marked name.
  tapCell(0);
  ASSERT_NE(BDWTipMenuView::currentMenu(), nullptr);
  EXPECT_EQ(BDWTipMenuView::currentMenu()->menuViewConfig()->selectedLine(), 2);
  tapMenuRow("纸盒眼镜");
  EXPECT_TRUE(marked(0));
  EXPECT_FALSE(marked(1));
  EXPECT_EQ(Controller::choseDeviceModel()->ID(), 1);
}

TEST_F(MyDeviceScreenTest, SavingStoresReportsPopsAndThenPlays) {
  auto& chooser = openFromPlayAction();
  tapCell(2);  // 清风VR 二代, family 3, id 6
  server_->clearRequests();
  ASSERT_TRUE(driver().tap(chooser.leftItem()));
  driver().pump();

  EXPECT_TRUE(driver().containsText("保存成功"));
  EXPECT_TRUE(chooser.isSaved());
  EXPECT_EQ(storedIndex(), "3_6");
  // Every request on its way answered: a request the page sent before the save may reach the
  // server after the clear above, so a count of all requests would not tell.
  ASSERT_TRUE(kit::testing::httpBarrier());
  auto reports = requestsOf("member/device_log");
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_TRUE(reports[0].params);
  EXPECT_EQ((*reports[0].params)["device_id"], "6");

  // The pop comes 1.5 s after the save, the play 0.3 s after the pop.
  driver().advance(1.45);
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
  driver().advance(0.1);
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);
  EXPECT_EQ(plays_, 0);
  driver().advance(0.2);
  EXPECT_EQ(plays_, 0);
  driver().advance(0.1);
  EXPECT_EQ(plays_, 1);
  driver().advance(2);
  EXPECT_EQ(plays_, 1);
  EXPECT_EQ(Controller::choseDeviceModel()->ID(), 6);
}

TEST_F(MyDeviceScreenTest, SavingWithNothingChosenAsksForAHeadsetAndStays) {
  auto& chooser = openFromPlayAction();
  server_->clearRequests();
  ASSERT_TRUE(driver().tap(chooser.leftItem()));
  driver().pump();
  EXPECT_TRUE(driver().containsText("请选择眼睛"));
  driver().advance(3);
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);
  EXPECT_EQ(plays_, 0);
  EXPECT_EQ(storedIndex(), "0_0");
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_TRUE(requestsOf("member/device_log").empty());
}

TEST_F(MyDeviceScreenTest, LeavingWithoutSavingKeepsAPickOnlyWhenAHeadsetWasChosenBefore) {
  struct Case {
    const char* stored;
    int64_t chosenAfterBack;  // 0: none
  };
  for (const Case& c : {Case{"0_0", 0}, Case{"4_7", 6}}) {
    SCOPED_TRACE(c.stored);
    Controller::resetForTesting();
    defaults().setString(Controller::kChoseDeviceIndexKey, c.stored);
    // Opened the way the chooser is reached when a headset is already chosen: pushed directly.
    auto root = std::make_shared<kit::ViewController>();
    navigation_ = std::make_shared<kit::NavigationController>(root);
    show(navigation_);
    chooser_ = Controller::myDeviceViewController();
    navigation_->pushViewController(chooser_, false);
    ASSERT_TRUE(driver().runUntil([&] { return chooser_->groupModels().size() == 4; }));
    driver().pump();
    if (std::string(c.stored) != "0_0") {
      EXPECT_TRUE(marked(3));
      EXPECT_EQ(headerName(), "极光 X1");
    }

    tapCell(2);  // 清风VR 二代
    auto back = chooser_->navigationItem().leftBarButtonItem();
    ASSERT_NE(back, nullptr);
    back->trigger();
    driver().advance(1);
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
    auto model = Controller::choseDeviceModel();
    EXPECT_EQ(model ? model->ID() : 0, c.chosenAfterBack);
    EXPECT_EQ(storedIndex(), c.stored);
    EXPECT_EQ(plays_, 0);
  }
}

// Every appearance reads the families again: a database changed while another page was on top
// shows on return, with the chosen headset still marked.
TEST_F(MyDeviceScreenTest, TheFamiliesAreReadAgainOnEveryAppearance) {
  auto& chooser = openFromPlayAction();
  tapCell(3);  // 极光 X1
  navigation_->pushViewController(std::make_shared<kit::ViewController>(), false);
  driver().pump();
  makeDatabase({{"纸盒眼镜"}, {"极光 X1"}});
  navigation_->popViewControllerAnimated(false);
  ASSERT_TRUE(driver().runUntil([&] { return chooser.groupModels().size() == 2; }));
  driver().pump();
  EXPECT_EQ(titleOf(0), "系列1");
  EXPECT_TRUE(marked(1));
  EXPECT_EQ(cell(2), nullptr);
  EXPECT_EQ(headerName(), "极光 X1");
}

}  // namespace
}  // namespace chooser_test
