// Playing from the list of one PC with the real player (EGL, FFmpeg) streaming the sandbox's
// clips from the fake PC's HTTP side: the tapped row and the rows below it, names that need
// escaping, the playing file vanishing from the PC's lists, the PC's stop, and the headset
// chooser first when no headset is chosen.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FlyScreenSupport.h"
#include "downloads/PXMFlyScreenTableViewCell.h"
#include "kit/core/UserDefaults.h"
#include "player/PXMPlayerErrorView.h"
#include "tests/player/PlayerScreenTestSupport.h"
#include "topics/PXMGlassDBManager.h"
#include "topics/PXMMyDeviceViewController.h"

namespace {

using namespace fly_screen_test;

// Five files on the PC, in this order (no transcoded ones): the third has a Chinese name with
// a space, which goes into its address percent-encoded as one path segment.
const std::vector<std::string> kFiles = {"one.mp4", "two.mp4", "西湖 风光.mp4", "four.mp4",
                                         "five.mp4"};
constexpr const char* kThirdEncoded = "%E8%A5%BF%E6%B9%96%20%E9%A3%8E%E5%85%89.mp4";

class FlyScreenPlayTest : public FlyScreenFixture<player_screen_test::PlayerScreenTest> {
 protected:
  void SetUp() override {
    FlyScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string clip =
        std::string(VRV_SANDBOX_MEDIA_DIR) + "/" + player_screen_test::kFlatClip;
    std::vector<Entry> entries;
    for (const std::string& name : kFiles) {
      std::filesystem::copy_file(clip, pcFolder() + "/" + name);
      entries.push_back({1, 0, name, name});
    }
    lists_.set(kCoded, {});
    lists_.set(kAdded, entries);
  }
  // A headset of the bundled glasses database is chosen.
  void chooseHeadset() {
    kit::UserDefaults::standard().setString(PXMMyDeviceViewController::kChoseDeviceIndexKey, "1_1");
    ASSERT_TRUE(PXMMyDeviceViewController::haveChosedDevice());
  }
  std::string fileURL(const std::string& encodedName) const {
    return "http://127.0.0.1:" + std::to_string(pc_->httpPort()) + "/" + encodedName;
  }
  // Taps the list's row and lets the player come up.
  void tapRow(PXMFlyScreenDetailViewController& list, int index) {
    auto cell = list.tableView()->cellForRow({0, index});
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver().tap(cell.get()));
    driver().advance(1);
  }
  // Opens the list and plays its third row until the player shows pictures.
  PXMFlyScreenDetailViewController* playThirdRow() {
    chooseHeadset();
    openPCScreen();
    PXMFlyScreenDetailViewController* list = connectAndList(kFiles.size());
    if (!list) return nullptr;
    tapRow(*list, 2);
    EXPECT_NE(presented<PXMVideoPlayViewController>(), nullptr);
    if (!presented<PXMVideoPlayViewController>()) return nullptr;
    screen_ = std::dynamic_pointer_cast<PXMVideoPlayViewController>(list->videoPlayer());
    EXPECT_TRUE(waitFor([&] { return status() == GLES2VideoController::kStatusPlaying; }))
        << "status " << status();
    return list;
  }
};

// Row 3 of 5 plays rows 3 to 5, in order, from the PC's HTTP server; the file with a space and
// Chinese characters in its name plays.
TEST_F(FlyScreenPlayTest, TheTappedRowAndTheRowsBelowPlayFromThePC) {
  chooseHeadset();
  openPCScreen();
  PXMFlyScreenDetailViewController* list = connectAndList(kFiles.size());
  ASSERT_NE(list, nullptr);
  auto cell = list->tableView()->cellForRow({0, 2});
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(driver().tap(cell.get()));
  // The list follows the player from one file to the next as real playback moves on (a clip of
  // a few seconds), so the file it plays first is read at the tap, before anything can end.
  EXPECT_EQ(list->currentPlayUrlString(), fileURL(kThirdEncoded));
  driver().advance(1);
  PXMVideoPlayViewController* player = presented<PXMVideoPlayViewController>();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->videoNames(), (std::vector<std::string>{kFiles[2], kFiles[3], kFiles[4]}));
  EXPECT_EQ(
      player->videoPlayUrls(),
      (std::vector<std::string>{fileURL(kThirdEncoded), fileURL("four.mp4"), fileURL("five.mp4")}));
  EXPECT_EQ(list->videoPlayer().get(), player);
  screen_ = list->videoPlayer();
  EXPECT_TRUE(waitFor([&] { return status() == GLES2VideoController::kStatusPlaying; }))
      << "status " << status();
  EXPECT_TRUE(list->tableView()->isUserInteractionEnabled());
}

// The playing file is looked for in both lists the PC last sent: a new transcoded list leaves
// the player alone while the added list still offers the file; an added list without it
// closes the player with its error view, and the player stays up.
TEST_F(FlyScreenPlayTest, ThePlayingFileGoneFromTheListsShowsTheErrorView) {
  PXMFlyScreenDetailViewController* list = playThirdRow();
  ASSERT_NE(list, nullptr);
  lists_.set(kCoded, {{1, 0, "new.mp4", "new.mp4"}});
  ASSERT_TRUE(pollUntil([&] { return list->tableView()->numberOfRows(0) == 6; }));
  EXPECT_TRUE(screen_->errorView()->isHidden());
  EXPECT_NE(engine(), nullptr);

  std::vector<Entry> rest;
  for (const std::string& name : kFiles)
    if (name != kFiles[2]) rest.push_back({1, 0, name, name});
  lists_.set(kAdded, rest);
  ASSERT_TRUE(pollUntil([&] { return !screen_->errorView()->isHidden(); }));
  EXPECT_EQ(engine(), nullptr);
  EXPECT_NE(presented<PXMVideoPlayViewController>(), nullptr);
  EXPECT_EQ(list->tableView()->numberOfRows(0), 5);
}

// The PC's server error (type 0xFFFF) dismisses the player and leaves the list in one go; the
// PC is asked nothing more.
TEST_F(FlyScreenPlayTest, ThePCsStopDismissesThePlayerAndLeavesTheList) {
  PXMFlyScreenDetailViewController* list = playThirdRow();
  ASSERT_NE(list, nullptr);
  fly_test::Reply stop;
  stop.cmd = 0xFFFF;
  pc_->reply(stop.bytes());
  ASSERT_TRUE(pollUntil([&] { return presented() == nullptr && pcScreen() != nullptr; }));
  EXPECT_EQ(nav_->viewControllers().size(), 2u);
  const size_t asked = pc_->requests().size();
  pollUntil([] { return false; }, 3);
  EXPECT_EQ(pc_->requests().size(), asked);
  EXPECT_EQ(pcScreen()->connectBtn()->titleForState(kit::ControlState::Normal), "重新连接");
}

// Without a chosen headset the chooser opens first and no player; the list takes touches again.
TEST_F(FlyScreenPlayTest, WithoutAHeadsetTheChooserComesFirst) {
  // The play road asks the installed chosen-headset source: the chooser's, as in the app, not
  // the fixed one that the player fixture installs.
  PXMMyDeviceViewController::installChosenHeadset();
  ASSERT_FALSE(PXMMyDeviceViewController::haveChosedDevice());
  openPCScreen();
  PXMFlyScreenDetailViewController* list = connectAndList(kFiles.size());
  ASSERT_NE(list, nullptr);
  tapRow(*list, 2);
  EXPECT_EQ(presented(), nullptr);
  EXPECT_NE(topAs<PXMMyDeviceViewController>(*nav_), nullptr);
  EXPECT_TRUE(list->tableView()->isUserInteractionEnabled());
}

}  // namespace
