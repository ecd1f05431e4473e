#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"

namespace kit {

// The load of one web view, as its owner and its delegate see it: one state with one function per
// input, and the effects each input has, which the caller carries out in order. It knows nothing of
// the engine (the web view's engine side feeds it what the engine reports and does what it
// answers) nor of threads and clocks: time comes with the inputs that need it, in seconds of one
// steady clock.
//
// A load opens when the owner asks for one (a page, an HTML text, reload, back, forward) or, when
// none is open, when the engine starts one that the page or a tap in it began. It ends once, in its
// page (the delegate hears finished, after the page was measured) or in its failure, and never
// later than its time limit, counted from when the engine takes it: when its web process begins
// the navigation asked for (asks about it, or starts it), or when a page's own load starts. An
// ask made while the engine opens waits without a limit; one handed to an engine whose processes
// are still starting has a longer bound (engineStart) for the engine to take it. One handed to
// the page's web process while it is up (it began a load and has not ended since) is begun at
// once unless a script holds that process: at the load's limit, a process that does not answer
// is ended and the load fails; one that answers has the longer bound, as the engine may be
// starting another process for the load. A load that the page replaces by another of its own
// goes on in the time of the one it replaced.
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

  struct Limits {
    double load = 20;           // a load's time
    double engineStart = 60;    // how long the engine may take to begin a load handed to it
    double cutShortGrace = 5;   // a load cut short has this long to end with what came
    double blankPage = 3;       // a finished page that draws only blank pictures is blank indeed,
                                // counted from its finish or its first picture, whichever is later
    int pageLoads = 20;         // loads a page may begin by itself after the last ask or tap
  };

  // What the caller does, in order.
  struct Effect {
    enum Kind {
      Hand,        // give `ask` to the engine (Load and Html: the last such ask's page again)
      Stop,        // stop what the engine loads
      EndProcess,  // end the page's web process (it does not answer)
      Measure,     // measure the page; then measured()
      Deadline,    // arm the time limit for `at` (infinite: disarm)
      BlankWait,   // call blankPageWaitOver() at `at`
      Started,     // the delegate hears that a load started
      Finished,    // the delegate hears that the load finished
      Failed,      // the delegate hears that the load failed with `error`
    };
    Kind kind;
    Ask ask = Ask::Load;
    double at = 0;
    Error error;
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
  static Error cancelledError();  // the owner stopped it, or asked for another
  static Error timedOutError();   // the time limit passed (kit.WebView kErrorTimedOut)
  // A load that timed out names the limit it had (in seconds: "20") under this key of its
  // error: the load's own, or the engine's longer bound to begin it, with the grace of a page
  // cut short.
  static constexpr const char* kTimeLimitKey = "kitTimeLimitSeconds";

  WebLoad() : WebLoad(Limits{}) {}
  explicit WebLoad(Limits limits) : limits_(limits) {}
  // For the loads asked from now on.
  void setLimits(const Limits& limits) { limits_ = limits; }

  // --- the owner ---
  // A new load: `now` is when it was asked on the engine's side.
  Effects ask(Ask ask, double now);
  Effects stop();

  // --- the engine ---
  // The web view's engine is up (answered once; asks made before it wait for it), or could not
  // start.
  Effects engineUp(double now);
  Effects engineFailed(const Error& error);
  // Whether a navigation the page or a tap began may go on: after Limits::pageLoads loads begun
  // by the page itself since the last ask or tap, the page is held where it is. `byUser`: a tap
  // began it; `redirect`: a redirect of a load under way.
  // `held`, when given, is set when this is the first navigation held since the last ask or tap.
  bool mayPageBegin(bool byUser, bool redirect, bool* held = nullptr);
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
  Effects committed();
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
  Effects measured(double now);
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
  // Whether a redirect now is one of the main frame's load under way, before its commit.
  bool mayRedirectMainLoad() const { return phase_ == Phase::Started; }
  // The time limit armed (kNever when none).
  double deadlineAt() const { return deadlineAt_; }
  // The ask the engine has, or will have once it is up.
  Ask currentAsk() const { return ask_; }

 private:
  void hand(double now, Effects& out);
  // Ends the open load: the delegate hears `report` (Finished or Failed with `error`).
  void end(Effect::Kind report, const Error& error, Effects& out, bool keepDeadline = false);
  void fail(const Error& error, Effects& out) { end(Effect::Failed, error, out); }
  void failTimedOut(bool processAnswers, Effects& out);
  // The open load ends before its start was reported: an allowed navigation's start still comes.
  void endBeforeStart();
  void setDeadline(double at, Effects& out);
  void measure(Effects& out);
  void armBlankWait(double at, Effects& out);
  // The engine's load of the open load has started (its start was reported).
  bool hasStarted() const;

  Limits limits_;
  Phase phase_ = Phase::Idle;
  Ask ask_ = Ask::Load;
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
  // The length of the time limit armed last, counted from when the load began to count.
  double limit_ = 0;
  // The page's web process has begun a load and has not ended since: an ask handed to it is
  // begun at once, or never (a script that never returns holds it), and has the load's limit.
  bool processUp_ = false;
  int pageLoads_ = 0;
  // The navigation that starts next was begun by a tap: it has the whole time.
  bool userBegun_ = false;
  // The last Load or Html ask, once one has been made: there is a page to reload.
  // `committedSinceLoadAsk_`: the engine has a document of it (a reload before that asks for the
  // page again).
  std::optional<Ask> lastLoadAsk_;
  bool committedSinceLoadAsk_ = false;
  // The page shown came from a finished load: its process ending leaves the view without it.
  bool pageShown_ = false;
  // --- the first picture ---
  bool awaitingPicture_ = false;
  bool committedSinceAsk_ = false;
  // A picture of the document asked for came (a blank one: any other ends the wait).
  bool blankPictureSinceCommit_ = false;
  // The load's time limit, which bounds the wait for its first picture after its finish.
  double pictureLimitAt_ = kNever;
  double blankWaitAt_ = kNever;
};

const char* toString(WebLoad::Phase phase);

}  // namespace kit
