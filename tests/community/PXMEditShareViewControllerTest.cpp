// The post editor: a new post with photos from the picker through "share/add", an edit through
// "share/edit" and "share/update", the photo files, validation, the ban and error answers, the
// pop lock and the quit alert.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "util/PXMTimeStamp.h"
#include "community/PXMDeleteImgView.h"
#include "community/PXMEditShareModel.h"
#include "community/PXMSharePhotoList.h"
#include "kit/core/NotificationCenter.h"
#include "kit/render/Image.h"
#include "kit/testing/GlobalWorkerLimit.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/AlertController.h"
#include "tests/community/PostEditorSupport.h"

namespace community_test {
namespace {

using Editor = PXMEditShareViewController;

// Adds to the shared post editor fixture a count of the success notifications and two lookups, one
// for the alert on screen and one for the files of the last upload.
class EditShareTest : public PostEditorTest {
 protected:
  // Counts the editor's notification while the test runs.
  void SetUp() override {
    PostEditorTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here. GoogleTest still runs TearDown afterwards, and observer_ then keeps its initial 0.
    if (HasFatalFailure()) return;
    observer_ = kit::NotificationCenter::defaultCenter().addObserver(
        nullptr, Editor::kShareSuccessNotification, nullptr,
        [this](const kit::Notification&) { ++notifications_; });
  }
  void TearDown() override {
    // The observer's lambda captures this fixture, so it is removed before the fixture goes, and
    // ahead of the base teardown so that nothing posted there is counted.
    kit::NotificationCenter::defaultCenter().removeObserver(observer_);
    PostEditorTest::TearDown();
  }
  // Null when nothing is presented or when the presented controller is of another type, so tests
  // assert on it before reading the message.
  kit::AlertController* alert() {
    return dynamic_cast<kit::AlertController*>(editor_->presentedViewController());
  }
  // The uploaded files of the last request of `path`.
  std::vector<sandbox::Part> uploaded(const std::string& path) {
    auto requests = requestsOf(path);
    // back() on an empty vector is undefined, so a path without requests gives an empty list.
    return requests.empty() ? std::vector<sandbox::Part>{} : requests.back().files;
  }

  kit::NotificationCenter::Id observer_ = 0;
  // GoogleTest builds a new fixture for each test, so this starts at 0; a test that runs several
  // editors in a loop has to reset it itself.
  int notifications_ = 0;
};

// Holds the photo files back with the gate to see that commit sends nothing, then lets them
// through and checks the request, the uploaded files and what the editor cleans up on success.
TEST_F(EditShareTest, ANewPostWithThreePhotosWaitsForTheirFilesAndSendsThemAll) {
  // As on a machine of two hardware threads: the photos held back from the editor keep no
  // worker, so the strip's thumbnails still get theirs.
  kit::testing::GlobalWorkerLimit twoWorkers(2);
  // A file an earlier editor left goes when a new editor opens.
  kit::FileManager::createDirectory(shareImagePath());
  ASSERT_TRUE(
      kit::FileManager::writeFileAtomically(shareImagePath() + "/old.jpg", std::string("x")));
  openEditor();
  EXPECT_FALSE(kit::FileManager::fileExists(shareImagePath() + "/old.jpg"));
  EXPECT_TRUE(container()->forbiddenPop());
  for (const char* text : {Editor::kNewTitle, Editor::kCommitTitle, "标题（必填）", "0/500",
                           "请粘贴网盘地址（必填）", "请粘贴网盘密码"})
    EXPECT_TRUE(driver().containsText(text)) << text;

  // The gate has to close before the photos are picked; otherwise their files could be finished
  // before the disabled commit button is checked.
  gate_->close();
  pick({{"", kBig}, {"", kPng}, {kSpring, kSameName}});
  ASSERT_TRUE(waitForStrip(3));
  kit::testing::writeScreenSnapshot(*window_, "post-editor-new");
  EXPECT_TRUE(editor_->isCompressing());
  EXPECT_FALSE(editor_->commitItem()->isEnabled());

  fillTexts();
  tapCommit();
  // A missing request proves something only after one under way had time to arrive, hence the
  // barrier before the log is read.
  ASSERT_TRUE(kit::testing::httpBarrier());
  EXPECT_TRUE(requestsOf("share/add").empty()) << "no send while a photo has no file";

  gate_->open();
  ASSERT_TRUE(waitForPhotoFiles());
  driver().pump();
  EXPECT_TRUE(editor_->commitItem()->isEnabled());
  tapCommit();
  ASSERT_TRUE(waitForRequests("share/add"));
  settleTransition();

  auto request = requestsOf("share/add").back();
  // params is dereferenced on the next line, so an absent value must end the test here.
  ASSERT_TRUE(request.params);
  const nlohmann::json& p = *request.params;
  // JSON equality keeps numbers and strings apart: the text "5" would fail here, while
  // "share/update" is expected to send exactly that text.
  EXPECT_EQ(p["cate_id"], 5) << "a number";
  EXPECT_EQ(p["title"], "周末去哪儿玩VR");
  EXPECT_EQ(p["content"], "十部画质最好的全景视频合集，推荐给大家。");
  EXPECT_EQ(p["share_url"], "https://pan.example.com/s/9xYz");
  EXPECT_EQ(p["share_url_desc"], "a1b2");
  EXPECT_EQ(p["user_id"], "20002");
  ASSERT_EQ(request.files.size(), 3u);
  std::set<std::string> names;
  for (const auto& part : request.files) {
    SCOPED_TRACE(part.fileName);
    EXPECT_EQ(part.name, "imgs[]");
    EXPECT_LE(part.data.size(), 100u * 1024);
    const std::vector<uint8_t> bytes(part.data.begin(), part.data.end());
    // Guards the two index reads below: a JPEG stream starts with the bytes FF D8.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0xFF);  // JPEG
    EXPECT_EQ(bytes[1], 0xD8);
    auto image = kit::Image::fromData(bytes);
    ASSERT_TRUE(image);
    EXPECT_LE(image->pixelWidth(), 720);
    names.insert(part.fileName);
  }
  // The set drops duplicates, so three entries mean three different file names.
  EXPECT_EQ(names.size(), 3u);
  // The big photo: its full-screen image (750 × 563) drawn 720 wide.
  EXPECT_EQ(kit::Image::fromData({request.files[0].data.begin(), request.files[0].data.end()})
                ->pixelWidth(),
            720);

  // A successful send posts the notification once, deletes the photo directory, shows the toast,
  // releases the pop lock and takes the editor off the stack.
  EXPECT_EQ(notifications_, 1);
  EXPECT_FALSE(kit::FileManager::fileExists(shareImagePath()));
  EXPECT_EQ(toast(), Editor::kAddedText);
  EXPECT_FALSE(container()->forbiddenPop());
  EXPECT_FALSE(editorOnStack());
}

// Both photos carry the same name, so a file named after that alone would collide with the other
// or overwrite it.
TEST_F(EditShareTest, TwoPhotosOfOneNameFromTwoAlbumsUploadAsTwoFiles) {
  openEditor();
  pick({{kSpring, kSameName}, {kSummer, kSameName}});
  ASSERT_TRUE(waitForPhotoFiles());
  fillTexts();
  tapCommit();
  ASSERT_TRUE(waitForRequests("share/add"));
  auto files = uploaded("share/add");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0].fileName, files[1].fileName);
  // Different names are not enough, since one photo could have been uploaded twice under two
  // names; the contents must differ as well.
  EXPECT_NE(files[0].data, files[1].data);
  // Red from the spring album first, blue from the summer one, as in the strip.
  auto red = kit::Image::fromData({files[0].data.begin(), files[0].data.end()})->pixel(10, 10);
  // JPEG is lossy, so the channels are compared with each other instead of with exact colour
  // values.
  auto blue = kit::Image::fromData({files[1].data.begin(), files[1].data.end()})->pixel(10, 10);
  EXPECT_GT(red.r, red.b);
  EXPECT_GT(blue.b, blue.r);
}

// Runs the same failure and retry through a new post and an edit, which differ in path, failure
// text and number of photos.
TEST_F(EditShareTest, AFailedSendKeepsEverythingAndTheSecondTryReusesTheFiles) {
  struct Case {
    bool edit;
    const char* path;
    const char* failedText;
  } cases[] = {{false, "share/add", Editor::kAddFailedText},
               {true, "share/update", Editor::kUpdateFailedText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    openEditor(c.edit ? post88() : nullptr);
    pick({{"", kPng}});
    ASSERT_TRUE(waitForPhotoFiles());
    // An edit already has its texts from the loaded post; a new post has to be filled in.
    if (!c.edit) fillTexts();
    // One failing reply is scripted, before the tap that is to receive it; the second send gets
    // the sandbox's ordinary answer.
    sandbox()->script(c.path, {sandbox::Reply::envelope(2)});
    tapCommit();
    ASSERT_TRUE(waitForRequests(c.path));
    settleTransition();
    EXPECT_EQ(toast(), c.failedText);
    EXPECT_TRUE(editor_->commitItem()->isEnabled());
    EXPECT_TRUE(editorOnStack());
    // An edit counts the post's own two photos plus the picked one, 2 + 1 = 3; a new post has just
    // the picked one.
    EXPECT_EQ(editor_->photos()->count(), c.edit ? 3u : 1u);
    EXPECT_FALSE(editor_->editModel()->title().value_or("").empty());
    const auto files = editor_->imgURLs();
    // Holds for the edit too: the post's own photos have no file here, only the picked one does.
    ASSERT_EQ(files.size(), 1u);
    tapCommit();
    // The 2 is a running total: the failed request is still in the log.
    ASSERT_TRUE(waitForRequests(c.path, 2));
    settleTransition();
    EXPECT_EQ(uploaded(c.path).size(), 1u);
    EXPECT_FALSE(editorOnStack());
    // Exactly one, so the failed first try posted nothing.
    EXPECT_EQ(notifications_, 1);
    // Both cases share this fixture, so the counter and the request log are cleared for the next
    // one to count from zero.
    notifications_ = 0;
    sandbox()->clearRequests();
  }
}

TEST_F(EditShareTest, AnEditLoadsThePostAndSendsTheKeptPhotosIds) {
  openEditor(post88(4));
  for (const char* text : {Editor::kEditTitle, Editor::kUpdateTitle, "【资源】十部必看的3D电影合集",
                           "https://pan.example.com/s/1a2b3c", "8k2d"})
    EXPECT_TRUE(driver().containsText(text)) << text;
  EXPECT_EQ(introRow()->textView()->text(),
            "整理了十部画质最好的3D电影，左右格式，适合手机VR观看。");
  ASSERT_EQ(editor_->photos()->count(), 2u);
  ASSERT_TRUE(waitForStrip(2));
  kit::testing::writeScreenSnapshot(*window_, "post-editor-edit");

  // Photo id 3 goes in the preview; one is picked.
  auto cells = introRow()->collectionView()->visibleCells();
  // Sorted by x, so that front() is the leftmost photo whatever order visibleCells() returns.
  std::sort(cells.begin(), cells.end(),
            [](auto& a, auto& b) { return a->frame().origin.x < b->frame().origin.x; });
  ASSERT_TRUE(driver().tap(cells.front().get()));
  settleTransition();
  auto* preview = driver().findView<PXMDeleteImgView>();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->numberLabel()->text(), "1/2");
  ASSERT_TRUE(driver().tap(preview->delButton()));
  settleTransition();
  EXPECT_EQ(preview->numberLabel()->text(), "1/1");
  ASSERT_TRUE(driver().tap(preview->closeButton()));
  settleTransition();
  // The post came with photos 3 and 4; with 3 deleted, only 4 is left to keep.
  EXPECT_EQ(editor_->getImg_ids(), "4");
  pick({{kSummer, kSameName}});
  ASSERT_TRUE(waitForPhotoFiles());
  // Rebuilding the row shows each photo once.
  editor_->tableView()->reloadData();
  driver().pump();
  // Two loaded, one deleted, one picked: 2 - 1 + 1 = 2. A rebuild that added the photos again
  // would raise this.
  EXPECT_EQ(editor_->photos()->count(), 2u);

  tapCommit();
  ASSERT_TRUE(waitForRequests("share/update"));
  settleTransition();
  const auto updates = requestsOf("share/update");
  const nlohmann::json& p = *updates.back().params;
  // This "4" is the id of the kept photo; the page below is the 4 handed to post88().
  EXPECT_EQ(p["img_ids"], "4");
  EXPECT_EQ(p["page"], 4);
  EXPECT_EQ(p["cate_id"], "5");
  EXPECT_EQ(p["post_id"], "88");
  EXPECT_EQ(p["imgs"], "");
  EXPECT_EQ(p["title"], "【资源】十部必看的3D电影合集");
  // Only the picked photo travels as a file; the kept one is named by its id alone.
  EXPECT_EQ(uploaded("share/update").size(), 1u);
  EXPECT_EQ(toast(), Editor::kUpdatedText);
  EXPECT_EQ(notifications_, 1);
  EXPECT_FALSE(editorOnStack());
}

// A post has at most three photos: with the two the post has, the picker takes one more, and
// the add button goes while the strip is full.
TEST_F(EditShareTest, ThePickerTakesWhatTheThreePhotosLeave) {
  openEditor(post88());
  ASSERT_EQ(editor_->photos()->count(), 2u);
  EXPECT_FALSE(introRow()->imgPickerBtn()->isHidden());
  // The second photo is refused ("最多只能选择1张照片").
  pick({{"", kBig}, {"", kPng}});
  EXPECT_EQ(editor_->photos()->picked()->size(), 1u);
  // The post's two photos plus the one accepted reach the limit of three.
  EXPECT_EQ(editor_->photos()->count(), 3u);
  ASSERT_TRUE(waitForStrip(3));
  EXPECT_TRUE(introRow()->imgPickerBtn()->isHidden());
  // A row built again shows the full strip the same way.
  editor_->tableView()->reloadData();
  driver().pump();
  EXPECT_TRUE(introRow()->imgPickerBtn()->isHidden());

  // A photo removed in the preview makes room again.
  auto cells = introRow()->collectionView()->visibleCells();
  ASSERT_FALSE(cells.empty());
  // Which photo goes does not matter here, so the cells are not sorted.
  ASSERT_TRUE(driver().tap(cells.front().get()));
  settleTransition();
  auto* preview = driver().findView<PXMDeleteImgView>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(driver().tap(preview->delButton()));
  settleTransition();
  ASSERT_TRUE(driver().tap(preview->closeButton()));
  settleTransition();
  EXPECT_EQ(editor_->photos()->count(), 2u);
  EXPECT_FALSE(introRow()->imgPickerBtn()->isHidden());
}

TEST_F(EditShareTest, ABannedUserGetsTheBanAlertWhoseYesLeaves) {
  // The ban user of the sandbox.
  nlohmann::json user{{"user_id", "20003"},     {"user_name", "13700137000"},
                      {"phone", "13700137000"}, {"password_encrypt", "x"},
                      {"token", "token-20003"}, {"status", 1}};
  // The account is set before any editor opens, so both rounds run as the banned user.
  PXMUserAccountViewModel::shareUserAccount().setAccount(
      PXMUserAccount::userAccountModelWithDict(user));
  // The last line is built with PXMTimeStamp instead of being written out, so this checks which
  // stamp and day count reach the alert, not how the date is formatted.
  const std::string expected =
      std::string("经过用户举报核实,您的发贴涉及严重违规\n系统已自动封停发帖权限7天\n") +
      PXMTimeStamp::closeStopTimeLabelStringWithStamp("1513000000", "7");
  for (const bool edit : {true, false}) {
    SCOPED_TRACE(edit);
    openEditor(edit ? post88() : nullptr);
    // An edit shows the ban as soon as it has opened, while a new post learns of it only from the
    // answer to its send.
    if (!edit) {
      fillTexts();
      tapCommit();
      ASSERT_TRUE(waitForRequests("share/add"));
      settleTransition();
      EXPECT_FALSE(editor_->commitItem()->isEnabled()) << "a ban keeps the button off";
      EXPECT_EQ(notifications_, 0);
    }
    settleTransition();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), expected);
    ASSERT_TRUE(driver().tapText(Editor::kBanConfirmTitle));
    settleTransition();
    EXPECT_FALSE(editorOnStack());
    EXPECT_FALSE(container()->forbiddenPop());
  }
}

TEST_F(EditShareTest, AFailedLoadShowsTheNoNetworkViewWhoseRetryLoadsAgain) {
  sandbox()->script("share/edit", {sandbox::Reply::envelope(2)});
  openEditor(post88());
  ASSERT_TRUE(noNetworkShown(*editor_));
  EXPECT_EQ(editor_->editModel()->title(), "");
  ASSERT_TRUE(tapRetry(*editor_));
  // The total is two, the failed load and the retry; only the first had a scripted reply.
  ASSERT_TRUE(waitForRequests("share/edit", 2));
  settleTransition();
  EXPECT_FALSE(noNetworkShown(*editor_));
  EXPECT_EQ(editor_->editModel()->title(), "【资源】十部必看的3D电影合集");
  EXPECT_EQ(editor_->photos()->count(), 2u);
}

// Only the first failing test of the order title, introduction, link shows; the link counts
// with the "http://" put in front of it.
TEST_F(EditShareTest, ValidationShowsTheFirstShortFieldInOrder) {
  // Each case repairs the field the one before failed on: titles of 4 and 5 characters,
  // introductions of 9 and 10, links of 7 + 2 = 9 and 7 + 3 = 10. Lengths are in characters, not
  // bytes: the four-character title already takes 12 bytes in UTF-8. A null toast means the post
  // is sent.
  struct Case {
    const char *title, *content, *link, *toast;
  } cases[] = {
      {"四个字符", "九个字符的介绍文字", "ab", Editor::kTitleTooShortText},
      {"五个字的题", "九个字符的介绍文字", "ab", Editor::kContentTooShortText},
      {"五个字的题", "十个字符的介绍文字呀", "ab", Editor::kLinkTooShortText},
      {"五个字的题", "十个字符的介绍文字呀", "abc", nullptr},  // "http://abc": 10
  };
  openEditor();
  // All cases share one editor, so the fields are emptied before each fill.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + std::string(" ") + c.link);
    for (int tag :
         {PXMTextFieldCell::kTitleTag, PXMTextFieldCell::kLinkTag, PXMTextFieldCell::kPasswordTag})
      fieldRow(tag)->textField()->setText("");
    introRow()->textView()->setText("");
    fillTexts(c.title, c.content, c.link);
    tapCommit();
    settleTransition();
    if (c.toast) {
      EXPECT_EQ(toast(), c.toast);
      // The log is not cleared between cases, so this works only while the passing case stands
      // last.
      EXPECT_TRUE(requestsOf("share/add").empty());
    } else {
      ASSERT_TRUE(waitForRequests("share/add"));
    }
  }
}

TEST_F(EditShareTest, LeavingAsksUnlessNothingWasEntered) {
  // Nothing entered: back leaves at once.
  openEditor();
  editor_->backButtonClick();
  settleTransition();
  EXPECT_FALSE(editorOnStack());

  // Only visiting the link row stores "http://", which counts as input.
  openEditor();
  // The tap alone is the input here; no text is typed.
  ASSERT_TRUE(driver().tap(fieldRow(PXMTextFieldCell::kLinkTag)->textField()));
  editor_->backButtonClick();
  settleTransition();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), Editor::kQuitText);
  ASSERT_TRUE(driver().tapText(Editor::kQuitCancelTitle));
  settleTransition();
  // Cancelling keeps both the editor and its pop lock.
  EXPECT_TRUE(editorOnStack());
  EXPECT_TRUE(container()->forbiddenPop());
  // The lock holds against a swipe.
  driver().swipe({40, 400}, kit::SwipeRight, 250);
  settleTransition();
  EXPECT_TRUE(editorOnStack());

  editor_->backButtonClick();
  settleTransition();
  ASSERT_TRUE(driver().tapText(Editor::kQuitTitle));
  settleTransition();
  EXPECT_FALSE(editorOnStack());
  EXPECT_FALSE(container()->forbiddenPop());
}

TEST(PostEditorPhotoFileTest, PhotosAreDrawnAtMost720WideAndShrunkToTheLimit) {
  struct Size {
    double width, height, expectedWidth, expectedHeight;
  } sizes[] = {{1080, 1920, 720, 1280}, {640, 1136, 640, 1136}, {750, 562.5, 720, 540}};
  // 1080 wide shrinks by 2/3, so 1920 becomes 1280; 640 is under the bound and stays; 750 shrinks
  // by 0.96, so 562.5 becomes 540.
  for (const Size& s : sizes) {
    const auto target = Editor::targetSize({s.width, s.height});
    EXPECT_DOUBLE_EQ(target.width, s.expectedWidth);
    EXPECT_DOUBLE_EQ(target.height, s.expectedHeight);
  }
  using test_support::GeneratedPhotoLibrary;
  // Flat colour fits at 0.9; fine noise needs lower qualities.
  auto flat =
      GeneratedPhotoLibrary::picture(720, 540, [](int, int, int, int) { return 0xFF336699u; });
  // A hash of the coordinates makes neighbouring pixels unrelated, which JPEG compresses badly,
  // yet gives the same picture on every run. The shift by 8 leaves 24 colour bits under a full
  // alpha.
  auto noise = GeneratedPhotoLibrary::picture(720, 540, [](int x, int y, int, int) {
    return 0xFF000000u | ((uint32_t(x * 2654435761u ^ y * 40503u) * 2246822519u) >> 8);
  });
  double quality = 0;
  kit::Size used;
  // The limit is in units of 1024 bytes; the quality and the drawn size it ended with come back
  // through the last two arguments.
  auto data = Editor::reviseDataLength(100, *flat, {720, 540}, &quality, &used);
  EXPECT_DOUBLE_EQ(quality, 0.9);
  EXPECT_LE(data.size(), 100u * 1024);
  data = Editor::reviseDataLength(100, *noise, {720, 540}, &quality, &used);
  EXPECT_LE(data.size(), 100u * 1024);
  EXPECT_LT(quality, 0.9);
  // At this limit lowering the quality suffices, so the width stays 720.
  EXPECT_EQ(used.width, 720);
  // A bound that quality 0.1 cannot meet: the drawing gets 0.8 times smaller, from 0.9 again,
  // and the loop ends.
  data = Editor::reviseDataLength(5, *noise, {720, 540}, &quality, &used);
  EXPECT_FALSE(data.empty());
  EXPECT_LE(data.size(), 5u * 1024);
  // At least one shrink must have happened: 720 × 0.8 = 576. The 1e-9 here and below allows for
  // floating-point rounding.
  EXPECT_LT(used.width, 720 * 0.8 + 1e-9);
  EXPECT_GE(quality, 0.1 - 1e-9);
}

}  // namespace
}  // namespace community_test
