#include "tools/api-sandbox/SandboxData.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/FileManager.h"
#include "kit/core/Json.h"

namespace sandbox {
namespace {

// A data file as parsed JSON, parsed again only when its text changed: every request reads
// one, and the screen tests send thousands to the same large files (reading and comparing the
// text costs little next to parsing it). Null when the file is missing (`exists` false) or is not
// JSON.
struct DataFile {
  bool exists = false;
  std::shared_ptr<const nlohmann::json> data;
};
DataFile loadDataFile(const std::string& file) {
  struct Parsed {
    std::string text;
    std::shared_ptr<const nlohmann::json> data;
  };
  static std::mutex mutex;
  static std::map<std::string, Parsed> parsed;
  auto text = kit::FileManager::readText(file);
  if (!text) return {};
  {
    std::lock_guard lock(mutex);
    if (auto it = parsed.find(file); it != parsed.end() && it->second.text == *text)
      return {true, it->second.data};
  }
  auto data = kit::parseJson(*text);
  if (!data) return {true, nullptr};
  auto shared = std::make_shared<const nlohmann::json>(std::move(*data));
  std::lock_guard lock(mutex);
  parsed[file] = {std::move(*text), shared};
  return {true, shared};
}

constexpr const char* kBaseURLToken = "${BASE_URL}";
constexpr const char* kNowTokenPrefix = "${NOW-";

// A text that is exactly "${NOW-N}" (N whole seconds): the moment N seconds before the answer,
// as decimal seconds since 1970, so that sample times read "3分钟前" on any day.
bool substituteNow(std::string& text) {
  const std::string prefix = kNowTokenPrefix;
  if (text.size() <= prefix.size() + 1 || text.compare(0, prefix.size(), prefix) != 0 ||
      text.back() != '}')
    return false;
  const std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  if (digits.empty() || digits.size() > 12 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  text = std::to_string(sandboxNow() - std::stoll(digits));
  return true;
}

}  // namespace

long long sandboxNow() {
  const kit::SystemClock clock;  // reads the setting afresh
  return static_cast<long long>(std::floor(clock.wallTime()));
}

void substituteBaseURL(nlohmann::json& value, const std::string& baseURL) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    if (substituteNow(text)) return;
    const std::string token = kBaseURLToken;
    for (size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + baseURL.size())) {
      text.replace(at, token.size(), baseURL);
    }
  } else if (value.is_structured()) {
    for (auto& element : value) substituteBaseURL(element, baseURL);
  }
}

namespace {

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

// The first object inside `value` (depth first) whose member `key` reads `wanted` and whose
// member `named` is a text that is not empty: a record as the lists show it.
const nlohmann::json* findRecordIn(const nlohmann::json& value, const std::string& key,
                                   const std::string& wanted, const std::string& named) {
  if (value.is_object()) {
    if (value.contains(key) && kit::jsonString(value, key) == wanted &&
        !kit::jsonString(value, named).empty())
      return &value;
    for (auto& [member, inner] : value.items())
      if (const nlohmann::json* found = findRecordIn(inner, key, wanted, named)) return found;
  } else if (value.is_array()) {
    for (const nlohmann::json& inner : value)
      if (const nlohmann::json* found = findRecordIn(inner, key, wanted, named)) return found;
  }
  return nullptr;
}

}  // namespace

std::optional<nlohmann::json> findRecord(const std::string& dataDir, const std::string& key,
                                         const std::string& wanted, const std::string& named) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(dataDir, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file(error) && it->path().extension() == ".json")
      files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    const DataFile loaded = loadDataFile(file);
    if (!loaded.data) continue;
    if (const nlohmann::json* found = findRecordIn(*loaded.data, key, wanted, named))
      return *found;
  }
  return std::nullopt;
}

namespace {

// "fill_from_records": "video_id" in a data file: a request for a record that the answer's
// first record (the top-level one or a matching case's) is not takes that record's members from
// a record with the asked id in any data file (a list that showed it), so that a video from a
// list opens as itself. Texts that are empty there, lists and objects stay the answer's own.
void fillFromRecords(nlohmann::json& envelope, const nlohmann::json& data,
                     const nlohmann::json& params, const std::string& dataDir) {
  const std::string key = kit::jsonString(data, "fill_from_records");
  if (key.empty() || !params.is_object() || !params.contains(key)) return;
  const std::string wanted = kit::jsonString(params, key);
  nlohmann::json* content = envelope.contains("content") ? &envelope["content"] : nullptr;
  if (wanted.empty() || !content || !content->is_array() || content->empty() ||
      !(*content)[0].is_object() || kit::jsonString((*content)[0], key) == wanted)
    return;
  const auto found = findRecord(dataDir, key, wanted, "name");
  if (!found) return;
  nlohmann::json& record = (*content)[0];
  for (auto& [member, value] : found->items()) {
    if (value.is_array() || value.is_object() || value.is_null()) continue;
    if (value.is_string() && value.get_ref<const std::string&>().empty()) continue;
    record[member] = value;
  }
  record[key] = wanted;
}

}  // namespace

const std::map<int, std::string>& errorStatusTexts() {
  static const std::map<int, std::string> texts = [] {
    std::map<int, std::string> read;
    auto text = kit::FileManager::readText(VRV_SANDBOX_STATUS_TEXTS);
    auto table = text ? kit::parseJson(*text) : std::nullopt;
    if (!table || !table->is_object()) return read;
    for (auto& [status, description] : table->items())
      if (description.is_string()) read[std::stoi(status)] = description.get<std::string>();
    return read;
  }();
  return texts;
}

std::string statusText(int status) {
  if (status == 1) return "成功";
  auto it = errorStatusTexts().find(status);
  return it == errorStatusTexts().end() ? "网络错误" : it->second;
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
  const DataFile loaded = loadDataFile(file);
  if (!loaded.exists) return unknown(DataAnswer::Source::Unknown, "no data file " + file);
  const nlohmann::json* data = loaded.data.get();
  if (!data || !data->is_object()) {
    return unknown(DataAnswer::Source::Broken, "data file " + file + " is not a JSON object");
  }

  answer.source = DataAnswer::Source::File;
  if (kit::jsonBool(*data, "plain")) {
    answer.plain = true;
    answer.body = data->contains("reply") ? data->at("reply") : nlohmann::json::object();
  } else {
    const nlohmann::json* chosen = &*data;
    static const nlohmann::json kNoCases = nlohmann::json::array();
    const nlohmann::json* found = kit::jsonMember(*data, "cases");
    const nlohmann::json& cases = found && found->is_array() ? *found : kNoCases;
    for (size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].is_object() && caseMatches(kit::jsonObject(cases[i], "when"), params)) {
        chosen = &cases[i];
        answer.caseIndex = int(i);
        break;
      }
    }
    answer.body = envelopeOf(*chosen, *data);
    fillFromRecords(answer.body, *data, params, dataDir);
  }
  substituteBaseURL(answer.body, baseURL);
  return answer;
}

}  // namespace sandbox
