/*
 * Runs what pages with a web view in their table header have in common: bar items, loading bar and
 * comment section. viewDidLoad() starts the load and then sets up the items and the table; the end
 * of a load arrives in didEndLoad(), which passes it on to didFinishLoad() or didFailLoad().
 * canConfigNavItem_ gates the rebuilding of the bar items and is lowered when the screen leaves or
 * a load fails. The comment row methods all read commentArrayM_ and must agree on what each row
 * index means.
 */
#include "app/base/PXMWebHeadedController.h"

#include <algorithm>

#include "app/base/PXMCommentRows.h"
#include "app/base/PXMEmptyTableViewCell.h"
#include "app/base/PXMWebBackItems.h"
#include "app/base/PXMWebPageEnds.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressView.h"
#include "records/PXMCommentModel.h"
#include "records/PXMSendCommentModel.h"

namespace {

const kit::Color kWebHeadedBottomLineGrey = kit::Color::rgb(203, 203, 203);

}  // namespace

PXMWebHeadedController::PXMWebHeadedController()
    : progress_([this] {
        // headWebView() is pure virtual, so this callback may run only once the subclass is
        // constructed; here it is merely stored.
        kit::WebView* web = headWebView();
        return web && web->isLoading();
      }) {}

PXMWebHeadedController::~PXMWebHeadedController() = default;

std::shared_ptr<PXMSendCommentModel> PXMWebHeadedController::baseSendCommentModel() {
  // The page number is copied in on each request, so the model handed out matches pageNum_ as it
  // is now. Null while no model has been set.
  if (sendCommentModel_) sendCommentModel_->setPageNum(pageNum_);
  return sendCommentModel_;
}

// --- Life cycle -----------------------------------------------------------------------------

void PXMWebHeadedController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  // Must be raised before configNavItem() below, which otherwise returns without setting any
  // items.
  canConfigNavItem_ = true;
  shouldReloadComments_ = false;
  setAutomaticallyAdjustsScrollViewInsets(false);
  view()->setBackgroundColor(kit::Color::whiteColor());
  // The subclass sets up its records here, so this has to come before loadData().
  prepareLoad();
  loadData();
  configNavItem();
  configTableView();
}

void PXMWebHeadedController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  // After viewWillDisappear() the flag stays down until viewDidAppear(), so on a return to the
  // screen this call leaves the existing items alone unless a subclass has raised it.
  configNavItem();
  kit::NavigationController* nav = navigationController();
  if (!nav) return;
  kit::NavigationBar& bar = nav->navigationBar();
  bar.setBackgroundImage(nullptr, kit::BarMetrics::Default);
  bar.setTranslucent(true);
  UINavigationBar_Extension::setEt_bootomLineColor(bar, kWebHeadedBottomLineGrey);
}

void PXMWebHeadedController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  canConfigNavItem_ = true;
  if (kit::NavigationController* nav = navigationController()) {
    // Called for its effect: the bar view gets its clear track before it is attached.
    progressView();
    progress_.attach(nav->navigationBar(), view()->frame().size.width);
  }
}

void PXMWebHeadedController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  // Lowered before the web view is stopped, so that a late end of the load cannot rebuild the
  // items of a screen that is leaving.
  canConfigNavItem_ = false;
  progressBarStopLoading();
  if (kit::WebView* web = headWebView()) web->stopLoading();
  if (kit::NavigationController* nav = navigationController()) {
    kit::NavigationBar& bar = nav->navigationBar();
    UINavigationBar_Extension::setEt_statusBarAndNavBarImage(bar, nullptr);
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
  }
  // Outside the navigation check, so the loading bar is detached even when there is no navigation
  // controller any more.
  progress_.detach();
  // Marks that the screen has been left once; viewDidLoad() starts it as false.
  shouldReloadComments_ = true;
}

// --- Bar items ------------------------------------------------------------------------------

void PXMWebHeadedController::configNavItem() {
  if (!canConfigNavItem_) return;
  configRightBarItems();
  // Rebuilt as a whole because the close button depends on the history at this moment.
  // headWebView() must not return null here.
  PXMWebBackItems::setItems(*this, *headWebView(), kBackTitle,
                            [this](kit::Button* button) { backBarButtonClick(button); });
}

void PXMWebHeadedController::backBarButtonClick(kit::Button* button) {
  // True means the page itself went back and the screen stays.
  if (PXMWebBackItems::walkBack(*headWebView(), button)) return;
  if (kit::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// --- Table ----------------------------------------------------------------------------------

void PXMWebHeadedController::configTableView() {
  kit::TableView* table = tableView();
  table->registerHeaderFooterClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewHeaderFooterView> {
        return PXMDetailSectionHeaderView::loadFromNib(identifier);
      },
      kCommentHeaderID);
  // The identifiers registered in this method are the ones commentCell() and commentHeader()
  // dequeue by, so they have to change together.
  commentRows().registerRows(*table, kCommentInputFieldID, kCommentCellID);
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMEmptyTableViewCell::loadFromNib(identifier);
      },
      kCommentEmptyCellID);
  table->setRowHeight(kit::TableView::automaticDimension);
  table->setEstimatedRowHeight(kEstimatedRowHeight);
  table->setTableFooterView(std::make_shared<kit::View>());
  table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  table->setTableHeaderView(headView());
}

void PXMWebHeadedController::setHeadHeight(double height) {
  std::shared_ptr<kit::View> head = headView();
  // Starts from the current frame so that the position and width are kept.
  kit::Rect frame = head->frame();
  frame.size.height = height;
  head->setFrame(frame);
  tableView()->setTableHeaderView(head);
}

int PXMWebHeadedController::commentRowCount() const {
  // The entry row and the empty row. With comments it is the entry row plus at most kMaxComments:
  // 3 comments give 4 rows, 25 give 11.
  if (commentArrayM_.empty()) return 2;
  return 1 + int(std::min(commentArrayM_.size(), kMaxComments));
}

std::shared_ptr<kit::TableViewCell> PXMWebHeadedController::commentCell(kit::TableView* table,
                                                                        kit::IndexPath indexPath) {
  if (indexPath.row == 0) {
    // The row may outlive the controller, so its callback holds a weak reference and does nothing
    // once the controller is gone. The flag it sets is what isCommentting() returns.
    kit::Weak<PXMWebHeadedController> weak(this);
    return commentRows().inputRow(
        *table, kCommentInputFieldID, indexPath,
        [weak](bool editing) {
          if (auto* self = weak.get()) self->textFiledClick_ = editing;
        },
        commentCount());
  }
  if (commentArrayM_.empty())
    return table->dequeueReusableCell<PXMEmptyTableViewCell>(kCommentEmptyCellID, indexPath);
  // Row 0 is the entry row, so row 1 shows comment 0 and row 10 shows comment 9. The index is not
  // checked here: the row must be below commentRowCount().
  return commentRows().commentRow(*table, kCommentCellID, indexPath,
                                  commentArrayM_[size_t(indexPath.row - 1)]);
}

std::shared_ptr<kit::View> PXMWebHeadedController::commentHeader(kit::TableView* table) {
  auto header =
      table->dequeueReusableHeaderFooterView<PXMDetailSectionHeaderView>(kCommentHeaderID);
  if (!header) return nullptr;
  header->setSectionType(PXMDetailSectionHeaderView::kTypeComment);
  header->setCommentCount(commentCount());
  // A dequeued header can carry the state of an earlier use, so visibility, count and callback are
  // set every time.
  header->setHidden(false);
  kit::Weak<PXMWebHeadedController> weak(this);
  header->setAllCommentBtnClickcallBack([weak] {
    if (auto* self = weak.get()) self->openAllComments();
  });
  return header;
}

// Tests the cases in the same order as commentCell(); a new kind of row has to be added to both
// and to commentRowCount().
double PXMWebHeadedController::commentRowHeight(kit::IndexPath indexPath) const {
  if (indexPath.row == 0) return kInputRowHeight;
  if (commentArrayM_.empty()) return kEmptyRowHeight;
  return kit::TableView::automaticDimension;
}

// --- Web view -------------------------------------------------------------------------------

void PXMWebHeadedController::didStartLoad(kit::WebView*) {
  progressViewStartLoading();
}

void PXMWebHeadedController::didFinishLoad(kit::WebView*) {
  progressBarStopLoading();
  // The finished page may have added history, which decides whether the close button is shown.
  configNavItem();
  UIViewController_PXMAnimation::endNetworkingAnimationError(*this, false);
}

void PXMWebHeadedController::didFailLoad(kit::WebView*, const kit::Error&) {
  canConfigNavItem_ = false;
  progressBarStopLoading();
  UIViewController_PXMAnimation::endNetworkingAnimationError(*this, true);
}

void PXMWebHeadedController::didEndLoad(kit::WebView* webView, const kit::WebLoadEnd& end) {
  // Both closures capture by reference, so they are valid only during this call and must not be
  // stored.
  PXMWebPageEnds::take(
      end,
      [&] {
        didFinishLoad(webView);
        // A page loaded in place (a link, back, the page's own move) starts at its top, as the
        // first did: the list is not left where the user had scrolled the page before it.
        if (end.finished && !end.pageKept) {
          kit::TableView* table = tableView();
          // The top lies at minus the inset: with a top inset of 64 the offset is -64, which
          // places the header just below the inset. The horizontal offset is kept.
          table->setContentOffset({table->contentOffset().x, -table->contentInset().top}, false);
        }
      },
      [&] { didFailLoad(webView, end.error); });
}

// --- Loading bar ----------------------------------------------------------------------------

kit::ProgressView* PXMWebHeadedController::progressView() {
  // The track is cleared only when the view is first made; later calls return the same view.
  if (!progress_.hasView()) {
    // The bar has no visible track.
    progress_.view()->setTrackTintColor(kit::Color::white(1, 0));
  }
  return progress_.view();
}

void PXMWebHeadedController::progressViewStartLoading() {
  // A load can start before viewDidAppear() has run, so the bar view is made ready here as well.
  progressView();
  progress_.start();
}

// Reached from both ends of a load and from viewWillDisappear(), so it may run when nothing is
// loading.
void PXMWebHeadedController::progressBarStopLoading() {
  progress_.stop();
}
