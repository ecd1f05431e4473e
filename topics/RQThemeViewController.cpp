#include "topics/RQThemeViewController.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/controls/BDWInfinityView.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQTopicGroupModel.h"
#include "topics/RQAttenttionView.h"
#include "topics/RQThemeHeaderView.h"
#include "topics/RQTopicPageSupport.h"

RQThemeViewController::RQThemeViewController()
    : PXMListPageController(PXMListView::groupedTable()) {}

RQThemeViewController::~RQThemeViewController() = default;

void RQThemeViewController::setUpList() {
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  setAutomaticallyAdjustsScrollViewInsets(false);
  configTableView();
}

void RQThemeViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  setNavigationBarColor();
}

void RQThemeViewController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  // The next screen paints the bar its own way: leave it clear.
  kit::NavigationBar& bar = nav->navigationBar();
  UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::clear());
  UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::clear());
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
}

void RQThemeViewController::setNavigationBarColor() {
  if (kit::NavigationController* nav = navigationController())
    nav->navigationBar().setBackgroundImage(kit::Image::named(PXMBaseViewController::kBarImageName),
                                            kit::BarMetrics::Default);
  changeNaigaitonBarColor(tableView()->contentOffset().y);
}

void RQThemeViewController::initHeaderViewWithBrandType(int64_t type) {
  if (auto header = headerWeak_.lock()) {
    tableView()->setTableHeaderView(header);
    return;
  }
  const double w = kit::Screen::main().bounds().width();
  const double block = type == RQAttenttionView::kBrandTypeCustom
                           ? w * RQThemeHeaderView::kCustomBlockScale
                           : w * RQThemeHeaderView::kBrandBlockScale;
  auto header =
      kit::make<RQThemeHeaderView>(kit::Rect{0, 0, w, w * RQThemeHeaderView::kBannerScale + block});
  header->setBrandType(type);
  kit::Weak<RQThemeViewController> weak(this);
  header->setHandleRoundItemClickBlock([weak](const std::any& item, int64_t) {
    auto* self = weak.get();
    const auto* slide = std::any_cast<std::shared_ptr<PXMSlideShowListModel>>(&item);
    if (self && slide) self->choseAndPushComfortableViewControllerUserModel(*slide);
  });
  header->setHandleAttentClickBlock(
      [weak](const std::shared_ptr<RQTopicCustomHomePageModel>&, bool following) {
        if (auto* self = weak.get()) self->handleClickAttent(following);
      });
  tableView()->setTableHeaderView(header);
  headerWeak_ = header;
}

void RQThemeViewController::choseAndPushComfortableViewControllerUserModel(
    const std::shared_ptr<PXMSlideShowListModel>& item) {
  RQTopicPageSupport::openBanner(*this, item, RQTopicPageSupport::Fallback::IdTexts);
}

void RQThemeViewController::pushViewController(std::shared_ptr<kit::ViewController> page) {
  RQTopicPageSupport::push(*this, std::move(page));
}

void RQThemeViewController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  auto header = headerWeak_.lock();
  if (!scrollView || !header) return;
  const double y = scrollView->contentOffset().y;
  BDWInfinityView* banner = header->unlimitedPalyView();
  if (y <= 0) {
    const double h = header->bounds().width() * RQThemeHeaderView::kBannerScale;
    if (h == 0) return;
    const double s = 1 - y / h;
    banner->setTransform(kit::AffineTransform::translation(0, y * 0.5).scaled(s, s));
  } else {
    banner->setTransform(kit::AffineTransform::identity());
  }
  changeNaigaitonBarColor(y);
}

void RQThemeViewController::changeNaigaitonBarColor(double y) {
  kit::NavigationController* nav = navigationController();
  auto header = headerWeak_.lock();
  const double range = (header ? header->bounds().height() : 0) - kBarHeight;
  double a = 0;
  if (y > 0) a = range >= y ? std::min(y / range, 1.0) : 1.0;
  isStateBar_ = a >= kDarkStatusBarRatio;
  if (nav) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_backGroundColor(bar, kit::Color::white(0.96, a));
    UINavigationBar_Extension::setEt_statusBarBackColor(bar, kit::Color::white(0.96, a));
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::white(0.76, a));
    UINavigationBar_Extension::setTitleTextColor(bar, kit::Color::white(0.96 - a, 1),
                                                 kit::Font::systemFont(17));
    tintBackItem(kit::Color::white(0.96 - a, 1));
  }
  setNeedsStatusBarAppearanceUpdate();
}

void RQThemeViewController::tintBackItem(const kit::Color& color) {
  auto left = navigationItem().leftBarButtonItem();
  if (!left) return;
  left->setTintColor(color);
  if (const auto& button = left->customView()) button->setTintColor(color);
}
