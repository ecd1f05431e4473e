#pragma once

// The fixture of the post editor and its photo preview: the community fixture with a logged-in
// user and a photo library of generated photos (two albums, a 4000 × 3000 JPEG of fine noise,
// a PNG, and two different photos of one file name in the two albums), a gate that holds back
// the editor's finished photos, and helpers that drive the editor as a user does.
// Include from tests only.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "community/PXMEditShareViewController.h"
#include "community/PXMShareListModel.h"
#include "community/PXMTextFieldCell.h"
#include "community/PXMTextViewCell.h"
#include "kit/core/FileManager.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/testing/TempDir.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/ImageView.h"
#include "tests/community/CommunityScreenSupport.h"
#include "tests/support/GeneratedPhotoLibrary.h"

namespace community_test {

// Holds back the editor's finished photos while closed: each photo is shrunk and written on its
// worker, which is then free for other work (the strip's thumbnails), and its file reaches the
// editor once the gate opens.
class PhotoWorkGate {
 public:
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  // Hands on what was held, in the order it came.
  void open() {
    std::vector<std::function<void()>> held;
    {
      std::lock_guard lock(mutex_);
      open_ = true;
      held.swap(held_);
    }
    for (auto& handOn : held) handOn();
  }
  // The editor's hook: hands the photo on now when open, else keeps it.
  void pass(std::function<void()> handOn) {
    {
      std::lock_guard lock(mutex_);
      if (!open_) {
        held_.push_back(std::move(handOn));
        return;
      }
    }
    handOn();
  }

 private:
  std::mutex mutex_;
  bool open_ = true;
  std::vector<std::function<void()>> held_;
};

class PostEditorTest : public CommunityScreenTest {
 protected:
  static constexpr const char* kBig = "big.jpg";
  static constexpr const char* kPng = "shot.png";
  static constexpr const char* kSameName = "same.jpg";
  static constexpr const char* kSpring = "春游";
  static constexpr const char* kSummer = "夏天";

  void SetUp() override {
    CommunityScreenTest::SetUp();
    if (HasFatalFailure()) return;
    makeLibrary();
    auto gate = gate_;
    PXMEditShareViewController::setCompressionHookForTesting(
        [gate](std::function<void()> handOn) { gate->pass(std::move(handOn)); });
    logInWithAvatar();
  }
  void TearDown() override {
    gate_->open();
    PXMEditShareViewController::setCompressionHookForTesting(nullptr);
    kit::PhotoLibrary::shared().setRootPath(std::nullopt);
    CommunityScreenTest::TearDown();
  }

  void makeLibrary() {
    using test_support::GeneratedPhotoLibrary;
    const std::string root = photos_.path();
    auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
      ASSERT_TRUE(kit::FileManager::writeFileAtomically(path, bytes));
    };
    // Made once per process: the noise takes a while to encode.
    static const std::vector<uint8_t> big =
        GeneratedPhotoLibrary::picture(4000, 3000, [](int x, int y, int, int) {
          const uint32_t v = uint32_t(x * 2654435761u ^ y * 40503u) * 2246822519u;
          return 0xFF000000u | (v >> 8);
        })->jpegData(0.95);
    write(root + "/" + kBig, big);
    write(root + "/" + kPng, GeneratedPhotoLibrary::picture(640, 640, [](int x, int y, int, int) {
                               return 0xFF000000u | uint32_t(x % 256) << 16 | uint32_t(y % 256);
                             })->pngData());
    for (auto [album, colour] :
         {std::pair{kSpring, 0xFFE03030u}, std::pair{kSummer, 0xFF3030E0u}}) {
      kit::FileManager::createDirectory(root + "/" + album);
      write(root + "/" + album + "/" + kSameName,
            GeneratedPhotoLibrary::picture(300, 400, [tint = colour](int, int, int, int) {
              return tint;
            })->jpegData(0.9));
    }
    kit::PhotoLibrary::shared().setRootPath(root);
  }
  // The picked-photo record of a file of an album ("" for the camera roll).
  static kit::PickedPhoto photo(const std::string& album, const std::string& fileName) {
    auto& library = kit::PhotoLibrary::shared();
    const auto groups = library.enumerateGroups();
    for (auto& group : *groups) {
      if (album.empty() != group.isCameraRoll || (!album.empty() && group.name != album)) continue;
      for (auto& asset : library.assetsOfGroup(group))
        if (asset.fileName == fileName) return {group.url, asset.url, asset.fileName, asset.path};
    }
    ADD_FAILURE() << "no photo " << album << "/" << fileName;
    return {};
  }

  // The editor pushed on the stack, new or editing `post`.
  PXMEditShareViewController* openEditor(std::shared_ptr<PXMShareListModel> post = nullptr) {
    editor_ = std::make_shared<PXMEditShareViewController>();
    if (post) editor_->setShareListModel(post);
    push(editor_);
    if (post) waitForRequests("share/edit");
    settleTransition();
    return editor_.get();
  }
  static std::shared_ptr<PXMShareListModel> post88(std::optional<int64_t> page = std::nullopt) {
    auto post = std::make_shared<PXMShareListModel>();
    post->setPost_id("88");
    post->setCate_id("5");
    post->setPage(page);
    return post;
  }

  PXMTextFieldCell* fieldRow(int tag) {
    return driver().findView<PXMTextFieldCell>(
        [tag](PXMTextFieldCell& c) { return c.tag() == tag; });
  }
  PXMTextViewCell* introRow() { return driver().findView<PXMTextViewCell>(); }
  // Types (or pastes) into a row; the keyboard stays with it.
  void typeInto(int tag, const std::string& text, bool paste = false) {
    ASSERT_NE(fieldRow(tag), nullptr);
    ASSERT_TRUE(driver().tap(fieldRow(tag)->textField()));
    ASSERT_TRUE(paste ? driver().paste(text) : driver().type(text));
  }
  void typeIntroduction(const std::string& text, bool paste = false) {
    ASSERT_NE(introRow(), nullptr);
    ASSERT_TRUE(driver().tap(introRow()->textView()));
    ASSERT_TRUE(paste ? driver().paste(text) : driver().type(text));
  }
  void fillTexts(const std::string& title = "周末去哪儿玩VR",
                 const std::string& content = "十部画质最好的全景视频合集，推荐给大家。",
                 const std::string& link = "https://pan.example.com/s/9xYz") {
    typeInto(PXMTextFieldCell::kTitleTag, title, true);
    typeIntroduction(content, true);
    typeInto(PXMTextFieldCell::kLinkTag, link, true);
    typeInto(PXMTextFieldCell::kPasswordTag, "a1b2", true);
    editor_->view()->endEditing(true);
    driver().pump();
  }

  // Picks photos through the picker, album by album ("" the camera roll), and finishes it.
  void pick(const std::vector<std::pair<std::string, std::string>>& photos) {
    ASSERT_NE(introRow(), nullptr);
    ASSERT_TRUE(driver().tap(introRow()->imgPickerBtn()));
    settleTransition();
    auto* picker = presentedAs<kit::NavigationController>(*editor_);
    ASSERT_NE(picker, nullptr);
    auto& library = kit::PhotoLibrary::shared();
    for (const auto& [album, fileName] : photos) {
      picker->popToRootViewController(false);
      driver().pump();
      // The album's row reads "name (photos)"; the camera roll's "照片 (n)".
      const std::string prefix = album.empty() ? kit::PhotoPicker::kAlbumsTitle : album;
      kit::TableViewCell* row = driver().findView<kit::TableViewCell>([&](kit::TableViewCell& c) {
        return c.textLabel() && c.textLabel()->text().rfind(prefix + " (", 0) == 0;
      });
      ASSERT_NE(row, nullptr) << album;
      ASSERT_TRUE(driver().tap(row));
      settleTransition();
      // The grid's cells in the order of the album's photos.
      std::vector<std::string> names;
      const auto groups = library.enumerateGroups();
      for (auto& group : *groups)
        if (album.empty() ? group.isCameraRoll : group.name == album)
          for (auto& asset : library.assetsOfGroup(group))
            if (asset.type == kit::PhotoLibrary::AssetType::Photo) names.push_back(asset.fileName);
      auto cells = driver().findViews<kit::CollectionViewCell>();
      std::sort(cells.begin(), cells.end(), [](auto* a, auto* b) {
        return a->frame().origin.y != b->frame().origin.y
                   ? a->frame().origin.y < b->frame().origin.y
                   : a->frame().origin.x < b->frame().origin.x;
      });
      const auto at = std::find(names.begin(), names.end(), fileName) - names.begin();
      ASSERT_LT(size_t(at), cells.size()) << fileName;
      ASSERT_TRUE(driver().tap(cells[size_t(at)]));
    }
    auto items = picker->topViewController()->navigationItem().rightBarButtonItems();
    ASSERT_FALSE(items.empty());
    items.front()->trigger();  // "完成(n)"
    settleTransition();
    ASSERT_EQ(editor_->presentedViewController(), nullptr);
  }
  bool waitForPhotoFiles() {
    return driver().runUntil([&] { return !editor_->isCompressing(); }, 60);
  }
  // Every strip item shows its picture.
  bool waitForStrip(size_t count) {
    return driver().runUntil(
        [&] {
          auto* row = introRow();
          if (!row) return false;
          size_t shown = 0;
          for (auto& cell : row->collectionView()->visibleCells())
            for (auto& sub : cell->contentView()->subviews())
              if (auto* image = dynamic_cast<kit::ImageView*>(sub.get()); image && image->image())
                ++shown;
          return shown == count;
        },
        60);
  }
  void tapCommit() {
    ASSERT_TRUE(driver().tapText(editor_->isEditMode() ? PXMEditShareViewController::kUpdateTitle
                                                       : PXMEditShareViewController::kCommitTitle));
  }
  std::string shareImagePath() const { return PXMEditShareViewController::shareImagePath(); }
  bool editorOnStack() {
    if (!first_ || !first_->navigationController()) return false;
    for (auto& vc : first_->navigationController()->viewControllers())
      if (vc == editor_) return true;
    return false;
  }
  PXMBaseNavigationController* container() {
    return dynamic_cast<PXMBaseNavigationController*>(first_->navigationController());
  }

  kit::testing::TempDir photos_{"vrv-editor-photos"};
  std::shared_ptr<PhotoWorkGate> gate_ = std::make_shared<PhotoWorkGate>();
  std::shared_ptr<PXMEditShareViewController> editor_;
};

}  // namespace community_test
