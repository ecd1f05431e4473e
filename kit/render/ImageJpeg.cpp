// JPEG pictures (libjpeg): read at the smallest of libjpeg's DCT scales that will do and reduced
// by area averaging as their rows come, turned by their EXIF orientation, or taken from the EXIF
// thumbnail a camera stores when that one will do. Errors come back through longjmp to the
// setjmp of the function that called into libjpeg, so those functions hold no C++ object with a
// destructor: what must be freed (the decompressor, the reducer, the row buffers) lives in their
// caller.

// jpeglib.h needs size_t and FILE declared first.
#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "kit/core/Dispatch.h"
#include "kit/render/ImageFormats.h"
#include "kit/render/ImageReduce.h"
#include "kit/render/JpegHead.h"
#include "kit/render/RenderInternal.h"

namespace kit::render_detail {

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool overMemory = false;  // libjpeg needed more than its memory bound
};

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  // Without a disk to put them on, coefficients past max_memory_to_use end here.
  if (err->mgr.msg_code == JERR_NO_BACKING_STORE || err->mgr.msg_code == JERR_OUT_OF_MEMORY)
    err->overMemory = true;
  std::longjmp(err->jump, 1);
}

void jpegQuiet(j_common_ptr) {}

// The error handling of a compressor or decompressor (`cinfo.err = jpegErrors(err)`): an error
// jumps to `err.jump`, and no message is printed.
jpeg_error_mgr* jpegErrors(JpegError& err) {
  jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.output_message = jpegQuiet;
  return &err.mgr;
}

void jpegProgress(j_common_ptr cinfo);

// One JPEG being read; every decompressor is made here (jpegOpen), with libjpeg's memory bound
// set. libjpeg calls the progress monitor between rows of its work, also while
// jpeg_start_decompress reads every scan of a progressive JPEG (all of its work for such a
// picture): the reading stops there once the workers end, and once its scans go past their
// bounds.
struct JpegReader {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_progress_mgr progress;
  bool created = false;
  DecodeFault fault;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t memory = 0;  // libjpeg's max_memory_to_use
  // The scans read so far (each counted as it begins) and the blocks they go over, of at most
  // maxBlocks.
  int scansCounted = 0;
  uint64_t blocksRead = 0;
  uint64_t maxBlocks = UINT64_MAX;

  JpegReader() {
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&progress, 0, sizeof progress);
    cinfo.err = jpegErrors(err);
    progress.progress_monitor = jpegProgress;
  }
  ~JpegReader() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  // Why the reading failed: libjpeg's memory bound counts as a bound.
  DecodeFault failure() const {
    DecodeFault f = fault;
    if (err.overMemory) f.overBounds = true;
    return f;
  }
};

void jpegProgress(j_common_ptr cinfo) {
  auto* reader = static_cast<JpegReader*>(cinfo->client_data);
  if (workersEnding()) {
    reader->fault.stopped = true;
    std::longjmp(reader->err.jump, 1);
  }
  // A scan that has begun since the last call: its blocks count before its data is read.
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > reader->scansCounted) {
    reader->scansCounted = d->input_scan_number;
    const uint64_t blocks = uint64_t(d->MCUs_per_row) * d->MCU_rows_in_scan * d->blocks_in_MCU;
    reader->blocksRead += blocks;
    DecodeWork& work = decodeWorkCounters();
    ++work.jpegScans;
    work.jpegBlocks += blocks;
    if (uint64_t(d->input_scan_number) > kMaxJpegScans || reader->blocksRead > reader->maxBlocks) {
      reader->fault.overBounds = true;
      std::longjmp(reader->err.jump, 1);
    }
  }
}

// Reads the JPEG's header; false when the data is no JPEG. libjpeg holds no more than `memory`
// (at least a byte) for the coefficients of a picture that comes in several scans, which it
// holds whole: a larger one fails when it starts (libjpeg has no disk to put them on).
bool jpegOpen(JpegReader& r, const uint8_t* data, size_t size, size_t memory) {
  if (setjmp(r.err.jump)) return false;
  jpeg_create_decompress(&r.cinfo);
  r.created = true;
  r.cinfo.client_data = &r;
  r.cinfo.progress = &r.progress;
  r.data = data;
  r.size = size;
  r.memory = std::max<size_t>(memory, 1);
  r.cinfo.mem->max_memory_to_use = long(std::min<size_t>(r.memory, LONG_MAX));
  jpeg_mem_src(&r.cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&r.cinfo, TRUE);
  return true;
}

// Whether the scans of the JPEG `r` reads are within their bounds, told from its markers before
// libjpeg makes anything of them. One whose coefficients libjpeg holds whole makes them all
// (128 bytes a block, written over once) before its first scan, then goes over them once a
// scan: it is refused when they would take more than its memory bound, when its scans are more
// than encoders write or would take more passes over them, or when its DC scans hold fewer
// bytes than their blocks take (Huffman codes each block's DC in at least a bit: a few bytes
// stating a picture of millions of pixels, a decompression bomb or a file cut short). libjpeg's
// reading is held to the same bounds as it goes (jpegProgress).
bool jpegScansWithinBounds(const JpegReader& r) {
  const std::optional<JpegScans> scans = readJpegScans(r.data, r.size);
  if (!scans || !scans->wholePicture) return true;
  return scans->pictureBlocks <= r.memory / kJpegBlockBytes && scans->scans <= kMaxJpegScans &&
         scans->blocksRead <= kMaxJpegPasses * scans->pictureBlocks &&
         scans->dcBytes >= scans->dcBlocks / 8;
}

// The blocks of coefficients libjpeg holds for the whole picture, its components' padded to
// whole MCUs.
uint64_t jpegPictureBlocks(const jpeg_decompress_struct& c) {
  uint64_t blocks = 0;
  for (int i = 0; i < c.num_components; ++i) {
    const jpeg_component_info& comp = c.comp_info[i];
    const auto padded = [](uint64_t n, uint64_t to) { return (n + to - 1) / to * to; };
    blocks += padded(comp.width_in_blocks, uint64_t(comp.h_samp_factor)) *
              padded(comp.height_in_blocks, uint64_t(comp.v_samp_factor));
  }
  return blocks;
}

// Starts the decompression into RGBX rows (CMYK stays CMYK), at the smallest of libjpeg's DCT
// scales (1/8, 2/8 ... 8/8 of its size) at which the picture is at least `minWidth` ×
// `minHeight` (its whole size for 0 × 0, or when none smaller is); past `limit` output pixels,
// or past the bounds of its scans, nothing is started.
bool jpegStart(JpegReader& r, unsigned minWidth, unsigned minHeight, size_t limit) {
  if (setjmp(r.err.jump)) return false;
  jpeg_decompress_struct& c = r.cinfo;
  if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK)
    c.out_color_space = JCS_CMYK;
  else
    c.out_color_space = JCS_EXT_RGBX;  // grey too: libjpeg-turbo spreads it over the three
  if (minWidth > 0 || minHeight > 0) {
    // The picture at that scale, not its rounded size: the reduction places the pixels where
    // they lie in the picture.
    c.scale_denom = 8;
    for (unsigned num = 1; num <= 8; ++num) {
      c.scale_num = num;
      if (uint64_t(c.image_width) * num >= uint64_t(minWidth) * 8 &&
          uint64_t(c.image_height) * num >= uint64_t(minHeight) * 8)
        break;
    }
  }
  jpeg_calc_output_dimensions(&c);
  if (size_t(c.output_width) * c.output_height > limit) {
    r.fault.tooLarge = true;
    return false;
  }
  if (!jpegScansWithinBounds(r)) {
    r.fault.overBounds = true;
    return false;
  }
  r.maxBlocks = kMaxJpegPasses * jpegPictureBlocks(c);
  // Stops in the progress monitor once the workers end (before its first scan too).
  jpeg_start_decompress(&c);
  return true;
}

// Reads every row of the started picture into `reducer` through `row` (a row of output
// samples) and `rgb` (a row of RGBX, for CMYK), and finishes. False on an error or a stop, and
// with `strict` also for data libjpeg had to warn about (cut short, damaged), which it patches
// with grey.
bool jpegReadRows(JpegReader& r, RowReducer& reducer, uint8_t* row, uint8_t* rgb, bool strict) {
  if (setjmp(r.err.jump)) return false;
  jpeg_decompress_struct& c = r.cinfo;
  const bool cmyk = c.out_color_space == JCS_CMYK;
  // Adobe writes CMYK inverted (0 = full ink).
  const bool inverted = c.saw_Adobe_marker;
  while (c.output_scanline < c.output_height) {
    if (workersEnding()) {
      r.fault.stopped = true;
      return false;
    }
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&c, rows, 1);
    if (cmyk) {
      for (unsigned x = 0; x < c.output_width; ++x) {
        const uint8_t* p = row + size_t(x) * 4;
        unsigned cy = p[0], m = p[1], ye = p[2], k = p[3];
        if (!inverted) cy = 255 - cy, m = 255 - m, ye = 255 - ye, k = 255 - k;
        uint8_t* out = rgb + size_t(x) * 4;
        out[0] = uint8_t(cy * k / 255), out[1] = uint8_t(m * k / 255), out[2] = uint8_t(ye * k / 255);
      }
      reducer.addRow(rgb, SourcePixels::Rgbx8);
    } else {
      reducer.addRow(row, SourcePixels::Rgbx8);
    }
  }
  jpeg_finish_decompress(&c);
  return !(strict && r.err.mgr.num_warnings > 0);
}

struct JpegEncodeState {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

// The picture turned the way its EXIF orientation says (2 to 8; 1 or anything else leaves it as
// it is).
std::shared_ptr<Image> turnedByOrientation(std::shared_ptr<Image> image, int orientation) {
  if (!image || orientation < 2 || orientation > 8) return image;
  const int w = image->pixelWidth(), h = image->pixelHeight();
  const bool swap = orientationSwapsSides(orientation);
  const int ow = swap ? h : w, oh = swap ? w : h;
  cairo_surface_t* source = image->surface()->surface;
  cairo_surface_flush(source);
  cairo_surface_t* turned = createSurface(ow, oh);
  if (!turned) return nullptr;
  const auto* from = cairo_image_surface_get_data(source);
  const size_t fromStride = size_t(cairo_image_surface_get_stride(source));
  auto* to = cairo_image_surface_get_data(turned);
  const size_t toStride = size_t(cairo_image_surface_get_stride(turned));
  for (int y = 0; y < oh; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(to + size_t(y) * toStride);
    for (int x = 0; x < ow; ++x) {
      int sx = x, sy = y;  // where the pixel shown at (x, y) is stored
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y, sy = x;
          break;
        case 6:
          sx = y, sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y, sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y, sy = x;
          break;
        default:
          break;
      }
      out[x] = reinterpret_cast<const uint32_t*>(from + size_t(sy) * fromStride)[sx];
    }
  }
  cairo_surface_mark_dirty(turned);
  return imageFromSurface(turned, image->scale());
}

// The EXIF thumbnail of the JPEG whose head is `head`, at `target` pixels (the size the whole
// picture would be reduced to, as stored); null unless there is one that shows the whole
// picture (cameras fill a thumbnail of another aspect with black bars), at least that large (a
// pixel short of it, from rounding, gives a pixel less) and no larger than the picture, and
// that decodes without fault. Held to `bounds` as scaledDownFromExif says.
std::shared_ptr<Image> exifThumbnail(const uint8_t* data, const JpegHead& head, Size target,
                                     const DecodeBounds& bounds, DecodeFault& fault) {
  if (head.thumbnailLength == 0) return nullptr;
  const uint8_t* bytes = data + head.thumbnailOffset;
  const std::optional<Size> own = jpegHeaderSize(bytes, head.thumbnailLength);
  if (!own) return nullptr;
  const unsigned tw = unsigned(own->width), th = unsigned(own->height);
  if (double(tw) * th > bounds.maxPixels) {
    fault.tooLarge = true;
    return nullptr;
  }
  if (uint64_t(tw) * th > uint64_t(head.width) * uint64_t(head.height)) return nullptr;
  const double ownAspect = double(tw) * head.height, pictureAspect = double(th) * head.width;
  if (std::abs(ownAspect - pictureAspect) > 0.02 * pictureAspect) return nullptr;
  if (tw + 1 < target.width || th + 1 < target.height) return nullptr;
  DecodeFault failure;
  auto image = imageFromSurface(decodeJpeg(bytes, head.thumbnailLength, target, true, nullptr,
                                           bounds.jpegMemory, &failure),
                                1);
  if (failure.bounded()) fault = failure;
  return image;
}

// The size in stored pixels that a JPEG of `stored` pixels is reduced to for `box`, which is
// for the picture the right way up.
Size jpegTarget(Size stored, int orientation, Size box, DownscaleMode mode) {
  return reducedSize(stored, orientationSwapsSides(orientation) ? Size{box.height, box.width} : box,
                     mode);
}

}  // namespace

std::optional<Size> jpegHeaderSize(const uint8_t* data, size_t size) {
  JpegReader reader;
  if (!jpegOpen(reader, data, size, kOwnPictureBounds.jpegMemory)) return std::nullopt;
  if (reader.cinfo.image_width == 0 || reader.cinfo.image_height == 0) return std::nullopt;
  return Size{double(reader.cinfo.image_width), double(reader.cinfo.image_height)};
}

cairo_surface_t* decodeJpeg(const uint8_t* data, size_t size, Size target, bool strict,
                            DecodeOutcome* outcome, size_t memory, DecodeFault* fault) {
  setOutcome(outcome, DecodeOutcome::NotAnImage);
  if (!data || size == 0) return nullptr;
  JpegReader reader;
  const auto failed = [&] {
    const DecodeFault f = reader.failure();
    setOutcome(outcome, failureOf(f));
    if (fault) *fault = f;
  };
  if (!jpegOpen(reader, data, size, memory)) {
    failed();
    return nullptr;
  }
  const bool reduced = target.width > 0 && target.height > 0;
  if (!jpegStart(reader, reduced ? unsigned(target.width) : 0, reduced ? unsigned(target.height) : 0,
                 reduced ? kMaxReducedJpegPixels : kMaxPixels)) {
    failed();
    return nullptr;
  }
  const jpeg_decompress_struct& c = reader.cinfo;
  const unsigned w = c.output_width, h = c.output_height;
  const SourceAxis columns{c.image_width, c.scale_num, c.scale_denom};
  const SourceAxis rows{c.image_height, c.scale_num, c.scale_denom};
  if (columns.pixels() != w || rows.pixels() != h) return nullptr;  // not libjpeg's rounding
  // At most the picture's pixels at that scale.
  const auto most = [&](const SourceAxis& axis) {
    return unsigned(uint64_t(axis.full) * axis.num / axis.denom);
  };
  const unsigned tw = std::max(1u, reduced ? std::min(most(columns), unsigned(target.width)) : w);
  const unsigned th = std::max(1u, reduced ? std::min(most(rows), unsigned(target.height)) : h);
  cairo_surface_t* surface = createSurface(int(tw), int(th));
  if (!surface) return nullptr;
  cairo_surface_flush(surface);
  std::vector<uint8_t> row(size_t(w) * size_t(reader.cinfo.output_components));
  std::vector<uint8_t> rgb(reader.cinfo.out_color_space == JCS_CMYK ? size_t(w) * 4 : 0);
  RowReducer reducer(columns, rows, tw, th, cairo_image_surface_get_data(surface),
                     size_t(cairo_image_surface_get_stride(surface)));
  if (!jpegReadRows(reader, reducer, row.data(), rgb.data(), strict) || !reducer.complete()) {
    cairo_surface_destroy(surface);
    failed();
    return nullptr;
  }
  cairo_surface_mark_dirty(surface);
  setOutcome(outcome, DecodeOutcome::Decoded);
  return surface;
}

std::shared_ptr<Image> scaledDownFromExif(const uint8_t* data, const JpegHead& head, Size box,
                                          DownscaleMode mode, const DecodeBounds& bounds,
                                          DecodeFault& fault) {
  const Size target =
      jpegTarget({double(head.width), double(head.height)}, head.orientation, box, mode);
  return turnedByOrientation(exifThumbnail(data, head, target, bounds, fault), head.orientation);
}

std::shared_ptr<Image> jpegScaledDown(const uint8_t* data, size_t size, Size box,
                                      DownscaleMode mode, bool exif, DecodeOutcome* outcome,
                                      const DecodeBounds& bounds) {
  setOutcome(outcome, DecodeOutcome::NotAnImage);
  const std::optional<JpegHead> head = readJpegHead(data, size);
  if (exif && head) {
    DecodeFault fault;
    if (auto image = scaledDownFromExif(data, *head, box, mode, bounds, fault)) {
      setOutcome(outcome, DecodeOutcome::Decoded);
      return image;
    }
    if (fault.bounded()) {
      setOutcome(outcome, failureOf(fault));
      return nullptr;
    }
  }
  const std::optional<Size> stored = jpegHeaderSize(data, size);
  if (!stored) return nullptr;
  const int orientation = head ? head->orientation : 1;
  const Size target = jpegTarget(*stored, orientation, box, mode);
  return turnedByOrientation(
      imageFromSurface(decodeJpeg(data, size, target, false, outcome, bounds.jpegMemory), 1),
      orientation);
}

bool encodeJpeg(cairo_surface_t* surface, int quality, std::vector<uint8_t>& out) {
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegError err;
  cinfo.err = jpegErrors(err);
  JpegEncodeState* state = new JpegEncodeState;  // not an automatic object: survives longjmp
  unsigned char* volatile row = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(row);
    std::free(state->buffer);
    delete state;
    return false;
  }
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &state->buffer, &state->size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  row = static_cast<unsigned char*>(std::malloc(size_t(w) * 3));
  if (!row) std::longjmp(err.jump, 1);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Premultiplied colour without its alpha: transparent parts come out black.
    auto* in = reinterpret_cast<const uint32_t*>(pixels + size_t(cinfo.next_scanline) * stride);
    for (int x = 0; x < w; ++x) {
      row[x * 3] = (in[x] >> 16) & 0xFF;
      row[x * 3 + 1] = (in[x] >> 8) & 0xFF;
      row[x * 3 + 2] = in[x] & 0xFF;
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  out.assign(state->buffer, state->buffer + state->size);
  jpeg_destroy_compress(&cinfo);
  std::free(row);
  std::free(state->buffer);
  delete state;
  return true;
}

}  // namespace kit::render_detail
