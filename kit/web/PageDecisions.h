#pragma once

// What a web view decides of the navigations and responses the engine asks about (kit/web only; no
// engine header here): which addresses load, what a page reaches of the machine, which responses
// are shown, which navigations are the user's, and which the delegate is asked about. It knows the
// engine only by its questions (EngineDecision, made by EngineView) and the page's load only by
// WebLoad, which says whose a navigation is and whether the page may begin one; the engine side
// (EnginePage) carries out the load's effects it answers and asks the delegate.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/web/WebLoad.h"
#include "kit/web/WebTypes.h"

namespace kit {

// Whether a web view loads `url`: http, https and about:blank only.
bool webViewLoadsAddress(const std::string& url);
// Whether `url` is that of a frame made of the page's own text (about:srcdoc, a data: address),
// which reaches nothing outside the page: the view draws it without asking its delegate. (A page's
// own navigation of its main frame to a data: address is refused by the engine; about:srcdoc there
// is an empty page, as about:blank is.)
bool isPagesOwnFrame(const std::string& url);
// Whether a page whose main frame shows the document at `document` (empty: none yet) may navigate
// itself or one of its frames to `url`: to an address of the machine only from a page of the
// machine (kit/core/LoopbackAddress.h). The owner's own loads are not judged.
bool pageMayNavigate(const std::string& document, const std::string& url);
// Whether a Content-Disposition header's `value` makes its response an attachment (a file to
// download, which a web view ignores): its type, before any ';' and without the white space
// around it, is "attachment" in any case.
bool isAttachmentDisposition(std::string_view value);
// Whether an answer has nothing to show: 204 No Content, 205 Reset Content, or any other status
// with a body it says is empty (`contentLength` 0: a server's error with no page, "500" and
// "Content-Length: 0"). The page shown stays, as in a browser after a 204.
bool isEmptyAnswer(unsigned status, std::optional<uint64_t> contentLength);
// Whether a web view shows a response with this `status`, type (`mimeType`, as the engine read it)
// and Content-Disposition header (`disposition`, empty for none), which the engine can show
// (`engineShows`): not an attachment, not a PDF (the engine would show it in a viewer of its own,
// in English), not an empty answer (isEmptyAnswer). What is not shown is ignored, and a load that
// has shown no page then fails.
bool webViewShowsResponse(unsigned status, std::string_view mimeType, std::string_view disposition,
                          bool engineShows, std::optional<uint64_t> contentLength = std::nullopt);
// Whether a response of this type (`mimeType`, as the engine read it) is a page when it is the
// page's own document (its main frame's): a picture, a sound or a film is no page (served as the
// page's document, what the engine would show is that file alone, or nothing when its bytes are
// not of that type, as a page's HTML served as a picture); an SVG picture, a document the engine
// lays out, is one. A frame's answer of such a type is shown in the frame.
bool isPageType(std::string_view mimeType);
// Whether a navigation of the engine's kind `engineType` (WebViewNavigationType's values) follows
// a link or sends a form: only such a navigation may be a tap's.
bool followsLinkOrForm(int engineType);
// The kind of a navigation as the delegate hears it: a link followed or a form sent that no tap of
// the user's began (a page's script clicks a link or submits a form by itself) is Other.
WebViewNavigationType navigationTypeFor(int engineType, bool byUser);

// The engine's question about one navigation or response, answered once. One let go unanswered
// leaves the answer to the engine.
class EngineDecision {
 public:
  virtual ~EngineDecision() = default;
  virtual void use() = 0;
  virtual void ignore() = 0;
  // A new window's navigation: no second window, its request loads in this view instead.
  virtual void loadHere() = 0;
};

// A navigation the engine asks about, of the page or of a frame in it, as the engine tells it.
struct NavigationAsk {
  std::string url;  // the engine's address of its request
  std::string method = "GET";
  int engineType = int(WebViewNavigationType::Other);  // the engine's kind, WebViewNavigationType's values
  bool redirect = false;     // a redirect of a load under way
  bool userGesture = false;  // the engine says a user's gesture began it
  bool pressed = false;      // the engine says a press of the pointer followed the link or sent the
                             // form (a script's click of one has no button)
  bool newWindow = false;    // the page asks to open it in a window of its own
  // Whose it is, as far as the engine's view tells (a redirect's); the decisions add what the
  // navigation's kind tells.
  NavigationFrame frame = NavigationFrame::Unknown;
};

// A response the engine asks about: whether the view shows it.
struct ResponseAsk {
  unsigned status = 0;
  std::string mimeType;
  std::string disposition;   // its Content-Disposition header, empty for none
  bool engineShows = false;  // the engine can show its type
  std::optional<uint64_t> contentLength;  // its Content-Length header, when it has a valid one
  // Whose answer it is: the page's own document (its load's address, as the engine's view has it)
  // or a frame's.
  NavigationFrame frame = NavigationFrame::Unknown;
};

class PageDecisions {
 public:
  // The delegate's question about a navigation (WebViewDelegate::shouldStartLoad), answered with
  // decided(id, ...).
  struct Question {
    uint64_t id = 0;
    WebRequest request;
    WebViewNavigationType type = WebViewNavigationType::Other;
  };
  struct Outcome {
    enum Kind {
      Answered,  // at once: a frame of the page's own text drawn, or a page held where it is
      Refused,   // at once: its address (another scheme, the machine from outside)
      Asked,     // `question` goes to the delegate
    };
    Kind kind = Answered;
    // The load's effects to carry out (the engine took the owner's ask; a redirect refused).
    WebLoad::Effects effects;
    std::optional<Question> question;
  };

  // The engine asks about a navigation at `now` (WebEngine::now()).
  Outcome navigation(WebLoad& load, const NavigationAsk& ask, std::unique_ptr<EngineDecision> decision,
                     double now);
  // Whose a navigation is: the engine's view's word for a redirect, the owner's ask, reload, back,
  // forward and a new window's are the page's; any other may be a frame's.
  static NavigationFrame frameOf(const NavigationAsk& ask, bool isAsk);
  // The delegate's answer to question `id` at `now`: the load's effects to carry out, or none when
  // the question was dropped meanwhile.
  std::optional<WebLoad::Effects> decided(WebLoad& load, uint64_t id, bool allowed, double now);
  // Every question still open is refused (a stop, the next ask, the page's process ended, the
  // view gone): the delegate's answers to them are dropped.
  void dropAll();
  // A page moving to another site: the engine starts a web process for each navigation of the
  // page's main frame to another site it is let go (the page's document stays in its own process
  // until the new one's comes), and one that a later navigation replaces before its document comes
  // ends only seconds later. So a page moves one navigation at a time. The engine does not say
  // whose a navigation is (the page's main frame's or a frame's) before it goes: it tells of the
  // page's own loads only (started()), and asks about the response of a frame's navigation without
  // any (responseAsked()). A move is under way from the moment the owner's navigation to another
  // site goes to the delegate, or another navigation to another site that is not known to be a
  // frame's (a redirect is never one), begun at rest or before the document of the page's own
  // load came, is let go, until the move's document comes or its load
  // fails, or kMoveBound passes from then; one not known to be the page's is over as soon as the engine asks
  // about a response before any load of the page started (it was a frame's), and known to be the
  // page's once a load of the page starts. Meanwhile the navigations to another site the page
  // begins by itself wait (a frame's among them while the page's move may take that frame away).
  // None replaces another: the engine keeps one navigation open per frame, giving up the one
  // before as the next comes. Once the move is over, those waiting go on (release()); once its
  // document comes, they were the document's that went, and are refused (those of the page's own
  // counting toward its bound as WebLoad::refused counts).
  // kMoveBound is what the engine takes to begin a page's load in another web process on a quiet
  // machine. On a busy one, starting that process alone takes longer: a bound that passes before
  // the engine began the move lets go what waited, which replaces the move under way, whose
  // process the engine then starts anew, and so on, the page never getting anywhere. So a bound
  // that passed before the move ended doubles for the page's next moves, up to kMoveBoundMost, and
  // none is shorter than twice the longest the engine took to begin one of the page's moves.
  static constexpr double kMoveBound = 3;
  static constexpr double kMoveBoundMost = 30;
  static constexpr size_t kWaitingKept = 32;
  // The engine started a load of the page (its main frame) at `now`.
  void started(double now);
  // The engine asks at `now` about a response (of the page's or of a frame's navigation): whether
  // that ended the move under way, which was a frame's navigation (what waits goes: release()).
  bool responseAsked(double now);
  // A document of the page gave one of its frames the address `url` at `now` (it made the frame,
  // or set its address), which the engine asked about just before, as the frame's navigation:
  // the latest navigation asked to `url` that is not known to be the page's, of the engine's kind
  // Other (not a link followed, a form sent, a new window's), is that frame's. One
  // waiting goes on at once (its Outcome, Asked or Answered), one let go that was taken for a move
  // makes none, and the move it was taken for is over. The page's own frames never wait for the
  // page's move (they would be given up with the document that made them once it came).
  std::vector<Outcome> frameNavigation(WebLoad& load, const std::string& url, double now);
  // The page's load committed a document (`committed`) or failed: the move, if any, is over.
  void moved(WebLoad& load, bool committed);
  // The navigations waiting, once no move is under way at `now`: each goes on as navigation()
  // would have let it (its Outcome, Asked or Answered).
  std::vector<Outcome> release(WebLoad& load, double now);
  // When the move under way is over by its bound (WebLoad::kNever when none is, or none waits).
  double releaseAt() const;

  // The engine asks whether the view shows a response (webViewShowsResponse, and for the page's own
  // document isPageType): answered at once. A web view shows pages and downloads nothing; the page a response not shown came from stays,
  // and a load that has shown no page yet fails. What it made of the response:
  enum class Shown { Page, NotAPage, Empty };
  static Shown response(const ResponseAsk& ask, EngineDecision& decision);

 private:
  struct Pending {
    std::unique_ptr<EngineDecision> decision;
    std::string url;
    bool mainRedirect = false;  // a redirect of the page's load under way
    bool redirect = false;      // a redirect, of the page's load or of a frame's
    bool isAsk = false;         // the navigation the owner asked for
    bool newWindow = false;
    bool mayMove = false;       // once let go, it may move the page to another site
    WebLoad::Begin begun;       // what the load made of one the page or a tap began
    uint64_t generation = 0;    // the load's when it was asked
    uint64_t order = 0;         // of the engine's questions, in the order asked
    bool byAddress = false;     // of the engine's kind Other, as a frame's address set navigates it
  };
  // The delegate is asked about a navigation (the engine's decision kept until it answers).
  Outcome ask(WebLoad& load, const NavigationAsk& ask, std::unique_ptr<EngineDecision> decision,
              const WebLoad::Begin& begun, bool isAsk, bool mainRedirect, double now, uint64_t order);
  bool moving(double now) const { return moveUntil_ > now; }

  std::map<uint64_t, Pending> pending_;
  uint64_t nextId_ = 1;
  // Where the page's load under way was last: the last navigation let go that was not a redirect
  // (the load's own, or a frame's begun since, which the load began from no nearer than its
  // page) and the page's redirects since. A redirect onto the machine is the page's only from it.
  std::string lastLetGo_;
  bool lastLetGoLoopback_ = false;
  // The move under way: until when at most, its question (0 once the delegate allowed it), and
  // whether its navigation is not known to be the page's yet.
  double moveUntil_ = 0;
  uint64_t moveId_ = 0;
  bool moveTentative_ = false;
  // The navigation taken for that move when it is not known to be the page's: its address and order.
  std::string moveUrl_;
  uint64_t moveOrder_ = 0;
  // The engine's questions about navigations so far (each one's order).
  uint64_t asked_ = 0;
  // When the move under way began, and the bound of the page's moves now (kMoveBound above).
  double moveBegan_ = 0;
  double moveBound_ = kMoveBound;
  // The navigations to another site the page began while it moves, oldest first.
  struct Waiting {
    NavigationAsk ask;
    std::unique_ptr<EngineDecision> decision;
    WebLoad::Begin begun;
    uint64_t order = 0;
  };
  std::vector<Waiting> waiting_;
};

}  // namespace kit
