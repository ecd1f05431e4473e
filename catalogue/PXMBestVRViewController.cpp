/*
 * Shows the videos of one special in a table under a picture header that stretches with the
 * scroll, and carries out what is tapped in its rows. The special in slideModel_ gives the id for
 * the request; the answer fills records_, the count in the header and, through cellForRow, the
 * cells. Each cell's callbacks lead back to play, cache or enshrine, and the last two report
 * through a completion that sets the cell's mark. The header must exist before setUpList and
 * reloadCons run, so loadView builds it. Closures that need the page hold it weakly and do nothing
 * for it once it is gone.
 */
#include "catalogue/PXMBestVRViewController.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "app/base/PXMBarFade.h"
#include "app/base/PXMDetailController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/feedback/LoadingClass.h"
#include "catalogue/PXMBestVRTableViewCell.h"
#include "catalogue/PXMDetailPlayRoad.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/JsonMapper.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "player/PXM3DPlayerManager.h"
#include "player/PXMPlayRoad.h"
#include "player/PXMVideoPlayViewController.h"
#include "records/PXMMovieModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQDownloadModel.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"

namespace {

using json = nlohmann::json;

// The table header: lays its parts out whenever the table gives it its width.
class PXMBestVRHeaderView : public kit::View {
 public:
  // Set by the page in buildHeader, so that the placing of the parts stays in the page, which has
  // the metrics for it.
  std::function<void()> onLayout;
  void layoutSubviews() override {
    kit::View::layoutSubviews();
    if (onLayout) onLayout();
  }
};

constexpr double kBestHeaderButtonHeight = 40;
constexpr double kBestHeaderButtonBottom = 56;

// The corner radius is half of the height layoutHeader gives the button, 40 / 2 = 20, which rounds
// the ends fully.
std::shared_ptr<kit::Button> bestVRHeaderButton(const std::string& title) {
  auto button = kit::make<kit::Button>();
  button->setTitle(title);
  button->setTitleColor(kit::Color::whiteColor());
  button->titleLabel()->setFont(kit::Font::systemFont(16));
  button->setBackgroundColor(kit::Color::white(1, 0.18));
  button->layer().cornerRadius = kBestHeaderButtonHeight / 2;
  button->layer().borderWidth = 1;
  button->layer().borderColor = kit::Color::white(1, 0.7);
  return button;
}

}  // namespace

std::shared_ptr<PXMBestVRViewController> PXMBestVRViewController::bestVRVC() {
  return kit::make<PXMBestVRViewController>();
}

void PXMBestVRViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMBestVRViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto special = std::make_shared<PXMSlideShowListModel>();
        // An argument that was not given leaves its field unset. Without an id the page still
        // opens, but loadData then asks for nothing.
        special->setId(args.text(kArgId));
        special->setTitle(args.text(kArgTitle));
        special->setDesc(args.text(kArgDesc));
        if (auto img = args.text(kArgImg)) {
          // A path alone is one of the API server's own files.
          if (img->find("://") == std::string::npos)
            img = PXMNetworkTools::shareNeworTools().baseURL() + *img;
          special->setImg(img);
        }
        auto page = bestVRVC();
        page->setSlideModel(special);
        page->setHidesBottomBarWhenPushed(true);
        return page;
      });
}

std::string PXMBestVRViewController::shareLink(const std::string& baseURL,
                                               const std::string& specialID) {
  // Slashes at the end are dropped so that the path does not begin with two: base "B//" and id "7"
  // give "B/topic/2-7-2-1". A base without them is used as it is, and an empty one leaves just the
  // path.
  std::string base = baseURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/topic/2-" + specialID + "-2-1";
}

// The fade of the bar is handed to the base class as options, so this page has no fade code of its
// own; its scrollViewDidScroll moves the header picture and nothing else.
PXMBestVRViewController::PXMBestVRViewController()
    : PXMOneAnswerListPage(PXMListView{.kind = PXMListView::Kind::Table,
                                       .background = kit::Color::rgb(239, 239, 239)},
                           {.fade = PXMBarFade{.colors = PXMBarFade::Colors::Ramp,
                                               .distance = kFadeDistance,
                                               .start = kFadeStart,
                                               .appears = PXMBarFade::Appears::ClearAtTop,
                                               .leaves = PXMBarFade::Leaves::Restored}}) {}

PXMBestVRViewController::~PXMBestVRViewController() {
  // Takes the page out of the table's delegate before its members go, so that a table still alive
  // then has no destroyed page to call. A page whose view was not loaded skips this.
  if (isViewLoaded()) tableView()->setDelegate({});
}

// --- Life cycle ----------------------------------------------------------------------------

void PXMBestVRViewController::loadView() {
  PXMListPageController::loadView();
  // Made here because later steps use it without a null check: setUpList frames it and puts it in
  // the table, and reloadCons lays out its parts.
  buildHeader();
}

void PXMBestVRViewController::buildHeader() {
  auto header = kit::make<PXMBestVRHeaderView>();
  // The page owns the header and the header owns this closure, so a strong reference to the page
  // would close a cycle and keep both alive.
  kit::Weak<PXMBestVRViewController> weak(this);
  header->onLayout = [weak] {
    if (auto* self = weak.get()) self->layoutHeader();
  };
  tableHeaderView_ = header;
  // The picture may be drawn larger than the header while it is stretched; clipping here would cut
  // it off at the header's edge.
  tableHeaderView_->setClipsToBounds(false);
  tableHeaderView_->setBackgroundColor(kit::Color::rgb(16, 20, 40));
  tableHeaderBackgroundImageView_ = kit::make<kit::ImageView>();
  tableHeaderBackgroundImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
  tableHeaderBackgroundImageView_->setClipsToBounds(true);
  tableHeaderBackgroundImageView_->setImage(kit::Image::named(kHeaderImageName));
  tableHeaderView_->addSubview(tableHeaderBackgroundImageView_);
  headerTitleLabel_ = kit::make<kit::Label>();
  headerTitleLabel_->setText(kHeaderTitle);
  headerTitleLabel_->setFont(kit::Font::boldSystemFont(40));
  headerTitleLabel_->setTextColor(kit::Color::whiteColor());
  headerTitleLabel_->setTextAlignment(kit::TextAlignment::Center);
  tableHeaderView_->addSubview(headerTitleLabel_);
  headerDetailLabel_ = kit::make<kit::Label>();
  headerDetailLabel_->setText(kHeaderDetail);
  headerDetailLabel_->setFont(kit::Font::systemFont(15));
  headerDetailLabel_->setTextColor(kit::Color::white(1, 0.85));
  headerDetailLabel_->setTextAlignment(kit::TextAlignment::Center);
  headerDetailLabel_->setNumberOfLines(2);
  tableHeaderView_->addSubview(headerDetailLabel_);
  char count[32];
  // kCountFormat has to take exactly one int. snprintf cuts the text at 31 characters plus the
  // ending zero, so a longer format cannot overrun the buffer. The count reads 0 until the videos
  // arrive.
  std::snprintf(count, sizeof count, kCountFormat, 0);
  movieCountBtn_ = bestVRHeaderButton(count);
  // It has a button's look, to match the share button beside it, but only shows the count, so it
  // takes no taps.
  movieCountBtn_->setUserInteractionEnabled(false);
  tableHeaderView_->addSubview(movieCountBtn_);
  movieShareBtn_ = bestVRHeaderButton(kShareTitle);
  movieShareBtn_->setImage(kit::Image::named("hot_btn_share"));
  movieShareBtn_->setTitleEdgeInsets({0, 6, 0, 0});
  movieShareBtn_->addTarget(this, &PXMBestVRViewController::shareBtnClick,
                            kit::ControlEvent::TouchUpInside);
  tableHeaderView_->addSubview(movieShareBtn_);
}

void PXMBestVRViewController::layoutHeader() {
  // All places come from the header's present size. In a header of 375 × 400 the title starts at
  // 400 × 0.36 = 144, the detail text at 206, and the two buttons at 400 - 56 - 40 = 304.
  const double w = tableHeaderView_->bounds().width();
  const double h = tableHeaderView_->bounds().height();
  // Bounds and centre: the picture may be zoomed (transformed) at the time.
  tableHeaderBackgroundImageView_->setBounds({0, 0, w, h});
  tableHeaderBackgroundImageView_->setCenter({w / 2, h / 2});
  headerTitleLabel_->setFrame({15, h * 0.36, w - 30, 50});
  headerDetailLabel_->setFrame({30, h * 0.36 + 62, w - 60, 44});
  const double y = h - kBestHeaderButtonBottom - kBestHeaderButtonHeight;
  movieCountBtn_->setFrame({metrics_.leftMargin, y, metrics_.leftWidth, kBestHeaderButtonHeight});
  // Both buttons have the width leftWidth; this one is placed from the right edge, so rightMargin
  // is the space left beside it.
  movieShareBtn_->setFrame({w - metrics_.rightMargin - metrics_.leftWidth, y, metrics_.leftWidth,
                            kBestHeaderButtonHeight});
}

void PXMBestVRViewController::viewDidLoad() {
  PXMListPageController::viewDidLoad();
  // Comes after the base class's step and needs the header that loadView made, as it lays the
  // header out at once.
  reloadCons();
}

void PXMBestVRViewController::setUpList() {
  setTitle(kTitle);
  // With the automatic inset off, the header picture can start at the very top, behind the clear
  // bar.
  setAutomaticallyAdjustsScrollViewInsets(false);
  if (kit::NavigationController* nav = navigationController())
    UINavigationBar_Extension::setEt_bootomLineColor(nav->navigationBar(), kit::Color::clear());
  kit::TableView* table = tableView();
  // The table keeps its scroll indicator.
  table->setShowsVerticalScrollIndicator(true);
  // One height for all rows, worked out from the main screen's width when the list is set up. It
  // has to agree with the way the cell divides its own height.
  table->setRowHeight(PXMBestVRTableViewCell::rowHeight());
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMBestVRTableViewCell::loadFromNib(identifier);
      },
      PXMBestVRTableViewCell::kReuseIdentifier);
  // The header has its height before it goes into the table; its layout runs again when the table
  // sets its width.
  tableHeaderView_->setFrame({0, 0, kit::Screen::main().bounds().width(), kHeaderHeight});
  table->setTableHeaderView(tableHeaderView_);
  auto back = kit::BarButtonItem::withImage(kit::Image::named(kBackImageName));
  back->setTarget(this, &PXMBestVRViewController::backButtonClick);
  back->setTintColor(kit::Color::whiteColor());
  // The negative left inset moves the arrow 10 points towards the screen's edge.
  back->setImageInsets({0, -10, 0, 0});
  navigationItem().setLeftBarButtonItem(back);
}

void PXMBestVRViewController::reloadCons() {
  if (CoBaseUtils::isiPhone5())
    metrics_ = kIPhone5Metrics;
  else if (CoBaseUtils::isiPhone6())
    metrics_ = kIPhone6Metrics;
  else
    metrics_ = kNibMetrics;
  // Called directly because new metrics do not change the header's size, so nothing else would lay
  // its parts out again.
  layoutHeader();
}

// The reload makes cellForRow fill the rows again from records_ as they stand. setMovieModel looks
// both marks up afresh there, which is how a favourite removed on another page loses its mark
// here.
void PXMBestVRViewController::viewWillAppear(bool animated) {
  // The bar (clear at the top) takes the offset's colours again when back over a scrolled table.
  PXMListPageController::viewWillAppear(animated);
  // Favourite and download marks may have changed on another page.
  tableView()->reloadData();
}

void PXMBestVRViewController::backButtonClick() {
  if (kit::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// --- Loading -------------------------------------------------------------------------------

void PXMBestVRViewController::loadData() {
  // Without a special or its id there is nothing to ask for, so the base class's load is not
  // started. The special therefore has to be set before the page loads.
  if (!slideModel_ || !slideModel_->id()) return;
  PXMListPageController::loadData();
}

std::vector<PXMBestVRViewController::Along> PXMBestVRViewController::alongFirstPage() {
  // Built when the load is set up and copied into the closure, so the request goes out for the
  // special the page had at that time, even if slideModel_ is changed before it runs.
  json params = {{"page", 0},
                 {"id", slideModel_ ? slideModel_->id().value_or("") : std::string()},
                 {"show_type", 3},
                 {"poster_type", "1"},
                 {"start_position", 0}};
  kit::Weak<PXMBestVRViewController> weak(this);
  Along videos = [weak, params](std::function<void()> done) {
    PXMDBToNetManager::getSpecialOrRoundList(
        params, [weak, done](PXMContent content, std::optional<kit::Error> error) {
          if (auto* self = weak.get()) {
            // Stored before done() is called, because firstLoadShows reads it to choose between
            // the failure view and the list.
            self->loadFailed_ = error.has_value();
            if (!error) {
              // An answer without error that is not an array counts as an empty list, and the
              // count becomes 0. After an error this is skipped, so records_ and the count keep
              // their earlier values.
              self->records_ = content && content->is_array()
                                   ? PXMMovieModel::jsonMapper().makeList(*content)
                                   : Records{};
              char count[32];
              std::snprintf(count, sizeof count, kCountFormat, int(self->records_.size()));
              self->movieCountBtn_->setTitle(count);
            }
          }
          // Outside the checks above on purpose: whoever waits for this load is told of its end
          // after an error too, and also when the page is gone.
          done();
        });
  };
  return {std::move(videos)};
}

PXMBestVRViewController::Shows PXMBestVRViewController::firstLoadShows(const FirstPage&) const {
  // An answer with no videos is still shown as a list, with the header above it; just a failed
  // request gives the failure view. The first page passed in is not used, since the videos came
  // through alongFirstPage.
  return loadFailed_ ? Shows::Failure : Shows::List;
}

// --- Table ---------------------------------------------------------------------------------

std::shared_ptr<kit::TableViewCell> PXMBestVRViewController::cellForRow(kit::TableView* table,
                                                                        kit::IndexPath indexPath) {
  auto cell = table->dequeueReusableCell<PXMBestVRTableViewCell>(
      PXMBestVRTableViewCell::kReuseIdentifier, indexPath);
  const size_t row = size_t(indexPath.row);
  // A row outside records_ gets a null model, which the cell shows as an empty video, instead of a
  // read past the end.
  cell->setMovieModel(row < records_.size() ? records_[row] : nullptr);
  // Rows count from 0 and the badge from 1, so row 0 shows 1.
  cell->setIndex(indexPath.row + 1);
  // The callbacks are set again at each use of a cell. The page reaches its cells through the
  // table, so they hold the page weakly and do not keep it alive.
  kit::Weak<PXMBestVRViewController> weak(this);
  cell->setPlayCallBackBlock([weak](std::shared_ptr<PXMMovieModel> video) {
    if (auto* self = weak.get()) self->play(video);
  });
  cell->setCacheCallBackBlock(
      [weak](std::shared_ptr<PXMMovieModel> video, std::function<void(bool)> completion) {
        if (auto* self = weak.get()) self->cache(video, std::move(completion));
      });
  cell->setEnshrineCallBackBlock([weak](std::shared_ptr<PXMMovieModel> video, bool enshrined,
                                        std::function<void(bool)> completion) {
    if (auto* self = weak.get()) self->enshrine(video, enshrined, std::move(completion));
  });
  return cell;
}

void PXMBestVRViewController::scrollViewDidScroll(kit::ScrollView* scrollView) {
  if (!scrollView) return;
  // The zoom is worked out from the offset and the header's own height. That height is not touched
  // by the picture's transform, so one scroll step does not build on the one before.
  tableHeaderBackgroundImageView_->setTransform(PXMStretchyHeader::transform(
      scrollView->contentOffset().y, tableHeaderView_->bounds().height()));
}

// --- Playing -------------------------------------------------------------------------------

void PXMBestVRViewController::setTableInteraction(bool enabled) {
  // Callers need not know whether the view is there: before it is loaded the call does nothing.
  if (isViewLoaded()) tableView()->setUserInteractionEnabled(enabled);
}

void PXMBestVRViewController::play(const std::shared_ptr<PXMMovieModel>& video) {
  if (!video) return;
  // Locks the rows so that a second tap cannot start another player while the first is on its way.
  setTableInteraction(false);
  // Read before playWithChosenDevice runs, so that the unlocking below goes by how things stood at
  // the tap.
  const bool chosen = PXMPlayRoad::haveChosedDevice();
  kit::Weak<PXMBestVRViewController> weak(this);
  PXMPlayRoad::playWithChosenDevice(*this, [weak, video] {
    if (auto* self = weak.get()) self->presentPlayerViewControllerWithModel(video);
  });
  // With no device chosen yet, the table is usable again at once and does not wait for a player.
  // With one chosen it stays locked until the player's callbacks in
  // presentPlayerViewControllerWithModel unlock it.
  if (!chosen) setTableInteraction(true);
}

void PXMBestVRViewController::presentPlayerViewControllerWithModel(
    const std::shared_ptr<PXMMovieModel>& video) {
  if (!video) return;
  const PXMMovieModel& m = *video;
  const int playModel = PXM3DPlayerManager::playModelWithVideoType(m.video_type());
  kit::Weak<PXMBestVRViewController> weak(this);
  // Given to the presenting call as its completion, so the table is freed once the player is up.
  auto enable = [weak] {
    if (auto* self = weak.get()) self->setTableInteraction(true);
  };
  // Run by the player when it wants to close. It unlocks the table again, which changes nothing if
  // enable has already done so, and then dismisses the player from this page, which presented it.
  auto dismiss = [weak] {
    auto* self = weak.get();
    if (!self) return;
    self->setTableInteraction(true);
    self->dismissViewController(true);
  };
  const std::string name = m.name().value_or("");
  auto local = PXMDetailPlayRoad::localCopyOf(name);
  // A downloaded copy is played only if its file name is exactly the video's name; in other cases
  // the video's own address is played online. The two ways also differ in the flag given to
  // setPlayModel, false here and true online.
  if (local && local->fileName == name) {
    auto player = PXMVideoPlayViewController::videoPlayerWithVideoName(local->fileName, local->url);
    player->setPlayModel(playModel, false);
    player->setDismissCallBackBlock(dismiss);
    presentViewController(player, true, enable);
    return;
  }
  auto player = PXMVideoPlayViewController::videoPlayerWithVideoName(m.name(), m.video_url());
  player->setPlayModel(playModel, true);
  player->setHidesBottomBarWhenPushed(true);
  player->setDismissCallBackBlock(dismiss);
  PXMDetailPlayRoad::presentOnlinePlayer(*this, player, enable);
}

// --- Downloading ---------------------------------------------------------------------------

void PXMBestVRViewController::cache(const std::shared_ptr<PXMMovieModel>& video,
                                    std::function<void(bool)> completion) {
  if (!video) return;
  // The question is asked only if both hold: with isWifi() true a status of 1 asks and a status of
  // 2 does not, and with isWifi() false the download starts whatever the status is.
  if (PXMUserAccountViewModel::shareUserAccount().isWifi() &&
      PXMNetworkTools::shareNeworTools().networkStatus() != 2) {
    auto alert = kit::AlertController::create("", PXMDetailController::kNotWifiDownloadText,
                                              kit::AlertControllerStyle::Alert);
    kit::Weak<PXMBestVRViewController> weak(this);
    // The alert keeps the video and the completion until it is answered, so the cell can still be
    // marked afterwards.
    alert->addAction({PXMDetailController::kYesTitle, kit::AlertActionStyle::Default,
                      [weak, video, completion](const kit::AlertAction&) {
                        if (auto* self = weak.get()) self->startDownload(video, completion);
                      }});
    // Declining runs no code: the completion is not called and the download button stays unmarked.
    alert->addAction({PXMDetailController::kNoTitle, kit::AlertActionStyle::Default, nullptr});
    presentViewController(alert, true);
    return;
  }
  startDownload(video, std::move(completion));
}

void PXMBestVRViewController::startDownload(const std::shared_ptr<PXMMovieModel>& video,
                                            std::function<void(bool)> completion) {
  if (!video) return;
  const PXMMovieModel& m = *video;
  // Stays null unless the downloader hands back a task, and the message and the completion below
  // both go by that.
  VAZOdurovurez::Task task;
  // The name is what the cell later looks the download up by, so a video with no name, or an empty
  // one, is not started and is reported as failed.
  if (m.name() && !m.name()->empty()) {
    // The record takes the same name, size, picture and address as the download itself, and adds
    // the ids and the video type. The size is a text in the model and is turned into a number for
    // both.
    auto record = RQDownloadModel::downloadModelWithDownload_url(
        m.download_url(), m.name(), kit::doubleValue(m.size().value_or("")), m.img(), m.video_id(),
        m.cate_id(), m.video_type());
    task = VAZOdurovurez::shareDownloader().startDownloadWithUrlStr(
        m.download_url(), *m.name(), kit::doubleValue(m.size().value_or("")), record, m.img(),
        nullptr, nullptr);
  }
  // Only a task the downloader took is worth the good news.
  LoadingClass::shared().showContent(
      task ? PXMDetailController::kDownloadAddedText : PXMDetailController::kDownloadFailedText, 1,
      view().get());
  // True means that the download was taken on, not that it has finished; the cell marks its button
  // with this flag.
  if (completion) completion(task != nullptr);
}

// --- Favourites ----------------------------------------------------------------------------

void PXMBestVRViewController::enshrine(const std::shared_ptr<PXMMovieModel>& video, bool enshrined,
                                       std::function<void(bool)> completion) {
  if (!video) return;
  // Favourites need a user who is logged in. Otherwise the login page is pushed and the completion
  // is not called, so the mark stays as it was and the user has to tap again after logging in.
  if (!PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    auto login = PXMScreenRegistry::shared().make(PXMScreenNames::kLogAndReg);
    if (!login) return;
    login->setHidesBottomBarWhenPushed(true);
    if (kit::NavigationController* nav = navigationController())
      nav->pushViewController(login, true);
    return;
  }
  const std::string cateID = video->cate_id().value_or("");
  const std::string itemID = video->video_id().value_or("");
  // enshrined is the button's mark at the tap: an unmarked video is added and a marked one
  // removed. In both cases the cell flips its mark only when the completion reports success.
  if (!enshrined) {
    // The answer needs nothing from the page, so this closure holds just the completion and still
    // shows its message if the user has left by then.
    PXMDBToNetManager::addColleciton(
        {{"type", "1"}, {"cate_id", cateID}, {"item_id", itemID}},
        [completion](bool success, std::optional<std::string> message) {
          LoadingClass::shared().showContent(
              success ? PXMDetailController::kEnshrineAddedText : message.value_or(""), 1);
          if (completion) completion(success);
        });
    return;
  }
  // Removal goes by the favourite's own id, not by the video's, so it is looked up first with the
  // same values that were used to add it.
  const std::optional<std::string> collectionID =
      PXMDBToNetManager::getCollectionID({{"item_id", itemID}, {"cate_id", cateID}, {"type", "1"}});
  // With no id found nothing is sent. The completion is not called, and the button keeps its mark.
  if (!collectionID) {
    LoadingClass::shared().showContent(PXMDetailController::kNetworkErrorText, 1);
    return;
  }
  PXMDBToNetManager::deleteCollection({{"type", "1"}, {"collection_ids", *collectionID}},
                                      [completion](bool success, std::optional<std::string>) {
                                        if (completion) completion(success);
                                        LoadingClass::shared().showContent(
                                            success ? PXMDetailController::kEnshrineRemovedText
                                                    : PXMDetailController::kNetworkErrorText,
                                            1);
                                      });
}

// --- Sharing -------------------------------------------------------------------------------

void PXMBestVRViewController::shareBtnClick(kit::Button*) {
  // Nothing to share without a special. Texts missing from it go to the panel as empty ones, and
  // the link is made by shareLink from the server's base address and the special's id.
  if (!slideModel_) return;
  const PXMSlideShowListModel& s = *slideModel_;
  kit::ShareItem item{s.title().value_or(""), s.desc().value_or(""),
                      shareLink(PXMNetworkTools::shareNeworTools().baseURL(), s.id().value_or("")),
                      s.img().value_or("")};
  PXMScreenRegistry::shared().sharePanel()(
      item,
      [](bool success, std::optional<std::string> message) {
        // A share that did not succeed and brings no message ends silently; with a message, that
        // text is shown.
        if (success)
          LoadingClass::shared().showContent(kShareSucceededText, 1);
        else if (message)
          LoadingClass::shared().showContent(*message, 1);
      },
      this);
}
