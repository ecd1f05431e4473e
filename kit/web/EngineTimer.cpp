/*
 * Keeps at most one GLib timeout pending: at() and after() both go through arm(), which cancels
 * the previous one, and fired() clears the state before it runs the callback.
 */
#include "kit/web/EngineTimer.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/web/WebEngine.h"

namespace kit {

void EngineTimer::at(double at, std::function<void()> fire) {
  // Rounded up so that it does not fire early: 0.2 ms left becomes 1, not 0.
  const double ms = std::ceil(std::max(0.0, at - WebEngine::now()) * 1000);
  arm(unsigned(std::min(ms, 1e9)), std::move(fire));
}

void EngineTimer::after(double seconds, std::function<void()> fire) {
  arm(unsigned(seconds * 1000), std::move(fire));
}

void EngineTimer::arm(unsigned milliseconds, std::function<void()> fire) {
  cancel();
  fire_ = std::move(fire);
  source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, fired, this, nullptr);
}

void EngineTimer::cancel() {
  if (source_) g_source_remove(source_);
  source_ = 0;
  fire_ = nullptr;
}

int EngineTimer::fired(void* timer) {
  auto* self = static_cast<EngineTimer*>(timer);
  // Cleared first, so that a cancel() or arm() from the callback does not remove the source being
  // dispatched, which the return value ends.
  self->source_ = 0;
  // What it calls may arm this timer again, or let it go.
  std::function<void()> fire = std::move(self->fire_);
  self->fire_ = nullptr;
  if (fire) fire();
  return G_SOURCE_REMOVE;
}

}  // namespace kit
