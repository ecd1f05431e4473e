/*
 * Slides a share sheet up from the bottom of the window and sends the given title, text, link and
 * image to the target the user picks. A call to share builds the panel, or reuses the one still
 * held in the process-wide state, fills in the content and shows it. Picking an item starts the
 * slide-out first, then runs the target's own step, and most outcomes end in report, which calls
 * the completion block. The state owns the panel until the slide-out has finished, and pending
 * animations and posts hold it too, so it outlives its removal from the window.
 */
#include "community/RQShare.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/base/PXMFlowGrid.h"
#include "app/feedback/LoadingClass.h"
#include "community/RQShareCell.h"
#include "community/RQShareCellModel.h"
#include "kit/core/ResetHooks.h"
#include "kit/services/SocialShare.h"
#include "kit/services/URLOpener.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Control.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace {

const kit::Color kRQShareBackdrop = kit::Color::rgb(1, 1, 1, 0.5);
const kit::Color kRQShareLine = kit::Color::rgb(239, 239, 239);
const kit::Color kRQShareCancelGrey = kit::Color::rgb(84, 84, 84);
constexpr double kRQShareSheetAlpha = 0.95;
// Compared for equality: only a screen exactly this wide gets the tighter margins.
constexpr double kRQShareNarrowWidth = 320;

// The current pointer owns the panel while it is up or sliding; it is null when no panel exists.
// The hide setting belongs to the process and outlasts single panels.
struct RQShareState {
  std::shared_ptr<RQShare> current;
  bool hideNotInstalled = true;
};

RQShareState& rqShareState() {
  static RQShareState state;
  // Registered on first use and only once. The hook calls this function again, so it must not run
  // before this static has finished initialising.
  static const bool hooked = kit::registerResetHook("RQShare", kit::ResetStage::State, [] {
    RQShareState& s = rqShareState();
    // The panel is taken out of the state first, so the state is already empty while its views
    // come off the window. This path removes them at once, without the slide.
    if (auto panel = std::exchange(s.current, nullptr)) {
      if (panel->shareBackControl()) panel->shareBackControl()->removeFromSuperview();
      if (panel->shareView()) panel->shareView()->removeFromSuperview();
    }
    s.hideNotInstalled = true;
  });
  (void)hooked;
  return state;
}

// The window the panel covers: the application delegate's, else the key window.
kit::Window* rqShareWindow() {
  // The result may be null when neither the delegate nor the application has a window. The pointer
  // is not owning, so it is good only while the window is kept alive elsewhere.
  kit::Application& app = kit::Application::shared();
  if (kit::ApplicationDelegate* delegate = app.delegate())
    if (auto window = delegate->window()) return window.get();
  return app.keyWindow();
}

std::shared_ptr<RQShareCellModel> rqShareTarget(const char* image, const char* title,
                                                int64_t type) {
  // One image name fills both image arguments of the model.
  return RQShareCellModel::shareCellModelWith(image, image, title, type);
}

// The social target of a kind, empty for the browser and the copied link.
std::string rqSocialTarget(int64_t type) {
  switch (type) {
    case RQShare::kTypeQQ:
      return kit::kSocialTargetQQ;
    case RQShare::kTypeWeChatSession:
      return kit::kSocialTargetWeChatSession;
    case RQShare::kTypeWeChatTimeline:
      return kit::kSocialTargetWeChatTimeline;
    case RQShare::kTypeWeibo:
      return kit::kSocialTargetSina;
    default:
      return {};
  }
}

// Whether the client can reach a social target: its app's own check where it has one, and the
// client's availability of the target in every case.
bool rqSocialTargetAvailable(const kit::SocialShare& client, int64_t type) {
  const std::string id = rqSocialTarget(type);
  // Kinds without a social target, the browser and the copied link, need no client and so always
  // count as available.
  if (id.empty()) return true;
  // Both WeChat kinds depend on the same installed app. Weibo has no such test here and rests on
  // the client's answer alone.
  if (type == RQShare::kTypeWeChatSession || type == RQShare::kTypeWeChatTimeline)
    if (!client.isWeChatInstalled()) return false;
  if (type == RQShare::kTypeQQ && !client.isQQInstalled()) return false;
  return client.isTargetAvailable(id);
}

}  // namespace

// --- Class level ----------------------------------------------------------------------------

void RQShare::share(const std::string& title, const std::string& text, const std::string& url,
                    const std::string& image, kit::ShareCompletion completion) {
  RQShareState& state = rqShareState();
  // While a panel is still held, a new call reuses its views and its list of targets and only
  // replaces the content and the completion block. That includes a panel that is sliding out,
  // which showShareView brings back.
  if (!state.current) {
    auto panel = std::make_shared<RQShare>();
    panel->initShareAndCollectionView();
    state.current = panel;
  }
  std::shared_ptr<RQShare> panel = state.current;
  panel->setTitle(title);
  panel->setContent(text);
  panel->setUrl(url);
  panel->setImage(image);
  panel->setCompletionBlock(std::move(completion));
  // The client's own completion toast is switched off, as the outcome goes to the completion block
  // instead.
  kit::SocialShare::current()->setHideCompletionToast(true, kToastPosition);
  panel->showShareView();
}

void RQShare::setHiddenNotInstallApp(bool hidden) {
  // Read when a panel builds its list, so a change does not touch a panel that already exists.
  rqShareState().hideNotInstalled = hidden;
}
bool RQShare::hiddenNotInstallApp() {
  return rqShareState().hideNotInstalled;
}
std::shared_ptr<RQShare> RQShare::current() {
  // Null when no panel is held; during the slide-out it still returns the closing one.
  return rqShareState().current;
}

RQShare::RQShare() = default;
RQShare::~RQShare() = default;

// --- Views ----------------------------------------------------------------------------------

void RQShare::initShareAndCollectionView() {
  const kit::Rect screen = kit::Screen::main().bounds();
  const double W = screen.width();
  const double H = screen.height();
  const bool narrow = W == kRQShareNarrowWidth;
  kit::Window* window = rqShareWindow();

  shareBackControl_ = std::make_shared<kit::Control>(kit::Rect{0, 0, W, H});
  shareBackControl_->setBackgroundColor(kRQShareBackdrop);
  // A tap beside the sheet closes it just as the cancel button does; neither calls the completion
  // block.
  shareBackControl_->addTarget(this, &RQShare::hiddenShareView, kit::ControlEvent::TouchUpInside);
  shareBackControl_->setHidden(true);
  shareView_ = std::make_shared<kit::View>();
  shareView_->setBackgroundColor(kit::Color::whiteColor());
  shareView_->setAlpha(kRQShareSheetAlpha);
  // The backdrop goes in before the sheet so that the sheet lies on top and gets its own taps.
  // Without a window the views are still built but attached to nothing.
  if (window) {
    window->addSubview(shareBackControl_);
    window->addSubview(shareView_);
  }

  // The targets in order; those whose app or client is missing are marked, and left out while
  // the hide setting is on.
  const std::vector<std::shared_ptr<RQShareCellModel>> all = {
      rqShareTarget("hot_share_wechat", "微信好友", kTypeWeChatSession),
      rqShareTarget("hot_share_friends", "微信朋友圈", kTypeWeChatTimeline),
      rqShareTarget("hot_share_weibo", "微博好友", kTypeWeibo),
      rqShareTarget("hot_share_qq", "QQ好友", kTypeQQ),
      rqShareTarget("hot_share_safari", "Safari打开", kTypeBrowser),
  };
  std::shared_ptr<kit::SocialShare> client = kit::SocialShare::current();
  dataSource_.clear();
  // Counts the social targets that stay in the list, reachable or not. With the hide setting on
  // and no client at all, only the browser is kept and the copied link joins it, giving two items.
  bool socialLeft = false;
  for (const auto& model : all) {
    const bool marked = !rqSocialTargetAvailable(*client, model->type());
    if (marked && hiddenNotInstallApp()) continue;
    if (!rqSocialTarget(model->type()).empty()) socialLeft = true;
    dataSource_.push_back(model);
  }
  // Without any social target (the desktop), the link can still be copied.
  if (!socialLeft)
    dataSource_.push_back(
        rqShareTarget(kCopyLinkImageName, kit::kShareSheetCopyLinkTitle, kTypeCopyLink));

  // At a width of 375 an item is (375 - 75) / 4 = 75 wide; at 320 it is (320 - 50) / 4 = 67.5.
  const double itemWidth = narrow ? (W - 50) / 4 : (W - 75) / 4;
  // The floor of 80 applies on small screens: 375 gives 78.75 and 320 gives 70, and both become
  // 80.
  const double itemHeight = std::max(80.0, narrow ? (W - 40) / 4 : (W - 60) / 4);
  const double gap = narrow ? 10 : 15;
  const double perRow = std::min<double>(static_cast<double>(dataSource_.size()), 4);
  // Centres the row, counting a gap between neighbours. Five items at 375 fill a row of four: (375
  // - 300 - 45) / 2 = 15. Two items give (375 - 150 - 15) / 2 = 105.
  const double side = (W - perRow * itemWidth - gap * (perRow - 1)) / 2;
  // Five items need two rows, so at 375 the grid is 2 * 80 = 160 high. Scrolling is off, which is
  // why the frame has to hold every row.
  const double rows = std::ceil(static_cast<double>(dataSource_.size()) / 4);
  shareBtnView_ = PXMFlowGrid{.itemSize = kit::Size{itemWidth, itemHeight},
                              .lineSpacing = 0,
                              .itemSpacing = 0,
                              .sectionInset = kit::EdgeInsets{0, side, 0, side},
                              .frame = {0, gap, W, rows * itemHeight},
                              .dataSource = this,
                              .delegate = this,
                              .background = kit::Color::whiteColor(),
                              .contentInset = kit::EdgeInsets{},
                              .scrollEnabled = false}
                      .cell<RQShareCell>(kCellReuseID)
                      .make();
  shareView_->addSubview(shareBtnView_);

  // At 375 with two rows this is 15 + 160 = 175. The line and the cancel button both start here,
  // so the grid's size sets the height of the whole sheet.
  const double lineTop = shareBtnView_->frame().maxY();
  line_ = std::make_shared<kit::View>(kit::Rect{0, lineTop, W, 0.5});
  line_->setBackgroundColor(kRQShareLine);
  shareView_->addSubview(line_);

  cancelButton_ = kit::Button::create();
  cancelButton_->setFrame({0, lineTop, W, kCancelHeight});
  cancelButton_->setTitle(std::string(kCancelTitle), kit::ControlState::Normal);
  cancelButton_->titleLabel()->setFont(kit::Font::systemFont(15));
  cancelButton_->setTitleColor(kRQShareCancelGrey, kit::ControlState::Normal);
  cancelButton_->setTitleColor(kRQShareCancelGrey, kit::ControlState::Highlighted);
  cancelButton_->addTarget(this, &RQShare::hiddenShareView, kit::ControlEvent::TouchUpInside);
  shareView_->addSubview(cancelButton_);

  // Parked just below the screen's bottom edge, where showShareView's slide starts. Its height
  // comes from the cancel button's lower edge, so it must be set after the button's frame.
  shareView_->setFrame({0, H, W, cancelButton_->frame().maxY()});
}

void RQShare::showShareView() {
  if (!shareView_) return;
  // Calls off a slide-out in progress: its completion finds the flag cleared and leaves the views
  // and the state alone.
  hiding_ = false;
  shareView_->setHidden(false);
  shareBackControl_->setHidden(false);
  shareView_->setClipsToBounds(true);
  const double H = kit::Screen::main().bounds().height();
  std::shared_ptr<kit::View> sheet = shareView_;
  kit::View::animate(kSlideDuration, [sheet, H] {
    kit::Rect frame = sheet->frame();
    // A sheet 220 high on a screen of 667 comes to rest at 447, flush with the bottom edge.
    frame.origin.y = H - frame.height();
    sheet->setFrame(frame);
  });
}

void RQShare::hiddenShareView() {
  // A second tap during the slide-out is ignored, so the animation and the clean-up are not
  // started twice.
  if (!shareView_ || hiding_) return;
  hiding_ = true;
  const double H = kit::Screen::main().bounds().height();
  std::shared_ptr<kit::View> sheet = shareView_;
  // The animation's end holds the panel: it is dropped only then.
  std::shared_ptr<RQShare> self = shared_from_this();
  kit::View::animate(
      kSlideDuration,
      [sheet, H] {
        kit::Rect frame = sheet->frame();
        frame.origin.y = H;
        sheet->setFrame(frame);
      },
      [self](bool) {
        if (!self->hiding_) return;  // opened again meanwhile
        self->removeViews();
        RQShareState& state = rqShareState();
        // Clears the state only if it still holds this panel; after a reset it may be empty or
        // hold a newer one. The views are gone by now, so the next share builds a new panel.
        if (state.current == self) state.current = nullptr;
      });
}

// Expects initShareAndCollectionView to have run, as the views are used without a null test.
// Taking them off the window does not destroy them, since the panel still holds them.
void RQShare::removeViews() {
  shareBackControl_->setHidden(true);
  shareView_->setHidden(true);
  shareBackControl_->removeFromSuperview();
  shareView_->removeFromSuperview();
}

// --- Grid -----------------------------------------------------------------------------------

int RQShare::numberOfItems(kit::CollectionView*, int) {
  return static_cast<int>(dataSource_.size());
}

std::shared_ptr<kit::CollectionViewCell> RQShare::cellForItem(kit::CollectionView* grid,
                                                              kit::IndexPath indexPath) {
  auto cell = grid->dequeueReusableCell<RQShareCell>(kCellReuseID, indexPath);
  // An index outside the list leaves the cell without a new model instead of reading past the end.
  if (cell && indexPath.item() >= 0 && indexPath.item() < static_cast<int>(dataSource_.size()))
    cell->setModel(dataSource_[indexPath.item()]);
  return cell;
}

void RQShare::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  if (indexPath.item() < 0 || indexPath.item() >= static_cast<int>(dataSource_.size())) return;
  // The kind is copied out before the panel starts to close, so the rest does not depend on the
  // list.
  const int64_t type = dataSource_[indexPath.item()]->type();
  // The panel stays alive for the report even though it is sliding out.
  std::shared_ptr<RQShare> self = shared_from_this();
  hiddenShareView();
  std::shared_ptr<kit::SocialShare> client = kit::SocialShare::current();
  // Asked again at the tap: with the hide setting off, the list also holds targets that cannot be
  // reached, and these are reported as failed with a text for the user.
  const bool available = rqSocialTargetAvailable(*client, type);
  switch (type) {
    case kTypeQQ:
      if (available) return shareToQ(kit::kSocialTargetQQ);
      return report(false, std::string(kNoQQText));
    case kTypeWeChatSession:
    case kTypeWeChatTimeline:
      if (available)
        return shareToWechat(type == kTypeWeChatSession ? kit::kSocialTargetWeChatSession
                                                        : kit::kSocialTargetWeChatTimeline);
      return report(false, std::string(kNoWeChatText));
    case kTypeWeibo:
      if (available) return shareToSina(kit::kSocialTargetSina);
      return report(false, std::string(kCancelledText));
    case kTypeBrowser:
      // Only a failed open is reported; after a successful one the completion block is not called.
      if (!openInBrowser()) report(false, std::nullopt);
      return;
    case kTypeCopyLink:
      return copyLink();
    default:
      return report(false, std::nullopt);
  }
}

// --- Targets --------------------------------------------------------------------------------

void RQShare::shareToWechat(const std::string& targetId) {
  std::shared_ptr<kit::SocialShare> client = kit::SocialShare::current();
  // The same title and link are set for the chat and the timeline, so it does not matter which of
  // the two was picked; targetId alone decides where the post goes.
  kit::SocialTargetData data{title_, url_, kWeChatMessageType};
  client->setTargetData(kit::kSocialTargetWeChatSession, data);
  client->setTargetData(kit::kSocialTargetWeChatTimeline, data);
  shareSocialDataService(targetId);
}

// The argument is not used: the post goes to the QQ target, although the data is set for Qzone as
// well.
void RQShare::shareToQ(const std::string&) {
  std::shared_ptr<kit::SocialShare> client = kit::SocialShare::current();
  kit::SocialTargetData data{title_, url_, 0};
  client->setTargetData(kit::kSocialTargetQQ, data);
  client->setTargetData(kit::kSocialTargetQzone, data);
  shareSocialDataService(kit::kSocialTargetQQ);
}

void RQShare::shareToSina(const std::string& targetId) {
  shareSocialDataService(targetId);
}

void RQShare::shareSocialDataService(const std::string& targetId) {
  kit::SocialPost post;
  post.targets = {targetId};
  // Weibo gets no target data in shareToSina, so the title and link have to travel in the text
  // itself. The other targets carry those in their data and use the content as text. An empty part
  // becomes a single space: the title "Hi" without a link gives "Hi ".
  if (targetId == kit::kSocialTargetSina)
    post.text = title_ + (url_.empty() ? std::string(" ") : url_);
  else
    post.text = content_.empty() ? std::string(" ") : content_;
  post.imageURL = image_;
  kit::Window* window = rqShareWindow();
  // Null when there is no window or it has no root controller; the client is then called without a
  // presenter.
  kit::ViewController* presenter = window ? window->rootViewController().get() : nullptr;
  // By the time the client answers, the slide-out has usually dropped the panel from the state, so
  // the callback keeps it alive for the report.
  std::shared_ptr<RQShare> self = shared_from_this();
  kit::SocialShare::current()->post(post, presenter,
                                    [self](const kit::SocialShareResponse& response) {
                                      // Any code other than success, a real error as well as a
                                      // cancel, is reported with the same cancelled text.
                                      if (response.responseCode == kit::kSocialResponseSuccess)
                                        self->report(true, std::nullopt);
                                      else
                                        self->report(false, std::string(kCancelledText));
                                    });
}

bool RQShare::openInBrowser() {
  // An empty or non-web link fails before the system is asked. The caller turns each false from
  // here into a failed report without a text.
  if (url_.empty() || !kit::isWebURL(url_)) return false;
  std::shared_ptr<kit::URLOpener> opener = kit::URLOpener::current();
  if (!opener->canOpenURL(url_)) return false;
  return opener->openURL(url_);
}

void RQShare::copyLink() {
  // Checked first, so a missing link leaves the pasteboard's present content untouched.
  if (url_.empty()) return report(false, std::nullopt);
  kit::Pasteboard::general().setString(url_);
  LoadingClass::shared().showContent(kCopiedText, 1);
  report(true, std::nullopt);
}

void RQShare::report(bool success, std::optional<std::string> message) {
  // The block is optional, and it stays set after the call. An absent message means the caller
  // gets only the success flag and no text to show.
  if (completionBlock_) completionBlock_(success, std::move(message));
}
