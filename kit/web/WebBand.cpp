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

}  // namespace

bool WebBand::banded() const { return bandHeight_ > 0 && viewHeight_ > std::max(bandHeight_, wholeHeight_); }

double WebBand::wantedHeight() const {
  if (banded()) return bandHeight_ - (shorter_ ? 1 : 0);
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
  } else if (moving_ && phase_ == Phase::Drawing) {
    // The page has drawn the band: the frames of a height given after its word show it, unless
    // frames of that height may have been drawn before it.
    if (pixels(wantedHeight()) == stale_) {
      if (!banded()) {
        endMove(found_);
        fit();
        return;
      }
      shorter_ = !shorter_;
    }
    fit();
    awaited_ = pixels(engineHeight_);
    return;
  }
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
  engine_.scrollTo(++id_, target, pinned_);
  engine_.wait(kMoveLimit);
}

void WebBand::moved(uint64_t move, std::optional<double> top, uint32_t background) {
  if (!moving_ || move != id_ || phase_ != Phase::Scrolling) return;
  if (!top) {  // its script did not run: nothing moved
    leaving_ = false;
    endMove(std::nullopt);
    fit();
    return;
  }
  // On whole pixels of the frames, where the engine draws it.
  found_ = banded() ? std::round(*top * kWebRenderScale) / kWebRenderScale : 0;
  background_ = background;
  // The frames drawn at another height than the engine's now (the other of the band's two; the
  // view's own when it is no longer banded) are all drawn after the page's word, and show it.
  stale_ = pixels(engineHeight_);
  if (banded()) shorter_ = !shorter_;
  leaving_ = false;
  if (pixels(wantedHeight()) == stale_) {
    endMove(found_);  // no frame of another height to wait for: those from now on show it
    return;
  }
  fit();
  phase_ = Phase::Drawing;
  awaited_ = pixels(engineHeight_);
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
  if (at) top_ = *at;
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
  return !banded() || (input.y >= top_ && input.y < top_ + engineHeight_);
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
  moving_ = leaving_ = false;
  phase_ = Phase::Scrolling;
  ++id_;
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

std::optional<WebBand::Shown> WebBand::frame(int pixelHeight) {
  if (moving_) {
    if (phase_ != Phase::Drawing || pixelHeight != awaited_) return std::nullopt;
    endMove(found_);  // the first frame of the band moved to
    return Shown{found_, background_};
  }
  return Shown{top_, background_};
}

void WebBand::input(const BandInput& input) {
  if (input.kind == BandInput::Kind::Button) {
    if (input.state)
      tap_ = Tap{input.x, input.y, input.button, false, 0};
    else if (tap_)
      tap_->released = true;
  }
  deliver(input);
}

void WebBand::refused() {
  if (!tap_ || !tap_->released || tap_->tries >= kTapTries) return;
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
