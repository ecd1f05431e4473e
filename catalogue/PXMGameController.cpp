#include "catalogue/PXMGameController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "catalogue/PXMGameAppListModel.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMGameHeaderViewCell.h"
#include "catalogue/PXMMoreGameViewController.h"
#include "catalogue/PXMPalyGameTableCell.h"
#include "catalogue/PXMSlideRouting.h"
#include "catalogue/RQHomeTiles.h"
#include "kit/core/Dispatch.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "records/PXMSlideShowListModel.h"

namespace {

using json = nlohmann::json;

template <class T>
std::vector<std::shared_ptr<T>> gameTabList(const PXMContent& content) {
  if (!content || !content->is_array()) return {};
  return T::jsonMapper().makeList(*content);
}

}  // namespace

void PXMGameController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMGameController>(
      [] { return std::make_shared<PXMGameController>(); });
}

PXMGameController::PXMGameController()
    : PXMBaseViewAndNavController(kTitle, kToolBarImageName, kSelectedImageName) {}

PXMGameController::~PXMGameController() = default;

kit::TableView* PXMGameController::tableView() {
  if (!tableView_) {
    tableView_ = kit::make<kit::TableView>(kit::Rect{}, kit::TableViewStyle::Grouped);
    tableView_->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
    tableView_->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
    tableView_->setBounces(false);
  }
  return tableView_.get();
}

// --- Life cycle ----------------------------------------------------------------------------

void PXMGameController::loadView() {
  PXMBaseViewAndNavController::loadView();
  kit::View* root = view().get();
  kit::TableView* table = tableView();
  table->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(tableView_);
  kit::LayoutConstraint::activate(kit::LayoutConstraint::edgesEqual(*table, *root));
}

void PXMGameController::viewDidLoad() {
  PXMBaseViewAndNavController::viewDidLoad();
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  configTableView();
  loadData();
  setNavigationLeftItemName(kTitle);
}

void PXMGameController::viewDidAppear(bool animated) {
  PXMBaseViewAndNavController::viewDidAppear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::rgb(221, 221, 221));
  if (auto line = UINavigationBar_Extension::et_bootomLineView(bar)) line->setAlpha(1);
}

void PXMGameController::configTableView() {
  kit::TableView* table = tableView();
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMPalyGameTableCell::loadFromNib(identifier);
      },
      PXMPalyGameTableCell::kReuseIdentifier);
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMGameHeaderViewCell::loadFromNib(identifier);
      },
      PXMGameHeaderViewCell::kReuseIdentifier);
  table->setTableFooterView(kit::make<kit::View>());
  table->setShowsVerticalScrollIndicator(false);
  table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
}

void PXMGameController::cleanCacheReloadData() {
  loadData();
}

// --- Loading -------------------------------------------------------------------------------

void PXMGameController::loadData() {
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  auto group = kit::DispatchGroup::create();
  kit::Weak<PXMGameController> weak(this);

  group->enter();
  PXMDBToNetManager::getSlideShowList(
      json{{"show_type", "1"}, {"page_type", "3"}, {"show_item", "1"}},
      [weak, group](PXMContent content, std::optional<kit::Error>) {
        if (auto* self = weak.get())
          self->specialListModels_ = gameTabList<PXMSlideShowListModel>(content);
        group->leave();
      });
  group->enter();
  PXMDBToNetManager::getGameHomePageLists(
      [weak, group](PXMContent content, std::optional<std::string>) {
        if (auto* self = weak.get())
          self->gameAppListModels_ = gameTabList<PXMGameAppListModel>(content);
        group->leave();
      });

  group->notify([weak] {
    auto* self = weak.get();
    if (!self) return;
    const bool failed = self->specialListModels_.empty() || self->gameAppListModels_.empty();
    UIViewController_PXMAnimation::endNetworkingAnimationError(*self, failed);
    self->tableView()->reloadData();
  });
}

// --- Taps ----------------------------------------------------------------------------------

void PXMGameController::push(std::shared_ptr<kit::ViewController> page) {
  kit::NavigationController* nav = navigationController();
  if (!page || !nav) return;
  page->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(std::move(page), true);
}

void PXMGameController::choseAndPushComfortableViewControllerUserModel(
    const std::shared_ptr<PXMSlideShowListModel>& model, int64_t type) {
  using PXMSlideRouting::Screen;
  push(RQHomeTiles::pageForRoute(PXMSlideRouting::route(Screen::Games, model, type)));
}

void PXMGameController::selectedMoreButton(PXMGameTableHeaderView* header) {
  if (!header) return;
  auto more = kit::make<PXMMoreGameViewController>();
  more->setListModel(header->headerModel());
  push(more);
}

// --- Table ---------------------------------------------------------------------------------

int PXMGameController::numberOfSections(kit::TableView*) {
  return gameAppListModels_.empty() ? 0 : int(gameAppListModels_.size()) + 1;
}

int PXMGameController::numberOfRows(kit::TableView*, int section) {
  if (section == 0) return 1;
  const size_t index = size_t(section - 1);
  if (index >= gameAppListModels_.size() || !gameAppListModels_[index]) return 0;
  return int(gameAppListModels_[index]->list().size());
}

std::shared_ptr<kit::TableViewCell> PXMGameController::cellForRow(kit::TableView* table,
                                                                  kit::IndexPath indexPath) {
  if (indexPath.section == 0) {
    auto cell = table->dequeueReusableCell<PXMGameHeaderViewCell>(
        PXMGameHeaderViewCell::kReuseIdentifier, indexPath);
    cell->setModel(specialListModels_.empty() ? nullptr : specialListModels_.front());
    return cell;
  }
  auto cell = table->dequeueReusableCell<PXMPalyGameTableCell>(
      PXMPalyGameTableCell::kReuseIdentifier, indexPath);
  const auto& list = gameAppListModels_[size_t(indexPath.section - 1)]->list();
  const size_t row = size_t(indexPath.row);
  cell->setParamsModel(row < list.size() ? list[row] : nullptr);
  return cell;
}

double PXMGameController::heightForRow(kit::TableView*, kit::IndexPath indexPath) {
  return indexPath.section == 0 ? PXMGameHeaderViewCell::height() : PXMPalyGameTableCell::height();
}

double PXMGameController::heightForHeader(kit::TableView*, int section) {
  return section == 0 ? kNoHeaderHeight : kHeaderHeight;
}

double PXMGameController::heightForFooter(kit::TableView*, int) {
  return kFooterHeight;
}

std::shared_ptr<kit::View> PXMGameController::viewForHeader(kit::TableView*, int section) {
  if (section == 0 || size_t(section - 1) >= gameAppListModels_.size()) return nullptr;
  auto header = kit::make<PXMGameTableHeaderView>(
      kit::Rect{0, 0, kit::Screen::main().bounds().width(), kHeaderHeight});
  header->setDelegate(kit::Weak<PXMGameTableHeaderViewDelegate>(this));
  header->setHeaderModel(gameAppListModels_[size_t(section - 1)]);
  return header;
}

void PXMGameController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  table->deselectRow(indexPath, true);
  if (indexPath.section == 0) {
    choseAndPushComfortableViewControllerUserModel(
        specialListModels_.empty() ? nullptr : specialListModels_.front(), kFeaturedListType);
    return;
  }
  const size_t index = size_t(indexPath.section - 1);
  if (index >= gameAppListModels_.size()) return;
  const auto& list = gameAppListModels_[index]->list();
  const size_t row = size_t(indexPath.row);
  if (row < list.size()) push(PXMGameDetailController::gameDetailControllerWithModel(list[row]));
}
