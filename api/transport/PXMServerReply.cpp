#include "api/transport/PXMServerReply.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "api/transport/PXMSecurityTools.h"
#include "kit/core/Json.h"
#include "kit/core/Log.h"
#include "kit/crypto/Md5.h"

namespace {

constexpr const char* kNetworkErrorText = "网络错误";

// Texts of the codes 2 to 41, by code.
constexpr std::array<const char*, 40> kStatusTexts = {
    "加载失败",                  // 2
    "用户过期,请重新登录",       // 3
    "用户过期,请重新登录",       // 4
    "手机号已存在",              // 5
    "手机号或密码错误",          // 6
    "图片验证码错误",            // 7
    "原始密码错误",              // 8
    "原始密码错误次数过多",      // 9
    "新密码格式错误",            // 10
    "密码格式不正确",            // 11
    "短信发送次数过多",          // 12
    "短信验证码不正确",          // 13
    "短信验证码超时",            // 14
    "注册次数过多",              // 15
    "用户不存在",                // 16
    "密码错误",                  // 17
    "已经点赞",                  // 18
    "用户已存在",                // 19
    "用户不存在",                // 20
    "手机号格式错误",            // 21
    "手机号不存在",              // 22
    "用户信息错误",              // 23
    "用户信息错误",              // 24
    "已经收藏",                  // 25
    "短信验证码发送失败",        // 26
    "禁止发表评论",              // 27
    "用户信息错误",              // 28
    "用户信息错误",              // 29
    "用户信息错误",              // 30
    "内容不存在或无限访问",      // 31
    "搜索字符串为空或字符过多",  // 32
    "点赞成功",                  // 33
    "用户头像尺寸过大或过小",    // 34
    "用户头像加载失败",          // 35
    "无权限访问此内容分类",      // 36
    "此用户被禁止分享内容",      // 37
    "图片数量过多",              // 38
    "图片太大",                  // 39
    "用户昵称包含屏蔽词",        // 40
    "请不要评论重复内容",        // 41
};
constexpr int64_t kFirstTableCode = 2;

std::optional<std::string> statusDescOf(const nlohmann::json& object) {
  const nlohmann::json* member = kit::jsonMember(object, PXMServerModel::kStatusDescKey);
  if (!member || member->is_null()) return std::nullopt;
  if (member->is_string()) return member->get<std::string>();
  if (member->is_array() || member->is_object()) return kit::dumpJson(*member);
  return kit::jsonString(object, PXMServerModel::kStatusDescKey);
}

// The reply's status when it is a readable integer: a JSON number with a whole value within
// 64 bits (the server writes integers; 1.0 is one too), or a text of decimal digits with an
// optional minus sign ("1", as some of the server's scripts write it). Anything else (missing,
// null, which is also what a number beyond a double reads as, a fraction, a number past 64
// bits, another text, a boolean, an array or object) says nothing the client can act on.
std::optional<int64_t> readableStatus(const nlohmann::json& object) {
  const nlohmann::json* member = kit::jsonMember(object, PXMServerModel::kStatusKey);
  if (!member) return std::nullopt;
  switch (member->type()) {
    case nlohmann::json::value_t::number_integer:
      return member->get<int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
      const auto value = member->get<uint64_t>();
      if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(value);
    }
    case nlohmann::json::value_t::number_float: {
      const double value = member->get<double>();
      // 2^63 is the first double past the range; -2^63 is in it.
      if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0) ||
          std::trunc(value) != value)
        return std::nullopt;
      return static_cast<int64_t>(value);
    }
    case nlohmann::json::value_t::string: {
      const std::string& text = member->get_ref<const std::string&>();
      const size_t digitsAt = !text.empty() && text[0] == '-' ? 1 : 0;
      if (text.size() == digitsAt || text.size() - digitsAt > 19 ||
          !std::all_of(text.begin() + std::ptrdiff_t(digitsAt), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
      int64_t value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return value;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string PXMStatusMessage(int64_t code) {
  if (code < kFirstTableCode || code >= kFirstTableCode + int64_t(kStatusTexts.size()))
    return kNetworkErrorText;
  return kStatusTexts[static_cast<size_t>(code - kFirstTableCode)];
}

kit::Error PXMTableError(int64_t code) {
  std::string text = PXMStatusMessage(code);
  kit::Error error{kPXMErrorDomain, code, text, {}};
  error.userInfo[kPXMErrorUserInfoDesKey] = text;
  error.userInfo[kPXMLocalizedDescriptionKey] = text;
  return error;
}

kit::Error PXMClientError(int64_t code) {
  kit::Error error{kPXMErrorDomain, code, "", {}};
  if (code == kPXMEmptyReplyCode) error.userInfo[kPXMErrorUserDefineKey] = kPXMEmptyReplyText;
  if (code == kPXMUndecodableReplyCode)
    error.userInfo[kPXMErrorUserDefineKey] = kPXMUndecodableReplyText;
  return error;
}

void PXMParseReply(std::optional<std::string> body, const PXMReplyCompletion& completion) {
  // An empty body carries no envelope either: it is answered like a missing one, so that an
  // empty reply is neither shown as a success nor kept in the response cache.
  if (!body || body->empty()) {
    if (completion) completion(nullptr, PXMClientError(kPXMEmptyReplyCode));
    return;
  }
  std::string plain = PXMSecurityTools::decryptWithText(std::move(*body));
  body.reset();
  std::string_view contentText;
  std::optional<nlohmann::json> object = kit::parseJson(plain, PXMServerModel::kContentKey, contentText);
  if (!object || !(object->is_array() || object->is_object())) {
    if (completion) completion(nullptr, PXMClientError(kPXMUndecodableReplyCode));
    return;
  }
  if (!completion) return;
  // Of the decrypted text: the same reply has the same digest whatever its enciphering.
  std::string digest = kit::crypto::md5Hex(plain);
  PXMEnvelopeStep(std::move(*object),
                  [&](std::shared_ptr<PXMServerModel> envelope, std::optional<kit::Error> error) {
                    if (envelope) {
                      envelope->setReplyDigest(std::move(digest));
                      // A long array or object keeps its text for the response cache's archive
                      // (a text content is itself parsed: its text is not the content's). The
                      // decrypted text is cut down to it, not copied.
                      if (envelope->content() && contentText.size() > PXMServerModel::kLongContentBytes &&
                          (contentText.front() == '[' || contentText.front() == '{')) {
                        const size_t start = static_cast<size_t>(contentText.data() - plain.data());
                        plain.resize(start + contentText.size());
                        plain.erase(0, start);
                        envelope->setContentText(std::make_shared<const std::string>(std::move(plain)));
                      }
                    }
                    completion(std::move(envelope), std::move(error));
                  });
}

void PXMEnvelopeStep(nlohmann::json object, const PXMReplyCompletion& completion) {
  const std::optional<int64_t> readable = readableStatus(object);
  if (!readable) {
    // No status the server can be taken at its word for: a reply that cannot be read, as one
    // that does not decrypt, never the server's refusal.
    kit::log(kit::LogLevel::Warn, "api: a reply without a readable status; taken as unreadable");
    if (completion) completion(nullptr, PXMClientError(kPXMUndecodableReplyCode));
    return;
  }
  auto envelope = std::make_shared<PXMServerModel>();
  // The content is moved out (a long list is not copied); the rest is read after.
  if (object.is_object()) {
    auto content = object.find(PXMServerModel::kContentKey);
    if (content != object.end()) envelope->setContent(std::move(*content));
  }
  const int64_t status = *readable;
  envelope->setStatus(status);
  envelope->setStatus_desc(statusDescOf(object));

  if (!completion) return;
  if (status == kPXMStatusSuccess)
    completion(envelope, std::nullopt);
  else if (status == kPXMStatusShareForbidden)
    completion(envelope, PXMTableError(status));
  else
    completion(nullptr, PXMTableError(status));
}
