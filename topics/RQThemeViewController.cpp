/*
 * Gives the topic pages their shared header, banner routing and scroll effects, while rows and
 * following are left to virtual methods. setUpList prepares the page and calls configTableView;
 * initHeaderViewWithBrandType has to be called separately to create the header. The table keeps
 * the header alive and the page holds it weakly, so the scroll and fade methods lock it first and
 * do without it when there is none.
 */
#include "topics/RQThemeViewController.h"

#include <string>
#include <utility>

#include "app/base/PXMBarFade.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/controls/BDWInfinityView.h"
#include "kit/ui/Screen.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQTopicGroupModel.h"
#include "topics/RQAttenttionView.h"
#include "topics/RQThemeHeaderView.h"
#include "topics/RQTopicPageSupport.h"

RQThemeViewController::RQThemeViewController()
    : PXMListPageController(
          PXMListView::groupedTable(),
          {.fade = PXMBarFade{.barPicture = PXMBaseViewController::kBarImageName}}) {}

RQThemeViewController::~RQThemeViewController() = default;

void RQThemeViewController::setUpList() {
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  setAutomaticallyAdjustsScrollViewInsets(false);
  // Called from here rather than the constructor, where a subclass's override would not yet be
  // reached.
  configTableView();
}

std::optional<double> RQThemeViewController::fadeHeaderHeight() {
  auto header = headerWeak_.lock();
  if (!header) return std::nullopt;
  return header->bounds().height();
}

void RQThemeViewController::initHeaderViewWithBrandType(int64_t type) {
  // An existing header keeps its first brand type; `type` is not looked at in this case.
  if (auto header = headerWeak_.lock()) {
    tableView()->setTableHeaderView(header);
    return;
  }
  const double w = kit::Screen::main().bounds().width();
  // Uses the same scales as the header's own height rule, so the banner gets exactly its share: at
  // 375 wide 211 + 86 = 297 for a custom topic, 211 + 120 = 331 otherwise.
  const double block = type == RQAttenttionView::kBrandTypeCustom
                           ? w * RQThemeHeaderView::kCustomBlockScale
                           : w * RQThemeHeaderView::kBrandBlockScale;
  auto header =
      kit::make<RQThemeHeaderView>(kit::Rect{0, 0, w, w * RQThemeHeaderView::kBannerScale + block});
  header->setBrandType(type);
  // The page leads to the header through its table, so a strong reference in the header's blocks
  // would close a cycle and neither would be freed.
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
  // The banner's height is worked out from the header's width, because the carousel's own frame
  // changes with the transform set here.
  header->unlimitedPalyView()->setTransform(PXMStretchyHeader::transform(
      scrollView->contentOffset().y, header->bounds().width() * RQThemeHeaderView::kBannerScale));
}
