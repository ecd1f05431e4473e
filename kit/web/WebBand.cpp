#include "kit/web/WebBand.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/web/WebTypes.h"

namespace kit {

namespace {

// The height in pixels of the frames of an engine's view `points` high (its size is given in whole
// points).
int pixels(double points) { return int(std::max(1.0, std::round(points)) * kWebRenderScale); }

double channel(uint32_t colour, int shift) { return double((colour >> shift) & 0xff); }

// The marker's luminance (0..255) of a colour.
double luminance(uint32_t colour) {
  return 0.299 * double((colour >> 16) & 0xff) + 0.587 * double((colour >> 8) & 0xff) + 0.114 * double(colour & 0xff);
}
// How far apart the references are to be, at least (a root's opacity of 0.2 still reads).
constexpr double kReferenceSpan = 40;
// How near its reference a bit is to be, at least, as a share of the references' span: a bit's
// cell shows what its reference does, but for a rendering's small errors or a slight blur.
constexpr double kBitNear = 0.3;

}  // namespace

WebBand::MarkCells WebBand::markColours(uint64_t move) {
  const auto code = uint32_t(move % kMarks);
  MarkCells cells{};
  cells[0] = 0x000000;
  cells[1] = 0xffffff;
  for (int i = 0; i < kMarkBits; ++i) {
    const bool bit = (code >> i) & 1;
    cells[size_t(2 + i)] = bit ? 0xffffff : 0x000000;
    cells[size_t(2 + kMarkBits + i)] = bit ? 0x000000 : 0xffffff;
  }
  return cells;
}

std::optional<uint32_t> WebBand::markOf(const MarkCells& cells) {
  const double black = luminance(cells[0]);
  const double span = luminance(cells[1]) - black;
  if (std::abs(span) < kReferenceSpan) return std::nullopt;
  // A bit's cell is of its reference's colour too, channel by channel (a colour change of the root
  // changes both alike), within the same share of the references' widest span in a channel.
  double channelSpan = 0;
  for (int shift : {0, 8, 16})
    channelSpan = std::max(channelSpan, std::abs(channel(cells[1], shift) - channel(cells[0], shift)));
  const auto bit = [&](size_t i) -> std::optional<bool> {
    const double at = (luminance(cells[i]) - black) / span;  // 0 at the black reference, 1 at the white
    bool value = false;
    if (std::abs(at - 1) <= kBitNear)
      value = true;
    else if (std::abs(at) > kBitNear)
      return std::nullopt;
    const uint32_t reference = cells[value ? 1 : 0];
    for (int shift : {0, 8, 16})
      if (std::abs(channel(cells[i], shift) - channel(reference, shift)) > kBitNear * channelSpan) return std::nullopt;
    return value;
  };
  uint32_t code = 0;
  for (int i = 0; i < kMarkBits; ++i) {
    const std::optional<bool> b = bit(size_t(2 + i));
    const std::optional<bool> complement = bit(size_t(2 + kMarkBits + i));
    if (!b || !complement || *b == *complement) return std::nullopt;
    code |= uint32_t(*b) << i;
  }
  return code;
}

int WebBand::stripRows(int pixelHeight) const {
  if (!banded()) return 0;
  const int rows = pixels(kMarkStrip);
  return pixelHeight > rows ? rows : 0;
}

bool WebBand::banded() const { return bandHeight_ > 0 && viewHeight_ > std::max(bandHeight_, wholeHeight_); }

double WebBand::wantedHeight() const {
  if (banded()) return bandHeight_ + kMarkStrip;
  if (leaving_) return engineHeight_;  // until the document is back at its top
  return viewHeight_;
}

double WebBand::engineHeight() const { return wantedHeight(); }

void WebBand::opened() {
  open_ = true;
  engineHeight_ = wantedHeight();
}

void WebBand::fit() {
  if (!open_) return;
  const double height = wantedHeight();
  if (height == engineHeight_) return;
  engineHeight_ = height;
  engine_.resize(height);
}

void WebBand::setView(double viewHeight, double bandHeight, double wholeHeight) {
  const bool was = banded();
  viewHeight_ = viewHeight;
  bandHeight_ = bandHeight;
  wholeHeight_ = wholeHeight;
  if (!open_) return;
  if (moving_ && was != banded()) {
    // The move under way is one of the other kind of view (to a band, or to the top of a view no
    // longer banded): it is asked anew, and the page's word on it forgotten.
    moving_ = false;
    phase_ = Phase::Scrolling;
    inputMove_ = false;
    if (banded()) leaving_ = false;
  } else if (moving_ && !banded() && phase_ == Phase::Drawing) {
    // The page has drawn the top of a view no longer banded: the frames of a height given after
    // its word show it, unless frames of that height may have been drawn before it.
    if (pixels(wantedHeight()) == stale_) {
      endMove(found_);
      fit();
      return;
    }
    fit();
    awaited_ = pixels(engineHeight_);
    return;
  }
  // A frame held for a move is of the height the engine's view had.
  if (wantedHeight() != engineHeight_) frameHeld_ = false;
  // (The document is moved before the engine's view is resized: a view no longer banded keeps the
  // band's height until its document is back at its top.)
  move();
  fit();
}

void WebBand::want(double top) {
  wanted_ = std::max(0.0, top);
  move();
}

void WebBand::documentGrew() { move(true); }

void WebBand::zoomChanged() {
  asked_ = -1;  // the band's top in the document is another at the new zoom
  move();
}

void WebBand::move(bool again) {
  if (!open_ || moving_) return;
  double target = 0;
  if (!banded()) {
    // A view no longer banded shows the document from its top, as the page scrolls it (and one
    // banded again from its top, until the main side asks for another band: as it forgets it too).
    wanted_ = 0;
    if (!pinned_) return;
    leaving_ = true;
  } else {
    target = wanted_;
    if (target == asked_ && pinned_ && !(again && top_ != target)) return;
  }
  ask(target);
}

void WebBand::ask(double target) {
  asked_ = target;
  pinned_ = banded();
  moving_ = true;
  phase_ = Phase::Scrolling;
  frameHeld_ = false;
  engine_.scrollTo(++id_, target, pinned_);
  engine_.wait(kMoveLimit);
}

bool WebBand::moved(uint64_t move, std::optional<double> top, uint32_t background) {
  if (!moving_ || move != id_ || phase_ != Phase::Scrolling) return false;
  if (!top) {  // its script did not run: nothing moved
    leaving_ = false;
    endMove(std::nullopt);
    fit();
    return false;
  }
  background_ = background;
  if (banded()) {
    // On whole pixels of the frames, where the engine draws it; its frames are known by their
    // marker.
    found_ = std::round(*top * kWebRenderScale) / kWebRenderScale;
    phase_ = Phase::Drawing;
    if (!frameHeld_) return false;
    endMove(found_);
    return true;
  }
  // A view no longer banded, at its top: the frames drawn at another height than the engine's now
  // (the view's own) are all drawn after the page's word, and show it.
  found_ = 0;
  stale_ = pixels(engineHeight_);
  leaving_ = false;
  if (pixels(wantedHeight()) == stale_) {
    endMove(found_);  // no frame of another height to wait for: those from now on show it
    return false;
  }
  fit();
  phase_ = Phase::Drawing;
  awaited_ = pixels(engineHeight_);
  return false;
}

void WebBand::timeUp() {
  if (!moving_) return;
  // The page never said, or its frame never came: the band is taken to be where it was asked.
  const double at = phase_ == Phase::Drawing ? found_ : asked_;
  leaving_ = false;
  endMove(at);
  fit();
}

void WebBand::endMove(std::optional<double> at) {
  engine_.wait(-1);
  moving_ = false;
  phase_ = Phase::Scrolling;
  frameHeld_ = false;
  if (at) {
    top_ = *at;
    // The frames from now on are the move's (its marker, when it was asked pinned).
    shownMark_ = pinned_ ? std::optional<uint32_t>(uint32_t(id_ % kMarks)) : std::nullopt;
  }
  // What came during the move goes now, in order, at the band's place; input at a part of the
  // document the band does not reach has a band around it drawn first (once: where the document
  // ends before, it goes as it is).
  const bool forInput = std::exchange(inputMove_, false);
  while (!held_.empty() && (forInput || reaches(held_.front()))) {
    send(held_.front());
    held_.pop_front();
  }
  if (!held_.empty()) {
    askFor(held_.front());
    return;
  }
  move();  // a wish that came meanwhile
}

bool WebBand::reaches(const BandInput& input) const {
  return !banded() || (input.y >= top_ && input.y < top_ + bandHeight_);
}

void WebBand::askFor(const BandInput& input) {
  inputMove_ = true;
  const double lowest = std::floor(std::max(0.0, viewHeight_ - bandHeight_));
  ask(std::clamp(std::round(input.y - bandHeight_ / 2), 0.0, lowest));
}

void WebBand::committed() {
  // The frames that come until the new document's first are drawn still show the last one, where
  // it was: when that was not from its top, the new document's band is asked as any move is, and
  // shown from its first frame after it.
  const bool shifted = top_ != 0 || pinned_ || moving_;
  if (moving_) engine_.wait(-1);
  moving_ = leaving_ = frameHeld_ = false;
  phase_ = Phase::Scrolling;
  ++id_;
  shownMark_.reset();  // the new document has no marker yet
  top_ = 0;
  asked_ = shifted ? -1 : 0;
  pinned_ = shifted;
  background_ = 0xffffff;
  // Input placed on the last document is not the new one's.
  held_.clear();
  tap_.reset();
  inputMove_ = false;
  move();
  fit();
}

WebBand::Fate WebBand::frame(int pixelHeight, std::optional<uint32_t> mark) {
  if (!banded()) {
    // A view drawn whole, or on its way there (its document back at its top, from a band).
    if (!moving_) return Fate::Shown;
    if (phase_ != Phase::Drawing || pixelHeight != awaited_) return Fate::Hidden;
    endMove(found_);
    return Fate::Shown;
  }
  // A banded view's frames show the band when they are of its height and carry the marker of the
  // move that put it there.
  if (!mark || pixelHeight != pixels(engineHeight_)) return Fate::Hidden;
  if (!moving_) return mark == shownMark_ ? Fate::Shown : Fate::Hidden;
  if (!pinned_ || *mark != uint32_t(id_ % kMarks)) return Fate::Hidden;
  if (phase_ != Phase::Drawing) {
    frameHeld_ = true;  // the move's frame, before the page's word on where the band is
    return Fate::Held;
  }
  endMove(found_);  // the first frame of the band moved to
  return Fate::Shown;
}

void WebBand::input(const BandInput& input) {
  if (input.kind == BandInput::Kind::Button) {
    if (input.state)
      tap_ = Tap{input.x, input.y, input.button, false, false, 0};
    else if (tap_)
      tap_->released = true;
  }
  deliver(input);
  if (tap_ && tap_->released && std::exchange(tap_->refusedEarly, false)) refused();
}

void WebBand::refused() {
  if (!tap_ || tap_->tries >= kTapTries) return;
  if (!tap_->released) {
    // The page refuses the rest of the tap (its release): the tap goes again once it is whole.
    tap_->refusedEarly = true;
    return;
  }
  ++tap_->tries;
  // The press and its release only: the pointer is there already (and a page may scroll itself
  // as the pointer moves).
  BandInput press{BandInput::Kind::Button, tap_->x, tap_->y, tap_->button, 1};
  deliver(press);
  press.state = 0;
  deliver(press);
}

void WebBand::deliver(const BandInput& input) {
  if (moving_ || !held_.empty()) {
    if (held_.size() >= kHeldInputs && input.kind == BandInput::Kind::Motion) return;
    held_.push_back(input);
    return;
  }
  if (reaches(input)) {
    send(input);
    return;
  }
  // Given where no band is drawn yet (before the main side asks for the band there).
  held_.push_back(input);
  askFor(input);
}

void WebBand::send(const BandInput& input) {
  BandInput at = input;
  at.y -= top_;
  engine_.input(at);
}

}  // namespace kit
