// PNG pictures: read row by row (libpng) and reduced by area averaging as they are read, so that
// the target's pixels and a row of the picture are held, never the whole raster (but for an
// interlaced PNG whose target's sums would take more); written through Cairo. Errors come back
// through longjmp to the setjmp of the function that called into libpng, so those functions hold
// no C++ object with a destructor.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <png.h>

#include "kit/core/Dispatch.h"
#include "kit/render/ImageFormats.h"
#include "kit/render/ImageReduce.h"
#include "kit/render/RenderInternal.h"

namespace kit::render_detail {

namespace {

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

// A test's hook before each read (setPngReadHookForTesting).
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
  decodeWorkCounters().pngBytes += length;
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

cairo_status_t appendPngBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<Size> pngHeaderSize(const uint8_t* data, size_t size) {
  // The signature, then the IHDR chunk: length, type, width and height (big-endian).
  if (!data || size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
  auto be32 = [](const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  const uint32_t width = be32(data + 16), height = be32(data + 20);
  if (width == 0 || height == 0) return std::nullopt;
  return Size{double(width), double(height)};
}

cairo_surface_t* decodePng(const uint8_t* data, size_t size, Size target, DecodeOutcome* outcome) {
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

std::shared_ptr<Image> pngScaledDown(const uint8_t* data, size_t size, Size box,
                                     DownscaleMode mode, DecodeOutcome* outcome) {
  setOutcome(outcome, DecodeOutcome::NotAnImage);
  const std::optional<Size> full = pngHeaderSize(data, size);
  if (!full) return nullptr;
  return imageFromSurface(decodePng(data, size, reducedSize(*full, box, mode), outcome), 1);
}

bool encodePng(cairo_surface_t* surface, std::vector<uint8_t>& out) {
  return cairo_surface_write_to_png_stream(surface, appendPngBytes, &out) == CAIRO_STATUS_SUCCESS;
}

void setPngReadHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(gPngReadHookMutex);
  gPngReadHooked.store(bool(hook), std::memory_order_release);
  gPngReadHook = std::move(hook);
}

}  // namespace kit::render_detail
