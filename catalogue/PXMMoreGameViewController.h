#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMListPageController.h"
#include "kit/ui/TableView.h"

class PXMGameAppListModel;
class PXMGameAppModel;
class PXMRefreshFooter;
class PXMScreenRegistry;

// The more-games page of a game section: every game of the section's list on the server, one
// row each, loaded page by page as the user pulls up; a row opens the game's detail page. Every
// request starts at the number of games the section showed on the games tab. The end of the
// list stays in sight under the last row.
class PXMMoreGameViewController : public PXMListPageController<std::shared_ptr<PXMGameAppModel>>,
                                  public kit::TableViewDataSource,
                                  public kit::TableViewDelegate {
 public:
  // Arguments of the registered factory: the section's "id", its "title" and "count", the number
  // of games it showed on the games tab (0 when missing).
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgTitle = "title";
  static constexpr const char* kArgCount = "count";
  static constexpr const char* kDefaultTitle = "更多游戏";

  static void registerScreens(PXMScreenRegistry& registry);

  PXMMoreGameViewController();
  ~PXMMoreGameViewController() override;

  const std::shared_ptr<PXMGameAppListModel>& listModel() const { return listModel_; }
  void setListModel(std::shared_ptr<PXMGameAppListModel> model) { listModel_ = std::move(model); }

  // --- Table ---
  int numberOfRows(kit::TableView*, int) override { return int(records_.size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView*, kit::IndexPath) override;
  void didSelectRow(kit::TableView*, kit::IndexPath indexPath) override;

  // --- State ---
  PXMRefreshFooter* refreshFooter() { return paging().footer(); }
  const std::vector<std::shared_ptr<PXMGameAppModel>>& listModels() const { return records(); }
  int64_t refreshPageNum() const { return pageIndex(); }

 protected:
  // Registers the rows and titles the page with the section's title.
  void setUpList() override;
  void requestPage(int64_t page, Reply reply) override;

 private:
  int64_t startPosition() const;

  std::shared_ptr<PXMGameAppListModel> listModel_;
};
