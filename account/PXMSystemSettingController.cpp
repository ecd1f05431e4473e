/*
 * Drives a settings page made of a grouped table with one row per section and, for a logged-in
 * user, a log-out button below it. The accessors create their views on first use and keep them, so
 * a view member stays null until its accessor has run. The size text waits for a measure started
 * at each appearance, and a counter drops the answers meant for earlier appearances. Clearing is a
 * chain: web data first, then files on a worker, then two disk caches whose reports meet in a
 * dispatch group before one closing step tells the result. Asynchronous callbacks hold the page
 * weakly, so it may go away while they are pending.
 */
#include "account/PXMSystemSettingController.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/RQCache.h"
#include "api/transport/RQPathTool.h"
#include "app/base/PXMBaseViewAndNavController.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/AppFolders.h"
#include "kit/core/AppHome.h"
#include "kit/core/Bundle.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Plist.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Image.h"
#include "kit/services/RemoteImageLoader.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableViewCell.h"
#include "kit/web/WebView.h"

namespace {

const std::string kSystemCellIdentifier = "systemSettingCell";
constexpr double kSystemFirstHeaderHeight = 6;
constexpr double kSystemHeaderHeight = 37;
constexpr double kSystemFooterHeight = 0.001;
constexpr double kSystemTableTop = 64;
constexpr double kSystemHairline = 0.5;
const kit::Color kSystemTitleGrey = kit::Color::rgb(83, 83, 83);
const kit::Color kSystemCaptionGrey = kit::Color::rgb(158, 158, 158);
const kit::Color kSystemQuitBorderGrey = kit::Color::rgb(221, 221, 221);

kit::Size screenSizeSystem() {
  return kit::Screen::main().bounds().size;
}

// What a clearing removed and left, gathered from the workers and queues that remove.
struct ClearingReport {
  // Held for each access to removal: add() may be called from several threads at once, and the
  // closing step of deleteCache copies the total under the same lock.
  std::mutex mutex;
  kit::FileManager::Removal removal;
  void add(const kit::FileManager::Removal& more) {
    std::lock_guard lock(mutex);
    removal += more;
  }
};

// Every value stored in the standard defaults domain (the registered defaults stay, as they
// are not stored).
void removeStandardDomainSystem() {
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
  defaults.synchronize();
}

}  // namespace

PXMSystemSettingController::PXMSystemSettingController() = default;
PXMSystemSettingController::~PXMSystemSettingController() = default;

void PXMSystemSettingController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  navigationItem().setTitle(kTitle);
  // The table's frame already begins kSystemTableTop down, so an automatic inset would come on top
  // of that offset.
  setAutomaticallyAdjustsScrollViewInsets(false);
  // Called for its side effect: it fills tableView_, and addSubview takes the shared pointer, not
  // the raw one returned here. The same pattern is used for the other views.
  tableView();
  view()->addSubview(tableView_);
  // The login state is read once, as the view loads; a later appearance neither adds nor removes
  // the button.
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    quitButton();
    view()->addSubview(quitButton_);
  }
}

void PXMSystemSettingController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  // What web pages stored is measured on a worker; the row shows the size once this
  // appearance's measure is in, and a spinner until then.
  sizeMeasured_ = false;
  // Gives this appearance its own number. If the page appears twice before the first measure ends,
  // the first callback holds 1 while sizeMeasure_ is already 2, so it returns without setting the
  // flag and only the second one brings up a figure.
  const uint64_t measure = ++sizeMeasure_;
  showCacheSize();
  kit::Weak<PXMSystemSettingController> weak(this);
  kit::WebView::measureWebsiteData([weak, measure] {
    auto* self = weak.get();
    if (!self || self->sizeMeasure_ != measure) return;
    self->sizeMeasured_ = true;
    // The flag has to be set before this: the reload makes cellForRow run again, which calls
    // showCacheSize, and that picks the text or the spinner by the flag.
    if (self->isViewLoaded()) self->tableView()->reloadData();
  });
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    bar.setBackgroundImage(kit::Image::named("white_nav_color"), kit::BarMetrics::Default);
    bar.setTitleTextAttributes({kit::Font::systemFont(17), kit::Color::rgb(84, 84, 84)});
  }
}

void PXMSystemSettingController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(),
                                                     kit::Color::rgb(203, 203, 203));
}

// The bar belongs to the navigation controller and not to this page, so the line colour set in
// viewDidAppear would otherwise remain for the next screen.
void PXMSystemSettingController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(), kit::Color::clear());
}

// ---- Views, each made on first use ----

kit::TableView* PXMSystemSettingController::tableView() {
  if (!tableView_) {
    const kit::Size size = screenSizeSystem();
    // The table fills what lies between the bar and the quit button. On a screen 667 high it is
    // 667 - 50 - 64 = 553 high and ends at 617, where the button starts. The room is kept free
    // even when no user is logged in and the button is absent.
    tableView_ = std::make_shared<kit::TableView>(
        kit::Rect{0, kSystemTableTop, size.width, size.height - kQuitHeight - kSystemTableTop},
        kit::TableViewStyle::Grouped);
    tableView_->setBackgroundColor(kit::Color::clear());
    tableView_->setBounces(false);
    tableView_->setRowHeight(kRowHeight);
    tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    tableView_->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
    tableView_->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
  }
  return tableView_.get();
}

// Builds the accessory of the cache row, 101 wide: the size label covers x 20 to 70 and the clear
// button 76 to 101, with the spinner lying over the label's right end. The three accessors run
// first so that the members passed to addSubview are not null.
kit::View* PXMSystemSettingController::backView() {
  if (!backView_) {
    backView_ = std::make_shared<kit::View>(kit::Rect{0, 0, 101, kRowHeight});
    rightLabel();
    clearButton();
    sizeSpinner();
    backView_->addSubview(rightLabel_);
    backView_->addSubview(sizeSpinner_);
    backView_->addSubview(clearButton_);
  }
  return backView_.get();
}

kit::Label* PXMSystemSettingController::rightLabel() {
  if (!rightLabel_) {
    rightLabel_ = std::make_shared<kit::Label>(kit::Rect{20, 0, 50, kRowHeight});
    rightLabel_->setTextAlignment(kit::TextAlignment::Right);
    rightLabel_->setTextColor(kSystemCaptionGrey);
    rightLabel_->setFont(PXMFont::shareFont().userCenterSmallSettingFont());
  }
  return rightLabel_.get();
}

kit::ActivityIndicatorView* PXMSystemSettingController::sizeSpinner() {
  if (!sizeSpinner_) {
    sizeSpinner_ = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::Gray);
    const kit::Size size = kit::ActivityIndicatorView::sizeForStyle(kit::ActivityIndicatorViewStyle::Gray);
    // At the right end of the size's place, where its last digits show.
    const kit::Rect place = rightLabel()->frame();
    // The label's frame ends at x 70, so a spinner 20 wide would start at 50; vertically it is
    // centred in the row.
    sizeSpinner_->setFrame({place.maxX() - size.width, (kRowHeight - size.height) / 2,
                            size.width, size.height});
  }
  return sizeSpinner_.get();
}

// Puts the row in one of two states, text with a stopped spinner or blank text with a turning one.
// It is called at each appearance and whenever the cache cell is configured, so both paths agree
// on what is shown.
void PXMSystemSettingController::showCacheSize() {
  if (!rightLabel_) return;  // the row is not made yet: it shows the size as it is made
  if (sizeMeasured_) {
    sizeSpinner()->stopAnimating();
    // The sum is taken anew each time the text is set, so a reload after a clearing is enough to
    // refresh the figure.
    rightLabel_->setText(getFileCache());
  } else {
    rightLabel_->setText("");
    sizeSpinner()->startAnimating();
  }
}

kit::Button* PXMSystemSettingController::clearButton() {
  if (!clearButton_) {
    clearButton_ = kit::Button::create();
    clearButton_->setFrame({76, 15, 25, 15});
    clearButton_->setTitle(std::string(kClearTitle), kit::ControlState::Normal);
    clearButton_->titleLabel()->setFont(PXMFont::shareFont().userCenterSmallSettingFont());
    clearButton_->setTitleColor(kSystemCaptionGrey, kit::ControlState::Normal);
    clearButton_->layer().borderWidth = kSystemHairline;
    clearButton_->layer().borderColor = kSystemCaptionGrey;
    clearButton_->addTarget(this, &PXMSystemSettingController::clickClearButton,
                            kit::ControlEvent::TouchUpInside);
  }
  return clearButton_.get();
}

kit::Button* PXMSystemSettingController::downloadButton() {
  if (!downloadButton_) {
    downloadButton_ = kit::Button::create();
    downloadButton_->setFrame({0, 0, 37, 37});
    downloadButton_->setImage(kit::Image::named(kWifiOffImage), kit::ControlState::Normal);
    downloadButton_->setImage(kit::Image::named(kWifiOnImage), kit::ControlState::Selected);
    // The stored choice is read only when the button is made; after that clickWifiState changes
    // the button, the account and the downloader together.
    downloadButton_->setSelected(PXMUserAccountViewModel::shareUserAccount().isWifi());
    downloadButton_->addTarget(this, &PXMSystemSettingController::clickWifiState,
                               kit::ControlEvent::TouchUpInside);
  }
  return downloadButton_.get();
}

kit::Button* PXMSystemSettingController::quitButton() {
  if (!quitButton_) {
    const kit::Size size = screenSizeSystem();
    quitButton_ = kit::Button::create();
    quitButton_->setFrame({0, size.height - kQuitHeight, size.width, kQuitHeight});
    quitButton_->setTitle(std::string(kQuitTitle), kit::ControlState::Normal);
    quitButton_->titleLabel()->setFont(PXMFont::shareFont().userCenterBigSettingFont());
    quitButton_->setBackgroundColor(kit::Color::whiteColor());
    quitButton_->setTitleColor(kSystemTitleGrey, kit::ControlState::Normal);
    quitButton_->layer().borderWidth = kSystemHairline;
    quitButton_->layer().borderColor = kSystemQuitBorderGrey;
    quitButton_->addTarget(this, &PXMSystemSettingController::clickQuitButton,
                           kit::ControlEvent::TouchUpInside);
  }
  return quitButton_.get();
}

// Keeps the list once it was read as an array, even an empty one. A missing file or a root of
// another type leaves listArr_ empty, which gives the table no sections, and each further call
// tries the file again and logs again.
const kit::Value::Array& PXMSystemSettingController::listArr() {
  if (!listLoaded_) {
    if (auto path = kit::Bundle::main().pathForResource(kListName, "plist", kListFolder)) {
      if (auto list = kit::readPlist(*path); list && list->isArray()) {
        listArr_ = list->asArray();
        listLoaded_ = true;
      }
    }
    if (!listLoaded_)
      kit::log(kit::LogLevel::Error, "system settings: the list \"%s\" is missing", kListName);
  }
  return listArr_;
}

// ---- Cache size and clearing ----

std::string PXMSystemSettingController::getFileCache() const {
  // Adds up the four stores on the calling thread. The web part is the last measured value, which
  // is why showCacheSize waits for the measure before it asks for this text.
  const uint64_t bytes = kit::FileManager::recursiveSize(RQPathTool::rootCachePath()) +
                         kit::RemoteImageLoader::shared().diskSize() +
                         RQCache::shareCache().diskTotalCost() + kit::WebView::websiteDataSize();
  char text[32];
  // 1,572,864 bytes give "1.50M". Rounding to two decimals makes up to 5,242 bytes read "0.00M",
  // the text didSelectRow takes as nothing to clear.
  std::snprintf(text, sizeof text, "%.2fM", double(bytes) / 1024 / 1024);
  return text;
}

void PXMSystemSettingController::clickClearButton(kit::Button*) {
  deleteCache();
}

std::string PXMSystemSettingController::clearedText(const kit::FileManager::Removal& removal) {
  if (removal.complete()) return kClearedText;
  char text[160];
  // The count is cast because %llu reads an unsigned long long from the variable arguments,
  // whatever integer type kept has.
  std::snprintf(text, sizeof text, kPartlyClearedFormat, double(removal.bytes) / 1024 / 1024,
                static_cast<unsigned long long>(removal.kept));
  return text;
}

void PXMSystemSettingController::deleteCache() {
  // The circle stays up for the whole chain; the closing step either replaces it with the result
  // text or hides it.
  LoadingClass::shared().showWaitingCircle();
  kit::Weak<PXMSystemSettingController> weak(this);
  // Shared by the closures of the chain, so the totals outlive this call and also the page, should
  // it be closed meanwhile.
  auto report = std::make_shared<ClearingReport>();
  auto finish = [weak, report] {
    kit::FileManager::Removal removal;
    {
      // The total is copied so that the lock is released before the logging and the view work
      // below.
      std::lock_guard lock(report->mutex);
      removal = report->removal;
    }
    if (!removal.complete())
      kit::log(kit::LogLevel::Warn, "clearing the caches: %llu items could not be removed; the first %s",
               static_cast<unsigned long long>(removal.kept), removal.firstKept.c_str());
    if (auto* self = weak.get()) {
      LoadingClass::shared().showContent(clearedText(removal), removal.complete() ? 1 : kPartlyClearedSeconds,
                                         self->view().get());
      self->tableView()->reloadData();
    } else {
      // With the page gone there is no view to show the result in, but the waiting circle must
      // still be taken down.
      LoadingClass::shared().hideLoading();
    }
    // Posted whether or not the page still exists and even when some items were kept, since the
    // caches have changed in either case.
    kit::NotificationCenter::defaultCenter().post(kPXMCleanCacheNotifacation);
    // The cleared archive store held the user's mirror of favourites and follows.
    auto account = PXMUserAccountViewModel::shareUserAccount().account();
    // The login test stands first so that account is dereferenced only when a user is logged in.
    if (PXMUserAccountViewModel::shareUserAccount().isUserLogin() && account->user_id())
      PXMDBToNetManager::getCollectionFirstLogIn({{"user_id", *account->user_id()}}, nullptr);
  };
  // What web pages stored (cookies, their caches and storage) goes first, through the web engine
  // when it runs; the files go on a worker. No removal leaves the home's file system or follows
  // a link: what another file system's folder holds there stays, and is told.
  kit::WebView::clearWebsiteData([finish, report] {
    kit::dispatchGlobal([finish, report] {
      // What a quit leaves of a folder goes at the next launch: the tmp/ folder's by itself, the
      // others' set aside.
      const std::string root = RQPathTool::rootCachePath();
      if (kit::FileManager::fileExists(root)) {
        const kit::FileManager::Removal removal = kit::FileManager::removeTree(root);
        // Has to come before createDirectory below: the leftover is set aside from the very path
        // at which a fresh folder is then made.
        if (removal.stopped) kit::AppHome::setAsideForRemoval(root);
        report->add(removal);
        kit::FileManager::createDirectory(root);
      }
      const std::string tmp = kit::AppFolders::tmp();
      // Only the contents go here, so the tmp folder itself stays and need not be made again as
      // the root folder is.
      report->add(kit::FileManager::removeTree(tmp, kit::FileManager::Scope::Contents));
      removeStandardDomainSystem();
      kit::RemoteImageLoader::shared().clearMemory();
      auto group = kit::DispatchGroup::create();
      // Each enter() comes before the call it counts, so a removal that reports at once cannot
      // leave the group before it has entered it.
      group->enter();
      kit::RemoteImageLoader::shared().clearDiskReporting([group, report](const kit::FileManager::Removal& removal) {
        // The figures are added before leave(): the last leave() lets the closing step run, and it
        // would otherwise copy a total that lacks this removal.
        report->add(removal);
        group->leave();
      });
      group->enter();
      RQCache::shareCache().removeAllObjectsReporting([group, report](const kit::FileManager::Removal& removal) {
        report->add(removal);
        group->leave();
      });
      // Registered after both enter() calls, so finish runs once, when both caches have reported,
      // and also when they did so before this line.
      group->notify(finish);
    });
  });
}

void PXMSystemSettingController::clickWifiState(kit::Button* sender) {
  // A call without a sender acts on the page's own switch, which is created here if the row was
  // not made yet.
  kit::Button* button = sender ? sender : downloadButton();
  button->setSelected(!button->isSelected());
  // Read after the flip: a switch that was off is now selected, so true goes to the account for
  // later and to the downloader for at once.
  const bool onlyWifi = button->isSelected();
  PXMUserAccountViewModel::shareUserAccount().setIsWifi(onlyWifi);
  VAZOdurovurez::shareDownloader().setOnlyUseWifi(onlyWifi);
}

void PXMSystemSettingController::clickQuitButton(kit::Button* sender) {
  // Keeps a second tap from sending another log-out while this one is pending. Only a refusal
  // enables the button again; after a success it stays disabled until the page is left.
  if (sender) sender->setEnabled(false);
  kit::Weak<PXMSystemSettingController> weak(this);
  PXMDBToNetManager::logout([weak](bool success, std::optional<std::string> message) {
    auto* self = weak.get();
    if (!success) {
      LoadingClass::shared().showContent(message.value_or(kNetworkErrorText), 1);
      // Reached through the live page instead of the captured sender, a raw pointer that might no
      // longer be valid when the reply comes.
      if (self && self->quitButton_) self->quitButton_->setEnabled(true);
      return;
    }
    LoadingClass::shared().showContent(kLoggedOutText, 1);
    if (!self) return;
    // The delay leaves the confirmation readable before the page goes. The weak reference is
    // tested again inside, as the user may leave the page during that second.
    kit::dispatchAfter(kLeaveDelay, [weak] {
      auto* screen = weak.get();
      if (!screen) return;
      if (kit::NavigationController* nav = screen->navigationController())
        nav->popToRootViewController(true);
    });
  });
}

// ---- Table ----

int PXMSystemSettingController::numberOfSections(kit::TableView*) {
  return int(listArr().size());
}

// One row whatever the length of the section's array, because its second text is a caption and not
// a row.
int PXMSystemSettingController::numberOfRows(kit::TableView*, int) {
  return 1;
}

std::shared_ptr<kit::TableViewCell> PXMSystemSettingController::cellForRow(
    kit::TableView* table, kit::IndexPath indexPath) {
  // One identifier per section: the cache text and the switch are single views, which must not
  // travel between reused rows.
  const std::string identifier = kSystemCellIdentifier + std::to_string(indexPath.section);
  auto cell = table->dequeueReusableCell(identifier);
  if (!cell)
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, identifier);
  cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
  cell->textLabel()->setTextColor(kSystemTitleGrey);
  cell->textLabel()->setFont(PXMFont::shareFont().userCenterBigSettingFont());
  // The index is in range because numberOfSections reports the size of this same list.
  const auto& section = listArr()[size_t(indexPath.section)].asArray();
  cell->textLabel()->setText(section.empty() ? std::string() : section[0].asString());
  if (indexPath.section == 0) {
    // Must precede showCacheSize, which returns without doing anything while rightLabel_ is null;
    // in the other order a newly made row would show neither figure nor spinner.
    backView();
    showCacheSize();
    cell->setAccessoryView(backView_);
  } else if (indexPath.section == 1) {
    downloadButton();
    cell->setAccessoryView(downloadButton_);
  }
  return cell;
}

double PXMSystemSettingController::heightForHeader(kit::TableView*, int section) {
  return section == 0 ? kSystemFirstHeaderHeight : kSystemHeaderHeight;
}

double PXMSystemSettingController::heightForFooter(kit::TableView*, int) {
  return kSystemFooterHeight;
}

// Shows above each section the caption of the one before it: the header of section 1 takes element
// 1 of list entry 0. Section 0 has no predecessor and gets no view, just the small gap from
// heightForHeader.
std::shared_ptr<kit::View> PXMSystemSettingController::viewForHeader(kit::TableView*, int section) {
  if (section == 0) return nullptr;
  const double width = screenSizeSystem().width;
  const bool plus = CoBaseUtils::isiPhone6Plus();
  auto header = std::make_shared<kit::View>(kit::Rect{0, 0, width, kSystemHeaderHeight});
  auto label = std::make_shared<kit::Label>(
      kit::Rect{plus ? 18.0 : 15.0, 0, width - (plus ? 17 : 15), kSystemHeaderHeight});
  label->setBackgroundColor(kit::Color::clear());
  label->setTextColor(kSystemCaptionGrey);
  label->setFont(PXMFont::shareFont().userCenterSmallSettingFont());
  const auto& previous = listArr()[size_t(section - 1)].asArray();
  // A section without a second text gets an empty label, so the header keeps its height.
  label->setText(previous.size() > 1 ? previous[1].asString() : std::string());
  header->addSubview(label);
  return header;
}

void PXMSystemSettingController::didSelectRow(kit::TableView*, kit::IndexPath indexPath) {
  if (indexPath.section != 0) return;
  // Compares the formatted text, so kEmptySizeText must match the format used in getFileCache.
  // Only a tap on the row makes this test; the clear button goes straight to deleteCache.
  if (getFileCache() == kEmptySizeText) return;
  deleteCache();
}
