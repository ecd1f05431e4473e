#pragma once

// What the libcurl users of kit/net share: the library's one-time set-up and the mapping of
// its results to our negative error codes. Included by kit/net's sources only.

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kit::net::curl {

// curl_global_init, once for the process.
void globalInit();

struct Failure {
  int64_t code;      // a NetErrorCode
  const char* text;  // a short English description
};
Failure describe(CURLcode code);

bool equalsIgnoringCase(std::string_view a, std::string_view b);
// A header line as libcurl hands it ("Name: value\r\n") as a trimmed name and value; nullopt
// for a status line, the empty line that ends the headers, or a line without a name.
std::optional<std::pair<std::string, std::string>> parseHeaderLine(std::string_view line);

}  // namespace kit::net::curl
