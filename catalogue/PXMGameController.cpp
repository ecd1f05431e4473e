#include "catalogue/PXMGameController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "catalogue/PXMGameAppListModel.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMGameHeaderViewCell.h"
#include "catalogue/PXMMoreGameViewController.h"
#include "catalogue/PXMPalyGameTableCell.h"
#include "catalogue/PXMSlideRouting.h"
#include "catalogue/RQHomeTiles.h"
#include "kit/core/JsonMapper.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "records/PXMSlideShowListModel.h"

namespace {

using json = nlohmann::json;

}  // namespace

void PXMGameController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMGameController>(
      [] { return std::make_shared<PXMGameController>(); });
}

PXMGameController::PXMGameController()
    : PXMGameController(kTitle, kToolBarImageName, kSelectedImageName) {}

PXMGameController::PXMGameController(const std::string& title,
                                     const std::string& toolBarImageName,
                                     const std::string& selectedImageName)
    : PXMOneAnswerListPage(PXMListView::groupedTable(), {}, title, toolBarImageName,
                           selectedImageName) {}

PXMGameController::~PXMGameController() = default;

// --- Life cycle ----------------------------------------------------------------------------

void PXMGameController::viewDidLoad() {
  PXMListPageController::viewDidLoad();
  setNavigationLeftItemName(kTitle);
}

void PXMGameController::viewDidAppear(bool animated) {
  PXMListPageController::viewDidAppear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::rgb(221, 221, 221));
  if (auto line = UINavigationBar_Extension::et_bootomLineView(bar)) line->setAlpha(1);
}

void PXMGameController::setUpList() {
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  kit::TableView* table = tableView();
  table->setBounces(false);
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
}

void PXMGameController::cleanCacheReloadData() {
  loadData();
}

// --- Loading -------------------------------------------------------------------------------

std::vector<PXMGameController::Along> PXMGameController::alongFirstPage() {
  kit::Weak<PXMGameController> weak(this);
  Along slides = [weak](std::function<void()> done) {
    PXMDBToNetManager::getSlideShowList(
        json{{"show_type", "1"}, {"page_type", "3"}, {"show_item", "1"}},
        [weak, done](PXMContent content, std::optional<kit::Error>) {
          if (auto* self = weak.get())
            self->specialListModels_ = PXMListOf<PXMSlideShowListModel>(content);
          done();
        });
  };
  Along sections = [weak](std::function<void()> done) {
    PXMDBToNetManager::getGameHomePageLists(
        [weak, done](PXMContent content, std::optional<std::string>) {
          if (auto* self = weak.get()) self->records_ = PXMListOf<PXMGameAppListModel>(content);
          done();
        });
  };
  return {std::move(slides), std::move(sections)};
}

PXMGameController::Shows PXMGameController::firstLoadShows(const FirstPage&) const {
  return specialListModels_.empty() || records_.empty() ? Shows::Failure : Shows::List;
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
  return records_.empty() ? 0 : int(records_.size()) + 1;
}

int PXMGameController::numberOfRows(kit::TableView*, int section) {
  if (section == 0) return 1;
  const size_t index = size_t(section - 1);
  if (index >= records_.size() || !records_[index]) return 0;
  return int(records_[index]->list().size());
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
  const auto& list = records_[size_t(indexPath.section - 1)]->list();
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
  if (section == 0 || size_t(section - 1) >= records_.size()) return nullptr;
  auto header = kit::make<PXMGameTableHeaderView>(
      kit::Rect{0, 0, kit::Screen::main().bounds().width(), kHeaderHeight});
  header->setDelegate(kit::Weak<PXMGameTableHeaderViewDelegate>(this));
  header->setHeaderModel(records_[size_t(section - 1)]);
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
  if (index >= records_.size()) return;
  const auto& list = records_[index]->list();
  const size_t row = size_t(indexPath.row);
  if (row < list.size()) push(PXMGameDetailController::gameDetailControllerWithModel(list[row]));
}
