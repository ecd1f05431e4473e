#pragma once

// The data files of the sandbox: <dataDir>/<path>.json answers the API path <path>. Files are
// read on every request, so they can be edited while an app talks to the sandbox.
//
//   {"status": 1, "status_desc": "成功", "content": [...],
//    "cases": [{"when": {"video_id": "12"}, "content": [...]}]}
//
// A case matches when every member of "when" is among the request parameters with the same
// text ("12" matches 12); the first match answers, with the top-level members standing in for
// those the case leaves out. A file with "plain": true answers its "reply" member as plain JSON
// (the version check). The text "${BASE_URL}" in any string is replaced by the sandbox's base
// URL, so that records can point at its static files. With "fill_from_records": "video_id", a
// request for another id than the answer's first record has (top-level or a case's) gets that
// record filled from a record with the asked id found in any data file (a list showing it).

#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <string>

namespace sandbox {

struct DataAnswer {
  enum class Source { File, Unknown, Broken };
  Source source = Source::Unknown;
  bool plain = false;
  int caseIndex = -1;   // the matching case, -1 for the top-level answer
  nlohmann::json body;  // the envelope, or the plain reply
  std::string problem;  // why a file could not be used
};

// Looks up the answer of `path` (relative; "video/detail") for the decrypted parameters.
DataAnswer answerFromData(const std::string& dataDir, const std::string& path,
                          const nlohmann::json& params, const std::string& baseURL);

// The text the client shows for an error status (the server's "status_desc"); "成功" for 1,
// "网络错误" for statuses the client has no text for.
std::string statusText(int status);
// The error statuses with a text of their own, read once from status-texts.json next to the
// sandbox's sources (the tests of the client's table read the same file); empty when the
// file cannot be read.
const std::map<int, std::string>& errorStatusTexts();

// The first record (depth first, data files in path order) whose member `key` reads `wanted` and
// whose member `named` is a text that is not empty, as the file has it (tokens not replaced).
std::optional<nlohmann::json> findRecord(const std::string& dataDir, const std::string& key,
                                         const std::string& wanted, const std::string& named);
// The server's time in whole seconds since 1970: the machine's wall clock, which the setting
// "wallclock.frozen" holds still as it holds the app's (kit/core/Determinism.h).
long long sandboxNow();

// Replaces "${BASE_URL}" in every text of `value` with `baseURL`, and a text that is exactly
// "${NOW-N}" with the time N seconds before sandboxNow().
void substituteBaseURL(nlohmann::json& value, const std::string& baseURL);

// The path without its leading "/" characters ("/video/detail" -> "video/detail").
std::string relativePath(const std::string& path);
// Whether a relative path stays inside the folder it is resolved against: no empty, "." or ".."
// segment, no backslash, no NUL.
bool isSafeRelativePath(const std::string& path);

}  // namespace sandbox
