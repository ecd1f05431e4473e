#include "kit/web/WebLoad.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>

namespace kit {

namespace {

// A timer may fire a little before the time it was armed for (it counts whole milliseconds).
constexpr double kTimerSlack = 0.005;

// Whether a document at `address` came from the network (not the view's own blank page).
bool isNetworkAddress(const std::string& address) {
  const auto startsWith = [&](const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    if (address.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

}  // namespace

Error WebLoad::cancelledError() { return Error{"WebKitNetworkError", 302, "Load request cancelled", {}}; }

Error WebLoad::timedOutError() { return WebViewError::make(WebViewError::kErrorTimedOut, "The request timed out."); }

Error WebLoad::stoppedByPageError() {
  return WebViewError::make(WebViewError::kErrorStoppedByPage, "The page stopped its load.");
}

bool WebLoad::hasStarted() const {
  switch (phase_) {
    case Phase::Started:
    case Phase::Committed:
    case Phase::Parsed:
    case Phase::CutShort:
    case Phase::Measuring:
      return true;
    case Phase::Idle:
    case Phase::Waiting:
    case Phase::Asked:
      return false;
  }
  return false;
}

void WebLoad::setDeadline(double at, Effects& out) {
  if (at == deadlineAt_) return;
  deadlineAt_ = at;
  out.push_back({Effect::Deadline, {}, at});
}

void WebLoad::hand(double now, Effects& out) {
  phase_ = Phase::Asked;
  ownerAskHanded_ = true;
  taken_ = false;
  allowed_ = false;
  handedAt_ = now;
  askedProcess_ = false;
  ++generation_;
  handedAs_ = ask_;
  handedPage_ = {};
  handedAddress_.clear();
  if (ask_ == Ask::Load || ask_ == Ask::Html) {
    handedPage_ = page_;
  } else if (ask_ == Ask::Reload && !documentShown_ && !documentAddress_.empty()) {
    // The document went with its web process: the engine's reload would bring back what it kept
    // of it (the page that held the process, as it was). Its page is asked for anew: the HTML
    // text asked for, or the document's address.
    handedAs_ = documentFromHtml_ ? Ask::Html : Ask::Load;
    handedPage_ = documentFromHtml_ ? page_ : Page{documentAddress_, {}};
  }
  Effect effect{Effect::Hand, handedAs_};
  effect.page = handedPage_;
  out.push_back(std::move(effect));
  // A web process that is up begins an ask at once, unless a script holds it: it is asked
  // whether it answers at the load's limit. Processes still starting have the engine's bound.
  limit_ = processUp_ ? limits_.load : limits_.engineStart;
  setDeadline(now + limit_, out);
}

void WebLoad::handed(std::string address) {
  handedAddress_ = std::move(address);
}

bool WebLoad::isAskedNavigation(Navigation navigation, const std::string& address) const {
  if (phase_ != Phase::Asked) return false;
  switch (handedAs_) {
    case Ask::Load:
    case Ask::Html:
      return !handedAddress_.empty() && address == handedAddress_;
    case Ask::Reload:
      return navigation == Navigation::Reload;
    case Ask::Back:
    case Ask::Forward:
      return navigation == Navigation::BackForward;
  }
  return false;
}

void WebLoad::allowed() {
  if (phase_ == Phase::Asked) allowed_ = true;
}

void WebLoad::endBeforeStart() {
  if (phase_ == Phase::Asked && std::exchange(allowed_, false)) ++staleStartsDue_;
}

WebLoad::Effects WebLoad::taken(double now) {
  Effects out;
  if (phase_ != Phase::Asked || taken_) return out;
  taken_ = true;
  processUp_ = true;
  limit_ = limits_.load;
  setDeadline(now + limit_, out);
  return out;
}

void WebLoad::end(const WebLoadEnd& how, Effects& out, bool keepDeadline) {
  phase_ = Phase::Idle;
  pageShown_ = how.finished;
  if (!how.finished) {
    awaitingPicture_ = false;
    settling_ = false;
  }
  if (!keepDeadline) setDeadline(kNever, out);
  Effect effect{how.finished ? Effect::Finished : Effect::Failed, ask_};
  effect.end = how;
  effect.end.pageKept = documentShown_ && !committedThisLoad_;
  effect.end.byUser = loadByUser_;
  effect.end.nothingToShow = std::exchange(answeredNothing_, false) && how.finished && effect.end.pageKept;
  if (how.finished) {
    effect.end.error = {};
    effect.height = measuredHeight_;
    effect.title = documentTitle_;
  }
  out.push_back(std::move(effect));
}

void WebLoad::measure(WebLoadEnd::Cause cause, Effects& out) {
  phase_ = Phase::Measuring;
  finishCause_ = cause;
  // What the owner does on hearing of a start (a new size for the page to come) reaches the
  // engine before the page is measured.
  if (startsHeard_ < startsTold_) {
    measureAwaitsOwner_ = true;
    return;
  }
  out.push_back({Effect::Measure, ask_});
}

WebLoad::Effects WebLoad::startHeard() {
  Effects out;
  ++startsHeard_;
  if (!measureAwaitsOwner_ || startsHeard_ < startsTold_) return out;
  measureAwaitsOwner_ = false;
  if (phase_ == Phase::Measuring) out.push_back({Effect::Measure, ask_});
  return out;
}

void WebLoad::failTimedOut(bool processAnswers, Effects& out) {
  // What the engine still does of it is stopped; a web process that does not answer (a script
  // that never returns) is ended, so that the next load starts in a new one.
  const bool engineHasIt = hasStarted();
  out.push_back({processAnswers ? Effect::Stop : Effect::EndProcess, ask_});
  if (!processAnswers) processUp_ = false;
  if (processAnswers) endBeforeStart();
  if (engineHasIt) staleEngineLoad_ = true;
  Error error = timedOutError();
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", limit_);
  error.userInfo[kTimeLimitKey] = seconds;
  fail(WebLoadEnd::Cause::TimedOut, error, out);
}

WebLoad::Effects WebLoad::ask(Ask ask, double now, Page page) {
  Effects out;
  const bool newPage = ask == Ask::Load || ask == Ask::Html;
  if (ask == Ask::Back || ask == Ask::Forward) {
    if (!engineUp_) return out;  // no history before the engine is up
  } else if (ask == Ask::Reload) {
    // A reload of a page not come yet asks for it again; while the engine opens, the page asked
    // for is still on its way to it.
    if (phase_ == Phase::Waiting) return out;
    if (!lastLoadAsk_) return out;  // nothing to reload
    if (!committedSinceLoadAsk_) ask = *lastLoadAsk_;
  }
  // The load open is replaced: one the delegate heard start ends as cancelled (one that had
  // finished, and was being measured, as finished); the engine's reports of it are dropped.
  if (phase_ == Phase::Measuring) {
    finish(out);
  } else if (hasStarted()) {
    staleEngineLoad_ = true;
    fail(WebLoadEnd::Cause::NextAsk, cancelledError(), out);
  } else {
    endBeforeStart();
  }
  ask_ = ask;
  askedAt_ = now;
  ++generation_;
  tapRefusal_.reset();
  restoreDue_ = false;  // the owner's load goes in its place
  pageLoads_ = 0;
  userBegun_ = false;
  loadByUser_ = false;
  committedThisLoad_ = false;
  pageShown_ = false;
  pageStoppedLimit_ = kNever;
  if (newPage) page_ = std::move(page);
  if (ask == Ask::Load || ask == Ask::Html) {
    lastLoadAsk_ = ask;
    committedSinceLoadAsk_ = false;
  }
  awaitingPicture_ = awaitsPicture(ask);
  settling_ = awaitingPicture_ || settling_;
  committedSinceAsk_ = false;
  blankPictureSinceCommit_ = false;
  pictureLimitAt_ = kNever;
  blankWaitAt_ = kNever;
  if (engineUp_) {
    hand(now, out);
  } else {
    phase_ = Phase::Waiting;
    setDeadline(kNever, out);
  }
  return out;
}

WebLoad::Effects WebLoad::stop() {
  Effects out;
  out.push_back({Effect::Stop, ask_});
  settling_ = false;
  restoreDue_ = false;
  if (phase_ == Phase::Idle) return out;
  if (hasStarted()) staleEngineLoad_ = true;
  endBeforeStart();
  ownerAskHanded_ = false;
  fail(WebLoadEnd::Cause::Stopped, cancelledError(), out);
  return out;
}

WebLoad::Effects WebLoad::engineUp(double now) {
  Effects out;
  engineUp_ = true;
  if (phase_ == Phase::Waiting) hand(now, out);
  return out;
}

WebLoad::Effects WebLoad::engineFailed(const Error& error) {
  Effects out;
  if (phase_ == Phase::Waiting) fail(WebLoadEnd::Cause::Engine, error, out);
  return out;
}

void WebLoad::userInput(double now, bool pointer) {
  if (unusedTaps_.size() == kUnusedTapsKept) unusedTaps_.erase(unusedTaps_.begin());
  unusedTaps_.push_back({now, pointer});
}

WebLoad::Begin WebLoad::mayPageBegin(const Begins& what, double now) {
  Begin begin;
  begin.page = what.frame == NavigationFrame::Page;
  if (what.redirect) {
    begin.byUser = begin.page && mayRedirectMainLoad() && loadByUser_;
    return begin;
  }
  restoreDue_ = false;  // the way back to the page shown before was not taken: this goes instead
  // The engine says a gesture began every navigation a script begins while it handles the tap
  // (and those its timers begin soon after): the tap is the user's once.
  std::erase_if(unusedTaps_, [&](const Tap& tap) { return tap.at + limits_.tapLife < now; });
  if (usedTap_ && usedTap_->at + limits_.tapLife < now) usedTap_.reset();
  if (what.gesture && what.frame != NavigationFrame::Frame && !what.sameDocument) {
    const auto takeTap = [&](bool settled) {
      tapRefusal_.reset();  // the tap opens something else
      pageLoads_ = 0;
      userBegun_ = true;
      usedTapSettled_ = settled;
      begin.byUser = true;
    };
    // A link or a form is the tap's only when the press itself followed or sent it (a key's is its
    // own): one a script clicks while it handles the press leaves the tap to what was pressed.
    const bool scripted = what.linkOrForm && !what.pressed;
    if (!unusedTaps_.empty()) {
      const Tap tap = unusedTaps_.front();
      if (!scripted || !tap.pointer) {
        unusedTaps_.erase(unusedTaps_.begin());
        usedTap_ = tap;
        takeTap(what.linkOrForm);
        return begin;
      }
    } else if (usedTap_) {
      // The tap began a navigation already. The press's own link or form is still the tap's (the
      // engine gives up what the handler began before it for it), and so is another navigation of
      // its handler while the first may have been a frame's (none of the page's loads began of it
      // yet); anything else is a second navigation of the tap.
      if (!usedTapSettled_ && (what.pressed || !what.linkOrForm)) {
        takeTap(what.linkOrForm);
        return begin;
      }
      begin.allowed = false;
      begin.secondOfTap = true;
      return begin;
    }
  }
  if (ownerAskHanded_ || pageLoads_ < limits_.pageLoads) return begin;
  begin.allowed = false;
  begin.held = pageLoads_ == limits_.pageLoads;
  if (begin.held) ++pageLoads_;  // said once
  return begin;
}

void WebLoad::refused(const Begin& begun) {
  if (begun.byUser)
    userBegun_ = false;
  else if (begun.allowed && begun.page && pageLoads_ < limits_.pageLoads)
    ++pageLoads_;
}

void WebLoad::tapRefused(const Error& error, double now) {
  // The tap opened nothing: it is the next navigation's of its handler (or its timer's) again.
  if (usedTap_) {
    if (unusedTaps_.size() == kUnusedTapsKept) unusedTaps_.pop_back();
    unusedTaps_.insert(unusedTaps_.begin(), *usedTap_);
    usedTap_.reset();
  }
  tapRefusal_ = TapRefusal{error, now + kTapFallbackTime};
}

WebLoad::Effects WebLoad::tapRefusalDue(double now) {
  if (!tapRefusal_ || tapRefusal_->at > now) return {};
  const Error error = std::move(tapRefusal_->error);
  tapRefusal_.reset();
  return tapOpenedNothing(error);
}

WebLoad::Effects WebLoad::tapOpenedNothing(const Error& error) const {
  Effects out;
  if (phase_ != Phase::Idle) return out;
  Effect effect{Effect::Failed, ask_};
  effect.end = WebLoadEnd::failed(WebLoadEnd::Cause::Engine, error);
  effect.end.pageKept = documentShown_;
  effect.end.byUser = true;
  out.push_back(std::move(effect));
  return out;
}

WebLoad::Effects WebLoad::linkRefused(const Error& error, double now) {
  std::erase_if(unusedTaps_, [&](const Tap& tap) { return tap.at + limits_.tapLife < now; });
  const auto tap = std::find_if(unusedTaps_.begin(), unusedTaps_.end(), [](const Tap& t) { return t.pointer; });
  if (tap == unusedTaps_.end()) return {};
  unusedTaps_.erase(tap);
  return tapOpenedNothing(error);
}

WebLoad::Effects WebLoad::askRefused() {
  Effects out;
  if (phase_ != Phase::Asked) return out;
  ownerAskHanded_ = false;
  phase_ = Phase::Idle;
  awaitingPicture_ = false;
  setDeadline(kNever, out);
  return out;
}

WebLoad::Effects WebLoad::redirectRefused(const Error& error) {
  Effects out;
  if (phase_ != Phase::Started) return out;
  out.push_back({Effect::Stop, ask_});
  staleEngineLoad_ = true;
  fail(WebLoadEnd::Cause::Engine, error, out);
  return out;
}

WebLoad::Effects WebLoad::started(double now) {
  Effects out;
  processUp_ = true;
  tapRefusal_.reset();  // the page loads: a tap refused before opened something after all
  ++generation_;
  if (staleStartsDue_ > 0 || restoreDue_) {
    // The navigation of a load ended before its start was reported, or the way back from an
    // empty document: what it reports until its end is that load's.
    if (staleStartsDue_ > 0)
      --staleStartsDue_;
    else
      restoreDue_ = false;
    staleEngineLoad_ = true;
    return out;
  }
  // Another load: what was left of a stopped one has ended.
  staleEngineLoad_ = false;
  allowed_ = false;
  const bool owners = std::exchange(ownerAskHanded_, false);
  const bool byUser = std::exchange(userBegun_, false);
  if (byUser) usedTapSettled_ = true;  // the tap's navigation was the page's
  // Counted up to the bound: the page's next navigation is then held, and said to be (a load let
  // go before the bound was reached may start after the navigations that reached it).
  if (!owners && !byUser && pageLoads_ < limits_.pageLoads) ++pageLoads_;
  if (phase_ == Phase::Asked && !taken_) out = taken(now);
  if (phase_ == Phase::Measuring) {
    finish(out);  // the page went on by itself
  } else if (phase_ == Phase::Committed || phase_ == Phase::Parsed || phase_ == Phase::CutShort) {
    // The page (or a tap in it) begins its next load while its document still loads: that
    // document is shown, and its load ends in it now, whatever the next one does. The next one
    // has what was left of its time, unless a tap began it.
    pageStoppedLimit_ = deadlineAt_;
    end(WebLoadEnd::inPage(WebLoadEnd::Cause::PageStopped), out);
  }
  loadByUser_ = byUser;
  committedThisLoad_ = false;
  shownBeforeLoad_ = documentShown_;
  shownAddressBeforeLoad_ = documentAddress_;
  if (phase_ == Phase::Idle) {
    // A load the page or a tap began: the whole time, or, for the page's own load after one it
    // stopped, what is left of that one's.
    pageShown_ = false;
    awaitingPicture_ = false;
    const bool inherits = !byUser && pageStoppedLimit_ != kNever && pageStoppedLimit_ > now;
    if (!inherits) limit_ = limits_.load;
    setDeadline(inherits ? pageStoppedLimit_ : now + limit_, out);
  }
  pageStoppedLimit_ = kNever;
  ownersLoad_ = owners;
  phase_ = Phase::Started;
  measuredHeight_ = -1;
  documentTitle_.clear();
  ++startsTold_;
  out.push_back({Effect::Started, ask_});
  return out;
}

WebLoad::Effects WebLoad::redirected() { return {}; }

WebLoad::Effects WebLoad::committed(const std::string& address) {
  // The HTML text asked for is the document of the owner's load of it, and of its reloads.
  documentFromHtml_ = !staleEngineLoad_ && phase_ == Phase::Started && ownersLoad_ &&
                      (handedAs_ == Ask::Html || (handedAs_ == Ask::Reload && documentFromHtml_));
  documentShown_ = true;
  documentAddress_ = address;
  if (staleEngineLoad_ || phase_ != Phase::Started) return {};
  phase_ = Phase::Committed;
  committedThisLoad_ = true;
  committedSinceAsk_ = true;
  committedSinceLoadAsk_ = true;
  return {};
}

WebLoad::Effects WebLoad::documentParsed() {
  if (!staleEngineLoad_ && phase_ == Phase::Committed) phase_ = Phase::Parsed;
  return {};
}

WebLoad::Effects WebLoad::finished() {
  Effects out;
  if (std::exchange(staleEngineLoad_, false)) return out;
  switch (phase_) {
    case Phase::Started:
    case Phase::Committed:
    case Phase::Parsed:
      measure(WebLoadEnd::Cause::Finished, out);
      break;
    case Phase::CutShort:
      measure(WebLoadEnd::Cause::TimedOut, out);
      break;
    case Phase::Idle:
    case Phase::Waiting:
    case Phase::Asked:
    case Phase::Measuring:
      break;
  }
  return out;
}

WebLoad::Effects WebLoad::failed(const Error& error, Failure failure) {
  Effects out;
  if (staleEngineLoad_) return out;
  switch (phase_) {
    case Phase::CutShort:
      // Stopped by the time limit with its document there: it finishes with what came.
      staleEngineLoad_ = true;
      measure(WebLoadEnd::Cause::TimedOut, out);
      break;
    case Phase::Asked:
    case Phase::Started:
    case Phase::Committed:
    case Phase::Parsed:
      staleEngineLoad_ = true;  // its finish follows
      if (failure == Failure::Interrupted) {
        // What came was not a page (a download, say): the page shown stays, and the load ends
        // on it; with no page shown (the view's first, or its process gone), the load fails.
        if (documentShown_) {
          answeredNothing_ = true;
          measure(WebLoadEnd::Cause::Finished, out);
        } else {
          fail(WebLoadEnd::Cause::Engine, error, out);
        }
      } else if (failure == Failure::Cancelled) {
        // Not the owner's stop or next ask (those end their load before the engine reports):
        // the page stopped it (window.stop(), or a load of its own in its place), or the engine
        // did. It ends in what the page drew; with no document to show, in its failure. A load
        // the page begins next goes on in this one's time, which stays armed.
        pageStoppedLimit_ = deadlineAt_;
        if (documentShown_) {
          measure(WebLoadEnd::Cause::PageStopped, out);
        } else {
          Error stopped = stoppedByPageError();
          stopped.userInfo = error.userInfo;
          fail(WebLoadEnd::Cause::PageStopped, stopped, out, true);
        }
      } else {
        fail(WebLoadEnd::Cause::Engine, error, out);
      }
      break;
    case Phase::Idle:
    case Phase::Waiting:
    case Phase::Measuring:
      break;
  }
  return out;
}

WebLoad::Effects WebLoad::sameDocument() {
  Effects out;
  if (phase_ != Phase::Asked || ask_ == Ask::Reload) return out;
  ownerAskHanded_ = false;
  committedSinceAsk_ = true;
  awaitingPicture_ = false;  // the page shown is the page asked for
  measure(WebLoadEnd::Cause::Finished, out);
  return out;
}

WebLoad::Effects WebLoad::webProcessEnded(const Error& error, bool byView) {
  Effects out;
  processUp_ = false;
  // A process gone starts nothing more, and its document is gone with it.
  allowed_ = false;
  staleStartsDue_ = 0;
  restoreDue_ = false;
  documentShown_ = false;
  if (byView) return out;
  if (phase_ == Phase::Idle) {
    // The page shown is gone with its process.
    if (pageShown_) fail(WebLoadEnd::Cause::Engine, error, out);
    return out;
  }
  if (phase_ == Phase::Waiting) return out;
  staleEngineLoad_ = hasStarted();
  ownerAskHanded_ = false;
  fail(WebLoadEnd::Cause::Engine, error, out);
  return out;
}

WebLoad::Effects WebLoad::measured(double now, double height, const std::string& title, bool nothingCame,
                                   const std::string& backAddress) {
  Effects out;
  if (phase_ != Phase::Measuring) return out;
  if (nothingCame && committedThisLoad_ && !documentFromHtml_ && isNetworkAddress(documentAddress_)) {
    // An answer with nothing in it: no page. The page shown before comes back, and the load ends
    // in it as in a page kept; without one, the load fails as an empty answer does.
    awaitingPicture_ = false;
    if (shownBeforeLoad_ && !backAddress.empty() && backAddress == shownAddressBeforeLoad_) {
      committedThisLoad_ = false;
      answeredNothing_ = true;
      measuredHeight_ = -1;
      documentTitle_.clear();
      restoreDue_ = true;
      finish(out);
      out.push_back({Effect::Restore, ask_});
    } else {
      fail(WebLoadEnd::Cause::Engine,
           WebViewError::make(WebViewError::kErrorEmptyAnswer, "The address answered with nothing.", documentAddress_),
           out);
    }
    return out;
  }
  measuredHeight_ = height;
  documentTitle_ = title;
  const double limit = deadlineAt_ != kNever ? deadlineAt_ : now + limits_.load;
  finish(out);
  // No document came since the ask (what came was not a page): the page shown stays.
  if (!committedSinceAsk_) awaitingPicture_ = false;
  if (awaitingPicture_) {
    // A page that drew only its blank background is blank indeed after a while from now; one that
    // drew nothing yet is awaited until its first picture (on a busy machine it comes late), never
    // past the load's time limit.
    pictureLimitAt_ = limit;
    armBlankWait(blankPictureSinceCommit_ ? std::min(now + limits_.blankPage, limit) : limit, out);
  }
  return out;
}

void WebLoad::armBlankWait(double at, Effects& out) {
  blankWaitAt_ = at;
  out.push_back({Effect::BlankWait, ask_, at});
}

WebLoad::Effects WebLoad::picture(bool blank, double now) {
  // A picture before the commit is still the last page's; one after it is the page asked for.
  // Its first one may be its blank background, painted before the page's first layout: only a
  // picture that shows something ends the wait.
  Effects out;
  if (!awaitingPicture_ || !committedSinceAsk_) return out;
  if (!blank) {
    awaitingPicture_ = false;
    blankWaitAt_ = kNever;
    return out;
  }
  // The first blank picture after the finish starts the wait; one before it, the finish does.
  if (std::exchange(blankPictureSinceCommit_, true) || phase_ != Phase::Idle) return out;
  armBlankWait(std::min(now + limits_.blankPage, pictureLimitAt_), out);
  return out;
}

WebLoad::Effects WebLoad::deadline(double now, bool processAnswers) {
  Effects out;
  if (now + kTimerSlack < deadlineAt_) return out;  // armed again since
  deadlineAt_ = kNever;
  switch (phase_) {
    case Phase::Idle:
    case Phase::Waiting:
      break;
    case Phase::Parsed:
      if (processAnswers) {
        // The page is there; what it still waits for (pictures, frames, a script's requests that
        // never end) is cut off and the load finishes with what came.
        phase_ = Phase::CutShort;
        out.push_back({Effect::Stop, ask_});
        limit_ += limits_.cutShortGrace;
        setDeadline(now + limits_.cutShortGrace, out);
        break;
      }
      failTimedOut(false, out);
      break;
    case Phase::Asked:
      if (!taken_ && !askedProcess_ && processAnswers) {
        // The page's web process answers but has not begun the ask: the engine may be starting
        // another process for it, which has the engine's bound.
        askedProcess_ = true;
        const double bound = handedAt_ + limits_.engineStart;
        if (bound > now + kTimerSlack) {
          limit_ = limits_.engineStart;
          setDeadline(bound, out);
          break;
        }
      }
      failTimedOut(processAnswers, out);
      break;
    case Phase::Started:
    case Phase::Committed:
    case Phase::CutShort:
    case Phase::Measuring:
      failTimedOut(processAnswers, out);
      break;
  }
  return out;
}

WebLoad::Effects WebLoad::blankPageWaitOver(double now) {
  if (awaitingPicture_ && phase_ == Phase::Idle && now + kTimerSlack >= blankWaitAt_) {
    awaitingPicture_ = false;
    blankWaitAt_ = kNever;
  }
  return {};
}

uint64_t WebLoadProxy::ask(std::optional<WebLoad::Ask> ask) {
  const bool awaits = ask && WebLoad::awaitsPicture(*ask);
  // A page asked for anew is awaited from now; back and forward keep whether the page settles.
  lastAsk_ = {++asks_, ask, awaits || (isSettling() && ask)};
  if (awaits) finishedAt_ = -std::numeric_limits<double>::infinity();
  return asks_;
}

void WebLoadProxy::finished(double now, std::string documentTitle) {
  finishedAt_ = now;
  documentTitle_ = std::move(documentTitle);
}

bool WebLoadProxy::showsSpinner() const {
  return askPending() ? lastAsk_.ask && WebLoad::awaitsPicture(*lastAsk_.ask) : report_.awaitingPicture;
}

WebLoadProxy::Wait WebLoadProxy::screenshotWait(double now, double blankPage) const {
  if (showsSpinner()) return Wait::Pictures;
  if (!isSettling()) return Wait::None;
  if (now < lastPictureAt_ + kQuietTime) return Wait::Pictures;
  return !askPending() && now < finishedAt_ + blankPage ? Wait::VisiblePart : Wait::None;
}

const char* toString(WebLoad::Phase phase) {
  switch (phase) {
    case WebLoad::Phase::Idle: return "idle";
    case WebLoad::Phase::Waiting: return "waiting";
    case WebLoad::Phase::Asked: return "asked";
    case WebLoad::Phase::Started: return "started";
    case WebLoad::Phase::Committed: return "committed";
    case WebLoad::Phase::Parsed: return "parsed";
    case WebLoad::Phase::CutShort: return "cut short";
    case WebLoad::Phase::Measuring: return "measuring";
  }
  return "?";
}

const char* toString(WebLoadEnd::Cause cause) {
  switch (cause) {
    case WebLoadEnd::Cause::Finished: return "finished";
    case WebLoadEnd::Cause::NextAsk: return "next ask";
    case WebLoadEnd::Cause::Stopped: return "stopped";
    case WebLoadEnd::Cause::PageStopped: return "page stopped";
    case WebLoadEnd::Cause::Engine: return "engine";
    case WebLoadEnd::Cause::TimedOut: return "timed out";
  }
  return "?";
}

}  // namespace kit
