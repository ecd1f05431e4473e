#pragma once

// The fixture of the share tab and its posts list: the community fixture with the tab root in
// a navigation container as the window's root, the sandbox's users (logged out, the demo user
// 10086, the moderator 20002, user 20003 who is banned from posting), and helpers that pull
// the list down, tap rows and wait for the pictures. Include from tests only.

#include <memory>
#include <string>
#include <vector>

#include "app/controls/PXMHorScrollItem.h"
#include "community/PXMBaseScrollViewController.h"
#include "community/PXMHotspotController.h"
#include "community/PXMShareListModel.h"
#include "community/PXMWelfareTableViewCell.h"
#include "community/PXMWelfareViewController.h"
#include "kit/core/NotificationCenter.h"
#include "kit/render/Image.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"
#include "tests/community/CommunityScreenSupport.h"

namespace community_test {

class ShareTabTest : public CommunityScreenTest {
 protected:
  using Tab = PXMBaseScrollViewController;
  using List = PXMWelfareViewController;
  using Row = PXMWelfareTableViewCell;

  struct User {
    const char* id;
    const char* phone;
    const char* nick;
    const char* token;
    int role;
  };
  static constexpr User kDemo{"10086", "13800138000", "小明爱VR",
                              "7f3a9c1e5b2d4f6a8c0e2b4d6f8a1c3e", 0};
  static constexpr User kModerator{"20002", "13900139000", "VR社区管理员",
                                   "a1b2c3d4e5f60718293a4b5c6d7e8f90", 2};
  static constexpr User kBanned{"20003", "13700137000", "爱发链接的小张",
                                "0f1e2d3c4b5a69788796a5b4c3d2e1f0", 0};

  void logInAs(const User& user) {
    CommunityScreenTest::logInAs({{"status", 1},
                                  {"user_id", user.id},
                                  {"user_name", user.phone},
                                  {"phone", user.phone},
                                  {"nick_name", user.nick},
                                  {"avatar", sandbox()->baseURL() + "static/posters/avatar.png"},
                                  {"password_encrypt", "e10adc3949ba59abbe56e057f20f883e"},
                                  {"token", user.token},
                                  {"role", user.role}});
  }
  // The user changes as a login or a logout tells the app.
  void switchTo(const User* user) {
    if (user)
      logInAs(*user);
    else
      logOut();
    kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction);
    driver().advance(0.5);
  }

  // The tab in a navigation container as the window's root, its first page loaded.
  Tab* openTab() {
    tab_ = std::make_shared<Tab>(Tab::kTitle, "chose_unselected", "tab_hot_sel");
    nav_ = std::make_shared<PXMBaseNavigationController>(tab_);
    show(nav_);
    EXPECT_TRUE(waitForRequests("share/list", ++lists_));
    EXPECT_TRUE(waitForRequests("reviews/list"));
    if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
      EXPECT_TRUE(waitForRequests("share/check-permission", ++checks_));
    }
    settleTransition();
    return tab_.get();
  }
  List* list() { return tab_->welfareVC(); }
  kit::TableView* table() { return list()->tableView(); }

  // The rows on screen, top first.
  std::vector<Row*> rows() {
    std::vector<Row*> cells;
    for (auto& cell : table()->visibleCells())
      if (auto* row = dynamic_cast<Row*>(cell.get())) cells.push_back(row);
    return cells;
  }
  // The row of post `id`, scrolled into view; null when the list has no such post.
  Row* row(const std::string& id) {
    const auto& posts = list()->shareLists();
    for (size_t i = 0; i < posts.size(); ++i) {
      if (posts[i]->post_id() != id) continue;
      table()->scrollToRow(kit::IndexPath::forRow(int(i), 0), kit::TableViewScrollPosition::Middle,
                           false);
      driver().pump();
      for (Row* r : rows())
        if (r->shareListModel() == posts[i]) return r;
    }
    return nullptr;
  }
  // Waits until every row on screen shows its poster's avatar.
  bool avatarsShown() {
    auto placeholder = kit::Image::named(Row::kAvatarPlaceholderName);
    const bool shown = driver().runUntil(
        [&] {
          auto cells = rows();
          if (cells.size() < 3) return false;
          for (Row* cell : cells)
            if (!cell->userIcon()->image() || cell->userIcon()->image() == placeholder)
              return false;
          return true;
        },
        10);
    driver().advance(0.5);
    return shown;
  }

  // Pulls the list down past the header and lets go; waits for page 1.
  void pullDown() {
    table()->setContentOffset({0, -List::kTopInset}, false);
    driver().pump();
    kit::Point held = driver().pressAndHold({187, 250}, {187, 480});
    driver().touch(1, kit::TouchPhase::Ended, held);
    driver().advance(0.5);
  }
  // Waits for the next "share/list" request and its answer.
  bool nextList() {
    const bool arrived = waitForRequests("share/list", ++lists_);
    driver().advance(0.5);
    return arrived;
  }
  int64_t lastListPage() {
    auto requests = requestsOf("share/list");
    return requests.empty() ? 0 : requests.back().params->value("page", int64_t(0));
  }

  // presented() and top() look at the tab's container (alerts, sheets, the login screen).
  kit::NavigationController* shownStack() const override { return nav_.get(); }
  kit::AlertController* alert() const { return presented<kit::AlertController>(); }
  // Taps the alert's button and lets the alert go (its handler runs once it has gone).
  void choose(const std::string& title) {
    ASSERT_TRUE(driver().tapText(title));
    settleTransition();
  }
  std::vector<std::string> actionTitles() {
    std::vector<std::string> titles;
    if (auto* a = alert())
      for (auto& action : a->actions()) titles.push_back(action.title);
    return titles;
  }

  std::shared_ptr<Tab> tab_;
  std::shared_ptr<PXMBaseNavigationController> nav_;
  size_t lists_ = 0;
  size_t checks_ = 0;
};

}  // namespace community_test
