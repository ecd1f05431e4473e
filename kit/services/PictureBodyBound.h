#pragma once

// How long a picture file can honestly be, told by its first bytes: a PNG's header states its
// size and the samples of each pixel, a JPEG's frame header its size, components and sample
// precision, and the compressed pixels of neither are much longer than their raw samples. A body
// far longer than that (a PNG of one pixel followed by megabytes of data that no row needs) is
// no picture to download, hash and keep.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kit {

// What a picture may hold beside its pixels (an ICC profile, EXIF, XMP and the like), whatever
// its size.
inline constexpr int64_t kPictureMetadataRoom = 4 * 1024 * 1024;

// The most bytes a PNG or JPEG whose file begins with `head` may take: twice what its pixels
// can need compressed (a PNG: its rows stored uncompressed, with each row's filter byte, in
// deflate's stored blocks; a JPEG: every component at full size and precision, with a byte a
// pixel more for its markers), plus kPictureMetadataRoom. nullopt while `head` is too short to
// tell (a JPEG's frame header may follow its metadata); 0 when the bytes are neither a PNG nor
// a JPEG, or a JPEG whose scans or end come before any frame header (no bound is told: they are
// refused when decoded). A picture whose header states no pixels, and a JPEG whose frame header
// does not come within kPictureMetadataRoom, are bound by that room.
std::optional<int64_t> pictureBodyBound(std::string_view head);

}  // namespace kit
