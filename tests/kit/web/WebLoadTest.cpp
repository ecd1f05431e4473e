// The web view's load state without the engine: orders in which the owner's asks, the engine's
// reports and the time limit can come, and what the delegate and the engine get from each; and
// what a picture of the page shows.

#include "kit/web/WebLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/web/PageFrames.h"

namespace {

using kit::WebLoad;

// Feeds a WebLoad the events of a case, one word group each, and writes down the effects:
//   owner:  "ask load|html|reload|back|forward", "stop"; the owner hears of each start at once
//           (startHeard), or, after "owner slow", only at "owner hears"
//   engine: "up", "no engine", "taken" (the engine begins the navigation asked for: its web
//           process asks about it), "refused", "redirect refused", "tap" (a tap begins one),
//           "input" (a tap goes to the page), "key" (a key does), and a navigation the page or a
//           tap begins: "pressed link" (the press itself followed a link), "clicked link" (a
//           script clicked one while the engine says a user's gesture went on), "gesture" (any
//           other kind, the engine saying a gesture began it: a button's script), "fragment" (the
//           same, staying in the document), "navigation" (the page begins one by itself: its own
//           or a frame's), "page navigation" (one the view knows is the page's), "redirect" (a
//           redirect of the page's load), "frame redirect", "navigation refused" (the last of
//           these refused), "app link refused" (refused for its address: another scheme),
//           "started", "redirected", "committed", "parsed", "finished", "failed" (a network
//           error), "cancelled", "interrupted", "same document", "process ended", "ended by
//           view", "measured", "measured nothing" (the document shows nothing at all; the
//           entry back is the page shown before), "measured nothing, no way back" (none is),
//           "link refused" (a tapped link the engine refuses without asking), "picture",
//           "blank picture" (a page stopped by itself is "cancelled": the engine's report of a
//           stop that was not the view's)
//   time:   "at T" (seconds), "deadline" (the time limit armed comes; the web process answers),
//           "deadline, no answer", "timer fires" (a limit's timer, armed before, fires now),
//           "blank wait over" (the blank wait armed last comes), "blank timer fires" (a blank
//           wait's timer, armed before, fires now)
// Effects read "hand load", "stop", "end process", "measure", "restore", "limit T" ("limit -": disarmed),
// "blank wait T", and what the delegate hears: "started", "finished" or "failed CODE", with how
// the load ended when it is not a plain finish ("finished, page stopped", "failed 302, next ask").
// Each end is also written down with what it says of the page shown and of the tap ("failed 7,
// kept, by user"), and each navigation begun with what the view made of it ("user's", "page's",
// "held").
const WebLoad::Page kPage{"http://host/page", ""};
const WebLoad::Page kHtml{"http://host/", "<p>text</p>"};

class Driver {
 public:
  std::vector<std::string> heard;
  // The limits the loads that timed out name (WebLoad::kTimeLimitKey), in order.
  std::vector<std::string> limits;
  // Each end: "finished" or "failed CODE", then ", kept" (the page shown before stayed) and ", by
  // user" (a tap began the load) when so.
  std::vector<std::string> ends;
  // What the view made of each navigation the page or a tap began.
  std::vector<std::string> begun;

  void run(const std::vector<std::string>& events) {
    for (const std::string& e : events) step(e);
  }

  const WebLoad& load() const { return load_; }

 private:
  void step(const std::string& e) {
    if (e.rfind("at ", 0) == 0) {
      now_ = std::stod(e.substr(3));
    } else if (e.rfind("ask ", 0) == 0) {
      const std::string what = e.substr(4);
      const WebLoad::Ask ask = what == "load"     ? WebLoad::Ask::Load
                               : what == "html"   ? WebLoad::Ask::Html
                               : what == "reload" ? WebLoad::Ask::Reload
                               : what == "back"   ? WebLoad::Ask::Back
                                                  : WebLoad::Ask::Forward;
      take(load_.ask(ask, now_, ask == WebLoad::Ask::Html ? kHtml : kPage));
    } else if (e == "stop") {
      take(load_.stop());
    } else if (e == "owner slow") {
      ownerSlow_ = true;
    } else if (e == "owner hears") {
      ownerSlow_ = false;
      hearStarts();
    } else if (e == "up") {
      take(load_.engineUp(now_));
    } else if (e == "no engine") {
      take(load_.engineFailed(kit::Error{"kit.WebView", 106, "no web engine", {}}));
    } else if (e == "taken") {
      take(load_.taken(now_));
    } else if (e == "allowed") {
      load_.allowed();
    } else if (e == "refused") {
      take(load_.askRefused());
    } else if (e == "redirect refused") {
      take(load_.redirectRefused(kit::Error{"kit.WebView", 102, "redirect refused", {}}));
    } else if (e == "tap") {
      load_.userInput(now_);
      EXPECT_TRUE(load_.mayPageBegin(begins("pressed link"), now_).byUser);
    } else if (e == "input" || e == "key") {
      load_.userInput(now_, e == "input");
    } else if (e == "pressed link" || e == "clicked link" || e == "gesture" || e == "fragment" ||
               e == "navigation" || e == "page navigation" || e == "redirect" || e == "frame redirect") {
      lastBegun_ = load_.mayPageBegin(begins(e), now_);
      begun.push_back(lastBegun_.secondOfTap ? "refused" : !lastBegun_.allowed ? "held"
                      : lastBegun_.byUser    ? "user's"
                                             : "page's");
    } else if (e == "navigation refused") {
      load_.refused(lastBegun_);
    } else if (e == "app link refused") {
      load_.refused(lastBegun_);
      if (lastBegun_.byUser) load_.tapRefused(kit::Error{"kit.WebView", 101, "unsupported URL", {}}, now_);
    } else if (e == "started") {
      take(load_.started(now_));
    } else if (e == "redirected") {
      take(load_.redirected());
    } else if (e == "committed") {
      take(load_.committed("http://host/page"));
    } else if (e == "parsed") {
      take(load_.documentParsed());
    } else if (e == "finished") {
      take(load_.finished());
    } else if (e == "failed") {
      take(load_.failed(kit::Error{"soup", 7, "connection refused", {}}, WebLoad::Failure::Error));
    } else if (e == "cancelled") {
      take(load_.failed(WebLoad::cancelledError(), WebLoad::Failure::Cancelled));
    } else if (e == "interrupted") {
      take(load_.failed(kit::Error{"WebKitPolicyError", 102, "interrupted", {}},
                        WebLoad::Failure::Interrupted));
    } else if (e == "same document") {
      take(load_.sameDocument());
    } else if (e == "process ended") {
      take(load_.webProcessEnded(kit::Error{"kit.WebView", 105, "ended", {}}, false));
    } else if (e == "ended by view") {
      take(load_.webProcessEnded(kit::Error{"kit.WebView", 105, "ended", {}}, true));
    } else if (e == "measured") {
      take(load_.measured(now_));
    } else if (e == "measured nothing" || e == "measured nothing, no way back") {
      take(load_.measured(now_, -1, {}, true, e == "measured nothing" ? "http://host/page" : ""));
    } else if (e == "link refused") {
      take(load_.linkRefused(kit::Error{"kit.WebView", 101, "unsupported URL", {}}, now_));
    } else if (e == "picture" || e == "blank picture") {
      take(load_.picture(e == "blank picture", now_));
    } else if (e == "deadline" || e == "deadline, no answer") {
      ASSERT_TRUE(std::isfinite(load_.deadlineAt())) << "no limit armed for: " << e;
      now_ = load_.deadlineAt();
      take(load_.deadline(now_, e == "deadline"));
    } else if (e == "timer fires") {
      take(load_.deadline(now_, true));
    } else if (e == "blank wait over") {
      ASSERT_TRUE(std::isfinite(blankWaitAt_)) << "no blank wait armed";
      now_ = blankWaitAt_;
      take(load_.blankPageWaitOver(now_));
    } else if (e == "blank timer fires") {
      take(load_.blankPageWaitOver(now_));
    } else {
      FAIL() << "unknown event: " << e;
    }
  }

  static WebLoad::Begins begins(const std::string& e) {
    using kit::NavigationFrame;
    WebLoad::Begins b;
    b.gesture = e == "pressed link" || e == "clicked link" || e == "gesture" || e == "fragment";
    b.linkOrForm = e == "pressed link" || e == "clicked link";
    b.pressed = e == "pressed link";
    b.sameDocument = e == "fragment";
    b.redirect = e == "redirect" || e == "frame redirect";
    b.frame = e == "redirect" || e == "page navigation" ? NavigationFrame::Page
              : e == "frame redirect"                   ? NavigationFrame::Frame
                                                        : NavigationFrame::Unknown;
    return b;
  }

  static std::string number(double t) {
    std::ostringstream out;
    out << t;
    return out.str();
  }

  void take(const WebLoad::Effects& effects) {
    for (const WebLoad::Effect& f : effects) {
      switch (f.kind) {
        case WebLoad::Effect::Hand: {
          const char* names[] = {"load", "html", "reload", "back", "forward"};
          heard.push_back(std::string("hand ") + names[int(f.ask)]);
          handed_.push_back(f.page);
          break;
        }
        case WebLoad::Effect::Stop: heard.push_back("stop"); break;
        case WebLoad::Effect::EndProcess: heard.push_back("end process"); break;
        case WebLoad::Effect::Measure: heard.push_back("measure"); break;
        case WebLoad::Effect::Restore: heard.push_back("restore"); break;
        case WebLoad::Effect::Deadline:
          heard.push_back("limit " + (std::isfinite(f.at) ? number(f.at) : std::string("-")));
          break;
        case WebLoad::Effect::BlankWait:
          blankWaitAt_ = f.at;
          heard.push_back("blank wait " + number(f.at));
          break;
        case WebLoad::Effect::Started:
          heard.push_back("started");
          ++unheard_;
          break;
        case WebLoad::Effect::Finished:
          heard.push_back(f.end.cause == kit::WebLoadEnd::Cause::Finished
                              ? std::string("finished")
                              : std::string("finished, ") + toString(f.end.cause));
          noteEnd(f.end);
          break;
        case WebLoad::Effect::Failed:
          heard.push_back("failed " + std::to_string(f.end.error.code) + ", " +
                          toString(f.end.cause));
          if (auto limit = f.end.error.info(WebLoad::kTimeLimitKey)) limits.push_back(*limit);
          noteEnd(f.end);
          break;
      }
    }
    // The owner hears of a start after the effects that came with it.
    if (!ownerSlow_) hearStarts();
  }

  void noteEnd(const kit::WebLoadEnd& end) {
    std::string said = end.finished ? "finished" : "failed " + std::to_string(end.error.code);
    if (end.pageKept) said += ", kept";
    if (end.byUser) said += ", by user";
    if (end.nothingToShow) said += ", nothing to show";
    ends.push_back(said);
  }

  void hearStarts() {
    while (unheard_ > 0) {
      --unheard_;
      take(load_.startHeard());
    }
  }

 public:
  // What each Hand gave the engine.
  std::vector<WebLoad::Page> handed_;

 private:
  bool ownerSlow_ = false;
  int unheard_ = 0;
  WebLoad::Begin lastBegun_;
  WebLoad load_;
  double now_ = 0;
  double blankWaitAt_ = WebLoad::kNever;
};

struct Case {
  const char* name;
  std::vector<std::string> events;
  std::vector<std::string> effects;
  bool spinner = false;  // the page asked for is still awaited at the end
};

// Every case ends with its load ended: each load, whatever came in between, ends once in its
// page or its failure, and the delegate hears nothing of a load it has heard end.
const Case kOrders[] = {
    {"a page loads; its first picture that shows something ends the wait",
     {"up", "ask load", "started", "committed", "blank picture", "picture", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished"}},
    {"the view's ask before the engine is up has its time from when the engine takes it",
     {"ask load", "at 5", "up", "started", "committed", "picture", "finished", "measured"},
     {"hand load", "limit 65", "limit 25", "started", "measure", "limit -", "finished"}},
    {"processes that start slowly: the time counts from when the engine begins the load",
     {"up", "ask load", "at 30", "taken", "at 45", "started", "committed", "picture", "finished",
      "measured"},
     {"hand load", "limit 60", "limit 50", "started", "measure", "limit -", "finished"}},
    {"reload while the engine opens asks for the page once",
     {"ask load", "ask reload", "at 2", "up", "started", "committed", "picture", "finished",
      "measured"},
     {"hand load", "limit 62", "limit 22", "started", "measure", "limit -", "finished"}},
    {"reload after a first page that failed before it came asks for that page again",
     {"up", "ask load", "started", "failed", "finished", "at 4", "ask reload", "started",
      "committed", "picture", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "limit -", "failed 7, engine", "hand load",
      "limit 24", "started", "measure", "limit -", "finished"}},
    {"reload of a page shown reloads it; reload with nothing asked does nothing",
     {"up", "ask reload", "ask load", "started", "committed", "picture", "finished", "measured",
      "ask reload", "started", "committed", "picture", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "hand reload", "limit 20", "started", "measure", "limit -", "finished"}},
    {"a finish that comes after a stop is the stopped load's; the next load's finish is heard",
     {"up", "ask load", "started", "committed", "stop", "finished", "ask load", "started",
      "committed", "picture", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "stop", "limit -", "failed 302, stopped",
      "hand load", "limit 20", "started", "measure", "limit -", "finished"}},
    {"a stop whose report never comes does not take the next load's finish",
     {"up", "ask load", "started", "stop", "ask load", "started", "committed", "picture",
      "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "stop", "limit -", "failed 302, stopped",
      "hand load", "limit 20", "started", "measure", "limit -", "finished"}},
    {"back while loading cancels the load under way and ends in the page gone back to",
     {"up", "ask load", "started", "committed", "picture", "finished", "measured", "at 1",
      "ask load", "started", "at 3", "ask back", "cancelled", "finished", "started", "committed",
      "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished", "hand load",
      "limit 21", "started", "limit -", "failed 302, next ask", "hand back", "limit 23", "started",
      "measure", "limit -", "finished"}},
    {"a load cancelled by the next: the next has the whole time",
     {"up", "ask load", "started", "at 2", "ask load", "cancelled", "finished", "started",
      "committed", "picture", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "limit -", "failed 302, next ask",
      "hand load", "limit 22", "started", "measure", "limit -", "finished"}},
    {"back to an entry of the same document sends no load events and ends in the page",
     {"up", "ask load", "started", "committed", "picture", "finished", "measured", "ask back",
      "same document", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished", "hand back",
      "limit 20", "measure", "limit -", "finished"}},
    {"a timeout racing the finish ends the load once, failed",
     {"up", "ask load", "started", "committed", "finished", "deadline", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "stop", "failed 103, timed out"}},
    {"a finish measured just before the limit ends the load once, finished",
     {"up", "ask load", "started", "committed", "picture", "finished", "at 19.9", "measured",
      "at 20", "timer fires"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished"}},
    {"a parsed page at the limit is cut short and finishes with what came, also when the engine "
     "reports a failure",
     {"up", "ask load", "started", "committed", "parsed", "picture", "deadline", "failed",
      "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "stop", "limit 25", "measure", "limit -",
      "finished, timed out"}},
    {"a page cut short whose engine never reports fails at the end of its grace",
     {"up", "ask load", "started", "committed", "parsed", "deadline", "deadline"},
     {"hand load", "limit 60", "limit 20", "started", "stop", "limit 25", "stop",
      "failed 103, timed out"}},
    {"a page whose web process does not answer at the limit has it ended",
     {"up", "ask load", "started", "committed", "deadline, no answer", "ended by view", "cancelled",
      "finished"},
     {"hand load", "limit 60", "limit 20", "started", "end process", "failed 103, timed out"}},
    {"a parsed page whose web process does not answer is not cut short but ended",
     {"up", "ask load", "started", "committed", "parsed", "deadline, no answer"},
     {"hand load", "limit 60", "limit 20", "started", "end process", "failed 103, timed out"}},
    {"a timeout before the start of the ask allowed was reported: its late start, failure and "
     "finish are the timed-out load's",
     {"up", "ask load", "taken", "allowed", "deadline", "started", "cancelled", "finished", "at 30",
      "ask load", "taken", "allowed", "started", "committed", "picture", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "stop", "failed 103, timed out", "hand load", "limit 50",
      "started", "measure", "limit -", "finished"}},
    {"... and so are a stopped one's, and those of one the next ask (a reload before any page "
     "came: the page again) replaced before its start",
     {"up", "ask load", "taken", "allowed", "stop", "ask load", "taken", "allowed", "at 1",
      "ask reload", "started", "cancelled", "finished", "started", "cancelled", "finished",
      "taken", "started", "committed", "picture", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "stop", "limit -", "failed 302, stopped", "hand load",
      "limit 20", "hand load", "limit 21", "started", "measure", "limit -", "finished"}},
    {"an ask refused, or stopped before it was allowed, leaves no start to come",
     {"up", "ask load", "taken", "stop", "at 1", "ask load", "taken", "allowed", "started",
      "committed", "picture", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "stop", "limit -", "failed 302, stopped", "hand load",
      "limit 21", "started", "measure", "limit -", "finished"}},
    {"an ask the engine never begins fails at the bound of the engine's start",
     {"up", "ask load", "deadline"},
     {"hand load", "limit 60", "stop", "failed 103, timed out"}},
    {"back while a script holds the page's process: at the load's limit the process is ended",
     {"up", "ask load", "started", "committed", "at 5", "ask back", "deadline, no answer",
      "ended by view", "at 30", "ask load", "taken", "started", "committed", "picture", "finished",
      "measured"},
     {"hand load", "limit 60", "limit 20", "started", "limit -", "failed 302, next ask",
      "hand back", "limit 25", "end process", "failed 103, timed out", "hand load", "limit 90",
      "limit 50", "started", "measure", "limit -", "finished"}},
    {"reload of a shown page whose script then holds its process ends at the load's limit",
     {"up", "ask load", "started", "committed", "picture", "finished", "measured", "at 8",
      "ask reload", "deadline, no answer"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "hand reload", "limit 28", "end process", "failed 103, timed out"}},
    {"an ask the page's answering process has not begun has the bound of the engine's start",
     {"up", "ask load", "started", "committed", "picture", "finished", "measured", "at 1",
      "ask load", "deadline", "at 40", "taken", "started", "committed", "picture", "finished",
      "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished", "hand load",
      "limit 21", "limit 61", "limit 60", "started", "measure", "limit -", "finished"}},
    {"... and fails there when it never begins it",
     {"up", "ask load", "started", "committed", "picture", "finished", "measured", "at 1",
      "ask load", "deadline", "deadline"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished", "hand load",
      "limit 21", "limit 61", "stop", "failed 103, timed out"}},
    {"the web process ending mid-load fails it; the engine's late reports of it are dropped",
     {"up", "ask load", "started", "committed", "process ended", "failed", "finished"},
     {"hand load", "limit 60", "limit 20", "started", "limit -", "failed 105, engine"}},
    {"the web process ending under a page shown fails it, once",
     {"up", "ask load", "started", "committed", "picture", "finished", "measured", "process ended",
      "process ended"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "failed 105, engine"}},
    {"a failure after a load was stopped is the stopped load's",
     {"up", "ask load", "started", "stop", "failed", "finished"},
     {"hand load", "limit 60", "limit 20", "started", "stop", "limit -", "failed 302, stopped"}},
    {"the page's own load after it cancelled its load goes on in that time",
     {"up", "ask load", "started", "at 5", "cancelled", "finished", "started", "committed",
      "deadline"},
     {"hand load", "limit 60", "limit 20", "started", "failed 107, page stopped", "started", "stop",
      "failed 103, timed out"}},
    {"the page stops its load after its document came: it ends in what the page drew",
     {"up", "ask load", "started", "committed", "picture", "cancelled", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -",
      "finished, page stopped"}},
    {"the page shown stops the next load before its document came: that page stays, awaiting "
     "nothing",
     {"up", "ask load", "started", "committed", "picture", "finished", "measured", "at 2",
      "ask load", "started", "cancelled", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished", "hand load",
      "limit 22", "started", "measure", "limit -", "finished, page stopped"}},
    {"the page's own load after it stopped its load in what it drew goes on in that time",
     {"up", "ask load", "started", "committed", "at 5", "cancelled", "finished", "started",
      "committed", "deadline"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -",
      "finished, page stopped", "limit 20", "started", "stop", "failed 103, timed out"}},
    {"reload after the page's web process ended asks for its page anew: the HTML text asked for",
     {"up", "ask html", "started", "committed", "picture", "finished", "measured", "process ended",
      "at 1", "ask reload", "started", "committed", "picture", "finished", "measured"},
     {"hand html", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "failed 105, engine", "hand html", "limit 61", "limit 21", "started", "measure", "limit -",
      "finished"}},
    {"... or, for a page the HTML text led to, the address of that page",
     {"up", "ask html", "started", "committed", "picture", "finished", "measured", "tap", "started",
      "committed", "picture", "finished", "measured", "process ended", "ask reload", "refused"},
     {"hand html", "limit 60", "limit 20", "started", "measure", "limit -", "finished", "limit 20",
      "started", "measure", "limit -", "finished", "failed 105, engine", "hand load", "limit 60",
      "limit -"}},
    {"a load a tap began has the whole time",
     {"up", "ask load", "started", "committed", "picture", "finished", "measured", "at 30", "tap",
      "started", "committed", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished", "limit 50",
      "started", "measure", "limit -", "finished"}},
    {"a page that begins its next load while its document loads: that document is shown, and its load "
     "ends in it then; the next goes on in what was left of its time",
     {"up", "ask load", "started", "committed", "picture", "navigation", "at 5", "started", "committed",
      "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "limit -", "finished, page stopped", "limit 20", "started",
      "measure", "limit -", "finished"}},
    {"a page that goes on by itself while measured: the first finishes, the next is its own",
     {"up", "ask load", "started", "committed", "picture", "finished", "at 1", "started",
      "committed", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished", "limit 21",
      "started", "measure", "limit -", "finished"}},
    {"an ask while the last load is measured: that one finished",
     {"up", "ask load", "started", "committed", "picture", "finished", "ask load", "measured",
      "started", "committed", "finished", "measured", "picture"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished", "hand load",
      "limit 20", "started", "measure", "limit -", "finished", "blank wait 20"}},
    {"the delegate refusing the owner's load ends it without a report",
     {"up", "ask load", "refused"},
     {"hand load", "limit 60", "limit -"}},
    {"a redirect refused fails the load at once",
     {"up", "ask load", "started", "redirect refused", "failed", "finished"},
     {"hand load", "limit 60", "limit 20", "started", "stop", "limit -", "failed 102, engine"}},
    {"what came was not a page: the page shown stays and the load ends on it, awaiting nothing",
     {"up", "ask load", "started", "committed", "picture", "finished", "measured", "ask load",
      "started", "interrupted", "finished", "measured"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "hand load", "limit 20", "started", "measure", "limit -", "finished"}},
    {"what came was not a page and no page is shown: the load fails with what the engine said",
     {"up", "ask load", "started", "interrupted", "finished"},
     {"hand load", "limit 60", "limit 20", "started", "limit -", "failed 102, engine"}},
    {"stop while the engine opens ends the load; nothing reaches the engine",
     {"ask load", "stop", "up"},
     {"stop", "failed 302, stopped"}},
    {"an engine that cannot start fails the load asked",
     {"ask load", "no engine"},
     {"failed 106, engine"}},
    {"a finished page that draws only blank pictures is blank indeed after a while",
     {"up", "ask html", "started", "committed", "blank picture", "finished", "at 1", "measured",
      "blank picture", "blank wait over"},
     {"hand html", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "blank wait 4"}},
    {"a picture before the commit is the last page's",
     {"up", "ask load", "started", "picture", "committed", "finished", "at 1", "measured", "at 5",
      "blank timer fires"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "blank wait 20"},
     true},
    {"a page still blank is awaited after its finish",
     {"up", "ask load", "started", "committed", "finished", "measured", "blank picture"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "blank wait 20", "blank wait 3"},
     true},
    {"a finished page with no picture yet keeps its spinner past the blank wait",
     {"up", "ask load", "started", "committed", "finished", "at 1", "measured", "at 10",
      "blank timer fires"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "blank wait 20"},
     true},
    {"a finished page with no picture yet is given up at the load's limit",
     {"up", "ask load", "started", "committed", "finished", "at 1", "measured", "blank wait over"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "blank wait 20"}},
    {"a finished page whose first picture is blank is blank indeed a while after that picture",
     {"up", "ask load", "started", "committed", "finished", "at 1", "measured", "at 10",
      "blank picture", "at 12", "blank timer fires", "blank picture", "blank wait over"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "blank wait 20", "blank wait 13"}},
    {"the same, its spinner still turning before the wait is over",
     {"up", "ask html", "started", "committed", "finished", "at 1", "measured", "at 10",
      "blank picture", "at 12", "blank timer fires"},
     {"hand html", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "blank wait 20", "blank wait 13"},
     true},
    {"a blank picture late in the load's time: the wait ends at the load's limit",
     {"up", "ask load", "started", "committed", "finished", "at 1", "measured", "at 19",
      "blank picture", "blank wait over"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "blank wait 20", "blank wait 20"}},
    {"a finished page whose first picture shows something ends the spinner at once",
     {"up", "ask load", "started", "committed", "finished", "at 1", "measured", "at 10", "picture"},
     {"hand load", "limit 60", "limit 20", "started", "measure", "limit -", "finished",
      "blank wait 20"}},
    {"a page cut short with no picture is given up at the end of its grace",
     {"up", "ask load", "started", "committed", "parsed", "deadline", "failed", "finished",
      "measured", "blank wait over"},
     {"hand load", "limit 60", "limit 20", "started", "stop", "limit 25", "measure", "limit -",
      "finished, timed out", "blank wait 25"}},
};

TEST(WebLoadTest, EveryOrderOfEventsEndsTheLoadOnce) {
  for (const Case& c : kOrders) {
    SCOPED_TRACE(c.name);
    Driver driver;
    driver.run(c.events);
    EXPECT_EQ(driver.heard, c.effects);
    EXPECT_EQ(driver.load().phase(), WebLoad::Phase::Idle) << toString(driver.load().phase());
    EXPECT_EQ(driver.load().isAwaitingPicture(), c.spinner);
  }
}

// What the owner does on hearing of a start (a new size for the page to come) reaches the engine
// before the page is measured: a load that finishes, or that the page stops, before the owner has
// heard of its start is measured once the owner has.
TEST(WebLoadTest, APageIsMeasuredOnceTheOwnerHeardOfItsStart) {
  for (const char* end : {"finished", "cancelled"}) {
    SCOPED_TRACE(end);
    Driver driver;
    driver.run({"owner slow", "up", "ask load", "started", "committed", "picture", end});
    EXPECT_EQ(std::count(driver.heard.begin(), driver.heard.end(), "measure"), 0)
        << ::testing::PrintToString(driver.heard);
    driver.run({"owner hears"});
    EXPECT_EQ(driver.heard.back(), "measure");
  }
}

// The engine's navigation of the ask handed is the owner's: a page by the engine's own address of
// it (which percent-encodes the path and spells an international host in ASCII, whatever the
// owner wrote), reload and back/forward by their kind; nothing once the engine has begun a load.
TEST(WebLoadTest, TheAskedNavigationIsKnownByTheEnginesAddressOrItsKind) {
  const std::string asked = "http://例子.测试/页 面.html?词=一";
  const std::string engines =
      "http://xn--fsqu00a.xn--0zwm56d/%E9%A1%B5%20%E9%9D%A2.html?%E8%AF%8D=%E4%B8%80";
  using Navigation = WebLoad::Navigation;
  WebLoad load;
  load.engineUp(0);
  load.ask(WebLoad::Ask::Load, 0, {asked, ""});
  load.handed(engines);
  EXPECT_TRUE(load.isAskedNavigation(Navigation::Other, engines));
  EXPECT_FALSE(load.isAskedNavigation(Navigation::Other, "http://xn--fsqu00a.xn--0zwm56d/"));
  load.started(0);
  EXPECT_FALSE(load.isAskedNavigation(Navigation::Other, engines)) << "begun";
  load.committed(engines);
  load.ask(WebLoad::Ask::Reload, 1);
  EXPECT_TRUE(load.isAskedNavigation(Navigation::Reload, engines));
  EXPECT_FALSE(load.isAskedNavigation(Navigation::Other, engines));
  load.ask(WebLoad::Ask::Back, 2);
  EXPECT_TRUE(load.isAskedNavigation(Navigation::BackForward, ""));
  EXPECT_FALSE(load.isAskedNavigation(Navigation::Reload, ""));
}

// A load that timed out names the limit it had, which the log says: the engine's bound to begin a
// load while it has not begun it, the load's own once it has, with the grace of a page cut short.
TEST(WebLoadTest, ALoadThatTimedOutNamesTheLimitItHad) {
  struct LimitCase {
    const char* name;
    std::vector<std::string> events;
    std::vector<std::string> limits;
  };
  const std::vector<std::string> shown = {"up", "ask load", "started", "committed", "picture",
                                          "finished", "measured", "at 1"};
  const auto after = [](std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
  };
  const LimitCase cases[] = {
      {"never begun while the engine's processes start", {"up", "ask load", "deadline"}, {"60"}},
      {"never begun by the page's process, which answers", after(shown, {"ask load", "deadline", "deadline"}),
       {"60"}},
      {"begun, then held by a script", {"up", "ask load", "started", "committed", "deadline, no answer"},
       {"20"}},
      {"a reload of a shown page whose process does not answer", after(shown, {"ask reload", "deadline, no answer"}),
       {"20"}},
      {"parsed, then cut short", {"up", "ask load", "started", "committed", "parsed", "deadline", "deadline"},
       {"25"}},
      {"a load that finished names none", shown, {}},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Driver driver;
    driver.run(c.events);
    EXPECT_EQ(driver.limits, c.limits) << ::testing::PrintToString(driver.heard);
  }
}

// While an ask waits for the engine, and from the hand-over until the end, the load is open and
// the page awaited; back and forward await no new page.
TEST(WebLoadTest, ALoadIsOpenFromItsAskAndBackAwaitsNoNewPicture) {
  Driver driver;
  driver.run({"ask load"});
  EXPECT_TRUE(driver.load().isLoading());
  EXPECT_TRUE(driver.load().isAwaitingPicture());
  EXPECT_EQ(driver.load().deadlineAt(), WebLoad::kNever) << "no limit before the engine takes it";
  driver.run({"up", "started", "committed", "picture", "finished", "measured", "ask back"});
  EXPECT_TRUE(driver.load().isLoading());
  EXPECT_FALSE(driver.load().isAwaitingPicture());
  driver.run({"started"});
  EXPECT_TRUE(driver.load().mayRedirectMainLoad());
  driver.run({"committed"});
  EXPECT_FALSE(driver.load().mayRedirectMainLoad()) << "a redirect after the commit is a frame's";
}

// A page that keeps beginning navigations by itself is held after kPageLoads of them since the
// last ask or tap, those it loaded and its own refused alike (the first hold is said once); its
// redirects, a tap and the owner's next ask go on. A gesture the engine reports with no tap of the
// view's left is the page's own. Refused navigations that may be a frame's spend nothing of the
// page's bound: hidden frames that try addresses the view refuses leave the page as it was.
TEST(WebLoadTest, APageThatKeepsNavigatingByItselfIsHeld) {
  using kit::NavigationFrame;
  const auto made = [](NavigationFrame frame, bool gesture = false, bool redirect = false) {
    WebLoad::Begins b;
    b.frame = frame;
    b.gesture = gesture;
    b.redirect = redirect;
    return b;
  };
  enum class Kind { Loaded, PagesRefused, FramesRefused };
  for (const Kind kind : {Kind::Loaded, Kind::PagesRefused, Kind::FramesRefused}) {
    SCOPED_TRACE(kind == Kind::Loaded ? "its navigations loaded"
                 : kind == Kind::PagesRefused ? "its own navigations refused"
                                              : "navigations that may be a frame's refused");
    WebLoad load;
    load.ask(WebLoad::Ask::Load, 0);
    load.engineUp(0);
    EXPECT_TRUE(load.mayPageBegin(made(NavigationFrame::Unknown), 0).allowed) << "the owner's own load";
    load.started(0);
    int begun = 0;
    WebLoad::Begin begin;
    const NavigationFrame frame = kind == Kind::PagesRefused ? NavigationFrame::Page : NavigationFrame::Unknown;
    while (begun < 100 && (begin = load.mayPageBegin(made(frame), 0)).allowed) {
      ++begun;
      if (kind == Kind::Loaded)
        load.started(0);
      else
        load.refused(begin);
    }
    if (kind == Kind::FramesRefused) {
      EXPECT_EQ(begun, 100) << "never held by them";
      for (int i = 0; i < WebLoad::Limits{}.pageLoads - 1; ++i) load.started(0);
      EXPECT_TRUE(load.mayPageBegin(made(NavigationFrame::Unknown), 0).allowed)
          << "the page's own loads still have their whole bound";
      continue;
    }
    EXPECT_EQ(begun, WebLoad::Limits{}.pageLoads);
    EXPECT_TRUE(begin.held);
    begin = load.mayPageBegin(made(frame), 0);
    EXPECT_FALSE(begin.allowed);
    EXPECT_FALSE(begin.held) << "said once";
    EXPECT_TRUE(load.mayPageBegin(made(NavigationFrame::Page, false, true), 0).allowed)
        << "a redirect of the load under way";
    EXPECT_FALSE(load.mayPageBegin(made(NavigationFrame::Unknown, true), 0).allowed) << "a gesture with no tap";
    load.userInput(0);
    begin = load.mayPageBegin(made(NavigationFrame::Unknown, true), 0);
    EXPECT_TRUE(begin.allowed && begin.byUser) << "a tap, whatever its handler began";
    load.started(0);
    EXPECT_TRUE(load.mayPageBegin(made(NavigationFrame::Unknown), 0).allowed);
    for (int i = 0; i < 30; ++i) load.started(0);
    EXPECT_FALSE(load.mayPageBegin(made(NavigationFrame::Unknown), 0).allowed) << "across its documents";
    load.ask(WebLoad::Ask::Load, 0);
    EXPECT_TRUE(load.mayPageBegin(made(NavigationFrame::Unknown), 0).allowed) << "the owner's next ask";
  }
}

// What a load's end says of the page shown before it and of the tap that began it, and what the
// view makes of the navigations the page and its frames begin: a screen keeps a page whose later
// load failed or brought nothing to show, and leaves a page for another only on a tap of the
// user's, once a tap.
struct LaterCase {
  const char* name;
  std::vector<std::string> events;
  std::vector<std::string> ends;
  std::vector<std::string> begun = {};
};
const std::vector<std::string> kShown = {"up", "ask load", "started", "committed", "picture", "finished",
                                         "measured", "at 1"};
std::vector<std::string> afterShown(const std::vector<std::string>& then) {
  std::vector<std::string> events = kShown;
  events.insert(events.end(), then.begin(), then.end());
  return events;
}
const LaterCase kLaterLoads[] = {
    {"a first load that fails leaves no page", {"up", "ask load", "started", "failed", "finished"},
     {"failed 7"}},
    {"a first load that brings no page to show leaves none", {"up", "ask load", "started", "interrupted"},
     {"failed 102"}},
    {"a tapped link that fails before its document came: the page shown stays",
     afterShown({"tap", "started", "failed", "finished"}), {"finished", "failed 7, kept, by user"}},
    {"a tapped link whose answer is no page (a file, an empty answer): the page shown stays",
     afterShown({"tap", "started", "interrupted", "finished", "measured"}),
     {"finished", "finished, kept, by user, nothing to show"}},
    {"a tapped link whose answer had nothing in it (no body, or one cut off before any): the page shown "
     "before comes back, and the load ends in it; what the way back reports is that load's, and the next tap "
     "is the user's",
     afterShown({"tap", "started", "committed", "finished", "measured nothing", "started", "committed", "finished",
                 "tap", "started", "committed", "finished", "measured"}),
     {"finished", "finished, kept, by user, nothing to show", "finished, by user"}},
    {"... with no way back, it fails as an empty answer, as a first load does",
     afterShown({"tap", "started", "committed", "finished", "measured nothing, no way back"}),
     {"finished", "failed 109, by user"}},
    {"a first load whose answer had nothing in it fails as an empty answer",
     {"up", "ask load", "started", "committed", "finished", "measured nothing"}, {"failed 109"}},
    {"a tapped link the engine refuses without asking (a file: address) is told as the tap's, once",
     afterShown({"input", "link refused", "link refused"}), {"finished", "failed 101, kept, by user"}},
    {"... and nobody's without a tap", afterShown({"link refused"}), {"finished"}},
    {"a tapped link that fails after its document came: that document is shown",
     afterShown({"tap", "started", "committed", "failed", "finished"}), {"finished", "failed 7, by user"}},
    {"the owner's later load that fails: the page shown stays",
     afterShown({"ask load", "started", "failed", "finished"}), {"finished", "failed 7, kept"}},
    {"the page's own later load that fails: the page shown stays, no tap began it",
     afterShown({"navigation", "started", "failed", "finished"}), {"finished", "failed 7, kept"}, {"page's"}},
    {"a load after the page's process ended keeps no page",
     afterShown({"process ended", "ask reload", "started", "failed", "finished"}),
     {"finished", "failed 105", "failed 7"}},
    {"a frame's navigation begins no load of the page", afterShown({"navigation", "navigation", "at 2"}),
     {"finished"}, {"page's", "page's"}},
    {"a navigation allowed that never begins (the page's beforeunload kept it) opens no load",
     afterShown({"tap", "at 30", "ask load", "started", "committed", "finished", "measured"}),
     {"finished", "finished"}},
    {"a gesture the engine reports with no tap of the view's is the page's",
     afterShown({"gesture", "started", "failed"}), {"finished", "failed 7, kept"}, {"page's"}},
    {"one tap begins one navigation of the user's, of any kind: a second its handler begins is refused",
     afterShown({"input", "gesture", "started", "gesture", "failed"}), {"finished", "failed 7, kept, by user"},
     {"user's", "refused"}},
    {"... unless the first may have been a frame's: the handler's next is the tap's too",
     afterShown({"input", "gesture", "gesture", "started", "failed"}), {"finished", "failed 7, kept, by user"},
     {"user's", "user's"}},
    {"... as is a link its handler's timer clicks after the press's own",
     afterShown({"input", "pressed link", "clicked link", "started", "failed"}),
     {"finished", "failed 7, kept, by user"}, {"user's", "refused"}},
    {"taps that come before their navigations are asked begin one each",
     afterShown({"input", "input", "gesture", "gesture", "started", "gesture", "failed"}),
     {"finished", "failed 7, kept, by user"}, {"user's", "user's", "refused"}},
    {"the link pressed is the tap's, not one its handler clicks before it",
     afterShown({"input", "clicked link", "pressed link", "started", "failed"}),
     {"finished", "failed 7, kept, by user"}, {"page's", "user's"}},
    {"... nor the address its handler set before it (the engine gives that up for the link)",
     afterShown({"input", "gesture", "pressed link", "clicked link"}), {"finished"},
     {"user's", "user's", "refused"}},
    {"... nor a move within the document",
     afterShown({"input", "fragment", "pressed link"}), {"finished"}, {"page's", "user's"}},
    {"a key's link or form is its own: a key has no press",
     afterShown({"key", "clicked link", "gesture"}), {"finished"}, {"user's", "refused"}},
    {"a tap that began nothing for longer than a tap may wait begins nothing later",
     afterShown({"input", "at 12", "gesture"}), {"finished"}, {"page's"}},
    {"a redirect of the tap's load is the user's; a frame's is not, during that load or after it",
     afterShown({"input", "pressed link", "started", "frame redirect", "redirect", "committed",
                 "frame redirect", "finished", "measured"}),
     {"finished", "finished, by user"}, {"user's", "page's", "user's", "page's"}},
    {"a tap's navigation that was refused leaves the next load to the page",
     afterShown({"input", "gesture", "navigation refused", "navigation", "started", "failed"}),
     {"finished", "failed 7, kept"}, {"user's", "page's"}},
    {"... and one refused for its address (an app link) opened nothing: the tap is not spent, and the address "
     "its handler or its timer sets next is the tap's",
     afterShown({"input", "pressed link", "app link refused", "at 1.5", "gesture", "started", "failed"}),
     {"finished", "failed 7, kept, by user"}, {"user's", "user's"}},
    {"... as is the link pressed after a frame its handler made was refused, and a second after that is refused",
     afterShown({"input", "gesture", "app link refused", "pressed link", "started", "gesture", "failed"}),
     {"finished", "failed 7, kept, by user"}, {"user's", "user's", "refused"}},
    {"... but one the delegate refused (it may have opened elsewhere) spends the tap",
     afterShown({"input", "pressed link", "navigation refused", "gesture"}), {"finished"}, {"user's", "refused"}},
};

TEST(WebLoadTest, AnEndSaysWhetherThePageShownStayedAndWhetherATapBeganIt) {
  for (const LaterCase& c : kLaterLoads) {
    SCOPED_TRACE(c.name);
    Driver driver;
    driver.run(c.events);
    EXPECT_EQ(driver.ends, c.ends) << ::testing::PrintToString(driver.heard);
    EXPECT_EQ(driver.begun, c.begun);
    EXPECT_FALSE(driver.load().isLoading()) << toString(driver.load().phase());
  }
}

// The view's main side between the owner's asks and the engine side's reports: an ask decides what
// the view says (loading, the spinner, whether its page may still settle) until the engine side has
// taken it, whatever reports of earlier asks arrive meanwhile; and the headless screenshot waits for
// a page's pictures to pause, and after its finish for a while for one that shows something.
//   "ask load|html|reload|back|forward", "stop": the owner's asks, numbered from 1
//   "report N[ loading][ spinner][ settling]": the engine side's report, having taken asks up to N
//   "finished", "picture": the delegate hears a finish, a picture comes; "at T": the app's clock
//   "is ...": what the view says then: "loading", "spinner", "settling", and what the screenshot
//   waits for ("waits pictures", "waits visible part"), in that order, or "is idle"
struct ProxyCase {
  const char* name;
  std::vector<std::string> events;
};
const ProxyCase kProxyOrders[] = {
    {"an ask loads and turns the spinner before the engine side has taken it",
     {"ask load", "is loading spinner settling waits pictures", "report 1 loading spinner settling",
      "is loading spinner settling waits pictures", "report 1 settling", "finished", "is settling waits visible part",
      "at 3.5", "is settling"}},
    {"a report made before the engine side took the next ask does not undo that ask",
     {"ask load", "report 1 settling", "finished", "at 10", "ask reload", "report 1 settling",
      "is loading spinner settling waits pictures", "report 2 loading spinner settling", "report 2 settling",
      "finished", "is settling waits visible part"}},
    {"a stop ends the load and the spinner at once, before the engine side has taken it",
     {"ask load", "stop", "is idle", "report 1 loading spinner settling", "is idle", "report 2", "is idle"}},
    {"back and forward keep whether the page shown still settles, and turn no spinner",
     {"ask load", "report 1 settling", "finished", "at 10", "ask back", "is loading settling",
      "report 2 loading settling", "is loading settling", "report 2 settling", "is settling"}},
    {"... and so does a back asked after a stop: the page shown settles no more",
     {"ask load", "stop", "report 2", "at 10", "ask back", "is loading", "report 3", "is idle"}},
    {"pictures that come one after another hold the screenshot until they pause",
     {"ask load", "report 1 settling", "finished", "at 10", "picture", "at 10.2", "is settling waits pictures",
      "picture", "at 10.4", "is settling waits pictures", "at 10.6", "is settling"}},
    {"a page that finished waits for a picture of the part shown within the blank time",
     {"ask html", "report 1 settling", "at 1", "finished", "picture", "at 1.5", "is settling waits visible part",
      "at 4", "is settling"}},
    {"a new ask forgets the last finish: its page is awaited from its own",
     {"ask load", "report 1 settling", "finished", "at 1", "ask load", "report 2 settling", "is settling",
      "finished", "is settling waits visible part"}},
    {"an ask on its way to the engine side waits for no part of the page it replaces",
     {"ask load", "report 1 settling", "finished", "at 1", "ask back", "is loading settling",
      "report 2 loading settling", "is loading settling waits visible part"}},
    {"a page asked for while the last load's spinner turns turns it on",
     {"ask load", "report 1 loading spinner settling", "ask back", "is loading settling", "ask reload",
      "is loading spinner settling waits pictures"}},
};

std::string proxyState(const kit::WebLoadProxy& proxy, double now) {
  std::string state;
  const auto add = [&state](const char* word) { state += state.empty() ? word : std::string(" ") + word; };
  if (proxy.isLoading()) add("loading");
  if (proxy.showsSpinner()) add("spinner");
  if (proxy.isSettling()) add("settling");
  switch (proxy.screenshotWait(now, WebLoad::Limits{}.blankPage)) {
    case kit::WebLoadProxy::Wait::None: break;
    case kit::WebLoadProxy::Wait::Pictures: add("waits pictures"); break;
    case kit::WebLoadProxy::Wait::VisiblePart: add("waits visible part"); break;
  }
  return state.empty() ? "idle" : state;
}

TEST(WebLoadProxyTest, TheLastAskDecidesUntilTheEngineSideHasTakenIt) {
  for (const ProxyCase& c : kProxyOrders) {
    SCOPED_TRACE(c.name);
    kit::WebLoadProxy proxy;
    double now = 0;
    for (const std::string& e : c.events) {
      std::istringstream words(e);
      std::string verb;
      words >> verb;
      if (verb == "ask") {
        std::string what;
        words >> what;
        proxy.ask(what == "load"     ? WebLoad::Ask::Load
                  : what == "html"   ? WebLoad::Ask::Html
                  : what == "reload" ? WebLoad::Ask::Reload
                  : what == "back"   ? WebLoad::Ask::Back
                                     : WebLoad::Ask::Forward);
      } else if (verb == "stop") {
        proxy.ask(std::nullopt);
      } else if (verb == "report") {
        WebLoad::Report report;
        words >> report.asksTaken;
        for (std::string word; words >> word;) {
          if (word == "loading") report.loading = true;
          else if (word == "spinner") report.awaitingPicture = true;
          else if (word == "settling") report.settling = true;
          else FAIL() << "unknown report: " << e;
        }
        proxy.take(report);
      } else if (verb == "finished") {
        proxy.finished(now, "title");
      } else if (verb == "picture") {
        proxy.picture(now);
      } else if (verb == "at") {
        words >> now;
      } else if (verb == "is") {
        EXPECT_EQ(proxyState(proxy, now), e.substr(3)) << "at " << now;
      } else {
        FAIL() << "unknown event: " << e;
      }
    }
  }
}

}  // namespace

namespace {

// A picture shows something of the page only where the engine has painted it (a view grown to a
// long page's height first gets pictures painted in part, the rest transparent) and only with
// more than one colour there (its blank background first).
TEST(PictureRowsTest, APictureShowsSomethingWherePaintedWithMoreThanOneColour) {
  constexpr uint32_t white = 0xffffff, grey = 0xeeeeee;
  const uint32_t mixed = kit::kMixedRow, empty = kit::kEmptyRow;
  struct Case {
    const char* name;
    kit::PictureRows rows;
    size_t first, last;
    bool nothing;
  };
  const Case cases[] = {
      {"one colour", {white, white, white}, 0, 3, true},
      {"painted in part over its blank background", {white, white, empty, empty, empty}, 0, 5, true},
      {"not painted at all", {empty, empty}, 0, 2, true},
      {"no rows", {}, 0, 4, true},
      {"a row of text", {white, mixed, white}, 0, 3, false},
      {"text among unpainted rows", {empty, mixed, empty}, 0, 3, false},
      {"a band of another colour", {grey, grey, white}, 0, 3, false},
      {"text outside the rows looked at", {white, white, mixed}, 0, 2, true},
      {"rows looked at past the picture's end", {white, mixed}, 1, 9, false},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::rowsShowNothing(c.rows, c.first, c.last), c.nothing) << c.name;
}

}  // namespace
