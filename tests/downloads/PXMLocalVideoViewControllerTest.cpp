// The local-videos screen driven as a user does: opened from the tab root's menu over a
// documents folder and a photo-library folder holding the sandbox's demo clips, with the real
// player, the headset chooser and the glasses database of the bundle.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "api/transport/RQPathTool.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewAndNavController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/controls/BDWLandScapeView.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "downloads/PXMLocalTableViewCell.h"
#include "downloads/PXMLocalVideoModel.h"
#include "downloads/PXMLocalVideoViewController.h"
#include "downloads/RQLocalVideoManager.h"
#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/core/UserDefaults.h"
#include "kit/gl/GLContext.h"
#include "kit/media/AudioSession.h"
#include "kit/media/MediaPlayer.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/services/SecureStore.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/widgets/PopupMenu.h"
#include "player/PXMChosenHeadset.h"
#include "player/PXMVideoPlayViewController.h"
#include "tests/support/FeatureScreenTest.h"
#include "tools/api-sandbox/ApiSandbox.h"
#include "topics/PXMGlassDBManager.h"
#include "topics/PXMMyDeviceViewController.h"
#include "vr/player/PlayerManager.h"

namespace {

namespace fs = std::filesystem;
using Screen = PXMLocalVideoViewController;

// The single source of test video. SetUp skips the test when it is absent, and clip() copies it
// under whatever name a case needs, so the test videos differ in name and folder, not in content.
constexpr const char* kClip = "westlake.mp4";

// SetUp prepares folders, sandbox server and player surroundings but no screen. A test puts its
// files in place, then calls open(), which fills nav_ and screen_; helpers that read the screen,
// such as barButtons() or refresh(), need that call first. Files added or removed later show up
// after a refresh.
class LocalVideoScreenTest : public test_support::FeatureScreenTest {
 public:
  // The bar's right-hand buttons as each mode shows them, from the right edge inwards.
  std::vector<kit::View*> folderBar() { return {screen_->editItem(), screen_->refreshItem()}; }
  // Built from the live screen's own views, so a comparison with barButtons() checks identity and
  // order, not just titles.
  std::vector<kit::View*> editBar() {
    return {screen_->deleteItem(), screen_->allSelItem(), screen_->refreshItem()};
  }
  std::vector<kit::View*> refreshOnly() { return {screen_->refreshItem()}; }

 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it has to be checked
    // here before the set-up goes on.
    if (HasFatalFailure()) return;
    // Skipping returns from SetUp and leaves out the test body, but TearDown still runs, with nav_
    // and screen_ empty.
    if (!fs::exists(std::string(VRV_SANDBOX_MEDIA_DIR) + "/" + kClip))
      GTEST_SKIP() << "the sandbox's demo clips were not made";
    kit::GLContext* context = kit::GLContext::shared();
    ASSERT_NE(context, nullptr) << kit::GLContext::creationError();
    ASSERT_TRUE(context->makeCurrent());
    // Chosen before a test can open the player, so that playback does not depend on a sound
    // device.
    ASSERT_TRUE(kit::AudioSession::setAudioDriver("dummy"));
    UINavigationBar_Extension::load();

    // The sandbox takes what the player and the chooser report.
    sandbox::Options options;
    options.dataDir = root_ / "data";
    options.staticDir = root_ / "static";
    server_ = startSandbox(options);
    // A fatal failure inside the helper only ends the helper. Without this check the next line
    // could go through an unset server_.
    if (HasFatalFailure()) return;
    server_->setReply("info/error_log", sandbox::Reply::envelope(1));

    // The bundle's glasses database as the downloaded copy: the reader asks for no update.
    auto glass = PXMGlassDBManager::defaultDatabasePath();
    // Must hold before the path is dereferenced for the copy below.
    ASSERT_TRUE(glass) << "the bundle lacks DefaultGlass";
    // copy_file creates no folders, so the parent comes first. Without an overwrite option it also
    // throws when the target exists, so the data path must not hold a copy yet.
    fs::create_directories(fs::path(RQPathTool::glassDataPath()).parent_path());
    fs::copy_file(*glass, RQPathTool::glassDataPath());
    PXMMyDeviceViewController::installChosenHeadset();

    // Folder and permission are set on a shared object, so they are set anew for each test; a
    // denied state left by an earlier test does not carry over. Nothing is put in the folder here:
    // clip() creates it on demand.
    kit::PhotoLibrary::shared().setRootPath(photos());
    kit::PhotoLibrary::shared().setAuthorizationStatus(
        kit::PhotoLibrary::AuthorizationStatus::Authorized);
  }

  // Menu and screens are closed while nav_ and screen_ still hold their objects. The references go
  // next, before the base class takes down what the screens ran on.
  void TearDown() override {
    kit::PopupMenu::dismissMenu();
    closeScreens();
    screen_.reset();
    nav_.reset();
    FeatureScreenTest::TearDown();
  }

  std::string documents() const { return kit::AppFolders::documents(); }
  std::string photos() const { return root_ / "photos"; }
  // A copy of the demo clip at `path`.
  void clip(const std::string& path) {
    // Lets a name contain a folder: "trips/trip.m4v" needs "trips" to exist before the copy.
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(std::string(VRV_SANDBOX_MEDIA_DIR) + "/" + kClip, path,
                  fs::copy_options::overwrite_existing);
  }
  // Names are relative to the documents folder and may include subfolders. Clips meant for the
  // photo library go through clip() with a full path.
  void clips(const std::vector<std::string>& names) {
    for (const auto& name : names) clip(documents() + "/" + name);
  }
  // A headset of the bundle's database, as a saved choice leaves it.
  void chooseHeadset() {
    // Written straight to the defaults, without opening the chooser; the assertion confirms that
    // the app reads this value as a choice.
    kit::UserDefaults::standard().setString(PXMMyDeviceViewController::kChoseDeviceIndexKey, "1_1");
    ASSERT_TRUE(PXMMyDeviceViewController::haveChosedDevice());
  }

  // The way a user gets there: the tab root's menu, "本地视频"; then both lists load.
  Screen& open() {
    auto root = std::make_shared<PXMBaseViewAndNavController>("精选", "sepcial_unselected",
                                                              "tab_selected_sel");
    nav_ = std::make_shared<PXMBaseNavigationController>(root);
    show(nav_);
    root->hamburger(nullptr);
    EXPECT_TRUE(driver().tapText(PXMBaseViewAndNavController::kMenuLocalVideoTitle));
    // Gives the menu time to close and the new screen time to arrive before the top controller is
    // looked up.
    driver().advance(0.5);
    auto* top = topAs<Screen>(*nav_);
    EXPECT_TRUE(top) << "the menu row opens the local-videos screen";
    // An ASSERT cannot be used in a function that returns a value, and there is no screen to
    // return a reference to, so the whole run stops here.
    if (!top) std::abort();
    // Shared ownership keeps the returned reference valid after the screen is popped; the delete
    // test still compares its address then.
    screen_ = top->shared<Screen>();
    EXPECT_TRUE(screen_->hidesBottomBarWhenPushed());
    settle();
    return *screen_;
  }
  // Waits for both sources to answer, then lets the shade fade.
  void settle() {
    // A load that does not end within the limit is recorded as a failure, but the test goes on
    // from there.
    EXPECT_TRUE(driver().runUntil([&] { return !screen_->isLoadingData(); }, 30));
    driver().advance(0.5);
  }
  // For files changed after open(). Use a plain tap on the refresh button instead when the state
  // during loading matters, because this returns only after settle().
  void refresh() {
    ASSERT_TRUE(driver().tap(screen_->refreshItem()));
    settle();
  }

  // The bar's right-hand buttons, from the right edge inwards.
  std::vector<kit::View*> barButtons() const {
    std::vector<kit::View*> views;
    // Keeps the order in which the navigation item holds its buttons, which is the order the
    // expected lists are written in.
    for (const auto& item : screen_->navigationItem().rightBarButtonItems())
      views.push_back(item->customView().get());
    return views;
  }
  // The colour a bar button's title is drawn in.
  static kit::Color shownColour(kit::Button* button) { return button->titleLabel()->textColor(); }
  // The bar buttons' grey.
  static inline const kit::Color kItemGrey = kit::Color::rgb(127, 127, 127);
  PXMLocalTableViewCell* row(kit::TableView* list, int index) {
    // The pointer returned by the list is released on return, so the raw pointer is good only
    // while the table keeps that cell. Ask for the row again after a reload or delete rather than
    // storing it. A cell of another class gives null.
    return dynamic_cast<PXMLocalTableViewCell*>(list->cellForRow({0, index}).get());
  }
  bool tapRow(kit::TableView* list, int index) {
    auto* cell = row(list, index);
    // A missing cell gives false instead of a null dereference, so callers can wrap the call in
    // ASSERT_TRUE.
    return cell && driver().tap(cell);
  }
  void showAlbumPage() {
    ASSERT_TRUE(driver().tapText(Screen::kAlbumTitle));
    // Waits for the pager to finish sliding, so that page, tab and bar buttons agree when the test
    // reads them.
    driver().advance(0.6);
  }
  void showFolderPage() {
    ASSERT_TRUE(driver().tapText(Screen::kFolderTitle));
    driver().advance(0.6);
  }
  PXMVideoPlayViewController* presentedPlayer() const {
    // Null both when nothing is presented and when something else is, so the same call serves to
    // check that no player is open.
    return nav_ ? dynamic_cast<PXMVideoPlayViewController*>(nav_->presentedViewController())
                : nullptr;
  }
  kit::AlertController* presentedAlert() const {
    return nav_ ? dynamic_cast<kit::AlertController*>(nav_->presentedViewController()) : nullptr;
  }
  // `from` is a zero-based start: with five videos and from = 2 the result holds entries 2, 3 and
  // 4. A start at or past the end gives an empty list.
  static std::vector<std::string> names(const Screen::Videos& videos, size_t from = 0) {
    std::vector<std::string> out;
    for (size_t i = from; i < videos.size(); ++i) out.push_back(videos[i]->videoName());
    return out;
  }
  static std::vector<std::string> urls(const Screen::Videos& videos, size_t from = 0) {
    std::vector<std::string> out;
    for (size_t i = from; i < videos.size(); ++i) out.push_back(videos[i]->videoUrl());
    return out;
  }

  // Declared first and so destroyed last, after the screen and navigation references.
  kit::testing::TempDir root_;
  // A plain pointer obtained from startSandbox(); the fixture does not delete it.
  sandbox::ApiSandbox* server_ = nullptr;
  std::shared_ptr<PXMBaseNavigationController> nav_;
  std::shared_ptr<Screen> screen_;
};

TEST_F(LocalVideoScreenTest, ListsDocumentsClipsAndLibraryVideosWithSizesAndThumbnails) {
  // One clip lies in a subfolder. It must still be listed, and under "trip.m4v", without its
  // folder.
  clips({"西湖 1.mp4", "trips/trip.m4v"});
  kit::FileManager::writeFileAtomically(documents() + "/notes.txt", std::string("x"));
  clip(photos() + "/IMG_0001.mov");
  // Neither this photo nor the text file above may become a row, which is why the counts below are
  // 2 and 1.
  kit::FileManager::writeFileAtomically(photos() + "/IMG_0002.JPG", std::string("a photo"));

  Screen& screen = open();
  EXPECT_EQ(screen.navigationItem().title(), "本地视频");
  ASSERT_EQ(screen.tableView()->numberOfRows(0), 2);
  ASSERT_EQ(screen.libraryTableView()->numberOfRows(0), 1);
  std::vector<std::string> listed = names(screen.dataSources());
  // The order of the folder list is not assumed. Sorting by bytes puts "trip.m4v" before the name
  // that starts with a Chinese character.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"trip.m4v", "西湖 1.mp4"}));
  for (int i = 0; i < 2; ++i) {
    PXMLocalTableViewCell* cell = row(screen.tableView(), i);
    ASSERT_TRUE(cell);
    // Each cell is compared with the entry at its own index, so the check holds in whatever order
    // the files were listed.
    const auto& video = screen.dataSources()[size_t(i)];
    EXPECT_EQ(cell->nameLabel()->text(), video->videoName());
    // The expected text is computed from the file, so the test does not depend on how large the
    // demo clip is.
    EXPECT_EQ(cell->sizeLabel()->text(),
              RQLocalVideoManager::getFileSizeWithFilePath(*video->filePath()));
    EXPECT_EQ(cell->sizeLabel()->text().back(), 'B');
    ASSERT_TRUE(cell->iconView()->image());
    // The thumbnail is stored beside the video with ".jpg" added to the full name, as in
    // "trip.m4v.jpg".
    EXPECT_TRUE(fs::exists(*video->filePath() + ".jpg"));
    EXPECT_TRUE(driver().isVisible(cell->nameLabel()));
    EXPECT_FALSE(driver().isVisible(cell->shadowView()));
  }
  EXPECT_EQ(barButtons(), folderBar());
  // The bar is painted white with a grey line while the screen shows.
  kit::NavigationBar& bar = nav_->navigationBar();
  EXPECT_EQ(UINavigationBar_Extension::et_backGroundColor(bar), kit::Color::whiteColor());
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), kit::Color::rgb(203, 203, 203));
  kit::testing::writeSnapshot(*window_, "local_videos_folder");

  showAlbumPage();
  EXPECT_EQ(screen.landScapeView()->selectedIndex(), 1);
  // The album is the second page, so the pager rests exactly one page width to the right.
  EXPECT_EQ(screen.scrollView()->contentOffset().x, screen.scrollView()->bounds().width());
  EXPECT_EQ(barButtons(), refreshOnly());
  PXMLocalTableViewCell* library = row(screen.libraryTableView(), 0);
  ASSERT_TRUE(library);
  EXPECT_EQ(library->nameLabel()->text(), "IMG_0001.mov");
  EXPECT_TRUE(library->iconView()->image());
  EXPECT_TRUE(driver().isVisible(library));

  // Swiping back to the folder page selects its tab when the pager stops.
  driver().swipe({300, 400}, kit::SwipeRight, 250);
  driver().advance(1.0);
  EXPECT_EQ(screen.landScapeView()->selectedIndex(), 0);
  EXPECT_EQ(barButtons(), folderBar());
}

TEST_F(LocalVideoScreenTest, BarItemsFollowThePageTheFilesAndTheMode) {
  struct Case {
    const char* name;
    bool files;
    bool edit;
    int page;
    // A pointer to a member function, because the buttons belong to a screen that does not exist
    // until the loop opens it. The list is built at the comparison.
    std::vector<kit::View*> (LocalVideoScreenTest::*bar)();
  };
  const Case cases[] = {
      {"folder, files", true, false, 0, &LocalVideoScreenTest::folderBar},
      {"folder, no files", false, false, 0, &LocalVideoScreenTest::refreshOnly},
      {"folder, files, editing", true, true, 0, &LocalVideoScreenTest::editBar},
      {"folder, all deleted, editing", false, true, 0, &LocalVideoScreenTest::editBar},
      {"album, files", true, false, 1, &LocalVideoScreenTest::refreshOnly},
      {"album, files, editing", true, true, 1, &LocalVideoScreenTest::refreshOnly},
      {"album, no files", false, false, 1, &LocalVideoScreenTest::refreshOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the videos and thumbnails of the case before, so each case starts from its own
    // files.
    fs::remove_all(documents());
    // Edit mode is entered through a button that is offered only when there are files. The case
    // that edits an empty list therefore starts with one clip and deletes it below.
    if (c.files || c.edit) clips({"a.mp4"});
    Screen& screen = open();
    if (c.edit) {
      ASSERT_TRUE(driver().tap(screen.editItem()));
      if (!c.files) {  // the only file goes
        // The delete button is disabled until something is marked, so select-all has to come
        // first.
        ASSERT_TRUE(driver().tap(screen.allSelItem()));
        ASSERT_TRUE(driver().tap(screen.deleteItem()));
      }
    }
    if (c.page == 1) showAlbumPage();
    EXPECT_EQ(barButtons(), (this->*c.bar)());
    // Edit mode outlasts the change of page: in "album, files, editing" the bar shows refresh
    // alone while the screen is still editing.
    EXPECT_EQ(screen.isEditState(), c.edit);
    // The empty picture and its text show behind an empty folder list.
    if (c.page == 0) {
      EXPECT_EQ(driver().containsText(Screen::kFolderEmptyText), !c.files) << driver().dump();
    }
    // Takes the old screen out of the window and runs what is still queued on the main loop before
    // the next case. nav_ and screen_ keep the old objects until open() replaces them.
    nav_->dismissViewController(false);
    window_->setRootViewController(nullptr);
    kit::RunLoop::main().drain();
  }
}

TEST_F(LocalVideoScreenTest, SelectAllThenDeselectingOneRow) {
  clips({"a.mp4", "b.mp4", "c.mov"});
  Screen& screen = open();
  ASSERT_TRUE(driver().tap(screen.editItem()));
  EXPECT_TRUE(screen.isEditState());
  EXPECT_EQ(barButtons(), editBar());
  // Entering edit mode marks nothing, so there is nothing to delete yet.
  EXPECT_FALSE(screen.deleteItem()->isEnabled());

  ASSERT_TRUE(driver().tap(screen.allSelItem()));
  driver().pump();
  EXPECT_TRUE(screen.allSelItem()->isSelected());
  EXPECT_TRUE(screen.deleteItem()->isEnabled());
  EXPECT_TRUE(screen.deleteItem()->isSelected());
  for (int i = 0; i < 3; ++i) {
    // A mark lives in several places: the entry's flag, the cell's selection and the two visible
    // views. All must agree for every row.
    EXPECT_TRUE(screen.dataSources()[size_t(i)]->isSelected());
    EXPECT_TRUE(row(screen.tableView(), i)->isSelected());
    EXPECT_TRUE(driver().isVisible(row(screen.tableView(), i)->selectBtn()));
    EXPECT_TRUE(driver().isVisible(row(screen.tableView(), i)->shadowView()));
  }

  ASSERT_TRUE(tapRow(screen.tableView(), 1));
  EXPECT_FALSE(screen.dataSources()[1]->isSelected());
  EXPECT_FALSE(driver().isVisible(row(screen.tableView(), 1)->selectBtn()));
  // With two of three rows left marked, select-all drops its state while delete stays available.
  EXPECT_FALSE(screen.allSelItem()->isSelected());
  EXPECT_TRUE(screen.deleteItem()->isEnabled());
  EXPECT_TRUE(screen.deleteItem()->isSelected());
  EXPECT_EQ(screen.tableView()->indexPathsForSelectedRows().size(), 2u);
  EXPECT_FALSE(presentedPlayer()) << "a tap in edit mode marks, it does not play";
  kit::testing::writeSnapshot(*window_, "local_videos_edit_mode");

  // Select-all again marks every row; a second tap clears every mark.
  ASSERT_TRUE(driver().tap(screen.allSelItem()));
  // From a partial selection the button completes it rather than clearing it; only a tap with
  // every row marked clears.
  EXPECT_TRUE(screen.dataSources()[1]->isSelected());
  ASSERT_TRUE(driver().tap(screen.allSelItem()));
  driver().pump();
  for (const auto& video : screen.dataSources()) EXPECT_FALSE(video->isSelected());
  EXPECT_FALSE(screen.deleteItem()->isEnabled());
  // The table keeps its own selection apart from the entries' flags, so both are checked for
  // leftovers.
  EXPECT_TRUE(screen.tableView()->indexPathsForSelectedRows().empty());
}

TEST_F(LocalVideoScreenTest, DeleteRemovesTheMarkedFilesWithTheirThumbnailsAtOnce) {
  clips({"a.mp4", "b.mp4", "sub/c.mov"});
  clip(photos() + "/IMG_0001.mov");
  Screen& screen = open();
  ASSERT_EQ(screen.dataSources().size(), 3u);
  // Held by the test so that the paths can still be checked after the list has dropped the
  // entries.
  const auto first = screen.dataSources()[0];
  const auto second = screen.dataSources()[1];
  const auto third = screen.dataSources()[2];
  ASSERT_TRUE(driver().tap(screen.editItem()));
  ASSERT_TRUE(tapRow(screen.tableView(), 0));
  // Rows 0 and 2 are marked with a gap between them. Removing row 0 moves the third entry to index
  // 1, so a delete that worked by stale indexes would hit the wrong file.
  ASSERT_TRUE(tapRow(screen.tableView(), 2));
  ASSERT_TRUE(driver().tap(screen.deleteItem()));
  // No confirmation is tapped: one pump after the button, the files must be gone.
  driver().pump();

  for (const auto& gone : {first, third}) {
    EXPECT_FALSE(fs::exists(*gone->filePath())) << gone->videoName();
    EXPECT_FALSE(fs::exists(*gone->filePath() + ".jpg")) << gone->videoName();
  }
  EXPECT_TRUE(fs::exists(*second->filePath()));
  EXPECT_TRUE(fs::exists(*second->filePath() + ".jpg"));
  // Deleting works on the documents folder; the photo library's clip stays.
  EXPECT_TRUE(fs::exists(photos() + "/IMG_0001.mov"));
  ASSERT_EQ(screen.tableView()->numberOfRows(0), 1);
  // The survivor is the same entry object, now at row 0, which is the row tapped next.
  EXPECT_EQ(screen.dataSources()[0], second);
  EXPECT_TRUE(screen.isEditState());
  EXPECT_FALSE(screen.deleteItem()->isEnabled());
  EXPECT_EQ(barButtons(), editBar());
  // Nothing is marked any more: both buttons show grey, as before anything was marked.
  EXPECT_EQ(shownColour(screen.deleteItem()), kItemGrey);
  EXPECT_EQ(shownColour(screen.allSelItem()), kItemGrey);

  // The last one: edit mode stays over an empty list.
  ASSERT_TRUE(tapRow(screen.tableView(), 0));
  ASSERT_TRUE(driver().tap(screen.deleteItem()));
  driver().pump();
  EXPECT_FALSE(fs::exists(*second->filePath()));
  EXPECT_TRUE(screen.dataSources().empty());
  EXPECT_TRUE(screen.isEditState());
  // The editing buttons stay even with no files left; an empty list does not end edit mode by
  // itself.
  EXPECT_EQ(barButtons(), editBar());
  EXPECT_FALSE(screen.deleteItem()->isEnabled());
  EXPECT_EQ(shownColour(screen.deleteItem()), kItemGrey);
  EXPECT_EQ(shownColour(screen.allSelItem()), kItemGrey) << "nothing left to select";
  EXPECT_TRUE(driver().containsText(Screen::kFolderEmptyText));
  kit::testing::writeSnapshot(*window_, "local_videos_after_delete");

  // Back leaves edit mode and stays; back again leaves the screen.
  screen.backButtonClick();
  driver().pump();
  EXPECT_FALSE(screen.isEditState());
  EXPECT_EQ(nav_->topViewController(), &screen);
  // Out of edit mode with no files, so the edit button is not offered and refresh stands alone.
  EXPECT_EQ(barButtons(), refreshOnly());
  screen.backButtonClick();
  driver().advance(0.6);
  EXPECT_NE(nav_->topViewController(), &screen);
}

TEST_F(LocalVideoScreenTest, BackInEditModeClearsTheMarks) {
  clips({"a.mp4", "b.mp4"});
  Screen& screen = open();
  ASSERT_TRUE(driver().tap(screen.editItem()));
  ASSERT_TRUE(tapRow(screen.tableView(), 1));
  screen.backButtonClick();
  driver().pump();
  EXPECT_FALSE(screen.isEditState());
  for (const auto& video : screen.dataSources()) EXPECT_FALSE(video->isSelected());
  // Without clearing the table's selection as well, the row could stay marked after its entry was
  // reset.
  EXPECT_TRUE(screen.tableView()->indexPathsForSelectedRows().empty());
  EXPECT_FALSE(driver().isVisible(row(screen.tableView(), 1)->shadowView()));
  // The files are still there, so the edit button comes back, unlike after deleting them all.
  EXPECT_EQ(barButtons(), folderBar());
  EXPECT_TRUE(fs::exists(documents() + "/b.mp4"));
}

TEST_F(LocalVideoScreenTest, RowThreeOfFivePlaysFilesThreeToFiveAsLocalVideos) {
  // Without a saved headset the tap would lead to the chooser instead of the player.
  chooseHeadset();
  clips({"1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4"});
  Screen& screen = open();
  ASSERT_EQ(screen.dataSources().size(), 5u);
  ASSERT_TRUE(tapRow(screen.tableView(), 2));
  driver().advance(0.6);

  PXMVideoPlayViewController* player = presentedPlayer();
  ASSERT_TRUE(player);
  // Row index 2 of five gives three videos, entries 2 to 4. The expectation is read from the
  // screen's list, so the listing order does not matter.
  EXPECT_EQ(player->videoNames(), names(screen.dataSources(), 2));
  EXPECT_EQ(player->videoPlayUrls(), urls(screen.dataSources(), 2));
  EXPECT_EQ(player->videoPlayUrls().front().rfind("file://", 0), 0u);
  EXPECT_TRUE(player->flyScreen()) << "local files play as not online";
  EXPECT_FALSE(row(screen.tableView(), 2)->isSelected());

  // The player's back closes it through the screen's callback.
  ASSERT_TRUE(player->DismissBlock());
  // The test does by hand what closing involves: shut the player down, then run its callback. The
  // first pair of brackets below fetches the callback, the second calls it.
  player->uninit();
  player->DismissBlock()();
  driver().advance(0.6);
  EXPECT_FALSE(presentedPlayer());
  EXPECT_TRUE(screen.tableView()->isUserInteractionEnabled());

  // The album list plays the same way: its tapped video and the ones after it.
  clip(photos() + "/a.mov");
  clip(photos() + "/b.mov");
  // Both clips were added after the screen had loaded, so the album list does not have them until
  // this.
  refresh();
  showAlbumPage();
  ASSERT_TRUE(tapRow(screen.libraryTableView(), 1));
  driver().advance(0.6);
  player = presentedPlayer();
  ASSERT_TRUE(player);
  // Row 1 is the last of two, so the playlist holds just that video. This also relies on a.mov
  // being listed before b.mov.
  EXPECT_EQ(player->videoNames(), (std::vector<std::string>{"b.mov"}));
  EXPECT_EQ(player->videoPlayUrls(), urls(screen.librarySources(), 1));
}

TEST_F(LocalVideoScreenTest, WithoutAHeadsetTheChooserComesFirst) {
  clips({"1.mp4", "2.mp4"});
  Screen& screen = open();
  ASSERT_TRUE(tapRow(screen.tableView(), 0));
  driver().advance(0.6);
  // The tap must not open the player behind the chooser; the tapped list has to wait for the
  // choice.
  EXPECT_FALSE(presentedPlayer());
  auto* chooser = topAs<PXMMyDeviceViewController>(*nav_);
  ASSERT_TRUE(chooser) << "the chooser is pushed first";
  EXPECT_TRUE(chooser->dismissWhenSave());
  EXPECT_TRUE(chooser->hidesBottomBarWhenPushed());

  // A saved choice pops the chooser, then the player opens on the tapped list.
  chooseHeadset();
  chooser->saveChoice();
  // Saving works in two timed steps. This wait covers only the pop, so the list is back on top but
  // the player must not be there yet; the longer wait below covers the callback that opens it.
  driver().advance(PXMMyDeviceViewController::kPopDelay + 0.1);
  EXPECT_EQ(nav_->topViewController(), &screen);
  EXPECT_FALSE(presentedPlayer());
  driver().advance(PXMMyDeviceViewController::kCallBackDelay + 0.6);
  PXMVideoPlayViewController* player = presentedPlayer();
  ASSERT_TRUE(player);
  // Row 0 was tapped before the detour, so the playlist is the whole list.
  EXPECT_EQ(player->videoNames(), names(screen.dataSources()));
}

TEST_F(LocalVideoScreenTest, AnUnreadableLibraryIsReportedAndKeepsTheAlbumList) {
  using Status = kit::PhotoLibrary::AuthorizationStatus;
  clip(photos() + "/IMG_0001.mov");
  clips({"a.mp4"});
  Screen& screen = open();
  // The starting point: one library video, loaded while access was allowed. Each failure below
  // must leave it in place.
  ASSERT_EQ(screen.librarySources().size(), 1u);

  struct Case {
    const char* name;
    // A std::function because one of the steps captures the path declared below, which a plain
    // function pointer could not hold.
    std::function<void()> arrange;
    const char* message;
  };
  // An ordinary file set as the library's root, so access is allowed but there is no folder to
  // read.
  const std::string notAFolder = root_ / "photo-file";
  kit::FileManager::writeFileAtomically(notAFolder, std::string("x"));
  const Case cases[] = {
      {"denied", [] { kit::PhotoLibrary::shared().setAuthorizationStatus(Status::Denied); },
       "您拒绝相册,请在<隐私>中开启"},
      {"restricted", [] { kit::PhotoLibrary::shared().setAuthorizationStatus(Status::Restricted); },
       "您拒绝相册,请在<隐私>中开启"},
      {"unreadable", [&] { kit::PhotoLibrary::shared().setRootPath(notAFolder); },
       "读取相册失败！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are restored before each case breaks one of them, so "unreadable" does not
    // fail merely because "restricted" came before it.
    kit::PhotoLibrary::shared().setAuthorizationStatus(Status::Authorized);
    kit::PhotoLibrary::shared().setRootPath(photos());
    c.arrange();
    refresh();
    kit::AlertController* alert = presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "读取相册失败");
    EXPECT_EQ(alert->message(), c.message);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, "确定");
    if (std::string(c.name) == "denied")
      kit::testing::writeSnapshot(*window_, "local_videos_album_alert");
    // The alert has to be closed before the next round taps the refresh button beneath it.
    ASSERT_TRUE(driver().tapText("确定"));
    driver().advance(0.6);
    EXPECT_FALSE(presentedAlert());
    // The album list keeps what it had; the folder list is read again.
    ASSERT_EQ(screen.librarySources().size(), 1u);
    EXPECT_EQ(screen.libraryTableView()->numberOfRows(0), 1);
    // The folder list loads independently of the album, so a library failure does not empty it.
    EXPECT_EQ(screen.dataSources().size(), 1u);
  }
}

TEST_F(LocalVideoScreenTest, AnEmptyAlbumReplacesTheList) {
  clip(photos() + "/IMG_0001.mov");
  Screen& screen = open();
  ASSERT_EQ(screen.librarySources().size(), 1u);
  // Only the clip goes; its folder stays, so the library reads successfully with no videos. That
  // is a valid answer and replaces the list, whereas a failed read keeps it.
  fs::remove(photos() + "/IMG_0001.mov");
  // The refresh button's picture turns almost half round and back while the lists reload.
  ASSERT_TRUE(driver().tap(screen.refreshItem()));
  kit::ImageView* picture = screen.refreshItem()->imageView();
  EXPECT_EQ(picture->transform(), kit::AffineTransform::rotation(Screen::kRefreshAngle));
  settle();
  EXPECT_EQ(picture->transform(), kit::AffineTransform::identity());
  EXPECT_FALSE(presentedAlert());
  EXPECT_TRUE(screen.librarySources().empty());
  // The empty-album text belongs to the second page, so that page is brought into view first.
  showAlbumPage();
  EXPECT_EQ(screen.libraryTableView()->numberOfRows(0), 0);
  EXPECT_TRUE(driver().containsText(Screen::kAlbumEmptyText));
}

}  // namespace
