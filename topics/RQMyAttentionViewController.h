#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/TableView.h"

class PXMScreenRegistry;
class RQEmptyView;
class RQTopicBrandModel;

// "我的关注": the topics and brands the logged-in user follows, one row each in the server's
// order, page by page as the user pulls up. A row opens the topic's or brand's own page. Logged
// out the page shows "登录后查看你的关注" with a login button and asks for nothing; an empty list
// shows "你还没有关注任何专题" with "去看看", which goes to the hand-picked tab. Coming back to
// the page reloads the first page without the shade.
class RQMyAttentionViewController
    : public PXMListPageController<std::shared_ptr<RQTopicBrandModel>>,
      public kit::TableViewDataSource,
      public kit::TableViewDelegate {
 public:
  static constexpr const char* kTitle = "我的关注";
  static constexpr const char* kNavImageName = "white_nav_color";

  static void registerScreens(PXMScreenRegistry& registry);

  RQMyAttentionViewController();
  ~RQMyAttentionViewController() override;

  void viewWillAppear(bool animated) override;

  // The first page (behind the shade until the page has reloaded on coming back); also the
  // no-network view's retry.
  void loadData() override;
  void pushViewController(std::shared_ptr<kit::ViewController> page);

  RQEmptyView* emptyView();
  const std::vector<std::shared_ptr<RQTopicBrandModel>>& attentArray() const { return records(); }
  bool showLoading() const { return showLoading_; }

  // --- Table ---
  int numberOfRows(kit::TableView*, int) override { return int(records_.size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override;
  void didSelectRow(kit::TableView* table, kit::IndexPath indexPath) override;

 protected:
  void setUpList() override;
  // Only a logged-in user's list is asked for.
  bool loadsAtOnce() const override;
  void requestPage(int64_t page, Reply reply) override;
  std::shared_ptr<kit::View> makeEmptyView() override;
  // The empty list: "你还没有关注任何专题".
  void showEmpty() override;

 private:
  void showEmptyOfType(int64_t type);
  void skip(int64_t emptyType);

  bool showLoading_ = true;
};
