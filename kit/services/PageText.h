#pragma once

// The readable text of web pages: HTML to plain text, and a page fetch that gives a page's
// text for sharing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/core/Error.h"

namespace kit {

// The text a reader sees: parsed by libxml2's HTML parser with recovery (broken markup still
// gives its text), never touching the network or outside entities; script, style, head,
// template, noscript and other non-content elements dropped; whitespace runs collapsed to one
// space; block elements (paragraphs, headings, list items, table rows, div, br ...) end their
// line, so the result is lines without leading or trailing spaces and without empty lines.
// `html` is read as UTF-8 unless the document declares another encoding. Content nested
// deeper than 2048 elements is cut off (the parser's limit).
std::string htmlToText(std::string_view html);

struct PageTextOptions {
  static constexpr int64_t kDefaultMaxBytes = 2 * 1024 * 1024;
  int64_t maxBytes =
      kDefaultMaxBytes;  // a longer page fails (kit.net's kNetDataLengthExceedsMaximum)
  double timeout = 10;   // seconds for the whole download
};

// Downloads `url` (http or https) through kit::net's HTTP client and extracts its text on a
// worker thread; `completion` runs once on the main queue, never inside this call, with the
// text (possibly empty) or the error (kit.net's errors; a status outside 200..299 is
// kNetBadServerResponse). Callable from any thread.
void fetchPageText(
    const std::string& url,
    std::function<void(std::optional<std::string> text, std::optional<Error> error)> completion,
    PageTextOptions options = {});

}  // namespace kit
