/*
 * Keeps the process's chosen headset and runs the screen that changes it. The static methods share
 * one mutex-guarded record and, when it is empty, try to fill it from user defaults and the
 * glasses database. Each appearance of the screen reads the families on a background queue and
 * hands them to the main thread, then the header names the chosen headset. A pick replaces the
 * record in memory and reloads the grid. Saving writes the key, notifies the player and the
 * server, then pops the page and runs the callback.
 */
#include "topics/PXMMyDeviceViewController.h"

#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/feedback/LoadingClass.h"
#include "util/PXMFont.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "player/PXMChosenHeadset.h"
#include "player/PXMPlayRoad.h"
#include "topics/PXMGlassDBManager.h"
#include "topics/PXMMyDeviceCollectionCell.h"
#include "topics/PXMMyDeviceView.h"

namespace {

const kit::Color kSaveColor = kit::Color::rgb(254, 126, 0);
const kit::Color kBarLineColor = kit::Color::rgb(203, 203, 203);

// The chosen headset. `generation` counts replacements, so that a restore that looked the key
// up while a pick (or a back without saving) happened does not overwrite it.
struct Chosen {
  std::mutex mutex;
  std::shared_ptr<GlassDBModel> model;
  uint64_t generation = 0;
};

Chosen& chosen() {
  static Chosen* state = new Chosen();  // the player's waiting thread may ask at exit
  return *state;
}

// Hands out a shared_ptr copied under the lock, so the caller's model stays alive even if another
// thread replaces the chosen one straight afterwards.
std::shared_ptr<GlassDBModel> currentModel() {
  std::lock_guard lock(chosen().mutex);
  return chosen().model;
}

// A part of the key read as the platform's 32-bit integer value of a text.
int32_t intValue(const std::string& part) {
  // Out-of-range values are clamped, not wrapped: a plain cast would turn 4294967297 into 1, which
  // would pass the restore's test for numbers of at least 1.
  int64_t value = kit::integerValue(part);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The player's view of the chosen headset.
class ChooserHeadset : public PXMChosenHeadset {
 public:
  bool haveChosedDevice() override { return PXMMyDeviceViewController::haveChosedDevice(); }
  std::vector<double> glassInfo() override {
    // The model is fetched once and held, so a replacement on another thread between the test and
    // the use cannot leave a null here. An empty vector means that no headset is chosen.
    auto model = PXMMyDeviceViewController::choseDeviceModel();
    return model ? model->glassInfo() : std::vector<double>{};
  }
};

}  // namespace

std::shared_ptr<PXMMyDeviceViewController> PXMMyDeviceViewController::myDeviceViewController() {
  return std::make_shared<PXMMyDeviceViewController>();
}

bool PXMMyDeviceViewController::haveChosedDevice() {
  checkLocalDeviceIsHaveChosed();
  return currentModel() != nullptr;
}

std::shared_ptr<GlassDBModel> PXMMyDeviceViewController::choseDeviceModel() {
  checkLocalDeviceIsHaveChosed();
  return currentModel();
}

void PXMMyDeviceViewController::checkLocalDeviceIsHaveChosed() {
  // A function-level static is initialised once per process, even with several threads arriving
  // together, so the reset hook is registered on first use.
  static const bool hooked = kit::registerResetHook(
      "PXMMyDeviceViewController", kit::ResetStage::State, [] { resetForTesting(); });
  (void)hooked;
  uint64_t generation;
  {
    std::lock_guard lock(chosen().mutex);
    if (chosen().model) return;
    // Read under the same lock as the null test, so the number belongs to the moment when the
    // record was seen empty.
    generation = chosen().generation;
  }
  auto& defaults = kit::UserDefaults::standard();
  auto stored = defaults.objectForKey(kChoseDeviceIndexKey);
  // Once "0_0" is written, later questions find a text here and stop at the range test below.
  if (!stored || !stored->isString()) {
    defaults.setString(kChoseDeviceIndexKey, kNoDeviceIndex);
    return;
  }
  auto parts = kit::splitString(stored->asString(), "_");
  if (parts.size() != 2) return;
  // The numbers serve only as a gate; the lookup gets the original texts. "3_12" passes and asks
  // for "3" and "12", while "0_0" stops here without a database read.
  if (intValue(parts[0]) < 1 || intValue(parts[1]) < 1) return;
  // The database is read without our lock held: the reader takes its own.
  auto model = PXMGlassDBManager::glassManager()->glassModelWithGroupID(parts[0], parts[1]);
  // The key is left as it is, so the next question looks it up again.
  if (!model) return;
  std::lock_guard lock(chosen().mutex);
  // The null test alone is not enough. If the lookup began at generation 4 and a pick followed by
  // an unsaved back raised it to 6, the model is null again, yet this older result must be
  // dropped.
  if (chosen().model || chosen().generation != generation) return;
  chosen().model = std::move(model);
  ++chosen().generation;
}

void PXMMyDeviceViewController::setChosenHeadset(std::shared_ptr<GlassDBModel> model) {
  static const bool hooked = kit::registerResetHook(
      "PXMMyDeviceViewController", kit::ResetStage::State, [] { resetForTesting(); });
  (void)hooked;
  std::lock_guard lock(chosen().mutex);
  chosen().model = std::move(model);
  // Clearing the record counts as a replacement too, so a restore already under way cannot bring a
  // headset back after it was forgotten.
  ++chosen().generation;
}

void PXMMyDeviceViewController::resetForTesting() {
  setChosenHeadset(nullptr);
}

void PXMMyDeviceViewController::playWithChosenDevice(kit::ViewController& from,
                                                     std::function<void()> play) {
  PXMPlayRoad::playWithChosenDevice(from, std::move(play));
}

void PXMMyDeviceViewController::installChosenHeadset() {
  PXMChosenHeadset::setShared(std::make_shared<ChooserHeadset>());
}

void PXMMyDeviceViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreen(PXMScreenNames::kMyDevice,
                          [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
                            auto chooser = myDeviceViewController();
                            auto dismiss = args.values.find(kScreenArgDismissWhenSave);
                            // A missing or non-boolean argument leaves the chooser's default of
                            // false.
                            if (dismiss != args.values.end() && dismiss->second.isBool())
                              chooser->setDismissWhenSave(dismiss->second.asBool());
                            // The callback holds its own copy of `done`, because it runs long
                            // after this factory has returned.
                            if (auto done = args.done)
                              chooser->setVideoDetailCallBack([done] { done(true); });
                            return chooser;
                          });
  registry.registerClass<PXMMyDeviceViewController>();
  installChosenHeadset();
}

// --- The screen ---------------------------------------------------------------------------

namespace {

// The grid of families under the picture and the header (their heights fractions of the
// screen's width), kBottomGap above the page's bottom.
PXMListView familiesGrid() {
  using C = PXMMyDeviceViewController;
  const double width = kit::Screen::main().bounds().size.width;
  // On a screen 375 wide this gives (375 - 48 - 30) / 3 - 1 = 98, and a height of 98 / 3.0625 =
  // 32. The point taken off each tile leaves 3 spare in the row, so rounding cannot push the third
  // tile onto the next line.
  const double itemWidth = (width - 2 * C::kSideInset - 2 * C::kItemSpacing) / 3 - 1;
  PXMListView list = PXMListView::tiles(
      PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Vertical,
                  .itemSize = kit::Size{itemWidth, itemWidth / C::kItemAspect},
                  .lineSpacing = C::kLineSpacing,
                  .itemSpacing = C::kItemSpacing,
                  .sectionInset = kit::EdgeInsets{C::kTopInset, C::kSideInset, 0, C::kSideInset},
                  .background = kit::Color::white(1)}
          .cell<PXMMyDeviceCollectionCell>(C::kCellIdentifier));
  // At a width of 375 the grid starts at about 64 + 164 + 6 + 57.5 + 2 = 293.5.
  // viewDidLayoutSubviews places the picture and the header from the same constants, so a change
  // to the stacking must be made in both places.
  double top = C::kTopGap;
  top += width * C::kHeadHeightRatio + C::kHeadToDeviceGap;
  top += width * C::kDeviceViewHeightRatio + C::kDeviceToGridGap;
  list.topGap = top;
  list.bottomGap = C::kBottomGap;
  return list;
}

}  // namespace

PXMMyDeviceViewController::PXMMyDeviceViewController()
    : PXMOneAnswerListPage(familiesGrid(), {.picture = kNavBarImageName}) {}

void PXMMyDeviceViewController::setUpList() {
  setupUI();
  initNavigationLeftItem();
}

void PXMMyDeviceViewController::setupUI() {
  view()->setBackgroundColor(kit::Color::white(1));
  setAutomaticallyAdjustsScrollViewInsets(false);
  setTitle(kTitle);

  headView_ = kit::make<kit::ImageView>(kit::Image::named(kHeadImageName));
  headView_->setContentMode(kit::ContentMode::ScaleToFill);
  deviceView_ = PXMMyDeviceView::deviceHeaderView();
  PXMFont& fonts = PXMFont::shareFont();
  deviceView_->deviceLabel()->setText("");
  deviceView_->deviceLabel()->setFont(fonts.userCenterCurrentDeviceFont());
  deviceView_->summaryLabel()->setFont(fonts.userCenterDeviceSummaryFont());
  deviceView_->currentDeviceLabel()->setFont(fonts.userCenterCurrentDeviceFont());
  collectionView()->setAllowsMultipleSelection(false);

  view()->addSubview(headView_);
  view()->addSubview(deviceView_);
  // The circle comes down in firstLoadEnded, or in the main-thread step of alongFirstPage if the
  // chooser has gone by then.
  LoadingClass::shared().showWaitingCircle();
}

void PXMMyDeviceViewController::viewDidLayoutSubviews() {
  PXMOneAnswerListPage::viewDidLayoutSubviews();
  const double width = view()->bounds().size.width;
  // The frames follow the view's current width: at 375 the picture starts at 64 and is about 164
  // high, and the header starts at about 234.
  double y = kTopGap;
  headView_->setFrame({0, y, width, width * kHeadHeightRatio});
  y += width * kHeadHeightRatio + kHeadToDeviceGap;
  deviceView_->setFrame({0, y, width, width * kDeviceViewHeightRatio});
}

// Despite the method's and the member's names, the button is placed on the right of the bar.
void PXMMyDeviceViewController::initNavigationLeftItem() {
  leftItem_ = kit::make<kit::Button>(kit::Rect{0, 0, kSaveButtonWidth, kSaveButtonHeight});
  leftItem_->setTitle(std::string(kSaveTitle), kit::ControlState::Normal);
  leftItem_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
  leftItem_->titleLabel()->setFont(PXMFont::shareFont().userCenterDeviceSaveFont());
  leftItem_->setTitleColor(kSaveColor, kit::ControlState::Normal);
  leftItem_->setTitleColor(kit::Color::white(1), kit::ControlState::Highlighted);
  leftItem_->addTarget(this, &PXMMyDeviceViewController::saveChoiceButtonClick,
                       kit::ControlEvent::TouchUpInside);
  navigationItem().setRightBarButtonItem(kit::BarButtonItem::withCustomView(leftItem_));
}

void PXMMyDeviceViewController::saveChoiceButtonClick(kit::Button*) {
  saveChoice();
}

// The base puts the bar's picture up as the page appears and takes it down as it goes; the
// line under the bar is the page's once it has appeared.
void PXMMyDeviceViewController::viewWillAppear(bool animated) {
  PXMOneAnswerListPage::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    nav->navigationBar().setBackgroundImage(nullptr, kit::BarMetrics::Default);
}

void PXMMyDeviceViewController::viewDidAppear(bool animated) {
  PXMOneAnswerListPage::viewDidAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(), kBarLineColor);
  loadData();
}

void PXMMyDeviceViewController::viewWillDisappear(bool animated) {
  PXMOneAnswerListPage::viewWillDisappear(animated);
  // The bar belongs to the navigation controller and is shared with its other pages, so this
  // page's line colour is cleared on leaving.
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(), kit::Color::clear());
}

void PXMMyDeviceViewController::loadData() {
  loadFirstPage({.shade = false});
}

std::vector<PXMMyDeviceViewController::Along> PXMMyDeviceViewController::alongFirstPage() {
  // Only a weak pointer travels with the database read, so a chooser closed meanwhile can be
  // destroyed without waiting for it.
  std::weak_ptr<PXMMyDeviceViewController> weak = shared<PXMMyDeviceViewController>();
  return {[weak](std::function<void()> done) {
    kit::dispatchGlobal([weak, done = std::move(done)] {
      auto families = PXMGlassDBManager::glassManager()->getGlassInfoWithGroup();
      // The list the grid reads is only ever replaced on the main thread.
      kit::dispatchMain([weak, done, families = std::move(families)]() mutable {
        // A chooser that has gone cannot hide the shared waiting circle itself, so it is hidden
        // here. An empty read keeps the families already shown, and `done` is called in every case
        // so that the load can finish.
        auto self = weak.lock();
        if (!self) LoadingClass::shared().hide();
        else if (!families.empty()) self->records_ = std::move(families);
        done();
      });
    });
  }};
}

void PXMMyDeviceViewController::firstLoadEnded(Shows) {
  LoadingClass::shared().hide();
  // This question may itself restore the headset from the key. With saved_ set, backButtonClick
  // leaves the record in memory alone.
  if (haveChosedDevice()) {
    saved_ = true;
    // The record is read again and tested, since another thread could have replaced it after the
    // question above.
    if (auto model = currentModel()) deviceView_->setDeviceName(model->glass_name().value_or(""));
  }
}

int PXMMyDeviceViewController::numberOfItems(kit::CollectionView*, int) {
  return static_cast<int>(records_.size());
}

std::shared_ptr<kit::CollectionViewCell> PXMMyDeviceViewController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  return collectionView->dequeueReusableCell(kCellIdentifier, indexPath);
}

void PXMMyDeviceViewController::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                                kit::IndexPath indexPath) {
  auto* deviceCell = dynamic_cast<PXMMyDeviceCollectionCell*>(cell);
  if (!deviceCell || indexPath.item() < 0 ||
      indexPath.item() >= static_cast<int>(records_.size()))
    return;
  // Cells are reused, so the family, the chosen model and the pick handler are all set again on
  // each display. The handler holds the page weakly, because a cell must not keep its page alive.
  deviceCell->setGroupModel(records_[indexPath.item()]);
  deviceCell->setChosedGlassModel(currentModel());
  kit::Weak<PXMMyDeviceViewController> weak(this);
  deviceCell->setChoseGlassBlock([weak](const std::shared_ptr<GlassDBModel>& model) {
    if (auto* self = weak.get()) self->didChoose(model);
  });
}

void PXMMyDeviceViewController::didChoose(const std::shared_ptr<GlassDBModel>& model) {
  // The record must change before the reload: willDisplayCell hands currentModel() to the cells,
  // which is how the mark moves from the old pick to the new one.
  setChosenHeadset(model);
  deviceView_->setDeviceName(model ? model->glass_name().value_or("") : "");
  collectionView()->reloadData();
}

void PXMMyDeviceViewController::saveChoice() {
  saved_ = true;
  auto model = currentModel();
  if (!model) {
    LoadingClass::shared().showContent(kNothingChosenText, 1);
    return;
  }
  auto& defaults = kit::UserDefaults::standard();
  // This is the form that checkLocalDeviceIsHaveChosed splits again: group "3" and ID 12 give
  // "3_12".
  const std::string index =
      model->groupID().value_or("") + "_" + std::to_string(static_cast<int32_t>(model->ID()));
  defaults.setString(kChoseDeviceIndexKey, index);
  defaults.synchronize();
  PXMChosenHeadset::headsetDidChange();
  PXMDBToNetManager::recordUserSelectedDeviceID(std::to_string(static_cast<int32_t>(model->ID())));
  LoadingClass::shared().showContent(kSavedText, 1);
  // The chooser stays alive until it has popped itself and handed over to the play action.
  auto self = shared<PXMMyDeviceViewController>();
  // The pop comes 1.5 seconds after the save and the callback 0.3 later, at about 1.8 in all, so
  // whatever the callback opens starts from a stack without the chooser. With no navigation
  // controller the pop is skipped, but the callback still runs.
  kit::dispatchAfter(kPopDelay, [self] {
    if (auto* navigation = self->navigationController())
      navigation->popViewControllerAnimated(false);
    kit::dispatchAfter(kCallBackDelay, [self] {
      if (self->videoDetailCallBack_) self->videoDetailCallBack_();
    });
  });
}

void PXMMyDeviceViewController::backButtonClick() {
  // The record is cleared before the base handles the back action, so the page underneath does not
  // find an unsaved pick when it asks again.
  if (!saved_) setChosenHeadset(nullptr);
  PXMBaseViewController::backButtonClick();
}
