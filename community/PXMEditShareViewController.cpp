/*
 * Runs the screen that writes a new post or edits an existing one, from filling the rows to
 * sending the result. The rows share a single edit model, and the table, the photo picker and the
 * preview share a single photo list, so the commit reads everything from those two objects. Any
 * change to the picked photos goes through getUrlsWithAssets, which starts worker jobs; their
 * results come back on the main thread in photoFileDidFinish and decide when the commit button is
 * on. Both kinds of send end in handleSendReply, which stays, shows a ban or leaves. Leaving must
 * go through leave(), because the navigation container refuses pops until the lock is released.
 */
#include "community/PXMEditShareViewController.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMServerReply.h"
#include "api/transport/RQPathTool.h"
#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/feedback/LoadingClass.h"
#include "util/PXMFont.h"
#include "util/PXMTimeStamp.h"
#include "community/PXMDeleteImgView.h"
#include "community/PXMEditShareModel.h"
#include "community/PXMImgsModel.h"
#include "community/PXMPermission.h"
#include "community/PXMRemindViewCell.h"
#include "community/PXMShareListModel.h"
#include "community/PXMSharePhotoList.h"
#include "community/PXMTextFieldCell.h"
#include "community/PXMTextViewCell.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/crypto/Md5.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/services/PhotoLibrary.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

namespace {

const kit::Color kEditShareOrange = kit::Color::rgb(254, 126, 0);
const kit::Color kEditShareBackground = kit::Color::rgb(241, 241, 241);

// Guards the hook below, which is set by a test and read by the photo workers on other threads.
std::mutex& editShareHookMutex() {
  static std::mutex mutex;
  return mutex;
}
PXMEditShareViewController::CompressionHook& editShareHook() {
  static PXMEditShareViewController::CompressionHook hook;
  return hook;
}

// "%@" filled in order, as the platform's format does with objects.
std::string editShareFormat(std::string format, const std::vector<std::string>& values) {
  // The search resumes behind each inserted value, so a "%@" inside a value is not filled in turn.
  // With "%@ and %@" and the values "7" and "x" the result is "7 and x". Surplus values are
  // ignored, and placeholders without a value stay as they are.
  size_t from = 0;
  for (const std::string& value : values) {
    const size_t at = format.find("%@", from);
    if (at == std::string::npos) break;
    format.replace(at, 2, value);
    from = at + value.size();
  }
  return format;
}

std::string editShareFileURL(const std::string& path) {
  return "file://" + kit::percentEncode(path, kit::PercentAllowed::URLPathAllowed);
}

// Counts UTF-16 units, not bytes: five Chinese characters count 5 although they take 15 bytes in
// UTF-8, and an emoji outside the basic plane counts 2. A missing text counts 0 and so fails any
// minimum.
size_t editShareLength(const std::optional<std::string>& text) {
  return text ? kit::utf16Length(*text) : 0;
}

}  // namespace

void PXMEditShareViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMEditShareViewController>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto screen = std::make_shared<PXMEditShareViewController>();
        if (auto id = args.text("id")) {
          auto post = std::make_shared<PXMShareListModel>();
          post->setPost_id(*id);
          post->setCate_id(args.text("cate_id").value_or(std::to_string(kShareCateId)));
          // Set only when the argument is present; for a post without a page uploadUpdateData
          // sends 1.
          if (args.text("page")) post->setPage(args.integer("page", 0));
          screen->setShareListModel(post);
        }
        // Counts and indexes that are not numbers read as 0, negative ones as 0 too.
        if (args.text("photos"))
          screen->demoPhotos_ = size_t(std::clamp<int64_t>(args.integer("photos", 0), 0,
                                                            int64_t(PXMSharePhotoList::kMaxPhotos)));
        // The index has no upper bound here because the photos aren't known yet; viewDidAppear and
        // loadData compare it with the photo count before opening the preview.
        if (args.text("preview"))
          screen->demoPreview_ = size_t(std::max<int64_t>(args.integer("preview", 0), 0));
        // Without an "id" no post is set, and viewDidLoad then takes the screen for a new post.
        return screen;
      });
}

PXMEditShareViewController::PXMEditShareViewController()
    : photos_(std::make_shared<PXMSharePhotoList>()) {}

// The container can outlive the editor, and a lock left on it would block pops for the screens
// that remain. The table is shared with the view tree, so it is detached from this object before
// the object goes.
PXMEditShareViewController::~PXMEditShareViewController() {
  setPopLock(false);
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
}

void PXMEditShareViewController::setShareListModel(std::shared_ptr<PXMShareListModel> model) {
  shareListModel_ = std::move(model);
}

// ---- Screen ----

kit::TableView* PXMEditShareViewController::tableView() {
  // Created on first use, so callers may ask for the table at any point. The screen-sized frame
  // only lasts until loadView attaches the constraints.
  if (!tableView_) {
    tableView_ = std::make_shared<kit::TableView>(kit::Screen::main().bounds(),
                                                  kit::TableViewStyle::Grouped);
    tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(kEditShareBackground);
    tableView_->setBounces(false);
    tableView_->setDataSource(kit::Weak<kit::TableViewDataSource>(this));
    tableView_->setDelegate(kit::Weak<kit::TableViewDelegate>(this));
  }
  return tableView_.get();
}

void PXMEditShareViewController::loadView() {
  PXMBaseViewController::loadView();
  kit::TableView* table = tableView();
  // Must be off before the constraints are activated; otherwise constraints derived from the frame
  // would compete with them.
  table->setTranslatesAutoresizingMaskIntoConstraints(false);
  view()->addSubview(tableView_);
  // The key has to match the name inside the brackets of the visual formats.
  const std::map<std::string, kit::View*> views{{"_tableView", table}};
  for (const char* format : {"H:|[_tableView]|", "V:|[_tableView]|"})
    kit::LayoutConstraint::activate(kit::LayoutConstraint::visualFormat(format, {}, views));
}

void PXMEditShareViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  // The mode is fixed here, before loadData and setNavigationBarItem, which both branch on it. A
  // post set after this point doesn't switch the screen to editing.
  editMode_ = shareListModel_ != nullptr;
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  // Files of an earlier editor are never this editor's photos.
  clearImageCache();
  initializeEditArray();
  loadData();
  configeTableView();
  setNavigationBarItem();
  setForbiddenPop();
  // Comes last because it may start photo files at once: the folder must already be emptied, or
  // the new files would be deleted, and the commit button must exist to be switched off.
  applyDemoArguments();
}

void PXMEditShareViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  // In viewDidLoad the editor may not be inside a navigation controller yet, in which case no
  // container was found and the lock is set now.
  if (navContainer_.expired()) setForbiddenPop();
  if (kit::NavigationController* nav = navigationController())
    nav->navigationBar().setBackgroundImage(kit::Image::named("white_nav_color"),
                                            kit::BarMetrics::Default);
}

void PXMEditShareViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  if (auto cell = tableView()->cellForRow(kit::IndexPath{0, 0})) cell->becomeFirstResponder();
  // Only for a new post, whose demo photos are picked by now; when editing, the photos arrive with
  // the reply in loadData, which opens the preview itself. The argument is cleared before use, so
  // coming back to the screen doesn't open the preview again.
  if (demoPreview_ && !editMode_ && introRow_.get()) {
    const size_t index = *demoPreview_;
    demoPreview_.reset();
    if (index < photos_->count()) showDeleteViewController(*introRow_.get(), index);
  }
}

void PXMEditShareViewController::applyDemoArguments() {
  if (demoPhotos_ == 0 || editMode_) return;
  auto& library = kit::PhotoLibrary::shared();
  auto groups = library.enumerateGroups();
  if (!groups || groups->empty()) return;
  const auto& roll = groups->front();
  for (const auto& asset : library.assetsOfGroup(roll)) {
    // The limit counts photos already picked, so skipped videos don't use up a place: with
    // photos=2 and the assets photo, video, photo, both photos are taken.
    if (photos_->picked()->size() >= demoPhotos_) break;
    if (asset.type != kit::PhotoLibrary::AssetType::Photo) continue;
    photos_->picked()->push_back({roll.url, asset.url, asset.fileName, asset.path});
  }
  getUrlsWithAssets();
}

const std::vector<std::shared_ptr<PXMEditShareModel>>&
PXMEditShareViewController::editModelArray() {
  if (editModelArray_.empty()) initializeEditArray();
  return editModelArray_;
}

// Gives a null pointer while the array is empty. The callers use the model without checking it, so
// initializeEditArray, run by viewDidLoad, has to come before validation, sending or the back
// button.
const std::shared_ptr<PXMEditShareModel>& PXMEditShareViewController::editModel() const {
  static const std::shared_ptr<PXMEditShareModel> none;
  return editModelArray_.empty() ? none : editModelArray_.front();
}

void PXMEditShareViewController::initializeEditArray() {
  auto model = PXMEditShareModel::defaultEditModel();
  model->setPlaceHolderArr({std::begin(kPlaceholders), std::end(kPlaceholders)});
  // The four slots hold the same pointer, not four models, so whatever one row writes is seen by
  // the others and by editModel(). Code that replaces the model must replace all four slots, as
  // loadData does.
  editModelArray_.assign(4, model);
}

void PXMEditShareViewController::setNavigationBarItem() {
  navigationItem().setTitle(editMode_ ? kEditTitle : kNewTitle);
  commitItem_ = kit::BarButtonItem::withTitle(editMode_ ? kUpdateTitle : kCommitTitle);
  commitItem_->setTintColor(kEditShareOrange);
  commitItem_->setTitleTextAttributes({PXMFont::shareFont().playAndVideoFont(), std::nullopt},
                                      kit::ControlState::Normal);
  commitItem_->setTarget(this, &PXMEditShareViewController::clickCommitBtn);
  navigationItem().setRightBarButtonItem(commitItem_);
  // Gives the new button its first state; until commitItem_ exists updateCommitButton does
  // nothing.
  updateCommitButton();
}

// The container is looked up once and remembered, so the lock can later be released without asking
// for the navigation controller again. If that controller isn't a PXMBaseNavigationController the
// cast gives null and no lock is set.
void PXMEditShareViewController::setForbiddenPop() {
  if (navContainer_.expired())
    if (auto* nav = navigationController())
      navContainer_ =
          std::dynamic_pointer_cast<PXMBaseNavigationController>(nav->shared_from_this());
  setPopLock(true);
}

void PXMEditShareViewController::setPopLock(bool locked) {
  if (auto nav = navContainer_.lock()) nav->setForbiddenPop(locked);
}

// The identifiers must be registered before the table asks cellForRow for a row, which dequeues by
// them.
void PXMEditShareViewController::configeTableView() {
  kit::TableView* table = tableView();
  table->registerClass<PXMTextFieldCell>(kTextFieldIdentifier);
  table->registerClass<PXMTextViewCell>(kTextViewIdentifier);
  table->registerClass<PXMRemindViewCell>(kRemindIdentifier);
}

// ---- Loading a post ----

void PXMEditShareViewController::loadData() {
  if (!editMode_ || !shareListModel_) return;
  UIViewController_PXMAnimation::showNetworkingLoadingAnimation(*this);
  nlohmann::json params{{"cate_id", shareListModel_->cate_id().value_or("")},
                        {"post_id", shareListModel_->post_id().value_or("")}};
  // The reply may come after the editor has gone, so it holds a weak reference and is dropped in
  // that case.
  kit::Weak<PXMEditShareViewController> weak(this);
  PXMDBToNetManager::editShareContent(
      params, [weak](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        if (!self) return;
        // Code 37 is handled apart from other errors: its content is read as a ban record, and the
        // loading view is ended with false, as after a success, so that the alert takes its place.
        // Confirming the alert leaves the editor.
        if (error && error->code == 37) {
          UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
          if (content && content->is_array() && !content->empty())
            self->showAlertViewWithPermissModel(PXMPermission::fromJson(content->front()));
          return;
        }
        if (error) {
          UIViewController_PXMAnimation::endNetworkingAnimationError(*self, true);
          return;
        }
        std::shared_ptr<PXMEditShareModel> model;
        if (content && content->is_array() && !content->empty())
          model = PXMEditShareModel::fromJson(content->front());
        // An empty reply or one that can't be read leaves the default model in place. Otherwise
        // the rows still hold the old model, so the reload is needed to bind them to the new one;
        // the photo list is filled first so that the rebuilt strip shows it.
        if (model) {
          model->setPlaceHolderArr({std::begin(kPlaceholders), std::end(kPlaceholders)});
          self->editModelArray_.assign(4, model);
          self->photos_->setExisting(model->imgs());
          self->tableView()->reloadData();
        }
        UIViewController_PXMAnimation::endNetworkingAnimationError(*self, false);
        // The reload may not have built the introduction row yet; then the argument is kept and
        // nothing opens.
        if (self->demoPreview_ && self->introRow_.get()) {
          const size_t index = *self->demoPreview_;
          self->demoPreview_.reset();
          if (index < self->photos_->count())
            self->showDeleteViewController(*self->introRow_.get(), index);
        }
      });
}

// ---- Table ----

int PXMEditShareViewController::numberOfRows(kit::TableView*, int section) {
  return section == 2 ? 1 : 2;
}

double PXMEditShareViewController::heightForRow(kit::TableView*, kit::IndexPath indexPath) {
  if (indexPath.section == 0 && indexPath.row == 1) return PXMTextViewCell::height();
  if (indexPath.section == 2) return PXMRemindViewCell::height();
  return PXMTextFieldCell::height();
}

double PXMEditShareViewController::heightForHeader(kit::TableView*, int) {
  return 9;
}

double PXMEditShareViewController::heightForFooter(kit::TableView*, int) {
  return 0.001;
}

// The text field rows find their slot by adding section and row: title 0+0=0, link 1+0=1, password
// 1+1=2. The introduction would also give 1, so it is handled before that sum and takes slot 3.
// The slots follow the order of kPlaceholders, and changing the row layout means changing both.
std::shared_ptr<kit::TableViewCell> PXMEditShareViewController::cellForRow(
    kit::TableView* table, kit::IndexPath indexPath) {
  const auto& models = editModelArray();
  kit::Weak<PXMEditShareViewController> weak(this);
  if (indexPath.section == 2) {
    auto cell = table->dequeueReusableCell<PXMRemindViewCell>(kRemindIdentifier, indexPath);
    cell->setBackgroundColor(kit::Color::clear());
    return cell;
  }
  if (indexPath.section == 0 && indexPath.row == 1) {
    auto cell = table->dequeueReusableCell<PXMTextViewCell>(kTextViewIdentifier, indexPath);
    cell->setImagesArr(photos_);
    cell->setShareModel(models[3]);
    // Remembered weakly because the table may replace the row; the picker and preview callbacks
    // look it up here at the moment they run.
    introRow_ = kit::Weak<PXMTextViewCell>(cell.get());
    // The cells are held by the table and the table by this object, so a strong capture would keep
    // all three alive for good.
    cell->setClickImagePickerBlock([weak](PXMSharePhotoList& photos, PXMTextViewCell& row) {
      if (auto* self = weak.get()) self->showImagePickerViewController(&row, photos);
    });
    cell->setSelectItemBlock([weak](size_t index, PXMTextViewCell& row) {
      if (auto* self = weak.get()) self->showDeleteViewController(row, index);
    });
    // A row built while a preview is still open starts with strip taps off, which keeps a second
    // preview from opening; the close block turns them on again.
    cell->setStripTapsAllowed(preview_.expired());
    return cell;
  }
  auto cell = table->dequeueReusableCell<PXMTextFieldCell>(kTextFieldIdentifier, indexPath);
  const int slot = indexPath.section + indexPath.row;
  cell->setTag(PXMTextFieldCell::kTitleTag + slot);
  cell->setEditModel(models[size_t(slot)]);
  cell->setFetchCodeBlock([weak](const std::string&) {
    auto* self = weak.get();
    if (!self) return;
    self->view()->endEditing(true);
    // Rebuilds the link and the password row together, so both show what the model holds now.
    self->tableView()->reloadSections({1}, kit::TableViewRowAnimation::None);
  });
  return cell;
}

// ---- Committing ----

bool PXMEditShareViewController::conformConditions() {
  // Editing is ended before the texts are measured. The checks then stop at the first failure, so
  // the user sees one message at a time.
  view()->endEditing(true);
  const auto& model = editModel();
  auto& loading = LoadingClass::shared();
  if (editShareLength(model->title()) < kMinTitle) {
    loading.showContent(kTitleTooShortText, 1);
    return false;
  }
  if (editShareLength(model->content()) < kMinContent) {
    loading.showContent(kContentTooShortText, 1);
    return false;
  }
  if (editShareLength(model->share_url()) < kMinLink) {
    loading.showContent(kLinkTooShortText, 1);
    return false;
  }
  // The password is optional, so it has no minimum and a missing one becomes an empty text.
  if (!model->share_url_desc()) model->setShare_url_desc("");
  return true;
}

void PXMEditShareViewController::clickCommitBtn() {
  // The button is off while photos are shrunk or a send is on its way.
  if (sending_ || banned_ || isCompressing()) return;
  if (!conformConditions()) return;
  // Set before the request starts, so a second tap can't send the post twice. Only handleSendReply
  // clears it, which is why both upload methods must end there.
  sending_ = true;
  updateCommitButton();
  if (editMode_)
    uploadUpdateData();
  else
    uploadPublicData();
}

void PXMEditShareViewController::uploadPublicData() {
  LoadingClass::shared().show();
  const auto& model = editModel();
  // A new post uses the fixed category as a number, whereas an update sends back the category text
  // of the post itself.
  nlohmann::json params{{"cate_id", kShareCateId},
                        {"title", model->title().value_or("")},
                        {"content", model->content().value_or("")},
                        {"share_url", model->share_url().value_or("")},
                        {"share_url_desc", model->share_url_desc().value_or("")}};
  kit::Weak<PXMEditShareViewController> weak(this);
  PXMDBToNetManager::publicShareContent(
      params, imgURLs(), [weak](PXMContent content, std::optional<kit::Error> error) {
        if (auto* self = weak.get()) self->handleSendReply(content, error.has_value());
      });
}

void PXMEditShareViewController::uploadUpdateData() {
  const auto& model = editModel();
  // shareListModel_ is used unchecked because this method runs in edit mode only, and that mode
  // requires a post. The photos travel in two ways: img_ids names the existing ones to keep, while
  // newly picked ones go along as files.
  nlohmann::json params{{"cate_id", shareListModel_->cate_id().value_or("")},
                        {"post_id", shareListModel_->post_id().value_or("")},
                        {"content", model->content().value_or("")},
                        {"title", model->title().value_or("")},
                        {"img_ids", getImg_ids()},
                        {"share_url", model->share_url().value_or("")},
                        {"share_url_desc", model->share_url_desc().value_or("")},
                        {"imgs", ""},
                        {"page", shareListModel_->page().value_or(1)}};
  LoadingClass::shared().show();
  kit::Weak<PXMEditShareViewController> weak(this);
  PXMDBToNetManager::updateShareContent(
      params, imgURLs(), [weak](PXMContent content, std::optional<kit::Error> error) {
        if (auto* self = weak.get()) self->handleSendReply(content, error.has_value());
      });
}

// Three outcomes: a failure keeps the editor open with its texts and photo files, so the user can
// commit again; a non-empty array is a ban; anything else, such as no content or an empty array,
// counts as success.
void PXMEditShareViewController::handleSendReply(
    const std::shared_ptr<const nlohmann::json>& content, bool failed) {
  auto& loading = LoadingClass::shared();
  loading.hideLoading();
  sending_ = false;
  if (failed) {
    updateCommitButton();
    loading.showContent(editMode_ ? kUpdateFailedText : kAddFailedText, 1);
    return;
  }
  if (content && content->is_array() && !content->empty()) {
    // Whatever a successful reply carries is read as posting-ban records.
    banned_ = true;
    updateCommitButton();
    showAlertViewWithPermissModel(PXMPermission::fromJson(content->front()));
    return;
  }
  reigsterShareUpdateNotifacation();
  clearImageCache();
  // The paths in the map point into the folder just removed, so they are dropped with it.
  files_.clear();
  loading.showContent(editMode_ ? kUpdatedText : kAddedText, 1);
  leave();
}

// With photos 12, 15 and 18 and the second one deleted in the preview, the result is "12,18";
// without existing photos it is empty.
std::string PXMEditShareViewController::getImg_ids() const {
  std::string ids;
  for (const auto& photo : photos_->existing()) {
    if (!ids.empty()) ids += ",";
    ids += photo->img_id().value_or("");
  }
  return ids;
}

void PXMEditShareViewController::showAlertViewWithPermissModel(
    const std::shared_ptr<PXMPermission>& model) {
  if (!model) return;
  const std::string days = model->deny_days().value_or("");
  const std::string until =
      PXMTimeStamp::closeStopTimeLabelStringWithStamp(model->start_time().value_or(""), days);
  // The order of the values matters, since the format takes them by position: first the number of
  // days, then the text for the end of the ban.
  auto alert = kit::AlertController::create("", editShareFormat(kBanFormat, {days, until}),
                                            kit::AlertControllerStyle::Alert);
  kit::Weak<PXMEditShareViewController> weak(this);
  // This is the only action, so closing the alert means leaving the editor.
  alert->addAction(
      {kBanConfirmTitle, kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
         if (auto* self = weak.get()) self->leave();
       }});
  presentViewController(alert, true);
}

void PXMEditShareViewController::reigsterShareUpdateNotifacation() {
  kit::NotificationCenter::defaultCenter().post(kShareSuccessNotification);
}

std::string PXMEditShareViewController::shareImagePath() {
  return RQPathTool::dataBasePath() + "/" + kShareImageFolder;
}

void PXMEditShareViewController::clearImageCache() {
  kit::FileManager::removeItem(shareImagePath());
}

void PXMEditShareViewController::updateCommitButton() {
  // Three independent reasons can hold the button off, so any code that changes sending_, banned_
  // or pending_ has to call this afterwards.
  if (commitItem_) commitItem_->setEnabled(!sending_ && !banned_ && !isCompressing());
}

// ---- Leaving ----

void PXMEditShareViewController::leave() {
  // The lock must go first or the container would refuse the pop. The base class method is then
  // named explicitly, because this class's own backButtonClick would ask the user again or call
  // leave() without end.
  setPopLock(false);
  PXMBaseViewController::backButtonClick();
}

void PXMEditShareViewController::backButtonClick() {
  setPopLock(false);
  view()->endEditing(true);
  // Only newly picked photos count as input here, not existing ones. The texts of a loaded post do
  // count, so leaving an unchanged post asks as well.
  const auto& model = editModel();
  const bool empty = model->title().value_or("").empty() && model->content().value_or("").empty() &&
                     model->share_url().value_or("").empty() &&
                     model->share_url_desc().value_or("").empty() && photos_->picked()->empty();
  if (empty) {
    leave();
    return;
  }
  showQuitAlertView();
}

void PXMEditShareViewController::showQuitAlertView() {
  auto alert = kit::AlertController::create("", kQuitText, kit::AlertControllerStyle::Alert);
  kit::Weak<PXMEditShareViewController> weak(this);
  alert->addAction(
      {kQuitCancelTitle, kit::AlertActionStyle::Cancel, [weak](const kit::AlertAction&) {
         // backButtonClick released the lock before asking, so staying in the editor has to set it
         // again.
         if (auto* self = weak.get()) self->setForbiddenPop();
       }});
  alert->addAction({kQuitTitle, kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                      if (auto* self = weak.get()) self->leave();
                    }});
  presentViewController(alert, true);
}

// ---- Photos ----

void PXMEditShareViewController::showImagePickerViewController(PXMTextViewCell*,
                                                               PXMSharePhotoList& photos) {
  kit::Weak<PXMEditShareViewController> weak(this);
  auto picker =
      kit::PhotoPicker::multiplePicker(photos.pickerMaximum(), photos.picked(), [weak](bool) {
        auto* self = weak.get();
        if (!self) return;
        if (auto* row = self->introRow_.get()) row->reloadCollectionViewData();
        self->getUrlsWithAssets();
      });
  presentViewController(picker, true);
}

void PXMEditShareViewController::showDeleteViewController(PXMTextViewCell& row, size_t index) {
  // The preview covers the screen; the keyboard would cover the preview.
  view()->endEditing(true);
  auto preview = std::make_shared<PXMDeleteImgView>(view()->bounds());
  preview->setCurrentPage(static_cast<long>(index));
  preview->setImageArray(photos_->entries());
  kit::Weak<PXMEditShareViewController> weak(this);
  kit::Weak<PXMTextViewCell> weakRow(&row);
  preview->setCloseBlock([weak] {
    auto* self = weak.get();
    if (self && self->introRow_.get()) self->introRow_.get()->setStripTapsAllowed(true);
  });
  preview->setDeleteImgeBlock([weak](size_t deleted) {
    auto* self = weak.get();
    if (!self) return;
    // Copied before the removal, because the entry is still needed below to tell an existing photo
    // from a picked one.
    const PXMSharePhoto photo = self->photos_->at(deleted);
    self->photos_->removeAt(deleted);
    // The model keeps the photos the post still has, so a rebuilt row shows the same list.
    if (photo.existing) {
      auto imgs = self->editModel()->imgs();
      imgs.erase(std::remove(imgs.begin(), imgs.end(), photo.existing), imgs.end());
      self->editModel()->setImgs(std::move(imgs));
    }
    if (auto* row = self->introRow_.get()) row->reloadCollectionViewData();
    // For a deleted picked photo this forgets its file or its running job, which may turn the
    // commit button on again.
    self->getUrlsWithAssets();
  });
  // Held weakly, only so that cellForRow can tell whether a preview is still alive.
  preview_ = preview;
  preview->show(true);
}

std::vector<std::string> PXMEditShareViewController::imgURLs() const {
  std::vector<std::string> urls;
  // Walks the picked list, not the map, because the map is sorted by asset URL and would lose the
  // user's order. A photo without a file is passed over.
  for (const kit::PickedPhoto& photo : *photos_->picked())
    if (auto it = files_.find(photo.assetURL); it != files_.end())
      urls.push_back(editShareFileURL(it->second));
  return urls;
}

void PXMEditShareViewController::setCompressionHookForTesting(CompressionHook hook) {
  std::lock_guard lock(editShareHookMutex());
  editShareHook() = std::move(hook);
}

// Brings files_ and pending_ in line with the picked photos and can be called after any change,
// however small. A photo is in at most one of the two, so none is started twice while its job or
// its file is known.
void PXMEditShareViewController::getUrlsWithAssets() {
  std::set<std::string> wanted;
  for (const kit::PickedPhoto& photo : *photos_->picked()) wanted.insert(photo.assetURL);
  // Only the entry goes; the file stays in the folder, so a photo that is picked again is found
  // there by the worker and not encoded anew.
  std::erase_if(files_, [&](const auto& entry) { return !wanted.count(entry.first); });
  // A running job isn't stopped. Its result finds no pending entry on arrival and is ignored.
  std::erase_if(pending_, [&](const std::string& url) { return !wanted.count(url); });
  const kit::Size pixels = kit::PhotoLibrary::screenPixelSize();
  const uint64_t generation = generation_;
  kit::Weak<PXMEditShareViewController> weak(this);
  for (const kit::PickedPhoto& photo : *photos_->picked()) {
    if (files_.count(photo.assetURL) || pending_.count(photo.assetURL)) continue;
    pending_.insert(photo.assetURL);
    // The worker gets its own copy of the photo, because the main thread may change the list
    // meanwhile.
    kit::dispatchGlobal([photo, pixels, generation, weak] {
      std::optional<std::string> path;
      const std::string fileName = fileNameForAsset(photo.assetURL);
      const std::string existing = shareImagePath() + "/" + fileName;
      if (kit::FileManager::fileExists(existing)) {
        path = existing;
      } else if (auto asset =
                     kit::PhotoLibrary::shared().assetForURL(photo.albumURL, photo.assetURL)) {
        // A private decode: this thread draws it.
        if (auto image = kit::PhotoLibrary::shared().fullScreenImage(*asset, pixels, false)) {
          auto data = reviseDataLength(kMaxPhotoKB, *image, targetSize(image->size()));
          if (!data.empty()) path = writeData(data, fileName);
        }
      }
      // The editor is looked up only once back on the main thread, where it lives; the worker just
      // carries the weak reference.
      std::function<void()> handOn = [weak, url = photo.assetURL, generation, path] {
        kit::dispatchMain([weak, url, generation, path] {
          if (auto* self = weak.get()) self->photoFileDidFinish(url, generation, path);
        });
      };
      PXMEditShareViewController::CompressionHook hook;
      {
        // The hook is copied under the lock and called outside it, so a slow hook doesn't hold up
        // other workers or a test that wants to replace it.
        std::lock_guard lock(editShareHookMutex());
        hook = editShareHook();
      }
      if (hook) hook(std::move(handOn));
      else handOn();
    });
  }
  // Turns the button off at once when jobs were started, before the first one finishes.
  updateCommitButton();
}

void PXMEditShareViewController::photoFileDidFinish(const std::string& assetURL,
                                                    uint64_t generation,
                                                    std::optional<std::string> path) {
  // Erasing the pending entry also decides who wins: if a photo was removed and picked again
  // during its first job, two jobs are running, the first result takes the entry and the second is
  // dropped. Both use the same file name, so the path is the same.
  if (generation != generation_ || !pending_.erase(assetURL)) return;
  if (path)
    files_[assetURL] = *path;
  else
    kit::log(kit::LogLevel::Warn, "post editor: a picked photo could not be turned into a file");
  // A failed photo has left pending_ too, so it doesn't keep the button off; the next
  // getUrlsWithAssets call tries it again.
  updateCommitButton();
}

// Photos are only ever made smaller: 3000 by 2000 becomes 720 by 480, while 600 by 900 stays as it
// is, since only the width is limited.
kit::Size PXMEditShareViewController::targetSize(kit::Size imageSize) {
  if (imageSize.width <= kMaxPhotoWidth || imageSize.width <= 0) return imageSize;
  return {kMaxPhotoWidth, kMaxPhotoWidth * imageSize.height / imageSize.width};
}

std::vector<uint8_t> PXMEditShareViewController::imageWithImage(const kit::Image& image,
                                                                kit::Size scaledSize,
                                                                double quality) {
  // Shrinking gives fractions such as 460.8 by 307.2, drawn as 461 by 307. The lower bound of 1
  // keeps a very narrow photo from getting a bitmap without width or height.
  const kit::Size pixels{std::max(1.0, std::round(scaledSize.width)),
                         std::max(1.0, std::round(scaledSize.height))};
  auto context = kit::GraphicsContext::bitmap(pixels, 1, true);
  context->drawImage(image, {0, 0, pixels.width, pixels.height});
  auto drawn = context->makeImage();
  return drawn ? drawn->jpegData(quality) : std::vector<uint8_t>();
}

std::vector<uint8_t> PXMEditShareViewController::reviseDataLength(int kb, const kit::Image& image,
                                                                  kit::Size scaledSize,
                                                                  double* qualityUsed,
                                                                  kit::Size* sizeUsed) {
  const double limit = double(kb);
  kit::Size size = scaledSize;
  std::vector<uint8_t> data;
  // Quality steps are counted, not summed, so 0.1 is reached exactly.
  const int steps = int(std::lround((kFirstQuality - kLowestQuality) / kQualityStep));
  while (true) {
    for (int step = 0; step <= steps; ++step) {
      const double quality = kFirstQuality - step * kQualityStep;
      data = imageWithImage(image, size, quality);
      if (qualityUsed) *qualityUsed = quality;
      if (sizeUsed) *sizeUsed = size;
      // The division is not rounded: at 100 KB a result of 102400 bytes passes and 102401 goes on.
      // Empty data means drawing or encoding failed, and it is returned at once because further
      // steps would not help.
      if (data.empty() || double(data.size()) / 1024 <= limit) return data;
    }
    // Guarantees that the loop ends: below 2 pixels on either side the last data is returned even
    // if it is above the limit.
    if (size.width < 2 || size.height < 2) return data;
    // Starting from 720 by 480 the next sizes are 576 by 384 and 460.8 by 307.2. The unrounded
    // size is carried on, so rounding errors don't add up and the aspect is kept.
    size = {size.width * kShrinkFactor, size.height * kShrinkFactor};
  }
}

std::optional<std::string> PXMEditShareViewController::writeData(const std::vector<uint8_t>& data,
                                                                 const std::string& fileName) {
  const std::string folder = shareImagePath();
  kit::FileManager::createDirectory(folder, true);
  const std::string path = folder + "/" + fileName;
  if (kit::FileManager::fileExists(path)) return path;
  // The atomic write matters because other workers take a file that exists as finished; they must
  // not find one that is half written.
  if (!kit::FileManager::writeFileAtomically(path, data)) return std::nullopt;
  return path;
}

std::string PXMEditShareViewController::fileNameForAsset(const std::string& assetURL) {
  // An asset URL holds slashes and other characters unfit for a file name, while the hash is plain
  // hex digits. The same URL gives the same name, which is what lets a worker recognise a photo it
  // already has.
  return kit::crypto::md5Hex(assetURL) + ".jpg";
}
