#include "kit/web/EnginePage.h"

// The engine side of a web view, on the engine's thread (WebEngine): the page's load (WebLoad)
// fed with what the engine view reports, its effects carried out, and the main side told. Nothing
// here calls the engine but through EngineView.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/render/Image.h"
#include "kit/web/WebEngine.h"

namespace kit {

namespace {

// How long the web process has to answer when a load's time is up before it counts as hung.
constexpr double kPingLimit = 1.0;

// The height (and, to fit a wide page, the width), whether it shows nothing at all (1: the empty
// document the engine makes of an answer with no body, or one cut off before anything of it:
// no element, no text, no attribute; 0 otherwise) and title of the document: of the title, what
// the engine keeps of one (its first 1,000 UTF-16 units; a page's script may set one of any
// length), so that the title heard at the finish is the one the engine tells afterwards. It runs
// in the app's script world, where what the page's scripts redefine (the prototypes' scrollHeight,
// Math.max) is not what it reads.
constexpr const char* kMeasureScript =
    "(function(){var d=document.documentElement,b=document.body,h=document.head;"
    "var n=d&&b&&h&&!d.attributes.length&&!h.attributes.length&&!b.attributes.length&&!h.firstElementChild"
    "&&!b.firstElementChild&&!String(b.textContent).trim()?1:0;"
    "return Math.max(d?d.scrollHeight:0,b?b.scrollHeight:0)+','+Math.max(d?d.scrollWidth:0,b?b.scrollWidth:0)"
    "+','+n+','+String(document.title).slice(0,1000);})()";

// Whether `length` (CSS pixels) is one a document can measure: the engine lays out no length past
// 2^25 pixels. What the page's scripts say is not to be trusted: they may post any number to the
// height's message handler, and redefine what the measure reads.
bool isDocumentLength(double length) { return length >= 0 && length <= 33554431; }

// The web processes a view keeps in mind: the one showing its page and one it may be moving to.
constexpr size_t kProcessesKept = 4;

std::atomic<uint64_t>& loadsFinishedCount() {
  static std::atomic<uint64_t> count{0};
  return count;
}

}  // namespace

EnginePage::EnginePage() = default;

// What the engine held is let go by close(), on the engine's thread; the last holder of the page
// may be the main side, after that.
EnginePage::~EnginePage() = default;

uint64_t EnginePage::loadsFinished() { return loadsFinishedCount().load(); }

// --- reports ---

void EnginePage::tell(std::function<void(PageListener&)> report) {
  if (!hasListener_) return;
  dispatchMain([l = listener_, report = std::move(report)] {
    if (auto p = l.lock()) report(*p);
  });
}

PageSnapshot EnginePage::snapshot() const {
  PageSnapshot s;
  s.load = load_.report(asksSeen_);
  if (view_.isOpen()) {
    s.url = view_.uri();
    s.title = view_.title();
    s.canGoBack = view_.canGoBack();
    s.canGoForward = view_.canGoForward();
    s.progress = view_.progress();
  }
  s.webProcess = processes_.empty() ? 0 : int(processes_.back().pid);
  s.bandMoving = band_.isMoving();
  s.bandWish = band_.wanted();
  return s;
}

void EnginePage::report() {
  if (!hasListener_) return;
  PageSnapshot s = snapshot();
  if (s == lastSent_) return;
  lastSent_ = s;
  tell([s](PageListener& l) { l.pageChanged(s); });
}

PageSnapshot EnginePage::sent() {
  lastSent_ = snapshot();
  return lastSent_;
}

long EnginePage::sinceAsk() const { return long(std::lround((WebEngine::now() - load_.askedAt()) * 1000)); }

// --- the load's effects ---

void EnginePage::apply(WebLoad::Effects effects) {
  applying_.insert(applying_.end(), std::make_move_iterator(effects.begin()), std::make_move_iterator(effects.end()));
  // An effect may make the engine report at once (ending the web process does): what that
  // reports is carried out after the effects before it.
  if (inApply_) return;
  inApply_ = true;
  while (!applying_.empty()) {
    WebLoad::Effect f = std::move(applying_.front());
    applying_.erase(applying_.begin());
    carryOut(f);
  }
  inApply_ = false;
}

void EnginePage::carryOut(const WebLoad::Effect& f) {
  switch (f.kind) {
    case WebLoad::Effect::Hand:
      hand(f);
      break;
    case WebLoad::Effect::Stop:
      decisions_.dropAll();
      view_.stop();
      break;
    case WebLoad::Effect::EndProcess:
      decisions_.dropAll();
      if (view_.isOpen()) {
        log(LogLevel::Info, "WebView: the page's web process did not answer and was ended");
        view_.endWebProcess();
      }
      break;
    case WebLoad::Effect::Measure:
      measure();
      break;
    case WebLoad::Effect::Restore:
      log(LogLevel::Info, "WebView: an answer with nothing in it; the page shown before is shown again");
      if (view_.isOpen()) view_.goBack();
      break;
    case WebLoad::Effect::Deadline:
      deadline_.cancel();
      endPing();
      if (f.at != WebLoad::kNever) deadline_.at(f.at, [this] { askProcess(); });
      break;
    case WebLoad::Effect::BlankWait:
      blankWait_.at(f.at, [this] {
        apply(load_.blankPageWaitOver(WebEngine::now()));
        report();
      });
      break;
    case WebLoad::Effect::Started: {
      PageSnapshot s = sent();
      tell([s](PageListener& l) { l.pageStarted(s); });
      break;
    }
    case WebLoad::Effect::Finished: {
      log(LogLevel::Debug, "WebView: load finished (%s) %ld ms after it was asked", toString(f.end.cause),
          sinceAsk());
      PageSnapshot s = sent();
      tell([s, h = f.height, t = f.title, end = f.end](PageListener& l) { l.pageFinished(s, h, t, end); });
      break;
    }
    case WebLoad::Effect::Failed: {
      WebLoadEnd end = f.end;
      if (end.cause == WebLoadEnd::Cause::TimedOut) {
        log(LogLevel::Info, "WebView: a page load timed out: its limit of %s s passed (%ld ms after it was asked)",
            end.error.info(WebLoad::kTimeLimitKey).value_or("?").c_str(), sinceAsk());
        if (!end.error.info("NSErrorFailingURLStringKey")) {
          const PageSnapshot now = snapshot();
          if (!now.url.empty()) end.error.userInfo["NSErrorFailingURLStringKey"] = now.url;
        }
      }
      log(LogLevel::Debug, "WebView: load failed (%s)", toString(end.cause));
      PageSnapshot s = sent();
      tell([s, end](PageListener& l) { l.pageFailed(s, end); });
      break;
    }
  }
}

void EnginePage::hand(const WebLoad::Effect& f) {
  if (!view_.isOpen()) return;
  if (++hands_ == 1) firstHand_ = f;
  decisions_.dropAll();
  view_.applyUserAgent();
  switch (f.ask) {
    case WebLoad::Ask::Load:
    case WebLoad::Ask::Html: {
      // Handed as the engine's own request, whose address its navigation carries: the ask is
      // known by it however the owner wrote the address.
      const EngineView::Request request(f.page.url);
      load_.handed(request.address());
      if (f.ask == WebLoad::Ask::Load)
        view_.load(request);
      else
        view_.loadHtml(f.page.html, request);
      break;
    }
    case WebLoad::Ask::Reload:
      view_.reload();
      break;
    case WebLoad::Ask::Back:
      view_.goBack();
      break;
    case WebLoad::Ask::Forward:
      view_.goForward();
      break;
  }
}

void EnginePage::take(uint64_t seq, WebLoad::Ask ask, const WebLoad::Limits& limits, WebLoad::Page page) {
  asksSeen_ = seq;
  const double now = WebEngine::now();
  load_.setLimits(limits);
  apply(load_.ask(ask, now, std::move(page)));
  if (!engineUpSaid_) {
    if (openView()) {
      engineUpSaid_ = true;
      apply(load_.engineUp(now));
    } else {
      apply(load_.engineFailed(WebViewError::make(WebViewError::kErrorNoEngine, "no web engine")));
    }
  }
  report();
}

void EnginePage::measure() {
  const uint64_t id = ++measureId_;
  auto measured = [this, id, page = weak_from_this()](const std::string& result, const std::optional<Error>&) {
    auto alive = page.lock();
    if (!alive || closed_ || id != measureId_) return;
    double height = 0, width = 0, measured = -1;
    int nothing = 0, titleAt = 0;
    std::string title;
    const bool read = view_.isOpen() &&
                      std::sscanf(result.c_str(), "%lf,%lf,%d,%n", &height, &width, &nothing, &titleAt) == 3 &&
                      titleAt > 0;
    if (read) title = result.substr(size_t(titleAt));
    if (read && isDocumentLength(height) && isDocumentLength(width)) {
      const double zoom = view_.zoom();
      measured = height * zoom;
      if (settings_.scalesPageToFit && width > 0 && settings_.width > 0 && width * zoom > settings_.width + 0.5) {
        const double fit = settings_.width / width;
        view_.setZoom(fit);
        measured = height * fit;
        band_.zoomChanged();
      }
    }
    apply(load_.measured(WebEngine::now(), measured, title, read && nothing == 1,
                         view_.isOpen() ? view_.backAddress() : std::string()));
    report();
  };
  if (!openView()) {
    measured("", WebViewError::make(1, "no web engine"));
    return;
  }
  view_.run(kMeasureScript, std::move(measured), EngineView::World::App);
}

// --- the band drawn of a tall view ---

bool EnginePage::openView() {
  if (view_.isOpen()) return true;
  band_.setView(settings_.height, settings_.bandHeight, settings_.wholeHeight);
  PageSettings s = settings_;
  s.height = band_.engineHeight();
  if (!view_.open(s)) return false;
  engineSize_ = {s.width, s.height};
  band_.opened();
  return true;
}

void EnginePage::showBand(double top) {
  band_.want(top);
  report();  // the main side knows when the band it wished is drawn
}

void EnginePage::scrollTo(uint64_t move, double top, bool pinned) {
  if (closed_ || !view_.isOpen()) return;
  const double zoom = view_.zoom() > 0 ? view_.zoom() : 1;
  // The marker's cells are a strip's height square, in points whatever the zoom.
  std::optional<EngineView::BandMark> mark;
  if (pinned) mark = EngineView::BandMark{WebBand::markColours(move), WebBand::kMarkStrip / zoom};
  view_.moveBand(move, top / zoom, pinned, true, mark);
}

void EnginePage::resize(double height) {
  engineSize_ = {settings_.width, height};
  view_.resize(settings_.width, height);
}

void EnginePage::wait(double seconds) {
  if (seconds < 0)
    bandWait_.cancel();
  else
    bandWait_.after(seconds, [this] {
      band_.timeUp();
      report();
    });
}

void EnginePage::input(const BandInput& in) {
  switch (in.kind) {
    case BandInput::Kind::Motion:
      view_.pointer(PointerEvent::Motion, in.x, in.y, in.button, in.state);
      break;
    case BandInput::Kind::Button:
      // A press is the user's: the navigation the engine says it began is the user's.
      if (in.state) {
        load_.userInput(WebEngine::now());
        if (band_.banded()) view_.pinBand();
      }
      view_.pointer(PointerEvent::Button, in.x, in.y, in.button, in.state);
      break;
    case BandInput::Kind::Scroll:
      view_.scroll(in.x, in.y, in.dx, in.dy);
      break;
  }
}

void EnginePage::bandMoved(uint64_t id, std::optional<double> top, std::optional<uint32_t> background) {
  if (closed_) return;
  const double zoom = view_.zoom() > 0 ? view_.zoom() : 1;
  const bool show =
      band_.moved(id, top ? std::optional<double>(*top * zoom) : std::nullopt, background.value_or(0xffffff));
  std::optional<PageFrames::Picture> held = std::exchange(heldPicture_, std::nullopt);
  if (show && held) {
    // The move's frame came before this word: it is the band's first.
    const WebBand::Shown at = band_.shownNow();
    held->top = at.top;
    held->background = at.background;
    handPicture(std::move(*held));
  }
  report();
}

void EnginePage::inputRefused() {
  if (closed_) return;
  log(LogLevel::Debug, "WebView: the page refused a tap placed where its document was not: it goes again");
  band_.refused();
}

void EnginePage::handPicture(PageFrames::Picture picture) {
  if (auto box = frames_.hand(std::move(picture))) {
    tell([box](PageListener& l) {
      PageFrames::Picture latest = box->take();
      if (latest.image) l.pagePicture(std::move(latest));
    });
  }
}

// --- time ---

void EnginePage::askProcess() {
  if (!view_.isOpen() || !load_.isLoading()) return;
  if (!view_.isWebProcessResponsive()) {
    timeUp(false);
    return;
  }
  const uint64_t id = ++pingId_;
  ping_.after(kPingLimit, [this] {
    ++pingId_;
    timeUp(false);
  });
  run("0", [this, id, page = weak_from_this()](const std::string&, const std::optional<Error>&) {
    auto alive = page.lock();
    if (!alive || closed_ || id != pingId_) return;
    endPing();
    timeUp(true);
  });
}

void EnginePage::endPing() {
  ++pingId_;
  ping_.cancel();
}

void EnginePage::timeUp(bool processAnswers) {
  apply(load_.deadline(WebEngine::now(), processAnswers));
  report();
}

// --- what the engine view reports ---

void EnginePage::loadChanged(EngineView::LoadEvent event, const std::string& uri) {
  if (!hasListener_) return;
  EngineProcesses::busy();
  log(LogLevel::Debug, "WebView: load event %d %ld ms after the load was asked", int(event), sinceAsk());
  switch (event) {
    case EngineView::LoadEvent::Started:
      decisions_.started(WebEngine::now());
      apply(load_.started(WebEngine::now()));
      break;
    case EngineView::LoadEvent::Redirected:
      apply(load_.redirected());
      break;
    case EngineView::LoadEvent::Committed:
      band_.committed();
      heldPicture_.reset();
      documentHeight_ = 0;
      decisions_.moved(load_, true);
      apply(load_.committed(uri));
      break;
    case EngineView::LoadEvent::Finished:
      loadsFinishedCount().fetch_add(1);
      apply(load_.finished());
      break;
  }
  report();
}

void EnginePage::loadFailed(const std::optional<std::string>& uri, const Error& error, EngineView::Failure failure) {
  if (!hasListener_) return;
  log(LogLevel::Debug, "WebView: load failed (%s %d)", error.domain.c_str(), int(error.code));
  WebLoad::Failure how = WebLoad::Failure::Error;
  Error e = error;
  if (uri && !webViewLoadsAddress(*uri)) {
    // The engine refused a redirect to another scheme itself (a local file, say): a failure
    // of the load, not the cancellation it reports.
    e = WebViewError::make(WebViewError::kErrorUnsupportedScheme, "unsupported URL", *uri);
  } else if (failure == EngineView::Failure::NotShown) {
    // What came is no page (PageDecisions::response): the page shown stays; with none shown (the
    // view's first page, or its page's process gone), the load fails with this error.
    e = notShownWasEmpty_ ? WebViewError::make(WebViewError::kErrorEmptyAnswer, "The address answered with nothing.",
                                               uri.value_or(""))
                          : WebViewError::make(WebViewError::kErrorNotAPage, "The address answered with no page to show.",
                                               uri.value_or(""));
    how = WebLoad::Failure::Interrupted;
  } else if (failure == EngineView::Failure::Cancelled) {
    how = WebLoad::Failure::Cancelled;
  }
  apply(load_.failed(e, how));
  decisions_.moved(load_, false);
  releaseWaiting();
  report();
}

void EnginePage::processEnded(EngineView::ProcessEnd end) {
  if (!hasListener_) return;
  // A page that took more memory than a page may (its process ended by the engine, or by the
  // watch of the engine's processes) fails as too large; any other end as ended. The watch
  // tells which processes it ended; those of this view that no longer run are forgotten.
  bool tooLarge = end == EngineView::ProcessEnd::MemoryLimit;
  for (const EngineProcesses::Identity& process : processes_)
    tooLarge = tooLarge || EngineProcesses::wasEndedForMemory(process);
  const bool leftoversOnly =
      std::all_of(processes_.begin(), processes_.end(), EngineProcesses::wasEndedAsLeftover);
  std::erase_if(processes_, [](const EngineProcesses::Identity& process) { return !EngineProcesses::isRunning(process); });
  if (retryFirstLoad(end, tooLarge, leftoversOnly)) {
    report();
    return;
  }
  const std::string url = snapshot().url;
  const Error e = tooLarge ? WebViewError::make(WebViewError::kErrorPageTooLarge,
                                                "The page needs more memory than a page may take.", url)
                           : WebViewError::make(WebViewError::kErrorPageEnded, "The page's process ended.", url);
  // The document whose navigation waited has gone with its process.
  decisions_.moved(load_, true);
  apply(load_.webProcessEnded(e, end == EngineView::ProcessEnd::ByView));
  releaseWaiting();
  report();
}

// The engine may hand a view's first load to a web process the app ended as no page showed in
// it (WebEngine::viewClosed) before it has heard of that end. Such a load fails before any of it
// began (no process said it took the page, or only such ones did): it is handed once more, and the
// process the engine starts for it loads it; nothing of the first is shown. Once only: a page whose
// process ends again fails as ended.
bool EnginePage::retryFirstLoad(EngineView::ProcessEnd end, bool tooLarge, bool leftoversOnly) {
  if (end != EngineView::ProcessEnd::Other || tooLarge || !leftoversOnly || firstHandRetried_ ||
      hands_ != 1 || !firstHand_ || load_.phase() != WebLoad::Phase::Asked)
    return false;
  firstHandRetried_ = true;
  log(LogLevel::Info,
      "WebView: the web process handed the page's first load ended before it began: handed again");
  // After the engine has done with the process's end (this is heard from within it).
  WebEngine::post([page = weak_from_this()] {
    auto self = page.lock();
    if (!self || self->closed_ || self->hands_ != 1 || self->load_.phase() != WebLoad::Phase::Asked)
      return;
    self->hand(*self->firstHand_);
  });
  return true;
}

void EnginePage::processTook(int pid) {
  // Only a child of this process named as a web process is one (a number from elsewhere, as a
  // sandboxed process would see its own, is none of the app's).
  const auto process = EngineProcesses::identify(pid_t(pid));
  if (!process || (!processes_.empty() && processes_.back() == *process)) return;
  std::erase(processes_, *process);
  processes_.push_back(*process);
  if (processes_.size() > kProcessesKept) processes_.erase(processes_.begin());
  log(LogLevel::Debug, "WebView: the page's web process is %d", int(process->pid));
  report();
}

// The page's own report of its document height (CSS pixels of the current zoom).
void EnginePage::documentHeight(std::optional<double> height) {
  if (!hasListener_ || !view_.isOpen()) return;
  // The report comes from a script that runs once the document is parsed whole.
  apply(load_.documentParsed());
  // Finishing a load measures the page (and may zoom it to fit) before the delegate hears of
  // it; that measure reports for itself.
  if (!height || load_.isMeasuring() || !isDocumentLength(*height)) return;
  // A band the document was too short for may be there now it grew (one that shrank under its
  // band is drawn where the engine has it, until the main side asks for another band).
  if (*height > documentHeight_) band_.documentGrew();
  documentHeight_ = *height;
  const double points = *height * view_.zoom();
  tell([points](PageListener& l) { l.pageHeight(points); });
}

// The main side hears of the title with the next report: one of its own, as no other may come
// (a page at rest draws nothing).
void EnginePage::titleChanged() {
  if (!hasListener_) return;
  report();
}

void EnginePage::linkRefused(const std::string& url) {
  if (!hasListener_) return;
  log(LogLevel::Info, "WebView: a tapped link of an address the view does not open");
  apply(load_.linkRefused(WebViewError::make(WebViewError::kErrorUnsupportedScheme, "unsupported URL", url),
                          WebEngine::now()));
  report();
}

void EnginePage::sameDocument() {
  if (!hasListener_) return;
  apply(load_.sameDocument());
  report();
}

bool EnginePage::navigation(const NavigationAsk& ask, std::unique_ptr<EngineDecision> decision) {
  if (!hasListener_) return false;
  handle(decisions_.navigation(load_, ask, std::move(decision), WebEngine::now()));
  releaseWaiting();
  return true;
}

void EnginePage::frameNavigation(const std::string& url) {
  if (!hasListener_ || closed_) return;
  for (PageDecisions::Outcome& outcome : decisions_.frameNavigation(load_, url, WebEngine::now()))
    handle(std::move(outcome));
  releaseWaiting();
}

void EnginePage::releaseWaiting() {
  if (closed_) return;
  // A tap refused that opened nothing else is told.
  if (WebLoad::Effects told = load_.tapRefusalDue(WebEngine::now()); !told.empty()) {
    apply(std::move(told));
    report();
  }
  for (PageDecisions::Outcome& outcome : decisions_.release(load_, WebEngine::now())) handle(std::move(outcome));
  const double at = std::min(decisions_.releaseAt(), load_.tapRefusalAt());
  if (at == WebLoad::kNever)
    moveWait_.cancel();
  else
    moveWait_.at(at, [this] { releaseWaiting(); });
}

void EnginePage::handle(PageDecisions::Outcome outcome) {
  apply(std::move(outcome.effects));
  switch (outcome.kind) {
    case PageDecisions::Outcome::Answered:
      break;
    case PageDecisions::Outcome::Refused:
      report();
      break;
    case PageDecisions::Outcome::Asked: {
      PageSnapshot s = sent();
      tell([s, q = *outcome.question](PageListener& l) { l.pageAsks(s, q.id, q.request, q.type); });
      break;
    }
  }
}

void EnginePage::response(const ResponseAsk& ask, EngineDecision& decision) {
  const PageDecisions::Shown shown = PageDecisions::response(ask, decision);
  if (shown != PageDecisions::Shown::Page) notShownWasEmpty_ = shown == PageDecisions::Shown::Empty;
  if (hasListener_ && decisions_.responseAsked(WebEngine::now())) releaseWaiting();
}

void EnginePage::frame(const PageFrames::Pixels& pixels) {
  // A page that draws is busy: its processes are watched closely.
  EngineProcesses::busy();
  if (!hasListener_) {
    // The prewarmed engine's blank page: nothing to show, but the web process draws its next
    // frame only once this one is acknowledged, so it is, or the page of the web view that
    // takes the engine over would never come.
    blankDrawn_ = true;
    frames_.completeNow();
    return;
  }
  // A banded view's frames carry the marker of the move they show, in a strip under the band that
  // is not shown.
  const int strip = band_.stripRows(pixels.height);
  std::optional<uint32_t> mark;
  if (strip > 0) {
    if (const auto cells = PageFrames::bottomCells(pixels, strip)) mark = WebBand::markOf(*cells);
  }
  const WebBand::Fate fate = band_.frame(pixels.height, mark);
  PageFrames::Pixels page = pixels;
  page.height -= strip;
  PageFrames::Picture picture = PageFrames::copy(page);
  const bool awaited = load_.isAwaitingPicture();
  apply(load_.picture(picture.blank, WebEngine::now()));
  if (awaited && !load_.isAwaitingPicture())
    log(LogLevel::Debug, "WebView: first picture %ld ms after the load was asked", sinceAsk());
  if (fate != WebBand::Fate::Shown) {
    // Drawn while the band moves, before or after the scroll, or not of the band: not shown (the
    // picture shown stays where it is); the first of a move, come before the page's word on it,
    // waits for that word. The web process draws on meanwhile.
    if (fate == WebBand::Fate::Held) heldPicture_ = std::move(picture);
    report();
    frames_.completeNow();
    return;
  }
  heldPicture_.reset();
  const WebBand::Shown shown = band_.shownNow();
  picture.top = shown.top;
  picture.background = shown.background;
  handPicture(std::move(picture));
  // What the picture changed of the load (the spinner) follows the picture.
  report();
  frames_.awaitShown();
}

// --- the main side's commands ---

void EnginePage::attach(std::weak_ptr<PageListener> listener, const PageSettings& settings) {
  listener_ = std::move(listener);
  hasListener_ = !closed_;
  lastSent_ = {};
  configure(settings);
  report();
}

void EnginePage::configure(const PageSettings& settings) {
  settings_ = settings;
  // The band's height may change the engine's view's (and a view no longer banded shows the
  // document from its top); its width is the view's.
  band_.setView(settings_.height, settings_.bandHeight, settings_.wholeHeight);
  if (view_.isOpen() && engineSize_.width != settings_.width) resize(band_.engineHeight());
  view_.applySettings(settings_);
}

void EnginePage::load(uint64_t seq, const std::string& url, const WebLoad::Limits& limits) {
  take(seq, WebLoad::Ask::Load, limits, {url, {}});
}

void EnginePage::loadHTML(uint64_t seq, const std::string& html, const std::string& baseURL,
                          const WebLoad::Limits& limits) {
  take(seq, WebLoad::Ask::Html, limits, {baseURL, html});
}

void EnginePage::ask(uint64_t seq, WebLoad::Ask ask, const WebLoad::Limits& limits) {
  const bool possible = ask == WebLoad::Ask::Reload || (ask == WebLoad::Ask::Back && view_.canGoBack()) ||
                        (ask == WebLoad::Ask::Forward && view_.canGoForward());
  if (!possible) {
    asksSeen_ = seq;
    report();
    return;
  }
  take(seq, ask, limits);
}

void EnginePage::stop(uint64_t seq) {
  asksSeen_ = seq;
  apply(load_.stop());
  report();
}

void EnginePage::decide(uint64_t decision, bool allowed) {
  std::optional<WebLoad::Effects> effects = decisions_.decided(load_, decision, allowed, WebEngine::now());
  if (!effects) return;
  apply(std::move(*effects));
  releaseWaiting();
  report();
}

void EnginePage::pictureShown() {
  if (hasListener_)
    frames_.shown();
  else
    frames_.completeNow();
}

void EnginePage::startHeard() {
  if (closed_) return;
  apply(load_.startHeard());
}

void EnginePage::run(const std::string& script, ScriptDone done) {
  EngineProcesses::busy();
  if (!openView()) {
    if (done) done("", WebViewError::make(1, "no web engine"));
    return;
  }
  view_.run(script, std::move(done));
}

void EnginePage::pointer(PointerEvent type, double x, double y, uint32_t button, uint32_t state) {
  EngineProcesses::busy();
  BandInput in;
  in.kind = type == PointerEvent::Button ? BandInput::Kind::Button : BandInput::Kind::Motion;
  in.x = x;
  in.y = y;
  in.button = button;
  in.state = state;
  band_.input(in);
}

void EnginePage::scroll(double x, double y, double dx, double dy) {
  EngineProcesses::busy();
  BandInput in;
  in.kind = BandInput::Kind::Scroll;
  in.x = x;
  in.y = y;
  in.dx = dx;
  in.dy = dy;
  band_.input(in);
}

void EnginePage::key(const std::string& name) {
  load_.userInput(WebEngine::now(), false);
  EngineProcesses::busy();
  view_.key(name);
}

void EnginePage::text(const std::string& text) {
  if (!view_.hasBackend()) return;
  load_.userInput(WebEngine::now(), false);
  EngineProcesses::busy();
  view_.text(text);
}

void EnginePage::close() {
  closed_ = true;
  hasListener_ = false;
  deadline_.cancel();
  blankWait_.cancel();
  ping_.cancel();
  bandWait_.cancel();
  heldPicture_.reset();
  moveWait_.cancel();
  frames_.close();
  decisions_.dropAll();
  view_.close();
}

void EnginePage::startBlank(const PageSettings& settings) {
  settings_ = settings;
  if (!openView()) return;
  view_.loadBlank();
  log(LogLevel::Debug, "WebView: engine prewarmed");
}

}  // namespace kit
