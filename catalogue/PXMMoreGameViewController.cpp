#include "catalogue/PXMMoreGameViewController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "catalogue/PXMGameAppListModel.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMPalyGameTableCell.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "records/PXMGameAppModel.h"

namespace {

using json = nlohmann::json;

// The show type of the list: a number on the first page, a text on the later ones, as the
// server has always been asked.
constexpr int64_t kShowType = 2;
constexpr const char* kShowTypeText = "2";
constexpr const char* kPosterType = "1";

std::vector<std::shared_ptr<PXMGameAppModel>> moreGamesList(const PXMContent& content) {
  if (!content || !content->is_array()) return {};
  return PXMGameAppModel::jsonMapper().makeList(*content);
}

}  // namespace

void PXMMoreGameViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMMoreGameViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto section = std::make_shared<PXMGameAppListModel>();
        section->setId(args.textKeepingEmpty(kArgId));
        section->setTitle(args.textKeepingEmpty(kArgTitle).value_or(kDefaultTitle));
        // The games the section showed on the games tab: only their number is sent.
        section->setList(std::vector<std::shared_ptr<PXMGameAppModel>>(
            args.count(kArgCount, true), std::make_shared<PXMGameAppModel>()));
        auto page = kit::make<PXMMoreGameViewController>();
        page->setListModel(section);
        page->setHidesBottomBarWhenPushed(true);
        return page;
      });
}

PXMMoreGameViewController::PXMMoreGameViewController() = default;
PXMMoreGameViewController::~PXMMoreGameViewController() = default;

kit::TableView* PXMMoreGameViewController::tableView() {
  if (!tableView_) {
    tableView_ = kit::make<kit::TableView>(kit::Rect{}, kit::TableViewStyle::Plain);
    tableView_->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
    tableView_->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  }
  return tableView_.get();
}

int64_t PXMMoreGameViewController::startPosition() const {
  return listModel_ ? int64_t(listModel_->list().size()) : 0;
}

// --- Life cycle ----------------------------------------------------------------------------

void PXMMoreGameViewController::loadView() {
  PXMBaseViewController::loadView();
  kit::View* root = view().get();
  kit::TableView* table = tableView();
  table->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(tableView_);
  kit::LayoutConstraint::activate(kit::LayoutConstraint::edgesEqual(*table, *root));
}

void PXMMoreGameViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  paging_.setPageIndex(1);
  configeTableView();
  loadData();
  prepareForRefreshFooter();
  setTitle(listModel_ ? listModel_->title().value_or("") : std::string());
}

void PXMMoreGameViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    nav->navigationBar().setBackgroundImage(nullptr, kit::BarMetrics::Default);
    nav->navigationBar().setTranslucent(true);
  }
}

void PXMMoreGameViewController::configeTableView() {
  tableView()->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMPalyGameTableCell::loadFromNib(identifier);
      },
      PXMPalyGameTableCell::kReuseIdentifier);
}

// --- Loading -------------------------------------------------------------------------------

void PXMMoreGameViewController::loadData() {
  paging_.setPageIndex(1);
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  json params = {{"page", 1},
                 {"id", listModel_ ? listModel_->id().value_or("") : std::string()},
                 {"show_type", kShowType},
                 {"poster_type", kPosterType},
                 {"start_position", startPosition()}};
  kit::Weak<PXMMoreGameViewController> weak(this);
  PXMDBToNetManager::getSpecialOrRoundList(
      params, [weak](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        self->listModels_.clear();
        if (error) {
          // The rows are gone: the table says so too, under the no-network view.
          self->tableView()->reloadData();
          UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
          return;
        }
        auto games = moreGamesList(content);
        if (!games.empty()) {
          self->listModels_ = std::move(games);
          // A first page with games pages on, also after an empty or failed one.
          self->paging_.firstPageArrived(true);
        } else {
          self->removeRefreshFooter();
        }
        self->tableView()->reloadData();
        UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
      });
}

void PXMMoreGameViewController::prepareForRefreshFooter() {
  kit::Weak<PXMMoreGameViewController> weak(this);
  paging_.request = [weak](int64_t page, auto reply) {
    auto* self = weak.get();
    if (!self) return;
    json params = {{"page", page},
                   {"id", self->listModel_ ? self->listModel_->id().value_or("") : std::string()},
                   {"show_type", kShowTypeText},
                   {"poster_type", kPosterType},
                   {"start_position", self->startPosition()}};
    PXMDBToNetManager::getSpecialOrRoundList(
        params, [reply](PXMContent content, std::optional<kit::Error> error) {
          if (error) return reply({}, std::move(error));
          reply(moreGamesList(content), std::nullopt);
        });
  };
  paging_.append = [weak](auto games, int64_t) {
    if (auto* self = weak.get())
      self->listModels_.insert(self->listModels_.end(), games.begin(), games.end());
  };
  paging_.afterNextPage = [weak](PXMPaging::Outcome outcome) {
    auto* self = weak.get();
    if (self && outcome != PXMPaging::Outcome::Failed) self->tableView()->reloadData();
  };
  paging_.installFooter(*tableView());
}

void PXMMoreGameViewController::removeRefreshFooter() {
  paging_.attach(*tableView());
  paging_.endList();
}

// --- Table ---------------------------------------------------------------------------------

std::shared_ptr<kit::TableViewCell> PXMMoreGameViewController::cellForRow(
    kit::TableView* table, kit::IndexPath indexPath) {
  auto cell = table->dequeueReusableCell<PXMPalyGameTableCell>(
      PXMPalyGameTableCell::kReuseIdentifier, indexPath);
  const size_t row = size_t(indexPath.row);
  cell->setParamsModel(row < listModels_.size() ? listModels_[row] : nullptr);
  return cell;
}

double PXMMoreGameViewController::heightForRow(kit::TableView*, kit::IndexPath) {
  return PXMPalyGameTableCell::height();
}

void PXMMoreGameViewController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  const size_t row = size_t(indexPath.row);
  if (row >= listModels_.size()) return;
  auto page = PXMGameDetailController::gameDetailControllerWithModel(listModels_[row]);
  if (kit::NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}
