#include "kit/web/WebView.h"

#include <sys/stat.h>

// The main side of a web view: a proxy of the engine side (EnginePage), which lives on the
// engine's thread (WebEngine). Asks go there in order, numbered; the engine side answers each
// report with a snapshot of the page and of its load, and the number of the last ask it had
// taken, so that an ask not taken yet decides what the view says meanwhile (loading, the
// spinner). No call into the engine is made here.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/DisplayLink.h"
#include "kit/core/Log.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Touch.h"
#include "kit/ui/Window.h"
#include "kit/web/EnginePage.h"
#include "kit/web/PageDecisions.h"
#include "kit/web/PageFrames.h"
#include "kit/web/WebData.h"
#include "kit/web/WebEngine.h"
#include "kit/web/WebLoad.h"

namespace kit {

namespace {

// Points a finger moves before a touch becomes a drag instead of a tap.
constexpr double kDragSlop = 8;
// Points a wheel notch scrolls.
constexpr double kWheelStep = 40;
// The shortest and the longest a band is taken to take from its ask to its first picture (seconds;
// measured, between these): a view that moves on screen has its band asked as far ahead of it as
// it goes meanwhile. A view that did not move for kStill is still.
constexpr double kBandTimes[2] = {0.03, 0.3};
constexpr double kStill = 0.25;

std::atomic<double>& loadTimeoutSeconds() {
  static std::atomic<double> seconds{20};
  return seconds;
}
std::atomic<double>& blankPageSeconds() {
  static std::atomic<double> seconds{3};
  return seconds;
}

// Main thread: whether a web view has started the engine in this process, and the engine that
// prewarm() started until a web view takes it.
bool& engineStarted() {
  static bool started = false;
  return started;
}
bool& prewarmAsked() {
  static bool asked = false;
  return asked;
}
std::shared_ptr<EnginePage>& warmPage() {
  static auto* page = new std::shared_ptr<EnginePage>();  // kept to the end: the engine outlives it
  return *page;
}

Error unsupported(const std::string& url) {
  Error error = WebViewError::make(WebViewError::kErrorUnsupportedScheme, "unsupported URL");
  error.userInfo["NSErrorFailingURLStringKey"] = url;  // empty too: the address refused
  return error;
}

}  // namespace

struct WebView::Impl : PageListener, std::enable_shared_from_this<Impl> {
  WebView* owner;  // null once the view has gone (a report may be under way)
  std::shared_ptr<EnginePage> page;
  PageSnapshot snap;
  // The load as this side knows it: the engine side's last report, and the owner's last ask until
  // the engine side has taken it.
  WebLoadProxy load;
  std::shared_ptr<Image> frame;
  std::shared_ptr<const PictureRows> frameRows;
  double frameTop = 0;  // where the picture's top is in the view (a band of a tall view)
  uint32_t frameBackground = 0xffffff;  // the page's background then
  double askedTop = 0;  // the band last asked of the engine side
  std::optional<double> shownTop;  // where the part of the view on screen began at the last drawing
  double shownAt = 0;              // when (the app's clock)
  double speed = 0;                // how fast it moves on screen (points a second, down the view)
  std::optional<double> bandAskedAt;  // when the band last wished was asked (the app's clock)
  double bandTime = 0.1;              // how long a band takes from the wish to its picture, about
  uint64_t frames = 0;
  bool completePending = false;
  std::shared_ptr<DisplayLink> link;
  std::map<uint64_t, ScriptCompletion> scripts;
  uint64_t nextScript = 1;

  // The touch being followed: a tap clicks, a drag scrolls.
  const Touch* touch = nullptr;
  Point touchStart;
  Point touchLast;
  bool dragging = false;

  explicit Impl(WebView* o) : owner(o) {}

  // The web views that have started their engine.
  static std::set<WebView*>& liveViews() {
    static std::set<WebView*> views;
    return views;
  }

  void start(std::shared_ptr<EnginePage> engine) {
    page = std::move(engine);
    // The web process draws its next frame only when told the last one is on screen: telling
    // it on the display tick keeps it at the refresh rate instead of as fast as it can.
    link = DisplayLink::create([weak = weak_from_this()](DisplayLink& l) {
      l.setPaused(true);
      auto self = weak.lock();
      if (!self || !std::exchange(self->completePending, false)) return;
      self->post([](EnginePage& p) { p.pictureShown(); });
    });
    link->setPaused(true);
    link->start();
    post([listener = std::weak_ptr<PageListener>(shared_from_this()), s = settings()](EnginePage& p) {
      p.attach(listener, s);
    });
  }

  // Ends the engine side (the view has gone).
  void end() {
    owner = nullptr;
    if (link) link->invalidate();
    post([](EnginePage& p) { p.close(); });
  }

  PageSettings settings() const {
    PageSettings s;
    if (owner) {
      s.width = owner->bounds().size.width;
      s.height = owner->bounds().size.height;
      s.bandHeight = WebView::bandHeight();
      s.wholeHeight = WebView::wholeHeight();
      s.scalesPageToFit = owner->scalesPageToFit_;
      s.allowsInlineMediaPlayback = owner->allowsInlineMediaPlayback_;
    }
    return s;
  }

  void post(std::function<void(EnginePage&)> task) {
    WebEngine::post([p = page, task = std::move(task)] { task(*p); });
  }

  // An ask of the owner's (none: a stop), numbered in the order made.
  void ask(std::optional<WebLoad::Ask> what,
           std::function<void(EnginePage&, uint64_t, const WebLoad::Limits&)> send) {
    const uint64_t seq = load.ask(what);
    WebLoad::Limits limits;
    limits.load = WebView::loadTimeout();
    limits.blankPage = WebView::blankPageTime();
    post([seq, limits, send = std::move(send)](EnginePage& p) { send(p, seq, limits); });
    if (owner) owner->showSpinner(load.showsSpinner());
  }
  // Reload, Back or Forward.
  void ask(WebLoad::Ask what) {
    ask(what, [what](EnginePage& p, uint64_t seq, const WebLoad::Limits& limits) { p.ask(seq, what, limits); });
  }

  // Still to be drawn for the headless screenshot.
  bool isAwaitingPicture() const {
    switch (load.screenshotWait(clock().now(), WebView::blankPageTime())) {
      case WebLoadProxy::Wait::None: return false;
      case WebLoadProxy::Wait::Pictures: return true;
      case WebLoadProxy::Wait::VisiblePart: return !visiblePartShowsPage();
    }
    return false;
  }

  // Whether the band last asked of a tall view is still to be drawn: a move of it under way, or
  // the engine side has not taken the wish yet.
  bool isBandPending() const {
    return snap.bandMoving || (owner && owner->isBanded() && snap.bandWish != askedTop);
  }

  // Whether the latest picture shows something in the part of the view inside its window.
  bool visiblePartShowsPage() const {
    const Window* window = owner ? owner->window() : nullptr;
    if (!window) return true;
    const Rect inWindow = owner->convertRectTo(owner->bounds(), nullptr);
    const Rect visible = inWindow.intersection(window->bounds());
    if (visible.isEmpty()) return true;
    if (!frame || !frameRows) return false;
    const double scale = frame->scale(), pictureTop = inWindow.minY() + frameTop;
    if (visible.minY() < pictureTop) return false;  // a band below what is shown
    const auto first = size_t(std::max(0.0, std::floor((visible.minY() - pictureTop) * scale)));
    const auto last = size_t(std::max(0.0, std::ceil((visible.maxY() - pictureTop) * scale)));
    if (first >= frameRows->size()) return false;
    return !rowsShowNothing(*frameRows, first, std::min(last, frameRows->size()));
  }

  // A view taller than the engine's is drawn a band at a time: the band follows the part of the
  // view on screen (its drawing asks this), kept while what is shown stays a quarter of its margin
  // within it, else asked again with most of its margin ahead of what is shown, in the direction
  // the view moves on screen (around it when it has not moved), sooner and further ahead the faster
  // it moves (bandTime: how long a band takes to be drawn, measured).
  void followVisible() {
    if (!owner || !page) return;
    if (!owner->isBanded()) {
      askedTop = 0;  // the engine side shows the document from its top
      shownTop.reset();
      speed = 0;
      return;
    }
    const double height = owner->bounds().size.height, band = WebView::bandHeight();
    const Window* window = owner->window();
    if (!window) return;
    // Where the view is on screen, as its clipping superviews and the window leave it.
    const Rect onScreen = owner->screenRectOf(owner->bounds()).intersection(window->bounds());
    if (onScreen.isEmpty()) return;
    const Rect shown = owner->convertRectFrom(onScreen, nullptr);
    const double way = shownTop ? shown.minY() - *shownTop : 0;
    const double at = clock().now(), since = at - shownAt;
    if (!shownTop || since > kStill)
      speed = 0;  // it stood still since
    else if (since > 0)
      speed = speed * 0.5 + way / since * 0.5;
    shownTop = shown.minY();
    shownAt = at;
    const double lowest = std::floor(height - band);
    const double margin = std::max(0.0, band - shown.height());
    const bool moving = std::abs(speed) > 1;
    if (!moving) {
      // At rest: kept while what is shown stays a quarter of the margin within the band.
      const double slack = margin / 4;
      const bool within = askedTop <= lowest && shown.minY() >= askedTop + (askedTop > 0 ? slack : 0) &&
                          shown.maxY() <= askedTop + band - (askedTop < lowest ? slack : 0);
      if (within) return;
    }
    // Moving, the band follows it in small steps (the engine then draws only what a step brings,
    // as it does for a page it scrolls), with as much of the margin ahead as it goes while a band
    // is drawn (bandTime, measured), and more the faster it goes.
    const double lead = std::min(std::abs(speed) * bandTime, margin * 0.7);
    const double behind = moving ? std::max(margin * 0.05, margin * 0.3 - lead) : margin * 0.3;
    const double wanted = !moving   ? shown.midY() - band / 2
                          : speed > 0 ? shown.minY() - behind
                                      : shown.maxY() + behind - band;
    if (moving) {
      const bool covered = askedTop <= lowest && shown.minY() >= askedTop && shown.maxY() <= askedTop + band;
      if (covered && std::abs(std::clamp(std::round(wanted), 0.0, lowest) - askedTop) < margin / 8) return;
    }
    const double top = std::clamp(std::round(wanted), 0.0, lowest);
    if (top == askedTop) return;
    askedTop = top;
    bandAskedAt = clock().now();
    post([top](EnginePage& p) { p.showBand(top); });
  }

  // The page's background (white when it has none): what stands where no band has been drawn yet.
  Color pageBackground() const {
    return Color::rgb(int(frameBackground >> 16) & 255, int(frameBackground >> 8) & 255, int(frameBackground) & 255);
  }

  void take(const PageSnapshot& s) {
    // How long the band last wished took to be drawn (from the wish to the end of its move).
    if (bandAskedAt && !s.bandMoving && s.bandWish == askedTop) {
      const double took = std::clamp(clock().now() - *bandAskedAt, kBandTimes[0], kBandTimes[1]);
      bandTime = bandTime * 0.7 + took * 0.3;
      bandAskedAt.reset();
    }
    snap = s;
    load.take(s.load);
    if (owner) owner->showSpinner(load.showsSpinner());
  }

  // --- PageListener ---
  void pageChanged(const PageSnapshot& s) override { take(s); }

  void pageStarted(const PageSnapshot& s) override {
    take(s);
    load.started();
    if (owner) {
      if (auto* d = owner->delegate()) d->didStartLoad(owner);
    }
    // After what the delegate asked of the engine (a new size for the page to come, say).
    post([](EnginePage& p) { p.startHeard(); });
  }

  void pageFinished(const PageSnapshot& s, double height, const std::string& documentTitle,
                    const WebLoadEnd& end) override {
    take(s);
    load.finished(clock().now(), documentTitle);
    if (!owner) return;
    auto life = owner->lifeToken();
    if (height >= 0) owner->setContentHeight(height);
    if (life.expired() || !owner) return;
    if (auto* d = owner->delegate()) d->didEndLoad(owner, end);
  }

  void pageFailed(const PageSnapshot& s, const WebLoadEnd& end) override {
    take(s);
    if (!owner) return;
    if (auto* d = owner->delegate()) d->didEndLoad(owner, end);
  }

  void pageAsks(const PageSnapshot& s, uint64_t decision, const WebRequest& request,
                WebViewNavigationType type) override {
    take(s);
    if (!owner) return;
    bool allowed = true;
    if (auto* d = owner->delegate()) {
      auto life = owner->lifeToken();
      allowed = d->shouldStartLoad(owner, request, type);
      if (life.expired() || !owner) return;  // the decision is dropped with the view
    }
    post([decision, allowed](EnginePage& p) { p.decide(decision, allowed); });
  }

  void pagePicture(PageFrames::Picture picture) override {
    frame = std::move(picture.image);
    frameRows = std::move(picture.rows);
    frameTop = picture.top;
    frameBackground = picture.background;
    ++frames;
    load.picture(clock().now());
    completePending = true;
    if (link) link->setPaused(false);
    if (owner) owner->setNeedsDisplay();
  }

  void pageHeight(double height) override {
    if (owner) owner->setContentHeight(height);
  }

  // --- input ---
  void pointer(EnginePage::PointerEvent type, Point p, uint32_t button, uint32_t state) {
    post([type, p, button, state](EnginePage& e) { e.pointer(type, p.x, p.y, button, state); });
  }
};

WebView::WebView() : WebView(Rect{}) {}

WebView::WebView(const Rect& frame) : View(frame) { setMultipleTouchEnabled(false); }

WebView::~WebView() {
  unwatchScrollers();
  if (!impl_) return;
  Impl::liveViews().erase(this);
  impl_->end();
}

WebView::Impl& WebView::engine() {
  if (impl_) return *impl_;
  impl_ = std::make_shared<Impl>(this);
  Impl::liveViews().insert(this);
  engineStarted() = true;
  if (auto warm = std::move(warmPage())) {
    impl_->start(std::move(warm));
    log(LogLevel::Debug, "WebView: took the prewarmed engine");
  } else {
    impl_->start(std::make_shared<EnginePage>());
  }
  return *impl_;
}

std::string WebView::defaultUserAgent() { return WebEngine::defaultUserAgent(); }

void WebView::prepareProcess() {
  WebEngine::prepareEnvironment();
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) {
    // Unset, the libraries (GLib, libdbus) look for the bus at its default socket, where the
    // desktop's session keeps it; left so, the app and all it starts find it there.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!(runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", kUnreachableSessionBus, 1);
      // The engine asks the session bus where the accessibility bus is, and says on the
      // standard error at each page that it could not tell; with no session bus there is none.
      // An empty address (a value the user gave is kept) has its processes look for none.
      ::setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 0);
    }
  }
  // The engine points them at its own folders as it opens (WebData), then by replacing their
  // values: they get the defaults their readers would take.
  const char* caches = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if ((!caches || !*caches) && home && *home) ::setenv("XDG_CACHE_HOME", (std::string(home) + "/.cache").c_str(), 1);
  const char* temporary = std::getenv("TMPDIR");
  if (!temporary || !*temporary) ::setenv("TMPDIR", "/tmp", 1);
}

void WebView::loadRequest(const std::string& url) {
  if (!webViewLoadsAddress(url)) {
    log(LogLevel::Info, "WebView: refused to load an address of another scheme than http, https or about:blank");
    if (auto* d = delegate())
      d->didEndLoad(this, WebLoadEnd::failed(WebLoadEnd::Cause::Engine, unsupported(url)));
    return;
  }
  log(LogLevel::Debug, "WebView: load asked");
  engine().ask(WebLoad::Ask::Load, [url](EnginePage& p, uint64_t seq, const WebLoad::Limits& limits) { p.load(seq, url, limits); });
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  const std::string base = baseURL.empty() ? std::string("about:blank") : baseURL;
  if (!webViewLoadsAddress(base)) {
    log(LogLevel::Info, "WebView: refused a page whose base address is not http, https or about:blank");
    if (auto* d = delegate())
      d->didEndLoad(this, WebLoadEnd::failed(WebLoadEnd::Cause::Engine, unsupported(base)));
    return;
  }
  log(LogLevel::Debug, "WebView: load asked");
  engine().ask(WebLoad::Ask::Html,
               [html, base](EnginePage& p, uint64_t seq, const WebLoad::Limits& limits) {
                 p.loadHTML(seq, html, base, limits);
               });
}

bool WebView::isCancellation(const Error& error) {
  const Error cancelled = WebLoad::cancelledError();
  return error.domain == cancelled.domain && error.code == cancelled.code;
}

void WebView::stopLoading() {
  if (!impl_) return;
  impl_->ask(std::nullopt, [](EnginePage& p, uint64_t seq, const WebLoad::Limits&) { p.stop(seq); });
}

void WebView::reload() {
  if (impl_) impl_->ask(WebLoad::Ask::Reload);
}

void WebView::goBack() {
  if (canGoBack()) impl_->ask(WebLoad::Ask::Back);
}

void WebView::goForward() {
  if (canGoForward()) impl_->ask(WebLoad::Ask::Forward);
}

bool WebView::canGoBack() const { return impl_ && impl_->snap.canGoBack; }

bool WebView::canGoForward() const { return impl_ && impl_->snap.canGoForward; }

bool WebView::isAnyShownViewLoading() {
  for (WebView* view : Impl::liveViews()) {
    if (!view->window() || !(view->isLoading() || view->impl_->isAwaitingPicture() || view->impl_->isBandPending()))
      continue;
    bool shown = true;
    for (const View* v = view; v && shown; v = v->superview()) shown = !v->isHidden();
    if (shown) return true;
  }
  return false;
}

bool WebView::isLoading() const { return impl_ && impl_->load.isLoading(); }

double WebView::loadTimeout() { return loadTimeoutSeconds().load(); }
void WebView::setLoadTimeout(double seconds) { loadTimeoutSeconds() = seconds > 0 ? seconds : 20; }
double WebView::blankPageTime() { return blankPageSeconds().load(); }
void WebView::setBlankPageTime(double seconds) { blankPageSeconds() = seconds >= 0 ? seconds : 3; }

std::function<void()>& WebView::engineOpenHook() { return WebEngine::openHook(); }

bool WebView::isEngineStarting() { return WebEngine::state() == WebEngine::State::Opening; }

std::string WebView::url() const { return impl_ ? impl_->snap.url : ""; }

std::string WebView::title() const {
  // The engine's title can reach the view after the load finished; the document's title read
  // then stands in until it does.
  return impl_ ? impl_->load.title(impl_->snap.title) : "";
}

double WebView::estimatedProgress() const { return impl_ ? impl_->snap.progress : 0; }

uint64_t WebView::frameCount() const { return impl_ ? impl_->frames : 0; }

int WebView::webProcessId() const {
  return impl_ ? impl_->snap.webProcess : 0;
}

bool WebView::isShowingLoadingIndicator() const { return spinner_ && !spinner_->isHidden(); }

void WebView::showSpinner(bool shown) {
  if (!shown) {
    if (spinner_ && !spinner_->isHidden()) {
      spinner_->stopAnimating();
      spinner_->setHidden(true);
    }
    return;
  }
  if (!spinner_) {
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    addSubview(spinner_);
  }
  if (!spinner_->isHidden() && spinner_->isAnimating()) return;
  spinner_->setHidden(false);
  spinner_->startAnimating();
  placeSpinner();
}

void WebView::placeSpinner() {
  if (!spinner_) return;
  double middle = bounds().size.height / 2;
  if (bounds().size.height > bandHeight()) {
    // A view higher than a band (drawn whole or a band at a time): its middle may be far off
    // screen; the spinner turns in the middle of what is shown (of the first band when nothing is).
    middle = bandHeight() / 2;
    if (const Window* w = window()) {
      const Rect onScreen = screenRectOf(bounds()).intersection(w->bounds());
      if (!onScreen.isEmpty()) middle = convertRectFrom(onScreen, nullptr).midY();
    }
  }
  spinner_->setCenter({bounds().size.width / 2, middle});
}

void WebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
  Impl& e = engine();
  // The completion stays on the main thread (what it holds is let go here): the engine's thread
  // hands back its number with the answer.
  const uint64_t id = e.nextScript++;
  if (completion) e.scripts.emplace(id, std::move(completion));
  e.post([script, id, weak = std::weak_ptr<Impl>(impl_)](EnginePage& p) {
    p.run(script, [id, weak](const std::string& result, const std::optional<Error>& error) {
      dispatchMain([id, weak, result, error] {
        auto self = weak.lock();
        if (!self || !self->owner) return;
        auto it = self->scripts.find(id);
        if (it == self->scripts.end()) return;
        ScriptCompletion done = std::move(it->second);
        self->scripts.erase(it);
        done(result, error);
      });
    });
  });
}

void WebView::setScalesPageToFit(bool scales) {
  scalesPageToFit_ = scales;
  if (impl_) impl_->post([s = impl_->settings()](EnginePage& p) { p.configure(s); });
}

void WebView::setAllowsInlineMediaPlayback(bool allows) {
  allowsInlineMediaPlayback_ = allows;
  if (impl_) impl_->post([s = impl_->settings()](EnginePage& p) { p.configure(s); });
}

void WebView::setContentHeight(double height) {
  contentHeight_ = height;
  if (height == reportedHeight_) return;
  reportedHeight_ = height;
  // A copy: an observer may add or remove observers, or let the view go.
  auto observers = contentSizeObservers_;
  auto life = lifeToken();
  for (const auto& [token, observer] : observers) {
    if (life.expired()) return;
    const bool stillThere =
        std::any_of(contentSizeObservers_.begin(), contentSizeObservers_.end(),
                    [t = token](const auto& entry) { return entry.first == t; });
    if (stillThere && observer) observer(height);
  }
}

void WebView::addContentSizeObserver(const void* token, ContentSizeObserver observer) {
  for (auto& entry : contentSizeObservers_) {
    if (entry.first == token) {
      entry.second = std::move(observer);
      return;
    }
  }
  contentSizeObservers_.emplace_back(token, std::move(observer));
}

void WebView::removeContentSizeObserver(const void* token) {
  std::erase_if(contentSizeObservers_, [token](const auto& entry) { return entry.first == token; });
}

double WebView::bandHeight() { return std::max(1000.0, 2 * Screen::main().bounds().size.height); }

double WebView::wholeHeight() { return std::max(4096.0, bandHeight()); }

bool WebView::isBanded() const { return bounds().size.height > wholeHeight(); }

void WebView::draw(GraphicsContext& context, const Rect& rect) {
  View::draw(context, rect);
  if (!impl_) return;
  impl_->followVisible();
  if (!impl_->frame) return;
  const Rect picture{{0, impl_->frameTop}, impl_->frame->size()};
  if (isBanded()) {
    // Where no band has been drawn yet: only what is drawn now (a rectangle of millions of points
    // is past what the drawing's coordinates hold).
    const Rect area = context.clipBounds().intersection(bounds());
    const Color background = impl_->pageBackground();
    if (!area.isEmpty() && picture.minY() > area.minY())
      context.fillRect({area.minX(), area.minY(), area.width(), std::min(picture.minY(), area.maxY()) - area.minY()},
                       background);
    if (!area.isEmpty() && picture.maxY() < area.maxY()) {
      const double from = std::max(picture.maxY(), area.minY());
      context.fillRect({area.minX(), from, area.width(), area.maxY() - from}, background);
    }
  }
  context.drawImage(*impl_->frame, picture);
}

void WebView::boundsSizeDidChange(Size old) {
  View::boundsSizeDidChange(old);
  placeSpinner();
  if (!impl_) return;
  impl_->post([s = impl_->settings()](EnginePage& p) { p.configure(s); });
  impl_->followVisible();
}

void WebView::didMoveToWindow() {
  View::didMoveToWindow();
  unwatchScrollers();
  if (window()) watchScrollers();
}

void WebView::watchScrollers() {
  // The band is asked as soon as the part of the view on screen moves, ahead of the drawing that
  // will show it (which asks too, for any other move of the view on screen).
  for (View* v = superview(); v; v = v->superview()) {
    auto* scroller = dynamic_cast<ScrollView*>(v);
    if (!scroller) continue;
    const int id = scroller->addObserver([weak = weak_from_this()](ScrollView&, ScrollViewChange change) {
      if (change != ScrollViewChange::ContentOffset) return;
      auto self = std::static_pointer_cast<WebView>(weak.lock());
      if (self && self->impl_) self->impl_->followVisible();
    });
    scrollerWatches_.emplace_back(scroller->weak_from_this(), id);
  }
}

void WebView::unwatchScrollers() {
  for (auto& [scroller, id] : scrollerWatches_) {
    if (auto s = std::static_pointer_cast<ScrollView>(scroller.lock())) s->removeObserver(id);
  }
  scrollerWatches_.clear();
}

void WebView::touchesBegan(const TouchSet& touches, Event*) {
  if (!impl_ || impl_->touch || touches.empty()) return;
  becomeFirstResponder();
  const Touch* t = *touches.begin();
  impl_->touch = t;
  impl_->touchStart = impl_->touchLast = t->locationInView(this);
  impl_->dragging = false;
  impl_->pointer(EnginePage::PointerEvent::Motion, impl_->touchStart, 0, 0);
}

void WebView::touchesMoved(const TouchSet& touches, Event*) {
  if (!impl_ || !impl_->touch || !touches.count(const_cast<Touch*>(impl_->touch))) return;
  Point p = impl_->touch->locationInView(this);
  if (!impl_->dragging && std::hypot(p.x - impl_->touchStart.x, p.y - impl_->touchStart.y) > kDragSlop)
    impl_->dragging = true;
  if (impl_->dragging && scrollEnabled_) {
    const double dx = impl_->touchLast.x - p.x, dy = impl_->touchLast.y - p.y;
    impl_->post([p, dx, dy](EnginePage& e) { e.scroll(p.x, p.y, dx, dy); });
  }
  if (impl_->dragging) impl_->touchLast = p;
}

void WebView::touchesEnded(const TouchSet& touches, Event*) {
  if (!impl_ || !impl_->touch || !touches.count(const_cast<Touch*>(impl_->touch))) return;
  Point p = impl_->touch->locationInView(this);
  if (!impl_->dragging) {
    impl_->pointer(EnginePage::PointerEvent::Motion, p, 0, 0);
    impl_->pointer(EnginePage::PointerEvent::Button, p, 1, 1);
    impl_->pointer(EnginePage::PointerEvent::Button, p, 1, 0);
  }
  impl_->touch = nullptr;
}

void WebView::touchesCancelled(const TouchSet& touches, Event*) {
  if (impl_ && impl_->touch && touches.count(const_cast<Touch*>(impl_->touch))) impl_->touch = nullptr;
}

bool WebView::wheel(Point point, double notchesX, double notchesY) {
  if (!impl_ || !scrollEnabled_) return false;
  // Up the wheel (y > 0) shows what is above.
  const double dx = notchesX * kWheelStep, dy = -notchesY * kWheelStep;
  impl_->post([point, dx, dy](EnginePage& e) { e.scroll(point.x, point.y, dx, dy); });
  return true;
}

void WebView::insertText(const std::string& text) {
  if (impl_) impl_->post([text](EnginePage& p) { p.text(text); });
}

void WebView::deleteBackward() {
  if (impl_) impl_->post([](EnginePage& p) { p.key("backspace"); });
}

void WebView::keyCommand(const std::string& key) {
  if (!impl_) return;
  if (key == "return" || key == "escape" || key == "tab")
    impl_->post([key](EnginePage& p) { p.key(key); });
}

bool WebView::prewarm() {
  if (prewarmAsked() || engineStarted() || !Impl::liveViews().empty()) return false;
  prewarmAsked() = true;
  // A web view of the screen's size whose web process (and with it the network process) starts
  // now with a blank page; the first web view that loads takes it over.
  auto page = std::make_shared<EnginePage>();
  warmPage() = page;
  PageSettings settings;
  settings.width = Screen::main().bounds().size.width;
  settings.height = Screen::main().bounds().size.height;
  WebEngine::post([page, settings] { page->startBlank(settings); });
  return true;
}

bool WebView::hasPrewarmedEngine() { return warmPage() && warmPage()->isBlankDrawn(); }

namespace {

// Runs `work`, which calls the function it is given, on any thread, once it is done;
// `completion` then runs on the main queue (the other threads hand back only its number).
void afterThenMain(const std::function<void(std::function<void()>)>& work, std::function<void()> completion) {
  static std::map<uint64_t, std::function<void()>> waiting;
  static uint64_t next = 1;
  const uint64_t id = next++;
  waiting.emplace(id, std::move(completion));
  work([id] {
    dispatchMain([id] {
      auto it = waiting.find(id);
      if (it == waiting.end()) return;
      auto done = std::move(it->second);
      waiting.erase(it);
      if (done) done();
    });
  });
}

}  // namespace

void WebView::clearCookies(std::function<void()> completion) {
  afterThenMain([](std::function<void()> done) { dispatchGlobal([done] { WebData::clearCookies(done); }); },
                std::move(completion));
}

uint64_t WebView::websiteDataSize() { return WebData::size(); }

void WebView::measureWebsiteData(std::function<void()> completion) {
  afterThenMain([](std::function<void()> done) { WebData::measure([done](uint64_t) { done(); }); }, std::move(completion));
}

void WebView::clearWebsiteData(std::function<void()> completion) {
  // On a worker: without an engine the folders are removed there (an engine that opens
  // meanwhile waits for that), else the engine is asked.
  afterThenMain([](std::function<void()> done) { dispatchGlobal([done] { WebData::clear(done); }); },
                std::move(completion));
}

void WebView::removeTemporaryFiles() { WebData::removeTemporaryFiles(); }

}  // namespace kit
