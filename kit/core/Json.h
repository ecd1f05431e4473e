#pragma once

// Helpers for records filled from server JSON. This header includes nlohmann/json: include
// it from .cpp files only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kit {

using json = nlohmann::json;

// Null for text that is not JSON (never throws), and for JSON nested deeper than
// kMaxNestingDepth (kit/core/Nesting.h), which is refused before anything is built from it.
std::optional<json> parseJson(std::string_view text);
// The same; when the text is an object with a member `key`, `memberText` is set to the text of
// that member's value as it stands in `text` (the last one, for a repeated key), else emptied.
// A reply's long payload can be kept as the text it came in instead of being written out again.
std::optional<json> parseJson(std::string_view text, std::string_view key,
                              std::string_view& memberText);
// Whether the value nests no deeper than kMaxNestingDepth (a value built in code, not parsed).
bool withinNestingLimit(const json& value);
// Compact; non-ASCII text stays UTF-8 (not \u escapes); invalid UTF-8 is replaced by U+FFFD.
std::string dumpJson(const json& value);

// Member readers that take what the server sends, whatever its kind: a missing key, a
// non-object `obj` or an unusable kind gives the default; nothing throws.
//
// Text: strings as they are; numbers as their text (integers without ".0": 5.0 is "5");
// bools as "1"/"0".
std::string jsonString(const json& obj, std::string_view key, std::string_view fallback = "");
// Integers; reals truncated; bools 1/0; texts read as numbers ("42", " -7", "12abc" is 12).
int64_t jsonInt(const json& obj, std::string_view key, int64_t fallback = 0);
double jsonDouble(const json& obj, std::string_view key, double fallback = 0);
// Bools; numbers (nonzero); texts "1", "true", "yes" (any case).
bool jsonBool(const json& obj, std::string_view key, bool fallback = false);
// The member when it is an array / object, else an empty one.
json jsonArray(const json& obj, std::string_view key);
json jsonObject(const json& obj, std::string_view key);
// The member when present (null when missing or `obj` is not an object).
const json* jsonMember(const json& obj, std::string_view key);

}  // namespace kit
