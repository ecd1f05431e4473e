#pragma once

// The engine's view of one web view's page (kit/web only; no engine header here): the WebKit web
// view, the backend it draws into (WPE's fdo backend in SHM mode), the scripts and styles every
// page gets, and the engine's signals about the page, told to a client in the web view's own terms
// (load events, failures, the web process, the engine's questions, frames). It decides nothing:
// the engine side (EnginePage) does. On the engine's thread only (WebEngine); it may be let go on
// another, once closed.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/Error.h"
#include "kit/web/PageDecisions.h"
#include "kit/web/PageFrames.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURIRequest WebKitURIRequest;
typedef struct _GCancellable GCancellable;
struct wpe_view_backend;
struct wpe_fdo_shm_exported_buffer;

namespace kit {

// How the view is: its size in points and the settings of its pages.
struct PageSettings {
  double width = 0;
  double height = 0;
  // The most the engine's view is high, in points (0: no bound): a view taller than that is drawn a
  // band of its height at a time (EnginePage::showBand).
  double bandHeight = 0;
  // The highest a view is drawn whole though higher than a band (0: a band's height).
  double wholeHeight = 0;
  bool scalesPageToFit = false;
  bool allowsInlineMediaPlayback = false;
};

class EngineView {
 public:
  enum class LoadEvent { Started, Redirected, Committed, Finished };
  // How a load failed, as far as the view tells failures apart.
  enum class Failure {
    Other,      // the network, the server, its address
    NotShown,   // the engine stopped it as what came is not shown (PageDecisions::response)
    Cancelled,  // stopped: by the view, by the page, by the next load
  };
  enum class ProcessEnd {
    MemoryLimit,  // the engine ended it for its memory
    ByView,       // this view ended it (endWebProcess)
    Other,        // it crashed, or was ended from outside
  };
  enum class Pointer { Motion, Button };

  // What the engine tells of the page, on the engine's thread. A call may come from within a
  // command of the view (ending the web process reports its end at once).
  class Client {
   public:
    virtual ~Client() = default;
    // A load of the page (the main frame) moved on; `uri` is the view's address then.
    virtual void loadChanged(LoadEvent event, const std::string& uri) = 0;
    // A load of the page failed; `uri` is the address it failed at (none when the engine names none).
    virtual void loadFailed(const std::optional<std::string>& uri, const Error& error, Failure failure) = 0;
    virtual void processEnded(ProcessEnd end) = 0;
    // The app's extension in a web process says that process took the page: its number.
    virtual void processTook(int pid) = 0;
    // The view's script reports its document's height, in CSS pixels (none: not a number).
    virtual void documentHeight(std::optional<double> height) = 0;
    // The band asked by moveBand(`id`) is where the frames from now on show it: the viewport's top
    // in CSS pixels (none: the script did not run), and the page's background then (0xRRGGBB; none:
    // transparent).
    virtual void bandMoved(uint64_t id, std::optional<double> top, std::optional<uint32_t> background) = 0;
    // The page refused the last tap: it came while its document was not at the band (moveBand),
    // or it was placed before the band's last move.
    virtual void inputRefused() = 0;
    // A navigation stayed in the page's document (an anchor, a history entry of the document).
    virtual void sameDocument() = 0;
    // The user tapped a link of the page's own document that the engine refuses without asking
    // (a file: or data: address): the page did not follow it.
    virtual void linkRefused(const std::string& url) = 0;
    // A document of the page gave one of its frames the address `url` (it made the frame or set
    // its address): the engine asked about that frame's navigation just before.
    virtual void frameNavigation(const std::string& url) = 0;
    // The page's title changed (its script set it, say, after the load).
    virtual void titleChanged() = 0;
    // The engine asks about a navigation: false leaves the answer to the engine (and `decision`
    // unanswered).
    virtual bool navigation(const NavigationAsk& ask, std::unique_ptr<EngineDecision> decision) = 0;
    // The engine asks whether the view shows a response: answered before this returns.
    virtual void response(const ResponseAsk& ask, EngineDecision& decision) = 0;
    // A frame the web process drew, readable during the call only. The web process draws its next
    // frame once told that this one is shown (frameComplete).
    virtual void frame(const PageFrames::Pixels& pixels) = 0;
  };

  explicit EngineView(Client& client) : client_(client) {}
  // Lets nothing of the engine go: close() does, on the engine's thread.
  ~EngineView();
  EngineView(const EngineView&) = delete;
  EngineView& operator=(const EngineView&) = delete;

  // Makes the engine's view the first time (false when the engine did not open, or after close()).
  bool open(const PageSettings& settings);
  bool isOpen() const { return view_ != nullptr; }
  void resize(double width, double height);
  // The settings of its pages (the size is resize()'s).
  void applySettings(const PageSettings& settings);
  // The engine's view goes (and with it, once nothing else holds it, the backend): the client hears
  // nothing more, scripts running answer nothing.
  void close();

  // The engine's own request for an address, and the address it gives it: what the engine's
  // navigation of the request carries (the path and query percent-encoded, an international host
  // in ASCII).
  class Request {
   public:
    explicit Request(const std::string& url);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    const std::string& address() const { return address_; }

   private:
    friend class EngineView;
    WebKitURIRequest* request_;
    std::string address_;
  };
  void load(const Request& request);
  // Shows `html` as the page at the request's address.
  void loadHtml(const std::string& html, const Request& request);
  void reload();
  void goBack();
  void goForward();
  void stop();
  // Ends the page's web process (it does not answer): its end is reported as the view's own.
  void endWebProcess();
  // Loads the engine's blank page ahead of any owner (a prewarmed engine): its own events and
  // questions are not the client's, and it is not in the history the view tells.
  void loadBlank();
  // The user-defaults value "UserAgent", when set, is the user agent of the loads from now on.
  void applyUserAgent();

  // --- what the engine says of the page ---
  std::string uri() const;  // empty before a page of the owner's
  std::string title() const;
  bool canGoBack() const;
  // The address of the history entry back of the one shown (empty when there is none).
  std::string backAddress() const;
  bool canGoForward() const;
  double progress() const;
  double zoom() const;
  void setZoom(double zoom);
  bool isWebProcessResponsive() const;

  // Runs `script` in the page; `done` gets its value as text (strings as they are, undefined and
  // null as "") or an error, on the engine's thread, unless the view has closed first. The view is
  // open. World::App is the app's own script world: the page's scripts see nothing of it, and
  // what they redefine in theirs (prototypes, Math) is not what it reads.
  using ScriptDone = std::function<void(const std::string& result, const std::optional<Error>& error)>;
  enum class World { Page, App };
  void run(const std::string& script, ScriptDone done, World world = World::Page);
  // Scrolls the view to show the document from `top` (CSS pixels) and, while `pinned`, keeps it
  // there whatever the page scrolls. With a `mark` (0xRRGGBB of each of its cells), the same task
  // marks the view: cells `markSize` CSS pixels square at the left of its bottom, over all that the
  // page draws, drawn in the frame that shows the scroll and in each after it until the next move;
  // without, the marker is taken away. With `tell`, the client hears bandMoved(`id`, ...): with a
  // mark, as soon as the scroll is done; without, once the frame of the band has been handed to the
  // web process's compositor (any frame it draws from a resize asked after that shows the band).
  struct BandMark {
    WebBand::MarkCells cells{};
    double size = 0;
  };
  void moveBand(uint64_t id, double top, bool pinned, bool tell, std::optional<BandMark> mark = std::nullopt);
  // Puts the document back at its band when the page has scrolled it away (its scroll is undone
  // only at its next rendering update): sent right before a press, which the web process then
  // takes with the document where the band holds it, unless the page scrolls it again meanwhile.
  void pinBand();

  // --- input, in points ---
  bool hasBackend() const { return backend_ != nullptr; }
  void pointer(Pointer type, double x, double y, uint32_t button, uint32_t state);
  // Scrolls by `dx`, `dy` points (positive: towards the end of the page) at `x`, `y`.
  void scroll(double x, double y, double dx, double dy);
  void key(const std::string& name);  // "return", "escape", "tab", "backspace"
  void text(const std::string& text);

  // Tells the web process that the frame it drew last is shown: it draws the next one then.
  void frameComplete();

 private:
  struct Sink;
  class Decision;
  // The engine's signals, of the view and of its content manager, and the scripts' answers.
  struct Signals;
  // Whether the scripts of the view may still answer: not once it has closed.
  struct Life {
    bool open = true;
  };

  void loadHere(WebKitURIRequest* request);
  void pressKey(uint32_t keyCode);
  void exportFrame(wpe_fdo_shm_exported_buffer* buffer);

  Client& client_;
  Sink* sink_ = nullptr;
  WebKitWebView* view_ = nullptr;
  wpe_view_backend* backend_ = nullptr;
  GCancellable* cancellable_ = nullptr;  // of the scripts run
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
  bool failedToStart_ = false;
  bool closed_ = false;
  bool prewarmed_ = false;     // it loaded the blank page, first in its history
  bool blankPending_ = false;  // that blank page's own events are not the client's
  // The engine moved the page's address since its last question about a navigation or its last
  // load event: the redirect it asks about next is the page's own load's.
  bool addressMoved_ = false;
};

}  // namespace kit
