#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/Value.h"

namespace kit {

enum class PlistFormat { Xml, Binary };

// Property-list files (XML or binary, as the phone writes them).
//
// Integers are 64-bit signed; dates keep microseconds in binary files and whole seconds in
// XML ones (the XML date form has no fraction). A property list cannot hold null: null
// dictionary members and array items are left out, and a null root cannot be written.

// The longest property-list file read (a file of the app's home, which other local processes
// may replace): well above the largest the app writes (a response-cache entry of a 16 MB
// reply); a longer one reads as unreadable, without being read.
inline constexpr size_t kMaxPlistFileBytes = 64 * 1024 * 1024;
std::optional<Value> readPlist(const std::string& path);
// XML or binary, told apart by the first bytes. Null when the bytes are not a property list,
// and for a binary list whose objects, each read once per reference to it, would build far
// more than its size backs (a few kB referring many times to one large object).
std::optional<Value> readPlistData(std::string_view bytes);
std::optional<Value> readPlistData(const std::vector<uint8_t>& bytes);

// The encoded bytes; empty when the value cannot be written (a null root).
std::string plistData(const Value& value, PlistFormat format);
std::string toXmlPlist(const Value& value);
// Atomic (temporary file in the same folder, then rename). The folder must exist. Property
// lists hold the user's data (settings, archived records, cached replies): by default only
// the user may read them.
bool writePlist(const Value& value, const std::string& path,
                PlistFormat format = PlistFormat::Binary, unsigned mode = 0600);

}  // namespace kit
