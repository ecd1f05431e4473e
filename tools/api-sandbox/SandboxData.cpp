#include "tools/api-sandbox/SandboxData.h"

#include <map>

#include "kit/core/FileManager.h"
#include "kit/core/Json.h"

namespace sandbox {
namespace {

constexpr const char* kBaseURLToken = "${BASE_URL}";

// Replaces the base-URL token in every string of `value`.
void substituteBaseURL(nlohmann::json& value, const std::string& baseURL) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    const std::string token = kBaseURLToken;
    for (size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + baseURL.size())) {
      text.replace(at, token.size(), baseURL);
    }
  } else if (value.is_structured()) {
    for (auto& element : value) substituteBaseURL(element, baseURL);
  }
}

bool caseMatches(const nlohmann::json& when, const nlohmann::json& params) {
  if (!when.is_object()) return false;
  if (!params.is_object()) return when.empty();
  for (auto& [key, expected] : when.items()) {
    if (!params.contains(key)) return false;
    if (kit::jsonString(params, key) != kit::jsonString(when, key)) return false;
  }
  return true;
}

nlohmann::json envelopeOf(const nlohmann::json& answer, const nlohmann::json& fallback) {
  auto member = [&](const char* key, nlohmann::json otherwise) {
    if (answer.contains(key)) return answer[key];
    if (fallback.is_object() && fallback.contains(key)) return fallback[key];
    return otherwise;
  };
  nlohmann::json envelope = nlohmann::json::object();
  envelope["status"] = member("status", 1);
  // A case that sets its own status without a text gets the text of that status.
  if (answer.contains("status_desc") || !answer.contains("status")) {
    envelope["status_desc"] =
        member("status_desc", statusText(int(kit::jsonInt(envelope, "status"))));
  } else {
    envelope["status_desc"] = statusText(int(kit::jsonInt(envelope, "status")));
  }
  envelope["content"] = member("content", nlohmann::json::array());
  return envelope;
}

}  // namespace

std::string statusText(int status) {
  static const std::map<int, std::string> texts = {
      {1, "成功"},
      {2, "加载失败"},
      {3, "用户过期,请重新登录"},
      {4, "用户过期,请重新登录"},
      {5, "手机号已存在"},
      {6, "手机号或密码错误"},
      {7, "图片验证码错误"},
      {8, "原始密码错误"},
      {9, "原始密码错误次数过多"},
      {10, "新密码格式错误"},
      {11, "密码格式不正确"},
      {12, "短信发送次数过多"},
      {13, "短信验证码不正确"},
      {14, "短信验证码超时"},
      {15, "注册次数过多"},
      {16, "用户不存在"},
      {17, "密码错误"},
      {18, "已经点赞"},
      {19, "用户已存在"},
      {20, "用户不存在"},
      {21, "手机号格式错误"},
      {22, "手机号不存在"},
      {23, "用户信息错误"},
      {24, "用户信息错误"},
      {25, "已经收藏"},
      {26, "短信验证码发送失败"},
      {27, "禁止发表评论"},
      {28, "用户信息错误"},
      {29, "用户信息错误"},
      {30, "用户信息错误"},
      {31, "内容不存在或无限访问"},
      {32, "搜索字符串为空或字符过多"},
      {33, "点赞成功"},
      {34, "用户头像尺寸过大或过小"},
      {35, "用户头像加载失败"},
      {36, "无权限访问此内容分类"},
      {37, "此用户被禁止分享内容"},
      {38, "图片数量过多"},
      {39, "图片太大"},
      {40, "用户昵称包含屏蔽词"},
      {41, "请不要评论重复内容"},
  };
  auto it = texts.find(status);
  return it == texts.end() ? "网络错误" : it->second;
}

std::string relativePath(const std::string& path) {
  size_t start = path.find_first_not_of('/');
  return start == std::string::npos ? std::string() : path.substr(start);
}

bool isSafeRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (true) {
    size_t end = path.find('/', start);
    std::string segment = path.substr(start, end == std::string::npos ? end : end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

DataAnswer answerFromData(const std::string& dataDir, const std::string& path,
                          const nlohmann::json& params, const std::string& baseURL) {
  DataAnswer answer;
  auto unknown = [&](DataAnswer::Source source, std::string problem) {
    answer.source = source;
    answer.problem = std::move(problem);
    answer.body = {
        {"status", 2}, {"status_desc", statusText(2)}, {"content", nlohmann::json::array()}};
    return answer;
  };

  std::string relative = relativePath(path);
  if (!isSafeRelativePath(relative) || dataDir.empty()) {
    return unknown(DataAnswer::Source::Unknown, "no data file for this path");
  }
  std::string file = dataDir + "/" + relative + ".json";
  auto text = kit::FileManager::readText(file);
  if (!text) return unknown(DataAnswer::Source::Unknown, "no data file " + file);
  auto data = kit::parseJson(*text);
  if (!data || !data->is_object()) {
    return unknown(DataAnswer::Source::Broken, "data file " + file + " is not a JSON object");
  }

  answer.source = DataAnswer::Source::File;
  if (kit::jsonBool(*data, "plain")) {
    answer.plain = true;
    answer.body = data->contains("reply") ? (*data)["reply"] : nlohmann::json::object();
  } else {
    const nlohmann::json* chosen = &*data;
    const nlohmann::json cases = kit::jsonArray(*data, "cases");
    for (size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].is_object() && caseMatches(kit::jsonObject(cases[i], "when"), params)) {
        chosen = &cases[i];
        answer.caseIndex = int(i);
        break;
      }
    }
    answer.body = envelopeOf(*chosen, *data);
  }
  substituteBaseURL(answer.body, baseURL);
  return answer;
}

}  // namespace sandbox
