#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/base/PXMBarFade.h"
#include "app/base/PXMBaseControllerProtocol.h"
#include "app/base/PXMBaseViewAndNavController.h"
#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMFlowGrid.h"
#include "app/base/PXMPagedList.h"
#include "kit/core/Error.h"
#include "kit/render/Color.h"
#include "kit/ui/ViewController.h"

namespace kit {
class CollectionView;
class CollectionViewFlowLayout;
class ScrollView;
class TableView;
}  // namespace kit

// The list view of a list page, made from a preset: a table of rows or a grid of tiles, pinned
// to the page's edges (its top `topGap` below the page's top, or below the bar where
// `belowBar`; its bottom `bottomGap` above the page's bottom). The page is its data source and
// delegate.
struct PXMListView {
  enum class Kind { Table, GroupedTable, Grid };

  Kind kind = Kind::Table;
  // Kind::Grid: the grid's layout, look and registrations (PXMFlowGrid's presets).
  PXMFlowGrid grid{};
  // Tables: the background (the table's own when unset).
  std::optional<kit::Color> background{};
  double topGap = 0;
  double bottomGap = 0;
  // Where a first load's shade and no-network view go: unset, over the whole page; set, in a
  // clear area of the page at this frame (below a header that scrolls with the list, say), put
  // on top of the page while it holds them. The area's shade leaves at once, and its retry asks
  // for the first load again as it was asked (loadFirstPage, not a page's own loadData). A page
  // that cannot load (canLoad) shows its no-network view over the whole page all the same.
  std::optional<kit::Rect> statesArea{};
  // The top is `topGap` below the top layout guide (under the bar: a strip of the page's own
  // sits above the list) rather than below the page's top.
  bool belowBar = false;

  // Plain rows without separators or a vertical scroll indicator.
  static PXMListView table();
  // Grouped rows without separators or scroll indicators.
  static PXMListView groupedTable();
  // The grid `grid` describes.
  static PXMListView tiles(PXMFlowGrid grid);
};

// The look a list page gives the navigation bar while it is shown, set as it appears and taken
// back as it goes: a picture under the status bar and the bar (by name, taken out after) and a
// line under the bar (made clear after), or a bar without a background picture of its own, or a
// bar that fades in over the list's header as the list scrolls (PXMBarFade: painted as the page
// appears and from every scroll while it is shown, the status bar's style following it, and
// left as the fade says when the page goes), or a colour under the status bar and the bar
// instead of a picture (`color`, made clear after). Or set so and left on the bar for the page
// shown next: the bar's own background picture in place of the screen base's (`background`),
// and a line set once the page has appeared and set again as it goes (`lineLeftOn`). Nothing
// given: the bar keeps the look the base screen gives it.
struct PXMListBarLook {
  const char* picture = nullptr;
  std::optional<kit::Color> bottomLine{};
  bool bare = false;
  std::optional<kit::Color> color{};
  const char* background = nullptr;
  bool lineLeftOn = false;
  std::optional<PXMBarFade> fade{};
};

// What every list page shares, written once: its list view made from a preset and pinned, the
// bar's look, the first load with what the page asks for together with page 1, paging through
// PXMPagedList, and the shade, no-network (with its retry) and empty states. A list page is its
// cells, its request, its records and what is truly its own.
//
// The first load (loadData(), also the no-network view's retry, and loadFirstPage() for a quiet
// reload or one without the things asked along): the shade covers the page, page 1 is asked
// through the paging together with everything alongFirstPage() gives, and once every answer is
// in the base makes one decision (firstLoadShows): the list, the empty state, or the no-network
// view. A failed page 1 empties the list (its rows are gone from the view too); page 1 with
// records makes the list page on from page 2; an empty page 1 ends the list, or pages on from
// page 2 too where the paging's options say so (emptyFirstPageEnds). A load overtaken by
// a later one decides nothing. The list view is reloaded after the decision and after every
// next page that brought records.
//
// The typed part is PXMListPageController<Record> below. A page on it overrides:
//   - requestPage: its request for page N, answered with its records (a page whose records
//     all come with alongFirstPage stands on PXMOneAnswerListPage instead and asks none);
//   - setUpList: the cells it registers and what else it sets up as its view loads;
//   - optionally: alongFirstPage (the banner, a head record, a permission check: each keeps
//     what it brought, the base waits for them), firstLoadShows (a page that needs more than
//     page 1 to show), makeEmptyView (its empty state), canLoad (a page that has nothing to ask
//     for shows the no-network view), asksPages / loadsMore (a page that asks pages only at
//     times, a list without a footer), showFirstPage / showNextPage (records kept elsewhere than
//     records()), loadsAtOnce (a page that waits, e.g. for a login), firstLoadEnded (what follows
//     the decision, e.g. ending the list after a failure: paging().endList()), showsLoadStates
//     (a hosted page whose container shows the shade for it), fadeHeaderHeight (the header a
//     fading bar fades in over).
// Hosted pages (a pager's page, a cell's list) keep their host's bar: their look is empty.
//
// The shapes of the other list pages fit it so: a category page of the video tab asks its
// banner along, needs banner and posters to show, reloads page 1 alone and quietly for another
// order (loadFirstPage({.shade = false, .along = false})) and looks its category up before its
// first load (its own loadData); the comment list sits below a strip of its own
// (PXMListView::belowBar), leaves its bar look on the bar, shows its table's own empty view for
// a failed or empty page 1 and ends its list, idle until pulled, and reloads quietly after a
// comment, leaving the toast that says it was sent (Load::leavesToast); the watch history is a
// padded grid whose end "啊,没啦!" shows when pulled; the welfare list is a tab's root (below)
// that asks the user's posting bans along.
//
// The base stands on a screen base: PXMBaseViewController for a pushed page,
// PXMBaseViewAndNavController for a list that is a tab's root (PXMListPageController<Record,
// PXMBaseViewAndNavController>), which keeps its bar buttons, or PXMHostedScreen for a page that
// only ever shows inside a container screen and takes neither base's background, back button
// or bar; isLoading() is the screen base's where it has one.
template <class Screen>
class PXMListScreen : public Screen {
 public:
  // What a first load shows once page 1 and everything asked with it are in.
  enum class Shows { List, Empty, Failure };

  // Page 1 of a first load as it came back.
  struct FirstPage {
    // The list is paged: page 1 was asked for (false for a page whose records come otherwise).
    bool asked = false;
    std::optional<kit::Error> error;
    size_t records = 0;
  };

  // Something a first load asks for together with page 1: it keeps what it brought on the page
  // and then calls `done` (on the main thread).
  using Along = std::function<void(std::function<void()> done)>;

  // How a first load goes: behind the shade or quietly, with the things asked along or page 1
  // alone. Its end takes the loading state away (the shade, a toast, a no-network view);
  // `leavesToast`: only where a shade is up, so that a toast shown over a quiet load stays.
  struct Load {
    bool shade = true;
    bool along = true;
    bool leavesToast = false;
  };

  // The screen base is made with `screen`.
  template <class... ScreenArgs>
  PXMListScreen(PXMListView list, PXMListBarLook bar, ScreenArgs&&... screen)
      : Screen(std::forward<ScreenArgs>(screen)...), list_(std::move(list)), bar_(bar) {}
  ~PXMListScreen() override;

  void loadView() override;
  // setUpList, the load-more footer where the list loads more, then the first load where
  // loadsAtOnce().
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // With a fading bar: dark once the bar has faded in past PXMBarFade::kDarkStatusBarRatio,
  // light before.
  kit::StatusBarStyle preferredStatusBarStyle() const override;

  // The first load (the no-network view's retry too).
  void loadData() override { loadFirstPage({}); }
  void loadFirstPage(Load how);

  // The list view (made on first use); tableView() is null for a grid, collectionView() and
  // flowLayout() for a table.
  kit::ScrollView* listView();
  kit::TableView* tableView();
  kit::CollectionView* collectionView();
  kit::CollectionViewFlowLayout* flowLayout();
  // Whether a first load is on its way.
  bool isLoadingFirstPage() const { return loadingFirstPage_; }
  // The area holding the shade and the no-network view (made on first use; null for a page
  // whose states cover it whole).
  kit::View* statesView();

  virtual PXMPaging& paging() = 0;
  virtual const PXMPaging& paging() const = 0;
  // The page the footer asks for next.
  int64_t pageIndex() const { return paging().pageIndex(); }
  // Whether the fading bar has turned the status bar dark.
  bool fadedBarIsDark() const { return fadedBarIsDark_; }

 protected:
  // --- Hooks of the page ---
  // Registers the cells and sets up the page as its view loads (before the first load).
  virtual void setUpList() {}
  // Whether the first load starts as the view loads (a page may wait, e.g. for a login).
  virtual bool loadsAtOnce() const { return true; }
  // Whether the page has what it needs to ask for anything; without, a first load shows the
  // no-network view at once.
  virtual bool canLoad() const { return true; }
  // Whether the records come page by page through requestPage (page 1 with the first load).
  virtual bool asksPages() const { return true; }
  // Whether pulling up at the end of the list loads the next page (the load-more footer).
  virtual bool loadsMore() const { return asksPages(); }
  // What a first load asks for together with page 1.
  virtual std::vector<Along> alongFirstPage() { return {}; }
  // The decision once everything is in: by default the no-network view for a failed page 1,
  // the empty state for an empty one, the list otherwise.
  virtual Shows firstLoadShows(const FirstPage& page) const;
  // The page's empty state, pinned over the page and hidden until shown (none by default).
  virtual std::shared_ptr<kit::View> makeEmptyView() { return nullptr; }
  // Shows the empty state (the list view hidden, the empty view shown; without an empty view the
  // empty list stays) or the list.
  virtual void showEmpty();
  virtual void showList();
  // After a first load's decision and the list's reload.
  virtual void firstLoadEnded(Shows shows) { (void)shows; }
  // Whether a first load shows the loading states on the page: the shade while it is on its way
  // and, at the decision, the end of the loading overlays (the no-network view on failure). A
  // page whose container shows them for it (the pages of a pager loaded together under the
  // container's shade) shows none and leaves the overlays as they are, a toast included.
  virtual bool showsLoadStates() const { return true; }
  // A bar fading over the header (PXMBarFade::distance 0): the header's height; none while the
  // bar should stay as it is when the list scrolls (it appears as over a header without height).
  virtual std::optional<double> fadeHeaderHeight() { return std::nullopt; }
  // Paints the fading bar as the page appears (again, for a page that does so once more).
  void paintFadingBarAsAppearing();

  // The empty view (made on first use; null when the page has none).
  kit::View* emptyView();
  void reloadList();
  // The number of the latest first load, counted from 1: what is asked along with an older one
  // comes back stale (a page checks it before keeping an answer that must not outlive its load).
  uint64_t firstLoadNumber() const { return loads_; }

  // --- The typed part ---
  // Asks for page 1 through the paging and hands back how it came (nothing when overtaken).
  virtual void askFirstPage(std::function<void(FirstPage page)> answered) = 0;
  // Shows the kept records of page 1 (none after a failure).
  virtual void takeFirstPage(bool failed) = 0;

 private:
  void firstLoadIn(const FirstPage& page);
  void setLoadingFirstPage(bool loading);
  // When the bar's look is set.
  enum class BarMoment { WillAppear, DidAppear, WillDisappear };
  void applyBarLook(BarMoment moment);
  // The shade of a first load and its end (the no-network view with `failed`): over the page,
  // or in the states area.
  void showShade();
  void endStates(bool failed);
  // Empties the states area and takes it off the page.
  void takeStatesAreaDown();
  void fadeBarScrolled(double y, bool appearing);

  PXMListView list_;
  PXMListBarLook bar_;
  std::shared_ptr<kit::ScrollView> listView_;
  std::shared_ptr<kit::CollectionViewFlowLayout> flowLayout_;
  std::shared_ptr<kit::View> emptyView_;
  bool emptyViewMade_ = false;
  std::shared_ptr<kit::View> statesView_;
  // First loads started: the answers of an older one decide nothing.
  uint64_t loads_ = 0;
  // How the latest first load goes.
  Load load_{};
  bool loadingFirstPage_ = false;
  // The fading bar: the list's offset observer while the page is shown, the status bar's style.
  int fadeObserver_ = 0;
  bool fadedBarIsDark_ = false;
};

// The screen base of a page shown only inside a container screen (a pager's page): a plain
// view controller with the hooks of the app's screens (loadData, the no-network view's retry),
// whose look and bar are its container's.
class PXMHostedScreen : public kit::ViewController, public PXMBaseControllerProtocol {};

extern template class PXMListScreen<PXMBaseViewController>;
extern template class PXMListScreen<PXMBaseViewAndNavController>;
extern template class PXMListScreen<PXMHostedScreen>;

// The untyped part of a pushed list page.
using PXMListPageBase = PXMListScreen<PXMBaseViewController>;

// A list page whose records are of type Record (on PXMBaseViewAndNavController for a tab's root,
// on PXMHostedScreen for a container's page):
//
//   class RQDeviceListViewController
//       : public PXMListPageController<std::shared_ptr<RQDeviceModel>>,
//         public kit::CollectionViewDataSource, ... {
//     RQDeviceListViewController()
//         : PXMListPageController(PXMListView::tiles(PXMFlowGrid::touchingTiles()),
//                                 {.picture = "white_nav_color", .bottomLine = kLine}) {}
//     void requestPage(int64_t page, Reply reply) override { ... reply(records, error); }
//     void setUpList() override { collectionView()->registerClass<RQDeviceViewCell>(...); }
//   };
template <class Record, class Screen = PXMBaseViewController>
class PXMListPageController : public PXMListScreen<Screen> {
 public:
  using Records = std::vector<Record>;
  using Reply = typename PXMPagedList<Record>::Reply;
  using typename PXMListScreen<Screen>::FirstPage;

  // The screen base is made with `screen` (a tab root's title and tab bar pictures).
  template <class... ScreenArgs>
  explicit PXMListPageController(PXMListView list, PXMListBarLook bar = {},
                                 PXMPaging::Options paging = {}, ScreenArgs&&... screen)
      : PXMListScreen<Screen>(std::move(list), bar, std::forward<ScreenArgs>(screen)...),
        paging_(paging) {
    kit::Weak<PXMListPageController> weak(this);
    paging_.request = [weak](int64_t page, Reply reply) {
      if (auto* self = weak.get()) self->requestPage(page, std::move(reply));
    };
    paging_.append = [weak](Records records, int64_t page) {
      if (auto* self = weak.get()) self->showNextPage(std::move(records), page);
    };
    paging_.afterNextPage = [weak](PXMPaging::Outcome outcome) {
      if (auto* self = weak.get(); self && outcome == PXMPaging::Outcome::Records)
        self->reloadList();
    };
  }

  PXMPagedList<Record>& paging() override { return paging_; }
  const PXMPagedList<Record>& paging() const override { return paging_; }
  // The records shown, page after page.
  const Records& records() const { return records_; }

 protected:
  // Asks the server for page `page` and answers `reply` on the main thread with its records, or
  // with the failure (status 31 ends the list where the paging's options say so). Every paged
  // page says how it asks; a page whose records all come in one answer stands on
  // PXMOneAnswerListPage, which is never asked for a page.
  virtual void requestPage(int64_t page, Reply reply) = 0;
  // Page 1's records become the list (none after a failure).
  virtual void showFirstPage(Records records) { records_ = std::move(records); }
  // A next page's records join the list.
  virtual void showNextPage(Records records, int64_t page) {
    (void)page;
    records_.insert(records_.end(), std::make_move_iterator(records.begin()),
                    std::make_move_iterator(records.end()));
  }

  Records records_;

 private:
  void askFirstPage(std::function<void(FirstPage page)> answered) override {
    kit::Weak<PXMListPageController> weak(this);
    paging_.askFirstPage(
        [weak, answered = std::move(answered)](Records records, std::optional<kit::Error> error) {
          auto* self = weak.get();
          if (!self) return;
          FirstPage page{true, error, error ? 0 : records.size()};
          self->firstPage_ = error ? Records{} : std::move(records);
          answered(std::move(page));
        });
  }
  void takeFirstPage(bool failed) override {
    Records records = failed ? Records{} : std::move(firstPage_);
    firstPage_.clear();
    showFirstPage(std::move(records));
  }

  PXMPagedList<Record> paging_;
  // Page 1's records until the first load decides.
  Records firstPage_;
};

// A list page whose records all come in one answer, asked with the first load
// (alongFirstPage): it asks for no page and has no load-more footer.
template <class Record, class Screen = PXMBaseViewController>
class PXMOneAnswerListPage : public PXMListPageController<Record, Screen> {
 public:
  using Reply = typename PXMListPageController<Record, Screen>::Reply;

  // As PXMListPageController's, without paging options: nothing is paged.
  template <class... ScreenArgs>
  explicit PXMOneAnswerListPage(PXMListView list, PXMListBarLook bar = {},
                                ScreenArgs&&... screen)
      : PXMListPageController<Record, Screen>(std::move(list), bar, {},
                                              std::forward<ScreenArgs>(screen)...) {}

 protected:
  bool asksPages() const final { return false; }

 private:
  void requestPage(int64_t, Reply) final {}
};
