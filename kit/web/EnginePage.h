#pragma once

// One web view's engine side (kit/web only; no engine header here). It lives on the web engine's
// thread (WebEngine): the view's main side makes it, then hands it every command through
// WebEngine::post, and hears from it through PageListener, called on the main thread. It holds
// the page's load state (WebLoad), which it feeds with what the engine reports and whose effects it
// carries out: the load's real-time limit, the measure of a finished page, the delegate's reports
// with a snapshot of the page as they were made. Its parts:
//   EngineView     the engine's view of the page, its backend and its signals (the only part that
//                  calls the engine);
//   PageFrames     the copies of the page's frames, the picture on its way to the main side and
//                  the acknowledgements the web process waits for;
//   PageDecisions  what the engine asks about navigations and responses, answered with the load;
//   WebBand        the band of a view taller than the engine's: its moves, the frames that show
//                  it, and where input reaches.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Error.h"
#include "kit/core/Geometry.h"
#include "kit/web/EngineProcesses.h"
#include "kit/web/EngineTimer.h"
#include "kit/web/EngineView.h"
#include "kit/web/PageDecisions.h"
#include "kit/web/PageFrames.h"
#include "kit/web/WebBand.h"
#include "kit/web/WebLoad.h"
#include "kit/web/WebTypes.h"

namespace kit {

class Image;

// What the main side reads of the page, as it was when the engine side reported.
struct PageSnapshot {
  WebLoad::Report load;  // the load, and the owner's asks the engine side had taken
  std::string url;
  std::string title;
  bool canGoBack = false;
  bool canGoForward = false;
  double progress = 0;
  int webProcess = 0;  // the web process showing the page, once known
  // A tall view's band (WebBand): whether a move of it is under way, and the last wish it took.
  bool bandMoving = false;
  double bandWish = 0;
  bool operator==(const PageSnapshot&) const = default;
};

// The engine side's reports, each called on the main thread in the order they were made.
class PageListener {
 public:
  virtual ~PageListener() = default;
  virtual void pageChanged(const PageSnapshot& page) = 0;
  virtual void pageStarted(const PageSnapshot& page) = 0;
  // How the load ended (`end`), in its page or failed. `height`: the document's height in points
  // (-1 when it could not be measured).
  virtual void pageFinished(const PageSnapshot& page, double height,
                            const std::string& documentTitle, const WebLoadEnd& end) = 0;
  virtual void pageFailed(const PageSnapshot& page, const WebLoadEnd& end) = 0;
  // A navigation asks the delegate; answer with EnginePage::decide(`decision`, ...).
  virtual void pageAsks(const PageSnapshot& page, uint64_t decision, const WebRequest& request,
                        WebViewNavigationType type) = 0;
  // The latest picture of the page (one that came while this report was on its way replaces
  // the one it was sent for), its top `picture.top` points down the view (a band of a view taller
  // than the engine's: showBand); acknowledge it (EnginePage::pictureShown) once it is on screen:
  // the web process draws the next one only then, or, should no acknowledgement come (the app's
  // display ticks on a test's manual clock), a tenth of a second later.
  virtual void pagePicture(PageFrames::Picture picture) = 0;
  // The document's height in points changed (the page's own report, while it is not measured).
  virtual void pageHeight(double height) = 0;
};

class EnginePage : public std::enable_shared_from_this<EnginePage>,
                   private EngineView::Client,
                   private WebBand::Engine {
 public:
  // Any thread; nothing of the engine is made before the first command.
  EnginePage();
  ~EnginePage() override;
  EnginePage(const EnginePage&) = delete;
  EnginePage& operator=(const EnginePage&) = delete;

  // --- every call below on the engine's thread ---

  // Whom it reports to, and how the view is (size, settings). A page made by prewarm() has no
  // listener until a view takes it.
  void attach(std::weak_ptr<PageListener> listener, const PageSettings& settings);
  // The engine's view is as wide as the view and as high, up to its bandHeight: a taller view (a
  // page headed by its whole document) is drawn a band at a time, its pictures told with their
  // top, so that the engine's view, its buffers and its process's memory stay the same whatever
  // the document's height.
  void configure(const PageSettings& settings);
  // Where the band of a view taller than the engine's starts, in points (the main side follows the
  // part of the view on screen): the document is scrolled there and held, and the pictures from
  // the first that shows it on are told with that top (those drawn while it moves are not shown;
  // WebBand). A view no taller than the engine's shows the document from its top (the page
  // scrolls itself).
  void showBand(double top);

  // The owner's asks, numbered by the main side in the order made (`seq`), each with the limits
  // the view had when it was made.
  void load(uint64_t seq, const std::string& url, const WebLoad::Limits& limits);
  void loadHTML(uint64_t seq, const std::string& html, const std::string& baseURL, const WebLoad::Limits& limits);
  void ask(uint64_t seq, WebLoad::Ask ask, const WebLoad::Limits& limits);  // Reload, Back or Forward
  void stop(uint64_t seq);

  // The delegate's answer to pageAsks.
  void decide(uint64_t decision, bool allowed);
  void pictureShown();
  // The main side has told the owner of a load's start (pageStarted) and carried out what the
  // owner did then: the page that load brings is measured only after that.
  void startHeard();

  using ScriptDone = EngineView::ScriptDone;
  // `done` runs on the engine's thread.
  void run(const std::string& script, ScriptDone done);

  // Input at the view's points (the document's, in a view as high as it): it reaches the engine's
  // view at the band's place, once a move under way has ended (WebBand).
  using PointerEvent = EngineView::Pointer;
  void pointer(PointerEvent type, double x, double y, uint32_t button, uint32_t state);
  // Scrolls by `dx`, `dy` points (positive: towards the end of the page) at `x`, `y`.
  void scroll(double x, double y, double dx, double dy);
  void key(const std::string& name);  // "return", "escape", "tab", "backspace"
  void text(const std::string& text);

  // The view's main side has gone: the engine's view goes, with every decision it waited for.
  void close();

  // A page with the engine's blank page loaded, started ahead of any view (prewarm).
  void startBlank(const PageSettings& settings);
  // Whether that blank page has been drawn (any thread).
  bool isBlankDrawn() const { return blankDrawn_.load(); }

  // Loads the engine reported finished so far, every page's (any thread).
  static uint64_t loadsFinished();

 private:
  // --- EngineView::Client ---
  void loadChanged(EngineView::LoadEvent event, const std::string& uri) override;
  void loadFailed(const std::optional<std::string>& uri, const Error& error, EngineView::Failure failure) override;
  void processEnded(EngineView::ProcessEnd end) override;
  void processTook(int pid) override;
  void documentHeight(std::optional<double> height) override;
  void bandMoved(uint64_t id, std::optional<double> top, std::optional<uint32_t> background) override;
  void inputRefused() override;
  void sameDocument() override;
  void linkRefused(const std::string& url) override;
  void frameNavigation(const std::string& url) override;
  void titleChanged() override;
  bool navigation(const NavigationAsk& ask, std::unique_ptr<EngineDecision> decision) override;
  void response(const ResponseAsk& ask, EngineDecision& decision) override;
  void frame(const PageFrames::Pixels& pixels) override;

  // --- WebBand::Engine ---
  void scrollTo(uint64_t move, double top, bool pinned) override;
  void resize(double height) override;
  void input(const BandInput& input) override;
  void wait(double seconds) override;

  // Carries out what the view's decisions made of a navigation: the load's effects, the question
  // to the delegate.
  void handle(PageDecisions::Outcome outcome);
  // The navigation that waited for the page's move goes on once the move is over, at the latest
  // at its bound (PageDecisions::release).
  void releaseWaiting();
  // An owner's ask: the engine's view is made for the first one.
  void take(uint64_t seq, WebLoad::Ask ask, const WebLoad::Limits& limits, WebLoad::Page page = {});
  // Carries out the load's effects in order, those that what they do makes the engine report
  // at once after them.
  void apply(WebLoad::Effects effects);
  void carryOut(const WebLoad::Effect& effect);
  void hand(const WebLoad::Effect& effect);
  void measure();
  // Makes the engine's view (false when the engine did not open), as wide as the view and as high
  // as its band wants.
  bool openView();
  // Hands the main side a picture.
  void handPicture(PageFrames::Picture picture);
  // The load's time is up: whether the web process still answers decides between stopping the
  // load and ending the process (a script that never returns holds the process, and a retry
  // would wait behind it).
  void askProcess();
  void endPing();
  // Whether the first load, which the process that ended had begun nothing of, is handed once more.
  bool retryFirstLoad(EngineView::ProcessEnd end, bool tooLarge, bool leftoversOnly);
  void timeUp(bool processAnswers);

  // Posts `report` to the listener, on the main thread.
  void tell(std::function<void(PageListener&)> report);
  PageSnapshot snapshot() const;
  // Tells the main side what changed since the last report.
  void report();
  // The snapshot sent with a report of the load.
  PageSnapshot sent();
  long sinceAsk() const;

  std::weak_ptr<PageListener> listener_;
  bool hasListener_ = false;
  PageSettings settings_;
  bool closed_ = false;
  bool engineUpSaid_ = false;

  EngineView view_{*this};
  PageFrames frames_{[this] { view_.frameComplete(); }};
  PageDecisions decisions_;
  // The last response the view did not show was an empty answer (not a file).
  bool notShownWasEmpty_ = false;
  WebLoad load_;
  uint64_t asksSeen_ = 0;
  // The web processes that took the view, the latest last, while they run.
  std::vector<EngineProcesses::Identity> processes_;
  // The loads handed to the view, and the first of them, which is handed once more should the
  // web process it was handed end before any of it began (retryFirstLoad).
  uint64_t hands_ = 0;
  std::optional<WebLoad::Effect> firstHand_;
  bool firstHandRetried_ = false;
  WebLoad::Effects applying_;
  bool inApply_ = false;

  EngineTimer deadline_;
  EngineTimer blankWait_;
  EngineTimer ping_;
  EngineTimer moveWait_;
  uint64_t pingId_ = 0;
  uint64_t measureId_ = 0;
  PageSnapshot lastSent_;
  // The band the engine's view shows, its moves and where input reaches.
  WebBand band_{static_cast<WebBand::Engine&>(*this)};
  EngineTimer bandWait_;
  // The document's height the page reported last (CSS pixels).
  double documentHeight_ = 0;
  // The first frame of a move, come before the page's word on where the band is.
  std::optional<PageFrames::Picture> heldPicture_;
  Size engineSize_;  // the engine's view's, in points
  std::atomic<bool> blankDrawn_{false};
};

}  // namespace kit
