#pragma once

// The social-sharing client: configured at launch with the keys that the service, WeChat, QQ
// and Sina Weibo issued to the app; it posts to those targets, logs users in with them, and
// takes the return addresses of their apps. The process has one current client; tests install
// a double with setCurrent(). The default, UnavailableSocialShare, stands in on the desktop
// where none of those apps exist: no app counts as installed, every post and login answers
// kSocialShareNotAvailable, and no return address is recognised.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"

namespace kit {

class ViewController;

inline constexpr const char* kSocialShareErrorDomain = "kit.SocialShare";
enum SocialShareErrorCode : int64_t {
  kSocialShareNotAvailable = 1,
};
inline constexpr const char* kSocialShareNotAvailableMessage = "not available on this platform";

// Target identifiers of posts and logins.
inline constexpr const char* kSocialTargetWeChatSession = "wxsession";
inline constexpr const char* kSocialTargetWeChatTimeline = "wxtimeline";
inline constexpr const char* kSocialTargetQQ = "qq";
inline constexpr const char* kSocialTargetQzone = "qzone";
inline constexpr const char* kSocialTargetSina = "sina";

// The response code of a post the target accepted; anything else is a failure or a cancel.
inline constexpr int kSocialResponseSuccess = 200;

// What the client answers for a post.
struct SocialShareResponse {
  int responseCode = 0;
  std::optional<Error> error;  // why it failed, when known
};

// Per-target data that goes with the next post to that target.
struct SocialTargetData {
  std::string title;
  std::string url;
  int messageType = 0;  // WeChat's message kind; interpreted by the client only
};

// One post: the text, an image given by its address (no image object), to the targets named.
struct SocialPost {
  std::vector<std::string> targets;
  std::string text;
  std::string imageURL;
};

// A logged-in social account.
struct SocialLoginResult {
  std::string target;
  std::string userId;
  std::string userName;
  std::string accessToken;  // a secret: never logged
  std::string iconURL;
};

class SocialShare {
 public:
  virtual ~SocialShare() = default;

  // The current client: the one installed last, else the process's UnavailableSocialShare.
  static std::shared_ptr<SocialShare> current();
  // Installs `client`; null goes back to the default.
  static void setCurrent(std::shared_ptr<SocialShare> client);

  // Launch configuration. Keys, ids and secrets are secrets: never logged.
  virtual void setAppKey(const std::string& appKey) = 0;
  virtual void setLogEnabled(bool enabled) = 0;
  virtual void setWeChat(const std::string& appId, const std::string& appSecret,
                         const std::string& url) = 0;
  virtual void setQQ(const std::string& appId, const std::string& appKey,
                     const std::string& url) = 0;
  virtual void setSupportQQWebView(bool supported) = 0;
  virtual void setSinaSSO(const std::string& appKey, const std::string& secret,
                          const std::string& redirectURL) = 0;

  // Return addresses from the social apps: whether the client recognised `url`.
  virtual bool handleOpenURL(const std::string& url) = 0;
  // WeChat's own handler (no delegate).
  virtual bool handleWeChatOpenURL(const std::string& url) = 0;
  // The application became active (a share or login may have come back).
  virtual void applicationDidBecomeActive() = 0;

  virtual bool isWeChatInstalled() const = 0;
  virtual bool isQQInstalled() const = 0;
  // Whether a post to `target` can reach it at all, for every target identifier (Weibo has no
  // installed-app check of its own). By default: the WeChat targets when WeChat is installed,
  // the QQ targets when QQ is, any other target yes (it posts through the web).
  virtual bool isTargetAvailable(const std::string& target) const;

  // Keeps the client from showing its own completion toast (`position` is the client's value).
  virtual void setHideCompletionToast(bool hide, int position) = 0;
  // Data for the next post to `target`.
  virtual void setTargetData(const std::string& target, const SocialTargetData& data) = 0;
  // Posts; `completion` runs once, on the main queue, never inside this call. `presenter` is
  // the screen the client may present its own screens from (may be null).
  virtual void post(const SocialPost& post, ViewController* presenter,
                    std::function<void(const SocialShareResponse&)> completion) = 0;
  // Logs the user in with the target's account; on the main queue, never inside this call.
  virtual void login(
      const std::string& target, ViewController* presenter,
      std::function<void(std::optional<SocialLoginResult>, std::optional<Error>)> completion) = 0;
};

// The desktop stand-in (see the top of this file). Configuration is kept but not used.
class UnavailableSocialShare : public SocialShare {
 public:
  static Error notAvailableError();

  void setAppKey(const std::string& appKey) override;
  void setLogEnabled(bool enabled) override;
  void setWeChat(const std::string& appId, const std::string& appSecret,
                 const std::string& url) override;
  void setQQ(const std::string& appId, const std::string& appKey, const std::string& url) override;
  void setSupportQQWebView(bool supported) override;
  void setSinaSSO(const std::string& appKey, const std::string& secret,
                  const std::string& redirectURL) override;
  bool handleOpenURL(const std::string& url) override;
  bool handleWeChatOpenURL(const std::string& url) override;
  void applicationDidBecomeActive() override;
  bool isWeChatInstalled() const override { return false; }
  bool isQQInstalled() const override { return false; }
  // No target: there is no social app or account on the desktop.
  bool isTargetAvailable(const std::string&) const override { return false; }
  void setHideCompletionToast(bool hide, int position) override;
  void setTargetData(const std::string& target, const SocialTargetData& data) override;
  // Answers responseCode 0 with notAvailableError().
  void post(const SocialPost& post, ViewController* presenter,
            std::function<void(const SocialShareResponse&)> completion) override;
  void login(const std::string& target, ViewController* presenter,
             std::function<void(std::optional<SocialLoginResult>, std::optional<Error>)> completion)
      override;
};

}  // namespace kit
