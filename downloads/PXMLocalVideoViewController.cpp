#include "downloads/PXMLocalVideoViewController.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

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
    image_->sizeToFit();
    kit::Size picture = image_->frame().size;
    image_->setFrame({(width - picture.width) / 2, PXMLocalVideoViewController::kEmptyImageTop,
                      picture.width, picture.height});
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

  tableView_ = makeList(kFolderEmptyImage, kFolderEmptyText);
  libraryTableView_ = makeList(kAlbumEmptyImage, kAlbumEmptyText);
  scrollView_->addSubview(tableView_);
  scrollView_->addSubview(libraryTableView_);

  auto item = [](const char* title) {
    auto model = BDWLandScapeViewItemModel::itemModelWithImageName(std::nullopt, title);
    model->setTitleFont(kit::Font::systemFont(kStripFontSize));
    model->setTitleNormalColor(kGrey);
    model->setTitleSelColor(kOrange);
    model->setShowSperaterLine(true);
    return model;
  };
  kit::Weak<PXMLocalVideoViewController> weak(this);
  landScapeView_ = BDWLandScapeView::landScapeViewWithSourcesList(
      {item(kFolderTitle), item(kAlbumTitle)},
      [weak](const BDWLandScapeView::Item&, int64_t index) {
        PXMLocalVideoViewController* self = weak.get();
        if (!self) return;
        self->configNavRight();
        kit::ScrollView& pager = *self->scrollView_;
        const kit::Point target{double(index) * pager.bounds().width(), 0};
        if (pager.contentOffset() != target) pager.setContentOffset(target, true);
      });
  landScapeView_->setBackgroundColor(kit::Color::whiteColor());
  view()->addSubview(landScapeView_);

  // Over the pager's left edge, so that a swipe from the edge goes back instead of paging.
  edgeGuard_ = kit::make<kit::View>();
  edgeGuard_->setBackgroundColor(kit::Color::clear());
  view()->addSubview(edgeGuard_);

  loadData();
}

std::shared_ptr<kit::TableView> PXMLocalVideoViewController::makeList(const char* imageName,
                                                                      const char* text) {
  auto list = kit::make<kit::TableView>();
  list->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMLocalTableViewCell::loadFromNib(identifier);
      },
      kReuseID);
  list->setRowHeight(kRowHeight);
  list->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  list->setTableFooterView(kit::make<kit::View>());
  list->setBackgroundColor(kListBackground);
  list->setBackgroundView(std::make_shared<LocalEmptyView>(imageName, text));
  list->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
  list->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
  return list;
}

void PXMLocalVideoViewController::viewDidLayoutSubviews() {
  PXMBaseViewController::viewDidLayoutSubviews();
  const kit::Rect bounds = view()->bounds();
  const double width = bounds.width();
  const double height = bounds.height();
  const double strip = width * kStripRatio;
  const int page = currentPage();

  scrollView_->setFrame(bounds);
  scrollView_->setContentSize({2 * width, height});
  scrollView_->setContentOffset({page * width, 0});
  const double inset = strip + kBarBottom;
  for (auto [list, x] :
       {std::pair{tableView_.get(), 0.0}, std::pair{libraryTableView_.get(), width}}) {
    list->setFrame({x, 0, width, height});
    if (list->contentInset().top != inset) {
      list->setContentInset({inset, 0, 0, 0});
      list->setContentOffset({0, -inset});
    }
  }
  landScapeView_->setFrame({0, kBarBottom, width, strip});
  edgeGuard_->setFrame({0, kBarBottom, kEdgeGuardWidth, std::max(0.0, height - kBarBottom)});
}

void PXMLocalVideoViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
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
  dataSources_.clear();
  // The rows must not outlive their entries.
  reloadList(*tableView_);

  const int generation = ++loadGeneration_;
  loadingData_ = true;
  kit::Weak<PXMLocalVideoViewController> weak(this);
  auto group = kit::DispatchGroup::create();
  // Both answers are taken over on the main queue; answers of an older load are dropped.
  auto current = [weak, generation]() -> PXMLocalVideoViewController* {
    PXMLocalVideoViewController* self = weak.get();
    return self && self->loadGeneration_ == generation ? self : nullptr;
  };

  group->enter();
  RQLocalVideoManager::loadLocalOpenFinderMedia(
      [current, group](const Videos& videos, const std::optional<kit::Error>& error) {
        kit::dispatchMain([current, group, videos, error] {
          if (PXMLocalVideoViewController* self = current())
            if (!error && !videos.empty()) self->dataSources_ = videos;
          group->leave();
        });
      });
  group->enter();
  RQLocalVideoManager::loadPhotoAlbumMedia(
      [current, group](const Videos& videos, const std::optional<kit::Error>& error) {
        kit::dispatchMain([current, group, videos, error] {
          if (PXMLocalVideoViewController* self = current()) {
            // An error keeps the old list; any answer without one replaces it, also an empty
            // one (the user may have removed every video from the library).
            if (error)
              self->showAlbumError(error->message);
            else
              self->librarySources_ = videos;
          }
          group->leave();
        });
      });
  group->notify([current] {
    PXMLocalVideoViewController* self = current();
    if (!self) return;
    self->loadingData_ = false;
    UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
    self->reloadList(*self->tableView_);
    self->reloadList(*self->libraryTableView_);
    self->configNavRight();
  });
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
  return landScapeView_ && landScapeView_->selectedIndex() == 1 ? 1 : 0;
}

void PXMLocalVideoViewController::configNavRight() {
  auto barItem = [](kit::Button* button) {
    return kit::BarButtonItem::withCustomView(
        std::static_pointer_cast<kit::View>(button->shared_from_this()));
  };
  // From the right edge inwards.
  std::vector<std::shared_ptr<kit::BarButtonItem>> items;
  if (currentPage() == 1) {
    items = {barItem(refreshItem())};
  } else if (editState_) {
    // The marks on the videos, not the table's selection: right after a delete the table still
    // selects the rows it showed until it reloads. The delete button is orange exactly while it
    // can be used.
    size_t selected = 0;
    for (const auto& video : dataSources_) selected += video->isSelected() && !video->isLibrary();
    deleteItem()->setSelected(selected > 0);
    deleteItem()->setEnabled(selected > 0);
    allSelItem()->setSelected(!dataSources_.empty() && selected == dataSources_.size());
    items = {barItem(deleteItem()), barItem(allSelItem()), barItem(refreshItem())};
  } else if (!dataSources_.empty()) {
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
    std::shared_ptr<kit::View> spun = image->shared_from_this();
    kit::View::animate(
        kRefreshDuration,
        [spun] { spun->setTransform(kit::AffineTransform::rotation(kRefreshAngle)); },
        [spun](bool) { spun->setTransform(kit::AffineTransform::identity()); });
  }
  loadData();
}

void PXMLocalVideoViewController::clickEditBtn(kit::Button*) {
  editState_ = true;
  tableView_->setAllowsMultipleSelection(true);
  configNavRight();
  reloadList(*tableView_);
}

void PXMLocalVideoViewController::clickStateBtn(kit::Button* sender) {
  if (!sender || currentPage() == 1) return;
  if (sender->tag() == kAllSelTag) {
    const bool all = !sender->isSelected();
    sender->setSelected(all);
    deleteItem()->setSelected(all);
    deleteItem()->setEnabled(all);
    for (const auto& video : dataSources_) video->setIsSelected(all && !video->isLibrary());
    reloadList(*tableView_);
    return;
  }
  if (sender->tag() != kDeleteTag) return;
  deleteItem()->setEnabled(false);
  deleteItem()->setSelected(false);
  if (dataSources_.empty()) return;
  Videos doomed;
  Videos kept;
  for (const auto& video : dataSources_)
    (video->isSelected() && !video->isLibrary() ? doomed : kept).push_back(video);
  dataSources_ = std::move(kept);
  RQLocalVideoManager::deleteLocalFiles(doomed);
  configNavRight();
  reloadList(*tableView_);
}

void PXMLocalVideoViewController::backButtonClick() {
  if (!editState_) {
    PXMBaseViewController::backButtonClick();
    return;
  }
  editState_ = false;
  configNavRight();
  for (const auto& video : dataSources_) video->setIsSelected(false);
  reloadList(*tableView_);
}

// --- Lists --------------------------------------------------------------------------------

void PXMLocalVideoViewController::reloadList(kit::TableView& list) {
  // The empty picture says there is nothing: it shows only behind an empty list.
  const bool empty = (&list == libraryTableView_.get() ? librarySources_ : dataSources_).empty();
  if (kit::View* background = list.backgroundView()) background->setHidden(!empty);
  list.reloadData();
}

int PXMLocalVideoViewController::numberOfRows(kit::TableView* tableView, int) {
  return int(tableView == libraryTableView_.get() ? librarySources_.size() : dataSources_.size());
}

std::shared_ptr<kit::TableViewCell> PXMLocalVideoViewController::cellForRow(
    kit::TableView* tableView, kit::IndexPath indexPath) {
  auto cell = tableView->dequeueReusableCell<PXMLocalTableViewCell>(kReuseID, indexPath);
  if (cell) cell->setEditState(tableView == tableView_.get() && editState_);
  return cell;
}

double PXMLocalVideoViewController::heightForRow(kit::TableView*, kit::IndexPath) {
  return kRowHeight;
}

void PXMLocalVideoViewController::willDisplayCell(kit::TableView* tableView,
                                                  kit::TableViewCell* cell,
                                                  kit::IndexPath indexPath) {
  const Videos& list = tableView == libraryTableView_.get() ? librarySources_ : dataSources_;
  if (indexPath.row < 0 || size_t(indexPath.row) >= list.size()) return;
  const auto& video = list[size_t(indexPath.row)];
  if (auto* row = dynamic_cast<PXMLocalTableViewCell*>(cell)) row->setFileModel(video);
  if (tableView == tableView_.get() && video->isSelected())
    tableView->selectRow(indexPath, false, kit::TableViewScrollPosition::None);
}

void PXMLocalVideoViewController::updateDeleteItem() {
  const bool any = !tableView_->indexPathsForSelectedRows().empty();
  deleteItem()->setEnabled(any);
  deleteItem()->setSelected(any);
}

void PXMLocalVideoViewController::didSelectRow(kit::TableView* tableView,
                                               kit::IndexPath indexPath) {
  const bool folder = tableView == tableView_.get();
  const Videos& list = folder ? dataSources_ : librarySources_;
  if (indexPath.row < 0 || size_t(indexPath.row) >= list.size()) return;
  if (folder && editState_) {
    const auto& video = list[size_t(indexPath.row)];
    if (video->isLibrary()) {
      video->setIsSelected(false);
      tableView->deselectRow(indexPath, false);
    } else {
      video->setIsSelected(!video->isSelected());
    }
    updateDeleteItem();
    return;
  }
  // A played row does not stay selected: with several selections allowed (after edit mode)
  // the next tap on it would only deselect it.
  tableView->deselectRow(indexPath, false);
  playFrom(list, size_t(indexPath.row));
}

void PXMLocalVideoViewController::didDeselectRow(kit::TableView* tableView,
                                                 kit::IndexPath indexPath) {
  if (tableView != tableView_.get() || !editState_) return;
  if (indexPath.row < 0 || size_t(indexPath.row) >= dataSources_.size()) return;
  const auto& video = dataSources_[size_t(indexPath.row)];
  video->setIsSelected(video->isLibrary() ? false : !video->isSelected());
  allSelItem()->setSelected(false);
  updateDeleteItem();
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
  if (width <= 0) return;
  const auto page = int64_t(scrollView_->contentOffset().x / width);
  if (page != landScapeView_->selectedIndex()) landScapeView_->selectedItemAtIndex(page);
  configNavRight();
}

// --- Playing ------------------------------------------------------------------------------

void PXMLocalVideoViewController::playFrom(const Videos& list, size_t index) {
  std::vector<std::string> names;
  std::vector<std::string> urls;
  for (size_t i = index; i < list.size(); ++i) {
    urls.push_back(list[i]->videoUrl());
    names.push_back(list[i]->videoName());
  }
  kit::Weak<PXMLocalVideoViewController> weak(this);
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
  player->setDismissCallBackBlock([weak] {
    PXMLocalVideoViewController* self = weak.get();
    if (!self) return;
    self->tableView_->setUserInteractionEnabled(true);
    self->dismissViewController(true);
  });
  presentViewController(player, true, [weak] {
    if (PXMLocalVideoViewController* self = weak.get())
      self->tableView_->setUserInteractionEnabled(true);
  });
}
