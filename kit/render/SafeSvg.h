#pragma once

// Private to kit/render: the form of an SVG document that is handed to the SVG renderer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kit::render_detail {

struct SafeSvg {
  // The document as the renderer reads it.
  std::string text;
  // At most how many surfaces of the whole picture's size the renderer holds at once while it
  // draws the document (a group with opacity, a mask or clip, a filter and each of its
  // primitives take one each, nested along the elements drawn inside one another, references
  // followed), at least 1.
  size_t layers = 1;
};

// The SVG document in `data` without anything that makes the renderer read a picture or a
// document other than this one, or draw a surface whose size the document chooses: every
// <image>, <feImage> and <pattern> element, XInclude element and processing instruction
// (style sheets) is left out, so are references (href, xlink:href) that do not name an element
// of the document, and style (attributes, <style> elements) that names anything else with
// url() or @import. Null when the data is not a well-formed XML document, declares entities
// of another file or parameter entities, nests elements deeper than the parser allows, or its
// references go round in a circle.
std::optional<SafeSvg> safeSvg(const uint8_t* data, size_t size);

}  // namespace kit::render_detail
