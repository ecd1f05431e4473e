#pragma once

// Drives the page shown in a kit::WebView from a test: runs a script and waits for its answer,
// finds where an element of the page is, and taps an element through the view's window as a
// finger would. Every wait turns the run loop until the engine's answer has come, at most a
// timeout of real seconds (the engine runs in processes of its own). Main thread only; include
// from tests only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/Geometry.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UIDriver.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Touch.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"

namespace test_support {

class WebPageDriver {
 public:
  // `driver`, when given, turns the run loop (it lays the window out at each turn, as a screen
  // test's waits do); without one the main run loop is turned.
  WebPageDriver(kit::WebView& web, double timeout, kit::testing::UIDriver* driver = nullptr)
      : web_(web), timeout_(timeout), driver_(driver) {}

  // The script's result as the view gives it, or "error: <message>" when the script threw. An
  // answer that does not come within the timeout fails the test, naming the script.
  std::string eval(const std::string& script) const {
    struct Answer {
      bool done = false;
      std::string text;
    };
    // Shared with the completion, which may still come after a failed wait.
    auto answer = std::make_shared<Answer>();
    web_.evaluateJavaScript(
        script, [answer](const std::string& result, const std::optional<kit::Error>& error) {
          answer->text = error ? "error: " + error->message : result;
          answer->done = true;
        });
    EXPECT_TRUE(waitFor([&] { return answer->done; })) << script;
    return answer->text;
  }

  // The rectangle of the page's element `id` in the view's points; nullopt, and a failure of
  // the test, when the page has no such element.
  std::optional<kit::Rect> rectOf(const std::string& id) const {
    const std::string answer =
        eval("(function(){var e=document.getElementById('" + id +
             "');if(!e)return '';var r=e.getBoundingClientRect();"
             "return r.left+','+r.top+','+r.width+','+r.height;})()");
    kit::Rect rect;
    if (std::sscanf(answer.c_str(), "%lf,%lf,%lf,%lf", &rect.origin.x, &rect.origin.y,
                    &rect.size.width, &rect.size.height) != 4) {
      ADD_FAILURE() << "no element '" << id << "' on the page: " << answer;
      return std::nullopt;
    }
    return rect;
  }
  // The centre of the element `id` in the view's points (see rectOf).
  std::optional<kit::Point> centreOf(const std::string& id) const {
    auto rect = rectOf(id);
    if (!rect) return std::nullopt;
    return kit::Point{rect->origin.x + rect->size.width / 2,
                      rect->origin.y + rect->size.height / 2};
  }

  // Taps the centre of the element `id` through the view's window: one finger down and up.
  // With `scroller` (a scroll view the web view sits in, which does not scroll the page
  // itself), that is scrolled first so that the element is in its middle. False, with a failure
  // of the test, when there is no such element or the view is in no window.
  bool tap(const std::string& id, kit::ScrollView* scroller = nullptr) const {
    auto centre = centreOf(id);
    if (!centre) return false;
    if (scroller) {
      const kit::Point inScroller = web_.convertPointTo(*centre, scroller);
      scroller->setContentOffset(
          {0, std::max(0.0, inScroller.y - scroller->bounds().height() / 2)}, false);
      turn();
      if (!(centre = centreOf(id))) return false;
    }
    kit::Window* window = web_.window();
    if (!window) {
      ADD_FAILURE() << "the web view is in no window";
      return false;
    }
    const kit::Point inWindow = web_.convertPointTo(*centre, nullptr);
    window->sendTouches({{1, kit::TouchPhase::Began, inWindow}});
    window->sendTouches({{1, kit::TouchPhase::Ended, inWindow}});
    return true;
  }

  // Scrolls `scroller` (a scroll view the web view sits in, which does not scroll the page
  // itself) to bring the view's point `at` to its middle, then turns the manual clock a display
  // tick at a time until the window shows there a colour that `wanted` accepts (a page longer
  // than two screens is drawn a band at a time, which follows the scrolling); whether it did
  // within the timeout. Needs the driver.
  bool scrolledShows(kit::ScrollView& scroller, kit::Point at,
                     const std::function<bool(const kit::Color&)>& wanted) const {
    if (!driver_) {
      ADD_FAILURE() << "scrolledShows turns the manual clock: give the driver";
      return false;
    }
    const kit::Point inScroller = web_.convertPointTo(at, &scroller);
    scroller.setContentOffset({0, std::max(0.0, inScroller.y - scroller.bounds().height() / 2)}, false);
    return driver_->runUntil(
        [&] {
          const uint64_t frames = web_.frameCount();
          driver_->advance(1.0 / 60);
          driver_->runUntil([&] { return web_.frameCount() > frames; }, 0.05);
          return wanted(kit::testing::pixelAt(*driver_->snapshot(), web_.convertPointTo(at, nullptr)));
        },
        timeout_);
  }
  // A colour of a saturated hue (what a page paints, not a grey or white background).
  static bool isVivid(const kit::Color& c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 0.3;
  }

  // Turns the run loop until `done` holds or the timeout passed; answers `done()`.
  bool waitFor(const std::function<bool()>& done) const {
    return driver_ ? driver_->runUntil(done, timeout_)
                   : kit::RunLoop::main().runUntil(done, timeout_);
  }

 private:
  // Runs what is due now (and lays the window out, with a driver).
  void turn() const {
    if (driver_) driver_->pump();
    else kit::RunLoop::main().drain();
  }

  kit::WebView& web_;
  double timeout_;
  kit::testing::UIDriver* driver_;
};

}  // namespace test_support
