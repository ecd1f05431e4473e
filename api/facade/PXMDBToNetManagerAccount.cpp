// Account operations: SMS codes, registration, logins, password finding, profile changes and
// logout. Only these replace or clear the current account after a server reply, and only they
// write the registration file.

#include <functional>
#include <vector>

#include "api/facade/PXMDBToNetManager.h"
#include "api/facade/PXMDBToNetManagerShared.h"
#include "api/facade/PXMErrorMessageForError.h"
#include "api/transport/PXMServerReply.h"
#include "api/transport/RQPathTool.h"
#include "session/PXMRegisterUserModel.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"

using namespace PXMFacade;

namespace {

constexpr const char* kSendSmsPath = "member/sendsms";
constexpr const char* kRegisterPath = "member/register";
constexpr const char* kLoginPath = "member/login";
constexpr const char* kForgotPasswordPath = "member/forgot-pwd";
constexpr const char* kUpdatePhonePath = "member/update-phone";
constexpr const char* kUpdateProfilePath = "member/update-profile";
constexpr const char* kUpdatePasswordPath = "member/update-pwd";
constexpr const char* kLogoutPath = "member/logout";

constexpr const char* kPhoneKey = "phone";
constexpr const char* kPasswordKey = "password";
constexpr const char* kStringKey = "string";
constexpr int64_t kManualLoginType = 1;
constexpr int64_t kAutomaticLoginType = 2;
constexpr const char* kNicknameProfileType = "1";
constexpr const char* kAvatarProfileType = "2";
constexpr const char* kAvatarPartName = "avatar";

PXMUserAccountViewModel& loginState() {
  return PXMUserAccountViewModel::shareUserAccount();
}

void forgetHeadImage() {
  const std::string path = RQPathTool::headImagePath();
  if (kit::FileManager::fileExists(path)) kit::FileManager::removeItem(path);
}

void call(const PXMSuccessCompletion& completion, bool success,
          std::optional<std::string> message) {
  if (completion) completion(success, std::move(message));
}

json credentials(const std::string& phone, const std::string& passwordToken) {
  return json{{kPhoneKey, phone}, {kPasswordKey, passwordToken}};
}

// The logins that are waiting for the one automatic login in flight.
struct SharedLogin {
  bool inFlight = false;
  std::vector<PXMLoginBlock> waiting;
};
SharedLogin& sharedLogin() {
  static SharedLogin shared;
  return shared;
}

// The credentials of the automatic login: the held account's login name and password token
// when it has a phone and a password token, else those of the registration file.
std::optional<json> storedCredentials() {
  if (auto account = loginState().account();
      account && account->phone() && account->password_encrypt()) {
    // The login name is what the server expects as "phone"; an account without one falls back
    // on its phone number rather than sending nothing.
    return credentials(account->user_name().value_or(*account->phone()),
                       *account->password_encrypt());
  }
  auto registration = PXMRegisterUserModel::unarchiveRegisterFile();
  if (registration && registration->phone() && registration->password_encrypt())
    return credentials(*registration->phone(), *registration->password_encrypt());
  return std::nullopt;
}

// The avatar copy belongs to the user who made it: a login that brings another user than the
// one held (or, with none held, the archived one) must not show the earlier user's picture.
void adoptAccount(const std::shared_ptr<PXMUserAccount>& account) {
  std::optional<std::string> previous;
  if (auto held = loginState().account())
    previous = held->user_id();
  else if (auto archived = PXMUserAccount::loadArchived())
    previous = archived->user_id();
  if (previous != account->user_id()) forgetHeadImage();
  loginState().setAccount(account);
}

// Whether the server answered a request with a status of its own (it refused), rather than not
// at all or with a reply that could not be read (a transport failure, errors -1 and -2: their
// codes are negative).
bool refusedByServer(const std::optional<kit::Error>& error) {
  return error && error->domain == kPXMErrorDomain && error->code >= 0;
}

// The automatic login's request: on success the account is made current, its mirror refreshed
// and the account saved; `done` hears the failure, or nothing on success.
void sendAutomaticLogin(const json& params,
                        std::function<void(const std::optional<kit::Error>&)> done) {
  json p = copyOf(params);
  p[kTypeKey] = kAutomaticLoginType;
  send(false, PXMNetworkTools::kPOST, kLoginPath, p,
       [done = std::move(done)](std::shared_ptr<PXMServerModel> reply,
                                std::optional<kit::Error> error) {
         if (error) {
           kit::log(kit::LogLevel::Info, "api: automatic login %s (%lld)",
                    refusedByServer(error) ? "refused" : "not answered",
                    static_cast<long long>(error->code));
           done(error);
           return;
         }
         auto account = PXMUserAccount::userAccountModelWithDict(firstElementOf(reply));
         adoptAccount(account);
         refreshMirror();
         account->save();
         done(std::nullopt);
       });
}

// Reports an automatic login started after a registration or a password finding.
PXMSuccessCompletion followUpLogin(PXMSuccessCompletion autoLoginBlock) {
  return [autoLoginBlock](bool success, std::optional<std::string>) {
    if (success)
      call(autoLoginBlock, true, std::nullopt);
    else
      call(autoLoginBlock, false, std::string(kPXMAutoLoginFailedText));
  };
}

// The profile writes share their reply form: (true, nullopt), or after the retry (false, message).
PXMRequestCompletion successHandler(
    std::function<void()> again, PXMSuccessCompletion completion,
    std::function<void(const std::shared_ptr<PXMServerModel>&)> onSuccess = {}) {
  return [again = std::move(again), completion = std::move(completion),
          onSuccess = std::move(onSuccess)](std::shared_ptr<PXMServerModel> reply,
                                            std::optional<kit::Error> error) {
    if (!error) {
      counter() = 0;
      if (onSuccess) onSuccess(reply);
      call(completion, true, std::nullopt);
      return;
    }
    if (retryAfterRelogin(error, again)) return;
    call(completion, false, PXMErrorMessageForError(error));
  };
}

}  // namespace

void PXMDBToNetManager::resetForTesting() {
  counter() = 0;
  sharedLogin() = SharedLogin{};
}

void PXMDBToNetManager::requestGetVerificationCode(const json& params,
                                                   PXMSuccessCompletion completion) {
  json p = copyOf(params);
  addImei(p);
  send(false, PXMNetworkTools::kPOST, kSendSmsPath, p,
       [completion](std::shared_ptr<PXMServerModel>, std::optional<kit::Error> error) {
         if (!error)
           call(completion, true, std::nullopt);
         else
           call(completion, false, error->info(kPXMErrorUserInfoDesKey));
       });
}

void PXMDBToNetManager::userRegister(const json& params, PXMSuccessCompletion completion,
                                     PXMSuccessCompletion autoLoginBlock) {
  json p = copyOf(params);
  addImei(p);
  addSystem(p);
  send(false, PXMNetworkTools::kPOST, kRegisterPath, p,
       [completion, autoLoginBlock](std::shared_ptr<PXMServerModel> reply,
                                    std::optional<kit::Error> error) {
         if (error) {
           call(completion, false, PXMErrorMessageForError(error));
           return;
         }
         auto model = PXMRegisterUserModel::registerModelWithDict(firstElementOf(reply));
         PXMRegisterUserModel::archiveToRegisterFile(*model);
         if (model->password_encrypt() && model->phone()) {
           autoLogin(credentials(*model->phone(), *model->password_encrypt()),
                     followUpLogin(autoLoginBlock));
           call(completion, true, std::nullopt);
         } else {
           call(autoLoginBlock, false, std::string(kPXMBadReplyDataText));
         }
       });
}

void PXMDBToNetManager::userManualLogin(const json& params, PXMSuccessCompletion completion) {
  json p = copyOf(params);
  p[kTypeKey] = kManualLoginType;
  send(false, PXMNetworkTools::kPOST, kLoginPath, p,
       [completion](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
         if (error) {
           call(completion, false, PXMErrorMessageForError(error));
           return;
         }
         auto account = PXMUserAccount::userAccountModelWithDict(firstElementOf(reply));
         adoptAccount(account);
         account->save();
         // A manual login retires the registration credentials.
         PXMRegisterUserModel::archiveToRegisterFile(PXMRegisterUserModel());
         refreshMirror();
         call(completion, true, std::string(kPXMLoginDoneText));
       });
}

void PXMDBToNetManager::autoLogin(const json& params, PXMSuccessCompletion completion) {
  sendAutomaticLogin(params, [completion](const std::optional<kit::Error>& error) {
    if (error)
      call(completion, false, PXMErrorMessageForError(error));
    else
      call(completion, true, std::string(kPXMAutoLoginDoneText));
  });
}

void PXMDBToNetManager::autoLogin(PXMLoginBlock block) {
  auto& shared = sharedLogin();
  if (shared.inFlight) {
    shared.waiting.push_back(std::move(block));
    return;
  }
  loginState().loadUserInfo();
  auto creds = storedCredentials();
  if (!creds) {
    if (block) block(false);
    return;
  }
  shared.inFlight = true;
  shared.waiting.push_back(std::move(block));
  sendAutomaticLogin(*creds, [](const std::optional<kit::Error>& error) {
    auto waiting = std::move(sharedLogin().waiting);
    sharedLogin() = SharedLogin{};
    for (auto& waiter : waiting)
      if (waiter) waiter(!error);
    // A login the server refused leaves memory; the archive stays, so the next automatic login
    // can load it again. Without the server's word (no connection, no readable reply) nothing
    // speaks against the stored login: the account stays, the lists that need it ask with it and
    // show their own failures, and an expired login is renewed by the re-login retry.
    if (refusedByServer(error)) loginState().setAccount(nullptr);
  });
}

void PXMDBToNetManager::forgetPassword(const json& params, PXMSuccessCompletion completion,
                                       PXMSuccessCompletion autoLoginBlock) {
  send(false, PXMNetworkTools::kPOST, kForgotPasswordPath, copyOf(params),
       [completion, autoLoginBlock](std::shared_ptr<PXMServerModel> reply,
                                    std::optional<kit::Error> error) {
         if (error) {
           call(completion, false, PXMErrorMessageForError(error));
           return;
         }
         auto account = PXMUserAccount::userAccountModelWithDict(firstElementOf(reply));
         adoptAccount(account);
         if (account->password_encrypt() && account->phone()) {
           autoLogin(credentials(*account->phone(), *account->password_encrypt()),
                     followUpLogin(autoLoginBlock));
           account->save();
           call(completion, true, std::string(kPXMPasswordFoundText));
         } else {
           call(autoLoginBlock, false, std::string(kPXMBadReplyDataText));
         }
       });
}

void PXMDBToNetManager::changePhoneNumber(const json& params, PXMSuccessCompletion completion) {
  json p = copyOf(params);
  addUserId(p);
  addToken(p);
  send(false, PXMNetworkTools::kPOST, kUpdatePhonePath, p,
       successHandler([params, completion] { changePhoneNumber(params, completion); }, completion));
}

void PXMDBToNetManager::setupNickName(const json& params, PXMSuccessCompletion completion) {
  json p = copyOf(params);
  addUserId(p);
  addToken(p);
  p[kTypeKey] = kNicknameProfileType;
  send(false, PXMNetworkTools::kPOST, kUpdateProfilePath, p,
       successHandler([params, completion] { setupNickName(params, completion); }, completion));
}

void PXMDBToNetManager::modifyPassword(const json& params, PXMSuccessCompletion completion) {
  json p = copyOf(params);
  addUserId(p);
  addToken(p);
  send(false, PXMNetworkTools::kPOST, kUpdatePasswordPath, p,
       successHandler([params, completion] { modifyPassword(params, completion); }, completion,
                      [](const std::shared_ptr<PXMServerModel>& reply) {
                        auto account = loginState().account();
                        if (!account) return;
                        json first = firstElementOf(reply);
                        PXMUserAccount fresh(first);
                        account->setPassword_encrypt(fresh.password_encrypt());
                        account->setToken(fresh.token());
                        account->save();
                      }));
}

void PXMDBToNetManager::logout(PXMSuccessCompletion completion) {
  json p = json::object();
  addUserId(p);
  addToken(p);
  auto requester = currentUserId();
  send(false, PXMNetworkTools::kPOST, kLogoutPath, p,
       [requester, completion](std::shared_ptr<PXMServerModel>, std::optional<kit::Error> error) {
         if (!error) {
           counter() = 0;
           // The mirror of the user who logged out, not of whoever is current by now.
           if (usableUserId(requester)) deleteMirrorOf(*requester);
           forgetHeadImage();
           loginState().clear();
           // Without this the next automatic login would log the user in again with the
           // credentials of an earlier registration.
           PXMRegisterUserModel::archiveToRegisterFile(PXMRegisterUserModel());
           kit::NotificationCenter::defaultCenter().post(kPXMUserHeadImageResetNotifaction);
           call(completion, true, std::nullopt);
           return;
         }
         if (retryAfterRelogin(error, [completion] { logout(completion); })) return;
         call(completion, false, PXMErrorMessageForError(error));
       });
}

void PXMDBToNetManager::uploadHeadImageUrl(const std::string& fileURL,
                                           PXMSuccessCompletion completion) {
  json p = json::object();
  addUserId(p);
  p[kTypeKey] = kAvatarProfileType;
  p[kStringKey] = "";
  addToken(p);
  PXMNetworkTools::shareNeworTools().uploadImageUrlStr(
      kUpdateProfilePath, p, kAvatarPartName, {fileURL},
      successHandler([fileURL, completion] { uploadHeadImageUrl(fileURL, completion); }, completion,
                     [](const std::shared_ptr<PXMServerModel>& reply) {
                       auto account = loginState().account();
                       if (!account) return;
                       PXMUserAccount fresh(firstElementOf(reply));
                       account->setAvatar(fresh.avatar());
                       account->save();
                     }));
}
