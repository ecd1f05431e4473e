/*
 * Turns a text such as "PXMSearchViewController?isDismiss=true" into a screen name and typed
 * arguments. parse() cuts the raw text at its separators first and decodes each piece afterwards,
 * so an escaped separator ends up as data. A decoded value then goes through typedValue(), which
 * tries bool, integer and real before it falls back to text. The first bad piece ends the parse
 * with nothing returned and the reason in `error`.
 */
#include "app/base/PXMScreenRequest.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool urlDecode(const std::string& text, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie inside the text: in "%41" the last index, 2, is below the size, 3,
      // and the result is 4 * 16 + 1 = 65, 'A'; "%4" is refused.
      int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
      int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        error = "bad %-escape in '" + text + "' (write %XX with two hex digits)";
        return false;
      }
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

bool isInteger(const std::string& t) {
  // For an empty text t[0] is the terminating null, so the size check below answers false; a lone
  // "-" fails there too.
  size_t start = t[0] == '-' ? 1 : 0;
  if (start == t.size()) return false;
  for (size_t i = start; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return t.size() - start == 1 || t[start] != '0';  // "007" stays text: ids keep their zeros
}

bool isDecimal(const std::string& t) {
  size_t point = t.find('.');
  if (point == std::string::npos || t.find('.', point + 1) != std::string::npos) return false;
  std::string whole = t.substr(0, point), fraction = t.substr(point + 1);
  if (fraction.empty()) return false;
  for (char c : fraction)
    if (c < '0' || c > '9') return false;
  // An empty whole part fails isInteger(), so ".5" stays text, as does "007.5".
  return whole == "0" || whole == "-0" || isInteger(whole);
}

kit::Value typedValue(const std::string& text) {
  if (text == "true") return kit::Value(true);
  if (text == "false") return kit::Value(false);
  if (!text.empty() && isInteger(text)) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    // An integer beyond 64 bits is not clamped: it falls through and stays text, digits intact.
    if (errno != ERANGE) return kit::Value(static_cast<int64_t>(v));
  }
  if (!text.empty() && isDecimal(text)) {
    double v = std::strtod(text.c_str(), nullptr);
    if (std::isfinite(v)) return kit::Value(v);
  }
  return kit::Value(text);
}

}  // namespace

std::optional<PXMScreenRequest> PXMScreenRequest::parse(const std::string& text,
                                                        std::string& error) {
  error.clear();
  PXMScreenRequest request;
  const size_t mark = text.find('?');
  if (!urlDecode(text.substr(0, mark), request.name, error)) return std::nullopt;
  if (request.name.empty()) {
    error = "no screen name in '" + text + "'";
    return std::nullopt;
  }
  if (mark == std::string::npos) return request;
  const std::string query = text.substr(mark + 1);
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    // Steps past the '&'; after the last pair this is query.size() + 1, which ends the loop.
    start = end + 1;
    if (pair.empty()) continue;
    // Only the first '=' separates: "a=b=c" gives key "a" and text "b=c".
    const size_t eq = pair.find('=');
    std::string key, value;
    if (!urlDecode(pair.substr(0, eq), key, error)) return std::nullopt;
    if (key.empty()) {
      error = "an argument without a key in '" + text + "'";
      return std::nullopt;
    }
    if (eq == std::string::npos) {
      request.args.values[key] = kit::Value(true);
      continue;
    }
    if (!urlDecode(pair.substr(eq + 1), value, error)) return std::nullopt;
    request.args.values[key] = typedValue(value);
  }
  return request;
}
