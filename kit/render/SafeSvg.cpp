#include "kit/render/SafeSvg.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kit::render_detail {

namespace {

// Longer chains of layers than any drawing needs; also bounds the walk below.
constexpr size_t kMaxLayers = 512;

constexpr const char* kXIncludeNamespace = "http://www.w3.org/2001/XInclude";

std::string_view view(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// CSS text with its escapes decoded ("\75 rl(" is "url(") and its ASCII letters lowered; what
// decodes to a character beyond ASCII becomes '?'.
std::string plainCss(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (size_t i = 0; i < css.size();) {
    if (css[i] != '\\' || i + 1 == css.size()) {
      out += lower(css[i++]);
      continue;
    }
    size_t j = i + 1;
    unsigned value = 0;
    while (j < css.size() && j - i <= 6 && hexValue(css[j]) >= 0) value = value * 16 + unsigned(hexValue(css[j++]));
    if (j == i + 1) {  // an escaped character stands for itself
      out += lower(css[j]);
      i = j + 1;
      continue;
    }
    if (j < css.size() && isSpace(css[j])) ++j;
    out += value > 0 && value < 0x80 ? lower(char(value)) : '?';
    i = j;
  }
  return out;
}

// The element names (after '#') that CSS or attribute text refers to with url(#name); false
// when it refers to anything other than an element of this document (another file, a data:
// URL) or imports style.
bool cssOfThisDocument(std::string_view css, std::vector<std::string>* refs) {
  const std::string text = plainCss(css);
  if (text.find("@import") != std::string::npos) return false;
  for (size_t at = text.find("url"); at != std::string::npos; at = text.find("url", at + 3)) {
    size_t i = at + 3;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i == text.size() || text[i] != '(') continue;
    ++i;
    while (i < text.size() && (isSpace(text[i]) || text[i] == '"' || text[i] == '\'')) ++i;
    if (i == text.size() || text[i] != '#') return false;
    const size_t end = text.find_first_of(")\"' \t\n\r\f", i + 1);
    if (refs) refs->push_back(text.substr(i + 1, end == std::string::npos ? end : end - i - 1));
  }
  return true;
}

// The element a reference (href, xlink:href) names: "#name"; empty when it names anything
// else.
std::string elementReference(std::string_view href) {
  while (!href.empty() && isSpace(href.front())) href.remove_prefix(1);
  while (!href.empty() && isSpace(href.back())) href.remove_suffix(1);
  if (href.size() < 2 || href.front() != '#') return {};
  return std::string(href.substr(1));
}

bool named(const xmlChar* own, const char* name) {
  return std::strcmp(reinterpret_cast<const char*>(own), name) == 0;
}

bool named(const xmlNode* node, const char* name) {
  return named(node->name, name);
}

// The text of a node's children: an attribute's value, a <style> element's sheet (entities are
// substituted by the parse, character references always).
std::string textOf(const xmlNode* children) {
  std::string out;
  for (const xmlNode* n = children; n; n = n->next)
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) out += view(n->content);
  return out;
}

// The references of the elements, by which the layers are counted.
struct References {
  std::unordered_map<std::string, std::vector<xmlNode*>> ids;  // all of a name, as any may be meant
  std::unordered_map<const xmlNode*, std::vector<std::string>> of;  // href and url(#...) of each
  std::vector<std::string> ofStyleSheets;  // url(#...) in <style>: may apply to any element
};

// Takes out of `node`'s subtree what may not reach the renderer (see safeSvg) and notes the
// references that stay.
void clean(xmlNode* node, References& refs, std::vector<xmlNode*>& dropped) {
  for (xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_PI_NODE) {
      dropped.push_back(child);
      continue;
    }
    if (child->type != XML_ELEMENT_NODE) continue;
    if (named(child, "image") || named(child, "feImage") || named(child, "pattern") ||
        (child->ns && view(child->ns->href) == kXIncludeNamespace)) {
      dropped.push_back(child);
      continue;
    }
    if (named(child, "style")) {
      if (!cssOfThisDocument(textOf(child->children), &refs.ofStyleSheets)) {
        dropped.push_back(child);
        continue;
      }
    }
    std::vector<std::string>& own = refs.of[child];
    for (xmlAttr* attribute = child->properties; attribute;) {
      xmlAttr* next = attribute->next;
      const std::string value = textOf(attribute->children);
      bool keep;
      if (named(attribute->name, "href")) {
        std::string target = elementReference(value);
        keep = !target.empty();
        if (keep) own.push_back(std::move(target));
      } else {
        keep = cssOfThisDocument(value, &own);
      }
      if (named(attribute->name, "id") && keep) refs.ids[value].push_back(child);
      if (!keep) xmlRemoveProp(attribute);
      attribute = next;
    }
    clean(child, refs, dropped);
  }
}

// The longest chain of layers from `node` on: its own (a filter one more per primitive), then
// the longest of its children's and of the elements it refers to. Null when the chain goes
// round in a circle or passes kMaxLayers (`above` layers are on the way to `node` already).
struct LayerCount {
  const References& refs;
  std::unordered_map<const xmlNode*, size_t> known;
  std::unordered_set<const xmlNode*> onTheWay;

  std::optional<size_t> from(const xmlNode* node, size_t above) {
    if (auto it = known.find(node); it != known.end()) return it->second;
    size_t own = 1;
    if (named(node, "filter"))
      for (const xmlNode* c = node->children; c; c = c->next) own += c->type == XML_ELEMENT_NODE;
    if (above + own > kMaxLayers || !onTheWay.insert(node).second) return std::nullopt;
    size_t longest = 0;
    auto follow = [&](const xmlNode* next) {
      std::optional<size_t> n = from(next, above + own);
      if (!n) return false;
      longest = std::max(longest, *n);
      return true;
    };
    for (const xmlNode* c = node->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && !follow(c)) return std::nullopt;
    if (auto it = refs.of.find(node); it != refs.of.end())
      for (const std::string& name : it->second)
        if (auto target = refs.ids.find(name); target != refs.ids.end())
          for (const xmlNode* element : target->second)
            if (!follow(element)) return std::nullopt;
    onTheWay.erase(node);
    if (own + longest > kMaxLayers) return std::nullopt;
    return known[node] = own + longest;
  }
};

void scanEntity(void* payload, void* data, const xmlChar*) {
  const auto* entity = static_cast<const xmlEntity*>(payload);
  auto* kinds = static_cast<std::pair<bool, bool>*>(data);  // any, any not internal
  kinds->first = true;
  if (entity->etype != XML_INTERNAL_GENERAL_ENTITY) kinds->second = true;
}

int appendText(void* context, const char* bytes, int length) {
  static_cast<std::string*>(context)->append(bytes, size_t(length));
  return length;
}

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

Doc parse(const uint8_t* data, size_t size, int extra) {
  // No network, no file of a DTD, no messages on stderr; entities of another file are never
  // loaded (refused before a parse that substitutes entities).
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  return Doc(xmlReadMemory(reinterpret_cast<const char*>(data), int(size), nullptr, nullptr,
                           kOptions | extra));
}

}  // namespace

std::optional<SafeSvg> safeSvg(const uint8_t* data, size_t size) {
  if (!data || size == 0 || size > size_t(INT_MAX)) return std::nullopt;
  static std::once_flag initOnce;
  std::call_once(initOnce, [] { xmlInitParser(); });
  Doc doc = parse(data, size, 0);
  if (!doc) return std::nullopt;
  if (xmlDtd* dtd = doc->intSubset) {
    // Entities of the document itself are substituted here, so that the renderer reads no
    // declaration at all; any other kind is refused.
    std::pair<bool, bool> kinds{false, false};
    if (dtd->pentities) return std::nullopt;
    if (dtd->entities) xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entities), scanEntity, &kinds);
    if (kinds.second) return std::nullopt;
    if (kinds.first) {
      doc = parse(data, size, XML_PARSE_NOENT);
      if (!doc) return std::nullopt;
    }
    if ((dtd = doc->intSubset)) {
      xmlUnlinkNode(reinterpret_cast<xmlNode*>(dtd));
      xmlFreeDtd(dtd);
    }
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root) return std::nullopt;

  References refs;
  std::vector<xmlNode*> dropped;
  clean(reinterpret_cast<xmlNode*>(doc.get()), refs, dropped);
  for (xmlNode* node : dropped) {  // none of them was walked into: no reference points there
    xmlUnlinkNode(node);
    xmlFreeNode(node);
  }

  LayerCount count{refs, {}, {}};
  std::optional<size_t> layers = count.from(root, 0);
  if (!layers) return std::nullopt;
  // A style sheet's reference may apply to any element: each element it names may add its
  // chain once on the way (the renderer refuses a reference to an element being drawn).
  std::unordered_set<std::string> styled(refs.ofStyleSheets.begin(), refs.ofStyleSheets.end());
  for (const std::string& name : styled) {
    auto target = refs.ids.find(name);
    if (target == refs.ids.end()) continue;
    for (const xmlNode* element : target->second) {
      std::optional<size_t> more = count.from(element, 0);
      if (!more || (*layers += *more) > kMaxLayers) return std::nullopt;
    }
  }

  SafeSvg out{std::string(), *layers};
  xmlSaveCtxt* save = xmlSaveToIO(appendText, nullptr, &out.text, "UTF-8", 0);
  if (!save) return std::nullopt;
  const bool saved = xmlSaveDoc(save, doc.get()) >= 0;
  if (xmlSaveClose(save) < 0 || !saved) return std::nullopt;
  return out;
}

}  // namespace kit::render_detail
