#include "catalogue/PXMGameDetailController.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMEmptyTableViewCell.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/controls/PXMBackButton.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "app/controls/PXMStarRateView.h"
#include "util/CoBaseUtils.h"
#include "util/NSString+PlayCount.h"
#include "catalogue/PXMGameDetailViewCell.h"
#include "catalogue/PXMGameDetailViewHeader.h"
#include "catalogue/PXMLinkMoreTableViewCell.h"
#include "catalogue/PXMPalyGameTableCell.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMCommendTableCell.h"
#include "community/PXMCommunityCommentRows.h"
#include "community/PXMInputTableViewCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "records/IntputWordsModel.h"
#include "records/PXMCollectionModel.h"
#include "records/PXMCommentModel.h"
#include "records/PXMGameAppDetailModel.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMSendCollectionModel.h"
#include "records/PXMSendCommentModel.h"
#include "records/PXMSlideShowListModel.h"

namespace {

using json = nlohmann::json;

constexpr int kGameIntroSection = 0;
constexpr int kGameRelatedSection = 1;
constexpr int kGameCommentSection = 2;

// {"cate_id", `idKey`} of the ids that are present.
json gameKeys(
    const std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>>& ids,
    const char* idKey) {
  json params = json::object();
  if (!ids) return params;
  if (ids->first) params["cate_id"] = *ids->first;
  if (ids->second) params[idKey] = *ids->second;
  return params;
}

}  // namespace

// --- Factories -----------------------------------------------------------------------------

std::shared_ptr<PXMGameDetailController> PXMGameDetailController::gameDetailControllerWithModel(
    std::shared_ptr<PXMGameAppModel> model) {
  auto page = kit::make<PXMGameDetailController>();
  if (model) UIViewController_RQStatistics::setMobclick_name(*page, model->name());
  page->setGameAppModel(std::move(model));
  return page;
}

std::shared_ptr<PXMGameDetailController>
PXMGameDetailController::gameDetailControllerWithSlideModel(
    std::shared_ptr<PXMSlideShowListModel> model) {
  auto page = kit::make<PXMGameDetailController>();
  if (model) UIViewController_RQStatistics::setMobclick_name(*page, model->title());
  page->setSlideModel(std::move(model));
  return page;
}

std::shared_ptr<PXMGameDetailController>
PXMGameDetailController::gameDetailControllerWithCollectionModel(
    std::shared_ptr<PXMCollectionModel> model) {
  auto page = kit::make<PXMGameDetailController>();
  if (model) UIViewController_RQStatistics::setMobclick_name(*page, model->name());
  page->setCollectModel(std::move(model));
  return page;
}

std::shared_ptr<PXMGameDetailController>
PXMGameDetailController::gameDetailControllerWithInputWordModel(
    std::shared_ptr<IntputWordsModel> model) {
  auto page = kit::make<PXMGameDetailController>();
  if (model) UIViewController_RQStatistics::setMobclick_name(*page, model->title());
  page->setInputWordModel(std::move(model));
  return page;
}

void PXMGameDetailController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMGameDetailController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        // A banner's entry (the routing of the home pages hands these on).
        if (auto item = args.text(kArgItemId)) {
          auto slide = std::make_shared<PXMSlideShowListModel>();
          slide->setItem_id(item);
          slide->setCate_id(args.text(kArgCateId));
          slide->setTitle(args.text(kArgTitle));
          return gameDetailControllerWithSlideModel(slide);
        }
        auto game = std::make_shared<PXMGameAppModel>();
        game->setApp_id(args.text(kArgId));
        game->setCate_id(args.text(kArgCateId).value_or(kDefaultCateId));
        game->setName(args.text(kArgName));
        return gameDetailControllerWithModel(game);
      });
}

double PXMGameDetailController::starPercent(const std::optional<std::string>& star) {
  if (!star) return 1.0;
  return static_cast<double>(kit::integerValue(*star)) / 5.0;
}

PXMGameDetailController::PXMGameDetailController() = default;
PXMGameDetailController::~PXMGameDetailController() = default;

double PXMGameDetailController::screenWidth() {
  return kit::Screen::main().bounds().width();
}

std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>>
PXMGameDetailController::gameIds() const {
  if (auto& g = gameAppModel()) return std::make_pair(g->cate_id(), g->app_id());
  if (auto& s = slideModel()) return std::make_pair(s->cate_id(), s->item_id());
  if (auto& c = collectModel()) return std::make_pair(c->cate_id(), c->item_id());
  if (auto& w = inputWordModel()) return std::make_pair(w->cate_id(), w->item_id());
  return std::nullopt;
}

// --- Hooks ---------------------------------------------------------------------------------

std::shared_ptr<kit::View> PXMGameDetailController::tableViewHeaderView() {
  header_ = PXMGameDetailViewHeader::loadFromNib();
  // The download button's action is the page's.
  header_->downLoadButton()->addTarget(this, &PXMGameDetailController::downLoadButtonClick,
                                       kit::ControlEvent::TouchUpInside);
  header_->starView()->setUserInteractionEnabled(false);
  return header_;
}

void PXMGameDetailController::registerCellForTableView() {
  PXMDetailController::registerCellForTableView();
  tableView()->registerClass<PXMLinkMoreTableViewCell>(kLinkMoreCellReuseID);
  tableView()->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMGameDetailViewCell::loadFromNib(identifier);
      },
      kDetailCellReuseID);
}

const PXMCommentRows& PXMGameDetailController::commentRows() const {
  return PXMCommunityCommentRows::shared();
}

void PXMGameDetailController::configCommentEnshrineModel() {
  const auto ids = gameIds();
  if (!ids) return;
  setCollectionModel(PXMSendCollectionModel::collectionModelWith(PXMSendCollectionModel::kTypeGame,
                                                                 ids->first, ids->second));
  setSendCommentModel(PXMSendCommentModel::commentModelWith(PXMSendCommentModel::kTypeGame,
                                                            ids->first, ids->second));
}

void PXMGameDetailController::configNavBar() {
  PXMDetailController::configNavBar();
  backButton_ = PXMBackButton::create({0, 0, kBackButtonWidth, kBarButtonHeight});
  backButton_->setImage(kit::Image::named(kBackImageName), kit::ControlState::Normal);
  backButton_->setTitle(std::string(kBackTitle), kit::ControlState::Normal);
  backButton_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
  backButton_->titleLabel()->setFont(kit::Font::systemFont(17));
  backButton_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  backButton_->setAdjustsImageWhenHighlighted(false);
  const bool plus = CoBaseUtils::isiPhone6Plus();
  const double shift = plus ? -19 : -15;
  backButton_->setImageEdgeInsets({0, shift, 0, 0});
  backButton_->setTitleEdgeInsets({0, shift, 0, 0});
  backButton_->addTarget(static_cast<PXMDetailController*>(this),
                         &PXMDetailController::backButtonClick, kit::ControlEvent::TouchUpInside);
  navigationItem().setLeftBarButtonItem(
      std::static_pointer_cast<PXMBackButton>(backButton_)->barButtonItem());

  enshrineButton_ = kit::make<kit::Button>(kit::Rect{0, 0, kBarButtonWidth, kBarButtonHeight});
  enshrineButton_->setImage(kit::Image::named(kEnshrineNormalImage), kit::ControlState::Normal);
  enshrineButton_->setImage(kit::Image::named(kEnshrineSelectedImage), kit::ControlState::Selected);
  const double right = plus ? 13 : 6;
  enshrineButton_->setImageEdgeInsets({0, right, 0, -right});
  enshrineButton_->setAdjustsImageWhenHighlighted(false);
  enshrineButton_->addTarget(this, &PXMGameDetailController::enshrine,
                             kit::ControlEvent::TouchUpInside);
  navigationItem().setRightBarButtonItem(kit::BarButtonItem::withCustomView(enshrineButton_));
}

// --- Life cycle ----------------------------------------------------------------------------

void PXMGameDetailController::viewDidLoad() {
  PXMDetailController::viewDidLoad();
  loadData();
}

// --- Loading -------------------------------------------------------------------------------

void PXMGameDetailController::loadData() {
  const auto ids = gameIds();
  const json params = gameKeys(ids, "app_id");
  if (ids && enshrineButton_) {
    json mirror = gameKeys(ids, "item_id");
    mirror["type"] = kGameType;
    enshrineButton_->setSelected(PXMDBToNetManager::getCollectionID(mirror).has_value());
  }
  json commentParams = gameKeys(ids, "item_id");
  commentParams["type"] = kGameType;
  commentParams["page"] = 1;

  DetailLoad load;
  load.detail.send = [params](DetailReply reply) {
    PXMDBToNetManager::getGameDetail(params, std::move(reply));
  };
  load.detail.take = [this](PXMContent content, std::optional<kit::Error> error) {
    detailModel_.reset();
    if (error || !content || !content->is_array() || content->empty()) return;
    auto records = PXMGameAppDetailModel::jsonMapper().makeList(*content);
    if (!records.empty()) setDetailModel(records.front());
  };
  load.others.push_back({[params](DetailReply reply) {
                           PXMDBToNetManager::getGameLinkList(params, std::move(reply));
                         },
                         [this](PXMContent content, std::optional<kit::Error> error) {
                           gameLinkList_.clear();
                           if (!error && content && content->is_array() && !content->empty())
                             gameLinkList_ = PXMGameAppModel::jsonMapper().makeList(*content);
                         }});
  load.others.push_back({[commentParams](DetailReply reply) {
                           PXMDBToNetManager::getCommonList(commentParams, std::move(reply));
                         },
                         [this](PXMContent content, std::optional<kit::Error> error) {
                           commentArray_.clear();
                           if (!error) commentArray_ = PXMListOf<PXMCommentModel>(content);
                         }});
  load.commentSection = kGameCommentSection;
  loadDetail(std::move(load));
}

void PXMGameDetailController::setDetailModel(std::shared_ptr<PXMGameAppDetailModel> detailModel) {
  detailModel_ = std::move(detailModel);
  if (!detailModel_ || !header_) return;
  const PXMGameAppDetailModel& m = *detailModel_;
  auto placeholder = kit::Image::named(PXMGameDetailViewHeader::kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*header_->gameIconView(), m.logo_url(), placeholder);
  header_->gameNameLabel()->setText(m.name().value_or(""));
  header_->starView()->setScorePercent(starPercent(m.star()));
  header_->starView()->setUserInteractionEnabled(false);
  header_->downLoadLabel()->setText(m.download_count() + kLikeSuffix);
  header_->gameAppSizeLabel()->setText(PXMPalyGameTableCell::sizeText(m.app_size()));
  header_->setNeedsLayout();
}

// --- Header views --------------------------------------------------------------------------

kit::ImageView* PXMGameDetailController::gameIconView() const {
  return header_ ? header_->gameIconView() : nullptr;
}
kit::Label* PXMGameDetailController::gameNameLabel() const {
  return header_ ? header_->gameNameLabel() : nullptr;
}
PXMStarRateView* PXMGameDetailController::starView() const {
  return header_ ? header_->starView() : nullptr;
}
kit::Label* PXMGameDetailController::downLoadLabel() const {
  return header_ ? header_->downLoadLabel() : nullptr;
}
kit::Label* PXMGameDetailController::gameAppSizeLabel() const {
  return header_ ? header_->gameAppSizeLabel() : nullptr;
}

// --- Sections ------------------------------------------------------------------------------

int PXMGameDetailController::detailNumberOfSectionsInTableView(kit::TableView*) {
  return detailModel_ ? 3 : 0;
}

int PXMGameDetailController::detailTableViewNumberOfRowsInSection(kit::TableView*, int section) {
  if (section == kGameCommentSection)
    return 1 + (commentArray_.empty() ? 1 : int(std::min(commentArray_.size(), kMaxComments)));
  return 1;
}

std::shared_ptr<kit::TableViewCell> PXMGameDetailController::detailTableViewCellForRowAtIndexPath(
    kit::TableView* table, kit::IndexPath indexPath) {
  if (indexPath.section == kGameIntroSection) {
    auto cell = table->dequeueReusableCell<PXMGameDetailViewCell>(kDetailCellReuseID, indexPath);
    cell->setModel(detailModel_);
    return cell;
  }
  if (indexPath.section == kGameRelatedSection) {
    auto cell =
        table->dequeueReusableCell<PXMLinkMoreTableViewCell>(kLinkMoreCellReuseID, indexPath);
    cell->setGameAppModels(gameLinkList_);
    kit::Weak<PXMGameDetailController> weak(this);
    cell->setCallBlock([weak](const std::any& record) {
      auto* self = weak.get();
      auto* game = std::any_cast<std::shared_ptr<PXMGameAppModel>>(&record);
      if (self && game) self->openRelatedGame(*game);
    });
    cell->setHidden(!hasRelatedGames());
    return cell;
  }
  if (indexPath.row == 0) {
    auto cell =
        table->dequeueReusableCell<PXMInputTableViewCell>(kCommentInputCellReuseID, indexPath);
    cell->setAppModel(detailModel_);
    cell->setCommentCount(detailModel_ ? detailModel_->comment_count() : "0");
    return cell;
  }
  if (commentArray_.empty())
    return table->dequeueReusableCell<PXMEmptyTableViewCell>(kEmptyCommentCellReuseID, indexPath);
  auto cell = table->dequeueReusableCell<PXMCommendTableCell>(kCommentCellReuseID, indexPath);
  cell->setModel(commentArray_[size_t(indexPath.row - 1)]);
  return cell;
}

std::shared_ptr<kit::View> PXMGameDetailController::detailTableViewViewForHeaderInSection(
    kit::TableView* table, int section) {
  auto header =
      table->dequeueReusableHeaderFooterView<PXMDetailSectionHeaderView>(kSectionHeaderReuseID);
  if (!header) return nullptr;
  header->setHidden(false);
  switch (section) {
    case kGameIntroSection:
      header->setSectionType(PXMDetailSectionHeaderView::kTypeIntro);
      break;
    case kGameRelatedSection:
      header->setSectionType(PXMDetailSectionHeaderView::kTypeRelated);
      header->setHidden(!hasRelatedGames());
      break;
    case kGameCommentSection: {
      header->setSectionType(PXMDetailSectionHeaderView::kTypeComment);
      header->setCommentCount(detailModel_ ? detailModel_->comment_count() : "0");
      kit::Weak<PXMGameDetailController> weak(this);
      header->setAllCommentBtnClickcallBack([weak] {
        if (auto* self = weak.get()) self->openAllComments();
      });
      break;
    }
    default:
      return nullptr;
  }
  return header;
}

double PXMGameDetailController::detailTableViewHeightForHeaderInSection(kit::TableView*,
                                                                        int section) {
  const double w = screenWidth();
  switch (section) {
    case kGameIntroSection:
      return w * kIntroHeaderRatio;
    case kGameRelatedSection:
      return hasRelatedGames() ? w * kHeaderRatio : kHiddenHeight;
    case kGameCommentSection:
      return w * kHeaderRatio;
    default:
      return 0;
  }
}

double PXMGameDetailController::detailTableViewHeightForFooterInSection(kit::TableView*,
                                                                        int section) {
  const double w = screenWidth();
  switch (section) {
    case kGameIntroSection:
      return hasRelatedGames() ? w * kFooterRatio : kHiddenHeight;
    case kGameRelatedSection:
      return w * kFooterRatio;
    case kGameCommentSection:
      return kHiddenHeight;
    default:
      return 0;
  }
}

double PXMGameDetailController::detailTableViewHeightForRowAtIndexPath(kit::TableView*,
                                                                       kit::IndexPath indexPath) {
  if (indexPath.section == kGameRelatedSection && !hasRelatedGames()) return kHiddenHeight;
  if (indexPath.section == kGameCommentSection) {
    if (indexPath.row == 0) return PXMInputTableViewCell::rowHeight();
    if (commentArray_.empty()) return PXMEmptyTableViewCell::rowHeight();
  }
  return kit::TableView::automaticDimension;
}

// --- Section actions -----------------------------------------------------------------------

void PXMGameDetailController::openAllComments() {
  if (!detailModel_) return;
  auto all = PXMAllCommentController::allCommentControllerWithGameDetailModel(detailModel_);
  kit::Weak<PXMGameDetailController> weak(this);
  all->setReloadCommentBlock([weak] {
    if (auto* self = weak.get()) self->reloadComments();
  });
  all->setCommentCount(detailModel_->comment_count());
  all->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* navigation = navigationController())
    navigation->pushViewController(all, true);
}

void PXMGameDetailController::openRelatedGame(const std::shared_ptr<PXMGameAppModel>& game) {
  auto page = gameDetailControllerWithModel(game);
  page->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* navigation = navigationController())
    navigation->pushViewController(page, true);
}

void PXMGameDetailController::reloadComments() {
  json params = gameKeys(gameIds(), "item_id");
  params["type"] = kGameType;
  params["page"] = 1;
  kit::Weak<PXMGameDetailController> weak(this);
  PXMDBToNetManager::getCommonList(params, [weak](PXMContent content,
                                                  std::optional<kit::Error> error) {
    auto* self = weak.get();
    if (!self) return;
    auto comments = error ? std::vector<std::shared_ptr<PXMCommentModel>>{} : PXMListOf<PXMCommentModel>(content);
    if (!comments.empty()) {
      self->commentArray_ = std::move(comments);
      if (self->detailModel_ && self->isUpdateComment()) {
        const std::string count = self->detailModel_->comment_count();
        if (NSString_PlayCount::isNumber(count) && !count.empty())
          self->detailModel_->setComment_count(std::to_string(kit::integerValue(count) + 1));
      }
    }
    if (self->tableView() && self->tableView()->numberOfSections() >= 3)
      self->tableView()->reloadSections({kGameCommentSection}, kit::TableViewRowAnimation::None);
  });
}

// --- Favourite and download ----------------------------------------------------------------

void PXMGameDetailController::enshrine(kit::Button* button) {
  configCommentEnshrineModel();
  PXMDetailController::enshrine(button);
}

void PXMGameDetailController::downLoadButtonClick(kit::Button*) {
  if (!detailModel_) return;
  const PXMGameAppDetailModel& m = *detailModel_;
  // Only web addresses leave the app; the opener starts the browser without a shell.
  const std::string url = m.download_url().value_or("");
  if (!url.empty() && kit::isWebURL(url)) {
    auto opener = kit::URLOpener::current();
    if (opener->canOpenURL(url)) opener->openURL(url);
  }
  json stats = json::object();
  if (m.app_id()) stats["app_id"] = *m.app_id();
  if (m.cate_id()) stats["cate_id"] = *m.cate_id();
  PXMDBToNetManager::gameLikeCount(stats, nullptr);
}
