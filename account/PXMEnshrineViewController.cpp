/*
 * Shows two favourites pages in a horizontally paging collection view under a two-button segment.
 * A tap on a button scrolls the pager, and scrolling sets the selected button from the offset, so
 * taps and drags end in the same state. The accessors make the views on first use; viewDidLoad
 * forces that, and the layout code then uses the members directly. The page cells report login
 * taps and chosen items through blocks that the controller answers by presenting or pushing a
 * screen. The navigation bar's look is put on when the page appears and taken off when it goes.
 */
#include "account/PXMEnshrineViewController.h"

#include <cmath>
#include <utility>

#include "account/PXMGameCollectionCell.h"
#include "account/PXMLogAndRegViewController.h"
#include "account/PXMVideoColelctionCell.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "util/PXMFont.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "records/PXMCollectionModel.h"

namespace {

const kit::Color kSegmentLine = kit::Color::rgb(221, 221, 221);
const kit::Color kSegmentGrey = kit::Color::rgb(127, 127, 127);
const kit::Color kSegmentOrange = kit::Color::rgb(254, 126, 0);
const kit::Color kEnshrineBarLine = kit::Color::rgb(203, 203, 203);

// The segment: two equal buttons filling its height, a hairline between them (14 points
// shorter than the segment, centred) and one along its bottom.
class EnshrineSegmentView : public kit::View {
 public:
  EnshrineSegmentView(std::shared_ptr<kit::Button> left, std::shared_ptr<kit::Button> right)
      : left_(std::move(left)), right_(std::move(right)) {
    setBackgroundColor(kit::Color::whiteColor());
    middleLine_ = std::make_shared<kit::View>();
    middleLine_->setBackgroundColor(kSegmentLine);
    bottomLine_ = std::make_shared<kit::View>();
    bottomLine_->setBackgroundColor(kSegmentLine);
    addSubview(left_);
    addSubview(right_);
    addSubview(middleLine_);
    addSubview(bottomLine_);
  }
  void layoutSubviews() override {
    kit::View::layoutSubviews();
    const kit::Rect b = bounds();
    const double half = b.width() / 2;
    left_->setFrame({0, 0, half, b.height()});
    // The right button takes what is left of the width rather than a second half, so the two
    // together cover the segment exactly.
    right_->setFrame({half, 0, b.width() - half, b.height()});
    // In a segment 320 wide and 40 high the line starts at x 159.75, half its 0.5 width left of
    // the middle, and runs from y 7 to y 33. The lower bound of 0 keeps the height from going
    // negative while the segment is less than 14 high, as before its first layout.
    middleLine_->setFrame({half - 0.25, 7, 0.5, std::max(0.0, b.height() - 14)});
    bottomLine_->setFrame({0, b.height() - 0.5, b.width(), 0.5});
  }

 private:
  std::shared_ptr<kit::Button> left_, right_;
  std::shared_ptr<kit::View> middleLine_, bottomLine_;
};

}  // namespace

std::shared_ptr<PXMEnshrineViewController> PXMEnshrineViewController::enshrineViewController() {
  return std::make_shared<PXMEnshrineViewController>();
}

void PXMEnshrineViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMEnshrineViewController>(PXMScreenNames::kEnshrine,
                                                          [] { return enshrineViewController(); });
}

PXMEnshrineViewController::PXMEnshrineViewController() = default;

PXMEnshrineViewController::~PXMEnshrineViewController() {
  // The collection view is shared with the view tree and was given this page as data source and
  // delegate, so both are cleared before the page is gone. The member is tested instead of calling
  // collectionView(), which would make a pager just to tear it down.
  if (collectionView_) {
    collectionView_->setDataSource(nullptr);
    collectionView_->setDelegate(nullptr);
  }
}

// --- Views --------------------------------------------------------------------------------------

std::shared_ptr<kit::Button> PXMEnshrineViewController::segmentButton(const char* title, int tag) {
  auto button = kit::Button::create();
  // The tag is the item index of the button's page: topButtonClick scrolls to it and
  // scrollViewDidScroll compares it with the page in view. It must stay in step with the order in
  // cellForItem, 0 for videos and 1 for games.
  button->setTag(tag);
  button->setTitle(title, kit::ControlState::Normal);
  button->layer().cornerRadius = 3;
  button->setClipsToBounds(true);
  button->setBackgroundImage(kit::Image::named(kButtonImageName), kit::ControlState::Normal);
  button->titleLabel()->setFont(PXMFont::shareFont().playAndVideoFont());
  button->setTitleColor(kSegmentGrey, kit::ControlState::Normal);
  button->setTitleColor(kSegmentOrange, kit::ControlState::Selected);
  button->addTarget(this, &PXMEnshrineViewController::topButtonClick,
                    kit::ControlEvent::TouchUpInside);
  return button;
}

kit::Button* PXMEnshrineViewController::videoButton() {
  if (!videoButton_) {
    videoButton_ = segmentButton(kVideoTitle, 0);
    // The pager starts at item 0, so the video button starts selected. topButtonClick flips both
    // buttons and relies on exactly one being selected beforehand.
    videoButton_->setSelected(true);
  }
  return videoButton_.get();
}

kit::Button* PXMEnshrineViewController::gameButton() {
  if (!gameButton_) gameButton_ = segmentButton(kGameTitle, 1);
  return gameButton_.get();
}

kit::View* PXMEnshrineViewController::segment() {
  if (!segment_) {
    // Both accessors are called for their effect: they fill the shared pointers that the segment
    // view takes on the next step.
    videoButton();
    gameButton();
    segment_ = std::make_shared<EnshrineSegmentView>(videoButton_, gameButton_);
  }
  return segment_.get();
}

kit::CollectionViewFlowLayout* PXMEnshrineViewController::flowLayout() {
  // The layout has no maker of its own; it is filled in while the collection view is made, so that
  // has to happen first.
  collectionView();
  return flowLayout_.get();
}

kit::CollectionView* PXMEnshrineViewController::collectionView() {
  if (!collectionView_) {
    // Zero spacing and insets, with items as wide as the pager, put page n at offset n times the
    // width. scrollViewDidScroll divides by the width on that basis, so a gap here would shift its
    // result.
    collectionView_ = PXMFlowGrid{.direction = kit::CollectionViewScrollDirection::Horizontal,
                                  .lineSpacing = 0,
                                  .itemSpacing = 0,
                                  .sectionInset = kit::EdgeInsets{0, 0, 0, 0},
                                  .dataSource = this,
                                  .delegate = this,
                                  .background = kit::Color::rgb(242, 242, 242),
                                  .showsVerticalIndicator = false,
                                  .showsHorizontalIndicator = false,
                                  .bounces = false,
                                  .pagingEnabled = true}
                          .cell<PXMVideoColelctionCell>(PXMVideoColelctionCell::kReuseIdentifier)
                          .cell<PXMGameCollectionCell>(PXMGameCollectionCell::kReuseIdentifier)
                          .make(&flowLayout_);
  }
  return collectionView_.get();
}

// --- Life cycle -----------------------------------------------------------------------------

void PXMEnshrineViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  setTitle(kTitle);
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kTitle));
  // The pager sits under the segment, not under the bar: its insets are its own.
  setAutomaticallyAdjustsScrollViewInsets(false);
  // The accessors return raw pointers while addSubview is given the shared one, so the comma
  // expression runs the accessor first and then yields the filled member.
  view()->addSubview(segment_ ? segment_ : (segment(), segment_));
  view()->addSubview(collectionView_ ? collectionView_ : (collectionView(), collectionView_));
}

void PXMEnshrineViewController::viewDidLayoutSubviews() {
  PXMBaseViewController::viewDidLayoutSubviews();
  const kit::Rect b = view()->bounds();
  // The members are used without a check here, which relies on viewDidLoad having made the
  // segment, the pager and its layout.
  segment_->setFrame({0, kSegmentTop, b.width(), kSegmentHeight});
  const double pagerTop = kSegmentTop + kSegmentHeight;
  // In a view of 320 by 568 the pager starts at x 9, y 104 (64 + 40) and measures 302 by 464. The
  // lower bounds of 0 keep the size valid while the view is still smaller than the margins.
  const kit::Rect pager{kPagerInset, pagerTop, std::max(0.0, b.width() - 2 * kPagerInset),
                        std::max(0.0, b.height() - pagerTop)};
  if (collectionView_->frame() != pager) collectionView_->setFrame(pager);
  const kit::Size item = pager.size;
  // An item is always as large as the pager, so one item fills one page. Frame and item size are
  // set just when they differ, so a layout pass that changes nothing leaves the pager alone.
  if (flowLayout_->itemSize() != item) flowLayout_->setItemSize(item);
}

void PXMEnshrineViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar, kit::Image::named(kNavImageName));
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kEnshrineBarLine);
  }
}

void PXMEnshrineViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(), kEnshrineBarLine);
  collectionViewVisibleCellReloadData();
}

void PXMEnshrineViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    // The bar belongs to the navigation controller and is shared with the other pages of its
    // stack, so the image and line colour set on appearing are removed here; otherwise the next
    // page would inherit them.
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar, nullptr);
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  }
}

void PXMEnshrineViewController::collectionViewVisibleCellReloadData() {
  // The cast to the common base lets video and game pages reload through the same loadData(),
  // which also checks the login again and so switches between the prompt and the list.
  for (auto& cell : collectionView()->visibleCells())
    if (auto* page = dynamic_cast<PXMEnshrineBaseCollectionCell*>(cell.get())) page->loadData();
}

// --- Segment and pager ----------------------------------------------------------------------

void PXMEnshrineViewController::topButtonClick(kit::Button* button) {
  // A tap on the selected button must stop here: the flips below would select the other button
  // while the pager went to this one's page.
  if (!button || button->isSelected()) return;
  videoButton()->setSelected(!videoButton()->isSelected());
  gameButton()->setSelected(!gameButton()->isSelected());
  collectionView()->scrollToItem(kit::IndexPath{0, button->tag()},
                                 kit::CollectionViewScrollPosition::Left, true);
}

void PXMEnshrineViewController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  if (scrollView != collectionView_.get()) return;
  const double width = scrollView->bounds().width();
  // Before the first layout the width is 0 and there is no page to work out; the check also keeps
  // the division below valid.
  if (width <= 0) return;
  // Rounds to the nearest page, with the switch at exactly half. At a width of 302, offset 150
  // gives 0.997 and so page 0, while offset 151 gives 1.0 and so page 1.
  const int index = int(std::floor(scrollView->contentOffset().x / width + 0.5));
  videoButton()->setSelected(videoButton()->tag() == index);
  gameButton()->setSelected(gameButton()->tag() == index);
}

int PXMEnshrineViewController::numberOfItems(kit::CollectionView*, int) {
  return 2;
}

std::shared_ptr<kit::CollectionViewCell> PXMEnshrineViewController::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  // The blocks are stored in cells that this page's collection view holds, so a strong reference
  // would form a cycle. With a weak one, a block called after the page is gone does nothing.
  kit::Weak<PXMEnshrineViewController> weak(this);
  auto login = [weak] {
    if (auto* self = weak.get()) self->presentLogin();
  };
  if (indexPath.item() == 0) {
    auto cell = collectionView->dequeueReusableCell<PXMVideoColelctionCell>(
        PXMVideoColelctionCell::kReuseIdentifier, indexPath);
    // A dequeued cell may have been used before, so its blocks are set on every pass, ahead of its
    // set-up.
    cell->setLoginButtonClickCallBackBlock(login);
    cell->setClickItemBlock([weak](const std::shared_ptr<PXMCollectionModel>& model) {
      if (auto* self = weak.get()) self->pushVideo(model);
    });
    cell->setUpWhenMade();
    return cell;
  }
  auto cell = collectionView->dequeueReusableCell<PXMGameCollectionCell>(
      PXMGameCollectionCell::kReuseIdentifier, indexPath);
  cell->setLoginButtonClickCallBackBlock(login);
  cell->setGameClickCallBack([weak](const std::shared_ptr<PXMCollectionModel>& model) {
    if (auto* self = weak.get()) self->pushGame(model);
  });
  cell->setUpWhenMade();
  return cell;
}

// --- Actions --------------------------------------------------------------------------------

void PXMEnshrineViewController::presentLogin() {
  auto login = PXMLogAndRegViewController::logAndRegVC();
  login->setIsDismiss(true);
  login->setHidesBottomBarWhenPushed(true);
  // The login screen gets a navigation controller of its own, separate from this page's stack.
  // When this page appears again, viewDidAppear reloads the visible cell, which then shows the
  // list if a user is logged in.
  presentViewController(std::make_shared<PXMBaseNavigationController>(login), true);
}

void PXMEnshrineViewController::pushVideo(const std::shared_ptr<PXMCollectionModel>& model) {
  pushDetail(PXMVideoDetailController::videoDetailVCWithEnshrineModel(model));
}

void PXMEnshrineViewController::pushGame(const std::shared_ptr<PXMCollectionModel>& model) {
  pushDetail(PXMGameDetailController::gameDetailControllerWithCollectionModel(model));
}

void PXMEnshrineViewController::pushDetail(std::shared_ptr<kit::ViewController> detail) {
  // A detail page that could not be made is ignored, and so is one made while this page is in no
  // navigation controller.
  if (!detail) return;
  // Set before the push, because the bar's visibility is decided when the page is pushed.
  detail->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController())
    nav->pushViewController(detail, true);
}
