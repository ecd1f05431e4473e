/*
 * Lays out a detail page as a table under a blurred header picture, and puts the same picture
 * behind the navigation bar, where it fades in as the table scrolls. loadView builds the views,
 * viewDidLoad fills them in a fixed order, and each appearance claims the bar again because other
 * screens share it. loadDetail sends the page's requests as one group and decides once, after the
 * last answer, between the content, the deleted state and the no-network view. The loading flag
 * set there also holds back the bar's fade, the favourite toggle and the download.
 */
#include "app/base/PXMDetailController.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMCommentRows.h"
#include "app/base/PXMEmptyTableViewCell.h"
#include "app/base/PXMFailureBarVeil.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "app/controls/UIImage+ResizeCategory.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/core/Determinism.h"
#include "kit/core/Dispatch.h"
#include "kit/render/Image.h"
#include "kit/render/ImageEffects.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "records/IntputWordsModel.h"
#include "records/PXMCollectionModel.h"
#include "records/PXMGameAppModel.h"
#include "records/PXMMovieHistoryModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSendCollectionModel.h"
#include "records/PXMSendCommentModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDownloadModel.h"

namespace {

const kit::Color kPageGrey = kit::Color::rgb(239, 239, 239);
const kit::Color kDeletedTextGrey = kit::Color::rgb(184, 184, 184);

// The header's frame and the resized blur pictures are both derived from this width, so they keep
// the same proportions.
double detailScreenWidth() {
  return kit::Screen::main().bounds().width();
}

// The picture blurred as the header's background: radius 30, saturation 0.8, no tint.
std::shared_ptr<kit::Image> detailBlurred(const std::shared_ptr<kit::Image>& image) {
  if (!image) return nullptr;
  return kit::applyBlur(*image, PXMDetailController::kBlurRadius, nullptr,
                        PXMDetailController::kBlurSaturation);
}

}  // namespace

PXMDetailController::PXMDetailController() = default;

PXMDetailController::~PXMDetailController() {
  // The picture sits in the navigation controller's bar, not in this page's view, so it does not
  // go away with the page and has to be taken out here.
  if (blurImageView_) blurImageView_->removeFromSuperview();
}

// --- Building the page ---------------------------------------------------------------------

void PXMDetailController::loadView() {
  PXMBaseViewController::loadView();
  kit::View& root = *view();

  // The deleted-or-missing state first, so that the table lies above it.
  errorImageView_ = kit::make<kit::ImageView>(kit::Image::named(kDeletedImageName));
  // Both views of this state stay hidden until setCode31Error(true) shows them.
  errorImageView_->setHidden(true);
  root.addSubview(errorImageView_);
  errorTipLabel_ = kit::make<kit::Label>();
  errorTipLabel_->setText(kDeletedText);
  errorTipLabel_->setFont(kit::Font::systemFont(kDeletedTextSize));
  errorTipLabel_->setTextColor(kDeletedTextGrey);
  errorTipLabel_->setTextAlignment(kit::TextAlignment::Center);
  errorTipLabel_->setHidden(true);
  root.addSubview(errorTipLabel_);

  tableView_ = kit::make<kit::TableView>(root.bounds(), kit::TableViewStyle::Grouped);
  tableView_->setDelegate(this);
  tableView_->setDataSource(this);
  tableView_->setTableFooterView(kit::make<kit::View>());
  // Fills tableHeadView_, so it must run before the header is handed to the table.
  buildTableHeadView();
  tableView_->setTableHeaderView(tableHeadView_);
  tableView_->setRowHeight(kit::TableView::automaticDimension);
  tableView_->setEstimatedRowHeight(200);
  tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setBackgroundColor(kPageGrey);
  // Pinned to the four edges of the page's view.
  tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth |
                                  kit::Autoresizing::FlexibleHeight);
  root.addSubview(tableView_);
}

// Gives the header from tableViewHeaderView() the screen's width and a height of width /
// tableViewheaderViewScale(): a width of 375 and a scale of 1.5 make it 250 high. The blurred
// picture goes in at index 0, beneath the header's own content.
void PXMDetailController::buildTableHeadView() {
  std::shared_ptr<kit::View> header = tableViewHeaderView();
  if (!header) {
    // Without a header the table gets one of almost no height. headBlurImageIcon_ then stays null,
    // which is why the blur and scroll code tests it before use.
    tableHeadView_ = kit::make<kit::View>(kit::Rect{0, 0, 0, 0.01});
    return;
  }
  const double width = detailScreenWidth();
  const kit::Rect frame{0, 0, width, width / tableViewheaderViewScale()};
  header->setFrame(frame);
  headBlurImageIcon_ = kit::make<kit::ImageView>();
  headBlurImageIcon_->setContentMode(kit::ContentMode::ScaleAspectFill);
  headBlurImageIcon_->setClipsToBounds(true);
  headBlurImageIcon_->setAlpha(1);
  // Pinned to the header's left, right and bottom edges, and to its top.
  headBlurImageIcon_->setFrame(
      {0, headerImageTop_, frame.width(), frame.height() - headerImageTop_});
  headBlurImageIcon_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth |
                                          kit::Autoresizing::FlexibleHeight);
  header->insertSubview(headBlurImageIcon_, 0);
  tableHeadView_ = header;
}

void PXMDetailController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  code31Error_ = false;
  view()->setBackgroundColor(kPageGrey);
  setAutomaticallyAdjustsScrollViewInsets(false);
  configNavBar();
  registerCellForTableView();
  // Creates blurImageView_, so it has to come before configBlurEffect: in the other order the
  // default picture would reach the header but not the bar.
  layInBarImage();
  configBlurEffect();
  configCommentEnshrineModel();
  placeErrorViews();
}

void PXMDetailController::registerCellForTableView() {
  commentRows().registerRows(*tableView_, kCommentInputCellReuseID, kCommentCellReuseID);
  tableView_->registerHeaderFooterClass<PXMDetailSectionHeaderView>(kSectionHeaderReuseID);
  tableView_->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMEmptyTableViewCell::loadFromNib(identifier);
      },
      kEmptyCommentCellReuseID);
}

// Runs from viewDidLoad and again from each viewWillAppear. The image view is created only the
// first time; its frame and its place in the bar are set anew on each call.
void PXMDetailController::layInBarImage() {
  if (!blurImageView_) {
    blurImageView_ = kit::make<kit::ImageView>();
    blurImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
    blurImageView_->setClipsToBounds(true);
    blurImageView_->setUserInteractionEnabled(false);
    // Starts transparent; the scroll offset decides later how much of it shows.
    blurImageView_->setAlpha(0);
    // Dark where no picture is set, so that the bar's white items read on it.
    blurImageView_->setBackgroundColor(PXMFailureBarVeil::barColour());
  }
  kit::NavigationController* navigation = navigationController();
  // Without a navigation controller the view still exists, so a picture can be set on it and shows
  // once a later appearance finds a bar.
  if (!navigation) return;
  kit::NavigationBar& bar = navigation->navigationBar();
  // The picture starts above the bar's top edge, and a clipping bar would cut that part off.
  bar.setClipsToBounds(false);
  kit::Rect frame = bar.bounds();
  // Extends the frame upwards over the status bar. With a bar 44 high and a kStatusBarHeight of
  // 20, the frame starts at -20 and is 64 high.
  frame.origin.y -= kStatusBarHeight;
  frame.size.height += kStatusBarHeight;
  blurImageView_->setFrame(frame);
  // Under everything of the bar; a page pushed over this one may have laid its own in above.
  if (blurImageView_->superview() == &bar)
    bar.sendSubviewToBack(blurImageView_.get());
  else
    bar.insertSubview(blurImageView_, 0);
}

// Draws a random number, builds a bundled picture's name from it and shows that picture blurred in
// both the bar and the header. When no picture has that name, both views keep what they had.
void PXMDetailController::configBlurEffect() {
  if (!useDefaultBlurImage()) return;
  char name[64];
  std::snprintf(name, sizeof name, kBlurNameFormat, kit::randomInteger(1, kBlurImageCount));
  auto image = kit::Image::named(std::string(kBlurFolder) + "/" + name + ".jpg");
  if (!image) return;
  const double width = detailScreenWidth();
  auto resized = UIImage_ResizeCategory::resizedImageToSize(
      image, {width, width / tableViewheaderViewScale()});
  // A failed resize falls back to the full-size picture instead of leaving the page without one.
  auto blurred = detailBlurred(resized ? resized : image);
  if (blurImageView_) blurImageView_->setImage(blurred);
  if (headBlurImageIcon_) headBlurImageIcon_->setImage(blurred);
  // Comes after the picture is set, because failureBarPicture() hands out the image blurImageView_
  // holds at that moment.
  followFailureInBar();
}

// Replaces the picture in the bar and the header together, so the two keep matching. A null image
// changes nothing, and a resize that fails blurs the image at its own size.
void PXMDetailController::setBlurImage(const std::shared_ptr<kit::Image>& image) {
  if (!image) return;
  std::shared_ptr<kit::Image> source = image;
  if (blureImageShouldResize()) {
    const double width = detailScreenWidth();
    if (auto resized = UIImage_ResizeCategory::resizedImageToSize(
            image, {width, width / tableViewheaderViewScale()}))
      source = resized;
  }
  auto blurred = detailBlurred(source);
  if (blurImageView_) blurImageView_->setImage(blurred);
  if (headBlurImageIcon_) headBlurImageIcon_->setImage(blurred);
  followFailureInBar();
}

// --- Appearing -----------------------------------------------------------------------------

void PXMDetailController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  if (kit::NavigationController* navigation = navigationController()) {
    kit::NavigationBar& bar = navigation->navigationBar();
    // The bar belongs to the whole navigation stack, so another screen may have coloured it; its
    // line and background are cleared on each appearance to let the picture show.
    UINavigationBar_Extension::setEt_bootomLineColor(bar, kit::Color::clear());
    UINavigationBar_Extension::setEt_statusBarAndNavBarColor(bar, kit::Color::clear());
    layInBarImage();
  }
  resetBlurImageViewAlpha();
}

void PXMDetailController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  resetBlurImageViewAlpha();
}

void PXMDetailController::viewWillDisappear(bool animated) {
  PXMBaseViewController::viewWillDisappear(animated);
  // The picture stays in the shared bar after this page leaves, and would otherwise show behind
  // the next screen's items.
  if (blurImageView_) blurImageView_->setAlpha(0);
}

// The deleted state counts as a failure alongside those the base class knows.
bool PXMDetailController::showsFailure() const {
  return code31Error_ || PXMBaseViewController::showsFailure();
}

std::shared_ptr<const kit::Image> PXMDetailController::failureBarPicture() const {
  return blurImageView_ ? blurImageView_->image() : nullptr;
}

// Brings the bar's picture in line with where the table stands now, for the times when no scroll
// event arrives. The opacity grows with the offset, so half of kOpaqueOffset gives 0.5, and stops
// at 1. While loading the opacity is left alone, but the bar's bottom line is cleared either way.
void PXMDetailController::resetBlurImageViewAlpha() {
  if (!isLoading() && blurImageView_ && tableView_) {
    const double y = tableView_->contentOffset().y;
    blurImageView_->setAlpha(std::min(y / kOpaqueOffset, 1.0));
  }
  if (kit::NavigationController* navigation = navigationController()) {
    if (auto line = UINavigationBar_Extension::et_bootomLineView(navigation->navigationBar()))
      line->setBackgroundColor(kit::Color::clear());
  }
}

void PXMDetailController::changeNavBarColorWithOffsetY(double y) {
  if (isLoading() || !blurImageView_) return;
  if (y < 0) {
    blurImageView_->setAlpha(0);
    return;
  }
  const double height = headBlurImageIcon_ ? headBlurImageIcon_->frame().height() : 0;
  // Opaque from half the header's height on.
  blurImageView_->setAlpha(height > 0 ? std::min(2 * y / height, 1.0) : 1);
}

void PXMDetailController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  const double y = scrollView->contentOffset().y;
  changeNavBarColorWithOffsetY(y);
  if (!headBlurImageIcon_) return;
  if (y > 0) {
    // Drops any zoom left from a pull, since one fast scroll can jump from a negative offset
    // straight to a positive one.
    headBlurImageIcon_->setTransform(kit::AffineTransform::identity());
    return;
  }
  const double h = tableHeadView_ ? tableHeadView_->frame().height() : 0;
  // Guards the division below.
  if (h <= 0) return;
  // Stretches the picture to fill the gap a pull opens above the header. With a height of 250 and
  // an offset of -50 the scale is 1.2 and the shift -25: scaled about its centre the picture gains
  // 25 at each end, and the shift moves all of that gain to the top, so the lower edge stays put.
  const double s = 1 - y / h;
  const kit::AffineTransform zoom = kit::AffineTransform::translation(0, y * 0.5).scaled(s, s);
  headBlurImageIcon_->setTransform(zoom);
  if (kit::View* other = otherZoomView()) other->setTransform(zoom);
}

// --- The deleted-or-missing state ----------------------------------------------------------

void PXMDetailController::placeErrorViews() {
  if (!errorImageView_ || !errorTipLabel_) return;
  const kit::Rect b = view()->bounds();
  const kit::Size imageSize =
      errorImageView_->image() ? errorImageView_->image()->size() : kit::Size{};
  errorImageView_->setFrame({(b.width() - imageSize.width) / 2, (b.height() - imageSize.height) / 2,
                             imageSize.width, imageSize.height});
  errorImageView_->setAutoresizingMask(
      kit::Autoresizing::FlexibleLeftMargin | kit::Autoresizing::FlexibleRightMargin |
      kit::Autoresizing::FlexibleTopMargin | kit::Autoresizing::FlexibleBottomMargin);
  const kit::Size tip = errorTipLabel_->sizeThatFits({b.width(), 0});
  errorTipLabel_->setFrame({(b.width() - tip.width) / 2,
                            errorImageView_->frame().maxY() + kDeletedTextGap, tip.width,
                            tip.height});
  errorTipLabel_->setAutoresizingMask(errorImageView_->autoresizingMask());
}

void PXMDetailController::setCode31Error(bool code31Error) {
  code31Error_ = code31Error;
  // Covers every direct subview, the two error views among them, so these must be set afterwards
  // to the opposite value. Passing false brings the page's content back.
  for (const auto& subview : view()->subviews()) subview->setHidden(code31Error);
  placeErrorViews();
  errorImageView_->setHidden(!code31Error);
  errorTipLabel_->setHidden(!code31Error);
  // Last, because showsFailure() reads the flag set above.
  followFailureInBar();
}

// --- Loading -------------------------------------------------------------------------------

void PXMDetailController::beginDetailLoad() {
  setLoading(true);
  // A reload that only refreshes the comments runs without the loading animation, leaving the page
  // in view.
  if (!isUpdateComment()) UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
}

void PXMDetailController::endDetailLoadAsDeleted() {
  // The animation ends first, without the no-network view; setCode31Error then hides whatever the
  // view holds at that point.
  UIViewController_PXMAnimation::endNetworkingAnimationError(*this, false);
  setCode31Error(true);
}

// Sends the detail request and the others side by side. Each one enters the group and leaves it
// when answered, so the closing block runs once, after the slowest. The callbacks hold the page
// weakly and do nothing to it if it has gone by then.
void PXMDetailController::loadDetail(DetailLoad load) {
  beginDetailLoad();
  auto group = kit::DispatchGroup::create();
  kit::Weak<PXMDetailController> weak(this);
  auto send = [&](DetailRequest& request, bool detail) {
    // Entered before sending, so that a request answered at once still finds its own entry to
    // leave.
    group->enter();
    // The handler is moved into the callback because `load` is gone by the time the answers
    // arrive.
    request.send([weak, group, take = std::move(request.take), detail](
                     std::shared_ptr<const nlohmann::json> content,
                     std::optional<kit::Error> error) {
      if (auto* self = weak.get()) {
        // Read before `take`, which receives the error by move. Code 31 means deleted only on the
        // detail request; on the others it is left to their own handlers.
        const bool deleted = detail && error && error->code == 31;
        if (take) take(std::move(content), std::move(error));
        if (deleted) self->setCode31Error(true);
      }
      // Outside the check for the page, so every enter is matched even when the page has gone.
      group->leave();
    });
  };
  send(load.detail, true);
  for (DetailRequest& request : load.others) send(request, false);

  group->notify([weak, commentSection = load.commentSection] {
    auto* self = weak.get();
    if (!self) return;
    // The record decides, not the errors: if only a comment request failed, the page still shows.
    // Without a record, code 31 leads to the deleted state and anything else to the no-network
    // view.
    if (!self->hasDetailRecord()) {
      if (self->isCode31Error())
        self->endDetailLoadAsDeleted();
      else
        UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
      return;
    }
    self->setLoading(false);
    UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
    // After a comment refresh only that section is rebuilt; the rest of the table stays as it is.
    if (self->isUpdateComment())
      self->tableView()->reloadSections({commentSection}, kit::TableViewRowAnimation::None);
    else
      self->tableView()->reloadData();
  });
}

// --- The favourite toggle ------------------------------------------------------------------

void PXMDetailController::enshrine(kit::Button* button) {
  if (isLoading()) return;
  // Held weakly because the login screen or a server answer may come back after the button has
  // gone.
  kit::Weak<kit::Button> weakButton(button);
  if (!PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    PXMScreenArgs args;
    args.values[kScreenArgIsDismiss] = true;
    kit::Weak<PXMDetailController> weak(this);
    args.done = [weak, weakButton](bool loggedIn) {
      if (!loggedIn) return;
      if (auto* self = weak.get()) self->enshrineLoggedIn(weakButton);
    };
    auto login = PXMScreenRegistry::shared().make(PXMScreenNames::kLogAndReg, args);
    if (!login) return;
    login->setHidesBottomBarWhenPushed(true);
    presentViewController(std::make_shared<PXMBaseNavigationController>(login), true);
    return;
  }
  enshrineLoggedIn(weakButton);
}

void PXMDetailController::enshrineLoggedIn(kit::Weak<kit::Button> weakButton) {
  kit::Button* button = weakButton.get();
  if (!button) return;
  // Disabled until the answer arrives, so a second tap cannot send a second request. Every way out
  // of this method, including the callbacks, has to enable it again.
  button->setEnabled(false);
  const std::optional<std::string> type = enshrineType();
  if (!type || !collectionModel_ || !collectionModel_->cate_id() || !collectionModel_->item_id()) {
    button->setEnabled(true);
    LoadingClass::shared().showContent(kNetworkErrorText, 1);
    return;
  }
  const std::string cateID = *collectionModel_->cate_id();
  const std::string itemID = *collectionModel_->item_id();
  // The button's selected state tells which way to go: unselected adds the favourite, selected
  // removes it.
  if (!button->isSelected()) {
    nlohmann::json params = {{"type", *type}, {"cate_id", cateID}, {"item_id", itemID}};
    PXMDBToNetManager::addColleciton(params, [weakButton](bool success,
                                                          std::optional<std::string> message) {
      if (kit::Button* b = weakButton.get()) {
        b->setEnabled(true);
        // A failed add leaves the button unselected, and the message that came with the answer is
        // shown.
        b->setSelected(success);
      }
      LoadingClass::shared().showContent(success ? kEnshrineAddedText : message.value_or(""), 1);
    });
    return;
  }
  // Removal works by the collection's own id, not the item's, so it is looked up first. Without
  // one no request is sent and the button stays selected.
  const std::optional<std::string> collectionID = PXMDBToNetManager::getCollectionID(
      {{"item_id", itemID}, {"cate_id", cateID}, {"type", *type}});
  if (!collectionID) {
    button->setEnabled(true);
    LoadingClass::shared().showContent(kNetworkErrorText, 1);
    return;
  }
  nlohmann::json params = {{"type", *type}, {"collection_ids", *collectionID}};
  PXMDBToNetManager::deleteCollection(
      params, [weakButton](bool success, std::optional<std::string>) {
        if (kit::Button* b = weakButton.get()) {
          b->setEnabled(true);
          // Inverted compared with adding: success clears the selection, failure keeps it.
          b->setSelected(!success);
        }
        LoadingClass::shared().showContent(success ? kEnshrineRemovedText : kNetworkErrorText, 1);
      });
}

// --- The download start --------------------------------------------------------------------

void PXMDetailController::download(kit::Button* button) {
  if (isLoading()) return;
  if (PXMUserAccountViewModel::shareUserAccount().isWifi() &&
      PXMNetworkTools::shareNeworTools().networkStatus() != 2) {
    auto alert =
        kit::AlertController::create("", kNotWifiDownloadText, kit::AlertControllerStyle::Alert);
    kit::Weak<PXMDetailController> weak(this);
    kit::Weak<kit::Button> weakButton(button);
    alert->addAction(
        {kYesTitle, kit::AlertActionStyle::Default, [weak, weakButton](const kit::AlertAction&) {
           // The button may have gone while the alert was open; startDownload accepts null for it.
           if (auto* self = weak.get()) self->startDownload(weakButton.get());
         }});
    alert->addAction({kNoTitle, kit::AlertActionStyle::Default, nullptr});
    presentViewController(alert, true);
    return;
  }
  startDownload(button);
}

void PXMDetailController::startDownload(kit::Button* button) {
  // Tests run left to right, so handOverDownload sees only a model that exists and has a non-empty
  // name.
  const bool taken = downloadModel_ && downloadModel_->name() &&
                     !downloadModel_->name()->empty() && handOverDownload(downloadModel_);
  if (!taken) {
    // The downloader took nothing: the user may try again.
    LoadingClass::shared().showContent(kDownloadFailedText, 1, view().get());
    return;
  }
  LoadingClass::shared().showContent(kDownloadAddedText, 1, view().get());
  // Only after the download was taken, so the same tap cannot queue it twice.
  if (button) button->setEnabled(false);
}

// Takes nothing by default, so startDownload ends with the failure text unless the page supplies
// its own hand-over.
bool PXMDetailController::handOverDownload(const std::shared_ptr<RQDownloadModel>&) {
  return false;
}

// --- Back ----------------------------------------------------------------------------------

void PXMDetailController::backButtonClick() {
  kit::NavigationController* navigation = navigationController();
  if (!navigation) {
    PXMBaseViewController::backButtonClick();
    return;
  }
  // A copy: the pops below only search for the target, and the real stack changes in
  // popToViewController.
  std::vector<std::shared_ptr<kit::ViewController>> stack = navigation->viewControllers();
  const std::type_info& mine = typeid(*this);
  while (!stack.empty() && stack.back()) {
    const kit::ViewController& top = *stack.back();
    // Compares the exact dynamic type, so a page of another detail class ends the run and becomes
    // the target.
    if (typeid(top) != mine) break;
    stack.pop_back();
  }
  if (stack.empty()) {
    // Only pages of this class: leave as any screen does (pop, or dismiss a presented stack).
    PXMBaseViewController::backButtonClick();
    return;
  }
  view()->endEditing(true);
  navigation->popToViewController(stack.back().get(), true);
}
