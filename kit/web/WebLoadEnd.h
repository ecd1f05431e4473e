#pragma once

#include <utility>

#include "kit/core/Error.h"

namespace kit {

// How a web view's load ended, told once to its owner (WebViewDelegate::didEndLoad): in its page
// or in its failure, and what ended it. A screen decides from the cause what to show: a load its
// owner replaced or stopped shows nothing of its end (the next load goes on, or the screen
// leaves); any other ends the screen's loading state, in the page or in its error state.
struct WebLoadEnd {
  enum class Cause {
    Finished,     // the engine finished it: its page came (or what came was not a page, and the
                  // page shown stays)
    NextAsk,      // the owner asked for the next load (a page, reload, back, forward) first
    Stopped,      // the owner stopped it (WebView::stopLoading)
    PageStopped,  // the page stopped it itself (window.stop(), a load of its own in its place):
                  // it ends in what the page drew, or failed when the view has no page to show
    Engine,       // the engine failed it: the network, the server, its address, a redirect
                  // refused, the page's web process ended, no engine
    TimedOut,     // its time limit: a page whose document came finishes with what came
  };

  Cause cause = Cause::Finished;
  // In its page (the delegate's didFinishLoad), or failed with `error` (didFailLoad).
  bool finished = true;
  Error error;
  // The view still shows the page it showed before this load, with its history: no document of
  // this load came (it failed before one did, what came was no page to show, or the page stopped
  // it first). A screen leaves that page, its history and its buttons as they were; a load that
  // fails with no page kept leaves the view without one (the first, or one whose page's process
  // ended).
  bool pageKept = false;
  // A tap (or key) of the user's in the view began the load: not its owner, nor the page by itself.
  bool byUser = false;
  // The answer had nothing the view shows (a file, an empty answer), and the page shown before
  // stays (it ends in that page).
  bool nothingToShow = false;

  // Ended by its owner: replaced by the next ask, or stopped.
  bool byOwner() const { return cause == Cause::NextAsk || cause == Cause::Stopped; }

  static WebLoadEnd inPage(Cause cause) { return {cause, true, {}}; }
  static WebLoadEnd failed(Cause cause, Error error) { return {cause, false, std::move(error)}; }

  bool operator==(const WebLoadEnd&) const = default;
};

const char* toString(WebLoadEnd::Cause cause);

}  // namespace kit
