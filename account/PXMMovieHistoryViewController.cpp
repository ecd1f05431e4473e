/*
 * Shows a paged grid of history records and lets the user select and delete some of them. The list
 * base class drives loading: requestPage() turns a reply into records, and firstLoadEnded() and
 * showNextPage() bring the empty view and bar buttons into line with records_. Selection lives on
 * the records themselves, so the grid, the two edit buttons and the delete request read the same
 * flags. isEditState_ decides what a tap on a tile means and which buttons the bar carries, so it
 * has to change before updateNavigationItems() runs. Replies that arrive late reach the page
 * through weak references.
 */
#include "account/PXMMovieHistoryViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "account/PXMLogAndRegViewController.h"
#include "account/PXMMovieHistoryCell.h"
#include "account/PXMMovieHistoryViewModel.h"
#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/feedback/LoadingClass.h"
#include "app/feedback/RQEmptyView.h"
#include "catalogue/PXMVideoDetailController.h"
#include "kit/core/Text.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "player/PXM3DPlayerManager.h"
#include "records/PXMMovieHistoryModel.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/PXMFont.h"

using json = nlohmann::json;

namespace {

const kit::Color kHistoryOrange = kit::Color::rgb(254, 126, 0);
const kit::Color kHistoryGrey = kit::Color::rgb(127, 127, 127);
const kit::Color kHistoryGridGrey = kit::Color::rgb(242, 242, 242);
const kit::Color kHistoryBarLine = kit::Color::rgb(203, 203, 203);
// The player is told the entry's position out of a total this much longer, so that the
// position is never taken for the end of the video.
constexpr int64_t kHistoryTotalMargin = 100;

// Missing content and content that is not an array both give an empty list, which the caller
// reports as a success without records. An item that fromJson() yields nothing for is dropped, so
// a page can hold fewer records than the array had items.
std::vector<std::shared_ptr<PXMMovieHistoryModel>> historyRecords(const PXMContent& content) {
  std::vector<std::shared_ptr<PXMMovieHistoryModel>> records;
  if (!content || !content->is_array()) return records;
  for (const json& item : *content)
    if (auto record = PXMMovieHistoryModel::fromJson(item)) records.push_back(std::move(record));
  return records;
}

// Builds one object per entry, for example [{"history_id":"7"},{"history_id":"9"}] for two
// entries. An entry without an id still takes its place in the array, with an empty string.
json historyIdsOf(const std::vector<std::shared_ptr<PXMMovieHistoryModel>>& entries) {
  json list = json::array();
  for (const auto& entry : entries)
    list.push_back(json{{"history_id", entry->history_id().value_or("")}});
  return list;
}

// Two tiles a row on the page's grey, 10 points from the edges and apart.
PXMListView historyListView() {
  // The item size is worked out once, from the main screen's width at the time the page is
  // constructed; nothing here recomputes it later.
  return PXMListView::tiles(
      PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Vertical,
                  .itemSize = PXMMovieHistoryViewController::itemSizeForWidth(
                      kit::Screen::main().bounds().width()),
                  .lineSpacing = 10,
                  .itemSpacing = 0,
                  .sectionInset = kit::EdgeInsets{10, 10, 10, 10},
                  .background = kHistoryGridGrey,
                  .showsVerticalIndicator = false,
                  .showsHorizontalIndicator = false}
          .cell(
              [](const std::string&) -> std::shared_ptr<kit::CollectionViewCell> {
                return PXMMovieHistoryCell::loadFromNib();
              },
              PXMMovieHistoryCell::kReuseIdentifier));
}

}  // namespace

std::shared_ptr<PXMMovieHistoryViewController>
PXMMovieHistoryViewController::historyViewController() {
  return std::make_shared<PXMMovieHistoryViewController>();
}

void PXMMovieHistoryViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMMovieHistoryViewController>(
      PXMScreenNames::kMovieHistory, [] { return historyViewController(); });
}

// The list description is built before the page's own members exist, so historyListView() may use
// only static functions and constants.
PXMMovieHistoryViewController::PXMMovieHistoryViewController()
    : PXMListPageController(historyListView(),
                            {.picture = kNavImageName, .bottomLine = kHistoryBarLine}) {}

PXMMovieHistoryViewController::~PXMMovieHistoryViewController() = default;

kit::Size PXMMovieHistoryViewController::itemSizeForWidth(double width) {
  // The 20 covers the two side insets of 10, and 14 points of the row stay free between the two
  // tiles. On a screen 375 points wide an item is (375 - 34) * 0.5 = 170.5 wide and 170.5 * 143 /
  // 171, about 142.6, high. A change to the section insets has to be matched here.
  const double itemWidth = (width - 20 - 14) * 0.5;
  return {itemWidth, itemWidth * 143 / 171};
}

// --- Views --------------------------------------------------------------------------------------

RQEmptyView* PXMMovieHistoryViewController::emptyView() {
  // The cast relies on makeEmptyView() below returning an RQEmptyView; returning another view type
  // there would break every caller of this method.
  return static_cast<RQEmptyView*>(PXMListPageController::emptyView());
}

std::shared_ptr<kit::View> PXMMovieHistoryViewController::makeEmptyView() {
  auto empty = RQEmptyView::getEmptyViewWithStyle(RQEmptyView::kStyleHistory);
  // The handler is stored inside a view that belongs to the page, so a strong reference would make
  // the two keep each other alive. Once the page is gone a press does nothing.
  kit::Weak<PXMMovieHistoryViewController> weak(this);
  empty->setHandleSkipButton([weak](int64_t type) {
    if (auto* self = weak.get()) self->handleEmptyButton(type);
  });
  return empty;
}

std::shared_ptr<kit::Button> PXMMovieHistoryViewController::barButton(const char* title, int tag,
                                                                      bool selectable) {
  auto button = kit::Button::create();
  button->setFrame({0, 0, 45, 30});
  button->setTag(tag);
  button->setTitle(title, kit::ControlState::Normal);
  button->titleLabel()->setFont(PXMFont::shareFont().videoHistoryFont());
  button->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
  // A selectable button is grey until selected and then orange, so its colour reports its state.
  // The other kind has one action that is available whenever it is shown, and is orange from the
  // start.
  if (selectable) {
    button->setTitleColor(kHistoryGrey, kit::ControlState::Normal);
    button->setTitleColor(kHistoryOrange, kit::ControlState::Selected);
  } else {
    button->setTitleColor(kHistoryOrange, kit::ControlState::Normal);
  }
  button->addTarget(this, &PXMMovieHistoryViewController::handleRightItem,
                    kit::ControlEvent::TouchUpInside);
  return button;
}

// Created on first use and kept, so the selected state and the target survive the button being
// taken off the bar and put back. The other two getters work the same way.
kit::Button* PXMMovieHistoryViewController::editButton() {
  if (!editButton_) editButton_ = barButton(kEditTitle, kEditTag, false);
  return editButton_.get();
}

kit::Button* PXMMovieHistoryViewController::allSelButton() {
  if (!allSelButton_) allSelButton_ = barButton(kAllSelTitle, kAllSelTag, true);
  return allSelButton_.get();
}

kit::Button* PXMMovieHistoryViewController::delButton() {
  if (!delButton_) delButton_ = barButton(kDelTitle, kDelTag, true);
  return delButton_.get();
}

// --- Life cycle -----------------------------------------------------------------------------

void PXMMovieHistoryViewController::setUpList() {
  setTitle(kTitle);
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kTitle));
  setAutomaticallyAdjustsScrollViewInsets(true);
  // The mode is reset before updateNavigationItems() reads it.
  isEditState_ = false;
  showEmpty();
  updateNavigationItems();
  if (!PXMUserAccountViewModel::shareUserAccount().isUserLogin())
    emptyView()->setEmptyType(RQEmptyView::kTypeNotLogin);
}

// Without a login the first load is left to presentLogin(), whose callback calls loadData() after
// a successful login.
bool PXMMovieHistoryViewController::loadsAtOnce() const {
  return PXMUserAccountViewModel::shareUserAccount().isUserLogin();
}

void PXMMovieHistoryViewController::viewWillAppear(bool animated) {
  // Opened before the base class runs, so a bar update made while the page is appearing is not
  // discarded.
  canConfigNav_ = true;
  PXMListPageController::viewWillAppear(animated);
}

void PXMMovieHistoryViewController::viewDidAppear(bool animated) {
  PXMListPageController::viewDidAppear(animated);
  // The bar belongs to the navigation controller and is shared by the pages on its stack, so the
  // line colour is applied again at each appearance.
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(), kHistoryBarLine);
}

void PXMMovieHistoryViewController::viewWillDisappear(bool animated) {
  PXMListPageController::viewWillDisappear(animated);
  // From here on updateNavigationItems() returns at once, and a reply arriving later cannot alter
  // the bar buttons.
  canConfigNav_ = false;
}

// --- Loading --------------------------------------------------------------------------------

void PXMMovieHistoryViewController::requestPage(int64_t page, Reply reply) {
  PXMDBToNetManager::getMovieHistoryParams(
      json{{"page", page}}, [reply](PXMContent content, std::optional<kit::Error> error) {
        // An error takes precedence over any content. Success is marked by the empty error, which
        // lets the base class tell an empty history from a failed request.
        if (error) return reply({}, std::move(error));
        reply(historyRecords(content), std::nullopt);
      });
}

void PXMMovieHistoryViewController::showNextPage(Records records, int64_t page) {
  // The base class goes first because allBtnIsSelected() has to see the joined list. With 20 of 20
  // entries selected and 20 more arriving, only 20 of 40 are selected and the button turns off.
  // The delete button needs no update, since the earlier selection still stands.
  PXMListPageController::showNextPage(std::move(records), page);
  // "全选" no longer holds once unselected entries joined.
  if (isEditState_) allSelButton()->setSelected(allBtnIsSelected());
}

void PXMMovieHistoryViewController::firstLoadEnded(Shows shows) {
  // Replaces whatever type was set before, such as the one for a user who is not logged in, so
  // that the view's button leads to the video tab instead of the login.
  if (shows == Shows::Empty) emptyView()->setEmptyType(RQEmptyView::kTypeNoRecord);
  updateNavigationItems();
}

// --- Bar buttons and edit mode --------------------------------------------------------------

void PXMMovieHistoryViewController::updateNavigationItems() {
  if (!canConfigNav_) return;
  // The bar is cleared first, so an empty list ends up without buttons, in edit mode too.
  navigationItem().setRightBarButtonItems({});
  if (records_.empty()) return;
  if (!isEditState_) {
    // Called only to make sure the button exists, because the next line uses the member pointer
    // directly.
    editButton();
    navigationItem().setRightBarButtonItems({kit::BarButtonItem::withCustomView(editButton_)});
    return;
  }
  // Both buttons start out unselected whenever the edit bar is built. The getters also create
  // them, which the member pointers below depend on.
  delButton()->setSelected(false);
  allSelButton()->setSelected(false);
  // The delete button outermost.
  navigationItem().setRightBarButtonItems({kit::BarButtonItem::withCustomView(delButton_),
                                           kit::BarButtonItem::withCustomView(allSelButton_)});
}

void PXMMovieHistoryViewController::handleRightItem(kit::Button* button) {
  if (!button) return;
  switch (button->tag()) {
    case kEditTag:
      // The mode changes first, because both the bar update and cellForItem() read it.
      isEditState_ = true;
      updateNavigationItems();
      collectionView()->reloadData();
      break;
    case kAllSelTag: {
      // The new state is the opposite of the button's own, not of the entries'. With 2 of 5
      // entries selected the button is off, so one press selects all 5 and the next clears all 5.
      // The delete button follows, as it must be on exactly when something is selected.
      const bool selected = !allSelButton()->isSelected();
      allSelButton()->setSelected(selected);
      delButton()->setSelected(selected);
      for (auto& model : records_) model->setIsSelected(selected);
      collectionView()->reloadData();
      break;
    }
    case kDelTag: {
      // The selected state serves as the enabled state: a grey delete button ignores the press.
      if (!delButton()->isSelected()) return;
      // The chosen entries are copied into a list that the callback keeps, so the reply removes
      // what was requested even if the user changes the selection in the meantime.
      std::vector<std::shared_ptr<PXMMovieHistoryModel>> selected;
      for (auto& model : records_)
        if (model->isSelected()) selected.push_back(model);
      if (selected.empty()) return;
      kit::Weak<PXMMovieHistoryViewController> weak(this);
      PXMDBToNetManager::deleteMovieLookHistory(
          json{{"history_ids", historyIdsOf(selected)}},
          [weak, selected](bool success, std::optional<std::string> message) {
            auto* self = weak.get();
            if (!self) return;
            // On failure the entries, their selection and the edit mode are left alone, so the
            // user can press delete again.
            if (!success) {
              LoadingClass::shared().showContent(message.value_or(""), 1);
              return;
            }
            auto& models = self->records_;
            // Entries are matched by pointer, not by id or by their current selection. If B and D
            // of A, B, C, D were sent and A is selected while the request runs, A and C remain.
            models.erase(std::remove_if(models.begin(), models.end(),
                                        [&](const std::shared_ptr<PXMMovieHistoryModel>& m) {
                                          return std::find(selected.begin(), selected.end(), m) !=
                                                 selected.end();
                                        }),
                         models.end());
            self->collectionView()->reloadData();
            self->isEditState_ = false;
            self->updateNavigationItems();
            // Only the loaded entries were deleted, and the server may hold more. Starting again
            // brings those in, or leads to the empty view when there are none.
            if (models.empty()) self->loadData();
          });
      collectionView()->reloadData();
      break;
    }
    default:
      break;
  }
}

// Clears the selection as well as the mode, so that entering edit mode again does not begin with
// entries selected while both buttons are off.
void PXMMovieHistoryViewController::endEditing() {
  isEditState_ = false;
  updateNavigationItems();
  for (auto& model : records_) model->setIsSelected(false);
  collectionView()->reloadData();
}

// The first press in edit mode only ends it; a second press is needed to leave the page.
void PXMMovieHistoryViewController::backButtonClick() {
  if (isEditState_) {
    endEditing();
    return;
  }
  PXMListPageController::backButtonClick();
}

bool PXMMovieHistoryViewController::existDeleteItemView() const {
  return std::any_of(records_.begin(), records_.end(),
                     [](const auto& model) { return model->isSelected(); });
}

bool PXMMovieHistoryViewController::allBtnIsSelected() const {
  // The emptiness test is needed because all_of() is true for an empty range, which would show the
  // select-all button as on with nothing in the list.
  return !records_.empty() && std::all_of(records_.begin(), records_.end(),
                                          [](const auto& model) { return model->isSelected(); });
}

// --- Grid -----------------------------------------------------------------------------------

int PXMMovieHistoryViewController::numberOfItems(kit::CollectionView*, int) {
  return int(records_.size());
}

std::shared_ptr<kit::CollectionViewCell> PXMMovieHistoryViewController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  auto cell = collectionView->dequeueReusableCell<PXMMovieHistoryCell>(
      PXMMovieHistoryCell::kReuseIdentifier, indexPath);
  // An index past the end leaves the model unset but still returns a cell, as the grid needs one.
  // The cast also turns a negative index into a huge one, which fails the same test.
  if (size_t(indexPath.item()) < records_.size())
    cell->setModel(
        PXMMovieHistoryViewModel::initWithHistoryModel(records_[size_t(indexPath.item())]));
  // Set on every call because a reused cell may come from a time when the other mode was active.
  cell->setIsEditState(isEditState_);
  return cell;
}

void PXMMovieHistoryViewController::didSelectItem(kit::CollectionView* collectionView,
                                                  kit::IndexPath indexPath) {
  // The grid's own selection is dropped at once; what counts as selected is the flag on the
  // record.
  collectionView->deselectItem(indexPath, false);
  if (size_t(indexPath.item()) >= records_.size()) return;
  const auto& model = records_[size_t(indexPath.item())];
  if (!isEditState_) {
    pushVideoDetailViewControll(model);
    return;
  }
  model->setIsSelected(!model->isSelected());
  collectionView->reloadItems({indexPath});
  // Both states are recomputed from the records, so this must follow the toggle. With 3 entries
  // and 2 selected, tapping the third turns both buttons on; tapping it again turns only
  // select-all off.
  delButton()->setSelected(existDeleteItemView());
  allSelButton()->setSelected(allBtnIsSelected());
}

void PXMMovieHistoryViewController::pushVideoDetailViewControll(
    const std::shared_ptr<PXMMovieHistoryModel>& model) {
  if (!model) return;
  auto detail = PXMVideoDetailController::videoDetailVCWithHistoryModel(model);
  // A missing duration is parsed as an empty string. A duration of "95" is stored as position 95
  // of a total of 195. The store is keyed by the video's name, so entries with the same name share
  // one position.
  const int64_t position = kit::integerValue(model->play_duration().value_or(""));
  PXM3DPlayerManager::savePlayTimeForVideoNamed(model->name(), position + kHistoryTotalMargin,
                                                position);
  // The position has been saved by now, even if no detail page could be made.
  if (!detail) return;
  detail->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController())
    nav->pushViewController(detail, true);
}

// --- Empty view -----------------------------------------------------------------------------

void PXMMovieHistoryViewController::handleEmptyButton(int64_t type) {
  if (type == RQEmptyView::kTypeNotLogin)
    presentLogin();
  else if (type == RQEmptyView::kTypeNoRecord)
    goToVideoTab();
}

void PXMMovieHistoryViewController::presentLogin() {
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) return;
  auto login = PXMLogAndRegViewController::logAndRegVC();
  login->setIsDismiss(true);
  login->setHidesBottomBarWhenPushed(true);
  kit::Weak<PXMMovieHistoryViewController> weak(this);
  login->setDismissCallBackBlock([weak](bool loggedIn) {
    auto* self = weak.get();
    if (!self || !loggedIn) return;
    // Reached only after a successful login. A cancelled one leaves the empty view in place, so
    // its button can be used again.
    self->emptyView()->setHidden(true);
    self->loadData();
  });
  presentViewController(std::make_shared<PXMBaseNavigationController>(login), true);
}

void PXMMovieHistoryViewController::goToVideoTab() {
  // Fetched before the tab changes, because the stack to unwind at the end is the one this page is
  // on.
  kit::NavigationController* nav = navigationController();
  if (kit::TabBarController* tabs = tabBarController()) {
    // The first tab is the fallback when no stack matches. Only the page on top of each stack is
    // tested, and tabs that are not navigation controllers are passed over.
    int index = 0;
    const auto& stacks = tabs->viewControllers();
    for (size_t i = 0; i < stacks.size(); ++i) {
      auto* stack = dynamic_cast<kit::NavigationController*>(stacks[i].get());
      kit::ViewController* top = stack ? stack->topViewController() : nullptr;
      if (top && PXMScreenRegistry::shared().isKindOfClass(*top, PXMScreenNames::kVideoTabRoot)) {
        index = int(i);
        break;
      }
    }
    tabs->setSelectedIndex(index);
  }
  // Also leaves this page's own stack at its root, so returning to that tab does not bring the
  // history back. It is not animated, since the tab has been switched already.
  if (nav) nav->popToRootViewController(false);
}
