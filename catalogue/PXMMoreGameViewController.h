#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMPagedList.h"
#include "kit/ui/TableView.h"

class PXMGameAppListModel;
class PXMGameAppModel;
class PXMRefreshFooter;
class PXMScreenRegistry;

// The more-games page of a game section: every game of the section's list on the server, one
// row each, loaded page by page as the user pulls up; a row opens the game's detail page. Every
// request starts at the number of games the section showed on the games tab.
class PXMMoreGameViewController : public PXMBaseViewController,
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

  // --- Life cycle ---
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void configeTableView();

  // --- Loading ---
  // The first page (also the no-network view's retry).
  void loadData() override;
  // A footer that asks for the next page when pulled.
  void prepareForRefreshFooter();
  // A footer that only says there is nothing more.
  void removeRefreshFooter();

  // --- Table ---
  int numberOfRows(kit::TableView*, int) override { return int(listModels_.size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView*, kit::IndexPath) override;
  void didSelectRow(kit::TableView*, kit::IndexPath indexPath) override;

  // --- State ---
  kit::TableView* tableView();
  PXMRefreshFooter* refreshFooter() { return paging_.footer(); }
  const std::vector<std::shared_ptr<PXMGameAppModel>>& listModels() const { return listModels_; }
  int64_t refreshPageNum() const { return paging_.pageIndex(); }

 private:
  int64_t startPosition() const;

  std::shared_ptr<PXMGameAppListModel> listModel_;
  std::vector<std::shared_ptr<PXMGameAppModel>> listModels_;
  std::shared_ptr<kit::TableView> tableView_;
  // The end of the list puts in a footer that only says there is nothing more; a first page
  // with games brings a paging footer back.
  PXMPagedList<std::shared_ptr<PXMGameAppModel>> paging_{
      PXMPaging::Options{.end = PXMPaging::End::NoMoreInSight}};
};
