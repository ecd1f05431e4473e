/*
 * Runs a two-page video screen: it loads both lists, keeps pager, tab strip and bar buttons in
 * step, and handles marking, deleting and playing. loadData starts both lists; each answer goes to
 * the main thread, is stored in that list's records_ and leads to listLoaded, which lifts the
 * shade once neither list is loading. The marks live on the video models and the table's selection
 * mirrors them, so bulk changes of marks or records are followed by showVideos. editState_ is read
 * by both the bar buttons and the folder list, so it is set before either is refreshed.
 */
#include "downloads/PXMLocalVideoViewController.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "app/base/PXMListPageController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/controls/BDWLandScapeView.h"
#include "app/controls/BDWLandScapeViewItemModel.h"
#include "util/PXMFont.h"
#include "downloads/PXMLocalTableViewCell.h"
#include "downloads/PXMLocalVideoModel.h"
#include "downloads/RQLocalVideoManager.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Error.h"
#include "kit/render/Image.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "player/PXMPlayRoad.h"
#include "player/PXMVideoPlayViewController.h"

namespace {

const kit::Color kOrange = kit::Color::rgb(254, 126, 0);
const kit::Color kGrey = kit::Color::rgb(127, 127, 127);
const kit::Color kListBackground = kit::Color::rgb(239, 239, 239);
const kit::Color kBarLine = kit::Color::rgb(203, 203, 203);
const kit::Color kEmptyTextColor = kit::Color::rgb(173, 173, 173);
constexpr double kStripFontSize = 14;
constexpr double kEmptyFontSize = 12;
constexpr double kBarButtonWidth = 40;
constexpr double kBarButtonHeight = 44;

// A list's background: its picture 220 points below the top and the text under it, both
// centred; it stays behind the rows whether or not there are any.
class LocalEmptyView : public kit::View {
 public:
  LocalEmptyView(const char* imageName, const char* text) {
    image_ = kit::make<kit::ImageView>();
    image_->setImage(kit::Image::named(imageName));
    label_ = kit::make<kit::Label>();
    label_->setText(text);
    // The texts handed in by makeEmptyView contain a line break, so the label must not be held to
    // a single line.
    label_->setNumberOfLines(0);
    label_->setTextAlignment(kit::TextAlignment::Center);
    label_->setFont(kit::Font::systemFont(kEmptyFontSize));
    label_->setTextColor(kEmptyTextColor);
    addSubview(image_);
    addSubview(label_);
  }
  void layoutSubviews() override {
    kit::View::layoutSubviews();
    const double width = bounds().width();
    // The picture keeps its natural size and is centred from it: in a view 375 wide, a picture 125
    // wide starts at x = (375 - 125) / 2 = 125.
    image_->sizeToFit();
    kit::Size picture = image_->frame().size;
    image_->setFrame({(width - picture.width) / 2, PXMLocalVideoViewController::kEmptyImageTop,
                      picture.width, picture.height});
    // Measured against the full width, so a long line wraps instead of running out of the view.
    // The picture's frame has to be set first, because the text hangs from its lower edge.
    kit::Size text = label_->sizeThatFits({width, bounds().height()});
    label_->setFrame({(width - text.width) / 2,
                      image_->frame().maxY() + PXMLocalVideoViewController::kEmptyTextGap,
                      text.width, text.height});
  }

 private:
  std::shared_ptr<kit::ImageView> image_;
  std::shared_ptr<kit::Label> label_;
};

}  // namespace

// A page of the pager: the videos of one source (the folder's files or the album's videos) over
// the source's empty picture. It loads when the screen asks, quietly: the screen's shade covers
// both pages until both have answered. The folder list is emptied as a load starts and takes
// what comes without an error; the album list keeps its videos on an error, which the screen
// reports. In edit mode the folder's rows are marked instead of played.
class PXMLocalVideoViewController::VideoList
    : public PXMOneAnswerListPage<std::shared_ptr<PXMLocalVideoModel>, PXMHostedScreen>,
      public kit::TableViewDataSource,
      public kit::TableViewDelegate {
 public:
  using Source = void (*)(RQLocalVideoManager::Completion);

  VideoList(PXMLocalVideoViewController& screen, bool folder)
      : PXMOneAnswerListPage(videoListView()), screen_(&screen), folder_(folder) {}

  // The rows again, over the empty picture while there are none.
  void showVideos() {
    // Reloading makes willDisplayCell run again for the visible rows, which is what brings changed
    // marks and the edit state onto the screen.
    if (records_.empty())
      showEmpty();
    else
      showList();
    reloadList();
  }
  // Replaces the records without touching the table, so the caller must follow with showVideos.
  // Until then the table may still hold more rows than there are records, which is why the row
  // callbacks check their index.
  void setVideos(Videos videos) { records_ = std::move(videos); }

  int numberOfRows(kit::TableView*, int) override { return int(records_.size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override {
    auto cell = table->dequeueReusableCell<PXMLocalTableViewCell>(kReuseID, indexPath);
    // Cells are reused, so the edit state is given each time; a cell last shown outside edit mode
    // would otherwise keep its old look.
    if (cell) cell->setEditState(editing());
    return cell;
  }
  double heightForRow(kit::TableView*, kit::IndexPath) override { return kRowHeight; }
  void willDisplayCell(kit::TableView* table, kit::TableViewCell* cell,
                       kit::IndexPath indexPath) override {
    if (indexPath.row < 0 || size_t(indexPath.row) >= records_.size()) return;
    const auto& video = records_[size_t(indexPath.row)];
    if (auto* row = dynamic_cast<PXMLocalTableViewCell*>(cell)) row->setFileModel(video);
    // The mark on the model is the lasting state; the table's selection is rebuilt from it here
    // after a reload and when a marked row scrolls back into view. Album rows are left alone,
    // since they are not marked.
    if (folder_ && video->isSelected())
      table->selectRow(indexPath, false, kit::TableViewScrollPosition::None);
  }
  void didSelectRow(kit::TableView* table, kit::IndexPath indexPath) override {
    if (indexPath.row < 0 || size_t(indexPath.row) >= records_.size()) return;
    PXMLocalVideoViewController* screen = screen_.get();
    if (!screen) return;
    // In edit mode a tap toggles the mark on the model. A library entry cannot be marked, so the
    // table's own selection is taken back as well; updateDeleteItem comes last because it reads
    // that selection.
    if (editing()) {
      const auto& video = records_[size_t(indexPath.row)];
      if (video->isLibrary()) {
        video->setIsSelected(false);
        table->deselectRow(indexPath, false);
      } else {
        video->setIsSelected(!video->isSelected());
      }
      screen->updateDeleteItem();
      return;
    }
    // A played row does not stay selected: with several selections allowed (after edit mode)
    // the next tap on it would only deselect it.
    table->deselectRow(indexPath, false);
    screen->playFrom(records_, size_t(indexPath.row));
  }
  void didDeselectRow(kit::TableView*, kit::IndexPath indexPath) override {
    // Outside edit mode a deselection carries no meaning and must not change a mark.
    if (!editing()) return;
    if (indexPath.row < 0 || size_t(indexPath.row) >= records_.size()) return;
    const auto& video = records_[size_t(indexPath.row)];
    video->setIsSelected(video->isLibrary() ? false : !video->isSelected());
    if (PXMLocalVideoViewController* screen = screen_.get()) {
      // With one row taken out, not every video is marked any more, so select-all loses its
      // selected look.
      screen->allSelItem()->setSelected(false);
      screen->updateDeleteItem();
    }
  }

 protected:
  void setUpList() override {
    setAutomaticallyAdjustsScrollViewInsets(false);
    kit::TableView* table = tableView();
    table->registerClass(
        [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
          return PXMLocalTableViewCell::loadFromNib(identifier);
        },
        kReuseID);
    table->setRowHeight(kRowHeight);
    table->setTableFooterView(kit::make<kit::View>());
    table->setShowsVerticalScrollIndicator(true);
  }
  // The screen starts every load.
  bool loadsAtOnce() const override { return false; }
  bool showsLoadStates() const override { return false; }
  std::vector<Along> alongFirstPage() override {
    if (folder_) {
      // The rows must not outlive their entries.
      records_.clear();
      showVideos();
    }
    // The work may outlast this list, so it holds a weak reference, plus the number of the load it
    // belongs to. If a refresh starts load 2 while load 1 is still running, the late answer of
    // load 1 finds a different number and is not stored.
    kit::Weak<VideoList> weak(this);
    const uint64_t load = firstLoadNumber();
    const Source source = folder_ ? &RQLocalVideoManager::loadLocalOpenFinderMedia
                                  : &RQLocalVideoManager::loadPhotoAlbumMedia;
    return {[weak, load, source](std::function<void()> done) {
      source([weak, load, done](const Videos& videos, const std::optional<kit::Error>& error) {
        // The sources may answer on a worker thread, while records_ belongs to the main thread.
        // The videos and the error are captured by value because the references are only good
        // during the callback.
        kit::dispatchMain([weak, load, done, videos, error] {
          // Only storing depends on the list and the load number. done is called in either case,
          // so an outdated answer still completes the step it was started for.
          if (VideoList* self = weak.get(); self && self->firstLoadNumber() == load)
            self->keep(videos, error);
          done();
        });
      });
    }};
  }
  Shows firstLoadShows(const FirstPage&) const override {
    // Judged by the records now held rather than by the answer: an album load that failed still
    // shows the videos of the load before it.
    return records_.empty() ? Shows::Empty : Shows::List;
  }
  void firstLoadEnded(Shows) override {
    if (PXMLocalVideoViewController* screen = screen_.get()) screen->listLoaded();
  }
  std::shared_ptr<kit::View> makeEmptyView() override {
    auto empty = folder_ ? std::make_shared<LocalEmptyView>(kFolderEmptyImage, kFolderEmptyText)
                         : std::make_shared<LocalEmptyView>(kAlbumEmptyImage, kAlbumEmptyText);
    empty->setBackgroundColor(kListBackground);
    return empty;
  }

 private:
  static PXMListView videoListView() {
    PXMListView list = PXMListView::table();
    list.background = kListBackground;
    return list;
  }
  // False for the album page at any time, and also once the screen is gone, so that rows then
  // behave as outside edit mode.
  bool editing() const {
    PXMLocalVideoViewController* screen = screen_.get();
    return folder_ && screen && screen->editState_;
  }
  // An answer of the current load. The album keeps its videos on an error, which the screen
  // reports; any answer without one replaces them, also an empty one (the user may have removed
  // every video from the library).
  void keep(const Videos& videos, const std::optional<kit::Error>& error) {
    // For the folder an error needs no handling here, because alongFirstPage has already emptied
    // its records.
    if (!error) {
      records_ = videos;
    } else if (!folder_) {
      if (PXMLocalVideoViewController* screen = screen_.get())
        screen->showAlbumError(error->message);
    }
  }

  // Weak because the screen owns this list through a shared pointer; a strong pointer back would
  // keep both alive for ever.
  kit::Weak<PXMLocalVideoViewController> screen_;
  bool folder_;
};

std::shared_ptr<PXMLocalVideoViewController> PXMLocalVideoViewController::localVideoVideoVC() {
  return std::make_shared<PXMLocalVideoViewController>();
}

void PXMLocalVideoViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMLocalVideoViewController>(PXMScreenNames::kLocalVideo,
                                                            [] { return localVideoVideoVC(); });
}

PXMLocalVideoViewController::PXMLocalVideoViewController() = default;
PXMLocalVideoViewController::~PXMLocalVideoViewController() = default;

// --- Opening and appearance ---------------------------------------------------------------

void PXMLocalVideoViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  setTitle(kTitle);
  setAutomaticallyAdjustsScrollViewInsets(false);

  scrollView_ = kit::make<kit::ScrollView>();
  scrollView_->setPagingEnabled(true);
  scrollView_->setBounces(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setDelegate(kit::Weak<kit::ScrollViewDelegate>(this));
  view()->addSubview(scrollView_);

  folderList_ = kit::make<VideoList>(*this, true);
  albumList_ = kit::make<VideoList>(*this, false);
  // The two lists become child controllers of this screen, while their views go into the pager and
  // not straight into the screen's view.
  for (const auto& list : {folderList_, albumList_}) {
    addChildViewController(list);
    scrollView_->addSubview(list->view());
    list->didMoveToParentViewController(this);
  }

  auto item = [](const char* title) {
    auto model = BDWLandScapeViewItemModel::itemModelWithImageName(std::nullopt, title);
    model->setTitleFont(kit::Font::systemFont(kStripFontSize));
    model->setTitleNormalColor(kGrey);
    model->setTitleSelColor(kOrange);
    model->setShowSperaterLine(true);
    return model;
  };
  // The strip keeps this callback and the screen owns the strip, so a strong capture would be a
  // cycle.
  kit::Weak<PXMLocalVideoViewController> weak(this);
  landScapeView_ = BDWLandScapeView::landScapeViewWithSourcesList(
      {item(kFolderTitle), item(kAlbumTitle)},
      [weak](const BDWLandScapeView::Item&, int64_t index) {
        PXMLocalVideoViewController* self = weak.get();
        if (!self) return;
        self->configNavRight();
        kit::ScrollView& pager = *self->scrollView_;
        // A tab's index times the pager's width is its offset: with a width of 375, tab 1 lies at
        // x = 375. When the pager already stands there, as after a swipe, no second scroll is
        // started.
        const kit::Point target{double(index) * pager.bounds().width(), 0};
        if (pager.contentOffset() != target) pager.setContentOffset(target, true);
      });
  landScapeView_->setBackgroundColor(kit::Color::whiteColor());
  view()->addSubview(landScapeView_);

  // Over the pager's left edge, so that a swipe from the edge goes back instead of paging.
  edgeGuard_ = kit::make<kit::View>();
  edgeGuard_->setBackgroundColor(kit::Color::clear());
  view()->addSubview(edgeGuard_);

  // Comes last because it uses both lists, and the answers it leads to refresh the bar items from
  // the strip's selected tab.
  loadData();
}

void PXMLocalVideoViewController::viewDidLayoutSubviews() {
  PXMBaseViewController::viewDidLayoutSubviews();
  const kit::Rect bounds = view()->bounds();
  const double width = bounds.width();
  const double height = bounds.height();
  const double strip = width * kStripRatio;
  // The page is taken from the strip and not from the scroll offset. After a change of width the
  // old offset no longer falls on a page boundary, while the chosen tab is still right.
  const int page = currentPage();

  scrollView_->setFrame(bounds);
  // Two pages side by side. The size is set before the offset, so that the second page lies within
  // the content when the pager is moved to it.
  scrollView_->setContentSize({2 * width, height});
  scrollView_->setContentOffset({page * width, 0});
  // The lists run under the bar and the strip, so their content starts below both. At a width of
  // 375 the strip is 375 * 0.117333, about 44 points, and the inset is about 44 + 64 = 108.
  const double inset = strip + kBarBottom;
  for (auto [page, x] : {std::pair{folderList_.get(), 0.0}, std::pair{albumList_.get(), width}}) {
    page->view()->setFrame({x, 0, width, height});
    kit::TableView* list = page->tableView();
    // Only a changed inset moves the list back to its top. Without this test each layout pass
    // would throw away the user's scroll position.
    if (list->contentInset().top != inset) {
      list->setContentInset({inset, 0, 0, 0});
      list->setContentOffset({0, -inset});
    }
  }
  landScapeView_->setFrame({0, kBarBottom, width, strip});
  // The height is held at zero or more, in case a layout pass comes while the view is lower than
  // the bar.
  edgeGuard_->setFrame({0, kBarBottom, kEdgeGuardWidth, std::max(0.0, height - kBarBottom)});
}

void PXMLocalVideoViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  // The navigation bar belongs to the navigation controller and is shared with its other screens,
  // so its colours are set on each appearance and cleared again in viewWillDisappear.
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::whiteColor());
    UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::whiteColor());
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kBarLine);
  }
  configNavRight();
}

void PXMLocalVideoViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::clear());
    UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::clear());
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  }
}

// --- Loading ------------------------------------------------------------------------------

void PXMLocalVideoViewController::loadData() {
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  // Both loads are started in the same main-thread turn, and their answers come back through
  // dispatchMain. That way the second list is already loading when the first one reports, and the
  // shade is not ended early.
  folderList_->loadFirstPage({});
  albumList_->loadFirstPage({});
}

// The lists exist only from viewDidLoad on; before that nothing is loading. They are made
// together, so testing the folder list covers both.
bool PXMLocalVideoViewController::isLoadingData() const {
  return folderList_ &&
         (folderList_->isLoadingFirstPage() || albumList_->isLoadingFirstPage());
}

void PXMLocalVideoViewController::listLoaded() {
  // The list that finishes first stops here, since the other is still loading. The one that
  // finishes last passes, ends the shade and sets the bar items for the new records.
  if (isLoadingData()) return;
  UIViewController_PXMAnimation::endNetworkingAnimationError(*this, false);
  configNavRight();
}

kit::TableView* PXMLocalVideoViewController::tableView() const {
  return folderList_ ? folderList_->tableView() : nullptr;
}

kit::TableView* PXMLocalVideoViewController::libraryTableView() const {
  return albumList_ ? albumList_->tableView() : nullptr;
}

const PXMLocalVideoViewController::Videos& PXMLocalVideoViewController::dataSources() const {
  // The method returns a reference, so before the lists exist it needs an empty list that outlives
  // the call.
  static const Videos none;
  return folderList_ ? folderList_->records() : none;
}

const PXMLocalVideoViewController::Videos& PXMLocalVideoViewController::librarySources() const {
  static const Videos none;
  return albumList_ ? albumList_->records() : none;
}

void PXMLocalVideoViewController::showAlbumError(const std::string& message) {
  auto alert =
      kit::AlertController::create(kAlbumFailedTitle, message, kit::AlertControllerStyle::Alert);
  alert->addAction({kAlertButtonTitle, kit::AlertActionStyle::Default, nullptr});
  presentViewController(alert, true);
}

// --- Bar items ----------------------------------------------------------------------------

std::shared_ptr<kit::Button> PXMLocalVideoViewController::textButton(const char* title,
                                                                     const kit::Color& normal) {
  auto button = kit::Button::create();
  button->setFrame({0, 0, kBarButtonWidth, kBarButtonHeight});
  button->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
  button->setTitle(title, kit::ControlState::Normal);
  button->setTitleColor(normal, kit::ControlState::Normal);
  button->titleLabel()->setFont(PXMFont::shareFont().videoHistoryFont());
  return button;
}

// The member keeps the button alive, so the returned pointer stays good as long as the screen
// does, also while the button is not in the bar.
kit::Button* PXMLocalVideoViewController::refreshItem() {
  if (!refreshItem_) {
    refreshItem_ = kit::Button::create();
    refreshItem_->setFrame({0, 0, kBarButtonWidth, kBarButtonHeight});
    refreshItem_->setImage(kit::Image::named(kRefreshImage), kit::ControlState::Normal);
    refreshItem_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
    refreshItem_->addTarget(this, &PXMLocalVideoViewController::handleRefreshButtonClick,
                            kit::ControlEvent::TouchUpInside);
  }
  return refreshItem_.get();
}

kit::Button* PXMLocalVideoViewController::editItem() {
  if (!editItem_) {
    editItem_ = textButton(kEditTitle, kOrange);
    editItem_->addTarget(this, &PXMLocalVideoViewController::clickEditBtn,
                         kit::ControlEvent::TouchUpInside);
  }
  return editItem_.get();
}

kit::Button* PXMLocalVideoViewController::allSelItem() {
  if (!allSelItem_) {
    allSelItem_ = textButton(kAllSelTitle, kGrey);
    allSelItem_->setTitleColor(kOrange, kit::ControlState::Selected);
    // Select-all and delete share one handler, clickStateBtn, which tells them apart by this tag.
    allSelItem_->setTag(kAllSelTag);
    allSelItem_->addTarget(this, &PXMLocalVideoViewController::clickStateBtn,
                           kit::ControlEvent::TouchUpInside);
  }
  return allSelItem_.get();
}

kit::Button* PXMLocalVideoViewController::deleteItem() {
  if (!deleteItem_) {
    deleteItem_ = textButton(kDeleteTitle, kGrey);
    deleteItem_->setTitleColor(kOrange, kit::ControlState::Selected);
    deleteItem_->setTag(kDeleteTag);
    deleteItem_->setEnabled(false);
    deleteItem_->addTarget(this, &PXMLocalVideoViewController::clickStateBtn,
                           kit::ControlEvent::TouchUpInside);
  }
  return deleteItem_.get();
}

int PXMLocalVideoViewController::currentPage() const {
  // A strip that is not made yet, or an index other than 1, counts as the folder page.
  return landScapeView_ && landScapeView_->selectedIndex() == 1 ? 1 : 0;
}

void PXMLocalVideoViewController::configNavRight() {
  auto barItem = [](kit::Button* button) {
    return kit::BarButtonItem::withCustomView(
        std::static_pointer_cast<kit::View>(button->shared_from_this()));
  };
  // From the right edge inwards.
  std::vector<std::shared_ptr<kit::BarButtonItem>> items;
  // This test comes before edit mode: the album offers neither marking nor deleting, so it shows
  // refresh alone even while editState_ is still set from the folder page.
  if (currentPage() == 1) {
    items = {barItem(refreshItem())};
  } else if (editState_) {
    // The marks on the videos, not the table's selection: right after a delete the table still
    // selects the rows it showed until it reloads. The delete button is orange exactly while it
    // can be used.
    size_t selected = 0;
    const Videos& videos = dataSources();
    // Each marked file adds 1. With three files of which two are marked, selected is 2: delete is
    // enabled and select-all stays grey. Marking the third gives 3 == 3 and select-all turns
    // orange.
    for (const auto& video : videos) selected += video->isSelected() && !video->isLibrary();
    deleteItem()->setSelected(selected > 0);
    deleteItem()->setEnabled(selected > 0);
    // An empty list needs its own test, because 0 == 0 would show select-all as chosen with
    // nothing to choose.
    allSelItem()->setSelected(!videos.empty() && selected == videos.size());
    items = {barItem(deleteItem()), barItem(allSelItem()), barItem(refreshItem())};
  } else if (!dataSources().empty()) {
    deleteItem()->setSelected(false);
    allSelItem()->setSelected(false);
    items = {barItem(editItem()), barItem(refreshItem())};
  } else {
    items = {barItem(refreshItem())};
  }
  navigationItem().setRightBarButtonItems(std::move(items));
}

// --- Actions ------------------------------------------------------------------------------

void PXMLocalVideoViewController::handleRefreshButtonClick(kit::Button* sender) {
  kit::Button* button = sender ? sender : refreshItem();
  if (kit::ImageView* image = button->imageView()) {
    image->sizeToFit();
    // The animation's blocks share ownership of the image view, so it lives until the turn has
    // ended. The completion puts the transform back to identity, so the next refresh turns from
    // the same start.
    std::shared_ptr<kit::View> spun = image->shared_from_this();
    kit::View::animate(
        kRefreshDuration,
        [spun] { spun->setTransform(kit::AffineTransform::rotation(kRefreshAngle)); },
        [spun](bool) { spun->setTransform(kit::AffineTransform::identity()); });
  }
  loadData();
}

void PXMLocalVideoViewController::clickEditBtn(kit::Button*) {
  // Set before the two refreshes below: configNavRight chooses the buttons by it, and the reloaded
  // cells take their edit state from it.
  editState_ = true;
  tableView()->setAllowsMultipleSelection(true);
  configNavRight();
  folderList_->showVideos();
}

void PXMLocalVideoViewController::clickStateBtn(kit::Button* sender) {
  if (!sender || currentPage() == 1) return;
  if (sender->tag() == kAllSelTag) {
    // The button works as a switch: its current look decides whether all marks are set or all are
    // cleared, and delete follows it.
    const bool all = !sender->isSelected();
    sender->setSelected(all);
    deleteItem()->setSelected(all);
    deleteItem()->setEnabled(all);
    // Marks are written for the whole list, including rows not on screen. The reload that follows
    // selects the visible rows, and the others are selected when they scroll in.
    for (const auto& video : dataSources()) video->setIsSelected(all && !video->isLibrary());
    folderList_->showVideos();
    return;
  }
  if (sender->tag() != kDeleteTag) return;
  deleteItem()->setEnabled(false);
  deleteItem()->setSelected(false);
  if (dataSources().empty()) return;
  Videos doomed;
  Videos kept;
  // Splits the list without changing its order: from A, B, C with B marked, doomed gets B and kept
  // gets A, C.
  for (const auto& video : dataSources())
    (video->isSelected() && !video->isLibrary() ? doomed : kept).push_back(video);
  // The list gives up the entries before their files are removed. What stays is unmarked, so
  // configNavRight counts zero and greys both buttons, and showVideos then brings the table in
  // line with the shorter list.
  folderList_->setVideos(std::move(kept));
  RQLocalVideoManager::deleteLocalFiles(doomed);
  configNavRight();
  folderList_->showVideos();
}

void PXMLocalVideoViewController::backButtonClick() {
  if (!editState_) {
    PXMBaseViewController::backButtonClick();
    return;
  }
  // The first back tap only ends edit mode; the next one leaves the screen. The marks must be
  // cleared before showVideos, because willDisplayCell would select the marked rows again.
  editState_ = false;
  configNavRight();
  for (const auto& video : dataSources()) video->setIsSelected(false);
  folderList_->showVideos();
}

// --- Lists --------------------------------------------------------------------------------

void PXMLocalVideoViewController::updateDeleteItem() {
  // Reads the table's selection, unlike configNavRight, which counts the marks. It is called from
  // the row callbacks, just after the table has taken the tap.
  const bool any = !tableView()->indexPathsForSelectedRows().empty();
  deleteItem()->setEnabled(any);
  deleteItem()->setSelected(any);
}

// --- Paging -------------------------------------------------------------------------------

void PXMLocalVideoViewController::scrollViewDidEndDecelerating(kit::ScrollView* scrollView) {
  if (scrollView == scrollView_.get()) pageDidStop();
}

void PXMLocalVideoViewController::scrollViewDidEndScrollingAnimation(kit::ScrollView* scrollView) {
  if (scrollView == scrollView_.get()) pageDidStop();
}

void PXMLocalVideoViewController::pageDidStop() {
  const double width = scrollView_->bounds().width();
  // Before the first layout the pager has no width, and the division below would have no usable
  // result.
  if (width <= 0) return;
  // With pages 375 wide, an offset of 375 gives page 1 and an offset of 0 gives page 0. The strip
  // is told only when its tab differs, so a scroll that began with a tap on a tab does not select
  // it again.
  const auto page = int64_t(scrollView_->contentOffset().x / width);
  if (page != landScapeView_->selectedIndex()) landScapeView_->selectedItemAtIndex(page);
  configNavRight();
}

// --- Playing ------------------------------------------------------------------------------

void PXMLocalVideoViewController::playFrom(const Videos& list, size_t index) {
  std::vector<std::string> names;
  std::vector<std::string> urls;
  // Names and addresses are filled in step, so the same index means the same video in both. A tap
  // on index 2 of five videos gives entries 2, 3 and 4, with the tapped one first.
  for (size_t i = index; i < list.size(); ++i) {
    urls.push_back(list[i]->videoUrl());
    names.push_back(list[i]->videoName());
  }
  kit::Weak<PXMLocalVideoViewController> weak(this);
  // The blocks carry copies of the names and addresses, because a refresh may replace the list
  // before the choice of device is made. If the screen has gone by then, nothing is presented.
  PXMPlayRoad::playWithChosenDevice(*this, [weak, names, urls] {
    if (PXMLocalVideoViewController* self = weak.get()) self->presentPlayer(names, urls);
  });
}

void PXMLocalVideoViewController::presentPlayer(const std::vector<std::string>& names,
                                                const std::vector<std::string>& urls) {
  auto player = PXMVideoPlayViewController::videoPlayerWithVideoNames(names, urls);
  player->setPlayModel(kPlayModel, false);
  player->setHidesBottomBarWhenPushed(true);
  kit::Weak<PXMLocalVideoViewController> weak(this);
  // The player keeps this block, so it refers to the screen weakly and does not prolong the
  // screen's life.
  player->setDismissCallBackBlock([weak] {
    PXMLocalVideoViewController* self = weak.get();
    if (!self) return;
    self->tableView()->setUserInteractionEnabled(true);
    self->dismissViewController(true);
  });
  presentViewController(player, true, [weak] {
    if (PXMLocalVideoViewController* self = weak.get())
      self->tableView()->setUserInteractionEnabled(true);
  });
}
