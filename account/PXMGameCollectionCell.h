/*
 * Declares a favourites page that is data source, delegate and empty-state provider for its own
 * table, on top of a base class that supplies the list, the records and the page number. The owner
 * constructs it, calls setUpWhenMade and sets a click callback; the protected overrides are the
 * points where the shared page logic asks for game-specific choices.
 */
#pragma once

#include <functional>
#include <memory>

#include "account/PXMEnshrineBaseCollectionCell.h"
#include "kit/ui/EmptyDataSet.h"
#include "kit/ui/TableView.h"

// The game page of the favourites: a list of the user's favourite games (rows that size
// themselves), paged with type "2", with the empty look "还没有收藏记录 / 游戏可以收藏在这里".
// A row runs the page's click block.
class PXMGameCollectionCell : public PXMEnshrineBaseCollectionCell,
                              public kit::TableViewDataSource,
                              public kit::TableViewDelegate,
                              public kit::EmptyDataSetSource,
                              public kit::EmptyDataSetDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "gameCellID";
  static constexpr const char* kHintText = "游戏可以收藏在这里";
  static constexpr double kEstimatedRowHeight = 120;

  using GameClickCallBack = std::function<void(const std::shared_ptr<PXMCollectionModel>&)>;

  PXMGameCollectionCell();
  explicit PXMGameCollectionCell(const std::string& reuseIdentifier);
  ~PXMGameCollectionCell() override;

  // Kept apart from the constructors because virtual calls made while a base class is being
  // constructed would not reach the overrides below.
  void setUpWhenMade() { setUpPage(); }
  // Replaces the earlier callback; an empty one is allowed and makes a tap do nothing but deselect
  // the row.
  void setGameClickCallBack(GameClickCallBack block) { gameClickCallBack_ = std::move(block); }
  int64_t tableCellPageNum() const { return pageNum(); }

  kit::TableView* tableView();

  // --- kit::TableViewDataSource / Delegate / EmptyDataSet ---
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override;
  void didSelectRow(kit::TableView* table, kit::IndexPath indexPath) override;
  std::shared_ptr<const kit::Image> imageForEmptyDataSet(kit::ScrollView* list) override;
  std::optional<kit::AttributedString> titleForEmptyDataSet(kit::ScrollView* list) override;

 protected:
  PXMListView listPreset() const override;
  void setUpList(kit::ScrollView& list) override;
  nlohmann::json requestKeys(int64_t page, bool first) const override;

 private:
  GameClickCallBack gameClickCallBack_;
};
