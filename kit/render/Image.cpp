#include "kit/render/Image.h"

#include <fcntl.h>
#include <unistd.h>

// jpeglib.h needs size_t and FILE declared first.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <jpeglib.h>
#include <jerror.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/render/DecodeWork.h"
#include "kit/render/ImageReduce.h"
#include "kit/render/JpegHead.h"
#include "kit/render/RenderInternal.h"
#include "kit/render/SafeSvg.h"

#ifndef VRV_RESOURCES_DIR
#define VRV_RESOURCES_DIR "resources"
#endif

namespace kit {

namespace render_detail {

cairo_surface_t* createSurface(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

// An ARGB32 surface whose pixels the caller writes, every one of them (Cairo's own are cleared
// first, a pass over the memory that a copy into them makes twice).
static cairo_surface_t* createSurfaceToFill(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0 || size_t(height) > SIZE_MAX / size_t(stride)) return nullptr;
  auto* pixels = static_cast<unsigned char*>(std::malloc(size_t(stride) * size_t(height)));
  if (!pixels) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
  static cairo_user_data_key_t owned;
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    std::free(pixels);
    return nullptr;
  }
  if (cairo_surface_set_user_data(s, &owned, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    std::free(pixels);
    return nullptr;
  }
  return s;
}

std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale) {
  if (!surface) return nullptr;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_width(surface) <= 0 || cairo_image_surface_get_height(surface) <= 0) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    // RGB24 leaves the alpha byte undefined, other formats differ in layout: redraw as ARGB32.
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    cairo_surface_t* argb = createSurface(w, h);
    if (!argb) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    surface = argb;
  }
  cairo_surface_flush(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  return std::make_shared<Image>(std::make_shared<Image::Surface>(surface), w, h,
                                 scale > 0 ? scale : 1);
}

}  // namespace render_detail

using namespace render_detail;

namespace {

constexpr size_t kMaxPixels = 64u * 1024 * 1024;

// ---- PNG (Cairo's reader: handles palette, grey, 16-bit and tRNS, premultiplies) ----

struct ByteReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<ByteReader*>(closure);
  // The process ends (kit::endWorkersForExit): the decoding stops here, between two reads.
  if (r->size - r->pos < length || workersEnding()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* decodePng(const uint8_t* data, size_t size) {
  ByteReader reader{data, size};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

// ---- JPEG (libjpeg). Errors come back through longjmp to the setjmp of the function that
// called into libjpeg, so those functions hold no C++ object with a destructor: what must be
// freed (the decompressor, the reducer, the row buffers) lives in their caller. ----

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

// What stopped a decoding short of a picture.
struct DecodeFault {
  bool stopped = false;     // the workers end (workersEnding())
  bool tooLarge = false;    // the size to decode at, or a part's, passes the pixels allowed
  bool overBounds = false;  // a JPEG would take more memory or work than it may

  // Whether the decoding of the whole picture ends with it: a stop, or a bound passed (a part of
  // the picture that is merely damaged leaves the picture to be decoded without it).
  bool bounded() const { return stopped || tooLarge || overBounds; }
};

// What a decoding may take, for the picture and for every part of it that is decoded (a
// JPEG's EXIF thumbnail): the pixels a header may state, and what libjpeg may hold for a JPEG
// whose coefficients it holds whole (max_memory_to_use).
struct DecodeBounds {
  double maxPixels = 0;
  size_t jpegMemory = 0;
};

// The coefficients of a block: 64 of 16 bits.
constexpr uint64_t kJpegBlockBytes = 128;

// What libjpeg may hold for a JPEG of `pixels` pixels: the coefficients of four components at
// full resolution (8 bytes a pixel, CMYK's; YCbCr takes 6 at 4:4:4 and 3 at 4:2:0), a sixteenth
// more for blocks padded to whole MCUs, and 8 MB for its tables and rows.
constexpr size_t jpegMemoryFor(double pixels) {
  const double bytes = std::max(0.0, pixels) * 8 * 17 / 16 + 8.0 * 1024 * 1024;
  return bytes < double(SIZE_MAX / 2) ? size_t(bytes) : SIZE_MAX / 2;
}

// The bounds of the app's own pictures, which state no bounds of their own.
constexpr DecodeBounds kOwnPictureBounds{double(kMaxPixels), jpegMemoryFor(double(kMaxPixels))};

// The work of the decoders on this thread (render_detail::decodeWorkOnThisThread).
thread_local render_detail::DecodeWork tDecodeWork;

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

// Scans a JPEG may have. Encoders write 10 at most for a colour picture (libjpeg's progression)
// and a few dozen with their searched scripts.
constexpr uint64_t kMaxJpegScans = 100;
// Passes over the blocks of the whole picture that the scans of a JPEG may take together. Each
// scan goes over every block of its components however few bytes it holds, so that a file of
// empty scans costs without end; libjpeg's progression takes 5 to 6 passes, the scripts that
// optimising encoders search up to about 8.
constexpr uint64_t kMaxJpegPasses = 16;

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
    ++tDecodeWork.jpegScans;
    tDecodeWork.jpegBlocks += blocks;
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

// The outcome of a decoding that gave no picture.
DecodeOutcome failureOf(const DecodeFault& fault) {
  if (fault.stopped) return DecodeOutcome::Stopped;
  if (fault.tooLarge) return DecodeOutcome::TooLarge;
  return DecodeOutcome::NotAnImage;
}

void setOutcome(DecodeOutcome* outcome, DecodeOutcome value) {
  if (outcome) *outcome = value;
}

// The JPEG in `data` at `target` pixels as stored (0 × 0: its own size): read at the smallest
// DCT scale at least that large and reduced the rest of the way by area averaging as its rows
// come, so that nothing larger than the target is held but a row (and, for a progressive JPEG,
// libjpeg's coefficients). A target above what the data holds (by a pixel of rounding) gives
// what it holds. A reduced picture may be read at most a quarter of kMaxPixels (a header
// stating 65500 × 65500 pixels ahead of a few bytes of data would otherwise take a worker for
// seconds and a gigabyte). With `strict`, data that libjpeg has to warn about gives null.
// `memory` bounds what libjpeg holds for a picture of several scans (jpegOpen), and its scans
// are held to their bounds (jpegScansWithinBounds). What stopped a decoding short of a picture
// goes to `fault`, when given.
cairo_surface_t* decodeJpeg(const uint8_t* data, size_t size, Size target, bool strict,
                            DecodeOutcome* outcome, size_t memory, DecodeFault* fault = nullptr) {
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
                 reduced ? kMaxPixels / 4 : kMaxPixels)) {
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

struct JpegEncodeState {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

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

// The width and height in pixels that the header states, without decoding.
bool jpegHeaderSize(const uint8_t* data, size_t size, unsigned& width, unsigned& height) {
  JpegReader reader;
  if (!jpegOpen(reader, data, size, kOwnPictureBounds.jpegMemory)) return false;
  width = reader.cinfo.image_width;
  height = reader.cinfo.image_height;
  return true;
}

// ---- SVG (librsvg): user units and points are both taken as points ----
// The renderer reads the document's safe form (SafeSvg.h): no picture or document but the
// document itself (an embedded PNG that states 65535 × 65535 pixels would otherwise be decoded
// whole, whatever size the document has), and no pattern (its tile is a surface at the size
// the document gives it on screen). What it draws is held to kMaxPixels with every surface it
// may hold at once: the picture's size times the layers of the document.

struct SvgDocument {
  RsvgHandle* handle = nullptr;
  size_t layers = 1;
  SvgDocument() = default;
  SvgDocument(const SvgDocument&) = delete;
  SvgDocument& operator=(const SvgDocument&) = delete;
  ~SvgDocument() {
    if (handle) g_object_unref(handle);
  }
};

// SVG documents handed to openSvg in this process (Image::svgDocumentsOpened).
std::atomic<uint64_t> gSvgDocumentsOpened{0};

bool openSvg(const uint8_t* data, size_t size, SvgDocument& document) {
  gSvgDocumentsOpened.fetch_add(1, std::memory_order_relaxed);
  std::optional<SafeSvg> safe = safeSvg(data, size);
  if (!safe) return false;
  GError* error = nullptr;
  document.handle = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(safe->text.data()), safe->text.size(), &error);
  if (!document.handle) {
    if (error) g_error_free(error);
    return false;
  }
  document.layers = safe->layers;
  rsvg_handle_set_dpi(document.handle, 72);
  return true;
}

// The document's size in points: its intrinsic size, else its view box.
void svgSize(RsvgHandle* handle, double& w, double& h) {
  w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    gboolean hasViewBox = FALSE;
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox,
                                         &viewBox);
    if (hasViewBox) w = viewBox.width, h = viewBox.height;
  }
}

// The pixels of `points` at `scale`; 0 for a size that no picture of kMaxPixels reaches.
int svgPixels(double points, double scale) {
  const double pixels = std::ceil(points * scale - 1e-6);
  return pixels >= 1 && pixels <= double(kMaxPixels) ? static_cast<int>(pixels) : 0;
}

// Draws the open document into a surface of pw × ph pixels, its viewport `vw` × `vh` pixels
// from the top left; null past kMaxPixels with the document's layers.
cairo_surface_t* drawSvg(const SvgDocument& document, int pw, int ph, double vw, double vh) {
  if (pw == 0 || ph == 0 || size_t(pw) * size_t(ph) > kMaxPixels / document.layers)
    return nullptr;
  if (workersEnding()) return nullptr;  // the process ends: the drawing is not begun
  cairo_surface_t* surface = createSurface(pw, ph);
  if (!surface) return nullptr;
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, vw, vh};
  GError* error = nullptr;
  const bool drawn = rsvg_handle_render_document(document.handle, cr, &viewport, &error);
  cairo_destroy(cr);
  if (!drawn) {
    if (error) g_error_free(error);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

cairo_surface_t* decodeSvg(const uint8_t* data, size_t size, double scale) {
  SvgDocument document;
  if (!openSvg(data, size, document)) return nullptr;
  double w = 0, h = 0;
  svgSize(document.handle, w, h);
  return drawSvg(document, svgPixels(w, scale), svgPixels(h, scale), w * scale, h * scale);
}

enum class Format { Png, Jpeg, Svg, Unknown };

Format sniff(const uint8_t* d, size_t n) {
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
  std::string_view head(reinterpret_cast<const char*>(d), std::min<size_t>(n, 4096));
  if (head.find("<svg") != std::string_view::npos) return Format::Svg;
  return Format::Unknown;
}

std::shared_ptr<Image> decode(const uint8_t* data, size_t size, double scale, double svgScale) {
  if (!data || size == 0) return nullptr;
  switch (sniff(data, size)) {
    case Format::Png:
      return imageFromSurface(decodePng(data, size), scale);
    case Format::Jpeg:
      return imageFromSurface(
          decodeJpeg(data, size, {}, false, nullptr, kOwnPictureBounds.jpegMemory), scale);
    case Format::Svg:
      return imageFromSurface(decodeSvg(data, size, svgScale), svgScale);
    case Format::Unknown:
      break;
  }
  return nullptr;
}

// The size that covers (fill) or fits inside `box` with the aspect of `pixels`, never larger
// than `pixels`.
Size reducedSize(Size pixels, Size box, DownscaleMode mode) {
  const double kw = box.width / pixels.width, kh = box.height / pixels.height;
  double k = mode == DownscaleMode::AspectFill ? std::max(kw, kh) : std::min(kw, kh);
  if (!(k < 1)) return pixels;  // also a box of no size, or NaN
  return {std::max(1.0, std::round(pixels.width * k)), std::max(1.0, std::round(pixels.height * k))};
}

// The picture turned the way its EXIF orientation says (2 to 8; 1 or anything else leaves it as
// it is).
std::shared_ptr<Image> oriented(std::shared_ptr<Image> image, int orientation) {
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
// that decodes without fault. The thumbnail is held to the picture's bounds: one that states
// more pixels than they allow, or whose decoding passes libjpeg's memory or work bounds, fails
// the picture with `fault` (as does a stop at the end of the workers); one merely damaged
// leaves the picture to be decoded.
std::shared_ptr<Image> exifThumbnail(const uint8_t* data, const JpegHead& head, Size target,
                                     const DecodeBounds& bounds, DecodeFault& fault) {
  if (head.thumbnailLength == 0) return nullptr;
  const uint8_t* bytes = data + head.thumbnailOffset;
  unsigned tw = 0, th = 0;
  if (!jpegHeaderSize(bytes, head.thumbnailLength, tw, th) || tw == 0 || th == 0) return nullptr;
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

// The scaled-down picture from the EXIF thumbnail of the JPEG whose head is `head`; null when it
// has none that will do, with `fault` set when the thumbnail failed the picture's bounds
// (exifThumbnail).
std::shared_ptr<Image> scaledDownFromExif(const uint8_t* data, const JpegHead& head, Size box,
                                          DownscaleMode mode, const DecodeBounds& bounds,
                                          DecodeFault& fault) {
  const Size target =
      jpegTarget({double(head.width), double(head.height)}, head.orientation, box, mode);
  return oriented(exifThumbnail(data, head, target, bounds, fault), head.orientation);
}

// ---- PNG read row by row (libpng) and reduced by area averaging as it is read: the target's
// pixels and a row of the picture are held, never the whole raster (but for an interlaced PNG
// whose target's sums would take more). Errors come back through longjmp to the setjmp of the
// function that called into libpng, so those functions hold no C++ object with a destructor. --

// The bytes of a PNG being read. libpng reads its compressed rows a few kilobytes at a time, and
// once the last row is in it would inflate whatever compressed data follows (as much as the
// file holds: a PNG of 1 × 1 pixel whose data inflates to gigabytes takes a core for a
// minute): past that row, and once the workers end, no more is read.
struct PngSource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  // The last row that brings pixels (in its pass, for an interlaced PNG), and whether libpng
  // has made it (pngLastRowMade).
  int lastPass = 0;
  uint32_t lastRow = 0;
  bool lastRowMade = false;
  bool stopped = false;  // a read found the workers ending
};

// A test's hook before each read (render_detail::setPngReadHookForTesting).
std::atomic<bool> gPngReadHooked{false};
std::mutex gPngReadHookMutex;
std::function<void()> gPngReadHook;

void readPngBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->lastRowMade) png_error(png, "past the last row");
  if (gPngReadHooked.load(std::memory_order_acquire)) {
    std::function<void()> hook;
    {
      std::lock_guard lock(gPngReadHookMutex);
      hook = gPngReadHook;
    }
    if (hook) hook();
  }
  // The process ends (kit::endWorkersForExit): the decoding stops here, between two reads.
  if (workersEnding()) {
    source->stopped = true;
    png_error(png, "stopped");
  }
  if (source->size - source->pos < length) png_error(png, "cut short");
  std::memcpy(out, source->data + source->pos, length);
  source->pos += length;
  tDecodeWork.pngBytes += length;
}

// libpng's last step on a row before it hands it out (a user transform, which changes nothing):
// the last row that brings pixels is made once it comes here.
void pngLastRowMade(png_structp png, png_row_infop, png_bytep) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (png_get_current_pass_number(png) == source->lastPass &&
      png_get_current_row_number(png) == source->lastRow)
    source->lastRowMade = true;
}

[[noreturn]] void pngFailed(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void pngQuiet(png_structp, png_const_charp) {}

// The width and height that a PNG's header states.
bool pngHeaderSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
  // The signature, then the IHDR chunk: length, type, width and height (big-endian).
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  auto be32 = [](const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  width = be32(data + 16), height = be32(data + 20);
  return width > 0 && height > 0;
}

// One PNG being read, as 8-bit RGBA rows whatever its kind.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngSource source{};
  uint32_t width = 0, height = 0;
  bool interlaced = false;
  int passes = 1;
  int pass = 0;       // the pass and the row libpng is asked for (pngReadPasses)
  uint32_t row = 0;
  DecodeFault fault;

  PngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngQuiet);
    if (png) info = png_create_info_struct(png);
  }
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

// Reads the PNG's header and sets every kind of PNG to come as 8-bit RGBA; false when the data
// is no PNG that can be read so.
bool pngOpen(PngReader& r, const uint8_t* data, size_t size) {
  if (!r.png || !r.info) return false;
  if (setjmp(png_jmpbuf(r.png))) return false;
  r.source = PngSource{};
  r.source.data = data;
  r.source.size = size;
  png_set_read_fn(r.png, &r.source, readPngBytes);
  // Only the pixels are read: libpng would otherwise inflate and keep every text and profile
  // chunk (each up to 8 MB inflated, a thousand of them from a file of a few megabytes) until
  // the picture is done. Palettes and transparency (PLTE, tRNS) are all that is used; what
  // is ignored here is skipped unread.
  static constexpr png_byte kIgnoredChunks[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0"
      "tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                              int(sizeof kIgnoredChunks / 5));
  png_read_info(r.png, r.info);
  r.interlaced = png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE;
  // The last row that brings pixels: the picture's last, or that of the last of the seven
  // passes of an interlaced picture that has pixels (a small one has none in some).
  const uint32_t width = png_get_image_width(r.png, r.info);
  const uint32_t height = png_get_image_height(r.png, r.info);
  r.source.lastPass = 0;
  r.source.lastRow = height - 1;
  for (int pass = 6; r.interlaced && pass >= 0; --pass)
    if (PNG_PASS_COLS(width, pass) > 0 && PNG_PASS_ROWS(height, pass) > 0) {
      r.source.lastPass = pass;
      r.source.lastRow = PNG_ROW_FROM_PASS_ROW(PNG_PASS_ROWS(height, pass) - 1, pass);
      break;
    }
  png_set_read_user_transform_fn(r.png, pngLastRowMade);
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
  r.passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  r.width = png_get_image_width(r.png, r.info);
  r.height = png_get_image_height(r.png, r.info);
  return r.width > 0 && r.height > 0 && png_get_rowbytes(r.png, r.info) == size_t(r.width) * 4;
}

// A reading of rows that libpng left by an error: the end of the picture's data, which libpng
// reaches with a read past its last row (refused, see PngSource) once that row is out, or a
// fault (the data damaged or cut short, the workers ending).
bool pngDataEnded(PngReader& r) {
  if (r.source.stopped) r.fault.stopped = true;
  return r.source.lastRowMade && !r.source.stopped;
}

// Reads the rows of a PNG that is not interlaced into `reducer`, through `row`. Nothing is read
// past the last row (neither the rest of the data nor the chunks after it).
bool pngReadRows(PngReader& r, RowReducer& reducer, uint8_t* row) {
  if (setjmp(png_jmpbuf(r.png))) {
    if (!pngDataEnded(r)) return false;
    reducer.addRow(row, SourcePixels::Rgba8);  // the last row, which libpng had handed out
    return true;
  }
  for (uint32_t y = 0; y < r.height; ++y) {
    if (workersEnding()) {
      r.fault.stopped = true;
      return false;
    }
    png_read_row(r.png, row, nullptr);
    reducer.addRow(row, SourcePixels::Rgba8);
  }
  return true;
}

// Reads every pass of an interlaced PNG: each brings some pixels of every part of the picture.
// With `stride` 0, through the one row at `pixels`, which keeps what earlier passes left in it,
// into `reducer`, which takes the pixels of the current pass alone; else into whole rows of
// RGBA at `pixels`, `stride` bytes apart. Nothing is read past the last row with pixels.
bool pngReadPasses(PngReader& r, uint8_t* pixels, size_t stride, ScatterReducer* reducer) {
  // The row of the pass that libpng is asked for (kept in the reader, which longjmp leaves as
  // it was).
  const auto take = [&] {
    if (reducer && PNG_ROW_IN_INTERLACE_PASS(r.row, r.pass))
      reducer->addPixels(r.row, pixels + size_t(r.row) * stride, PNG_PASS_START_COL(r.pass),
                         1u << PNG_PASS_COL_SHIFT(r.pass), SourcePixels::Rgba8);
  };
  if (setjmp(png_jmpbuf(r.png))) {
    if (!pngDataEnded(r)) return false;
    take();
    return true;
  }
  for (r.pass = 0; r.pass < r.passes; ++r.pass) {
    for (r.row = 0; r.row < r.height; ++r.row) {
      if (workersEnding()) {
        r.fault.stopped = true;
        return false;
      }
      png_read_row(r.png, pixels + size_t(r.row) * stride, nullptr);
      take();
    }
  }
  return true;
}

// The PNG in `data` at `target` pixels (0 × 0, or a target as large: its own size), averaged
// over the area of the picture each pixel covers, in premultiplied colour. An interlaced PNG
// comes in passes over the whole picture: its target's sums are held while it is read (16 bytes
// a pixel), or, when they would take more than the picture's pixels, the picture is read whole
// first (into the target itself when it is the picture's own size).
cairo_surface_t* decodePngTo(const uint8_t* data, size_t size, Size target,
                             DecodeOutcome* outcome) {
  setOutcome(outcome, DecodeOutcome::NotAnImage);
  if (!data || size == 0) return nullptr;
  PngReader reader;
  if (!pngOpen(reader, data, size)) {
    if (reader.source.stopped) setOutcome(outcome, DecodeOutcome::Stopped);
    return nullptr;
  }
  const uint32_t w = reader.width, h = reader.height;
  uint32_t tw = w, th = h;
  if (target.width > 0 && target.height > 0)
    tw = std::min(w, uint32_t(target.width)), th = std::min(h, uint32_t(target.height));
  if (size_t(tw) * th > kMaxPixels) {
    setOutcome(outcome, DecodeOutcome::TooLarge);
    return nullptr;
  }
  if (workersEnding()) {
    setOutcome(outcome, DecodeOutcome::Stopped);
    return nullptr;
  }
  cairo_surface_t* surface = createSurface(int(tw), int(th));
  if (!surface) return nullptr;
  cairo_surface_flush(surface);
  uint8_t* pixels = cairo_image_surface_get_data(surface);
  const size_t stride = size_t(cairo_image_surface_get_stride(surface));
  bool read = false;
  if (!reader.interlaced) {
    std::vector<uint8_t> row(size_t(w) * 4);
    RowReducer reducer(w, h, tw, th, pixels, stride);
    read = pngReadRows(reader, reducer, row.data()) && reducer.complete();
  } else if (ScatterReducer::sumBytes(tw, th) <= size_t(w) * h * 4) {
    std::vector<uint8_t> row(size_t(w) * 4);
    ScatterReducer reducer(w, h, tw, th);
    read = pngReadPasses(reader, row.data(), 0, &reducer);
    if (read) reducer.finish(pixels, stride);
  } else if (tw == w && th == h) {
    // Read into the surface itself, then turned into its pixels in place, row by row.
    read = pngReadPasses(reader, pixels, stride, nullptr);
    for (uint32_t y = 0; read && y < h; ++y) {
      uint8_t* line = pixels + size_t(y) * stride;
      RowReducer copy(w, 1, w, 1, line, stride);
      copy.addRow(line, SourcePixels::Rgba8);
    }
  } else if (size_t(w) * h <= kMaxPixels) {
    std::vector<uint8_t> whole(size_t(w) * h * 4);
    read = pngReadPasses(reader, whole.data(), size_t(w) * 4, nullptr);
    RowReducer reducer(w, h, tw, th, pixels, stride);
    for (uint32_t y = 0; read && y < h; ++y)
      reducer.addRow(whole.data() + size_t(y) * w * 4, SourcePixels::Rgba8);
  } else {
    reader.fault.tooLarge = true;
  }
  if (!read) {
    cairo_surface_destroy(surface);
    setOutcome(outcome, failureOf(reader.fault));
    return nullptr;
  }
  cairo_surface_mark_dirty(surface);
  setOutcome(outcome, DecodeOutcome::Decoded);
  return surface;
}

// Pixels a point of an SVG document has before scaled-down decoding reduces it.
constexpr double kSvgScale = 2;

// Scaled-down decoding (Image::fromDataScaledDown, Image::decodeRaster). With `exif` false, a
// JPEG's EXIF thumbnail is not looked at (it was, and would not do); with `svg` false, an SVG
// document is no image and never reaches the SVG renderer. A JPEG and the EXIF thumbnail in it
// are held to `bounds` (the caller checks the picture's own stated pixels).
std::shared_ptr<Image> decodeScaledDown(const uint8_t* data, size_t size, Size box,
                                        DownscaleMode mode, bool exif, bool svg,
                                        DecodeOutcome* outcome, const DecodeBounds& bounds) {
  setOutcome(outcome, DecodeOutcome::NotAnImage);
  if (!data || size == 0) return nullptr;
  switch (sniff(data, size)) {
    case Format::Png: {
      uint32_t w = 0, h = 0;
      if (!pngHeaderSize(data, size, w, h)) return nullptr;
      const Size target = reducedSize({double(w), double(h)}, box, mode);
      return imageFromSurface(decodePngTo(data, size, target, outcome), 1);
    }
    case Format::Jpeg: {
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
      unsigned w = 0, h = 0;
      if (!jpegHeaderSize(data, size, w, h) || w == 0 || h == 0) return nullptr;
      const int orientation = head ? head->orientation : 1;
      const Size target = jpegTarget({double(w), double(h)}, orientation, box, mode);
      return oriented(
          imageFromSurface(decodeJpeg(data, size, target, false, outcome, bounds.jpegMemory), 1),
          orientation);
    }
    case Format::Svg: {
      if (!svg) return nullptr;
      // Drawn at the reduced size itself: a document that states thousands of points costs no
      // more than its box.
      SvgDocument document;
      if (!openSvg(data, size, document)) return nullptr;
      double w = 0, h = 0;
      svgSize(document.handle, w, h);
      const int pw = svgPixels(w, kSvgScale), ph = svgPixels(h, kSvgScale);
      if (pw == 0 || ph == 0) return nullptr;
      const Size target = reducedSize({double(pw), double(ph)}, box, mode);
      auto image = imageFromSurface(drawSvg(document, int(target.width), int(target.height),
                                            target.width == pw ? w * kSvgScale : target.width,
                                            target.height == ph ? h * kSvgScale : target.height),
                                    1);
      setOutcome(outcome, image ? DecodeOutcome::Decoded
                                : workersEnding() ? DecodeOutcome::Stopped
                                                  : DecodeOutcome::NotAnImage);
      return image;
    }
    case Format::Unknown:
      break;
  }
  return nullptr;
}

std::string resourcesDir() {
  const char* env = std::getenv("VRV_RESOURCES");
  return env && *env ? env : VRV_RESOURCES_DIR;
}

// ---- Raster copies of SVG images (Image::writeRasterCopy) ----
// A 32-byte header, then the premultiplied ARGB32 rows without padding.
constexpr char kRasterMagic[8] = {'V', 'R', 'V', 'A', 'R', 'G', 'B', '1'};
struct RasterHeader {
  char magic[8];
  uint64_t sourceHash;  // FNV-1a of the SVG's bytes
  uint32_t width, height;
  uint32_t scaleHundredths;
  uint32_t reserved;
};
static_assert(sizeof(RasterHeader) == 32);

uint64_t fnv1a(const uint8_t* data, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// The build's copies, or $VRV_RASTER_IMAGES when set (empty: none).
std::string rasterPathOf(const std::string& svgFile) {
  const char* env = std::getenv("VRV_RASTER_IMAGES");
  const std::string dir = env ? env : VRV_RASTER_DIR;
  return dir.empty() ? std::string() : dir + "/" + svgFile + ".argb";
}

// The copy at `path` when it was made from `svg` at `scale`; null otherwise (no copy, another
// source, a short or foreign file).
std::shared_ptr<Image> readRasterCopy(const std::string& path, const std::vector<uint8_t>& svg,
                                      double scale) {
  if (path.empty()) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::shared_ptr<Image> image;
  RasterHeader header{};
  if (::read(fd, &header, sizeof header) == ssize_t(sizeof header) &&
      std::memcmp(header.magic, kRasterMagic, sizeof kRasterMagic) == 0 &&
      header.sourceHash == fnv1a(svg.data(), svg.size()) &&
      header.scaleHundredths == uint32_t(std::lround(scale * 100)) && header.width > 0 &&
      header.height > 0 && header.width <= 16384 && header.height <= 16384) {
    cairo_surface_t* surface = createSurface(int(header.width), int(header.height));
    if (surface) {
      cairo_surface_flush(surface);
      uint8_t* data = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      const size_t row = size_t(header.width) * 4;
      bool complete = true;
      for (uint32_t y = 0; y < header.height && complete; ++y)
        complete = ::read(fd, data + size_t(y) * size_t(stride), row) == ssize_t(row);
      uint8_t extra;
      complete = complete && ::read(fd, &extra, 1) == 0;
      if (complete) {
        cairo_surface_mark_dirty(surface);
        image = imageFromSurface(surface, scale);
      } else {
        cairo_surface_destroy(surface);
      }
    }
  }
  ::close(fd);
  return image;
}

std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<std::string, std::shared_ptr<Image>>& cache() {
  static std::unordered_map<std::string, std::shared_ptr<Image>> c;
  return c;
}

// A bundle name is a file name, or names of the bundle's folders and a file name joined by "/"
// ("gameBluerImage/1.jpg"): nothing that leaves the images folder or that the system would cut
// short (a zero byte).
bool isBundleName(std::string_view name) {
  for (;;) {
    const size_t slash = name.find('/');
    if (!FileManager::isPlainName(name.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

// Names (or files) whose lookup went wrong in a way worth telling, each told once. Bounded, so
// that a server sending ever new bad names cannot grow it without end.
constexpr size_t kMaxToldNames = 256;

std::unordered_set<std::string>& toldNames() {
  static std::unordered_set<std::string> told;
  return told;
}

bool firstTellingOf(const std::string& key) {
  std::lock_guard lock(cacheMutex());
  auto& told = toldNames();
  if (told.size() >= kMaxToldNames || told.count(key)) return false;
  told.insert(key);
  return true;
}

// The name as a log can show it: printable ASCII kept, other bytes as \xNN, cut at 80.
std::string loggable(std::string_view name) {
  std::string out;
  for (unsigned char c : name.substr(0, 80)) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (name.size() > 80) out += "...";
  return out;
}

bool endsWithNoCase(const std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i])
      return false;
  return true;
}

}  // namespace

Image::Image(std::shared_ptr<Surface> surface, int pixelWidth, int pixelHeight, double scale)
    : surface_(std::move(surface)),
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      scale_(scale > 0 ? scale : 1) {}

std::shared_ptr<Image> Image::named(const std::string& name) {
  if (name.empty()) return nullptr;
  if (!isBundleName(name)) {
    if (firstTellingOf(name))
      log(LogLevel::Warn, "image name \"%s\" is not a bundle name: no image", loggable(name).c_str());
    return nullptr;
  }
  const std::string dir = resourcesDir() + "/images/";
  const std::string key = dir + name;
  {
    std::lock_guard lock(cacheMutex());
    if (auto it = cache().find(key); it != cache().end()) return it->second;
  }
  std::string base = name, ext;
  for (std::string_view e : {".png", ".jpg", ".jpeg", ".svg"}) {
    if (endsWithNoCase(name, e)) {
      base = name.substr(0, name.size() - e.size());
      ext = std::string(e.substr(1));
      break;
    }
  }
  // A name that already says "@2x" or "@3x" gives its own scale.
  double ownScale = endsWithNoCase(base, "@2x") ? 2 : endsWithNoCase(base, "@3x") ? 3 : 1;
  struct Candidate {
    std::string file;
    double scale;
  };
  std::vector<Candidate> candidates;
  if (ext.empty() || ext == "png") {
    if (ownScale == 1) {
      candidates.push_back({base + "@2x.png", 2});
      candidates.push_back({base + "@3x.png", 3});
    }
    candidates.push_back({base + ".png", ownScale});
  }
  if (ext.empty() || ext == "jpg") candidates.push_back({base + ".jpg", ownScale});
  if (ext == "jpeg") candidates.push_back({base + ".jpeg", ownScale});
  if (ext.empty() || ext == "svg") candidates.push_back({base + ".svg", 2});

  bool unreadable = false;  // a file is there but could not be read, which was told instead
  for (auto& c : candidates) {
    Error error;
    std::optional<FileManager::Bytes> read = FileManager::readFile(dir + c.file, &error);
    if (!read) {
      // Most candidates are simply not there; a file that is there but cannot be read is told.
      if (error.code != ENOENT && error.code != ENOTDIR) {
        unreadable = true;
        if (firstTellingOf(dir + c.file))
          log(LogLevel::Warn, "image \"%s\": %s", loggable(name).c_str(), error.message.c_str());
      }
      continue;
    }
    const FileManager::Bytes& bytes = *read;
    std::shared_ptr<Image> decoded;
    if (endsWithNoCase(c.file, ".svg")) decoded = readRasterCopy(rasterPathOf(c.file), bytes, c.scale);
    if (!decoded) decoded = decode(bytes.data(), bytes.size(), c.scale, c.scale);
    if (!decoded) continue;
    decoded->name_ = name;
    std::lock_guard lock(cacheMutex());
    auto [it, inserted] = cache().emplace(key, decoded);
    return it->second;  // another thread may have decoded it first; keep one copy
  }
  // A picture the code asks for by name and the bundle lacks draws as nothing, which is easy to
  // miss on screen: say so, once per name.
  if (!unreadable && firstTellingOf(key))
    log(LogLevel::Warn, "%s \"%s\" in %s", kMissingImageMessage, loggable(name).c_str(), dir.c_str());
  return nullptr;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale) {
  std::optional<FileManager::Bytes> bytes = FileManager::readFile(path);
  if (!bytes) return nullptr;
  return fromData(*bytes, scale);
}

std::shared_ptr<Image> Image::fromDataScaledDown(const std::vector<uint8_t>& bytes, Size box,
                                                 DownscaleMode mode) {
  return decodeScaledDown(bytes.data(), bytes.size(), box, mode, true, true, nullptr,
                          kOwnPictureBounds);
}

std::optional<Size> Image::rasterPixelSize(const uint8_t* data, size_t size) {
  if (!data) return std::nullopt;
  switch (sniff(data, size)) {
    case Format::Png: {
      uint32_t w = 0, h = 0;
      if (!pngHeaderSize(data, size, w, h)) return std::nullopt;
      return Size{double(w), double(h)};
    }
    case Format::Jpeg: {
      unsigned w = 0, h = 0;
      if (!jpegHeaderSize(data, size, w, h) || w == 0 || h == 0) return std::nullopt;
      return Size{double(w), double(h)};
    }
    case Format::Svg:
    case Format::Unknown:
      break;
  }
  return std::nullopt;
}

namespace {

// A box of no size asks for the whole picture.
Size wholeIfEmpty(Size box) {
  return box.width > 0 && box.height > 0 ? box : Size{INFINITY, INFINITY};
}

// Image::decodeRaster, with the EXIF thumbnail looked at or not (`exif`), the picture and its
// parts held to `bounds`.
DecodedPicture decodeRasterBytes(const uint8_t* data, size_t size, Size box, DownscaleMode mode,
                                 const DecodeBounds& bounds, bool exif) {
  DecodedPicture picture;
  if (workersEnding()) {
    picture.outcome = DecodeOutcome::Stopped;
    return picture;
  }
  const std::optional<Size> full = Image::rasterPixelSize(data, size);
  if (!full) return picture;
  picture.full = *full;
  if (full->width * full->height > bounds.maxPixels) {
    picture.outcome = DecodeOutcome::TooLarge;
    return picture;
  }
  picture.image = decodeScaledDown(data, size, wholeIfEmpty(box), mode, exif, false,
                                   &picture.outcome, bounds);
  if (!picture.image && picture.outcome == DecodeOutcome::Decoded)
    picture.outcome = DecodeOutcome::NotAnImage;  // no memory for the image, or its turned copy
  if (picture.outcome != DecodeOutcome::Decoded) picture.image = nullptr;
  return picture;
}

}  // namespace

DecodedPicture Image::decodeRaster(const uint8_t* data, size_t size, Size box,
                                   DownscaleMode mode, double maxPixels) {
  return decodeRasterBytes(data, size, box, mode, {maxPixels, jpegMemoryFor(maxPixels)}, true);
}

DecodedPicture Image::decodeRasterFile(const std::string& path, Size box, DownscaleMode mode,
                                       const LocalPictureBounds& bounds) {
  DecodedPicture picture;
  if (workersEnding()) {
    picture.outcome = DecodeOutcome::Stopped;
    return picture;
  }
  // A file that says it is longer is not read; one put in its place since is held to the bound
  // by the reads themselves.
  const std::optional<uint64_t> length = FileManager::sizeOfItem(path);
  if (!length || *length > bounds.maxBytes) return picture;
  // A bound of 0 takes no JPEG of several scans rather than any.
  const DecodeBounds decodeBounds{bounds.maxPixels, std::max<size_t>(bounds.maxJpegMemory, 1)};
  // The EXIF block (at most 64 KB) and the tables before the frame header: a photo whose
  // thumbnail will do is read no further.
  constexpr size_t kHeadBytes = 128 * 1024;
  bool exif = true;
  if (*length > kHeadBytes) {
    const std::optional<FileManager::Bytes> head = FileManager::readFileHead(path, kHeadBytes);
    if (!head) return picture;
    if (sniff(head->data(), head->size()) == Format::Jpeg)
      if (const std::optional<JpegHead> jpeg = readJpegHead(head->data(), head->size());
          jpeg && jpeg->width > 0 && jpeg->height > 0) {
        exif = false;
        picture.full = {double(jpeg->width), double(jpeg->height)};
        if (picture.full.width * picture.full.height > bounds.maxPixels) {
          picture.outcome = DecodeOutcome::TooLarge;
          return picture;
        }
        DecodeFault fault;
        if (auto image = scaledDownFromExif(head->data(), *jpeg, wholeIfEmpty(box), mode,
                                            decodeBounds, fault)) {
          picture.image = std::move(image);
          picture.outcome = DecodeOutcome::Decoded;
          return picture;
        }
        if (fault.bounded()) {
          picture.outcome = failureOf(fault);
          return picture;
        }
      }
  }
  const std::optional<FileManager::Bytes> bytes =
      FileManager::readBoundedFile(path, bounds.maxBytes);
  if (!bytes) return DecodedPicture{};
  return decodeRasterBytes(bytes->data(), bytes->size(), box, mode, decodeBounds, exif);
}

uint64_t Image::svgDocumentsOpened() {
  return gSvgDocumentsOpened.load(std::memory_order_relaxed);
}

std::shared_ptr<Image> Image::withContentsOfFile(const std::string& path) {
  std::string stem = path.substr(path.find_last_of('/') + 1);
  if (auto dot = stem.find_last_of('.'); dot != std::string::npos) stem.resize(dot);
  const double scale = endsWithNoCase(stem, "@2x") ? 2 : endsWithNoCase(stem, "@3x") ? 3 : 1;
  return fromFile(path, scale);
}

std::shared_ptr<Image> Image::fromData(const std::vector<uint8_t>& bytes, double scale) {
  // Vector images are rasterised sharp enough for the 2x screen at least.
  return decode(bytes.data(), bytes.size(), scale, std::max(scale, 2.0));
}

std::optional<Size> Image::pixelSizeOfData(const std::vector<uint8_t>& bytes, double scale) {
  const uint8_t* d = bytes.data();
  const size_t n = bytes.size();
  switch (sniff(d, n)) {
    case Format::Png:
    case Format::Jpeg:
      return rasterPixelSize(d, n);
    case Format::Svg: {
      SvgDocument document;
      if (!openSvg(d, n, document)) return std::nullopt;
      double w = 0, h = 0;
      svgSize(document.handle, w, h);
      const double svgScale = std::max(scale, 2.0);
      const int pw = svgPixels(w, svgScale), ph = svgPixels(h, svgScale);
      if (pw == 0 || ph == 0) return std::nullopt;
      return Size{double(pw), double(ph)};
    }
    case Format::Unknown:
      break;
  }
  return std::nullopt;
}

std::shared_ptr<Image> Image::filled(Size points, const Color& color, double scale) {
  auto ctx = GraphicsContext::bitmap(points, scale);
  ctx->fillRect({{0, 0}, points}, color);
  return ctx->makeImage();
}

namespace {

// An image of `height` rows of `width` 32-bit pixels, `stride` bytes apart, each row copied by
// `copyRow(to, from, width)`: the one pass over the pixels.
template <class CopyRow>
std::shared_ptr<Image> imageFromRows(int width, int height, const uint8_t* pixels, int stride, double scale,
                                     CopyRow copyRow) {
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return nullptr;
  cairo_surface_t* s = createSurfaceToFill(width, height);
  if (!s) return nullptr;
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int dstStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y)
    copyRow(dst + size_t(y) * size_t(dstStride), pixels + size_t(y) * size_t(stride), size_t(width));
  cairo_surface_mark_dirty(s);
  return imageFromSurface(s, scale);
}

}  // namespace

std::shared_ptr<Image> Image::fromPixels(int width, int height, const uint8_t* argb, int stride,
                                         double scale) {
  return imageFromRows(width, height, argb, stride, scale, [](uint8_t* to, const uint8_t* from, size_t n) {
    std::memcpy(to, from, n * 4);
  });
}

std::shared_ptr<Image> Image::fromOpaquePixels(int width, int height, const uint8_t* xrgb, int stride,
                                               double scale) {
  return imageFromRows(width, height, xrgb, stride, scale, [](uint8_t* to, const uint8_t* from, size_t n) {
    for (size_t x = 0; x < n; ++x) {
      uint32_t pixel;  // the rows need not be aligned for 32-bit reads
      std::memcpy(&pixel, from + x * 4, 4);
      pixel |= 0xff000000u;
      std::memcpy(to + x * 4, &pixel, 4);
    }
  });
}

void Image::clearCache() {
  std::lock_guard lock(cacheMutex());
  cache().clear();
  toldNames().clear();
}

std::shared_ptr<Image> Image::resizable(const EdgeInsets& capInsets, ImageResizingMode mode) const {
  auto copy = std::make_shared<Image>(*this);
  copy->capInsets_ = capInsets;
  copy->resizingMode_ = mode;
  return copy;
}

std::shared_ptr<Image> Image::stretchable(int leftCapWidth, int topCapHeight) const {
  // The middle column and row (one point) stretch; a zero cap stretches the whole axis.
  Size s = size();
  EdgeInsets caps;
  caps.left = std::max(0, leftCapWidth);
  caps.top = std::max(0, topCapHeight);
  caps.right = caps.left > 0 ? std::max(0.0, s.width - caps.left - 1) : 0;
  caps.bottom = caps.top > 0 ? std::max(0.0, s.height - caps.top - 1) : 0;
  return resizable(caps, ImageResizingMode::Stretch);
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
  auto copy = std::make_shared<Image>(*this);
  copy->renderingMode_ = mode;
  return copy;
}

std::shared_ptr<Image> Image::scaledTo(Size points) const {
  if (points.width <= 0 || points.height <= 0) return nullptr;
  auto ctx = GraphicsContext::bitmap(points, scale_);
  ctx->drawImage(*this, {{0, 0}, points});
  auto out = ctx->makeImage();
  if (out) out->renderingMode_ = renderingMode_;
  return out;
}

std::shared_ptr<Image> Image::cropped(const Rect& pixelRect) const {
  Rect r = pixelRect.standardized().intersection({0, 0, double(pixelWidth_), double(pixelHeight_)});
  int x0 = static_cast<int>(std::floor(r.minX())), y0 = static_cast<int>(std::floor(r.minY()));
  int x1 = static_cast<int>(std::ceil(r.maxX())), y1 = static_cast<int>(std::ceil(r.maxY()));
  if (x1 <= x0 || y1 <= y0 || !surface_) return nullptr;
  cairo_surface_t* s = createSurface(x1 - x0, y1 - y0);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_set_source_surface(cr, surface_->surface, -x0, -y0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto out = imageFromSurface(s, scale_);
  if (out) out->renderingMode_ = renderingMode_;
  return out;
}

Color Image::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return Color::clear();
  const unsigned char* data = cairo_image_surface_get_data(surface_->surface);
  int stride = cairo_image_surface_get_stride(surface_->surface);
  uint32_t p = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
  unsigned a = p >> 24;
  if (a == 0) return Color::clear();
  auto un = [&](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a) / 255.0; };
  return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), a / 255.0};
}

std::vector<uint8_t> Image::pngData() const {
  std::vector<uint8_t> out;
  if (!surface_) return out;
  if (cairo_surface_write_to_png_stream(surface_->surface, appendBytes, &out) !=
      CAIRO_STATUS_SUCCESS)
    out.clear();
  return out;
}

std::vector<uint8_t> Image::jpegData(double quality) const {
  std::vector<uint8_t> out;
  if (!surface_) return out;
  int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  if (!encodeJpeg(surface_->surface, std::max(1, q), out)) out.clear();
  return out;
}

bool Image::writePNG(const std::string& path, Error* error) const {
  std::vector<uint8_t> data = pngData();
  if (data.empty()) {
    if (error) *error = Error{kFileErrorDomain, EINVAL, "no picture to write", {}};
    return false;
  }
  return FileManager::writeUserFile(
      path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 0644,
      error);
}

std::string Image::rasterCopyPath(const std::string& svgFile) {
  return rasterPathOf(svgFile);
}

bool Image::writeRasterCopy(const std::vector<uint8_t>& svg, const std::string& path) {
  constexpr double kScale = 2;  // as named() rasterises SVG images
  if (sniff(svg.data(), svg.size()) != Format::Svg) return false;
  auto image = decode(svg.data(), svg.size(), kScale, kScale);
  if (!image || !image->surface()) return false;
  cairo_surface_t* surface = image->surface()->surface;
  cairo_surface_flush(surface);
  RasterHeader header{};
  std::memcpy(header.magic, kRasterMagic, sizeof kRasterMagic);
  header.sourceHash = fnv1a(svg.data(), svg.size());
  header.width = uint32_t(image->pixelWidth());
  header.height = uint32_t(image->pixelHeight());
  header.scaleHundredths = uint32_t(std::lround(kScale * 100));
  const size_t row = size_t(header.width) * 4;
  std::vector<uint8_t> out(sizeof header + row * header.height);
  std::memcpy(out.data(), &header, sizeof header);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (uint32_t y = 0; y < header.height; ++y)
    std::memcpy(out.data() + sizeof header + row * y, data + size_t(y) * size_t(stride), row);
  return FileManager::writeFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

namespace render_detail {

DecodeWork decodeWorkOnThisThread() {
  return tDecodeWork;
}

void setPngReadHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(gPngReadHookMutex);
  gPngReadHooked.store(bool(hook), std::memory_order_release);
  gPngReadHook = std::move(hook);
}

}  // namespace render_detail

}  // namespace kit
