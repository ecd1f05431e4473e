#pragma once

// How long a picture file can honestly be, told by its first bytes: a PNG's header states its
// size and the samples of each pixel, a JPEG's frame header its size, components and sample
// precision, and the compressed pixels of neither are much longer than their raw samples. A body
// far longer than that (a PNG of one pixel followed by megabytes of data that no row needs) is
// no picture to download, hash and keep.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kit {

// What a picture may hold beside its pixels (an ICC profile, EXIF, XMP and the like), whatever
// its size.
inline constexpr int64_t kPictureMetadataRoom = 4 * 1024 * 1024;

// What a body that holds no picture to decode may take: the bytes of no PNG or JPEG (a GIF, an
// SVG document, a page of text), or of a JPEG whose scans or end come before any frame header.
// Nothing but PNG and JPEG is decoded, so such a body is read no further than a small document
// goes before it fails as no picture; a longer one stops as soon as its first bytes show what it
// is.
inline constexpr int64_t kNoPictureBodyBytes = 1024 * 1024;

// The most bytes a PNG or JPEG whose file begins with `head` may take: twice what its pixels
// can need compressed (a PNG: its rows stored uncompressed, with each row's filter byte, in
// deflate's stored blocks; a JPEG: every component at full size and precision, with a byte a
// pixel more for its markers), plus kPictureMetadataRoom. nullopt while `head` is too short to
// tell (a JPEG's frame header may follow its metadata); kNoPictureBodyBytes when the bytes are
// neither a PNG nor a JPEG, or a JPEG whose scans or end come before any frame header (refused
// when decoded). A picture whose header states no pixels, and a JPEG whose frame header does
// not come within kPictureMetadataRoom, are bound by that room. Never 0 (no bound) once told.
std::optional<int64_t> pictureBodyBound(std::string_view head);

// The bytes of `body` that its picture takes: a JPEG up to its end marker (EOI, found as a
// decoder reads the file: segments by their lengths, each scan's data up to the marker that
// ends it), a PNG up to its IEND chunk. Whatever follows is no part of the picture, and no
// decoder reads it: it is neither decoded, hashed nor kept. The whole body when it holds no such
// end (cut short, damaged, or neither a PNG nor a JPEG).
size_t pictureLength(std::string_view body);
// The same, as the bytes of a download arrive: the picture's length once `head` holds its end;
// nullopt until then (and for bytes that have none).
std::optional<size_t> pictureEnd(std::string_view head);

}  // namespace kit
