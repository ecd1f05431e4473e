/*
 * Runs the detail page of one video, from the record it was opened with to playing, comments,
 * favourite and download. A factory stores that record together with its category and video id;
 * viewDidLoad then calls loadData, which picks the ids and hands the base class two requests, one
 * for the detail and one for the comments. Their answers land in detailModel_ and commentModels_,
 * from which the table methods read. Until detailModel_ is set the table has no sections. Blocks
 * handed to cells, pushed pages and the player hold the page weakly and do nothing once it is
 * gone.
 */
#include "catalogue/PXMVideoDetailController.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/RMUUid.h"
#include "app/base/PXMEmptyTableViewCell.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/controls/PXMBackButton.h"
#include "app/controls/PXMDetailSectionHeaderView.h"
#include "app/controls/PXMStarRateView.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"
#include "util/NSString+PlayCount.h"
#include "catalogue/PXMDetailCommentSection.h"
#include "catalogue/PXMDetailPlayRoad.h"
#include "catalogue/PXMDetailTableViewCell.h"
#include "catalogue/PXMLinkMoreTableViewCell.h"
#include "catalogue/PXMVideoDetailHeader.h"
#include "catalogue/RQMovieHistoryTool.h"
#include "community/PXMAllCommentController.h"
#include "community/PXMCommendTableCell.h"
#include "community/PXMCommunityCommentRows.h"
#include "community/PXMInputTableViewCell.h"
#include "downloads/BDWDownloadOperation.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "player/PXM3DPlayerManager.h"
#include "player/PXMVideoPlayViewController.h"
#include "records/IntputWordsModel.h"
#include "records/PXMCollectionModel.h"
#include "records/PXMCommentModel.h"
#include "records/PXMMovieDetailModel.h"
#include "records/PXMMovieHistoryModel.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSendCollectionModel.h"
#include "records/PXMSendCommentModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDownloadModel.h"

namespace {

using json = nlohmann::json;

// Section positions in the table. They go with the fixed count of 3 in
// detailNumberOfSectionsInTableView and the same 3 in reloadComments, so a new section means
// changing all of these together.
constexpr int kIntroSection = 0;
constexpr int kRelatedSection = 1;
constexpr int kCommentSection = 2;

// Picks the badge by the number in the definition text, so "2" gives the 1080 image. A number
// outside 1 to 3 gives nullptr, which setDetailModel takes as the sign to remove the badge view.
const char* detailBadgeImage(const std::optional<std::string>& definition) {
  switch (kit::integerValue(definition.value_or(""))) {
    case 1:
      return "vedio_icon_hd";
    case 2:
      return "vedio_icon_1080";
    case 3:
      return "vedio_icon_2k";
    default:
      return nullptr;
  }
}

// otherState is the control state that swaps the image: Selected for the favourite, Disabled for
// the download. The page then only has to call setSelected or setEnabled to change the look.
std::shared_ptr<kit::Button> detailBarButton(const char* normalImage, unsigned otherState,
                                             const char* otherImage) {
  auto button = kit::make<kit::Button>(kit::Rect{0, 0, PXMVideoDetailController::kBarButtonWidth,
                                                 PXMVideoDetailController::kBarButtonHeight});
  button->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
  button->setAdjustsImageWhenHighlighted(false);
  button->setImage(kit::Image::named(normalImage), kit::ControlState::Normal);
  button->setImage(kit::Image::named(otherImage), otherState);
  return button;
}

}  // namespace

// --- Factories -----------------------------------------------------------------------------

std::shared_ptr<PXMVideoDetailController> PXMVideoDetailController::videoDetailVCWithModel(
    std::shared_ptr<PXMMovieModel> model) {
  auto page = kit::make<PXMVideoDetailController>();
  // The ids and the name are read before the record is moved into the page, since the move may
  // leave the pointer empty. A null record still gives a page, but one without ids, which loadData
  // shows as deleted.
  if (model) {
    page->cate_id_ = model->cate_id();
    page->video_id_ = model->video_id();
    UIViewController_RQStatistics::setMobclick_name(*page, model->name());
  }
  page->setMovieModel(std::move(model));
  return page;
}

std::shared_ptr<PXMVideoDetailController> PXMVideoDetailController::videoDetailVCWithSlideModel(
    std::shared_ptr<PXMSlideShowListModel> model) {
  auto page = kit::make<PXMVideoDetailController>();
  if (model) {
    page->cate_id_ = model->cate_id();
    // In a banner record the item id is the video id; the favourite and search word records below
    // name it the same way.
    page->video_id_ = model->item_id();
    UIViewController_RQStatistics::setMobclick_name(*page, model->title());
  }
  page->setSlideModel(std::move(model));
  return page;
}

std::shared_ptr<PXMVideoDetailController> PXMVideoDetailController::videoDetailVCWithHistoryModel(
    std::shared_ptr<PXMMovieHistoryModel> model) {
  auto page = kit::make<PXMVideoDetailController>();
  if (model) {
    page->cate_id_ = model->cate_id();
    page->video_id_ = model->video_id();
    UIViewController_RQStatistics::setMobclick_name(*page, model->name());
  }
  page->setHistoryModel(std::move(model));
  return page;
}

std::shared_ptr<PXMVideoDetailController> PXMVideoDetailController::videoDetailVCWithEnshrineModel(
    std::shared_ptr<PXMCollectionModel> model) {
  auto page = kit::make<PXMVideoDetailController>();
  if (model) {
    page->cate_id_ = model->cate_id();
    page->video_id_ = model->item_id();
    UIViewController_RQStatistics::setMobclick_name(*page, model->name());
  }
  page->setEnshrineModel(std::move(model));
  return page;
}

std::shared_ptr<PXMVideoDetailController>
PXMVideoDetailController::videoDetailVCWithInputWordsModel(
    std::shared_ptr<IntputWordsModel> model) {
  auto page = kit::make<PXMVideoDetailController>();
  // This factory sets no statistics name, unlike the other four.
  if (model) {
    page->cate_id_ = model->cate_id();
    page->video_id_ = model->item_id();
  }
  page->setInputWordModel(std::move(model));
  return page;
}

void PXMVideoDetailController::registerScreens(PXMScreenRegistry& registry) {
  // The arguments decide which record the page is built on. An item id leads to a banner record
  // and wins even when an ordinary video id is given as well; without it a movie record is filled
  // from the id, category and name.
  registry.registerScreenClass<PXMVideoDetailController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        // A banner's entry (the routing of the home pages hands these on).
        if (auto item = args.text(kArgItemId)) {
          auto slide = std::make_shared<PXMSlideShowListModel>();
          slide->setItem_id(item);
          slide->setCate_id(args.text(kArgCateId));
          slide->setTitle(args.text(kArgTitle));
          return videoDetailVCWithSlideModel(slide);
        }
        auto movie = std::make_shared<PXMMovieModel>();
        movie->setVideo_id(args.text(kArgId));
        // The default category fills in for a missing one because detailIds skips a record that
        // lacks either id; with a video id alone the page would otherwise send no request.
        movie->setCate_id(args.text(kArgCateId).value_or(kDefaultCateId));
        movie->setName(args.text(kArgName));
        return videoDetailVCWithModel(movie);
      });
}

PXMVideoDetailController::PXMVideoDetailController() = default;

PXMVideoDetailController::~PXMVideoDetailController() {
  kit::NotificationCenter::defaultCenter().removeObserver(this);
  // Generating orientation events is ended only while the flag says this page still observes them,
  // so that a begin is matched by one end.
  if (observingOrientation_) kit::Device::current().endGeneratingDeviceOrientationNotifications();
}

double PXMVideoDetailController::screenWidth() {
  return kit::Screen::main().bounds().width();
}

// --- Hooks ---------------------------------------------------------------------------------

std::shared_ptr<kit::View> PXMVideoDetailController::tableViewHeaderView() {
  // The header is kept as well as returned, because setDetailModel writes the title, score, poster
  // and badge straight into it when the detail arrives.
  header_ = PXMVideoDetailHeader::loadFromNib();
  // The play button's action is the page's.
  header_->moviePlayButton()->addTarget(this, &PXMVideoDetailController::moviePalyButtonClick,
                                        kit::ControlEvent::TouchUpInside);
  return header_;
}

void PXMVideoDetailController::registerCellForTableView() {
  PXMDetailController::registerCellForTableView();
  tableView()->registerClass<PXMLinkMoreTableViewCell>(kLinkMoreCellReuseID);
  // The detail cell comes from a nib, so it is registered with a function that loads it instead of
  // by class. The identifier is passed on to the new cell.
  tableView()->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMDetailTableViewCell::loadFromNib(identifier);
      },
      kDetailCellReuseID);
}

const PXMCommentRows& PXMVideoDetailController::commentRows() const {
  return PXMCommunityCommentRows::shared();
}

void PXMVideoDetailController::configCommentEnshrineModel() {
  // Fills the two records the page sends, one for the favourite and one for a comment, from the
  // record the page was opened with. The first record present decides, even if its ids are
  // missing; with no record at all both are left as they were.
  std::optional<std::string> cateID, itemID;
  if (auto& m = movieModel()) {
    cateID = m->cate_id(), itemID = m->video_id();
  } else if (auto& s = slideModel()) {
    cateID = s->cate_id(), itemID = s->item_id();
  } else if (auto& e = enshrineModel()) {
    cateID = e->cate_id(), itemID = e->item_id();
  } else if (auto& w = inputWordModel()) {
    cateID = w->cate_id(), itemID = w->item_id();
  } else if (auto& h = historyModel()) {
    cateID = h->cate_id(), itemID = h->video_id();
  } else {
    return;
  }
  setCollectionModel(PXMSendCollectionModel::collectionModelWith(PXMSendCollectionModel::kTypeVideo,
                                                                 cateID, itemID));
  setSendCommentModel(
      PXMSendCommentModel::commentModelWith(PXMSendCommentModel::kTypeVideo, cateID, itemID));
}

void PXMVideoDetailController::configNavBar() {
  backButton_ = PXMBackButton::create({0, 0, kBackButtonWidth, kBarButtonHeight});
  backButton_->setImage(kit::Image::named(kBackImageName), kit::ControlState::Normal);
  backButton_->setTitle(std::string(kBackTitle), kit::ControlState::Normal);
  backButton_->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
  backButton_->titleLabel()->setFont(kit::Font::systemFont(17));
  backButton_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  backButton_->setAdjustsImageWhenHighlighted(false);
  // Image and title get the same negative shift, so they move together and keep their distance
  // from each other.
  const double shift = CoBaseUtils::isiPhone6Plus() ? -12 : -10;
  backButton_->setImageEdgeInsets({0, shift, 0, 0});
  backButton_->setTitleEdgeInsets({0, shift, 0, 0});
  // backButtonClick belongs to the base class, so the target is cast to that class to match the
  // member pointer.
  backButton_->addTarget(static_cast<PXMDetailController*>(this),
                         &PXMDetailController::backButtonClick, kit::ControlEvent::TouchUpInside);
  // The cast down holds because backButton_ was made by PXMBackButton::create at the top of this
  // method; a different kind of button assigned there would break it.
  navigationItem().setLeftBarButtonItem(
      std::static_pointer_cast<PXMBackButton>(backButton_)->barButtonItem());

  enshrineButton_ =
      detailBarButton(kEnshrineNormalImage, kit::ControlState::Selected, kEnshrineSelectedImage);
  if (!CoBaseUtils::isiPhone6Plus()) enshrineButton_->setImageEdgeInsets({0, -4, 0, 4});
  enshrineButton_->addTarget(this, &PXMVideoDetailController::enshrine,
                             kit::ControlEvent::TouchUpInside);
  downloadBtn_ =
      detailBarButton(kDownloadNormalImage, kit::ControlState::Disabled, kDownloadDisabledImage);
  downloadBtn_->addTarget(this, &PXMVideoDetailController::download,
                          kit::ControlEvent::TouchUpInside);
  // From the outer edge inwards: the favourite, then the download.
  navigationItem().setRightBarButtonItems({kit::BarButtonItem::withCustomView(enshrineButton_),
                                           kit::BarButtonItem::withCustomView(downloadBtn_)});
  // The page can be built outside a navigation controller, in which case the bar image is left
  // out.
  if (kit::NavigationController* navigation = navigationController())
    navigation->navigationBar().setBackgroundImage(kit::Image::named(kBarImageName),
                                                   kit::BarMetrics::Default);
}

// --- Life cycle ----------------------------------------------------------------------------

void PXMVideoDetailController::viewDidLoad() {
  PXMDetailController::viewDidLoad();
  // Observing starts here and again in viewDidAppear, because viewWillDisappear ends it each time
  // the page is left. Both calls pass observingOrientation_ along, which carries the state from
  // one call to the next.
  configAutoPlay();
  loadData();
}

void PXMVideoDetailController::viewWillAppear(bool animated) {
  PXMDetailController::viewWillAppear(animated);
  // Coming back from the player or a pushed page must leave the page usable, so touches and the
  // play button are switched on again before it shows.
  enablePlayAgain();
}

void PXMVideoDetailController::viewDidAppear(bool animated) {
  PXMDetailController::viewDidAppear(animated);
  configAutoPlay();
}

void PXMVideoDetailController::viewWillDisappear(bool animated) {
  PXMDetailController::viewWillDisappear(animated);
  endAutoPlay();
}

void PXMVideoDetailController::enablePlayAgain() {
  // Both checks matter: this also runs from callbacks and from viewWillAppear, where the table or
  // the header may not exist yet.
  if (tableView()) tableView()->setUserInteractionEnabled(true);
  if (header_) header_->moviePlayButton()->setEnabled(true);
}

// --- Loading -------------------------------------------------------------------------------

std::optional<std::pair<std::string, std::string>> PXMVideoDetailController::detailIds() const {
  // Returns the ids of the first record that has both, in the order movie, banner, history,
  // favourite, search word. A record lacking one id is passed over and the next is tried, so the
  // result is either a full pair or nothing.
  auto both = [](const std::optional<std::string>& a, const std::optional<std::string>& b)
      -> std::optional<std::pair<std::string, std::string>> {
    if (a && b) return std::make_pair(*a, *b);
    return std::nullopt;
  };
  if (auto& m = movieModel(); m && m->cate_id() && m->video_id())
    return both(m->cate_id(), m->video_id());
  if (auto& s = slideModel(); s && s->cate_id() && s->item_id())
    return both(s->cate_id(), s->item_id());
  if (auto& h = historyModel(); h && h->cate_id() && h->video_id())
    return both(h->cate_id(), h->video_id());
  if (auto& e = enshrineModel(); e && e->cate_id() && e->item_id())
    return both(e->cate_id(), e->item_id());
  if (auto& w = inputWordModel(); w && w->cate_id() && w->item_id())
    return both(w->cate_id(), w->item_id());
  return std::nullopt;
}

std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>>
PXMVideoDetailController::commentIds() const {
  // Here the first record present decides, whether or not its ids are filled, which is where this
  // differs from detailIds. With a movie record holding video id "12" and no category, plus a
  // complete banner record, detailIds returns the banner's pair while this returns no category and
  // "12".
  if (auto& m = movieModel()) return std::make_pair(m->cate_id(), m->video_id());
  if (auto& s = slideModel()) return std::make_pair(s->cate_id(), s->item_id());
  if (auto& e = enshrineModel()) return std::make_pair(e->cate_id(), e->item_id());
  if (auto& h = historyModel()) return std::make_pair(h->cate_id(), h->video_id());
  if (auto& w = inputWordModel()) return std::make_pair(w->cate_id(), w->item_id());
  return std::nullopt;
}

void PXMVideoDetailController::loadData() {
  const auto ids = detailIds();
  if (!ids) {
    // Nothing names the video: nothing to ask for. The page says so rather than loading on.
    beginDetailLoad();
    endDetailLoadAsDeleted();
    return;
  }
  const auto& [cateID, videoID] = *ids;
  // The favourite button is set before the requests go out, from whether a collection id is found
  // for this category, video and type. It does not wait for the detail.
  if (enshrineButton_)
    enshrineButton_->setSelected(PXMDBToNetManager::getCollectionID(
                                     {{"cate_id", cateID}, {"item_id", videoID}, {"type", "1"}})
                                     .has_value());

  // The comment ids are worked out separately from the detail ids and may be missing one by one;
  // requestParams takes them as optionals.
  const auto commentKeys = commentIds();
  // Each request is a pair: send starts it with a reply to call, take stores what came. The detail
  // is the main request, the comments go along with it, and loadDetail of the base class runs
  // them.
  DetailLoad load;
  load.detail.send = [params = json{{"cate_id", cateID}, {"video_id", videoID}}](DetailReply reply) {
    PXMDBToNetManager::getMovieDetailParams(params, std::move(reply));
  };
  load.detail.take = [this](PXMContent content, std::optional<kit::Error> error) {
    // A failed, empty or non-list answer is ignored here, so detailModel_ keeps its earlier value;
    // on a first load that is null and the table stays without sections.
    if (!content || !content->is_array() || content->empty() || error) return;
    auto records = PXMMovieDetailModel::jsonMapper().makeList(*content);
    // The last record of the list is the one shown: of two records, the second.
    if (!records.empty()) setDetailModel(records.back());
  };
  load.others.push_back(
      {[params = PXMDetailCommentSection::requestParams(
            commentKeys ? commentKeys->first : std::nullopt,
            commentKeys ? commentKeys->second : std::nullopt)](DetailReply reply) {
         PXMDBToNetManager::getCommonList(params, std::move(reply));
       },
       [this](PXMContent content, std::optional<kit::Error> error) {
         // No keep flag is asked for, so whatever commentsOf returns replaces the comments, after
         // a failure too. reloadComments does ask for it and holds on to the old ones when told
         // to.
         commentModels_ = PXMDetailCommentSection::commentsOf(content, error, nullptr);
       }});
  load.commentSection = kCommentSection;
  loadDetail(std::move(load));
}

void PXMVideoDetailController::setDetailModel(std::shared_ptr<PXMMovieDetailModel> detailModel) {
  // The record is stored before the checks, so the table methods see it even when there is no
  // header to fill. Passing null clears it, and the table then counts no sections.
  detailModel_ = std::move(detailModel);
  if (!detailModel_ || !header_) return;
  const PXMMovieDetailModel& m = *detailModel_;
  // The download button is enabled only if no download is listed under this video's name. The
  // lookup goes by name, not by id, so two videos with the same name share the result.
  if (downloadBtn_)
    downloadBtn_->setEnabled(
        !VAZOdurovurez::shareDownloader().haveAddToDownloadWithFileName(m.name().value_or("")));

  auto placeholder = kit::Image::named(kPlaceholderImageName);
  kit::setImageWithURLOrPlaceholder(*header_->movieIconView(), m.img(), placeholder);
  header_->movieNameLabel()->setText(m.name().value_or(""));
  header_->movieScoreLabel()->setText(m.rating().value_or(""));
  // The score is out of ten; the stars show its whole part.
  header_->scroeStarView()->setScorePercent(std::floor(kit::doubleValue(m.rating().value_or(""))) /
                                            10);
  // With a rating of "8.7" the label shows the text as it is, while the stars get floor(8.7) / 10
  // = 0.8. They only display the score here, so touches are turned off.
  header_->scroeStarView()->setUserInteractionEnabled(false);
  char playCount[128];
  // The count is text, so the format must hold one string placeholder. snprintf cuts a result
  // longer than 127 characters and still ends it properly.
  std::snprintf(playCount, sizeof playCount, kPlayCountFormat, m.play_count().c_str());
  header_->moviePlayTimeLabel()->setText(playCount);
  if (const char* badge = detailBadgeImage(m.definition())) {
    if (auto* view = header_->definitionImageView()) view->setImage(kit::Image::named(badge));
  } else {
    // Without a badge the image is cleared first and the view then removed. Both branches check
    // the view, since the header may not have one.
    if (auto* view = header_->definitionImageView()) view->setImage(nullptr);
    header_->removeDefinitionImageView();
  }
  // The new texts and the badge can change how much room things need, so the header is laid out
  // again.
  header_->setNeedsLayout();
}

// --- Header views --------------------------------------------------------------------------

kit::ImageView* PXMVideoDetailController::movieIconView() const {
  // This and the getters after it return null until tableViewHeaderView has loaded the header, so
  // callers have to check.
  return header_ ? header_->movieIconView() : nullptr;
}
kit::Label* PXMVideoDetailController::movieNameLabel() const {
  return header_ ? header_->movieNameLabel() : nullptr;
}
kit::Label* PXMVideoDetailController::movieScoreLabel() const {
  return header_ ? header_->movieScoreLabel() : nullptr;
}
PXMStarRateView* PXMVideoDetailController::scroeStarView() const {
  return header_ ? header_->scroeStarView() : nullptr;
}
kit::Label* PXMVideoDetailController::moviePlayTimeLabel() const {
  return header_ ? header_->moviePlayTimeLabel() : nullptr;
}
kit::Button* PXMVideoDetailController::moviePlayButton() const {
  return header_ ? header_->moviePlayButton() : nullptr;
}
kit::ImageView* PXMVideoDetailController::definitionImageView() const {
  return header_ ? header_->definitionImageView() : nullptr;
}

// --- Sections ------------------------------------------------------------------------------

bool PXMVideoDetailController::hasRelatedVideos() const {
  return detailModel_ && !detailModel_->related_videos().empty();
}

int PXMVideoDetailController::detailNumberOfSectionsInTableView(kit::TableView*) {
  // With a detail there are three sections even if there are no related videos. That section is
  // then hidden and collapsed rather than dropped, which keeps the comments at position 2.
  return detailModel_ ? 3 : 0;
}

int PXMVideoDetailController::detailTableViewNumberOfRowsInSection(kit::TableView*, int section) {
  // The intro and the related videos take one row each; the number of comment rows depends on the
  // comments loaded.
  if (section == kCommentSection) return PXMDetailCommentSection::numberOfRows(commentModels_);
  return 1;
}

std::shared_ptr<kit::TableViewCell> PXMVideoDetailController::detailTableViewCellForRowAtIndexPath(
    kit::TableView* table, kit::IndexPath indexPath) {
  if (indexPath.section == kIntroSection) {
    auto cell = table->dequeueReusableCell<PXMDetailTableViewCell>(kDetailCellReuseID, indexPath);
    cell->setDetailModel(detailModel_);
    return cell;
  }
  if (indexPath.section == kRelatedSection) {
    auto cell =
        table->dequeueReusableCell<PXMLinkMoreTableViewCell>(kLinkMoreCellReuseID, indexPath);
    cell->setMovieModels(detailModel_ ? detailModel_->related_videos()
                                      : std::vector<std::shared_ptr<PXMMovieModel>>{});
    // The cell keeps this block, and the page holds the table with its cells, so a strong
    // reference here would form a cycle.
    kit::Weak<PXMVideoDetailController> weak(this);
    cell->setCallBlock([weak](const std::any& record) {
      auto* self = weak.get();
      // The pointer form of any_cast gives null for a record of another type instead of throwing,
      // so such a tap is ignored.
      auto* movie = std::any_cast<std::shared_ptr<PXMMovieModel>>(&record);
      if (self && movie) self->openRelatedVideo(*movie);
    });
    // Set both ways, not just when hiding, because a reused cell may still carry the earlier
    // state.
    cell->setHidden(!hasRelatedVideos());
    return cell;
  }
  return PXMDetailCommentSection::cell(table, indexPath, detailModel_, commentModels_);
}

std::shared_ptr<kit::View> PXMVideoDetailController::detailTableViewViewForHeaderInSection(
    kit::TableView* table, int section) {
  // The comment header comes from the shared comment code and brings its own action, opening the
  // full list. The other two sections share one reusable header class and differ by type.
  if (section != kIntroSection && section != kRelatedSection) {
    kit::Weak<PXMVideoDetailController> weak(this);
    return PXMDetailCommentSection::header(table, detailModel_, [weak] {
      if (auto* self = weak.get()) self->openAllComments();
    });
  }
  auto header =
      table->dequeueReusableHeaderFooterView<PXMDetailSectionHeaderView>(kSectionHeaderReuseID);
  if (!header) return nullptr;
  // Reused headers may have been hidden by an empty related section, so they are shown again
  // before the switch decides.
  header->setHidden(false);
  switch (section) {
    case kIntroSection:
      header->setSectionType(PXMDetailSectionHeaderView::kTypeIntro);
      break;
    default:
      header->setSectionType(PXMDetailSectionHeaderView::kTypeRelated);
      header->setHidden(!hasRelatedVideos());
      break;
  }
  return header;
}

double PXMVideoDetailController::detailTableViewHeightForHeaderInSection(kit::TableView*,
                                                                         int section) {
  const double w = screenWidth();
  switch (section) {
    case kIntroSection:
      return w * double(kIntroHeaderRatio);
    case kRelatedSection:
      // Goes with the hidden header and row: hiding alone would leave an empty band, so the height
      // shrinks to kHiddenHeight as well.
      return hasRelatedVideos() ? w * double(kHeaderRatio) : kHiddenHeight;
    default:
      return w * double(kHeaderRatio);
  }
}

double PXMVideoDetailController::detailTableViewHeightForFooterInSection(kit::TableView*,
                                                                         int section) {
  const double w = screenWidth();
  switch (section) {
    case kIntroSection:
      // The intro's footer is the gap before the related videos. Without them it collapses, and
      // the related section's own footer remains as the single gap before the comments.
      return hasRelatedVideos() ? w * double(kFooterRatio) : kHiddenHeight;
    case kRelatedSection:
      return w * double(kFooterRatio);
    default:
      return kHiddenHeight;
  }
}

double PXMVideoDetailController::detailTableViewHeightForRowAtIndexPath(kit::TableView*,
                                                                        kit::IndexPath indexPath) {
  // Checked first, since the related row would otherwise fall through to the automatic height and
  // be measured from its cell. The intro and a filled related section do use that height.
  if (indexPath.section == kRelatedSection && !hasRelatedVideos()) return kHiddenHeight;
  if (indexPath.section == kCommentSection)
    return PXMDetailCommentSection::rowHeight(indexPath, commentModels_);
  return kit::TableView::automaticDimension;
}

// --- Section actions -----------------------------------------------------------------------

void PXMVideoDetailController::openAllComments() {
  if (!detailModel_) return;
  auto all = PXMAllCommentController::allCommentControllerWithMovieDetailModel(detailModel_);
  all->setCommentCount(detailModel_->comment_count());
  all->setHidesBottomBarWhenPushed(true);
  kit::Weak<PXMVideoDetailController> weak(this);
  // When the full comment list reports a change, this page fetches its own comments again, so the
  // two do not drift apart.
  all->setReloadCommentBlock([weak] {
    if (auto* self = weak.get()) self->reloadComments();
  });
  if (kit::NavigationController* navigation = navigationController())
    navigation->pushViewController(all, true);
}

void PXMVideoDetailController::openRelatedVideo(const std::shared_ptr<PXMMovieModel>& movie) {
  // A related video opens as a new page of the same kind on top of this one, which keeps its own
  // records for the way back.
  auto page = videoDetailVCWithModel(movie);
  page->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* navigation = navigationController())
    navigation->pushViewController(page, true);
}

void PXMVideoDetailController::reloadComments() {
  // The ids are looked up again by the same rule as in loadData, so both requests ask for the same
  // comments.
  const auto keys = commentIds();
  kit::Weak<PXMVideoDetailController> weak(this);
  PXMDBToNetManager::getCommonList(
      PXMDetailCommentSection::requestParams(keys ? keys->first : std::nullopt,
                                             keys ? keys->second : std::nullopt),
      [weak](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        // commentsOf reports through keep whether the answer may replace the present comments. If
        // not, both the list and the comment count are left alone.
        bool keep = false;
        auto comments = PXMDetailCommentSection::commentsOf(content, error, &keep);
        if (keep) {
          self->commentModels_ = std::move(comments);
          // The count on the detail record is raised locally, because only the comments are
          // fetched here, not the detail. It needs the update flag as well, so an ordinary refresh
          // does not count a comment.
          if (self->detailModel_ && self->isUpdateComment())
            PXMDetailCommentSection::countOneMore(*self->detailModel_);
        }
        // The section is reloaded only when the table already has it. Without a detail there are
        // no sections, and reloading position 2 would name one that does not exist.
        if (self->tableView() && self->tableView()->numberOfSections() >= 3)
          self->tableView()->reloadSections({kCommentSection}, kit::TableViewRowAnimation::None);
      });
}

// --- Favourite and download ----------------------------------------------------------------

void PXMVideoDetailController::enshrine(kit::Button* button) {
  // The record to send is built first, so the base class finds it ready when it handles the tap.
  configCommentEnshrineModel();
  PXMDetailController::enshrine(button);
}

bool PXMVideoDetailController::handOverDownload(const std::shared_ptr<RQDownloadModel>& record) {
  return PXMDetailCommentSection::handOverDownload(record);
}

void PXMVideoDetailController::download(kit::Button* button) {
  // The download record is made afresh from the current detail at each tap. Without a detail the
  // earlier one stays in place, and the base class still handles the tap.
  if (detailModel_) setDownloadModel(PXMDetailCommentSection::downloadModel(*detailModel_));
  PXMDetailController::download(button);
}

// --- Playing -------------------------------------------------------------------------------

void PXMVideoDetailController::moviePalyButtonClick(kit::Button*) {
  // The play button is handed over as a function, not a pointer, so it is looked up when needed
  // and comes back null if the page or its header has gone.
  kit::Weak<PXMVideoDetailController> weak(this);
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

void PXMVideoDetailController::presentPlayerViewController() {
  if (!detailModel_) {
    // Leaving without a player means no closing callback will come, so the controls are switched
    // on again here.
    enablePlayAgain();
    return;
  }
  kit::Weak<PXMVideoDetailController> weak(this);
  // The player gets the ids stored by the factory, not ones read from the detail record. The block
  // switches the controls on again through enablePlayAgain.
  PXMDetailPlayRoad::presentPlayer(*this, *detailModel_, cate_id_, video_id_, [weak] {
    if (auto* self = weak.get()) self->enablePlayAgain();
  });
}

// --- Automatic play in landscape -----------------------------------------------------------

void PXMVideoDetailController::configAutoPlay() {
  // The block holds the page as a plain pointer, so the observation must not outlive the page. It
  // wraps the turn in a notification because autoPlayNoti takes one, though its content is not
  // read.
  PXMDetailPlayRoad::beginObservingOrientation(*this, observingOrientation_, [this] {
    kit::Notification turn;
    turn.name = kit::kDeviceOrientationDidChangeNotification;
    autoPlayNoti(turn);
  });
}

void PXMVideoDetailController::endAutoPlay() {
  PXMDetailPlayRoad::endObservingOrientation(*this, observingOrientation_);
}

void PXMVideoDetailController::autoPlayNoti(const kit::Notification&) {
  // A wanted turn takes the same path as a tap on the play button. The button argument is not used
  // there, so a null one before the header exists makes no difference.
  if (PXMDetailPlayRoad::autoPlayWanted(*this)) moviePalyButtonClick(moviePlayButton());
}
