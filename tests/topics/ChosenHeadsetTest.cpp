// The chosen headset: restoring it from the stored key over the application's glasses
// database, the play road that opens the chooser when none is chosen, and the player's source
// of lens numbers, asked from a background thread.

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChooserTestSupport.h"
#include "kit/core/Value.h"
#include "kit/ui/NavigationController.h"

namespace chooser_test {
namespace {

using Controller = PXMMyDeviceViewController;

// A key reads as family_row, where the row is the headset's id and not its place in the family:
// "2_4" gives headset 4, listed second in family 2. The family has to match as text and the row as
// a number, so "2_04" still finds 4 while "02_4" finds none. An absent or non-text value ends up
// as "0_0"; a text that names no headset stays in the store as it was.
TEST_F(ChooserTest, TheStoredKeyNamesTheChosenHeadset) {
  struct Case {
    const char* name;
    std::optional<kit::Value> stored;
    int64_t chosenID;                     // 0: none
    std::optional<std::string> keyAfter;  // what the key holds afterwards
  };
  const Case cases[] = {
      {"absent", std::nullopt, 0, "0_0"},
      {"not a text", kit::Value(int64_t{27}), 0, "0_0"},
      {"none", kit::Value("0_0"), 0, "0_0"},
      {"family and row", kit::Value("2_4"), 4, "2_4"},
      {"one-row family", kit::Value("4_7"), 7, "4_7"},
      {"row of another family", kit::Value("2_7"), 0, "2_7"},
      {"three parts", kit::Value("1_2_3"), 0, "1_2_3"},
      {"one part", kit::Value("2"), 0, "2"},
      {"family compared as text", kit::Value("02_4"), 0, "02_4"},
      {"no such row", kit::Value("03_12"), 0, "03_12"},
      {"row compared as a number", kit::Value("2_04"), 4, "2_04"},
      {"family not a number", kit::Value("a_1"), 0, "a_1"},
      {"row zero", kit::Value("1_0"), 0, "1_0"},
      {"negative family", kit::Value("-1_2"), 0, "-1_2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A headset held in memory wins over the key, so without this reset the case "2_7" would still
    // answer headset 7, restored by "4_7" just before it.
    Controller::resetForTesting();
    if (c.stored)
      defaults().setObject(Controller::kChoseDeviceIndexKey, *c.stored);
    else
      defaults().removeObject(Controller::kChoseDeviceIndexKey);

    // Asked before the model, so this call has to restore the headset from the key by itself. The
    // key is read last, once both calls had their chance to rewrite it.
    EXPECT_EQ(Controller::haveChosedDevice(), c.chosenID != 0);
    auto model = Controller::choseDeviceModel();
    EXPECT_EQ(model ? model->ID() : 0, c.chosenID);
    EXPECT_EQ(storedIndex(), c.keyAfter);
  }
}

TEST_F(ChooserTest, AHeadsetInMemoryIsKeptWhateverTheKeySaysLater) {
  defaults().setString(Controller::kChoseDeviceIndexKey, "3_6");
  auto first = Controller::choseDeviceModel();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->glass_name(), "清风VR 二代");
  EXPECT_EQ(first->groupID(), "3");
  ASSERT_EQ(first->glassInfo().size(), 12u);
  // The record is read again from the database, so this compares the lens numbers by value.
  EXPECT_EQ(first->glassInfo(), headset(6)->glassInfo());

  defaults().setString(Controller::kChoseDeviceIndexKey, "0_0");
  EXPECT_TRUE(Controller::haveChosedDevice());
  // Compares pointers: the very same object comes back, not an equal one restored again.
  EXPECT_EQ(Controller::choseDeviceModel(), first);
}

TEST_F(ChooserTest, ThePlayRoadPlaysAtOnceOrPushesTheChooserFirst) {
  for (const char* stored : {"0_0", "3_6"}) {
    SCOPED_TRACE(stored);
    const bool chosen = std::string(stored) != "0_0";
    Controller::resetForTesting();
    defaults().setString(Controller::kChoseDeviceIndexKey, stored);
    // A new stack for each round, so the counts below start from the root alone.
    auto root = std::make_shared<kit::ViewController>();
    auto navigation = std::make_shared<kit::NavigationController>(root);
    show(navigation);

    int plays = 0;
    Controller::playWithChosenDevice(*root, [&plays] { ++plays; });
    // Gives a pushed chooser the time to finish its transition before the stack is looked at.
    driver().advance(1);

    EXPECT_EQ(plays, chosen ? 1 : 0);
    if (chosen) {
      EXPECT_EQ(navigation->viewControllers().size(), 1u);
      continue;
    }
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto* chooser = topAs<Controller>(*navigation);
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->hidesBottomBarWhenPushed());
    EXPECT_TRUE(chooser->dismissWhenSave());
    EXPECT_FALSE(chooser->isSaved());
  }
}

TEST_F(ChooserTest, ThePlayersSourceAnswersTheChosenHeadsetToAWaitingThread) {
  defaults().setString(Controller::kChoseDeviceIndexKey, "0_0");
  Controller::installChosenHeadset();
  auto source = PXMChosenHeadset::shared();
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(source->haveChosedDevice());
  EXPECT_TRUE(source->glassInfo().empty());

  // The player waits on a background thread, asking again and again while the main thread
  // works; once the key names a headset the next look restores it.
  std::atomic<bool> cancelled{false};
  // The flag is declared before the future, whose destructor waits for the thread, so the
  // reference stays valid even when an assertion returns early.
  auto waiter = std::async(std::launch::async,
                           [&cancelled] { return PXMChosenHeadset::waitForGlassInfo(cancelled); });
  while (PXMChosenHeadset::waiterCount() == 0) std::this_thread::yield();
  // Written only once the waiter is counted, and before the notice, so that a look prompted by the
  // notice finds the new key.
  defaults().setString(Controller::kChoseDeviceIndexKey, "1_2");
  PXMChosenHeadset::headsetDidChange();
  // Blocks the main thread, so the answer has to arrive without the main run loop turning.
  auto glass = waiter.get();
  ASSERT_TRUE(glass.has_value());
  EXPECT_EQ(*glass, headset(2)->glassInfo());
  EXPECT_EQ(glass->size(), 12u);
}

}  // namespace
}  // namespace chooser_test
