#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Object.h"
#include "kit/services/ShareSheet.h"
#include "kit/ui/CollectionView.h"

class RQShareCellModel;

namespace kit {
class Button;
class Control;
class View;
class ViewController;
class Window;
}  // namespace kit

// The share panel: a sheet that slides up over a dimmed backdrop with the targets WeChat friend,
// WeChat moments, Sina Weibo, QQ and the browser in a grid of at most four a row, and "取消"
// below. Pages open it with share(); at most one panel exists, reused while it shows.
//
// A social target whose app (or, for Weibo, whose client) the sharing client reports missing is
// hidden while the hide setting is on (the default). Where no social target is left, as on the
// desktop, the panel also offers "复制链接" (the page address onto the general pasteboard, toast
// "已复制"), which the share sheet offers too. "Safari打开" hands only http and https addresses
// to kit::URLOpener.
//
// The completion gets (true, nullopt) for a post the client answered with code 200,
// (false, "分享取消") for any other code, (false, "未安装微信"/"未安装QQ") for a missing app
// while the setting is off, (false, nullopt) for a browser address that cannot be opened; it is
// not called when the browser took the address, for the copied link (true, nullopt), or when
// the panel is closed by the backdrop or "取消". A post keeps the panel alive until the client
// has answered. Main thread only.
class RQShare : public kit::Object,
                public std::enable_shared_from_this<RQShare>,
                public kit::CollectionViewDataSource,
                public kit::CollectionViewDelegate {
 public:
  // Target kinds, in the panel's order: 2, 3, 4, 1, 5; 6 is the desktop's copy-link target.
  static constexpr int64_t kTypeQQ = 1;
  static constexpr int64_t kTypeWeChatSession = 2;
  static constexpr int64_t kTypeWeChatTimeline = 3;
  static constexpr int64_t kTypeWeibo = 4;
  static constexpr int64_t kTypeBrowser = 5;
  static constexpr int64_t kTypeCopyLink = 6;

  static constexpr const char* kCellReuseID = "shareCellReuseID";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kCancelledText = "分享取消";
  static constexpr const char* kNoWeChatText = "未安装微信";
  static constexpr const char* kNoQQText = "未安装QQ";
  static constexpr const char* kCopiedText = "已复制";
  static constexpr const char* kCopyLinkImageName = "hot_share_link";
  // The client's position value for its hidden completion toast.
  static constexpr int kToastPosition = 1000001;
  // WeChat's message kind for a web page.
  static constexpr int kWeChatMessageType = 4;
  static constexpr double kCancelHeight = 50;
  static constexpr double kSlideDuration = 0.3;

  // Opens the panel (a new one, or the current one with these values).
  static void share(const std::string& title, const std::string& text, const std::string& url,
                    const std::string& image, kit::ShareCompletion completion);
  // Hides targets of missing apps (on at start; for the process).
  static void setHiddenNotInstallApp(bool hidden);
  static bool hiddenNotInstallApp();
  // The panel now open, or null.
  static std::shared_ptr<RQShare> current();

  RQShare();
  ~RQShare() override;

  // The views and the list of targets of a new panel, on the application's window.
  void initShareAndCollectionView();
  void showShareView();
  // Slides out; once out, the views leave the window and the panel stops being current.
  void hiddenShareView();
  void shareToWechat(const std::string& target);
  void shareToQ(const std::string& target);
  void shareToSina(const std::string& target);
  void shareSocialDataService(const std::string& target);

  // kit::CollectionViewDataSource / Delegate
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView*,
                                                       kit::IndexPath indexPath) override;
  void didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) override;

  kit::Control* shareBackControl() const { return shareBackControl_.get(); }
  kit::View* shareView() const { return shareView_.get(); }
  kit::CollectionView* shareBtnView() const { return shareBtnView_.get(); }
  kit::Button* cancelButton() const { return cancelButton_.get(); }
  const std::vector<std::shared_ptr<RQShareCellModel>>& dataSource() const { return dataSource_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string value) { title_ = std::move(value); }
  const std::string& content() const { return content_; }
  void setContent(std::string value) { content_ = std::move(value); }
  const std::string& url() const { return url_; }
  void setUrl(std::string value) { url_ = std::move(value); }
  const std::string& image() const { return image_; }
  void setImage(std::string value) { image_ = std::move(value); }
  const kit::ShareCompletion& completionBlock() const { return completionBlock_; }
  void setCompletionBlock(kit::ShareCompletion block) { completionBlock_ = std::move(block); }

 private:
  void report(bool success, std::optional<std::string> message);
  // Hands the page address to the opener: false when it is missing, not http(s) or refused.
  bool openInBrowser();
  void copyLink();
  void removeViews();

  std::shared_ptr<kit::Control> shareBackControl_;
  std::shared_ptr<kit::View> shareView_;
  std::shared_ptr<kit::CollectionView> shareBtnView_;
  std::shared_ptr<kit::View> line_;
  std::shared_ptr<kit::Button> cancelButton_;
  std::string title_;
  std::string content_;
  std::string url_;
  std::string image_;
  kit::ShareCompletion completionBlock_;
  std::vector<std::shared_ptr<RQShareCellModel>> dataSource_;
  bool hiding_ = false;
};
