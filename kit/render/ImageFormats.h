#pragma once

// Private to kit/render: the decoders and encoders of each picture format, which the Image class
// (Image.cpp) picks from by the bytes' signature. PNG in ImagePng.cpp, JPEG in ImageJpeg.cpp,
// SVG in ImageSvg.cpp; each holds what it makes to the bounds of DecodeBounds.h. Pulls in Cairo,
// so it must stay out of public headers.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/DecodeBounds.h"
#include "kit/render/DecodeWork.h"
#include "kit/render/Image.h"
#include "kit/render/JpegHead.h"

namespace kit::render_detail {

// The size that covers (fill) or fits inside `box` with the aspect of `pixels`, never larger
// than `pixels`.
Size reducedSize(Size pixels, Size box, DownscaleMode mode);

// What the decoders did on this thread (decodeWorkOnThisThread), for them to add to.
DecodeWork& decodeWorkCounters();

// ---- PNG (libpng), read a row at a time and reduced as it is read ----

// The width and height in pixels that a PNG's header states; null when it is no PNG header.
std::optional<Size> pngHeaderSize(const uint8_t* data, size_t size);
// The PNG in `data` at `target` pixels (0 × 0, or a target as large: its own size), averaged
// over the area of the picture each pixel covers, in premultiplied colour. Only its pixels are
// read (its texts and colour profile are skipped unread), nothing past its last row, and no more
// than kMaxPixels are made (TooLarge); Stopped when the workers end. An interlaced PNG comes in
// passes over the whole picture: its target's sums are held while it is read (16 bytes a pixel),
// or, when they would take more than the picture's pixels, the picture is read whole first.
cairo_surface_t* decodePng(const uint8_t* data, size_t size, Size target, DecodeOutcome* outcome);
// The PNG in `data` at no more pixels than cover or fit inside `box` (decodePng), scale 1.
std::shared_ptr<Image> pngScaledDown(const uint8_t* data, size_t size, Size box,
                                     DownscaleMode mode, DecodeOutcome* outcome);
// The surface as a PNG; false when Cairo cannot write it.
bool encodePng(cairo_surface_t* surface, std::vector<uint8_t>& out);

// ---- JPEG (libjpeg), read at the smallest DCT scale that will do and reduced as it is read ----

// The width and height in pixels that a JPEG's header states, read by libjpeg without decoding;
// null for no JPEG.
std::optional<Size> jpegHeaderSize(const uint8_t* data, size_t size);
// The JPEG in `data` at `target` pixels as stored (0 × 0: its own size): read at the smallest
// DCT scale at least that large and reduced the rest of the way by area averaging as its rows
// come, so that nothing larger than the target is held but a row (and, for a progressive JPEG,
// libjpeg's coefficients). A target above what the data holds (by a pixel of rounding) gives
// what it holds. A reduced picture is read at most at kMaxReducedJpegPixels, a whole one at
// kMaxPixels. With `strict`, data that libjpeg has to warn about gives null. `memory` bounds
// what libjpeg holds for a picture of several scans, and its scans are held to their bounds
// (kMaxJpegScans, kMaxJpegPasses), told from its markers before libjpeg makes anything. What
// stopped a decoding short of a picture goes to `fault`, when given.
cairo_surface_t* decodeJpeg(const uint8_t* data, size_t size, Size target, bool strict,
                            DecodeOutcome* outcome, size_t memory, DecodeFault* fault = nullptr);
// The JPEG in `data` at no more pixels than cover or fit inside `box` (which is for the picture
// the right way up), turned by its EXIF orientation, scale 1: from its EXIF thumbnail when
// `exif` is set and that one will do (scaledDownFromExif), else decoded (decodeJpeg). The
// picture and its thumbnail are held to `bounds`.
std::shared_ptr<Image> jpegScaledDown(const uint8_t* data, size_t size, Size box,
                                      DownscaleMode mode, bool exif, DecodeOutcome* outcome,
                                      const DecodeBounds& bounds);
// The scaled-down picture from the EXIF thumbnail of the JPEG whose head is `head` (read from
// `data`), turned by its orientation; null unless there is one that shows the whole picture, at
// least as large as the reduced picture would be and no larger than the picture, and that
// decodes without fault. The thumbnail is held to `bounds`: one that states more pixels, or
// whose decoding passes libjpeg's memory or work bounds, fails the picture with `fault` (as
// does a stop at the end of the workers); one merely damaged leaves the picture to be decoded.
std::shared_ptr<Image> scaledDownFromExif(const uint8_t* data, const JpegHead& head, Size box,
                                          DownscaleMode mode, const DecodeBounds& bounds,
                                          DecodeFault& fault);
// The surface as a baseline JPEG of `quality` (1 to 100), its alpha dropped (transparent parts
// come out black); false when libjpeg fails.
bool encodeJpeg(cairo_surface_t* surface, int quality, std::vector<uint8_t>& out);

// ---- SVG (librsvg), drawn from the document's safe form (SafeSvg.h) ----

// The document in `data` drawn at `scale` pixels a point, from its size in points.
cairo_surface_t* decodeSvg(const uint8_t* data, size_t size, double scale);
// The document in `data` drawn at no more pixels than cover or fit inside `box` of its size at
// `scale`, drawn at the reduced size itself (a document that states thousands of points costs
// no more than its box), scale 1.
std::shared_ptr<Image> svgScaledDown(const uint8_t* data, size_t size, Size box,
                                     DownscaleMode mode, double scale, DecodeOutcome* outcome);
// The pixels decodeSvg would draw the document at; null when it is no document to draw.
std::optional<Size> svgPixelSize(const uint8_t* data, size_t size, double scale);
// Documents handed to the SVG library in this process (Image::svgDocumentsOpened).
uint64_t svgDocumentsOpenedCount();

}  // namespace kit::render_detail
