// The list-page base: the first load with what is asked along and its one decision (the list,
// the empty state or the no-network view, and what the paging does after page 1), a load
// overtaken by a later one, the retry, a page with nothing to ask for, the bar's look, and the
// states held in an area of the page.

#include "app/base/PXMListPageController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/feedback/LoadingClass.h"
#include "app/feedback/PXMNoNetworkView.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "app/feedback/UIView+PXMAnimation.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/widgets/RefreshFooter.h"
#include "tests/app/base/PagedReplies.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::RefreshState;
using Shows = PXMListPageBase::Shows;

// What the server and the page's other request (a banner) answer, held until the test answers.
struct Server {
  std::vector<int64_t> asked;
  std::vector<PXMListPageController<int>::Reply> pages;
  // The banner requests on their way: each is answered with whether it brought the banner.
  std::vector<std::function<void(bool brought)>> banners;
  int bannerAsks = 0;
};

// A page of numbered rows, with a banner asked along with page 1 when `withBanner`: without the
// banner the page shows the no-network view.
class Numbers : public PXMListPageController<int>,
                public kit::TableViewDataSource,
                public kit::TableViewDelegate {
 public:
  static constexpr const char* kEmptyText = "还没有记录";
  static constexpr const char* kPicture = "white_nav_color";
  static const kit::Color& line() {
    static const kit::Color color = kit::Color::rgb(203, 203, 203);
    return color;
  }

  Numbers(Server& server, bool withBanner, PXMPaging::Options paging = {})
      : PXMListPageController(PXMListView::table(), {.picture = kPicture, .bottomLine = line()},
                              paging),
        server_(server),
        withBanner_(withBanner) {}

  bool hasTopic = true;
  bool bannerIn = false;
  std::vector<Shows> decisions;

  int numberOfRows(kit::TableView*, int) override { return int(records().size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath ip) override {
    return table->dequeueReusableCell("row", ip);
  }

 protected:
  void setUpList() override {
    tableView()->registerClass(
        [](const std::string& id) {
          return kit::make<kit::TableViewCell>(kit::TableViewCellStyle::Default, id);
        },
        "row");
  }
  bool canLoad() const override { return hasTopic; }
  void requestPage(int64_t page, Reply reply) override {
    server_.asked.push_back(page);
    server_.pages.push_back(std::move(reply));
  }
  std::vector<Along> alongFirstPage() override {
    if (!withBanner_) return {};
    bannerIn = false;
    kit::Weak<Numbers> weak(this);
    return {[weak, this](std::function<void()> done) {
      ++server_.bannerAsks;
      server_.banners.push_back([weak, done](bool brought) {
        if (auto* self = weak.get()) self->bannerIn = brought;
        done();
      });
    }};
  }
  Shows firstLoadShows(const FirstPage& page) const override {
    if (withBanner_ && !bannerIn) return Shows::Failure;
    return PXMListPageController::firstLoadShows(page);
  }
  std::shared_ptr<kit::View> makeEmptyView() override {
    auto empty = kit::make<kit::Label>();
    empty->setText(kEmptyText);
    return empty;
  }
  void firstLoadEnded(Shows shows) override { decisions.push_back(shows); }

 private:
  Server& server_;
  bool withBanner_;
};

using Page = paged_test::PageReply;

class PXMListPageControllerTest : public test_support::FeatureScreenTest {
 protected:
  Numbers& open(bool withBanner, PXMPaging::Options paging = {}) {
    page_ = kit::make<Numbers>(server_, withBanner, paging);
    push(page_);
    return *page_;
  }
  // Answers the oldest page 1 or next page on its way.
  void answerPage(Page reply) {
    ASSERT_FALSE(server_.pages.empty());
    auto next = std::move(server_.pages.front());
    server_.pages.erase(server_.pages.begin());
    paged_test::answerPage(next, reply, int(page_->records().size()) + 1);
    driver().pump();
  }
  void answerBanner(bool brought = true) {
    ASSERT_FALSE(server_.banners.empty());
    auto next = std::move(server_.banners.front());
    server_.banners.erase(server_.banners.begin());
    next(brought);
    driver().pump();
  }
  void popToFirst() {
    navigation_->popToViewController(first_.get(), false);
    driver().pump();
  }
  // Lets the shade's and the no-network view's fades end.
  void settle() { driver().advance(1); }

  bool shadeShown() {
    auto shade = UIViewController_PXMAnimation::animation_shadeView(*page_);
    return shade && shade->superview();
  }
  bool noNetworkShown() {
    auto noNetwork = UIViewController_PXMAnimation::animation_noNetView(*page_);
    return noNetwork && noNetwork->superview();
  }
  bool emptyShown() {
    return driver().containsText(Numbers::kEmptyText) && page_->tableView()->isHidden();
  }
  RefreshState footerState() { return page_->tableView()->refreshFooter()->state(); }

  Server server_;
  std::shared_ptr<Numbers> page_;
};

// Page 1 and the banner asked together: nothing is decided until both are in, then the one
// decision shows the list, the empty state or the no-network view, and the paging follows page
// 1 (pages on from page 2, ended by an empty page unless the options say it does not end the
// list, unchanged by a failure).
TEST_F(PXMListPageControllerTest, TheFirstLoadDecidesOnceEverythingIsIn) {
  struct Case {
    const char* name;
    Page page;
    bool banner;
    Shows shows;
    size_t rows;
    RefreshState footer;
    int64_t pageIndex;
    bool emptyFirstPageEnds = true;
  };
  const Case cases[] = {
      {"records and banner", Page::Records, true, Shows::List, 3, RefreshState::Idle, 2},
      {"empty page and banner", Page::Empty, true, Shows::Empty, 0, RefreshState::NoMoreData, 1},
      {"empty page that does not end the list", Page::Empty, true, Shows::Empty, 0,
       RefreshState::Idle, 2, false},
      {"failed page", Page::Failed, true, Shows::Failure, 0, RefreshState::Idle, 1},
      {"failed page, empty pages not ending the list", Page::Failed, true, Shows::Failure, 0,
       RefreshState::Idle, 1, false},
      {"records without banner", Page::Records, false, Shows::Failure, 3, RefreshState::Idle, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_ = {};
    Numbers& page = open(true, {.emptyFirstPageEnds = c.emptyFirstPageEnds});
    EXPECT_EQ(server_.asked, std::vector<int64_t>{1});
    EXPECT_EQ(server_.bannerAsks, 1);
    EXPECT_TRUE(shadeShown());
    EXPECT_TRUE(page.isLoading());
    answerPage(c.page);
    settle();
    EXPECT_TRUE(shadeShown()) << "the banner is still on its way";
    EXPECT_TRUE(page.decisions.empty());
    answerBanner(c.banner);
    settle();
    EXPECT_EQ(page.decisions, std::vector<Shows>{c.shows});
    EXPECT_FALSE(page.isLoading());
    EXPECT_FALSE(shadeShown());
    EXPECT_EQ(noNetworkShown(), c.shows == Shows::Failure);
    EXPECT_EQ(emptyShown(), c.shows == Shows::Empty);
    EXPECT_EQ(page.records().size(), c.rows);
    EXPECT_EQ(page.tableView()->numberOfRows(0), int(c.rows));
    EXPECT_EQ(footerState(), c.footer);
    EXPECT_EQ(page.pageIndex(), c.pageIndex);
    popToFirst();
  }
}

// A load asked again before the first one decided: the first one's answers decide nothing, the
// page shows what the later one brought, once.
TEST_F(PXMListPageControllerTest, ALoadOvertakenByALaterOneDecidesNothing) {
  Numbers& page = open(true);
  answerBanner();
  page.loadData();
  ASSERT_EQ(server_.asked, (std::vector<int64_t>{1, 1}));
  answerPage(Page::Records);  // the first load's page 1
  answerBanner();
  settle();
  EXPECT_TRUE(page.decisions.empty());
  EXPECT_TRUE(shadeShown());
  answerPage(Page::Empty);
  settle();
  EXPECT_EQ(page.decisions, std::vector<Shows>{Shows::Empty});
  EXPECT_TRUE(page.records().empty());
  EXPECT_TRUE(emptyShown());
}

// A failed page 1 empties the list; the no-network view's retry loads page 1 and the banner again
// and shows the list, which then pages on from page 2.
TEST_F(PXMListPageControllerTest, AFailureEmptiesTheListAndTheRetryLoadsAgain) {
  Numbers& page = open(false);
  answerPage(Page::Records);
  settle();
  ASSERT_EQ(page.records().size(), 3u);
  page.loadData();
  answerPage(Page::Failed);
  settle();
  ASSERT_TRUE(noNetworkShown());
  EXPECT_TRUE(page.records().empty());
  EXPECT_EQ(page.tableView()->numberOfRows(0), 0) << "the rows are gone from the table too";

  auto noNetwork = UIViewController_PXMAnimation::animation_noNetView(page);
  ASSERT_TRUE(driver().tap(noNetwork->refreshButton()));
  driver().pump();
  EXPECT_TRUE(shadeShown());
  answerPage(Page::Records);
  settle();
  EXPECT_FALSE(noNetworkShown());
  EXPECT_EQ(page.records().size(), 3u);
  EXPECT_EQ(server_.asked, (std::vector<int64_t>{1, 1, 1}));
  page.tableView()->refreshFooter()->beginRefreshing();
  EXPECT_TRUE(driver().runUntil([&] {
    driver().advance(1.0 / 60);
    return server_.asked.size() == 4;
  }));
  EXPECT_EQ(server_.asked.back(), 2);
  answerPage(Page::Records);
  settle();
  EXPECT_EQ(page.records().size(), 6u);
  EXPECT_EQ(page.tableView()->numberOfRows(0), 6);
}

// A page without what it needs to ask shows the no-network view at once and asks nothing, nor
// does its retry.
TEST_F(PXMListPageControllerTest, APageWithNothingToAskForShowsTheNoNetworkView) {
  page_ = kit::make<Numbers>(server_, true);
  page_->hasTopic = false;
  push(page_);
  EXPECT_TRUE(noNetworkShown());
  EXPECT_FALSE(shadeShown());
  auto noNetwork = UIViewController_PXMAnimation::animation_noNetView(*page_);
  ASSERT_TRUE(driver().tap(noNetwork->refreshButton()));
  settle();
  EXPECT_TRUE(noNetworkShown());
  EXPECT_TRUE(server_.asked.empty());
  EXPECT_EQ(server_.bannerAsks, 0);
  EXPECT_TRUE(page_->decisions.empty());
}

// A list whose records all come in one answer asked along: no page is asked for, no footer goes
// under the list, and the page's own decision shows the list or the no-network view. Only the
// latest load's answer is kept.
class AlongNumbers : public PXMOneAnswerListPage<int>, public kit::TableViewDataSource {
 public:
  explicit AlongNumbers(Server& server, PXMListBarLook bar = {})
      : PXMOneAnswerListPage(PXMListView::table(), bar), server_(server) {}
  int numberOfRows(kit::TableView*, int) override { return int(records().size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*, kit::IndexPath) override {
    return kit::make<kit::TableViewCell>(kit::TableViewCellStyle::Default, "row");
  }
  std::vector<Shows> decisions;

 protected:
  std::vector<Along> alongFirstPage() override {
    kit::Weak<AlongNumbers> weak(this);
    const uint64_t load = firstLoadNumber();
    return {[weak, load, this](std::function<void()> done) {
      ++server_.bannerAsks;
      server_.banners.push_back([weak, load, done](bool brought) {
        if (auto* self = weak.get(); self && self->firstLoadNumber() == load)
          self->records_ = brought ? Records{1, 2} : Records{};
        done();
      });
    }};
  }
  Shows firstLoadShows(const FirstPage&) const override {
    return records_.empty() ? Shows::Failure : Shows::List;
  }
  void firstLoadEnded(Shows shows) override { decisions.push_back(shows); }

 private:
  Server& server_;
};

// A paged page has to say how it asks for a page: one that does not cannot be made.
class ForgetsItsRequest : public PXMListPageController<int> {
 public:
  ForgetsItsRequest() : PXMListPageController(PXMListView::table()) {}
};
static_assert(std::is_abstract_v<ForgetsItsRequest>);
static_assert(!std::is_abstract_v<AlongNumbers>);

TEST_F(PXMListPageControllerTest, AListOfOneAnswerAskedAlongAsksNoPage) {
  for (bool brought : {true, false}) {
    SCOPED_TRACE(brought ? "brought" : "failed");
    server_ = {};
    auto page = kit::make<AlongNumbers>(server_);
    push(page);
    EXPECT_TRUE(server_.asked.empty());
    EXPECT_EQ(server_.bannerAsks, 1);
    EXPECT_EQ(page->tableView()->refreshFooter(), nullptr);
    EXPECT_TRUE(page->isLoadingFirstPage());
    answerBanner(brought);
    settle();
    EXPECT_FALSE(page->isLoadingFirstPage());
    EXPECT_EQ(page->tableView()->numberOfRows(0), brought ? 2 : 0);
    auto noNetwork = UIViewController_PXMAnimation::animation_noNetView(*page);
    EXPECT_EQ(noNetwork && noNetwork->superview(), !brought);
    EXPECT_TRUE(server_.asked.empty());
    popToFirst();
  }
}

// The bar's look is the page's while it is shown and is taken back when another page comes.
TEST_F(PXMListPageControllerTest, TheBarLookIsSetOnAppearAndTakenBackOnDisappear) {
  Numbers& page = open(false);
  kit::NavigationBar& bar = page.navigationController()->navigationBar();
  EXPECT_NE(UINavigationBar_Extension::et_statusBarAndNavBarImage(bar), nullptr);
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), Numbers::line());
  push(std::make_shared<PXMBaseViewController>());
  EXPECT_EQ(UINavigationBar_Extension::et_statusBarAndNavBarImage(bar), nullptr);
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), kit::Color::clear());
  navigation_->popToViewController(page_.get(), false);
  driver().pump();
  EXPECT_NE(UINavigationBar_Extension::et_statusBarAndNavBarImage(bar), nullptr);
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), Numbers::line());
}

// A list of numbered rows on another screen base: a tab's root (PXMBaseViewAndNavController) or
// a page shown inside a container (PXMHostedScreen); `screen` goes to the screen base.
template <class Screen>
class ScreenNumbers : public PXMListPageController<int, Screen>,
                      public kit::TableViewDataSource,
                      public kit::TableViewDelegate {
 public:
  using Reply = typename PXMListPageController<int, Screen>::Reply;

  template <class... ScreenArgs>
  explicit ScreenNumbers(Server& server, ScreenArgs&&... screen)
      : PXMListPageController<int, Screen>(PXMListView::table(), {}, {},
                                           std::forward<ScreenArgs>(screen)...),
        server_(server) {}
  int numberOfRows(kit::TableView*, int) override { return int(this->records().size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*, kit::IndexPath) override {
    return kit::make<kit::TableViewCell>(kit::TableViewCellStyle::Default, "row");
  }

 protected:
  void requestPage(int64_t page, Reply reply) override {
    server_.asked.push_back(page);
    server_.pages.push_back(std::move(reply));
  }

 private:
  Server& server_;
};

// A list at a tab's root stands on the tab-root screen base, made with its tab bar item, with the
// same first load and paging.
class TabNumbers : public ScreenNumbers<PXMBaseViewAndNavController> {
 public:
  static constexpr const char* kTitle = "数字";
  static constexpr const char* kImage = "sepcial_unselected";
  static constexpr const char* kSelectedImage = "tab_selected_sel";

  explicit TabNumbers(Server& server)
      : ScreenNumbers(server, kTitle, kImage, kSelectedImage) {}
};

TEST_F(PXMListPageControllerTest, ATabRootListIsMadeWithItsTabItem) {
  auto tab = kit::make<TabNumbers>(server_);
  const kit::TabBarItem& item = tab->tabBarItem();
  EXPECT_EQ(item.title(), TabNumbers::kTitle);
  EXPECT_NE(item.image(), nullptr);
  EXPECT_NE(item.selectedImage(), nullptr);
  EXPECT_NE(item.image(), item.selectedImage());
}

TEST_F(PXMListPageControllerTest, ATabRootListLoadsAsAPushedOneDoes) {
  auto tab = kit::make<TabNumbers>(server_);
  EXPECT_EQ(tab->tabBarItem().title(), TabNumbers::kTitle);
  ASSERT_NE(tab->tabBarItem().image(), nullptr);
  EXPECT_EQ(tab->tabBarItem().image(), kit::Image::named(TabNumbers::kImage));
  EXPECT_EQ(tab->tabBarItem().selectedImage(), kit::Image::named(TabNumbers::kSelectedImage));
  show(std::make_shared<PXMBaseNavigationController>(tab));
  driver().pump();
  ASSERT_EQ(server_.asked, std::vector<int64_t>{1});
  EXPECT_TRUE(tab->isLoadingFirstPage());
  server_.pages.front()({1, 2, 3}, std::nullopt);
  server_.pages.clear();
  driver().pump();
  settle();
  EXPECT_FALSE(tab->isLoadingFirstPage());
  EXPECT_EQ(tab->tableView()->numberOfRows(0), 3);
  EXPECT_EQ(tab->pageIndex(), 2);
  EXPECT_EQ(tab->tableView()->refreshFooter()->state(), RefreshState::Idle);
  EXPECT_FALSE(UIViewController_PXMAnimation::animation_shadeView(*tab)->superview());
}

// A list shown inside a container screen stands on the plain hosted screen: the same first load,
// and none of the screen bases' look (their grey background, their back button).
using HostedNumbers = ScreenNumbers<PXMHostedScreen>;

TEST_F(PXMListPageControllerTest, AHostedListLoadsAsAPushedOneDoesWithoutTheScreenLook) {
  auto host = std::make_shared<kit::ViewController>();
  auto hosted = kit::make<HostedNumbers>(server_);
  push(host);
  host->addChildViewController(hosted);
  host->view()->addSubview(hosted->view());
  hosted->didMoveToParentViewController(host.get());
  driver().pump();
  ASSERT_EQ(server_.asked, std::vector<int64_t>{1});
  EXPECT_TRUE(hosted->isLoadingFirstPage());
  EXPECT_TRUE(UIViewController_PXMAnimation::animation_shadeView(*hosted)->superview());
  server_.pages.front()({}, std::nullopt);
  server_.pages.clear();
  driver().pump();
  settle();
  EXPECT_FALSE(hosted->isLoadingFirstPage());
  EXPECT_EQ(hosted->tableView()->refreshFooter()->state(), RefreshState::NoMoreData);
  EXPECT_NE(hosted->view()->backgroundColor(), std::optional(kit::Color::rgb(239, 239, 239)));
  EXPECT_EQ(hosted->navigationItem().leftBarButtonItem(), nullptr);
}

// A list whose shade and no-network view go in an area below its header (statesArea) rather than
// over the whole page.
class AreaNumbers : public PXMListPageController<int>, public kit::TableViewDataSource {
 public:
  static constexpr kit::Rect kArea{0, 120, 320, 300};

  explicit AreaNumbers(Server& server)
      : PXMListPageController([] {
          PXMListView list = PXMListView::table();
          list.statesArea = kArea;
          return list;
        }()),
        server_(server) {}

  bool hasTopic = true;
  // The page's own loadData calls (a retry asks again without them).
  int ownLoads = 0;

  void loadData() override {
    ++ownLoads;
    PXMListPageController::loadData();
  }
  int numberOfRows(kit::TableView*, int) override { return int(records().size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*, kit::IndexPath) override {
    return kit::make<kit::TableViewCell>(kit::TableViewCellStyle::Default, "row");
  }

 protected:
  bool canLoad() const override { return hasTopic; }
  void requestPage(int64_t page, Reply reply) override {
    server_.asked.push_back(page);
    server_.pages.push_back(std::move(reply));
  }

 private:
  Server& server_;
};

// The shade and the no-network view stay in the area, which is on the page only while it holds
// them; a view the page put over the list during the load stays above the failure; the retry
// asks for page 1 again (not through the page's loadData) and the list then shows. A page that
// cannot load still shows its no-network view over the whole page.
TEST_F(PXMListPageControllerTest, TheStatesAreaHoldsTheShadeAndTheNoNetworkView) {
  auto page = kit::make<AreaNumbers>(server_);
  push(page);
  kit::View* area = page->statesView();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->frame(), AreaNumbers::kArea);
  auto areaShade = [&] {
    auto shade = UIView_PXMAnimation::animation_shadeView(*area);
    return shade && shade->superview() == area;
  };
  auto areaNoNetwork = [&] { return UIView_PXMAnimation::animation_noNetworkView(*area); };
  auto pageNoNetwork = [&] {
    auto view = UIViewController_PXMAnimation::animation_noNetView(*page);
    return view && view->superview();
  };
  ASSERT_EQ(server_.asked, std::vector<int64_t>{1});
  EXPECT_EQ(area->superview(), page->view().get());
  EXPECT_TRUE(areaShade());
  EXPECT_EQ(UIViewController_PXMAnimation::animation_shadeView(*page), nullptr);

  auto cover = kit::make<kit::View>(kit::Rect{0, 100, 320, 40});
  page->view()->addSubview(cover);
  paged_test::answerPage(server_.pages.back(), Page::Failed, 1);
  driver().pump();
  settle();
  ASSERT_NE(areaNoNetwork(), nullptr);
  EXPECT_EQ(areaNoNetwork()->superview(), area);
  EXPECT_FALSE(areaShade());
  EXPECT_FALSE(pageNoNetwork());
  const auto& subviews = page->view()->subviews();
  const auto at = [&](const kit::View* view) {
    return std::find_if(subviews.begin(), subviews.end(),
                        [view](const auto& shown) { return shown.get() == view; });
  };
  EXPECT_LT(at(area), at(cover.get())) << "the area stays under what was put over it";

  ASSERT_TRUE(driver().tap(areaNoNetwork()->refreshButton()));
  driver().pump();
  EXPECT_EQ(server_.asked, (std::vector<int64_t>{1, 1}));
  EXPECT_EQ(page->ownLoads, 1) << "the retry asks again as the failed load asked";
  EXPECT_EQ(areaNoNetwork(), nullptr);
  EXPECT_TRUE(areaShade());
  paged_test::answerPage(server_.pages.back(), Page::Records, 1);
  driver().pump();
  settle();
  EXPECT_EQ(area->superview(), nullptr);
  EXPECT_FALSE(areaShade());
  EXPECT_EQ(page->tableView()->numberOfRows(0), 3);
  EXPECT_EQ(page->pageIndex(), 2);

  page->hasTopic = false;
  page->loadData();
  settle();
  EXPECT_TRUE(pageNoNetwork());
  EXPECT_EQ(area->superview(), nullptr);
}

// A list whose loading states its container shows: it shows neither the shade nor the no-network
// view, and the overlays shown stay as they were.
class QuietNumbers : public AlongNumbers {
 public:
  using AlongNumbers::AlongNumbers;

 protected:
  bool showsLoadStates() const override { return false; }
};

// Even a failure shows no no-network view: the toast shown during the load stays.
TEST_F(PXMListPageControllerTest, AListWithoutLoadStatesShowsNoShadeAndLeavesTheOverlays) {
  auto page = kit::make<QuietNumbers>(server_);
  push(page);
  EXPECT_TRUE(page->isLoadingFirstPage());
  EXPECT_EQ(UIViewController_PXMAnimation::animation_shadeView(*page), nullptr);
  LoadingClass::shared().showContent("已暂停", 5, page->view().get());
  ASSERT_NE(LoadingClass::shared().HUD(), nullptr);
  answerBanner(false);
  settle();
  EXPECT_EQ(page->decisions, std::vector<Shows>{Shows::Failure});
  EXPECT_FALSE(page->isLoadingFirstPage());
  EXPECT_EQ(UIViewController_PXMAnimation::animation_shadeView(*page), nullptr);
  EXPECT_EQ(UIViewController_PXMAnimation::animation_noNetView(*page), nullptr);
  EXPECT_NE(LoadingClass::shared().HUD(), nullptr) << "the toast stays";
  LoadingClass::shared().hide();
}

// An answer asked along with a load overtaken by a later one sees that it is stale: only the
// latest load's answer is kept.
TEST_F(PXMListPageControllerTest, AnAnswerOfAnOvertakenLoadKnowsItIsStale) {
  auto page = kit::make<AlongNumbers>(server_);
  push(page);
  page->loadData();
  ASSERT_EQ(server_.bannerAsks, 2);
  answerBanner(true);  // the first load's
  settle();
  EXPECT_TRUE(page->records().empty());
  EXPECT_TRUE(page->decisions.empty());
  answerBanner(false);
  settle();
  EXPECT_EQ(page->decisions, std::vector<Shows>{Shows::Failure});
  EXPECT_TRUE(page->records().empty());
}

// A colour under the status bar and the bar while the page is shown, made clear after.
TEST_F(PXMListPageControllerTest, ABarColourIsSetOnAppearAndMadeClearOnDisappear) {
  auto page = kit::make<AlongNumbers>(
      server_, PXMListBarLook{.bottomLine = Numbers::line(), .color = kit::Color::whiteColor()});
  push(page);
  kit::NavigationBar& bar = page->navigationController()->navigationBar();
  EXPECT_EQ(UINavigationBar_Extension::et_statusBarAndNavBarColor(bar), kit::Color::whiteColor());
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), Numbers::line());
  push(std::make_shared<PXMBaseViewController>());
  EXPECT_EQ(UINavigationBar_Extension::et_statusBarAndNavBarColor(bar), kit::Color::clear());
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), kit::Color::clear());
  navigation_->popToViewController(page.get(), false);
  driver().pump();
  EXPECT_EQ(UINavigationBar_Extension::et_statusBarAndNavBarColor(bar), kit::Color::whiteColor());
}

// A list below a strip of its page's own, under the bar, whose bar look stays on the bar: the
// bar's own background picture, and a line set once the page has appeared and again as it goes.
class StripNumbers : public PXMListPageController<int>, public kit::TableViewDataSource {
 public:
  static constexpr double kStrip = 72;

  StripNumbers()
      : PXMListPageController(
            [] {
              PXMListView list = PXMListView::table();
              list.topGap = kStrip;
              list.belowBar = true;
              return list;
            }(),
            {.bottomLine = Numbers::line(), .background = Numbers::kPicture, .lineLeftOn = true}) {}

  std::optional<kit::Color> lineAsItAppears;

  int numberOfRows(kit::TableView*, int) override { return int(records().size()); }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*, kit::IndexPath) override {
    return kit::make<kit::TableViewCell>(kit::TableViewCellStyle::Default, "row");
  }
  void viewWillAppear(bool animated) override {
    PXMListPageController::viewWillAppear(animated);
    lineAsItAppears =
        UINavigationBar_Extension::et_bootomLineColor(navigationController()->navigationBar());
  }

 protected:
  void requestPage(int64_t, Reply reply) override { reply({}, std::nullopt); }
};

TEST_F(PXMListPageControllerTest, AListBelowTheBarLeavesItsStripRoom) {
  auto page = kit::make<StripNumbers>();
  push(page);
  const double guide = page->topLayoutGuideLength();
  EXPECT_GT(guide, 0);
  const kit::Rect frame = page->tableView()->frame();
  EXPECT_DOUBLE_EQ(frame.minY(), guide + StripNumbers::kStrip);
  EXPECT_DOUBLE_EQ(frame.maxY(), page->view()->bounds().height());
}

TEST_F(PXMListPageControllerTest, ABarLookLeftOnIsSetOnceThePageAppearedAndStays) {
  kit::NavigationBar& bar = showStack()->navigationBar();
  const kit::Color before = kit::Color::rgb(255, 0, 0);
  UINavigationBar_Extension::setEt_bootomLineColor(bar, before);
  auto page = kit::make<StripNumbers>();
  push(page);
  EXPECT_EQ(page->lineAsItAppears, before) << "the line waits until the page has appeared";
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), Numbers::line());
  EXPECT_EQ(bar.backgroundImage(), kit::Image::named(Numbers::kPicture));
  EXPECT_EQ(UINavigationBar_Extension::et_statusBarAndNavBarImage(bar), nullptr);

  push(std::make_shared<PXMBaseViewController>());
  EXPECT_EQ(UINavigationBar_Extension::et_bootomLineColor(bar), Numbers::line())
      << "the line stays for the page shown next";
}

// The end of a first load leaves a toast shown over it (a toast leaves after its time), and
// ends a shade that is up, whether the load says it leaves the toast or not.
TEST_F(PXMListPageControllerTest, ALoadThatLeavesTheToastEndsOnlyAShade) {
  struct Case {
    const char* name;
    bool shade;
    bool leavesToast;
    bool toastStays;
  } cases[] = {
      {"quiet", false, false, true},
      {"quiet, leaving the toast", false, true, true},
      {"shaded, leaving the toast", true, true, true},
      {"shaded", true, false, true},
  };
  constexpr const char* kToast = "发表成功";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_ = {};
    Numbers& page = open(false);
    answerPage(Page::Records);
    settle();
    page.loadFirstPage({.shade = c.shade, .leavesToast = c.leavesToast});
    EXPECT_EQ(shadeShown(), c.shade);
    LoadingClass::shared().showContent(kToast, 5);
    driver().pump();
    ASSERT_EQ(toast(), kToast);
    answerPage(Page::Records);
    settle();
    EXPECT_FALSE(shadeShown());
    EXPECT_EQ(toast(), c.toastStays ? kToast : "");
    driver().advance(5.5);  // the toast's time
    settle();
    popToFirst();
  }
}

// A list between the page's own views: pinned `topGap` under the page's top and `bottomGap` over
// its bottom, across the page's width.
class GappedNumbers : public PXMOneAnswerListPage<int>, public kit::TableViewDataSource {
 public:
  static constexpr double kTop = 120;
  static constexpr double kBottom = 10;

  GappedNumbers() : PXMOneAnswerListPage(gapped()) {}
  int numberOfRows(kit::TableView*, int) override { return 0; }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView*, kit::IndexPath) override {
    return nullptr;
  }

 private:
  static PXMListView gapped() {
    PXMListView list = PXMListView::table();
    list.topGap = kTop;
    list.bottomGap = kBottom;
    return list;
  }
};

TEST_F(PXMListPageControllerTest, AListIsPinnedBetweenItsGaps) {
  auto page = kit::make<GappedNumbers>();
  push(page);
  driver().pump();
  const kit::Rect root = page->view()->bounds();
  const kit::Rect list = page->listView()->frame();
  ASSERT_GT(root.height(), GappedNumbers::kTop + GappedNumbers::kBottom);
  EXPECT_NEAR(list.minY(), GappedNumbers::kTop, 1e-6);
  EXPECT_NEAR(list.maxY(), root.height() - GappedNumbers::kBottom, 1e-6);
  EXPECT_NEAR(list.minX(), 0, 1e-6);
  EXPECT_NEAR(list.width(), root.width(), 1e-6);
}

}  // namespace
