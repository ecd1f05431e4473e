/*
 * Lists the comments on one subject (a video, game, article, slide, post or device) under a strip
 * with the user's avatar and an input field. A factory stores the subject's model and derives the
 * record for sending comments from it; commentListKeys() later builds the list request from the
 * same model. The base class drives loading: loadData() starts page 1, requestPage() fetches it
 * and firstLoadEnded() updates the texts. The count text is shared by the bar button and the
 * field's placeholder, and reloadComments() raises it before loading page 1 again.
 */
#include "community/PXMAllCommentController.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <utility>

#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/feedback/PXMRefreshFooter.h"
#include "session/PXMUserAccountViewModel.h"
#include "util/CoBaseUtils.h"
#include "util/NSString+PlayCount.h"
#include "util/PXMFont.h"
#include "community/PXMCommendTableCell.h"
#include "community/PXMCommentAvatar.h"
#include "community/PXMShareListModel.h"
#include "kit/core/Log.h"
#include "kit/render/Image.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"
#include "records/PXMChoseDeviceModel.h"
#include "records/PXMCommentModel.h"
#include "records/PXMGameAppDetailModel.h"
#include "records/PXMMovieDetailModel.h"
#include "records/PXMSendCommentModel.h"
#include "records/PXMSlideShowListModel.h"
#include "records/RQVRDeviceDetailModel.h"

namespace {

using AllCommentScreen = PXMAllCommentController;

const kit::Color kAllCommentBackGrey = kit::Color::rgb(55, 55, 55);
const kit::Color kAllCommentCountGrey = kit::Color::rgb(127, 127, 127);
const kit::Color kAllCommentAvatarBorder = kit::Color::rgb(184, 184, 184);
const kit::Color kAllCommentFieldBorder = kit::Color::rgb(221, 221, 221);
const kit::Color kAllCommentTableGrey = kit::Color::rgb(239, 239, 239);
const kit::Color kAllCommentBarLine = kit::Color::rgb(203, 203, 203);
const kit::Color kAllCommentEmptyGrey = kit::Color::rgb(210, 211, 212);

// A missing id becomes empty text, so its key stays in the request with a string value.
std::string allCommentIdText(const std::optional<std::string>& value) {
  return value.value_or("");
}

}  // namespace

// --- Factories ----------------------------------------------------------------------------

std::shared_ptr<AllCommentScreen> AllCommentScreen::allCommentControllerWithMovieDetailModel(
    std::shared_ptr<PXMMovieDetailModel> model) {
  auto screen = std::make_shared<AllCommentScreen>();
  // A null model gives a screen without a send record, and commentListKeys() then finds no
  // subject.
  if (model)
    screen->sendCommentModel_ = PXMSendCommentModel::commentModelWith(
        PXMSendCommentModel::kTypeVideo, model->cate_id(), model->video_id());
  // The model is moved last because the ids above are read through it; after the move the pointer
  // is empty.
  screen->movieDetailModel_ = std::move(model);
  return screen;
}

std::shared_ptr<AllCommentScreen> AllCommentScreen::allCommentControllerWithGameDetailModel(
    std::shared_ptr<PXMGameAppDetailModel> model) {
  auto screen = std::make_shared<AllCommentScreen>();
  // Games are identified by app_id; the rest follows the same pattern as for videos, with the ids
  // read before the move.
  if (model)
    screen->sendCommentModel_ = PXMSendCommentModel::commentModelWith(
        PXMSendCommentModel::kTypeGame, model->cate_id(), model->app_id());
  screen->gameDetailModel_ = std::move(model);
  return screen;
}

std::shared_ptr<AllCommentScreen> AllCommentScreen::allCommentControllerWithModel(
    std::shared_ptr<PXMChoseDeviceModel> model) {
  auto screen = std::make_shared<AllCommentScreen>();
  // An article and a user's post both use post_id, so the type is what tells their comments apart.
  if (model)
    screen->sendCommentModel_ = PXMSendCommentModel::commentModelWith(
        PXMSendCommentModel::kTypeArticle, model->cate_id(), model->post_id());
  screen->choseDetailModel_ = std::move(model);
  return screen;
}

std::shared_ptr<AllCommentScreen> AllCommentScreen::allCommentControllerWithSlideModel(
    std::shared_ptr<PXMSlideShowListModel> model) {
  auto screen = std::make_shared<AllCommentScreen>();
  // A slide is commented on as an article: it has no type of its own in the send record, just its
  // item_id in place of the post id.
  if (model)
    screen->sendCommentModel_ = PXMSendCommentModel::commentModelWith(
        PXMSendCommentModel::kTypeArticle, model->cate_id(), model->item_id());
  screen->slideModel_ = std::move(model);
  return screen;
}

std::shared_ptr<AllCommentScreen> AllCommentScreen::allCommentControllerWithShareListModel(
    std::shared_ptr<PXMShareListModel> model) {
  auto screen = std::make_shared<AllCommentScreen>();
  // The same id field as for an article, but sent with the post type.
  if (model)
    screen->sendCommentModel_ = PXMSendCommentModel::commentModelWith(
        PXMSendCommentModel::kTypePost, model->cate_id(), model->post_id());
  screen->shareListModel_ = std::move(model);
  return screen;
}

std::shared_ptr<AllCommentScreen> AllCommentScreen::allCommentControllerWithDeviceModel(
    std::shared_ptr<RQVRDeviceDetailModel> model) {
  auto screen = std::make_shared<AllCommentScreen>();
  if (model)
    screen->sendCommentModel_ = PXMSendCommentModel::commentModelWith(
        PXMSendCommentModel::kTypeDevice, model->cate_id(), model->device_id());
  screen->deviceModel_ = std::move(model);
  return screen;
}

std::shared_ptr<AllCommentScreen> AllCommentScreen::allCommentController() {
  // Without a subject the send record stays unset and the list request carries null instead of
  // keys.
  return std::make_shared<AllCommentScreen>();
}

void AllCommentScreen::registerScreens(PXMScreenRegistry& registry) {
  // Builds the screen from text arguments. The model made here carries just an id and a category,
  // which is enough, as the factories and commentListKeys() read nothing else from it.
  registry.registerScreenClass<AllCommentScreen>(
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        // A missing id becomes empty text at once, while a missing category stays unset until
        // commentListKeys() turns it into empty text.
        const std::string id = args.text(kArgId).value_or("");
        const std::optional<std::string> cate = args.text(kArgCateId);
        std::shared_ptr<AllCommentScreen> screen;
        const std::string typeText = args.text(kArgType).value_or("");
        // from_chars does not throw: text that does not start with a number, or a number too
        // large, leaves the 0 set here. Reading stops at the first character that is not a digit,
        // so "3x" counts as 3.
        int64_t type = 0;
        std::from_chars(typeText.data(), typeText.data() + typeText.size(), type);
        switch (type) {
          case PXMSendCommentModel::kTypeVideo: {
            auto model = std::make_shared<PXMMovieDetailModel>();
            model->setVideo_id(id);
            model->setCate_id(cate);
            screen = allCommentControllerWithMovieDetailModel(model);
            break;
          }
          case PXMSendCommentModel::kTypeGame: {
            auto model = std::make_shared<PXMGameAppDetailModel>();
            model->setApp_id(id);
            model->setCate_id(cate);
            screen = allCommentControllerWithGameDetailModel(model);
            break;
          }
          case PXMSendCommentModel::kTypeArticle: {
            auto model = std::make_shared<PXMChoseDeviceModel>();
            model->setPost_id(id);
            model->setCate_id(cate);
            screen = allCommentControllerWithModel(model);
            break;
          }
          case PXMSendCommentModel::kTypePost: {
            auto model = std::make_shared<PXMShareListModel>();
            model->setPost_id(id);
            model->setCate_id(cate);
            screen = allCommentControllerWithShareListModel(model);
            break;
          }
          case PXMSendCommentModel::kTypeDevice: {
            auto model = std::make_shared<RQVRDeviceDetailModel>();
            model->setDevice_id(id);
            model->setCate_id(cate);
            screen = allCommentControllerWithDeviceModel(model);
            break;
          }
          // This value exists for the screen's argument alone; the factory it leads to uses the
          // article type for the send record and the request.
          case kArgTypeSlide: {
            auto model = std::make_shared<PXMSlideShowListModel>();
            model->setItem_id(id);
            model->setCate_id(cate);
            screen = allCommentControllerWithSlideModel(model);
            break;
          }
          default:
            // An unknown type still yields a screen, not null, because the count is set on it
            // below.
            screen = allCommentController();
            break;
        }
        // The count has to be in place before the view loads, since viewDidLoad() writes it into
        // the bar button and the placeholder. A missing count is empty text.
        screen->setCommentCount(args.text(kArgCommentCount).value_or(""));
        return screen;
      });
}

// The list's description is built by a lambda called on the spot, because the base class needs it
// before this class has members. Its topGap equals the height of the strip that loadView() pins
// under the bar; change one and the other must follow, or the strip covers rows or leaves a gap.
AllCommentScreen::PXMAllCommentController()
    : PXMListPageController(
          [] {
            PXMListView list = PXMListView::table();
            list.background = kAllCommentTableGrey;
            list.topGap = kHeadHeight;
            list.belowBar = true;
            return list;
          }(),
          {.bottomLine = kAllCommentBarLine, .background = kNavImageName, .lineLeftOn = true}) {}

AllCommentScreen::~PXMAllCommentController() {
  // The token is unset when the view was never loaded, as viewDidLoad() is where the observer is
  // added.
  if (avatarObserver_) kit::NotificationCenter::defaultCenter().removeObserver(avatarObserver_);
}

// --- Views --------------------------------------------------------------------------------

kit::View* AllCommentScreen::headView() {
  // Made on first use, like the other views here, so a caller may ask for it before the view is
  // loaded and gets the same object later.
  if (!headView_) {
    headView_ = std::make_shared<kit::View>();
    headView_->setBackgroundColor(kit::Color::whiteColor());
  }
  return headView_.get();
}

kit::ImageView* AllCommentScreen::headImageView() {
  if (!headImageView_) {
    headImageView_ = std::make_shared<kit::ImageView>(kit::Image::named(kPlaceholderImageName));
    headImageView_->setContentMode(kit::ContentMode::ScaleAspectFill);
    // The avatar is a full circle as long as kAvatarSide is twice this radius; a change of the
    // side needs a new radius.
    headImageView_->layer().cornerRadius = 17;
    headImageView_->layer().borderWidth = 1;
    headImageView_->layer().borderColor = kAllCommentAvatarBorder;
    // Without clipping the image would be drawn over the rounded corners.
    headImageView_->setClipsToBounds(true);
  }
  return headImageView_.get();
}

kit::TextField* AllCommentScreen::inputTextField() {
  if (!inputTextField_) {
    inputTextField_ = std::make_shared<kit::TextField>();
    // An empty view 10 points wide keeps the text away from the border. The mode below keeps it
    // there while editing too.
    inputTextField_->setLeftView(std::make_shared<kit::View>(kit::Rect{0, 0, 10, 20}));
    inputTextField_->setLeftViewMode(kit::TextFieldViewMode::Always);
    inputTextField_->layer().borderWidth = 0.5;
    inputTextField_->layer().borderColor = kAllCommentFieldBorder;
    inputTextField_->layer().cornerRadius = 4;
    inputTextField_->setFont(PXMFont::shareFont().gameDetailCommentInPutFiledFont());
    inputTextField_->setReturnKeyType(kit::ReturnKeyType::Send);
  }
  return inputTextField_.get();
}

kit::Button* AllCommentScreen::commentCountButton() {
  if (!commentCountButton_) {
    commentCountButton_ = kit::Button::create();
    commentCountButton_->setFrame({0, 0, 100, 44});
    // The button serves as a label in the bar, so it takes no touches.
    commentCountButton_->setUserInteractionEnabled(false);
    commentCountButton_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Right);
    // The negative right inset moves the right-aligned title 8 points further towards the screen's
    // edge.
    commentCountButton_->setTitleEdgeInsets({0, 0, 0, -8});
    commentCountButton_->setAdjustsImageWhenHighlighted(false);
    commentCountButton_->setTitleColor(kAllCommentCountGrey, kit::ControlState::Normal);
    commentCountButton_->titleLabel()->setFont(PXMFont::shareFont().allCommentRightNavFont());
  }
  return commentCountButton_.get();
}

void AllCommentScreen::loadView() {
  // The base class has to run first: it makes the root view to which the strip is added.
  PXMListPageController::loadView();
  kit::View* root = view().get();
  // These calls create the views. The raw pointers are used for the anchors, and addSubview()
  // below relies on headView_ having been set here.
  kit::View* head = headView();
  kit::ImageView* avatar = headImageView();
  kit::TextField* field = inputTextField();
  // With the mask translated into constraints, the view's zero frame would conflict with the
  // anchors below.
  head->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(headView_);
  for (kit::View* v : {static_cast<kit::View*>(avatar), static_cast<kit::View*>(field)}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The getters return raw pointers while addSubview() takes shared ones. This works because the
    // views were made by make_shared and so can hand out their owner.
    head->addSubview(std::static_pointer_cast<kit::View>(v->shared_from_this()));
  }
  // The strip sits right under the navigation bar, where the list leaves it room.
  kit::LayoutConstraint::activate({
      head->leftAnchor().constraintEqualToAnchor(root->leftAnchor()),
      head->rightAnchor().constraintEqualToAnchor(root->rightAnchor()),
      head->topAnchor().constraintEqualToAnchor(topLayoutGuide().bottomAnchor()),
      head->heightAnchor().constraintEqualToConstant(kHeadHeight),
      avatar->widthAnchor().constraintEqualToConstant(kAvatarSide),
      avatar->heightAnchor().constraintEqualToConstant(kAvatarSide),
      avatar->centerYAnchor().constraintEqualToAnchor(head->centerYAnchor()),
      avatar->leftAnchor().constraintEqualToAnchor(head->leftAnchor(), 10),
      field->heightAnchor().constraintEqualToAnchor(avatar->heightAnchor()),
      field->centerYAnchor().constraintEqualToAnchor(head->centerYAnchor()),
      field->leftAnchor().constraintEqualToAnchor(avatar->rightAnchor(), 8),
      field->rightAnchor().constraintEqualToAnchor(head->rightAnchor(), -10),
  });
}

void AllCommentScreen::setUpList() {
  kit::TableView* table = tableView();
  table->setShowsVerticalScrollIndicator(true);
  // The table belongs to this screen, so it gets a weak reference back to it.
  table->setEmptyDataSetSource(kit::Weak<kit::EmptyDataSetSource>(this));
  table->setKeyboardDismissMode(kit::ScrollViewKeyboardDismissMode::OnDrag);
  // Cells come from the nib through this block, which cellForRow() relies on when it dequeues by
  // the same identifier.
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMCommendTableCell::loadFromNib(identifier);
      },
      PXMCommendTableCell::kReuseIdentifier);
  // An empty footer stops the table from drawing separator lines below the last row.
  table->setTableFooterView(std::make_shared<kit::View>());
  // Rows take their height from their own constraints, as comments differ in length; the estimate
  // stands in until a row has been measured.
  table->setRowHeight(kit::TableView::automaticDimension);
  table->setEstimatedRowHeight(kEstimatedRowHeight);
  setAutomaticallyAdjustsScrollViewInsets(false);
  // Every answer of a next page reloads the rows, also one that brought none.
  kit::Weak<AllCommentScreen> weak(this);
  // The block is stored in the screen's own paging object, so a strong capture would form a cycle.
  paging().afterNextPage = [weak](PXMPaging::Outcome) {
    if (AllCommentScreen* self = weak.get()) self->reloadList();
  };
}

void AllCommentScreen::viewDidLoad() {
  PXMListPageController::viewDidLoad();
  kit::Weak<AllCommentScreen> weak(this);
  // The token is kept for the destructor. The notification centre holds the block, and the weak
  // capture keeps it from extending the screen's life.
  avatarObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
      nullptr, kPXMUserHeadImageResetNotifaction, nullptr, [weak](const kit::Notification&) {
        if (AllCommentScreen* self = weak.get()) self->updateAvatar(true);
      });
  // The first showing passes false; the notification above passes true, after the user's picture
  // has changed.
  updateAvatar(false);
  makeNavigationItems();
}

void AllCommentScreen::viewWillAppear(bool animated) {
  PXMListPageController::viewWillAppear(animated);
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
}

void AllCommentScreen::updateAvatar(bool testAvatarAddress) {
  PXMCommentAvatar::showUserAvatar(*headImageView(), testAvatarAddress);
}

void AllCommentScreen::setInputPlaceholder(const std::string& text) {
  inputTextField()->setPlaceholder(text);
}

void AllCommentScreen::makeNavigationItems() {
  auto back = kit::Button::create();
  back->setFrame({0, 0, 100, 44});
  back->setImage(kit::Image::named(PXMBaseViewController::kBackImageName),
                 kit::ControlState::Normal);
  back->setTitle(std::string(kBackTitle), kit::ControlState::Normal);
  back->setTitleColor(kAllCommentBackGrey, kit::ControlState::Normal);
  back->titleLabel()->setFont(kit::Font::systemFont(17));
  back->titleLabel()->setTextAlignment(kit::TextAlignment::Left);
  back->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
  // The negative left insets pull the arrow 13 points and the title 15 points towards the screen's
  // edge, past the margin a custom bar view leaves.
  back->setImageEdgeInsets({0, -13, 0, 0});
  back->setTitleEdgeInsets({0, -15, 0, 0});
  back->setAdjustsImageWhenHighlighted(false);
  kit::Weak<AllCommentScreen> weak(this);
  back->addTarget(
      this,
      [weak](kit::Control*) {
        if (AllCommentScreen* self = weak.get())
          if (kit::NavigationController* nav = self->navigationController())
            nav->popViewControllerAnimated(true);
      },
      kit::ControlEvent::TouchUpInside);
  navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withCustomView(back));

  kit::Button* count = commentCountButton();
  // The suffix is added for display alone; commentCount_ stays without it so that reloadComments()
  // can read it as a number.
  const std::string title = commentCount_ + kCountSuffix;
  count->setTitle(title, kit::ControlState::Normal);
  navigationItem().setRightBarButtonItem(kit::BarButtonItem::withCustomView(
      std::static_pointer_cast<kit::View>(count->shared_from_this())));
  // Tests whether the title starts with "0": a count of "0" gives the text for no comments, while
  // "10" or "12" gives the prefix, the title and the closing suffix.
  setInputPlaceholder(title.rfind('0', 0) == 0 ? std::string(kNoCommentText)
                                               : kHasCommentsPrefix + title + kHasCommentsSuffix);
}

// --- Loading ------------------------------------------------------------------------------

nlohmann::json AllCommentScreen::commentListKeys(int64_t page) const {
  // Builds one shape of request for the different subjects. The type goes out as text and the page
  // as a number.
  auto keys = [page](int64_t type, const std::optional<std::string>& cate,
                     const std::optional<std::string>& item) {
    return nlohmann::json{{"type", std::to_string(type)},
                          {"cate_id", allCommentIdText(cate)},
                          {"item_id", allCommentIdText(item)},
                          {"page", page}};
  };
  // A factory sets a single model, so for the screens made by them the order of these tests does
  // not change the result.
  if (choseDetailModel_)
    return keys(PXMSendCommentModel::kTypeArticle, choseDetailModel_->cate_id(),
                choseDetailModel_->post_id());
  // Uses the article type, in line with the send record made in the slide factory, so that a
  // comment sent for a slide appears in this list.
  if (slideModel_)
    return keys(PXMSendCommentModel::kTypeArticle, slideModel_->cate_id(), slideModel_->item_id());
  if (movieDetailModel_)
    return keys(PXMSendCommentModel::kTypeVideo, movieDetailModel_->cate_id(),
                movieDetailModel_->video_id());
  if (gameDetailModel_)
    return keys(PXMSendCommentModel::kTypeGame, gameDetailModel_->cate_id(),
                gameDetailModel_->app_id());
  if (shareListModel_)
    return keys(PXMSendCommentModel::kTypePost, shareListModel_->cate_id(),
                shareListModel_->post_id());
  if (deviceModel_)
    return keys(PXMSendCommentModel::kTypeDevice, deviceModel_->cate_id(),
                deviceModel_->device_id());
  return nullptr;  // no keys at all
}

void AllCommentScreen::requestPage(int64_t page, Reply reply) {
  // The reply is captured by value because the answer may come after this method has returned.
  PXMDBToNetManager::getCommonList(
      commentListKeys(page), [reply](PXMContent content, std::optional<kit::Error> error) {
        // A failure replies with no records and the error, which firstLoadShows() reads for page
        // 1.
        if (error) return reply({}, std::move(error));
        reply(PXMListOf<PXMCommentModel>(content), std::nullopt);
      });
}

void AllCommentScreen::loadData() {
  // After a comment the rows go at once and page 1 comes without the shade, leaving the bar's
  // "发表成功" on screen.
  const bool quiet = isUpdateComment();
  if (quiet) records_.clear();
  // The shade covers an ordinary load and is left out after a comment; a toast on screen is kept
  // in both cases.
  loadFirstPage({.shade = !quiet, .leavesToast = true});
}

AllCommentScreen::Shows AllCommentScreen::firstLoadShows(const FirstPage& page) const {
  // A failed first page shows the same empty picture and text as a subject without comments.
  // Without an error the base class decides.
  return page.error ? Shows::Empty : PXMListPageController::firstLoadShows(page);
}

void AllCommentScreen::firstLoadEnded(Shows shows) {
  if (shows == Shows::List) {
    // There is no test for a zero count here, unlike in makeNavigationItems(): rows have arrived,
    // so the text for no comments would be wrong whatever the count says.
    const std::string title = commentCount_ + kCountSuffix;
    setInputPlaceholder(kHasCommentsPrefix + title + kHasCommentsSuffix);
    commentCountButton()->setTitle(title, kit::ControlState::Normal);
  } else {
    // With no rows on screen, paging rests until the user pulls.
    paging().endList(PXMPaging::End::IdleUntilPulled);
  }
  // Page 1 again (after a comment) starts at the top, where the new comment is.
  if (isUpdateComment()) {
    kit::TableView* table = tableView();
    // The top is minus the inset, not 0: with an inset of 100 the offset is -100, and at 0 the
    // first 100 points of the rows would lie behind the strip and bar.
    table->setContentOffset({0, -table->contentInset().top});
  }
}

void AllCommentScreen::reloadComments() {
  // The block is optional and runs before the count is raised and the list is loaded again.
  if (commentBlock_) commentBlock_();
  // Raises the count here instead of waiting for the server: "99" becomes "100" and an empty count
  // "1". Text that isNumber() rejects is left alone. This must come before loadData(), because
  // firstLoadEnded() writes the count into the button and the placeholder.
  if (NSString_PlayCount::isNumber(commentCount_)) {
    int64_t value = 0;
    const char* begin = commentCount_.data();
    const char* end = begin + commentCount_.size();
    // An empty count is 0; a count too long for a number stays as it is.
    if (auto [ptr, ec] = std::from_chars(begin, end, value); begin == end || ec == std::errc())
      commentCount_ = std::to_string(value + 1);
  }
  loadData();
}

// --- Table --------------------------------------------------------------------------------

int AllCommentScreen::numberOfRows(kit::TableView*, int) {
  return static_cast<int>(records().size());
}

std::shared_ptr<kit::TableViewCell> AllCommentScreen::cellForRow(kit::TableView* table,
                                                                 kit::IndexPath indexPath) {
  auto cell = table->dequeueReusableCell<PXMCommendTableCell>(PXMCommendTableCell::kReuseIdentifier,
                                                              indexPath);
  // loadData() can clear the records before the table has reloaded, so a row may lie past their
  // end; its cell is then returned without a new model.
  if (cell && indexPath.row >= 0 && indexPath.row < static_cast<int>(records().size()))
    cell->setModel(records()[indexPath.row]);
  return cell;
}

std::shared_ptr<const kit::Image> AllCommentScreen::imageForEmptyDataSet(kit::ScrollView*) {
  // The picture and the title below appear when the table has no rows, which includes a failed
  // first load.
  return kit::Image::named(kEmptyImageName);
}

std::optional<kit::AttributedString> AllCommentScreen::titleForEmptyDataSet(kit::ScrollView*) {
  kit::TextAttributes attributes;
  attributes.font = PXMFont::shareFont().videoHorNameFont();
  attributes.foregroundColor = kAllCommentEmptyGrey;
  return kit::AttributedString(kNoCommentText, attributes);
}

double AllCommentScreen::verticalOffsetForEmptyDataSet(kit::ScrollView* list) {
  // The base shift is larger on the bigger phone; the final offset grows with the table's height.
  const double base = CoBaseUtils::isiPhone6Plus() ? -60 : -40;
  auto image = kit::Image::named(kEmptyImageName);
  // A missing image or list counts as height 0, so the formula below still gives a number.
  const double imageHeight = image ? image->size().height : 0;
  const double tableHeight = list ? list->bounds().height() : 0;
  // A table 600 high with an image of 100 gives (300 - 100) / 2 = 100, so the content moves to
  // -140, or to -160 on the bigger phone. Negative values move it up from the centre.
  return base - (tableHeight / 2 - imageHeight) / 2;
}
