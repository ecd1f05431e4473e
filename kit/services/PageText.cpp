#include "kit/services/PageText.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/core/Dispatch.h"
#include "kit/net/HttpClient.h"

namespace kit {

namespace {

enum class Kind : uint8_t { Inline, Dropped, Block, Cell };

Kind kindOf(const xmlChar* name) {
  static const std::unordered_map<std::string_view, Kind> kKinds = [] {
    std::unordered_map<std::string_view, Kind> kinds;
    // Elements whose content a reader never sees.
    for (const char* n : {"script", "style", "head", "template", "noscript", "iframe", "object",
                          "embed", "svg", "canvas", "select", "audio", "video", "math", "title",
                          "map", "applet", "frameset", "textarea"}) {
      kinds.emplace(n, Kind::Dropped);
    }
    // Elements that stand on lines of their own.
    for (const char* n :
         {"address",    "article", "aside",  "blockquote", "body", "br",   "caption", "center",
          "dd",         "details", "dialog", "dir",        "div",  "dl",   "dt",      "fieldset",
          "figcaption", "figure",  "footer", "form",       "h1",   "h2",   "h3",      "h4",
          "h5",         "h6",      "header", "hgroup",     "hr",   "html", "legend",  "li",
          "main",       "menu",    "nav",    "ol",         "p",    "pre",  "section", "summary",
          "table",      "tbody",   "tfoot",  "thead",      "tr",   "ul",   "option"}) {
      kinds.emplace(n, Kind::Block);
    }
    // Table cells of one row stay on one line, apart.
    kinds.emplace("td", Kind::Cell);
    kinds.emplace("th", Kind::Cell);
    return kinds;
  }();
  auto it = kKinds.find(reinterpret_cast<const char*>(name));
  return it == kKinds.end() ? Kind::Inline : it->second;
}

class TextWriter {
 public:
  static bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  }

  explicit TextWriter(size_t reserve) { out_.reserve(reserve); }

  void text(const char* s) {
    const char* p = s;
    while (*p) {
      if (isSpace(*p)) {
        pendingSpace_ = true;
        ++p;
        continue;
      }
      // A run of visible bytes goes over in one append.
      const char* run = p;
      while (*p && !isSpace(*p)) ++p;
      if (pendingSpace_ && !atLineStart_) out_ += ' ';
      pendingSpace_ = false;
      atLineStart_ = false;
      out_.append(run, static_cast<size_t>(p - run));
    }
  }
  void space() { pendingSpace_ = true; }
  void lineBreak() {
    if (!atLineStart_) out_ += '\n';
    atLineStart_ = true;
    pendingSpace_ = false;
  }
  std::string finish() {
    if (!out_.empty() && out_.back() == '\n') out_.pop_back();
    return std::move(out_);
  }

 private:
  std::string out_;
  bool atLineStart_ = true;
  bool pendingSpace_ = false;
};

// The charset a document names near its start (<meta charset=...> or http-equiv), or "".
std::string declaredCharset(std::string_view html) {
  std::string head(html.substr(0, 4096));
  for (auto& c : head) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  size_t at = head.find("charset=");
  if (at == std::string::npos) return "";
  size_t begin = at + 8;
  while (begin < head.size() && (head[begin] == '"' || head[begin] == '\'' || head[begin] == ' '))
    ++begin;
  size_t end = begin;
  while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) ||
                               head[end] == '-' || head[end] == '_' || head[end] == ':')) {
    ++end;
  }
  return head.substr(begin, end - begin);
}

htmlDocPtr parse(std::string_view html, const char* encoding) {
  // Recover from broken markup; never reach the network; no error output. No entity
  // substitution beyond HTML's own named entities (no HTML_PARSE_NOENT / DTD loading).
  // XML_PARSE_HUGE raises the nesting limit from 256 to 2048 levels: the walk below does not
  // recurse, and pages nested past 256 exist.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                      HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT | XML_PARSE_HUGE;
  return htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, encoding, options);
}

}  // namespace

std::string htmlToText(std::string_view html) {
  // libxml2 must be set up once before threads parse at the same time.
  static std::once_flag initOnce;
  std::call_once(initOnce, [] { xmlInitParser(); });
  if (html.empty() || html.size() > static_cast<size_t>(INT32_MAX)) return "";
  std::string charset = declaredCharset(html);
  if (charset.empty() || charset == "utf-8" || charset == "utf8") charset = "UTF-8";
  htmlDocPtr doc = parse(html, charset.c_str());
  if (!doc && charset != "UTF-8") doc = parse(html, "UTF-8");
  if (!doc) return "";
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> owner(doc, xmlFreeDoc);

  TextWriter writer(html.size() / 2);
  // Walked without recursion: deep pages cannot exhaust the stack.
  struct Frame {
    xmlNodePtr node;
    bool block;
    bool cell;
  };
  std::vector<Frame> stack;
  for (xmlNodePtr node = doc->children; node;) {
    bool descend = false;
    if (node->type == XML_ELEMENT_NODE) {
      Kind kind = kindOf(node->name);
      if (kind != Kind::Dropped) {
        bool block = kind == Kind::Block;
        bool cell = kind == Kind::Cell;
        if (block) writer.lineBreak();
        if (cell) writer.space();
        if (node->children) {
          stack.push_back({node, block, cell});
          node = node->children;
          descend = true;
        } else if (block) {
          writer.lineBreak();
        }
      }
    } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content) writer.text(reinterpret_cast<const char*>(node->content));
    }
    if (descend) continue;
    // Next sibling, else climb until an ancestor has one, closing blocks on the way.
    while (node && !node->next) {
      if (stack.empty()) {
        node = nullptr;
        break;
      }
      Frame frame = stack.back();
      stack.pop_back();
      if (frame.block) writer.lineBreak();
      if (frame.cell) writer.space();
      node = frame.node;
    }
    if (node) node = node->next;
  }
  return writer.finish();
}

void fetchPageText(
    const std::string& url,
    std::function<void(std::optional<std::string> text, std::optional<Error> error)> completion,
    PageTextOptions options) {
  net::HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.timeout = options.timeout;
  request.maxBodyBytes = options.maxBytes;
  request.maxRedirects = 5;
  auto done = std::make_shared<decltype(completion)>(std::move(completion));
  net::HttpClient::shared().send(
      std::move(request), [done](net::HttpResponse response, std::optional<Error> error) {
        if (error) {
          if (*done) (*done)(std::nullopt, std::move(error));
          return;
        }
        auto body = std::make_shared<std::string>(response.body.value_or(""));
        // Parsing a large page takes milliseconds: never on the main thread.
        dispatchGlobal([done, body] {
          auto text = std::make_shared<std::string>(htmlToText(*body));
          dispatchMain([done, text] {
            if (*done) (*done)(std::move(*text), std::nullopt);
          });
        });
      });
}

}  // namespace kit
