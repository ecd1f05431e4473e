/*
 * Shows the files one PC offers for playing, as a single list merged from two lists the PC sends
 * over a TCP link. A repeating timer flips the type of list asked for, and the data callback
 * stores what comes back by its type; once both types are in, the merged rows replace the page's
 * loading state. Tapping a row plays from there to the end of the list, over HTTP from the same
 * PC. Leaving by any route ends in stopRequests, after which the screen neither connects again nor
 * reacts to a broken link. Callbacks hold the screen weakly, so a late one finds nothing to act
 * on.
 */
#include "downloads/PXMFlyScreenDetailViewController.h"

#include <algorithm>
#include <utility>

#include "app/base/UINavigationBar+Extension.h"
#include "app/feedback/LoadingClass.h"
#include "util/PXMFont.h"
#include "downloads/DeFlyScreenData.h"
#include "downloads/FlayScreenModel.h"
#include "downloads/FlyScreenDataManager.h"
#include "downloads/FlyUDPData.h"
#include "downloads/PXMFlyScreenController.h"
#include "downloads/PXMFlyScreenTableViewCell.h"
#include "downloads/PXMFlyScreenURL.h"
#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/RunLoop.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "player/PXMPlayRoad.h"
#include "player/PXMVideoPlayViewController.h"

namespace {

const kit::Color kTableGrey = kit::Color::white(239 / 255.0);
const kit::Color kEmptyBackground = kit::Color::rgb(239, 239, 238);
const kit::Color kEmptyTextGrey = kit::Color::white(173 / 255.0);

// The part of a name before its first ".", the whole name without one.
std::string baseName(const std::optional<std::string>& name) {
  // A missing name counts as empty. Without a dot, find gives npos and substr returns the whole
  // text; "film.part1.mkv" gives "film", so it matches "film.mp4" in mergedRows.
  const std::string text = name.value_or("");
  return text.substr(0, text.find('.'));
}

// The rows on their grey, over the whole screen (under the see-through bar).
PXMListView detailList() {
  PXMListView list = PXMListView::table();
  list.background = kTableGrey;
  return list;
}

}  // namespace

std::shared_ptr<PXMFlyScreenDetailViewController>
PXMFlyScreenDetailViewController::flayScreenDetailViewControllerWithData(
    std::shared_ptr<FlyUDPData> data) {
  // The PC has to be set before the first load, since connect does nothing without it.
  auto screen = std::make_shared<PXMFlyScreenDetailViewController>();
  screen->udpData_ = std::move(data);
  return screen;
}

PXMFlyScreenDetailViewController::PXMFlyScreenDetailViewController()
    : PXMOneAnswerListPage(detailList()) {}

PXMFlyScreenDetailViewController::~PXMFlyScreenDetailViewController() {
  // The run loop was handed the timer too, so it is invalidated here rather than just released
  // with the member.
  if (requestTimer_) requestTimer_->invalidate();
}

void PXMFlyScreenDetailViewController::setUpList() {
  // This is the starting value that changeRequestType flips, so the first type the timer passes on
  // is kTranscodedType, then kAddedType, and so on.
  requestType_ = int16_t(kAddedType);
  // The top inset is set by hand further down, so automatic adjustment is turned off to keep the
  // two from adding up.
  setAutomaticallyAdjustsScrollViewInsets(false);
  view()->setBackgroundColor(kEmptyBackground);
  navigationItem().setTitle(kTitle);
  configNavBar();
  kit::TableView* table = tableView();
  table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::SingleLine);
  table->setShowsHorizontalScrollIndicator(false);
  table->registerClass(
      [](const std::string& identifier) {
        return PXMFlyScreenTableViewCell::loadFromNib(identifier);
      },
      PXMFlyScreenTableViewCell::kReuseIdentifier);
  table->setRowHeight(kRowHeight);
  table->setTableFooterView(std::make_shared<kit::View>());
  table->setContentInset({64, 0, 0, 0});
  prepareRequest();
}

// The navigation bar belongs to the navigation controller and is shared with its other screens.
// The white set here is therefore taken back to clear in viewWillDisappear; change the two
// together.
void PXMFlyScreenDetailViewController::viewWillAppear(bool animated) {
  PXMListPageController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    bar.setTranslucent(true);
    UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::whiteColor());
    UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::whiteColor());
  }
  tableView()->reloadData();
}

void PXMFlyScreenDetailViewController::viewDidAppear(bool animated) {
  PXMListPageController::viewDidAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(), kit::Color::lightGray());
}

void PXMFlyScreenDetailViewController::viewWillDisappear(bool animated) {
  PXMListPageController::viewWillDisappear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::clear());
    UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::clear());
  }
}

void PXMFlyScreenDetailViewController::didMoveToParentViewController(kit::ViewController* parent) {
  PXMListPageController::didMoveToParentViewController(parent);
  // Off the stack by an edge swipe as much as by the back button: nothing may keep asking the
  // PC for lists.
  if (!parent) stopRequests();
}

void PXMFlyScreenDetailViewController::backButtonClick() {
  stopRequests();
  PXMListPageController::backButtonClick();
}

// Can be called repeatedly: the back button, a broken link and removal from the parent may each
// get here for the same exit. The timer is dropped each time if present, while stopped_ lets the
// link be closed once.
void PXMFlyScreenDetailViewController::stopRequests() {
  if (requestTimer_) {
    if (requestTimer_->isValid()) requestTimer_->invalidate();
    requestTimer_.reset();
  }
  if (stopped_) return;
  // Set before the link is closed, so that an error already queued or caused by the closing is
  // ignored by handleLinkEnd instead of leaving the screen a second time.
  stopped_ = true;
  FlyScreenDataManager::shareManager()->stopTCP(std::function<void()>());
}

// --- Requests --------------------------------------------------------------------------------

void PXMFlyScreenDetailViewController::prepareRequest() {
  // The timer's block holds the screen weakly; a strong hold would keep the screen alive for as
  // long as the timer repeats.
  kit::Weak<PXMFlyScreenDetailViewController> weak(this);
  requestTimer_ =
      kit::Timer::create(kit::clock().now(), kRequestInterval, true, [weak](kit::Timer&) {
        if (auto* self = weak.get()) self->changeRequestType();
      });
  // Common modes let the timer go on firing while the user scrolls the list.
  kit::RunLoop::main().addTimer(requestTimer_, kit::RunLoopMode::Common);
}

// Switches between the two types, because the rows need both lists and each one goes out of date
// on its own. The manager is told just the type; the answer comes back through handleList.
void PXMFlyScreenDetailViewController::changeRequestType() {
  requestType_ =
      requestType_ == int16_t(kAddedType) ? int16_t(kTranscodedType) : int16_t(kAddedType);
  FlyScreenDataManager::shareManager()->setDataType(requestType_);
}

std::vector<PXMFlyScreenDetailViewController::Along>
PXMFlyScreenDetailViewController::alongFirstPage() {
  kit::Weak<PXMFlyScreenDetailViewController> weak(this);
  // The first load is one task. Its done callback is kept by connect and called by handleList when
  // both lists are in, not when the link opens.
  return {[weak](std::function<void()> done) {
    if (auto* self = weak.get()) self->connect(std::move(done));
  }};
}

PXMFlyScreenDetailViewController::Shows PXMFlyScreenDetailViewController::firstLoadShows(
    const FirstPage&) const {
  // Reads the cached rows directly, as a const method can't build them. handleList fills the cache
  // before it ends the first load, and that order is what makes this answer right.
  return dataSources_.empty() ? Shows::Empty : Shows::List;
}

void PXMFlyScreenDetailViewController::connect(std::function<void()> listsIn) {
  if (!udpData_ || stopped_) return;
  listsIn_ = std::move(listsIn);
  // Built once and then kept, so file URLs made at different times compare equal in offers. The PC
  // has two ports: http_port serves the files, tcp_port carries the lists.
  if (!currentServerAddress_)
    currentServerAddress_ =
        "http://" + udpData_->address() + ":" + std::to_string(udpData_->http_port());
  auto client = FlyScreenDataManager::shareManager();
  kit::Weak<PXMFlyScreenDetailViewController> weak(this);
  // Both callbacks go in before the connect, so that a connect failing at once reaches the
  // screen like any broken link.
  client->setTCPDataCallBackBlock([weak](const std::shared_ptr<DeFlyScreenData>& list) {
    if (auto* self = weak.get()) self->handleList(list);
  });
  client->setTCPCompletionCallBackBlock([weak](const std::optional<kit::Error>& error) {
    // The completion also reports without an error, which needs no action here.
    if (!error) return;
    // A failure inside the connect call arrives while the screen is being set up: it leaves
    // once the push has run.
    kit::dispatchMain([weak, error] {
      if (auto* self = weak.get()) self->handleLinkEnd(error);
    });
  });
  client->connectTCPServer(udpData_->address(), udpData_->tcp_port());
}

// --- Lists -----------------------------------------------------------------------------------

bool PXMFlyScreenDetailViewController::offers(const std::string& url) const {
  // Compares complete URLs built by the same fileURL call that
  // presentPlayerViewControllerWithModel uses, so the match is exact. The caller must have checked
  // that currentServerAddress_ is set, as it is dereferenced below; a list not yet received is
  // skipped.
  for (const auto& list : {addedFlyscreenData_, codedFlyScreenData_}) {
    if (!list) continue;
    for (const auto& entry : list->dataList())
      if (PXMFlyScreenURL::fileURL(*currentServerAddress_, entry->fileName().value_or("")) == url)
        return true;
  }
  return false;
}

void PXMFlyScreenDetailViewController::handleList(const std::shared_ptr<DeFlyScreenData>& list) {
  if (!list) return;
  // Each arriving list replaces the earlier one of its type and leaves the other type alone.
  if (list->header().cmd == kAddedType)
    addedFlyscreenData_ = list;
  else if (list->header().cmd == kTranscodedType)
    codedFlyScreenData_ = list;

  // The playing file must still be offered by one of the lists the PC last sent.
  if (auto player = videoPlayer_.lock(); player && currentPlayUrlString_ && currentServerAddress_) {
    if (!offers(*currentPlayUrlString_)) player->closeWithError(true);
  }

  // With one type still missing there is nothing to show yet. If the added list comes first, the
  // page stays as it is until the transcoded one arrives.
  if (!addedFlyscreenData_ || !codedFlyScreenData_) return;
  // dataSources() merges just when its cache is empty, so without this the old rows would stay.
  // The table may also have asked for rows when one list was in, leaving a half merge in the
  // cache.
  dataSources_.clear();
  const bool hasRows = !dataSources().empty();
  // The first pair of lists ends the first load, whose decision shows them.
  if (listsIn_) {
    // Moved out and cleared before the call, so the first load is ended once and the next lists
    // take the refresh path below. The explicit nullptr is needed because a moved-from
    // std::function has an unspecified state.
    std::function<void()> in = std::move(listsIn_);
    listsIn_ = nullptr;
    in();
    return;
  }
  if (!hasRows) {
    showEmpty();
    return;
  }
  showList();
  reloadList();
}

void PXMFlyScreenDetailViewController::handleLinkEnd(const std::optional<kit::Error>& error) {
  if (!error || stopped_) return;
  auto player = videoPlayer_.lock();
  // The player is on top of this screen, so its dismiss block runs before the screen itself goes
  // back.
  if (player && player->DismissBlock()) player->DismissBlock()();
  backButtonClick();
}

// Puts each transcoded entry first, followed by the added entries with the same base name; added
// entries without a match come last. With coded [b.mp4] and added [a.avi, b.mkv, c.mov] the rows
// are b.mp4, b.mkv, a.avi, c.mov. Either list may be null.
std::vector<std::shared_ptr<FlayScreenModel>> PXMFlyScreenDetailViewController::mergedRows(
    const std::shared_ptr<DeFlyScreenData>& added, const std::shared_ptr<DeFlyScreenData>& coded) {
  std::vector<std::shared_ptr<FlayScreenModel>> rest;
  if (added) rest = added->dataList();
  std::vector<std::shared_ptr<FlayScreenModel>> rows;
  rows.reserve(rest.size() + (coded ? coded->dataList().size() : 0));
  if (coded) {
    for (const auto& entry : coded->dataList()) {
      rows.push_back(entry);
      const std::string base = baseName(entry->name());
      // Moves the matches to the back of rest, from twins on, with both groups keeping their
      // order. They are then erased from rest, so an added entry appears once even if two
      // transcoded entries share a base name; the first of them gets it.
      auto twins = std::stable_partition(rest.begin(), rest.end(), [&](const auto& other) {
        return baseName(other->name()) != base;
      });
      rows.insert(rows.end(), twins, rest.end());
      rest.erase(twins, rest.end());
    }
  }
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

const std::vector<std::shared_ptr<FlayScreenModel>>&
PXMFlyScreenDetailViewController::dataSources() {
  // Merges on first use and keeps the result until handleList clears it. An empty merge is simply
  // tried again at the next call. The returned reference is to the member, so copy the rows before
  // holding them across a callback.
  if (dataSources_.empty()) dataSources_ = mergedRows(addedFlyscreenData_, codedFlyScreenData_);
  return dataSources_;
}

// --- Playing ---------------------------------------------------------------------------------

void PXMFlyScreenDetailViewController::presentPlayerViewControllerWithModel(
    const std::vector<std::shared_ptr<FlayScreenModel>>& models) {
  // Names and URLs run in parallel: the same index means the same file, so add to both or neither.
  std::vector<std::string> names, urls;
  for (const auto& model : models) {
    names.push_back(model->name().value_or(""));
    urls.push_back(PXMFlyScreenURL::fileURL(currentServerAddress_.value_or(""),
                                            model->fileName().value_or("")));
  }
  auto player = PXMVideoPlayViewController::videoPlayerWithVideoNames(names, urls);
  kit::Weak<PXMFlyScreenDetailViewController> weak(this);
  player->setDismissCallBackBlock([weak] {
    auto* self = weak.get();
    if (!self) return;
    // didSelectRow turns touches off before playing; they are turned back on here as well as after
    // the player is presented, so the list can't stay dead.
    self->tableView()->setUserInteractionEnabled(true);
    if (self->presentedViewController()) self->dismissViewController(true);
  });
  player->setVideoPlayEndBlock(
      [weak](const std::optional<std::string>&, const std::optional<std::string>&, int64_t,
             const std::optional<std::string>& nextUrl, const std::optional<std::string>&) {
        // Follows the player from file to file, so handleList checks the file now playing. With no
        // next URL the value becomes empty and that check is skipped.
        if (auto* self = weak.get()) self->currentPlayUrlString_ = nextUrl;
      });
  player->setPlayModel(kPlayModel, false);
  videoPlayer_ = player;
  currentPlayUrlString_ = urls.empty() ? std::nullopt : std::optional<std::string>(urls.front());
  presentViewController(player, true, [weak] {
    if (auto* self = weak.get()) self->tableView()->setUserInteractionEnabled(true);
  });
}

// --- Views -----------------------------------------------------------------------------------

void PXMFlyScreenDetailViewController::configNavBar() {
  auto faq = kit::BarButtonItem::withImage(kit::Image::named(kFaqImageName));
  faq->setTarget(this, &PXMFlyScreenDetailViewController::faqBlack);
  navigationItem().setRightBarButtonItem(faq);
}

void PXMFlyScreenDetailViewController::faqBlack() { PXMFlyScreenURL::pushFaqPage(*this); }

std::shared_ptr<kit::View> PXMFlyScreenDetailViewController::makeEmptyView() {
  auto empty = std::make_shared<kit::View>();
  auto image = std::make_shared<kit::ImageView>(kit::Image::named(kEmptyImageName));
  auto label = std::make_shared<kit::Label>();
  label->setText(std::string(kEmptyText));
  label->setFont(PXMFont::shareFont().notLoggedInFont());
  label->setTextColor(kEmptyTextGrey);
  for (const auto& v : {std::shared_ptr<kit::View>(image), std::shared_ptr<kit::View>(label)}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    empty->addSubview(v);
  }
  kit::LayoutConstraint::activate({
      image->centerXAnchor().constraintEqualToAnchor(empty->centerXAnchor()),
      image->centerYAnchor().constraintEqualToAnchor(empty->centerYAnchor(), -50),
      label->centerXAnchor().constraintEqualToAnchor(empty->centerXAnchor()),
      label->topAnchor().constraintEqualToAnchor(image->bottomAnchor(), 20),
  });
  // The returned view owns the image and the label through its subviews, so it must stay alive
  // while these members are used.
  emptyImageView_ = image.get();
  emptyLabel_ = label.get();
  return empty;
}

// --- Table -----------------------------------------------------------------------------------

int PXMFlyScreenDetailViewController::numberOfRows(kit::TableView*, int) {
  return int(dataSources().size());
}

std::shared_ptr<kit::TableViewCell> PXMFlyScreenDetailViewController::cellForRow(
    kit::TableView* tableView, kit::IndexPath indexPath) {
  auto cell = tableView->dequeueReusableCell<PXMFlyScreenTableViewCell>(
      PXMFlyScreenTableViewCell::kReuseIdentifier, indexPath);
  const auto& rows = dataSources();
  // The row may be out of date: handleList changes the rows before the table reloads, and an empty
  // merge goes to showEmpty instead of a reload. Past the end, the cell is returned as dequeued.
  if (cell && indexPath.row < int(rows.size())) {
    cell->setServerAddress(currentServerAddress_);
    cell->setModel(rows[size_t(indexPath.row)]);
  }
  return cell;
}

void PXMFlyScreenDetailViewController::didSelectRow(kit::TableView* table,
                                                    kit::IndexPath indexPath) {
  const auto& rows = dataSources();
  if (indexPath.row < int(rows.size())) {
    const auto& entry = rows[size_t(indexPath.row)];
    if (entry->alive() == 0) {
      LoadingClass::shared().showContent(kNotFoundText, 1, view().get());
    } else {
      // A copy, from the tapped row to the end: with five rows, tapping index 3 plays indexes 3
      // and 4. The callback below may run after new lists have replaced the cached rows, so it
      // must not use the reference.
      std::vector<std::shared_ptr<FlayScreenModel>> playlist(rows.begin() + indexPath.row,
                                                             rows.end());
      // Blocks a second tap from starting another player while this one is being opened.
      table->setUserInteractionEnabled(false);
      // Read before the call, since choosing a device during it could change the answer.
      const bool chosen = PXMPlayRoad::haveChosedDevice();
      kit::Weak<PXMFlyScreenDetailViewController> weak(this);
      PXMPlayRoad::playWithChosenDevice(*this, [weak, playlist] {
        auto* self = weak.get();
        if (!self) return;
        self->presentPlayerViewControllerWithModel(playlist);
        self->tableView()->setUserInteractionEnabled(true);
      });
      // The chooser is on screen: the list takes touches again behind it.
      if (!chosen) table->setUserInteractionEnabled(true);
    }
  }
  table->deselectRow(indexPath, true);
}
