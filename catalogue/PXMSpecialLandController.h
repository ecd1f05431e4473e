#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/PXMListPageController.h"
#include "kit/core/Geometry.h"
#include "kit/ui/TableView.h"

class PXMChoseDeviceModel;
class PXMGameAppModel;
class PXMMovieModel;
class PXMRefreshFooter;
class PXMScreenRegistry;
class PXMSlideShowListModel;
class PXMSpecialLandHeaderView;

// The record of one row of a special's page by the special's kind: a video, an article or a
// game. An entry of a page that makes no record of the special's kind is empty (a page of them
// is not the end).
using PXMSpecialLandItem =
    std::variant<std::monostate, std::shared_ptr<PXMMovieModel>,
                 std::shared_ptr<PXMChoseDeviceModel>, std::shared_ptr<PXMGameAppModel>>;

// The page of one special: the special's picture and description on top, then its items (videos,
// articles or games, by the special's `type`), one row each, loaded page by page. A row opens
// the item's page: a video's detail page (the rest of the list handed to the continue-play
// queue first), the article page or a game's detail page. Pulling the table down zooms the
// picture; scrolling up fades the navigation bar in over the first 130 points (the base's fading
// bar, ramped). The end of the list stays in sight under the last row.
class PXMSpecialLandController : public PXMListPageController<PXMSpecialLandItem>,
                                 public kit::TableViewDataSource,
                                 public kit::TableViewDelegate {
 public:
  // The kinds of item (the special's `type`).
  static constexpr int64_t kKindVideo = 1;
  static constexpr int64_t kKindArticle = 3;
  static constexpr int64_t kKindGame = 4;
  static constexpr double kEstimatedRowHeight = 120;
  // The bar is opaque after this much scrolling.
  static constexpr double kFadeDistance = 130;
  // Offsets above this (pulled down further) leave the bar as it is.
  static constexpr double kFadeStart = -20;
  static constexpr const char* kArticlePageName = "PXMChoseDeviceDetailController";
  static constexpr const char* kBarImageName = "translucent";
  // Arguments of the registered factory: the special's "id", its kind of items "kind" (1, 3 or
  // 4), "title", "description" and "img2" (an address without a scheme is taken relative to the
  // API server), and the show type "type" of the requests (1 when missing).
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgKind = "kind";
  static constexpr const char* kArgTitle = "title";
  static constexpr const char* kArgDescription = "description";
  static constexpr const char* kArgImg2 = "img2";
  static constexpr const char* kArgShowType = "type";

  using Item = PXMSpecialLandItem;

  static std::shared_ptr<PXMSpecialLandController> specialLandViewControllerWithModel(
      std::shared_ptr<PXMSlideShowListModel> model);
  static void registerScreens(PXMScreenRegistry& registry);
  // The header's frame at the main screen's width W: W × (W / 2.25 + 30).
  static kit::Rect getHeaderRect();

  PXMSpecialLandController();
  ~PXMSpecialLandController() override;

  const std::shared_ptr<PXMSlideShowListModel>& model() const { return model_; }
  int64_t type() const { return type_; }
  // The show type of every request of the page.
  void setType(int64_t type) { type_ = type; }
  // The special's kind of items (its `type` read as an integer).
  int64_t kind() const;

  // --- Life cycle ---
  void backButtonClick() override;

  // --- Loading ---
  // The records of the special's kind made from `list`; none for any other kind.
  std::vector<Item> changeToModel(const nlohmann::json& list) const;

  // --- Table ---
  int numberOfSections(kit::TableView*) override { return 1; }
  int numberOfRows(kit::TableView*, int) override { return int(records_.size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override;
  void didSelectRow(kit::TableView* table, kit::IndexPath indexPath) override;
  void scrollViewDidScroll(kit::ScrollView* scrollView) override;

  // --- State ---
  const std::vector<Item>& listModels() const { return records(); }
  int64_t refreshPageNum() const { return pageIndex(); }
  PXMSpecialLandHeaderView* header() const { return header_.get(); }
  double headerScaleHeight() const { return headerScaleHeight_; }
  bool isStateBar() const { return fadedBarIsDark(); }
  PXMRefreshFooter* refreshFooter() { return paging().footer(); }

 protected:
  // Sets up the page, its header and its rows.
  void setUpList() override;
  void requestPage(int64_t page, Reply reply) override;
  // Only records of the special's kind become rows.
  void showFirstPage(Records records) override;
  void showNextPage(Records records, int64_t page) override;
  // A failed first page ends the list too.
  void firstLoadEnded(Shows shows) override;

 private:
  void openPage(std::shared_ptr<kit::ViewController> page);

  std::shared_ptr<PXMSlideShowListModel> model_;
  int64_t type_ = 0;
  std::shared_ptr<PXMSpecialLandHeaderView> header_;
  double headerScaleHeight_ = 0;
};
