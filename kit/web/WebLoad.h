#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"
#include "kit/web/WebLoadEnd.h"
#include "kit/web/WebTypes.h"

namespace kit {

// The load of one web view, as its owner and its delegate see it: one state with one function per
// input, and the effects each input has, which the caller carries out in order. It knows nothing of
// the engine (the web view's engine side feeds it what the engine reports and does what it
// answers) nor of threads and clocks: time comes with the inputs that need it, in seconds of one
// steady clock.
//
// A load opens when the owner asks for one (a page, an HTML text, reload, back, forward) or, when
// none is open, when the engine starts one that the page or a tap in it began. It ends once, in its
// page (the delegate hears finished, after the page was measured) or in its failure, with what
// ended it (WebLoadEnd: its owner's next ask or stop, the page's own stop, the engine, its limit),
// and never later than its time limit, counted from when the engine takes it: when its web process
// begins the navigation asked for (asks about it, or starts it), or when a page's own load starts.
// An ask made while the engine opens waits without a limit; one handed to an engine whose processes
// are still starting has a longer bound (engineStart) for the engine to take it. One handed to
// the page's web process while it is up (it began a load and has not ended since) is begun at
// once unless a script holds that process: at the load's limit, a process that does not answer
// is ended and the load fails; one that answers has the longer bound, as the engine may be
// starting another process for the load. A load that the page replaces by another of its own
// goes on in the time of the one it replaced. A load the page stops itself (window.stop()) ends in
// what the page drew, as finished, or failed when the view shows no document.
//
// It is the one holder of a load's state: what was asked and handed to the engine (and how the
// engine's navigation of it is recognised), the engine's progress through it, the measure of its
// page and what the owner must have heard before that measure, and the document the view shows.
class WebLoad {
 public:
  enum class Phase {
    Idle,       // no load open: none asked yet, or the last one ended
    Waiting,    // asked; the engine is not up yet
    Asked,      // handed to the engine; nothing of it has started
    Started,    // the engine's load of the page started
    Committed,  // its document is coming
    Parsed,     // its document came whole (its parts, pictures and frames, may still load)
    CutShort,   // the time limit stopped a parsed document's parts: it finishes with what came
    Measuring,  // the engine finished it; the page is being measured before the delegate hears
  };
  enum class Ask { Load, Html, Reload, Back, Forward };
  // What the owner asked for: a page's address (Load), or an HTML text shown as the page at
  // `url` (Html).
  struct Page {
    std::string url;
    std::string html;
  };
  // The kinds of navigation the engine asks about, as far as they tell the owner's from others.
  enum class Navigation { Reload, BackForward, Other };

  // Whether the page an ask brings is awaited (the view's spinner): back and forward show a page
  // the view has shown before.
  static bool awaitsPicture(Ask ask) {
    return ask == Ask::Load || ask == Ask::Html || ask == Ask::Reload;
  }

  struct Limits {
    double load = 20;           // a load's time
    double engineStart = 60;    // how long the engine may take to begin a load handed to it
    double cutShortGrace = 5;   // a load cut short has this long to end with what came
    double blankPage = 3;       // a finished page that draws only blank pictures is blank indeed,
                                // counted from its finish or its first picture, whichever is later
    int pageLoads = 20;         // loads a page may begin by itself after the last ask or tap
    double tapLife = 10;        // how long a tap may wait for the navigation it begins (the engine
                                // says a gesture began what the page's timers begin a second later,
                                // and a busy web process asks late)
  };

  // What the caller does, in order.
  struct Effect {
    enum Kind {
      Hand,        // give `ask` to the engine (Load: `page`'s address; Html: `page`), then handed()
      Stop,        // stop what the engine loads
      EndProcess,  // end the page's web process (it does not answer)
      Measure,     // measure the page; then measured()
      Deadline,    // arm the time limit for `at` (infinite: disarm)
      BlankWait,   // call blankPageWaitOver() at `at`
      Started,     // the delegate hears that a load started
      Finished,    // the delegate hears that the load finished (`end`; the page's measured
                   // `height`, -1 when it was not, and `title`)
      Failed,      // the delegate hears that the load failed (`end`, with its error)
      Restore,     // go back to the page shown before (the document that came showed nothing);
                   // what the engine reports of that navigation is the ended load's
    };
    Kind kind;
    Ask ask = Ask::Load;
    double at = 0;
    WebLoadEnd end = {};
    Page page = {};
    double height = -1;
    std::string title = {};
  };
  using Effects = std::vector<Effect>;

  static constexpr double kNever = std::numeric_limits<double>::infinity();

  // How an engine's load failed (failed()).
  enum class Failure {
    Error,        // it failed by itself (the network, the server, its address)
    Cancelled,    // it was stopped: by the view, by the page, by the next load
    Interrupted,  // the policy stopped it after its start (what it got was not a page)
  };

  // The errors a load ends with that do not come from the engine.
  static Error cancelledError();      // the owner stopped it, or asked for another
  static Error timedOutError();       // the time limit passed (WebViewError::kErrorTimedOut)
  static Error stoppedByPageError();  // the page stopped it with no document to show
                                      // (WebViewError::kErrorStoppedByPage)
  // A load that timed out names the limit it had (in seconds: "20") under this key of its
  // error: the load's own, or the engine's longer bound to begin it, with the grace of a page
  // cut short.
  static constexpr const char* kTimeLimitKey = "kitTimeLimitSeconds";

  WebLoad() : WebLoad(Limits{}) {}
  explicit WebLoad(Limits limits) : limits_(limits) {}
  // For the loads asked from now on.
  void setLimits(const Limits& limits) { limits_ = limits; }

  // --- the owner ---
  // A new load: `now` is when it was asked on the engine's side; `page` for Load and Html.
  Effects ask(Ask ask, double now, Page page = {});
  Effects stop();
  // The owner has heard of a load's start (Effect::Started) and done what it does then (a new
  // size for the page to come): a page is measured only after that.
  Effects startHeard();

  // --- the engine ---
  // The web view's engine is up (answered once; asks made before it wait for it), or could not
  // start.
  Effects engineUp(double now);
  Effects engineFailed(const Error& error);
  // A tap (`pointer`) or key of the user's has gone to the page at `now`. The navigation it begins
  // is the user's: the link followed or the form sent by the press itself, or the first navigation
  // of any other kind its handlers begin (a button's script that sets the page's address); never a
  // link a script clicks, nor a form it submits, while it handles the press. Once the tap's
  // navigation is known to be the page's (the press's own, or one that began a load of the page),
  // a second navigation of the same tap is refused (its handler's timer that follows another
  // link): one tap leads the page to one place. (While it may have been a frame's, the handler's
  // next navigation is the tap's as well.) A navigation within the document (a fragment) is
  // nobody's tap. A few taps are kept, each for Limits::tapLife.
  void userInput(double now, bool pointer = true);
  static constexpr size_t kUnusedTapsKept = 4;
  // A navigation the page or a tap began (of the main frame or of a frame), as the view knows it.
  struct Begins {
    NavigationFrame frame = NavigationFrame::Unknown;
    bool gesture = false;       // the engine says a user's gesture began it
    bool linkOrForm = false;    // a link followed or a form sent
    bool pressed = false;       // ... by the pointer's press itself, not by a script's click
    bool redirect = false;      // a redirect of a load under way (it goes on; the main frame's
                                // load's is the user's when that load is)
    bool sameDocument = false;  // it stays in the document shown (only its fragment differs)
  };
  // What the view makes of such a navigation: whether it may go on, and whether it is the user's.
  // After Limits::pageLoads loads the page began by itself since the last ask or tap (those it
  // began, and those of its own the view refused: a frame's never count), the page is held where
  // it is: its next navigations are refused.
  struct Begin {
    bool allowed = true;
    bool byUser = false;
    bool held = false;       // the first navigation held since the last ask or tap
    bool secondOfTap = false;  // refused: the tap that began it began one already
    bool page = false;       // the page's own (its main frame's), as far as the view knows
  };
  Begin mayPageBegin(const Begins& begins, double now);
  // A navigation (not a redirect) that mayPageBegin let go was refused (its address, or the
  // delegate): one of the page's own counts toward its bound as one it loaded would (a frame's
  // does not); a tap's leaves the next load to the page.
  void refused(const Begin& begun);
  // A navigation that a tap began was refused at `now` for its address (another scheme, a page
  // from outside the machine reaching for it), after refused(): it opened nothing, so the tap is
  // not spent, and the next navigation its handler or its timer begins (the page's web address
  // after an app link) is the tap's. (One the delegate refused may have opened elsewhere: that
  // spends the tap.) The owner hears it as a failure that keeps the page shown (the user's tap,
  // `error`) only if the tap opens nothing at all: once kTapFallbackTime has passed
  // (tapRefusalDue) with no other navigation of the tap let go and no load begun, and when no
  // load is open.
  void tapRefused(const Error& error, double now);
  // A page's web address after its app link is often set by a timer of a second or two.
  static constexpr double kTapFallbackTime = 3;
  // When the tap refused last is told (kNever: none is to be), and what is told then.
  double tapRefusalAt() const { return tapRefusal_ ? tapRefusal_->at : kNever; }
  Effects tapRefusalDue(double now);
  // The link a tap of the user's pressed goes nowhere the view goes, and the engine asks nothing
  // about it (a file: or data: address of the page's own document): told at once as a refused tap that opened nothing, when a
  // tap of the pointer is kept that began no navigation (it is then spent).
  Effects linkRefused(const Error& error, double now);
  // The Hand just carried out: for Load and Html, `address` is the engine's own address of what
  // it was handed (its encoding of the path and query, the ASCII form of an international host),
  // which its navigation of the ask carries.
  void handed(std::string address);
  // Whether a navigation the engine asks about, not a redirect, is the one the ask handed begins
  // (asked for before the engine has begun any): reload and back/forward by their kind, a page
  // or an HTML text by the engine's address of it.
  bool isAskedNavigation(Navigation navigation, const std::string& address) const;
  // The navigation the owner asked for was refused (by the delegate): nothing loads, and the
  // load ends without a report (a refused navigation reports nothing).
  Effects askRefused();
  // A redirect of the page's load was refused: the load fails with `error`.
  Effects redirectRefused(const Error& error);
  // The engine began the navigation asked for (its web process asks about it): the load's time
  // counts from now.
  Effects taken(double now);
  // The navigation asked for was allowed: the engine starts it, and reports its start, also once
  // this view has ended the load (a timeout, a stop, the next ask before its start was reported):
  // that start, and the reports of that navigation after it, are then the ended load's.
  void allowed();
  Effects started(double now);
  Effects redirected();
  // A document came, at `address` (the engine's).
  Effects committed(const std::string& address = {});
  // The document of the load under way was parsed whole.
  Effects documentParsed();
  Effects finished();
  // The engine's load failed.
  Effects failed(const Error& error, Failure failure);
  // A navigation stayed in the page's document (an anchor, a history entry of the same
  // document): the engine reports no load for it.
  Effects sameDocument();
  // The page's web process ended; `byView`: this load's own ending of it.
  Effects webProcessEnded(const Error& error, bool byView);
  // The page's measure: its height (as the caller measures it; -1: none) and document title.
  // `nothingCame`: the document the load brought from the network shows nothing at all (an answer
  // whose body was empty, or cut off before anything of it: the engine makes an empty page of
  // it). That is no page: the page shown before is shown again (Effect::Restore), when the entry
  // back in the history (`backAddress`) is that page's (the load added its own entry: not a
  // reload, nor a page that replaced its own), and the load ends in it (nothing to show, the
  // page kept); otherwise the load fails (WebViewError::kErrorEmptyAnswer).
  Effects measured(double now, double height = -1, const std::string& title = {}, bool nothingCame = false,
                   const std::string& backAddress = {});
  // A picture of the page came at `now`; `blank`: every pixel of it is the same colour.
  Effects picture(bool blank, double now);
  // The time limit came; `processAnswers`: the page's web process answered just now.
  Effects deadline(double now, bool processAnswers);
  Effects blankPageWaitOver(double now);

  // --- reading ---
  Phase phase() const { return phase_; }
  // A load is open (from its ask or start until the delegate heard its end).
  bool isLoading() const { return phase_ != Phase::Idle; }
  // The page asked for has shown nothing yet (no picture of it that is not blank), and its load
  // has neither failed nor been stopped: the view shows its spinner. After the finish, a page
  // that has drawn only blank pictures is blank indeed blankPage after its finish or its first
  // picture, whichever is later; one with no picture at all is awaited until the load's time
  // limit. A load that brought no new document (what came was not a page) awaits nothing.
  bool isAwaitingPicture() const { return awaitingPicture_; }
  bool isMeasuring() const { return phase_ == Phase::Measuring; }
  // The view is going back to the page it showed before an empty document (Effect::Restore): that
  // navigation is the view's own.
  bool isRestoring() const { return restoreDue_; }
  // Whether a redirect now is one of the main frame's load under way, before its commit.
  bool mayRedirectMainLoad() const { return phase_ == Phase::Started; }
  // The time limit armed (kNever when none).
  double deadlineAt() const { return deadlineAt_; }
  // A load was asked and its page may still settle (pictures coming): from an ask of a page
  // (back and forward keep what the last had) until a stop or a failure.
  bool isSettling() const { return settling_; }
  // Asks and starts so far: what was decided about one navigation does not act on the next.
  uint64_t generation() const { return generation_; }
  // When the last ask was made.
  double askedAt() const { return askedAt_; }
  // The address of the last document that came in the main frame (empty before the first).
  const std::string& documentAddress() const { return documentAddress_; }

  // What the view's main side reads of the load (WebLoadProxy), sent with each report of the engine
  // side, which has taken the owner's asks up to `asksTaken` (the main side numbers them).
  struct Report {
    uint64_t asksTaken = 0;
    bool loading = false;          // isLoading()
    bool awaitingPicture = false;  // isAwaitingPicture()
    bool settling = false;         // isSettling()
    bool operator==(const Report&) const = default;
  };
  Report report(uint64_t asksTaken) const {
    return {asksTaken, isLoading(), isAwaitingPicture(), isSettling()};
  }

 private:
  // The failure a tap that opened nothing is told as (the page kept, the user's), when no load is
  // open; none otherwise.
  Effects tapOpenedNothing(const Error& error) const;
  void hand(double now, Effects& out);
  // Ends the open load: the delegate hears `end` (finished, after its measure, or failed).
  void end(const WebLoadEnd& end, Effects& out, bool keepDeadline = false);
  void fail(WebLoadEnd::Cause cause, const Error& error, Effects& out, bool keepDeadline = false) {
    end(WebLoadEnd::failed(cause, error), out, keepDeadline);
  }
  // Ends the load being measured (or measured) as finished.
  void finish(Effects& out) { end(WebLoadEnd::inPage(finishCause_), out); }
  void failTimedOut(bool processAnswers, Effects& out);
  // The open load ends before its start was reported: an allowed navigation's start still comes.
  void endBeforeStart();
  void setDeadline(double at, Effects& out);
  // The page is measured (once the owner has heard of every start told), then finishes with
  // `cause`.
  void measure(WebLoadEnd::Cause cause, Effects& out);
  void armBlankWait(double at, Effects& out);
  // The engine's load of the open load has started (its start was reported).
  bool hasStarted() const;

  Limits limits_;
  Phase phase_ = Phase::Idle;
  Ask ask_ = Ask::Load;
  // What was asked last (Load and Html), and what was handed for the ask under way (a reload
  // whose document went with its process is handed as that document's page again), with the
  // engine's address of it.
  Page page_;
  Ask handedAs_ = Ask::Load;
  Page handedPage_;
  std::string handedAddress_;
  double askedAt_ = 0;
  uint64_t generation_ = 0;
  bool engineUp_ = false;
  double deadlineAt_ = kNever;
  // The engine's reports of a load this view ended (its failure, its finish) are not the next
  // load's: they are dropped until its finish, or until another load starts.
  bool staleEngineLoad_ = false;
  // An ask was handed and the engine has not started anything since: the next start is the
  // owner's, not the page's.
  bool ownerAskHanded_ = false;
  // The engine has begun the ask handed to it.
  bool taken_ = false;
  // The ask handed was allowed; its start has not been reported.
  bool allowed_ = false;
  // The starts still to come of navigations asked for and allowed whose loads this view ended
  // before their starts were reported.
  int staleStartsDue_ = 0;
  // When the ask under way was handed, and whether the page's web process was asked at the limit
  // if it answers.
  double handedAt_ = 0;
  bool askedProcess_ = false;
  // The limit of a load the page stopped, which a load the page begins next goes on in.
  double pageStoppedLimit_ = kNever;
  // The length of the time limit armed last, counted from when the load began to count.
  double limit_ = 0;
  // The page's web process has begun a load and has not ended since: an ask handed to it is
  // begun at once, or never (a script that never returns holds it), and has the load's limit.
  bool processUp_ = false;
  int pageLoads_ = 0;
  // The taps and keys that went to the page and have begun no navigation yet, oldest first.
  struct Tap {
    double at = 0;
    bool pointer = true;  // a press of the pointer (a key's link or form is its own)
  };
  std::vector<Tap> unusedTaps_;
  // The last tap that began a navigation, and whether that navigation is known to be the one it
  // leads to: the press's own link or form, or one that began a load of the page.
  std::optional<Tap> usedTap_;
  bool usedTapSettled_ = false;
  // A tap's navigation refused for its address, told at `at` unless the tap opens something.
  struct TapRefusal {
    Error error;
    double at = 0;
  };
  std::optional<TapRefusal> tapRefusal_;
  // The navigation that starts next was begun by a tap: it has the whole time.
  bool userBegun_ = false;
  // The load open was begun by a tap; a document of it came.
  bool loadByUser_ = false;
  bool committedThisLoad_ = false;
  // The view showed a document when the load open started (one it may show again), at this address.
  bool shownBeforeLoad_ = false;
  std::string shownAddressBeforeLoad_;
  // The navigation back to the page shown before an empty document (Effect::Restore) is to start:
  // what the engine reports of it is the ended load's.
  bool restoreDue_ = false;
  // What came of the load open was no page to show: it ends in the page shown before.
  bool answeredNothing_ = false;
  // The last Load or Html ask, once one has been made: there is a page to reload.
  // `committedSinceLoadAsk_`: the engine has a document of it (a reload before that asks for the
  // page again).
  std::optional<Ask> lastLoadAsk_;
  bool committedSinceLoadAsk_ = false;
  // The page shown came from a finished load: its process ending leaves the view without it.
  bool pageShown_ = false;
  // --- the document shown ---
  // The view shows a document (one came since its web process last ended), at this address;
  // whether it is the HTML text asked for (its page is that text, not what its address serves).
  bool documentShown_ = false;
  std::string documentAddress_;
  bool documentFromHtml_ = false;
  // The load under way was begun by the owner's ask (not by the page or a tap).
  bool ownersLoad_ = false;
  // --- the measure and the owner ---
  // Starts told the owner and heard by it; a measure waits for the owner to have heard them.
  uint64_t startsTold_ = 0;
  uint64_t startsHeard_ = 0;
  bool measureAwaitsOwner_ = false;
  WebLoadEnd::Cause finishCause_ = WebLoadEnd::Cause::Finished;
  double measuredHeight_ = -1;
  std::string documentTitle_;
  bool settling_ = false;
  // --- the first picture ---
  bool awaitingPicture_ = false;
  bool committedSinceAsk_ = false;
  // A picture of the document asked for came (a blank one: any other ends the wait).
  bool blankPictureSinceCommit_ = false;
  // The load's time limit, which bounds the wait for its first picture after its finish.
  double pictureLimitAt_ = kNever;
  double blankWaitAt_ = kNever;
};

// The load as the view's main side knows it, on the main thread: the engine side's last report of
// its WebLoad, and the owner's last ask while the engine side has not taken it, which decides
// meanwhile what the view says (whether it loads, its spinner, whether its page may still settle)
// as the engine side's load will once it has taken it. It also keeps what the delegate heard of
// the last finish (the document's title), and what the headless screenshot waits for: the page's
// pictures to pause, and for a while after its finish one that shows something where the view is
// in its window.
class WebLoadProxy {
 public:
  // The engine paints a page in steps (text, then pictures): once the page shows something, the
  // screenshot waits until no picture has come for this long.
  static constexpr double kQuietTime = 0.3;

  // An ask of the owner's (none: a stop): its number, which the engine side's reports carry once it
  // has taken it (Report::asksTaken).
  uint64_t ask(std::optional<WebLoad::Ask> ask);
  // The engine side's report.
  void take(const WebLoad::Report& report) { report_ = report; }
  // The delegate hears of a load's start: the title read at the last finish goes.
  void started() { documentTitle_.clear(); }
  // The delegate hears at `now` that the load finished, in a document titled `documentTitle`.
  void finished(double now, std::string documentTitle);
  // A picture of the page came at `now`.
  void picture(double now) { lastPictureAt_ = now; }

  // From the ask (or the start of a load the page or a tap began) until the delegate has heard its
  // end.
  bool isLoading() const { return askPending() ? lastAsk_.ask.has_value() : report_.loading; }
  // The page asked for has shown nothing yet: the view's spinner turns.
  bool showsSpinner() const;
  // The page asked for may still settle (pictures coming): from an ask of a page until a stop or a
  // failure; back and forward keep what the last had.
  bool isSettling() const { return askPending() ? lastAsk_.settling : report_.settling; }
  // The page's title: the engine's (`enginesTitle`), or until it has one, the document's title read
  // when the last load finished.
  std::string title(const std::string& enginesTitle) const {
    return enginesTitle.empty() ? documentTitle_ : enginesTitle;
  }

  enum class Wait {
    None,         // the page is drawn
    Pictures,     // it has shown nothing yet, or its pictures have not paused
    VisiblePart,  // it finished less than blankPage ago: drawn once the part of the view inside
                  // its window shows something (a view as tall as a long page gets its picture in
                  // parts)
  };
  // What the screenshot waits for at `now`, a page that finished and drew only blank pictures
  // counting as blank `blankPage` after its finish.
  Wait screenshotWait(double now, double blankPage) const;

 private:
  bool askPending() const { return lastAsk_.seq > report_.asksTaken; }

  uint64_t asks_ = 0;
  struct {
    uint64_t seq = 0;
    std::optional<WebLoad::Ask> ask;
    bool settling = false;
  } lastAsk_;
  WebLoad::Report report_;
  double finishedAt_ = -std::numeric_limits<double>::infinity();
  double lastPictureAt_ = -std::numeric_limits<double>::infinity();
  std::string documentTitle_;
};

const char* toString(WebLoad::Phase phase);

}  // namespace kit
