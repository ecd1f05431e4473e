#include "app/base/PXMListPageController.h"

#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/UIView+PXMAnimation.h"
#include "kit/core/Dispatch.h"
#include "kit/render/Image.h"
#include "kit/ui/CollectionView.h"
#include "kit/render/Font.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

PXMListView PXMListView::table() {
  return PXMListView{};
}

PXMListView PXMListView::groupedTable() {
  return PXMListView{.kind = Kind::GroupedTable};
}

PXMListView PXMListView::tiles(PXMFlowGrid grid) {
  return PXMListView{.kind = Kind::Grid, .grid = std::move(grid)};
}

template <class Screen>
PXMListScreen<Screen>::~PXMListScreen() {
  if (fadeObserver_ && listView_) listView_->removeObserver(fadeObserver_);
}

// --- Views -------------------------------------------------------------------------------------

template <class Screen>
kit::ScrollView* PXMListScreen<Screen>::listView() {
  if (listView_) return listView_.get();
  if (list_.kind == PXMListView::Kind::Grid) {
    PXMFlowGrid grid = list_.grid;
    grid.dataSource = dynamic_cast<kit::CollectionViewDataSource*>(this);
    grid.delegate = dynamic_cast<kit::CollectionViewDelegate*>(this);
    grid.constrained = true;
    listView_ = grid.make(&flowLayout_);
    return listView_.get();
  }
  const bool grouped = list_.kind == PXMListView::Kind::GroupedTable;
  auto table = kit::make<kit::TableView>(
      kit::Rect{}, grouped ? kit::TableViewStyle::Grouped : kit::TableViewStyle::Plain);
  table->setDataSource(dynamic_cast<kit::TableViewDataSource*>(this));
  table->setDelegate(dynamic_cast<kit::TableViewDelegate*>(this));
  table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  table->setShowsVerticalScrollIndicator(false);
  if (grouped) table->setShowsHorizontalScrollIndicator(false);
  if (list_.background) table->setBackgroundColor(*list_.background);
  table->setTranslatesAutoresizingMaskIntoConstraints(false);
  listView_ = table;
  return listView_.get();
}

template <class Screen>
kit::TableView* PXMListScreen<Screen>::tableView() {
  return dynamic_cast<kit::TableView*>(listView());
}

template <class Screen>
kit::CollectionView* PXMListScreen<Screen>::collectionView() {
  return dynamic_cast<kit::CollectionView*>(listView());
}

template <class Screen>
kit::CollectionViewFlowLayout* PXMListScreen<Screen>::flowLayout() {
  listView();
  return flowLayout_.get();
}

template <class Screen>
kit::View* PXMListScreen<Screen>::emptyView() {
  if (!emptyViewMade_) {
    emptyViewMade_ = true;
    emptyView_ = makeEmptyView();
    if (emptyView_) {
      emptyView_->setHidden(true);
      emptyView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
  }
  return emptyView_.get();
}

template <class Screen>
void PXMListScreen<Screen>::reloadList() {
  if (kit::TableView* table = tableView()) table->reloadData();
  if (kit::CollectionView* grid = collectionView()) grid->reloadData();
}

template <class Screen>
void PXMListScreen<Screen>::showEmpty() {
  kit::View* empty = emptyView();
  if (!empty) return;
  listView()->setHidden(true);
  empty->setHidden(false);
}

template <class Screen>
void PXMListScreen<Screen>::showList() {
  listView()->setHidden(false);
  if (kit::View* empty = emptyView()) empty->setHidden(true);
}

// --- Life cycle --------------------------------------------------------------------------------

template <class Screen>
void PXMListScreen<Screen>::loadView() {
  Screen::loadView();
  kit::View* root = this->view().get();
  kit::ScrollView* list = listView();
  root->addSubview(listView_);
  // Left, right, top and bottom on the page's; the top `topGap` lower (than the bar's bottom
  // where it sits below the bar), the bottom `bottomGap` higher.
  auto pins = kit::LayoutConstraint::edgesEqual(*list, *root);
  if (list_.belowBar)
    pins[2] = list->topAnchor().constraintEqualToAnchor(this->topLayoutGuide().bottomAnchor(),
                                                        list_.topGap);
  else
    pins[2]->setConstant(list_.topGap);
  pins[3]->setConstant(-list_.bottomGap);
  kit::LayoutConstraint::activate(pins);
  if (kit::View* empty = emptyView()) {
    root->addSubview(emptyView_);
    kit::LayoutConstraint::activate(kit::LayoutConstraint::edgesEqual(*empty, *root));
  }
}

template <class Screen>
void PXMListScreen<Screen>::viewDidLoad() {
  Screen::viewDidLoad();
  setUpList();
  if (loadsMore()) paging().installFooter(*listView());
  if (loadsAtOnce()) loadData();
}

template <class Screen>
void PXMListScreen<Screen>::viewWillAppear(bool animated) {
  Screen::viewWillAppear(animated);
  applyBarLook(BarMoment::WillAppear);
}

template <class Screen>
void PXMListScreen<Screen>::viewDidAppear(bool animated) {
  Screen::viewDidAppear(animated);
  applyBarLook(BarMoment::DidAppear);
}

template <class Screen>
void PXMListScreen<Screen>::viewWillDisappear(bool animated) {
  Screen::viewWillDisappear(animated);
  applyBarLook(BarMoment::WillDisappear);
}

template <class Screen>
kit::StatusBarStyle PXMListScreen<Screen>::preferredStatusBarStyle() const {
  if (!bar_.fade) return Screen::preferredStatusBarStyle();
  return fadedBarIsDark_ ? kit::StatusBarStyle::Default : kit::StatusBarStyle::LightContent;
}

template <class Screen>
void PXMListScreen<Screen>::applyBarLook(BarMoment moment) {
  if (bar_.fade && moment != BarMoment::DidAppear) {
    const bool shown = moment == BarMoment::WillAppear;
    if (shown && !fadeObserver_) {
      kit::Weak<PXMListScreen> weak(this);
      fadeObserver_ =
          listView()->addObserver([weak](kit::ScrollView& list, kit::ScrollViewChange change) {
            if (change != kit::ScrollViewChange::ContentOffset) return;
            if (auto* self = weak.get()) self->fadeBarScrolled(list.contentOffset().y, false);
          });
    } else if (!shown && fadeObserver_) {
      listView()->removeObserver(fadeObserver_);
      fadeObserver_ = 0;
    }
    if (shown)
      paintFadingBarAsAppearing();
    else
      bar_.fade->leave(*this);
  }
  kit::NavigationController* nav = this->navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  if (bar_.bottomLine && bar_.lineLeftOn && moment != BarMoment::WillAppear)
    UINavigationBar_Extension::setEt_bootomLineColor(bar, *bar_.bottomLine);
  if (moment == BarMoment::DidAppear) return;
  const bool shown = moment == BarMoment::WillAppear;
  if (bar_.background && shown) bar.setBackgroundImage(kit::Image::named(bar_.background));
  if (bar_.picture)
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(
        bar, shown ? kit::Image::named(bar_.picture) : nullptr);
  if (bar_.color)
    UINavigationBar_Extension::setEt_statusBarAndNavBarColor(
        bar, shown ? *bar_.color : kit::Color::clear());
  if (bar_.bottomLine && !bar_.lineLeftOn)
    UINavigationBar_Extension::setEt_bootomLineColor(
        bar, shown ? *bar_.bottomLine : kit::Color::clear());
  if (bar_.bare && shown) {
    bar.setBackgroundImage(nullptr, kit::BarMetrics::Default);
    bar.setTranslucent(true);
  }
}

template <class Screen>
void PXMListScreen<Screen>::paintFadingBarAsAppearing() {
  if (!bar_.fade) return;
  const PXMBarFade& fade = *bar_.fade;
  kit::NavigationController* nav = this->navigationController();
  const double y = listView()->contentOffset().y;
  switch (fade.appears) {
    case PXMBarFade::Appears::AsScrolled:
      fadeBarScrolled(y, true);
      break;
    case PXMBarFade::Appears::AtDistance:
      fade.paint(*this, y / fade.appearDistance, true);
      break;
    case PXMBarFade::Appears::ClearAtTop:
      if (nav) {
        kit::NavigationBar& bar = nav->navigationBar();
        UINavigationBar_Extension::setTitleTextColor(bar, kit::Color::whiteColor(),
                                                     kit::Font::systemFont(17));
        UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
        UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::clear());
        UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::clear());
      }
      if (y > 0) fadeBarScrolled(y, false);
      break;
  }
  if (nav && fade.barPicture)
    nav->navigationBar().setBackgroundImage(kit::Image::named(fade.barPicture),
                                            kit::BarMetrics::Default);
}

// The ratio for offset `y` and the status bar's style; as the page appears, a header fade
// without a header paints as over a header without height.
template <class Screen>
void PXMListScreen<Screen>::fadeBarScrolled(double y, bool appearing) {
  const PXMBarFade& fade = *bar_.fade;
  double r = 0;
  if (fade.distance != 0) {
    if (y < fade.start) return;
    r = y / fade.distance;
  } else {
    std::optional<double> header = fadeHeaderHeight();
    if (!header && !appearing) return;
    r = PXMBarFade::ratioOverHeader(y, header.value_or(0));
  }
  fade.paint(*this, r);
  fadedBarIsDark_ = r >= PXMBarFade::kDarkStatusBarRatio;
  this->setNeedsStatusBarAppearanceUpdate();
}

// --- The first load ----------------------------------------------------------------------------

template <class Screen>
void PXMListScreen<Screen>::loadFirstPage(Load how) {
  const uint64_t load = ++loads_;
  load_ = how;
  if (!canLoad()) {
    setLoadingFirstPage(false);
    if (showsLoadStates()) {
      takeStatesAreaDown();
      UIViewController_PXMAnimation::endNetworkingAnimationError(*this, true);
    }
    return;
  }
  setLoadingFirstPage(true);
  if (how.shade && showsLoadStates()) showShade();
  auto group = kit::DispatchGroup::create();
  auto first = std::make_shared<FirstPage>();
  if (asksPages()) {
    group->enter();
    askFirstPage([group, first](FirstPage page) {
      *first = std::move(page);
      group->leave();
    });
  }
  if (how.along)
    for (Along& along : alongFirstPage()) {
      group->enter();
      along([group] { group->leave(); });
    }
  kit::Weak<PXMListScreen> weak(this);
  group->notify([weak, load, first] {
    PXMListScreen* self = weak.get();
    if (self && load == self->loads_) self->firstLoadIn(*first);
  });
}

template <class Screen>
typename PXMListScreen<Screen>::Shows PXMListScreen<Screen>::firstLoadShows(
    const FirstPage& page) const {
  if (!page.asked) return Shows::List;
  if (page.error) return Shows::Failure;
  return page.records == 0 ? Shows::Empty : Shows::List;
}

template <class Screen>
void PXMListScreen<Screen>::firstLoadIn(const FirstPage& page) {
  setLoadingFirstPage(false);
  if (page.asked) {
    takeFirstPage(page.error.has_value());
    const bool empty = !page.error && page.records == 0;
    const bool ends = empty && paging().options().emptyFirstPageEnds;
    // An empty page 1 that does not end the list pages on as one with records does.
    paging().firstPageArrived(!page.error && !ends);
    if (ends) paging().endList();
  }
  const Shows shows = firstLoadShows(page);
  if (showsLoadStates()) {
    // A quiet load that leaves a toast ends the loading overlays only where a shade is up.
    auto shade = UIViewController_PXMAnimation::animation_shadeView(*this);
    if (!load_.leavesToast || (shade && shade->superview())) endStates(shows == Shows::Failure);
  }
  if (shows == Shows::Empty)
    showEmpty();
  else if (shows == Shows::List)
    showList();
  reloadList();
  firstLoadEnded(shows);
}

template <class Screen>
void PXMListScreen<Screen>::setLoadingFirstPage(bool loading) {
  loadingFirstPage_ = loading;
  if constexpr (requires(Screen & screen, bool on) { screen.setLoading(on); })
    Screen::setLoading(loading);
}

// --- The states area ---------------------------------------------------------------------------

template <class Screen>
kit::View* PXMListScreen<Screen>::statesView() {
  if (!statesView_ && list_.statesArea) {
    statesView_ = kit::make<kit::View>(*list_.statesArea);
    statesView_->setBackgroundColor(kit::Color::clear());
  }
  return statesView_.get();
}

template <class Screen>
void PXMListScreen<Screen>::showShade() {
  kit::View* area = statesView();
  if (!area) {
    UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
    return;
  }
  this->view()->addSubview(statesView_);
  UIView_PXMAnimation::showLoadingAnimation(*area);
}

template <class Screen>
void PXMListScreen<Screen>::endStates(bool failed) {
  kit::View* area = statesView();
  if (!area) {
    UIViewController_PXMAnimation::endNetworkingAnimationError(*this, failed);
    return;
  }
  if (!failed) {
    UIView_PXMAnimation::hiddenLoadingAnimationError(*area, false, nullptr);
    takeStatesAreaDown();
    return;
  }
  // Above what the page put over the list since the shade only where the area was not up.
  if (area->superview() != this->view().get()) this->view()->addSubview(statesView_);
  kit::Weak<PXMListScreen> weak(this);
  UIView_PXMAnimation::hiddenLoadingAnimationError(*area, true, [weak] {
    if (PXMListScreen* self = weak.get()) {
      self->takeStatesAreaDown();
      self->loadFirstPage({});
    }
  });
}

template <class Screen>
void PXMListScreen<Screen>::takeStatesAreaDown() {
  if (!statesView_) return;
  UIView_PXMAnimation::removeAllAnimationView(*statesView_);
  statesView_->removeFromSuperview();
}

template class PXMListScreen<PXMBaseViewController>;
template class PXMListScreen<PXMBaseViewAndNavController>;
template class PXMListScreen<PXMHostedScreen>;
