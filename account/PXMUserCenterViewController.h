#pragma once

#include <memory>
#include <string>

#include "app/base/PXMBaseViewAndNavController.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Value.h"
#include "kit/ui/TableView.h"

class PXMScreenRegistry;

namespace kit {
class Button;
class ImageView;
class View;
}  // namespace kit

// The user-centre tab root ("我的"): a header with the avatar and the nickname over a stretching
// background picture, the module grid, and the rows of the bundle's list "usercenter"
// (resources/CommonFloder/usercenter.plist). Every icon and row opens the screen named by its
// `className` through the screen registry, pushed with the tab bar hidden; a name with no
// registered screen opens nothing (the registry logs the empty slot once).
//
// The list's shape: an array of sections; section 0 holds one element, the array of grid
// items; every further section is an array of rows. Items and rows are dictionaries with
// `imageName`, `title` and `className`.
//
// The header shows the held account's nickname ("立即登录" without one) and its picture: none
// when the account has no `avatar`; else the user's own copy "head.jpg" when it is a picture
// such as the settings write (RQPathTool::headImage); else the `avatar` URL's picture. It
// follows every appearance and "PXMUserHeadImageResetNotifaction".
// The nickname button (and the edit button, shown only to a logged-in user) pushes the account
// settings when logged in and the login screen otherwise. Main thread only.
class PXMUserCenterViewController : public PXMBaseViewAndNavController,
                                    public kit::TableViewDataSource,
                                    public kit::TableViewDelegate {
 public:
  static constexpr const char* kNotLoggedInTitle = "立即登录";
  static constexpr const char* kEditTitle = "编辑";
  static constexpr const char* kPageName = "用户中心";
  static constexpr const char* kPlaceholderImageName = "about_portrait";
  static constexpr const char* kBackImageName = "ucenter_bg";
  static constexpr const char* kListName = "usercenter";
  static constexpr const char* kListFolder = "CommonFloder";
  static constexpr double kAvatarSide = 72;

  // The tab root as the tab bar makes it: the tab bar item from the title and the two images,
  // the analytics page name from the title, no title of its own.
  PXMUserCenterViewController(const std::string& title, const std::string& toolBarImageName,
                              const std::string& selectedImageName);
  PXMUserCenterViewController();
  ~PXMUserCenterViewController() override;

  // Registers the screens of the user centre (the account settings, system settings and
  // feedback pages, and this tab root) by their class names.
  static void registerScreens(PXMScreenRegistry& registry);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  kit::StatusBarStyle preferredStatusBarStyle() const override {
    return kit::StatusBarStyle::LightContent;
  }

  // The nickname and the picture of the header.
  void setupUnit();
  void clickNicknameButton(kit::Button* sender);
  void editButtonClick(kit::Button* sender);
  // Pushes the screen registered under `className` with the tab bar hidden; false when none is.
  bool openScreen(const std::string& className);

  // The list, read on first use (and again while the file gave none).
  const kit::Value::Array& userCenterList();

  // kit::TableViewDataSource / Delegate
  int numberOfSections(kit::TableView*) override;
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView*, kit::IndexPath indexPath) override;
  double heightForHeader(kit::TableView*, int section) override;
  double heightForFooter(kit::TableView*, int section) override;
  std::shared_ptr<kit::View> viewForHeader(kit::TableView*, int section) override;
  void didSelectRow(kit::TableView*, kit::IndexPath indexPath) override;
  // Pulling down stretches the background picture from its top (1 + d / header height).
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

  // --- The views loadView builds ---
  kit::View* tableViewTopView() const { return tableViewTopView_.get(); }
  kit::ImageView* backImageView() const { return backImageView_.get(); }
  kit::Button* headButton() const { return headButton_.get(); }
  kit::Button* nickNameButton() const { return nickNameButton_.get(); }
  kit::Button* editButton() const { return editButton_.get(); }
  kit::TableView* tableView() const { return tableView_.get(); }

 private:
  void openLoginOrSettings();
  void showRemoteAvatar(const std::string& url);

  std::shared_ptr<kit::View> tableViewTopView_;
  std::shared_ptr<kit::ImageView> backImageView_;
  std::shared_ptr<kit::Button> headButton_;
  std::shared_ptr<kit::Button> nickNameButton_;
  std::shared_ptr<kit::Button> editButton_;
  std::shared_ptr<kit::TableView> tableView_;
  kit::Value::Array userCenterList_;
  bool listLoaded_ = false;
  kit::NotificationCenter::Id userObservation_ = 0;
  uint64_t avatarLoad_ = 0;
  std::string avatarURL_;
};
