#pragma once

#include <optional>
#include <string>

// Play, follow and comment counts as list cells show them: from ten thousand on in units of
// 万 with one decimal ("1.2万"); anything else as the server sent it.
namespace NSString_PlayCount {

// Nullopt gives "0". A text of digits only whose value is 10000 or more gives "%.1f万" of
// value / 10000 (so 1亿 reads "10000.0万"); every other text (smaller numbers, the empty
// text, "12a") comes back unchanged.
std::string stringWithPlayCount(const std::optional<std::string>& count);

// The whole text is digits ("^[0-9]*$"); the empty text counts.
bool isNumber(const std::string& text);

}  // namespace NSString_PlayCount
