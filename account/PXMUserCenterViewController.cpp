/*
 * Runs the user-centre tab: loadView() builds a header and a table, and the table is fed from a
 * property list that is read on first use. The first section becomes one grid row and the later
 * sections become plain rows; both pass a class name to openScreen(), which asks the screen
 * registry for the screen and pushes it. The header is refreshed by setupUnit() on every
 * appearance and on the head-image notification, and it tries a local picture before the remote
 * one. The ids of the observer and of the running picture load are kept so that both can be ended
 * in the destructor.
 */
#include "account/PXMUserCenterViewController.h"

#include "account/PXMSystemSettingController.h"
#include "account/PXMUserCenterSortCell.h"
#include "account/PXMUserCenterTableCell.h"
#include "account/PXMUserFeedbackViewController.h"
#include "account/PXMUserSettingController.h"
#include "api/transport/RQPathTool.h"
#include "app/base/PXMBarFade.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/PXMFont.h"
#include "util/PXMImageScale.h"
#include "kit/core/Bundle.h"
#include "kit/core/Log.h"
#include "kit/core/Plist.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace {

constexpr const char* kCentreImageNameKey = "imageName";
constexpr const char* kCentreTitleKey = "title";
constexpr const char* kCentreClassNameKey = "className";
// Height of the grey band above each section except the first.
constexpr double kCentreSectionGap = 9;
constexpr double kCentreNicknameHeight = 30;
constexpr double kCentreNicknameGap = 10;
constexpr double kCentreEditWidth = 50;
constexpr double kCentreEditHeight = 28;
constexpr double kCentreEditTop = 26;
constexpr double kCentreEditRight = 10;
constexpr double kCentreAvatarBorder = 2;
const kit::Color kCentreSectionGrey = kit::Color::rgb(239, 239, 239);

// Reads a text field of a list item; a missing key or a value that is not a string gives an empty
// string, so callers need no checks of their own.
std::string textOfCentre(const kit::Value& item, const char* key) {
  const auto& dict = item.asDictionary();
  auto it = dict.find(key);
  return it != dict.end() && it->second.isString() ? it->second.asString() : std::string();
}

double screenWidthCentre() {
  return kit::Screen::main().bounds().size.width;
}

}  // namespace

PXMUserCenterViewController::PXMUserCenterViewController(const std::string& title,
                                                         const std::string& toolBarImageName,
                                                         const std::string& selectedImageName)
    : PXMBaseViewAndNavController(title, toolBarImageName, selectedImageName) {
  // Comes after the base constructor, which has been given the title, so that the navigation item
  // ends up blank.
  navigationItem().setTitle("");
  UIViewController_RQStatistics::setMobclick_name(*this, title);
}

PXMUserCenterViewController::PXMUserCenterViewController() = default;

PXMUserCenterViewController::~PXMUserCenterViewController() {
  // An id of 0 means there is nothing to undo: no observer before viewDidLoad() has run, and no
  // load when none is pending.
  if (userObservation_) kit::NotificationCenter::defaultCenter().removeObserver(userObservation_);
  if (avatarLoad_) kit::RemoteImageLoader::shared().cancel(avatarLoad_);
}

// Each screen is registered with a factory. openScreen() finds them by class name, so a
// `className` in the list must match a registered class to open anything.
void PXMUserCenterViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMUserCenterViewController>([] {
    return std::make_shared<PXMUserCenterViewController>("我的", "tab_about_nor", "tab_about_sel");
  });
  registry.registerScreenClass<PXMUserSettingController>(
      [] { return PXMUserSettingController::userCenterVC(); });
  registry.registerScreenClass<PXMSystemSettingController>(
      [] { return std::make_shared<PXMSystemSettingController>(); });
  registry.registerScreenClass<PXMUserFeedbackViewController>(
      [] { return PXMUserFeedbackViewController::userFeedbackViewController(); });
}

// The table over the whole view, its header view holding the background picture, the round
// avatar, the nickname under it and the edit button at the top right.
void PXMUserCenterViewController::loadView() {
  auto root = std::make_shared<kit::View>(kit::Screen::main().bounds());
  setView(root);
  const double width = screenWidthCentre();
  // The scale is width over height: with a width of 375, a scale of 1.5 would give a header 250
  // points high.
  const double headerHeight = width / PXMImageScale::userCenterHeadImageScale();

  tableViewTopView_ = std::make_shared<kit::View>(kit::Rect{0, 0, width, headerHeight});
  backImageView_ = std::make_shared<kit::ImageView>(kit::Image::named(kBackImageName));
  backImageView_->setFrame({0, 0, width, headerHeight});
  backImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  tableViewTopView_->addSubview(backImageView_);

  headButton_ = kit::Button::create();
  // Centred horizontally, with its middle 6 points above the header's middle. In a header of 375 ×
  // 250 the origin is (151.5, 83) and the bottom edge is at 155, so the nickname below starts at
  // 165.
  headButton_->setFrame({(width - kAvatarSide) / 2, headerHeight * 0.5 - kAvatarSide / 2 - 6,
                         kAvatarSide, kAvatarSide});
  // A radius of half the side makes the square a circle, and masking to the bounds clips the
  // picture to it.
  headButton_->layer().cornerRadius = kAvatarSide / 2;
  headButton_->layer().masksToBounds = true;
  headButton_->layer().borderWidth = kCentreAvatarBorder;
  headButton_->layer().borderColor = kit::Color::white(1, 0.6);
  headButton_->setAdjustsImageWhenHighlighted(false);
  tableViewTopView_->addSubview(headButton_);

  nickNameButton_ = kit::Button::create();
  nickNameButton_->setFrame(
      {0, headButton_->frame().maxY() + kCentreNicknameGap, width, kCentreNicknameHeight});
  nickNameButton_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
  nickNameButton_->titleLabel()->setFont(PXMFont::shareFont().userCenterNickButtonFont());
  tableViewTopView_->addSubview(nickNameButton_);

  editButton_ = kit::Button::create();
  // Placed from the right edge: at a width of 375 it starts at 375 - 50 - 10 = 315.
  editButton_->setFrame({width - kCentreEditWidth - kCentreEditRight, kCentreEditTop,
                         kCentreEditWidth, kCentreEditHeight});
  editButton_->setTitle(std::string(kEditTitle), kit::ControlState::Normal);
  editButton_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
  tableViewTopView_->addSubview(editButton_);

  tableView_ = std::make_shared<kit::TableView>(root->bounds(), kit::TableViewStyle::Plain);
  tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth |
                                  kit::Autoresizing::FlexibleHeight);
  tableView_->setBackgroundColor(kit::Color::whiteColor());
  // Both cell classes have to be registered before the table asks cellForRow() for a cell, since
  // that method only dequeues.
  tableView_->registerClass<PXMUserCenterSortCell>(PXMUserCenterSortCell::kIdentifier);
  tableView_->registerClass<PXMUserCenterTableCell>(PXMUserCenterTableCell::kIdentifier);
  root->addSubview(tableView_);

  // Avatar, nickname and edit button all open the login screen or, logged in, the settings;
  // the screen is the table's source and delegate.
  headButton_->addTarget(this, &PXMUserCenterViewController::clickNicknameButton,
                         kit::ControlEvent::TouchUpInside);
  nickNameButton_->addTarget(this, &PXMUserCenterViewController::clickNicknameButton,
                             kit::ControlEvent::TouchUpInside);
  editButton_->addTarget(this, &PXMUserCenterViewController::editButtonClick,
                         kit::ControlEvent::TouchUpInside);
  // The controller owns the table, so the table gets weak references back; strong ones would form
  // a cycle and keep both alive.
  tableView_->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
  tableView_->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
}

void PXMUserCenterViewController::viewDidLoad() {
  PXMBaseViewAndNavController::viewDidLoad();
  // Runs after the base class's viewDidLoad(), so right-hand bar items set there do not remain.
  navigationItem().setRightBarButtonItem(nullptr);
  navigationItem().setRightBarButtonItems({});
  if (kit::NavigationController* nav = navigationController())
    nav->setNavigationBarHidden(true, false);
  // Replaces the analytics name that the three-argument constructor took from the title; after the
  // default constructor this is the first one set here.
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  editButton_->titleLabel()->setFont(PXMFont::shareFont().userCenterEditButtonFont());
  // The header already has its full frame from loadView(), and the table scrolls it together with
  // the rows.
  tableView_->setTableHeaderView(tableViewTopView_);
  tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  // Keeps the table from being inset for the bars, so the header picture can start at the very top
  // of the view.
  setAutomaticallyAdjustsScrollViewInsets(false);
  view()->setBackgroundColor(kit::Color::whiteColor());
  // The notification centre holds the block, so it captures a weak reference and does nothing once
  // the controller is gone. The returned id is what the destructor needs to remove the observer.
  kit::Weak<PXMUserCenterViewController> weak(this);
  userObservation_ = kit::NotificationCenter::defaultCenter().addObserver(
      this, kPXMUserHeadImageResetNotifaction, nullptr, [weak](const kit::Notification&) {
        if (auto* self = weak.get()) self->setupUnit();
      });
}

void PXMUserCenterViewController::viewWillAppear(bool animated) {
  PXMBaseViewAndNavController::viewWillAppear(animated);
  // The login state is read again on each appearance, so a login or logout made on a pushed screen
  // shows when the user comes back.
  editButton_->setHidden(!PXMUserAccountViewModel::shareUserAccount().isUserLogin());
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    bar.setBackgroundImage(kit::Image::named("translucent"), kit::BarMetrics::Default);
    // The lookup can come back empty, so the line is recoloured only when one is found.
    if (auto line = UINavigationBar_Extension::et_bootomLineView(bar))
      line->setBackgroundColor(kit::Color::clear());
    // The base tab root shows the bar on every appearance; this tab keeps it hidden.
    nav->setNavigationBarHidden(true, false);
  }
  // Picks up a nickname or picture that changed while another screen was in front.
  setupUnit();
}

// Repeats the clear line and the hidden bar after the base class has handled the appearance, so
// that the state set here is the one that remains.
void PXMUserCenterViewController::viewDidAppear(bool animated) {
  PXMBaseViewAndNavController::viewDidAppear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    if (auto line = UINavigationBar_Extension::et_bootomLineView(nav->navigationBar()))
      line->setBackgroundColor(kit::Color::clear());
    nav->setNavigationBarHidden(true, false);
  }
}

// Brings the header in line with the held account. The nickname is set first; the picture is then
// chosen in order: placeholder without an account or avatar, the local copy, and last the remote
// URL. It can be called repeatedly, since each call first drops a load that is still running.
void PXMUserCenterViewController::setupUnit() {
  auto account = PXMUserAccountViewModel::shareUserAccount().account();
  // The conditional yields a temporary optional, and binding it to a const reference keeps it
  // alive to the end of the method. An empty nickname is treated like a missing one.
  const auto& nick = account ? account->nick_name() : std::optional<std::string>();
  nickNameButton_->setTitle(nick && !nick->empty() ? *nick : std::string(kNotLoggedInTitle),
                            kit::ControlState::Normal);

  // A load started for an earlier account or picture must not finish later and overwrite what is
  // chosen below.
  if (avatarLoad_) {
    kit::RemoteImageLoader::shared().cancel(avatarLoad_);
    avatarLoad_ = 0;
  }
  // Tested before the local copy, so an account without an avatar shows the placeholder even if a
  // picture file exists.
  if (!account || !account->avatar()) {
    headButton_->setBackgroundImage(kit::Image::named(kPlaceholderImageName),
                                    kit::ControlState::Normal);
    return;
  }
  // The user's own copy, decoded at the size the button shows it.
  const kit::ImageTargetSize target = kit::imageTargetSize(*headButton_);
  // A local copy ends the search here, and no network load is started.
  if (auto copy = RQPathTool::headImage(target.pixels, target.mode)) {
    headButton_->setBackgroundImage(nullptr, kit::ControlState::Normal);
    headButton_->setBackgroundImage(copy, kit::ControlState::Normal);
    return;
  }
  showRemoteAvatar(*account->avatar());
}

// Shows a picture from the memory cache at once, without a flash of the placeholder; otherwise it
// shows the placeholder and starts a load. The caller must have cancelled an earlier load, because
// avatarLoad_ holds just one id.
void PXMUserCenterViewController::showRemoteAvatar(const std::string& url) {
  auto& loader = kit::RemoteImageLoader::shared();
  // Decoded at the size the button shows it.
  const kit::ImageTargetSize target = kit::imageTargetSize(*headButton_);
  // The same target size is used for this lookup and for the load below, so both ask for the same
  // decoded form of the picture.
  if (auto cached = loader.imageFromMemory(url, target)) {
    headButton_->setBackgroundImage(cached, kit::ControlState::Normal);
    return;
  }
  headButton_->setBackgroundImage(kit::Image::named(kPlaceholderImageName),
                                  kit::ControlState::Normal);
  // The load can outlast the screen, so the callback holds a weak reference and checks it before
  // touching any member.
  kit::Weak<PXMUserCenterViewController> weak(this);
  auto shown = [weak](std::shared_ptr<const kit::Image> image, std::optional<kit::Error>,
                      kit::ImageCacheType, const std::string&) {
    auto* self = weak.get();
    if (!self) return;
    // The load is over, so later calls and the destructor have nothing to cancel. This is done on
    // failure too.
    self->avatarLoad_ = 0;
    // A failed load brings no image, and the placeholder set earlier stays.
    if (image) self->headButton_->setBackgroundImage(image, kit::ControlState::Normal);
  };
  avatarLoad_ = loader.loadImage(url, kit::ImageLoadOption::None, target, std::move(shown));
}

void PXMUserCenterViewController::clickNicknameButton(kit::Button*) {
  openLoginOrSettings();
}

// The button is hidden on an appearance without a login, so in normal use this leads to the
// settings.
void PXMUserCenterViewController::editButtonClick(kit::Button*) {
  openLoginOrSettings();
}

// The login screen is pushed (it pops itself after a login), not presented.
void PXMUserCenterViewController::openLoginOrSettings() {
  // The login state is checked at the moment of the tap, not taken from what the header shows.
  std::shared_ptr<kit::ViewController> target;
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin())
    target = PXMUserSettingController::userCenterVC();
  else
    target = PXMScreenRegistry::shared().make(PXMScreenNames::kLogAndReg);
  kit::NavigationController* nav = navigationController();
  // The registry may have no login screen, and the controller may not be in a navigation stack; in
  // either case the tap does nothing.
  if (!target || !nav) return;
  // Has to be set before the push, which reads it to decide whether the tab bar goes away.
  target->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(target, true);
}

// Used by the grid's module block and by didSelectRow(). Both ignore the result, so an unknown
// name leaves the user on this screen.
bool PXMUserCenterViewController::openScreen(const std::string& className) {
  auto screen = PXMScreenRegistry::shared().make(className);
  kit::NavigationController* nav = navigationController();
  if (!screen || !nav) return false;
  screen->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(screen, true);
  return true;
}

// Returns a reference to the member, so the callers below work on the list without copying it. The
// flag is set only after an array was read: a missing or malformed file gives an empty list, hence
// a table with no sections, and is tried and logged again on the next call. An empty array in the
// file counts as loaded.
const kit::Value::Array& PXMUserCenterViewController::userCenterList() {
  if (!listLoaded_) {
    if (auto path = kit::Bundle::main().pathForResource(kListName, "plist", kListFolder)) {
      if (auto list = kit::readPlist(*path); list && list->isArray()) {
        userCenterList_ = list->asArray();
        listLoaded_ = true;
      }
    }
    if (!listLoaded_)
      kit::log(kit::LogLevel::Error, "user centre: the list \"%s\" is missing", kListName);
  }
  return userCenterList_;
}

int PXMUserCenterViewController::numberOfSections(kit::TableView*) {
  return int(userCenterList().size());
}

// Section 0 holds a single element, the array of grid items, so the same count gives it one row
// however many icons there are. A section outside the list has no rows.
int PXMUserCenterViewController::numberOfRows(kit::TableView*, int section) {
  const auto& list = userCenterList();
  if (section < 0 || size_t(section) >= list.size()) return 0;
  return int(list[size_t(section)].asArray().size());
}

std::shared_ptr<kit::TableViewCell> PXMUserCenterViewController::cellForRow(
    kit::TableView* table, kit::IndexPath indexPath) {
  // The indexes are used unchecked, so they must lie within the counts that numberOfSections() and
  // numberOfRows() report.
  const auto& list = userCenterList();
  const auto& section = list[size_t(indexPath.section)].asArray();
  if (indexPath.section == 0) {
    auto cell = table->dequeueReusableCell<PXMUserCenterSortCell>(
        PXMUserCenterSortCell::kIdentifier, indexPath);
    // The table owns the cell and this controller owns the table, so a strong capture in the block
    // would keep the controller alive for good.
    kit::Weak<PXMUserCenterViewController> weak(this);
    // Set again on every dequeue, so a reused cell never keeps an older block.
    cell->setCenterSortCellModuleBlock([weak](const kit::Value::Dictionary& item) {
      auto* self = weak.get();
      if (!self) return;
      auto it = item.find(kCentreClassNameKey);
      self->openScreen(it != item.end() ? it->second.asString() : std::string());
    });
    // Unwraps the one element of the section; an empty section gives the grid an empty array
    // instead of reading past the end.
    cell->setSourceArr(section.empty() ? kit::Value::Array() : section[0].asArray());
    return cell;
  }
  auto cell = table->dequeueReusableCell<PXMUserCenterTableCell>(
      PXMUserCenterTableCell::kIdentifier, indexPath);
  const kit::Value& row = section[size_t(indexPath.row)];
  // All three fields are written for every row, with an empty string where the list has none, so a
  // reused cell shows nothing of its former row.
  cell->iconImageView()->setImage(kit::Image::named(textOfCentre(row, kCentreImageNameKey)));
  cell->nameLabel()->setText(textOfCentre(row, kCentreTitleKey));
  // didSelectRow() reads this back from the cell to know which screen to open.
  cell->setClassName(textOfCentre(row, kCentreClassNameKey));
  return cell;
}

// At a screen width of 375 the grid row is 84 points high, and the other rows are 50 or 52
// depending on the device.
double PXMUserCenterViewController::heightForRow(kit::TableView*, kit::IndexPath indexPath) {
  return indexPath.section == 0 ? PXMUserCenterSortCell::height()
                                : PXMUserCenterTableCell::height();
}

// Must agree with viewForHeader(): section 0 has neither height nor view, and later sections get a
// band of the same height as the view made there.
double PXMUserCenterViewController::heightForHeader(kit::TableView*, int section) {
  return section == 0 ? 0 : kCentreSectionGap;
}

double PXMUserCenterViewController::heightForFooter(kit::TableView*, int) {
  return 0;
}

std::shared_ptr<kit::View> PXMUserCenterViewController::viewForHeader(kit::TableView*,
                                                                      int section) {
  if (section == 0) return nullptr;
  auto gap = std::make_shared<kit::View>(kit::Rect{0, 0, screenWidthCentre(), kCentreSectionGap});
  gap->setBackgroundColor(kCentreSectionGrey);
  return gap;
}

void PXMUserCenterViewController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  // The icons of the grid row handle their own taps through the module block, so a tap on the row
  // itself is ignored.
  if (indexPath.section == 0) return;
  // Without this the row would stay highlighted after the user returns from the pushed screen.
  table->deselectRow(indexPath, true);
  // The class name comes from the cell and not from the list. The cast gives null for no cell or
  // for another cell type, and then nothing opens.
  auto* cell = dynamic_cast<PXMUserCenterTableCell*>(table->cellForRow(indexPath).get());
  if (cell) openScreen(cell->className());
}

void PXMUserCenterViewController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  // Pulling down makes the offset negative: at -50 with a header of 250 points the picture is
  // scaled by 1 + 50 / 250 = 1.2. The height is taken from the header view because that view is
  // not transformed, so it stays a fixed base while the picture grows.
  backImageView_->setTransform(PXMStretchyHeader::transform(
      scrollView->contentOffset().y, tableViewTopView_->frame().size.height));
}
