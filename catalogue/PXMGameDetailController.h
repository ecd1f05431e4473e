#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/PXMDetailController.h"

class IntputWordsModel;
class PXMCollectionModel;
class PXMCommentModel;
class PXMGameAppDetailModel;
class PXMGameAppModel;
class PXMGameDetailViewHeader;
class PXMScreenRegistry;
class PXMSlideShowListModel;
class PXMStarRateView;
namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// The page of one game: the header (icon, name, stars, like count, size and the download
// button) on the blurred background, then the introduction (screenshots, description, facts),
// a strip of related games and the first ten comments with the entry row and "N条评论", which
// opens every comment. The page never downloads a game itself: the download button hands the
// game's address to the system and reports the tap to the server. The favourite button in the
// bar marks the game (login first).
//
// Opened through four factories, one per kind of record the opener holds; the ids of the
// requests come from that record (the game's own, else a banner's, a favourite's or a search
// suggestion's item id).
class PXMGameDetailController : public PXMDetailController {
 public:
  static constexpr const char* kBackTitle = "详情";
  static constexpr const char* kBackImageName = "white_back";
  static constexpr const char* kEnshrineNormalImage = "game_btn_collect_nor";
  static constexpr const char* kEnshrineSelectedImage = "game_btn_collect_sel";
  static constexpr const char* kLikeSuffix = "人喜欢";
  static constexpr const char* kHeaderNibName = "PXMGameDetailViewHeader";
  static constexpr const char* kDetailCellReuseID = "detailTableCellReuseID";
  // The comment and favourite kind of a game.
  static constexpr const char* kGameType = "2";
  static constexpr size_t kMaxComments = 10;
  static constexpr double kBackButtonWidth = 100;
  static constexpr double kBarButtonWidth = 50;
  static constexpr double kBarButtonHeight = 44;
  // Section metrics as fractions of the screen width.
  static constexpr double kIntroHeaderRatio = 45.0 / 375.0;
  static constexpr double kHeaderRatio = 35.0 / 375.0;
  static constexpr double kFooterRatio = 10.0 / 375.0;
  static constexpr double kHiddenHeight = 0.01;
  // Arguments of the registered factory: the game's "id" (and "cate_id", "name"); a banner's
  // "item_id", "cate_id" and "title" open it as from that banner.
  static constexpr const char* kArgId = "id";
  static constexpr const char* kArgCateId = "cate_id";
  static constexpr const char* kArgName = "name";
  static constexpr const char* kArgItemId = "item_id";
  static constexpr const char* kArgTitle = "title";
  // The category of a game opened by id alone.
  static constexpr const char* kDefaultCateId = "2";

  // --- Factories ---
  static std::shared_ptr<PXMGameDetailController> gameDetailControllerWithModel(
      std::shared_ptr<PXMGameAppModel> model);
  static std::shared_ptr<PXMGameDetailController> gameDetailControllerWithSlideModel(
      std::shared_ptr<PXMSlideShowListModel> model);
  static std::shared_ptr<PXMGameDetailController> gameDetailControllerWithCollectionModel(
      std::shared_ptr<PXMCollectionModel> model);
  static std::shared_ptr<PXMGameDetailController> gameDetailControllerWithInputWordModel(
      std::shared_ptr<IntputWordsModel> model);
  // Registers the factory under the class name (see the arguments above) and the class test.
  static void registerScreens(PXMScreenRegistry& registry);
  // The filled fraction of the header's stars: `star` as a whole number over five; a game
  // without `star` shows full stars.
  static double starPercent(const std::optional<std::string>& star);

  PXMGameDetailController();
  ~PXMGameDetailController() override;

  // --- Hooks of the base ---
  std::shared_ptr<kit::View> tableViewHeaderView() override;
  void registerCellForTableView() override;
  const PXMCommentRows& commentRows() const override;
  void configCommentEnshrineModel() override;
  void configNavBar() override;
  void reloadComments() override;
  std::optional<std::string> enshrineType() const override { return kGameType; }
  int detailNumberOfSectionsInTableView(kit::TableView*) override;
  int detailTableViewNumberOfRowsInSection(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> detailTableViewCellForRowAtIndexPath(
      kit::TableView*, kit::IndexPath indexPath) override;
  std::shared_ptr<kit::View> detailTableViewViewForHeaderInSection(kit::TableView*,
                                                                   int section) override;
  double detailTableViewHeightForHeaderInSection(kit::TableView*, int section) override;
  double detailTableViewHeightForFooterInSection(kit::TableView*, int section) override;
  double detailTableViewHeightForRowAtIndexPath(kit::TableView*, kit::IndexPath indexPath) override;
  bool hasDetailRecord() const override { return detailModel_ != nullptr; }

  // --- Life cycle ---
  void viewDidLoad() override;

  // --- Operations ---
  // Requests the detail, the related games and the first page of comments together (also the
  // no-network view's retry).
  void loadData() override;
  // Stores the record and fills the header.
  void setDetailModel(std::shared_ptr<PXMGameAppDetailModel> detailModel);
  // Hands the game's address to the system (http and https only) and reports the tap.
  void downLoadButtonClick(kit::Button* button);
  // Builds the favourite target again, then the base's toggle.
  void enshrine(kit::Button* button) override;
  // The all-comments screen of the game, pushed.
  void openAllComments();
  // A related game's page, pushed.
  void openRelatedGame(const std::shared_ptr<PXMGameAppModel>& game);

  // --- State ---
  const std::shared_ptr<PXMGameAppDetailModel>& detailModel() const { return detailModel_; }
  const std::vector<std::shared_ptr<PXMGameAppModel>>& gameLinkList() const {
    return gameLinkList_;
  }
  const std::vector<std::shared_ptr<PXMCommentModel>>& commentArray() const {
    return commentArray_;
  }
  // {category id, game id} of the source record, by precedence; none without a source.
  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> gameIds() const;
  kit::Button* enshrineButton() const { return enshrineButton_.get(); }
  kit::Button* backButton() const { return backButton_.get(); }
  PXMGameDetailViewHeader* header() const { return header_.get(); }
  kit::ImageView* gameIconView() const;
  kit::Label* gameNameLabel() const;
  PXMStarRateView* starView() const;
  kit::Label* downLoadLabel() const;
  kit::Label* gameAppSizeLabel() const;

 private:
  bool hasRelatedGames() const { return !gameLinkList_.empty(); }
  static double screenWidth();

  std::shared_ptr<PXMGameAppDetailModel> detailModel_;
  std::vector<std::shared_ptr<PXMGameAppModel>> gameLinkList_;
  std::vector<std::shared_ptr<PXMCommentModel>> commentArray_;
  std::shared_ptr<kit::Button> enshrineButton_;
  std::shared_ptr<kit::Button> backButton_;
  std::shared_ptr<PXMGameDetailViewHeader> header_;
};
