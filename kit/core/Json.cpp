#include "kit/core/Json.h"

#include <locale.h>

#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "kit/core/Nesting.h"
#include "kit/core/Text.h"
#include "kit/core/TextEncoding.h"

namespace kit {

namespace {

bool fitsDepth(const json& value, int depth) {
  if (!value.is_array() && !value.is_object()) return true;
  if (depth >= kMaxNestingDepth) return false;
  for (const auto& item : value)
    if (!fitsDepth(item, depth + 1)) return false;
  return true;
}

// What stands for a character that a text cannot give: U+FFFD.
constexpr int32_t kReplacementCharacter = 0xFFFD;

// The C locale, for numbers: the process's own may write its decimal point otherwise.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

// A JSON parser that builds the value in place. It takes the grammar nlohmann's parser takes
// (RFC 8259: no comments, no trailing commas, a leading byte order mark skipped, a zero byte
// after the value ending the text) and builds the same value (non-negative integers unsigned,
// negative ones signed, integers beyond 64 bits and every number with a fraction or exponent as
// doubles, the last of repeated keys), several times faster on long replies: texts are copied a
// run at a time, not a character at a time through a token buffer. Where nlohmann's parser
// throws a whole reply away for one value that the grammar allows but that has no faithful
// value, this one keeps the reply:
// - a "\u" escape of a lone surrogate (a high one not followed at once by the escape of a low
//   one, or a low one on its own) becomes U+FFFD; an escape after a lone high surrogate is read
//   on its own;
// - bytes in a text that are not well-formed UTF-8 become U+FFFD, one for each maximal
//   ill-formed part (as a browser decodes UTF-8);
// - a number beyond the range of a double (1E400, -1E400) becomes null, which every reader
//   takes for a missing value; one too small for it reads as 0 (or the nearest subnormal).
// It refuses what nests deeper than kMaxNestingDepth as it reaches that level, so nothing is
// built from too deep a text.
class Parser {
 public:
  explicit Parser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
  // Where the value of the top-level object's member `key` stands in the text.
  Parser(std::string_view text, std::string_view key, std::string_view* memberText)
      : Parser(text) {
    memberKey_ = key;
    memberText_ = memberText;
  }

  bool parse(json& out) {
    if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
      if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB ||
          static_cast<unsigned char>(p_[2]) != 0xBF)
        return false;
      p_ += 3;
    }
    skipSpace();
    if (!value(out, 0)) return false;
    skipSpace();
    // nlohmann's parser takes a zero byte where a token would start for the end of the text:
    // what follows it is not read.
    return p_ == end_ || *p_ == '\0';
  }

 private:
  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  // `depth`: the arrays and objects around the value.
  bool value(json& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        out = json::string_t();
        return string(out.get_ref<json::string_t&>());
      }
      case 't':
        if (!literal("true")) return false;
        out = true;
        return true;
      case 'f':
        if (!literal("false")) return false;
        out = false;
        return true;
      case 'n':
        if (!literal("null")) return false;
        out = nullptr;
        return true;
      default:
        return number(out);
    }
  }

  // Past the opening bracket of an array or object and the spaces after it: true when the
  // closing bracket follows at once (and is passed), the container being empty.
  bool opensEmpty(char close) {
    ++p_;
    skipSpace();
    if (p_ == end_ || *p_ != close) return false;
    ++p_;
    return true;
  }

  // After an item of an array or object: true past a comma and the spaces after it (another
  // item follows) or past the closing bracket (`closed` set); false at anything else.
  bool nextItem(char close, bool& closed) {
    skipSpace();
    if (p_ == end_ || (*p_ != close && *p_ != ',')) return false;
    closed = *p_++ == close;
    if (!closed) skipSpace();
    return true;
  }

  bool object(json& out, int depth) {
    if (depth > kMaxNestingDepth) return false;
    out = json::object();
    auto& members = out.get_ref<json::object_t&>();
    if (opensEmpty('}')) return true;
    std::string key;
    for (bool closed = false; !closed;) {
      if (p_ == end_ || *p_ != '"') return false;
      key.clear();
      if (!string(key)) return false;
      skipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skipSpace();
      // A repeated key takes the later value.
      const char* start = p_;
      if (!value(members[key], depth)) return false;
      if (memberText_ && depth == 1 && key == memberKey_)
        *memberText_ = std::string_view(start, static_cast<size_t>(p_ - start));
      if (!nextItem('}', closed)) return false;
    }
    return true;
  }

  bool array(json& out, int depth) {
    if (depth > kMaxNestingDepth) return false;
    out = json::array();
    auto& items = out.get_ref<json::array_t&>();
    if (opensEmpty(']')) return true;
    for (bool closed = false; !closed;)
      if (!value(items.emplace_back(), depth) || !nextItem(']', closed)) return false;
    return true;
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The four hex digits after "\u"; -1 when they are not there.
  int32_t hex4() {
    if (end_ - p_ < 4) return -1;
    int32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hexDigit(p_[i]);
      if (d < 0) return -1;
      v = v << 4 | d;
    }
    p_ += 4;
    return v;
  }

  // The low surrogate of a "\uDC00".."\uDFFF" escape that stands next (and is passed), else
  // -1 (and nothing is passed).
  int32_t lowSurrogateEscape() {
    if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') return -1;
    const char* at = p_;
    p_ += 2;
    const int32_t low = hex4();
    if (low >= 0xDC00 && low <= 0xDFFF) return low;
    p_ = at;
    return -1;
  }

  // The length of the maximal ill-formed part at the start of `bytes` (no well-formed sequence
  // starts there): the bytes that could begin a sequence, up to the first that cannot continue
  // it, or the lone first byte.
  static size_t illFormedLength(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(p, i, static_cast<int32_t>(std::min<size_t>(bytes.size(), 4)), c);
    return std::max<size_t>(1, static_cast<size_t>(i));
  }

  static void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // A string, from its opening quote; its text is appended to `out`.
  bool string(std::string& out) {
    ++p_;
    for (;;) {
      // A run of bytes that stand for themselves: copied at once.
      const char* run = p_;
      while (p_ != end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c >= 0x80) {
          const std::string_view rest(p_, static_cast<size_t>(end_ - p_));
          const size_t n = utf8SequenceAt(rest, 0);
          if (n == 0) {
            // Ill-formed: what came before is copied, the bad part replaced.
            out.append(run, static_cast<size_t>(p_ - run));
            p_ += illFormedLength(rest);
            appendUtf8(out, kReplacementCharacter);
            run = p_;
            continue;
          }
          p_ += n;
        } else if (c < 0x20 || c == '"' || c == '\\') {
          break;
        } else {
          ++p_;
        }
      }
      out.append(run, static_cast<size_t>(p_ - run));
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
      if (*p_ == '"') {
        ++p_;
        return true;
      }
      // A backslash.
      if (++p_ == end_) return false;
      const char e = *p_++;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          int32_t c = hex4();
          if (c < 0) return false;
          if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate pairs with the escape of a low one that follows at once; without
            // it, it stands for U+FFFD and what follows is read on its own.
            const int32_t low = lowSurrogateEscape();
            c = low < 0 ? kReplacementCharacter : 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacementCharacter;
          }
          appendUtf8(out, static_cast<uint32_t>(c));
          break;
        }
        default:
          return false;
      }
    }
  }

  bool number(json& out) {
    const char* start = p_;
    auto digits = [&] {
      const char* from = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      return p_ != from;
    };
    const bool negative = p_ != end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
      integral = false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
      integral = false;
    }
    if (integral) {
      if (negative) {
        int64_t v = 0;
        if (std::from_chars(start, p_, v).ec == std::errc()) {
          out = v;
          return true;
        }
      } else {
        uint64_t v = 0;
        if (std::from_chars(start, p_, v).ec == std::errc()) {
          out = v;
          return true;
        }
      }
      // Beyond 64 bits: a double, as any other number.
    }
    const std::string token(start, p_);
    const double d = strtod_l(token.c_str(), nullptr, cLocale());
    // Beyond the range of a double: no value stands for it, and it reads as missing.
    if (std::isfinite(d))
      out = d;
    else
      out = nullptr;
    return true;
  }

  const char* p_;
  const char* end_;
  std::string_view memberKey_;
  std::string_view* memberText_ = nullptr;
};

}  // namespace

bool withinNestingLimit(const json& value) {
  return fitsDepth(value, 0);
}

std::optional<json> parseJson(std::string_view text) {
  json value;
  if (!Parser(text).parse(value)) return std::nullopt;
  return value;
}

std::optional<json> parseJson(std::string_view text, std::string_view key,
                              std::string_view& memberText) {
  memberText = {};
  json value;
  if (!Parser(text, key, &memberText).parse(value)) {
    memberText = {};
    return std::nullopt;
  }
  return value;
}

std::string dumpJson(const json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

const json* jsonMember(const json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

namespace {
int64_t truncate(double d, int64_t fallback) {
  if (std::isnan(d)) return fallback;
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}
}  // namespace

std::string jsonString(const json& obj, std::string_view key, std::string_view fallback) {
  const json* v = jsonMember(obj, key);
  if (!v) return std::string(fallback);
  switch (v->type()) {
    case json::value_t::string:
      return v->get_ref<const std::string&>();
    case json::value_t::number_integer:
      return std::to_string(v->get<int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(v->get<uint64_t>());
    case json::value_t::number_float:
      return numberString(v->get<double>());
    case json::value_t::boolean:
      return v->get<bool>() ? "1" : "0";
    default:
      return std::string(fallback);
  }
}

int64_t jsonInt(const json& obj, std::string_view key, int64_t fallback) {
  const json* v = jsonMember(obj, key);
  if (!v) return fallback;
  switch (v->type()) {
    case json::value_t::number_integer:
      return v->get<int64_t>();
    case json::value_t::number_unsigned: {
      auto u = v->get<uint64_t>();
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(u);
    }
    case json::value_t::number_float:
      return truncate(v->get<double>(), fallback);
    case json::value_t::boolean:
      return v->get<bool>() ? 1 : 0;
    case json::value_t::string:
      return integerValue(v->get_ref<const std::string&>());
    default:
      return fallback;
  }
}

double jsonDouble(const json& obj, std::string_view key, double fallback) {
  const json* v = jsonMember(obj, key);
  if (!v) return fallback;
  switch (v->type()) {
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return v->get<double>();
    case json::value_t::boolean:
      return v->get<bool>() ? 1 : 0;
    case json::value_t::string:
      return doubleValue(v->get_ref<const std::string&>());
    default:
      return fallback;
  }
}

bool jsonBool(const json& obj, std::string_view key, bool fallback) {
  const json* v = jsonMember(obj, key);
  if (!v) return fallback;
  switch (v->type()) {
    case json::value_t::boolean:
      return v->get<bool>();
    case json::value_t::number_integer:
      return v->get<int64_t>() != 0;
    case json::value_t::number_unsigned:
      return v->get<uint64_t>() != 0;
    case json::value_t::number_float:
      return v->get<double>() != 0;
    case json::value_t::string: {
      std::string t = toLower(trimWhitespace(v->get_ref<const std::string&>()));
      if (t == "true" || t == "yes") return true;
      if (t == "false" || t == "no" || t.empty()) return false;
      return integerValue(t) != 0;
    }
    default:
      return fallback;
  }
}

json jsonArray(const json& obj, std::string_view key) {
  const json* v = jsonMember(obj, key);
  return v && v->is_array() ? *v : json::array();
}

json jsonObject(const json& obj, std::string_view key) {
  const json* v = jsonMember(obj, key);
  return v && v->is_object() ? *v : json::object();
}

}  // namespace kit
