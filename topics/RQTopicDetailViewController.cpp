/*
 * Runs a table page for one video from two records: the list record supplies the ids for the
 * requests, and the loaded detail record decides what is drawn. loadData sends the detail and
 * comment requests through loadDetail. The detail reply goes into setDetailModel, which refreshes
 * the header, the download button and the table, while the comment reply fills commentModels_.
 * Until detailModel_ is set the table reports no sections. Cells report taps through callbacks
 * that hold the page and the cell weakly, and following and rating pass through afterLogin before
 * a request is sent. The play button and a turn of the phone share one route into
 * PXMDetailPlayRoad.
 */
#include "topics/RQTopicDetailViewController.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/controls/ImageAndTitleButton.h"
#include "app/controls/PXMBackButton.h"
#include "app/controls/PXMStarRateView.h"
#include "app/feedback/LoadingClass.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"
#include "catalogue/PXMDetailCommentSection.h"
#include "catalogue/PXMDetailPlayRoad.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMCommunityCommentRows.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "records/PXMCommentModel.h"
#include "records/PXMMovieDetailModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSendCollectionModel.h"
#include "records/PXMSendCommentModel.h"
#include "topics/RQTopicDetailGradedCell.h"
#include "topics/RQTopicDetailSummaryCell.h"
#include "topics/RQTopicDetailViewHeader.h"

namespace {

using json = nlohmann::json;

// These indexes go with the section count of 3 in detailNumberOfSectionsInTableView and the check
// in reloadComments. Adding or moving a section means changing all of them together.
constexpr int kTopicSection = 0;
constexpr int kGradedSection = 1;
constexpr int kCommentSection = 2;

// Taken from the screen, not the table, so the rating row's height does not depend on the table's
// current layout.
double topicScreenWidth() {
  return kit::Screen::main().bounds().width();
}

// The comment request of the page: the first page of the video's comments.
json topicCommentParams(const PXMMovieModel* movie) {
  // loadData and reloadComments both build their request here, so a refresh asks for the same list
  // as the first load. Without a record both ids are passed as absent.
  return PXMDetailCommentSection::requestParams(movie ? movie->cate_id() : std::nullopt,
                                                movie ? movie->video_id() : std::nullopt);
}

}  // namespace

// --- Factory and kinds ---------------------------------------------------------------------

std::shared_ptr<RQTopicDetailViewController>
RQTopicDetailViewController::topicDetailViewControllerWithMovieModel(
    std::shared_ptr<PXMMovieModel> model) {
  auto page = kit::make<RQTopicDetailViewController>();
  // The record has to be in place before the view loads, because viewDidLoad reads its name and
  // loadData builds both requests from its ids.
  page->setMovieModel(std::move(model));
  return page;
}

void RQTopicDetailViewController::registerScreens(PXMScreenRegistry& registry) {
  // The factory rebuilds a list record from the screen arguments, so a page opened by name takes
  // the same path as one opened from a list.
  registry.registerScreenClass<RQTopicDetailViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto movie = std::make_shared<PXMMovieModel>();
        movie->setVideo_id(args.text(kArgId));
        // Only the category has a fallback. loadData leaves an id that is absent from the record
        // out of the detail request.
        movie->setCate_id(args.text(kArgCateId).value_or(kDefaultCateId));
        movie->setTopic_id(args.text(kArgTopicId));
        movie->setBrand_id(args.text(kArgBrandId));
        movie->setName(args.text(kArgName));
        return topicDetailViewControllerWithMovieModel(movie);
      });
}

std::optional<int64_t> RQTopicDetailViewController::detailTopicType(
    const std::optional<std::string>& brandID) {
  // For example, "7" gives 6 (brand), "0" gives 5 (custom topic) and "-1" gives no value, in which
  // case loadData sends no "type" at all.
  const int64_t brand = kit::integerValue(brandID.value_or(""));
  if (brand < 0) return std::nullopt;
  return brand == 0 ? kCustomTopicType : kBrandTopicType;
}

// Differs from detailTopicType only for negative ids: "-1" gives 6 here. The follow lookup in the
// summary cell and the request in attention both use this function; they must agree, or the button
// would show the state of another kind of topic.
int64_t RQTopicDetailViewController::followTopicType(const std::optional<std::string>& brandID) {
  return kit::integerValue(brandID.value_or("")) == 0 ? kCustomTopicType : kBrandTopicType;
}

RQTopicDetailViewController::RQTopicDetailViewController() = default;

RQTopicDetailViewController::~RQTopicDetailViewController() {
  kit::NotificationCenter::defaultCenter().removeObserver(this);
  // Covers a page destroyed while still observing. The flag keeps the end call paired with a begin
  // made by this page.
  if (observingOrientation_) kit::Device::current().endGeneratingDeviceOrientationNotifications();
}

// --- Hooks ---------------------------------------------------------------------------------

void RQTopicDetailViewController::configNavBar() {
  PXMDetailController::configNavBar();
  backButton_ = PXMBackButton::create({0, 0, kBackButtonWidth, kBarButtonHeight});
  backButton_->setImage(kit::Image::named(kBackImageName), kit::ControlState::Normal);
  backButton_->setTitle(std::string(kBackTitle), kit::ControlState::Normal);
  backButton_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
  backButton_->titleLabel()->setFont(kit::Font::systemFont(17));
  backButton_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  backButton_->setAdjustsImageWhenHighlighted(false);
  // Image and title get the same shift, so they move together and the gap between them stays as it
  // was.
  const double shift = CoBaseUtils::isiPhone6Plus() ? -12 : -10;
  backButton_->setImageEdgeInsets({0, shift, 0, 0});
  backButton_->setTitleEdgeInsets({0, shift, 0, 0});
  // The action is a member of the base class, so the target is passed as a base pointer to match
  // it.
  backButton_->addTarget(static_cast<PXMDetailController*>(this),
                         &PXMDetailController::backButtonClick, kit::ControlEvent::TouchUpInside);
  // backButton_ is declared as a plain kit::Button, while barButtonItem is reached through
  // PXMBackButton. The static cast holds only as long as the button is created by
  // PXMBackButton::create above.
  navigationItem().setLeftBarButtonItem(
      std::static_pointer_cast<PXMBackButton>(backButton_)->barButtonItem());
  if (kit::NavigationController* navigation = navigationController())
    navigation->navigationBar().setBackgroundImage(kit::Image::named(kBarImageName),
                                                   kit::BarMetrics::Default);
}

std::shared_ptr<kit::View> RQTopicDetailViewController::tableViewHeaderView() {
  // The header's accessors further down return null until this has run, so code that can run
  // earlier checks header_ first.
  header_ = RQTopicDetailViewHeader::loadFromNib();
  // The header's four actions are the page's.
  header_->playButton()->addTarget(this, &RQTopicDetailViewController::playButtonClick,
                                   kit::ControlEvent::TouchUpInside);
  header_->moviePlayButton()->addTarget(this, &RQTopicDetailViewController::moviePalyButtonClick,
                                        kit::ControlEvent::TouchUpInside);
  header_->enshrineBtn()->addTarget(this, &RQTopicDetailViewController::enshrineButtonClick,
                                    kit::ControlEvent::TouchUpInside);
  header_->downloadBtn()->addTarget(this, &RQTopicDetailViewController::downloadBtnClick,
                                    kit::ControlEvent::TouchUpInside);
  return header_;
}

// The two small phone kinds use 1.0 and the others 125/119, about 1.05, so their header is some
// five percent larger in proportion.
double RQTopicDetailViewController::tableViewheaderViewScale() {
  return CoBaseUtils::isiPhone5() || CoBaseUtils::isiPhone4() ? kSmallPhoneHeaderScale
                                                              : kHeaderScale;
}

kit::View* RQTopicDetailViewController::otherZoomView() {
  return shadeView();
}

void RQTopicDetailViewController::registerCellForTableView() {
  PXMDetailController::registerCellForTableView();
  // The identifiers registered here must be the ones dequeued in
  // detailTableViewCellForRowAtIndexPath, where the result is used as the concrete cell class.
  tableView()->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return RQTopicDetailGradedCell::loadFromNib(identifier);
      },
      RQTopicDetailGradedCell::kReuseIdentifier);
  tableView()->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return RQTopicDetailSummaryCell::loadFromNib(identifier);
      },
      RQTopicDetailSummaryCell::kReuseIdentifier);
}

const PXMCommentRows& RQTopicDetailViewController::commentRows() const {
  return PXMCommunityCommentRows::shared();
}

void RQTopicDetailViewController::configCommentEnshrineModel() {
  // Both records take their ids from the loaded detail, not the list record, so there is nothing
  // to build before it arrives. setDetailModel calls this again for each new record.
  if (!detailModel_) return;
  setCollectionModel(PXMSendCollectionModel::collectionModelWith(
      PXMSendCollectionModel::kTypeVideo, detailModel_->cate_id(), detailModel_->video_id()));
  setSendCommentModel(PXMSendCommentModel::commentModelWith(
      PXMSendCommentModel::kTypeVideo, detailModel_->cate_id(), detailModel_->video_id()));
}

// --- Life cycle ----------------------------------------------------------------------------

void RQTopicDetailViewController::viewDidLoad() {
  // The base must run first: the lines below use the header's buttons without a null check, so the
  // header has to exist by then.
  PXMDetailController::viewDidLoad();
  // The detail is not loaded yet, so the list record's name is used for the download check.
  // setDetailModel repeats the check with the detail's own name.
  const std::string name = movieModel() ? movieModel()->name().value_or("") : "";
  downloadBtn()->setEnabled(!VAZOdurovurez::shareDownloader().haveAddToDownloadWithFileName(name));
  downloadBtn()->setDirection(ImageAndTitleButton::kDirectionColumn);
  enshrineBtn()->setDirection(ImageAndTitleButton::kDirectionColumn);
  loadData();
  configStarView();
  configAutoPlay();
}

void RQTopicDetailViewController::viewWillAppear(bool animated) {
  PXMDetailController::viewWillAppear(animated);
  // The follow state, the stored rating and the counts are read again.
  if (tableView()) tableView()->reloadData();
  // Makes the page usable again when it comes back, for instance after the player closes.
  enablePlayAgain();
}

void RQTopicDetailViewController::viewDidAppear(bool animated) {
  PXMDetailController::viewDidAppear(animated);
  configAutoPlay();
}

void RQTopicDetailViewController::viewWillDisappear(bool animated) {
  PXMDetailController::viewWillDisappear(animated);
  // Ends the orientation watch as the page leaves, so turning the phone on another screen does not
  // start this video.
  endAutoPlay();
}

// Undoes the locking of the table and play button around a play attempt. It runs when the page
// appears, when there is no record to play, and from the callback given to presentPlayer.
void RQTopicDetailViewController::enablePlayAgain() {
  if (tableView()) tableView()->setUserInteractionEnabled(true);
  if (header_) header_->moviePlayButton()->setEnabled(true);
}

void RQTopicDetailViewController::configStarView() {
  if (!header_) return;
  header_->starRateView()->setStarImages(kit::Image::named(kStarSelectedImage),
                                         kit::Image::named(kStarNormalImage));
  // 1.0 is the value a rating of 10 gives. It stands until setupHeaderUI puts in the real score.
  header_->starRateView()->setScorePercent(1.0);
}

// --- Loading -------------------------------------------------------------------------------

void RQTopicDetailViewController::loadData() {
  const PXMMovieModel* movie = movieModel().get();
  // Must start as an object and not as a null json: without a movie no key is added, and value()
  // below throws when called on null.
  json detailParams = json::object();
  if (movie) {
    // Absent ids are left out of the request, not sent as empty text.
    if (movie->topic_id()) detailParams["topic_id"] = *movie->topic_id();
    if (movie->brand_id()) detailParams["brand_id"] = *movie->brand_id();
    if (movie->cate_id()) detailParams["cate_id"] = *movie->cate_id();
    if (movie->video_id()) detailParams["video_id"] = *movie->video_id();
    if (auto type = detailTopicType(movie->brand_id())) detailParams["type"] = *type;
  }
  const json commentParams = topicCommentParams(movie);

  // The favourite state comes from a lookup by category, video and type, not from the detail
  // reply, so the button can be set before any request returns. Having a collection id means the
  // video is a favourite. The type "1" is the one enshrineType returns.
  if (header_)
    header_->enshrineBtn()->setSelected(
        PXMDBToNetManager::getCollectionID(
            {{"cate_id", detailParams.value("cate_id", std::string())},
             {"item_id", detailParams.value("video_id", std::string())},
             {"type", "1"}})
            .has_value());

  DetailLoad load;
  // The parameters are captured by value because the request may be sent after loadData has
  // returned.
  load.detail.send = [detailParams](DetailReply reply) {
    PXMDBToNetManager::getBrandVideoDetail(detailParams, std::move(reply));
  };
  load.detail.take = [this](PXMContent content, std::optional<kit::Error> error) {
    // On an error the earlier record stays, so a failed retry does not empty a page that was
    // already filled.
    if (error) return;
    auto records = PXMListOf<PXMMovieDetailModel>(content);
    // Only the first record counts. An empty list clears detailModel_, and the table then reports
    // no sections.
    setDetailModel(records.empty() ? nullptr : records.front());
  };
  load.others.push_back({[commentParams](DetailReply reply) {
                           PXMDBToNetManager::getCommonList(commentParams, std::move(reply));
                         },
                         [this](PXMContent content, std::optional<kit::Error> error) {
                           // A failed list keeps what the page had.
                           bool keep = false;
                           // The result is stored only if commentsOf sets keep. reloadComments
                           // differs: it stores the result in either case.
                           auto comments =
                               PXMDetailCommentSection::commentsOf(content, error, &keep);
                           if (keep) commentModels_ = std::move(comments);
                         }});
  load.commentSection = kCommentSection;
  loadDetail(std::move(load));
}

void RQTopicDetailViewController::setDetailModel(std::shared_ptr<PXMMovieDetailModel> detailModel) {
  // The record is stored before anything else because the steps below read detailModel_ and not
  // the parameter, which has been moved from.
  detailModel_ = std::move(detailModel);
  if (!detailModel_) return;
  // downloadBtn() is null without a header, hence the check. A video already added to the
  // downloads turns the button off.
  if (header_)
    downloadBtn()->setEnabled(!VAZOdurovurez::shareDownloader().haveAddToDownloadWithFileName(
        detailModel_->name().value_or("")));
  configCommentEnshrineModel();
  setupHeaderUI();
  if (tableView()) tableView()->reloadData();
}

void RQTopicDetailViewController::setupHeaderUI() {
  if (!header_ || !detailModel_) return;
  const PXMMovieDetailModel& m = *detailModel_;
  // snprintf cuts longer text to fit the buffer and still ends it with a zero, so an overlong
  // server value cannot run past the array.
  char text[256];
  std::snprintf(text, sizeof text, kScoreFormat, m.rating().value_or("").c_str());
  header_->scoreLabel()->setText(text);
  // Ratings run to 10 while the stars take a fraction: "8.6" shows as 8.6分 and fills 0.86 of the
  // row.
  header_->starRateView()->setScorePercent(kit::doubleValue(m.rating().value_or("")) / 10);
  std::snprintf(text, sizeof text, kWatchCountFormat, m.play_count().c_str());
  header_->watchCount()->setTitle(std::string(text), kit::ControlState::Normal);
  header_->videoNameLabel()->setText(m.name().value_or(""));

  auto placeholder = kit::Image::named(kPlaceholderImageName);
  // The placeholder also goes into the blurred background at once, so no earlier picture stays
  // there while the new one loads.
  setBlurImage(placeholder);
  kit::Weak<RQTopicDetailViewController> weak(this);
  // The picture can arrive after the page has been closed, so the callback holds the page weakly
  // and does nothing once it is gone.
  kit::setImageWithURL(*header_->videoIcon(), m.img().value_or(""), placeholder,
                       [weak](std::shared_ptr<const kit::Image> image, std::optional<kit::Error>,
                              kit::ImageCacheType, const std::string&) {
                         auto* self = weak.get();
                         if (!self) return;
                         if (image) {
                           // The loader hands out a const image and setBlurImage takes a non-const
                           // one; the cast only bridges the two types.
                           self->setBlurImage(std::const_pointer_cast<kit::Image>(image));
                           return;
                         }
                         // No picture: no blurred background either.
                         if (self->blurImageView()) self->blurImageView()->setImage(nullptr);
                         if (self->headBlurImageIcon())
                           self->headBlurImageIcon()->setImage(nullptr);
                       });
  header_->setNeedsLayout();
}

// --- Header views --------------------------------------------------------------------------

kit::View* RQTopicDetailViewController::shadeView() const {
  // This and the accessors below return null before the header is built. The views belong to the
  // header, so callers should not keep the pointers beyond it.
  return header_ ? header_->shadeView() : nullptr;
}
kit::ImageView* RQTopicDetailViewController::videoIcon() const {
  return header_ ? header_->videoIcon() : nullptr;
}
kit::ImageView* RQTopicDetailViewController::videoTypeIcon() const {
  return header_ ? header_->videoTypeIcon() : nullptr;
}
kit::Label* RQTopicDetailViewController::videoNameLabel() const {
  return header_ ? header_->videoNameLabel() : nullptr;
}
PXMStarRateView* RQTopicDetailViewController::starRateView() const {
  return header_ ? header_->starRateView() : nullptr;
}
kit::Label* RQTopicDetailViewController::scoreLabel() const {
  return header_ ? header_->scoreLabel() : nullptr;
}
kit::Button* RQTopicDetailViewController::watchCount() const {
  return header_ ? header_->watchCount() : nullptr;
}
ImageAndTitleButton* RQTopicDetailViewController::enshrineBtn() const {
  return header_ ? header_->enshrineBtn() : nullptr;
}
ImageAndTitleButton* RQTopicDetailViewController::downloadBtn() const {
  return header_ ? header_->downloadBtn() : nullptr;
}
kit::Button* RQTopicDetailViewController::moviePlayButton() const {
  return header_ ? header_->moviePlayButton() : nullptr;
}

// --- Sections ------------------------------------------------------------------------------

int RQTopicDetailViewController::detailNumberOfSectionsInTableView(kit::TableView*) {
  // Zero sections keep the cell code from running without a record. The comment section, too,
  // appears only after the detail has arrived, even if its list came first.
  return detailModel_ ? 3 : 0;
}

int RQTopicDetailViewController::detailTableViewNumberOfRowsInSection(kit::TableView*,
                                                                      int section) {
  if (section == kCommentSection) return PXMDetailCommentSection::numberOfRows(commentModels_);
  return section == kTopicSection || section == kGradedSection ? 1 : 0;
}

std::shared_ptr<kit::TableViewCell>
RQTopicDetailViewController::detailTableViewCellForRowAtIndexPath(kit::TableView* table,
                                                                  kit::IndexPath indexPath) {
  // The cells keep the callbacks set below, and the table keeps the cells. A strong reference to
  // the page there would form a cycle and keep it alive.
  kit::Weak<RQTopicDetailViewController> weak(this);
  if (indexPath.section == kTopicSection) {
    auto cell = table->dequeueReusableCell<RQTopicDetailSummaryCell>(
        RQTopicDetailSummaryCell::kReuseIdentifier, indexPath);
    // The record goes in before the follow state, because setAttention redraws the counts from it.
    // Setting both each time also clears what a reused cell showed for its previous use.
    cell->setDetailModel(detailModel_);
    const PXMMovieModel* movie = movieModel().get();
    // The lookup uses the list record's topic id and kind, the same values attention sends, so the
    // state shown and the state changed belong to one topic.
    cell->setAttention(PXMDBToNetManager::isUserFollow(
        {{"topic_id", movie ? movie->topic_id().value_or("") : std::string()},
         {"type", followTopicType(movie ? movie->brand_id() : std::nullopt)}}));
    // The cell stores the callback, so capturing the cell strongly would make it own itself.
    std::weak_ptr<RQTopicDetailSummaryCell> weakCell = cell;
    cell->setAttentionCallBackBlock(
        [weak, weakCell](const std::shared_ptr<PXMMovieDetailModel>&, bool selected) {
          if (auto* self = weak.get()) self->attention(weakCell, selected);
        });
    return cell;
  }
  if (indexPath.section == kGradedSection) {
    auto cell = table->dequeueReusableCell<RQTopicDetailGradedCell>(
        RQTopicDetailGradedCell::kReuseIdentifier, indexPath);
    cell->setDetailModel(detailModel_);
    // Read anew each time the row is built, so a rating changed elsewhere appears after the reload
    // in viewWillAppear.
    cell->setRating(storedRating());
    std::weak_ptr<RQTopicDetailGradedCell> weakCell = cell;
    cell->setGradedCallBackBlock([weak, weakCell](double stars) {
      if (auto* self = weak.get()) self->graded(weakCell, stars);
    });
    return cell;
  }
  if (indexPath.section != kCommentSection) return nullptr;
  return PXMDetailCommentSection::cell(table, indexPath, detailModel_, commentModels_);
}

std::shared_ptr<kit::View> RQTopicDetailViewController::detailTableViewViewForHeaderInSection(
    kit::TableView* table, int section) {
  if (section != kCommentSection) return nullptr;
  kit::Weak<RQTopicDetailViewController> weak(this);
  return PXMDetailCommentSection::header(table, detailModel_, [weak] {
    if (auto* self = weak.get()) self->openAllComments();
  });
}

double RQTopicDetailViewController::detailTableViewHeightForHeaderInSection(kit::TableView*,
                                                                            int section) {
  // The gaps add up across sections: between the topic and rating rows lie a footer of 0.01 and a
  // header of 6. The comment header is filled by its own view of 41, so the gap above it comes
  // from the rating section's footer.
  return section == kCommentSection ? kCommentHeaderHeight : kSectionGap;
}

double RQTopicDetailViewController::detailTableViewHeightForFooterInSection(kit::TableView*,
                                                                            int section) {
  return section == kGradedSection ? kSectionGap : kHiddenHeight;
}

double RQTopicDetailViewController::detailTableViewHeightForRowAtIndexPath(
    kit::TableView*, kit::IndexPath indexPath) {
  // The rating row's height follows from the width alone and the comment rows' from their records.
  // Only the topic row is left to size itself to its text.
  if (indexPath.section == kGradedSection)
    return RQTopicDetailGradedCell::rowHeight(topicScreenWidth());
  if (indexPath.section == kCommentSection)
    return PXMDetailCommentSection::rowHeight(indexPath, commentModels_);
  return kit::TableView::automaticDimension;
}

// --- Follow and rating ---------------------------------------------------------------------

double RQTopicDetailViewController::storedRating() const {
  return PXMDBToNetManager::videoRatingWithVideoID(detailModel_ ? detailModel_->video_id()
                                                                : std::nullopt);
}

void RQTopicDetailViewController::toast(const std::string& text) {
  LoadingClass::shared().showContent(text, 1, view().get());
}

void RQTopicDetailViewController::afterLogin(std::function<void()> action,
                                             std::function<void()> abandoned) {
  // A logged-in user's action runs at once, before this function returns. Otherwise it waits for
  // the login screen, so an action must check that the page still exists.
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    action();
    return;
  }
  PXMScreenArgs args;
  args.values[kScreenArgIsDismiss] = true;
  // Exactly one of the two runs for each report from the login screen. abandoned may be empty, as
  // attention passes nullptr, and calling an empty std::function would throw.
  args.done = [action = std::move(action), abandoned = std::move(abandoned)](bool loggedIn) {
    if (loggedIn)
      action();
    else if (abandoned)
      abandoned();
  };
  auto login = PXMScreenRegistry::shared().make(PXMScreenNames::kLogAndReg, args);
  if (!login) return;
  login->setHidesBottomBarWhenPushed(true);
  presentViewController(std::make_shared<PXMBaseNavigationController>(login), true);
}

void RQTopicDetailViewController::attention(const std::weak_ptr<RQTopicDetailSummaryCell>& cell,
                                            bool selected) {
  // Kind and topic are read at the tap and captured by value, so a request sent after a login
  // still concerns the topic that was tapped.
  const int64_t type = followTopicType(movieModel() ? movieModel()->brand_id() : std::nullopt);
  const std::optional<std::string> topicID = movieModel() ? movieModel()->topic_id() : std::nullopt;
  kit::Weak<RQTopicDetailViewController> weak(this);
  auto follow = [weak, cell, selected, type, topicID] {
    if (!weak.get()) return;
    // selected is the state before the tap. Not selected sends action 1, then sets the button
    // selected and shows the followed text; selected sends 2 and does the reverse.
    json params = {{"action", selected ? 2 : 1}, {"type", type}};
    if (topicID) params["topic_id"] = *topicID;
    PXMDBToNetManager::followBrand(
        params, [weak, cell, selected](PXMContent, std::optional<kit::Error> error) {
          auto* self = weak.get();
          if (!self) return;
          // The cell changes only after a successful reply, so an error needs no undoing here.
          if (error) {
            self->toast(error->message);
            return;
          }
          // The cell may have been released during the request. The toast still appears in that
          // case, as it belongs to the page.
          if (auto summary = cell.lock()) summary->setAttention(!selected);
          self->toast(selected ? kUnfollowedText : kFollowedText);
        });
  };
  // Giving up the login needs no step back, because the button has not been changed yet.
  afterLogin(follow, nullptr);
}

void RQTopicDetailViewController::graded(const std::weak_ptr<RQTopicDetailGradedCell>& cell,
                                         double stars) {
  kit::Weak<RQTopicDetailViewController> weak(this);
  // The rating cell already shows the touched stars, so each way of failing has to put the stored
  // rating back. This serves the too-small touch, the request error and the abandoned login.
  auto restore = [weak, cell] {
    auto* self = weak.get();
    auto graded = cell.lock();
    if (self && graded) graded->setRating(self->storedRating());
  };
  // A touch at the very edge gives no half star: nothing is sent, the stars go back.
  if (stars < 0.5) {
    restore();
    return;
  }
  const std::optional<std::string> cateID = detailModel_ ? detailModel_->cate_id() : std::nullopt;
  const std::optional<std::string> videoID = detailModel_ ? detailModel_->video_id() : std::nullopt;
  auto rate = [weak, cell, stars, cateID, videoID, restore] {
    if (!weak.get()) return;
    char rating[32];
    // The rating is sent as text with one decimal: 4 goes out as "4.0" and 3.5 as "3.5".
    std::snprintf(rating, sizeof rating, "%.1f", stars);
    json params = {{"rating", rating}};
    if (cateID) params["cate_id"] = *cateID;
    if (videoID) params["video_id"] = *videoID;
    PXMDBToNetManager::rateBrandVideo(
        params, [weak, cell, stars, restore](PXMContent, std::optional<kit::Error> error) {
          auto* self = weak.get();
          if (!self) return;
          if (error) {
            self->toast(error->message);
            restore();
            return;
          }
          self->toast(kRatedText);
          // Sets the cell to the value that was sent, so the stars match the accepted rating
          // without a table reload.
          if (auto graded = cell.lock()) graded->setRating(stars);
        });
  };
  afterLogin(rate, restore);
}

// --- Comments ------------------------------------------------------------------------------

void RQTopicDetailViewController::reloadComments() {
  kit::Weak<RQTopicDetailViewController> weak(this);
  PXMDBToNetManager::getCommonList(
      topicCommentParams(movieModel().get()),
      [weak](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        // A failed refresh leaves no comments (the empty row).
        bool keep = false;
        self->commentModels_ = PXMDetailCommentSection::commentsOf(content, error, &keep);
        // The count goes up only when the list arrived and isUpdateComment() holds. The shared
        // detail record itself is changed, before the reload below redraws the section from it.
        if (keep && self->detailModel_ && self->isUpdateComment())
          PXMDetailCommentSection::countOneMore(*self->detailModel_);
        // The comment section has index 2, so it can be reloaded only when the table already has
        // three sections. Before the detail arrives there are none.
        if (self->tableView() && self->tableView()->numberOfSections() >= 3)
          self->tableView()->reloadSections({kCommentSection}, kit::TableViewRowAnimation::None);
      });
}

void RQTopicDetailViewController::openAllComments() {
  if (!detailModel_) return;
  auto all = PXMAllCommentController::allCommentControllerWithMovieDetailModel(detailModel_);
  // The count is read when the screen opens, so it includes an increase made by reloadComments.
  all->setCommentCount(detailModel_->comment_count());
  all->setHidesBottomBarWhenPushed(true);
  // The all-comments screen keeps the page while it lives.
  auto self = std::static_pointer_cast<RQTopicDetailViewController>(shared_from_this());
  all->setReloadCommentBlock([self] { self->reloadComments(); });
  if (kit::NavigationController* navigation = navigationController())
    navigation->pushViewController(all, true);
}

// --- Favourite and download ----------------------------------------------------------------

void RQTopicDetailViewController::enshrineButtonClick(kit::Button* button) {
  enshrine(button);
}

bool RQTopicDetailViewController::handOverDownload(const std::shared_ptr<RQDownloadModel>& record) {
  return PXMDetailCommentSection::handOverDownload(record);
}

void RQTopicDetailViewController::downloadBtnClick(kit::Button* button) {
  // The download record is rebuilt from the current detail just before use. Without a detail,
  // download() runs with whatever record was set before.
  if (detailModel_) setDownloadModel(PXMDetailCommentSection::downloadModel(*detailModel_));
  download(button);
}

// --- Playing -------------------------------------------------------------------------------

void RQTopicDetailViewController::moviePalyButtonClick(kit::Button*) {
  kit::Weak<RQTopicDetailViewController> weak(this);
  // The play button is passed as a lookup, not a pointer, so a page closed in the meantime yields
  // null instead of a dangling button.
  PXMDetailPlayRoad::play(
      *this,
      [weak]() -> kit::Button* {
        auto* self = weak.get();
        return self ? self->moviePlayButton() : nullptr;
      },
      [weak] {
        if (auto* self = weak.get()) self->presentPlayerViewController();
      });
}

void RQTopicDetailViewController::playButtonClick(kit::Button* button) {
  moviePalyButtonClick(button);
}

void RQTopicDetailViewController::presentPlayerViewController() {
  // Nothing can be played without a record, and no player will close later to unlock the page, so
  // it is unlocked here.
  if (!detailModel_) {
    enablePlayAgain();
    return;
  }
  kit::Weak<RQTopicDetailViewController> weak(this);
  PXMDetailPlayRoad::presentPlayer(*this, *detailModel_, detailModel_->cate_id(),
                                   detailModel_->video_id(), [weak] {
                                     if (auto* self = weak.get()) self->enablePlayAgain();
                                   });
}

void RQTopicDetailViewController::configAutoPlay() {
  // The callback holds a plain this, so the observation must not outlive the page.
  // viewWillDisappear ends it and the destructor covers what is left. Both viewDidLoad and
  // viewDidAppear come here, with observingOrientation_ carrying the state between calls.
  PXMDetailPlayRoad::beginObservingOrientation(*this, observingOrientation_,
                                               [this] { autoPlayNoti(); });
}

void RQTopicDetailViewController::endAutoPlay() {
  PXMDetailPlayRoad::endObservingOrientation(*this, observingOrientation_);
}

void RQTopicDetailViewController::autoPlayNoti() {
  // A turn of the phone takes the same route as a tap on the play button, but only if
  // autoPlayWanted agrees for this page.
  if (PXMDetailPlayRoad::autoPlayWanted(*this)) moviePalyButtonClick(moviePlayButton());
}
