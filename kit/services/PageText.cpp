#include "kit/services/PageText.h"

#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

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

  void text(const char* s, size_t length) {
    const char* p = s;
    const char* end = s + length;
    while (p < end) {
      if (isSpace(*p)) {
        pendingSpace_ = true;
        ++p;
        continue;
      }
      // A run of visible bytes goes over in one append.
      const char* run = p;
      while (p < end && !isSpace(*p)) ++p;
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

// The parser's events, turned into text as they come: no tree is built.
struct Extraction {
  explicit Extraction(size_t reserve) : writer(reserve) {}
  TextWriter writer;
  int droppedDepth = 0;  // > 0 inside a dropped element (counting the elements within it)
};

void onStartElement(void* data, const xmlChar* name, const xmlChar**) {
  auto& x = *static_cast<Extraction*>(data);
  if (x.droppedDepth > 0) {
    ++x.droppedDepth;
    return;
  }
  switch (kindOf(name)) {
    case Kind::Dropped:
      x.droppedDepth = 1;
      break;
    case Kind::Block:
      x.writer.lineBreak();
      break;
    case Kind::Cell:
      x.writer.space();
      break;
    case Kind::Inline:
      break;
  }
}

void onEndElement(void* data, const xmlChar* name) {
  auto& x = *static_cast<Extraction*>(data);
  if (x.droppedDepth > 0) {
    --x.droppedDepth;
    return;
  }
  switch (kindOf(name)) {
    case Kind::Block:
      x.writer.lineBreak();
      break;
    case Kind::Cell:
      x.writer.space();
      break;
    case Kind::Dropped:
    case Kind::Inline:
      break;
  }
}

void onCharacters(void* data, const xmlChar* text, int length) {
  auto& x = *static_cast<Extraction*>(data);
  if (x.droppedDepth == 0 && length > 0) {
    x.writer.text(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  }
}

// False when libxml2 does not know `encoding`.
bool extract(std::string_view html, const char* encoding, Extraction& x) {
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
  if (!handler) return false;
  htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(html.data(), static_cast<int>(html.size()));
  if (!ctxt) {
    xmlCharEncCloseFunc(handler);
    return false;
  }
  // Only the events that carry text and structure; no comments, no document tree, no error
  // output.
  std::memset(ctxt->sax, 0, sizeof(htmlSAXHandler));
  ctxt->sax->startElement = onStartElement;
  ctxt->sax->endElement = onEndElement;
  ctxt->sax->characters = onCharacters;
  ctxt->sax->cdataBlock = onCharacters;  // script and style bodies (dropped) come this way
  ctxt->userData = &x;
  // Recover from broken markup; never reach the network. No entity substitution beyond HTML's
  // own named entities (no HTML_PARSE_NOENT, no DTD loading). XML_PARSE_HUGE raises the
  // nesting limit from 256 to 2048 levels: pages nested past 256 exist.
  htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                               HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT | XML_PARSE_HUGE);
  xmlSwitchToEncoding(ctxt, handler);
  htmlParseDocument(ctxt);
  if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
  htmlFreeParserCtxt(ctxt);
  return true;
}

}  // namespace

std::string htmlToText(std::string_view html) {
  // libxml2 must be set up once before threads parse at the same time.
  static std::once_flag initOnce;
  std::call_once(initOnce, [] { xmlInitParser(); });
  if (html.empty() || html.size() > static_cast<size_t>(INT32_MAX)) return "";
  std::string charset = declaredCharset(html);
  if (charset.empty() || charset == "utf-8" || charset == "utf8") charset = "UTF-8";
  Extraction x(html.size() / 2);
  if (!extract(html, charset.c_str(), x) && !extract(html, "UTF-8", x)) return "";
  return x.writer.finish();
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
