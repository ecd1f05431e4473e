#include "kit/web/PageFrames.h"

#include <algorithm>

#include "kit/render/Image.h"
#include "kit/web/WebTypes.h"

namespace kit {

namespace {

// How long a picture waits for the main side's acknowledgement (its display tick) before the
// engine side gives it.
constexpr double kAcknowledgementWait = 0.1;

// What each row of a 32-bit buffer shows. With `alpha`, a pixel whose alpha is 0 is one the
// engine has not painted; without, the alpha byte is undefined and left out.
PictureRows rowsOfPixels(const uint8_t* data, int width, int height, int stride, bool alpha) {
  PictureRows rows(size_t(std::max(height, 0)), kMixedRow);
  const uint32_t mask = alpha ? 0xffffffffu : 0x00ffffffu;
  for (int y = 0; y < height && width > 0; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    const uint32_t first = row[0] & mask;
    int x = 1;
    while (x < width && (row[x] & mask) == first) ++x;
    if (x < width) continue;
    rows[size_t(y)] = alpha && (first >> 24) == 0 ? kEmptyRow : (first & 0x00ffffffu);
  }
  return rows;
}

}  // namespace

bool rowsShowNothing(const PictureRows& rows, size_t first, size_t last) {
  last = std::min(last, rows.size());
  uint32_t colour = kEmptyRow;
  for (size_t y = first; y < last; ++y) {
    if (rows[y] == kEmptyRow) continue;
    if (rows[y] == kMixedRow || (colour != kEmptyRow && rows[y] != colour)) return false;
    colour = rows[y];
  }
  return true;
}

PageFrames::Picture PageFrames::copy(const Pixels& p) {
  Picture picture;
  auto rows = std::make_shared<const PictureRows>(rowsOfPixels(p.data, p.width, p.height, p.stride, !p.opaque));
  picture.blank = rowsShowNothing(*rows, 0, rows->size());
  picture.rows = std::move(rows);
  // A buffer without alpha is an opaque page: one copy either way.
  picture.image = p.opaque ? Image::fromOpaquePixels(p.width, p.height, p.data, p.stride, kWebRenderScale)
                           : Image::fromPixels(p.width, p.height, p.data, p.stride, kWebRenderScale);
  return picture;
}

std::optional<WebBand::MarkCells> PageFrames::bottomCells(const Pixels& p, int cell) {
  constexpr auto count = int(WebBand::kMarkCells);
  if (!p.data || cell <= 0 || p.height < cell || p.width / count < cell) return std::nullopt;
  const auto* row = reinterpret_cast<const uint32_t*>(p.data + size_t(p.height - 1 - cell / 2) * size_t(p.stride));
  WebBand::MarkCells cells{};
  for (int i = 0; i < count; ++i) {
    const uint32_t pixel = row[i * cell + cell / 2];
    if (!p.opaque && (pixel >> 24) != 0xff) return std::nullopt;
    cells[size_t(i)] = pixel & 0x00ffffffu;
  }
  return cells;
}

bool PageFrames::Box::put(Picture picture) {
  std::lock_guard lock(mutex_);
  picture_ = std::move(picture);
  return !std::exchange(sentFor_, true);
}

PageFrames::Picture PageFrames::Box::take() {
  std::lock_guard lock(mutex_);
  sentFor_ = false;
  return std::exchange(picture_, {});
}

void PageFrames::awaitShown() {
  due_ = true;
  if (!late_.isArmed()) late_.after(kAcknowledgementWait, [this] { shown(); });
}

void PageFrames::shown() {
  if (!std::exchange(due_, false)) return;
  late_.cancel();
  complete_();
}

}  // namespace kit
