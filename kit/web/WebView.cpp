#include "kit/web/WebView.h"

// WPE WebKit with the fdo backend in SHM mode: the web process renders in software and hands
// each frame over as a wl_shm buffer, which is copied into an image and drawn by draw(). The
// engine's GLib main context runs on the main thread, driven by the run loop, which waits on
// GLib's descriptors.
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/DisplayLink.h"
#include "kit/core/LazyLibraries.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Touch.h"

KIT_LAZY_LIBRARIES(wpe);

namespace kit {

namespace {

// The GLib default context, acquired by the main thread and run as a descriptor source of the
// main run loop. Installed again when the loop dropped its sources (between tests).
class GLibPump {
 public:
  static void ensure() {
    static GLibPump pump;
    if (!pump.alive_.expired()) return;
    auto token = std::make_shared<int>(0);
    pump.alive_ = token;
    FdSource source;
    source.prepare = [token](std::vector<FdWatch>& fds) { return pump.prepare(fds); };
    source.dispatch = [token](std::vector<FdWatch>& fds) { return pump.dispatch(fds); };
    RunLoop::main().addFdSource(std::move(source));
  }

 private:
  GLibPump() : context_(g_main_context_default()) { g_main_context_acquire(context_); }

  double prepare(std::vector<FdWatch>& fds) {
    bool ready = g_main_context_prepare(context_, &priority_);
    gint timeout = -1;
    gint n = g_main_context_query(context_, priority_, &timeout, polls_.data(), gint(polls_.size()));
    if (size_t(n) > polls_.size()) {
      polls_.resize(size_t(n));
      n = g_main_context_query(context_, priority_, &timeout, polls_.data(), n);
    }
    count_ = size_t(n);
    for (size_t i = 0; i < count_; ++i) fds.push_back({polls_[i].fd, short(polls_[i].events), 0});
    if (ready || timeout == 0) return 0;
    return timeout < 0 ? std::numeric_limits<double>::infinity() : timeout / 1000.0;
  }

  bool dispatch(std::vector<FdWatch>& fds) {
    for (size_t i = 0; i < count_ && i < fds.size(); ++i) polls_[i].revents = gushort(fds[i].revents);
    if (!g_main_context_check(context_, priority_, polls_.data(), gint(count_))) return false;
    g_main_context_dispatch(context_);
    return true;
  }

  GMainContext* context_;
  gint priority_ = 0;
  std::vector<GPollFD> polls_ = std::vector<GPollFD>(16);
  size_t count_ = 0;
  std::weak_ptr<int> alive_;
};

bool loadsScheme(const std::string& url) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
  };
  std::string u = lower(url);
  return u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0 || u == "about:blank";
}

// The page reports its document height through this message handler whenever it changes: a
// resize observer on the document's root and body, set up once the document is parsed, and
// once more when everything (pictures included) has loaded.
constexpr const char* kContentSizeHandler = "kitContentSize";
constexpr const char* kContentSizeScript =
    "(function(){if(window.__kitContentSize)return;window.__kitContentSize=1;var last=-1;"
    "function report(){var d=document.documentElement,b=document.body;"
    "var h=Math.max(d?d.scrollHeight:0,b?b.scrollHeight:0);"
    "if(h!==last){last=h;window.webkit.messageHandlers.kitContentSize.postMessage(h);}}"
    "if(window.ResizeObserver){var o=new ResizeObserver(report);"
    "if(document.documentElement)o.observe(document.documentElement);"
    "if(document.body)o.observe(document.body);}"
    "window.addEventListener('load',report);report();})();";

Error errorFrom(const GError* error, const std::string& url) {
  Error e{g_quark_to_string(error->domain), error->code, error->message ? error->message : "", {}};
  if (!url.empty()) e.userInfo["NSErrorFailingURLStringKey"] = url;
  return e;
}

// The app opens the engine's libraries here, with the first web view that loads
// (cmake/LazyLink.cmake).
bool engineLibrariesLoaded() {
  static const bool loaded = [] {
    std::string missing;
    if (loadLazyLibraries(vrv_lazy_load_wpe, &missing)) return true;
    log(LogLevel::Error, "WebView: the web engine's libraries could not be loaded: %s",
        missing.c_str());
    return false;
  }();
  return loaded;
}

// What may block for long in the engine's start (mapping its libraries and the backend's: a
// second and more on a busy machine), run on a thread of its own, never on the main thread.
bool openEngine() {
  if (auto& hook = WebView::engineOpenHook()) hook();
  if (!engineLibrariesLoaded()) return false;
  if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1")) {
    log(LogLevel::Error, "WebView: the fdo backend could not be loaded");
    return false;
  }
  return true;
}

// What a page may take of the machine. The engine measures each web process's and network
// process's own memory every kPollInterval seconds, frees what it can past the conservative and
// strict fractions of its limit, and ends the process past the kill fraction: a page that grows
// without end (a body that inflates to gigabytes, a script that fills memory) ends there, and
// the view reports its load as failed. A page that inflates a compressed body grows by some
// 500 MB a second, in the web process and in the network process that hands it the body:
// measured often, neither passes its bound by much, and the app with both stays under 1 GB.
constexpr unsigned kWebProcessLimitMB = 200;     // ended past 250 MB
constexpr unsigned kNetworkProcessLimitMB = 160;  // ended past 200 MB
constexpr double kConservativeFraction = 0.5;
constexpr double kStrictFraction = 0.75;
constexpr double kKillFraction = 1.25;
constexpr double kPollInterval = 0.2;

WebKitMemoryPressureSettings* memorySettings(unsigned limitMB) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, limitMB);
  // Each fraction must stay above the one below it and under the one above it: the highest first.
  webkit_memory_pressure_settings_set_kill_threshold(settings, kKillFraction);
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrictFraction);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservativeFraction);
  webkit_memory_pressure_settings_set_poll_interval(settings, kPollInterval);
  return settings;
}

// The engine's context every web view of the process shares (cookies, processes), made with
// the memory bounds above. Main thread, once the engine is open.
WebKitWebContext* sharedContext() {
  static WebKitWebContext* context = [] {
    WebKitMemoryPressureSettings* network = memorySettings(kNetworkProcessLimitMB);
    // For the network processes started from now on (none has started yet).
    webkit_website_data_manager_set_memory_pressure_settings(network);
    webkit_memory_pressure_settings_free(network);
    WebKitMemoryPressureSettings* settings = memorySettings(kWebProcessLimitMB);
    auto* made = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings",
                                                 settings, nullptr));
    webkit_memory_pressure_settings_free(settings);
    return made;
  }();
  return context;
}

// The engine's start, shared by every web view of the process. The blocking part runs on a
// thread of its own; the rest (the backend's SHM mode and the context, which belong to the
// main thread's GLib context) follows on the main thread. Views that need the engine meanwhile
// wait in `waiting`. The thread's answer is also kept in `opened`, so that a start whose
// report to the main queue was dropped (tests drop the queue between tests) still completes.
struct EngineStart {
  enum class State { Idle, Opening, Ready, Failed };
  State state = State::Idle;
  std::vector<std::function<void(bool)>> waiting;
  std::atomic<int> opened{-1};  // -1 not yet, 0 failed, 1 opened
};

EngineStart& engineStart() {
  static auto* start = new EngineStart;  // kept to the end: the thread may report late
  return *start;
}

// Main thread: completes the start once the thread has opened the engine.
void completeEngineStart() {
  EngineStart& s = engineStart();
  if (s.state != EngineStart::State::Opening) return;
  const int opened = s.opened.load();
  if (opened < 0) return;
  bool ok = opened == 1;
  if (ok && !wpe_fdo_initialize_shm()) {
    log(LogLevel::Error, "WebView: the fdo backend could not start in SHM mode");
    ok = false;
  }
  if (ok) sharedContext();
  s.state = ok ? EngineStart::State::Ready : EngineStart::State::Failed;
  auto waiting = std::move(s.waiting);
  s.waiting.clear();
  for (auto& ready : waiting) ready(ok);
}

// Runs `ready` on the main thread once the engine is open (at once when it is), with whether
// it could start. The first call starts opening it. Main thread only.
void whenEngineOpen(std::function<void(bool)> ready) {
  EngineStart& s = engineStart();
  if (s.state == EngineStart::State::Opening) completeEngineStart();
  if (s.state == EngineStart::State::Ready || s.state == EngineStart::State::Failed) {
    ready(s.state == EngineStart::State::Ready);
    return;
  }
  s.waiting.push_back(std::move(ready));
  if (s.state == EngineStart::State::Opening) return;
  s.state = EngineStart::State::Opening;
  std::thread([] {
    const double begun = clock().now();
    const bool opened = openEngine();
    log(LogLevel::Debug, "WebView: engine opened off the main thread in %ld ms",
        long(std::lround((clock().now() - begun) * 1000)));
    engineStart().opened = opened ? 1 : 0;
    dispatchMain(completeEngineStart);
  }).detach();
}

bool engineOpen() { return engineStart().state == EngineStart::State::Ready; }

// Whether a web view has started the engine in this process (main thread only).
bool& engineStarted() {
  static bool started = false;
  return started;
}

uint32_t eventTime() { return uint32_t(int64_t(clock().now() * 1000)); }

bool& prewarmAsked() {
  static bool asked = false;
  return asked;
}

}  // namespace

struct WebView::Impl {
  // The exportable backend's client data. The engine frees the backend (and this) when the
  // web view object is finalized, which can be after the Impl is gone.
  struct Sink {
    Impl* impl = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
  };

  WebView* owner;
  Sink* sink = new Sink;
  WebKitWebView* view = nullptr;
  wpe_view_backend* backend = nullptr;
  GCancellable* cancellable = nullptr;
  std::shared_ptr<DisplayLink> link;
  bool completePending = false;
  std::shared_ptr<Image> frame;
  uint64_t frames = 0;
  bool loadFailed = false;
  bool finishing = false;  // the engine finished; the page is being measured
  // From a load asked by the owner until its picture has settled (or it failed or was
  // stopped): the page asked for is not fully on screen yet. The engine paints a page in
  // steps (blank, then text, then pictures) and sends a picture only when something changed,
  // so the page counts as drawn once it has finished, a picture has come since the ask, and
  // none has come for kQuietTime. A page that sends no picture at all counts as drawn
  // kPictureTimeout after its finish.
  static constexpr double kQuietTime = 0.3;
  static constexpr double kPictureTimeout = 5;
  bool awaitingPicture = false;
  bool finishedSinceAsk = false;
  uint64_t framesAtAsk = 0;
  double finishedAt = 0;
  double lastPictureAt = 0;
  // What the owner asked before the engine was up, in order; run once its view is made.
  struct Pending {
    bool load;
    std::function<void()> action;
  };
  std::vector<Pending> pending;
  bool creating = false;  // waiting for the engine to open

  // --- the load's time limit ---
  // A load ends within WebView::loadTimeout() of the owner's ask (or of its start when the page
  // or a tap in it began it): in its page, or in a failure the delegate hears. `episodeOpen`
  // from the ask or start until the delegate heard the end (a load the page cancels by starting
  // another stays in the same time: a page that keeps navigating gets no more).
  std::shared_ptr<Timer> deadline;
  bool episodeOpen = false;
  bool inFlight = false;         // the main frame's load started and has not ended
  bool committedInFlight = false;
  bool documentParsed = false;   // its document was parsed whole (sub-resources may still load)
  bool cutShort = false;         // the time-out stopped a parsed document's load: it finishes
  bool silenceCancel = false;    // the engine's report of a stop the view made itself
  bool stopping = false;         // the view stopped the engine's load after its failure
  std::optional<Error> refusedRedirect;  // the failure of a redirect refused just now
  bool ownerAsked = false;       // the owner asked for the load that starts next
  int pageLoads = 0;             // loads the page began by itself since the last ask or tap
  // Loads a page may begin by itself (scripts, refreshes) after the last ask or tap.
  static constexpr int kMaxPageLoads = 20;

  void armDeadline(double seconds) {
    if (deadline && deadline->isValid()) deadline->invalidate();
    deadline = Timer::create(clock().now() + seconds, 0, false, [this](Timer&) { timedOut(); });
    RunLoop::main().addTimer(deadline, RunLoopMode::Common);
  }
  void disarmDeadline() {
    if (deadline) deadline->invalidate();
    deadline.reset();
  }
  // The owner asked for a load: it gets the whole time from now.
  void asked() {
    episodeOpen = true;
    ownerAsked = true;
    pageLoads = 0;
    refusedRedirect.reset();
    armDeadline(WebView::loadTimeout());
  }
  // The delegate heard the end of the load.
  void ended() {
    episodeOpen = false;
    cutShort = false;
    disarmDeadline();
  }

  void timedOut() {
    deadline.reset();
    if (!episodeOpen || !owner) return;
    if (view && inFlight && documentParsed && !finishing && !cutShort) {
      // The page is there; what it still waits for (pictures, frames, a script's requests that
      // never end) is cut off and the load finishes with what came.
      log(LogLevel::Info, "WebView: a page still loading after %.0f s was stopped with its document shown",
          WebView::loadTimeout());
      cutShort = true;
      armDeadline(kCutShortGrace);
      webkit_web_view_stop_loading(view);
      return;
    }
    log(LogLevel::Info, "WebView: a page load timed out after %.0f s", WebView::loadTimeout());
    fail(Error{kErrorDomain, kErrorTimedOut, "The request timed out.",
               {{"NSErrorFailingURLStringKey", owner->url()}}});
  }
  // A load cut short has this long to be measured before it fails instead (a hung page).
  static constexpr double kCutShortGrace = 5;

  // Ends the load in flight as failed, stopping what the engine still does of it.
  void fail(Error error) {  // a copy: it may be refusedRedirect, which this clears
    WebView* o = owner;
    ended();
    pending.clear();
    refusedRedirect.reset();
    loadFailed = true;
    finishing = false;
    awaitingPicture = false;
    inFlight = false;
    if (view && webkit_web_view_is_loading(view)) {
      silenceCancel = stopping = true;
      webkit_web_view_stop_loading(view);
    }
    if (!o) return;
    o->showSpinner(false);
    if (auto* d = o->delegate()) d->didFailLoad(o, error);
  }

  // The touch being followed: a tap clicks, a drag scrolls.
  const Touch* touch = nullptr;
  Point touchStart;
  Point touchLast;
  bool dragging = false;

  // `o` is null for the engine that prewarm() starts ahead of any web view: nothing is loaded
  // in it, and the first web view that needs an engine takes it over (adopt).
  explicit Impl(WebView* o) : owner(o) {
    if (o) liveViews().insert(o);
  }
  bool prewarmed = false;  // started by prewarm(), with a blank page first in its history
  // The blank page that starts a prewarmed engine has not finished: its own events are not
  // the owner's.
  bool blankPending = false;
  // A picture of that blank page has come.
  bool blankDrawn = false;
  static bool isBlank(const char* uri) { return uri && std::strcmp(uri, "about:blank") == 0; }
  void adopt(WebView* o) {
    owner = o;
    liveViews().insert(o);
    if (backend) {
      const Size size = o->bounds().size;
      wpe_view_backend_dispatch_set_size(backend, pointSize(size.width), pointSize(size.height));
    }
    if (view) applySettings();
  }
  // The engine that prewarm() started, until a web view takes it.
  static std::unique_ptr<Impl>& warm() {
    static auto* impl = new std::unique_ptr<Impl>();  // kept to the end: the engine outlives it
    return *impl;
  }

  void expectPicture() {
    awaitingPicture = true;
    finishedSinceAsk = false;
    committedSinceAsk = false;
    framesAtAsk = frames;
    askedAt = clock().now();
    owner->showSpinner(true);
  }
  // The engine keeps painting the page on screen until the one asked for has replaced it (its
  // load is committed): a picture before that is still the old page's.
  bool committedSinceAsk = false;
  void committed() {
    if (!awaitingPicture || committedSinceAsk) return;
    committedSinceAsk = true;
    framesAtAsk = frames;
  }
  // No picture of the page asked for has come yet (and it has neither failed nor stopped).
  bool isWaitingForFirstPicture() const { return awaitingPicture && frames == framesAtAsk; }
  // Whether the picture that has just come shows the page asked for: it came after the commit,
  // or with no load going on at all (a load that stayed in the same document commits nothing).
  bool pictureShowsAskedPage() const {
    return committedSinceAsk || !view || !webkit_web_view_is_loading(view);
  }
  double askedAt = 0;
  // Milliseconds since the load was asked, for the log.
  long sinceAsk() const { return long(std::lround((clock().now() - askedAt) * 1000)); }
  bool isAwaitingPicture() const {
    if (!awaitingPicture) return false;
    if (!finishedSinceAsk) return true;
    const double now = clock().now();
    if (frames == framesAtAsk) return now < finishedAt + kPictureTimeout;
    return now < std::max(finishedAt, lastPictureAt) + kQuietTime;
  }

  // The web views that have started their engine; main thread only.
  static std::set<WebView*>& liveViews() {
    static std::set<WebView*> views;
    return views;
  }

  // Makes the engine's view, the engine being open (whenEngineOpen). Main thread.
  bool create(Size size) {
    if (!engineOpen()) return false;
    GLibPump::ensure();
    engineStarted() = true;
    cancellable = g_cancellable_new();
    sink->impl = this;
    static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, exportShmBuffer, nullptr, nullptr};
    sink->exportable = wpe_view_backend_exportable_fdo_create(&client, sink, pointSize(size.width), pointSize(size.height));
    backend = wpe_view_backend_exportable_fdo_get_view_backend(sink->exportable);
    WebKitWebViewBackend* vb = webkit_web_view_backend_new(
        backend,
        [](gpointer data) {
          auto* s = static_cast<Sink*>(data);
          wpe_view_backend_exportable_fdo_destroy(s->exportable);
          if (s->impl) s->impl->backend = nullptr;
          delete s;
        },
        sink);
    view = webkit_web_view_new_with_context(vb, sharedContext());
    wpe_view_backend_dispatch_set_device_scale_factor(backend, float(kRenderScale));
    wpe_view_backend_add_activity_state(
        backend, wpe_view_activity_state_visible | wpe_view_activity_state_focused | wpe_view_activity_state_in_window);
    applySettings();
    refuseScriptLinks();
    hideScrollBars();
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(loadFailedSignal), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(processTerminated), this);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler(content, kContentSizeHandler);
    g_signal_connect(content,
                     (std::string("script-message-received::") + kContentSizeHandler).c_str(),
                     G_CALLBACK(contentSizeMessage), this);
    WebKitUserScript* script =
        webkit_user_script_new(kContentSizeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // The web process draws its next frame only when told the last one is on screen: telling
    // it on the display tick keeps it at the refresh rate instead of as fast as it can.
    link = DisplayLink::create([this](DisplayLink& l) {
      if (completePending && backend) wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink->exportable);
      completePending = false;
      l.setPaused(true);
    });
    link->setPaused(true);
    link->start();
    return true;
  }

  ~Impl() {
    liveViews().erase(owner);
    if (link) link->invalidate();
    if (deadline) deadline->invalidate();
    if (cancellable) {
      g_cancellable_cancel(cancellable);
      g_object_unref(cancellable);
    }
    if (view) {
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
      g_signal_handlers_disconnect_by_data(view, this);
      sink->impl = nullptr;
      g_object_unref(view);  // frees the backend and the sink once nothing else holds the view
    } else {
      delete sink;
    }
  }

  // A javascript: link runs in the page without a navigation that decidePolicy could refuse;
  // every page therefore stops the default action of a click on such a link (in the capture
  // phase, before the page's own handlers), so that only http, https and about:blank load.
  void refuseScriptLinks() {
    static const char* kScript =
        "document.addEventListener('click',function(e){"
        "var a=e.target&&e.target.closest?e.target.closest('a[href]'):null;"
        "if(a&&/^\\s*javascript:/i.test(a.getAttribute('href')))e.preventDefault();},true);";
    WebKitUserScript* script =
        webkit_user_script_new(kScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
  }

  // The view stands for a phone's web view, whose scroll indicators are not the page's: the
  // engine's own scroll bars (of the page and of every scrolling box in it, which it shows on
  // each scroll and fades out seconds later) are never drawn, whatever the page asks of them.
  // Scrolling is unchanged.
  void hideScrollBars() {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        "::-webkit-scrollbar{display:none!important;width:0!important;height:0!important}",
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view), sheet);
    webkit_user_style_sheet_unref(sheet);
  }

  static uint32_t pointSize(double points) { return uint32_t(std::max(1.0, std::round(points))); }

  void applySettings() {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    auto agent = UserDefaults::standard().stringForKey(kUserAgentDefaultsKey);
    if (agent && !agent->empty() && agent != std::optional<std::string>(webkit_settings_get_user_agent(settings)))
      webkit_settings_set_user_agent(settings, agent->c_str());
    if (owner)
      webkit_settings_set_media_playback_allows_inline(settings, owner->allowsInlineMediaPlayback_);
  }

  // --- frames ---
  static void exportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
    auto* s = static_cast<Sink*>(data);
    if (s->impl) s->impl->takeFrame(buffer);
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(s->exportable, buffer);
  }

  void takeFrame(wpe_fdo_shm_exported_buffer* buffer) {
    if (!owner) {
      // The prewarmed engine's blank page: nothing to show, but the web process draws its next
      // frame only once this one is acknowledged, so it is, or the page of the web view that
      // takes the engine over would never come.
      blankDrawn = true;
      frameShown();
      return;
    }
    wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
    wl_shm_buffer_begin_access(shm);
    const int w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm);
    const int stride = wl_shm_buffer_get_stride(shm);
    const auto* src = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
    const bool blank = isUniform(src, w, h, stride);
    if (wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_XRGB8888) {
      // No alpha in the buffer: the page is opaque.
      std::vector<uint32_t> px(size_t(w) * h);
      for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(src + size_t(y) * stride);
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = row[x] | 0xff000000u;
      }
      frame = Image::fromPixels(w, h, reinterpret_cast<const uint8_t*>(px.data()), w * 4, kRenderScale);
    } else {
      frame = Image::fromPixels(w, h, src, stride, kRenderScale);
    }
    wl_shm_buffer_end_access(shm);
    // The engine's first picture of a page can be its blank background, painted before the
    // page's first layout: the spinner stays until a picture shows something (or the page,
    // which may be blank indeed, has finished).
    if (awaitingPicture && owner->isShowingLoadingIndicator() && pictureShowsAskedPage() &&
        (finishedSinceAsk || !blank)) {
      log(LogLevel::Debug, "WebView: first picture %ld ms after the load was asked", sinceAsk());
      owner->showSpinner(false);
    }
    ++frames;
    lastPictureAt = clock().now();
    frameShown();
    owner->setNeedsDisplay();
  }
  // Whether every pixel of a 32-bit buffer is the same colour (its alpha byte left out, which
  // an XRGB buffer leaves undefined).
  static bool isUniform(const uint8_t* data, int width, int height, int stride) {
    if (width <= 0 || height <= 0) return true;
    const uint32_t first = *reinterpret_cast<const uint32_t*>(data) & 0x00ffffffu;
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
      for (int x = 0; x < width; ++x)
        if ((row[x] & 0x00ffffffu) != first) return false;
    }
    return true;
  }
  // The frame is acknowledged on the next display tick.
  void frameShown() {
    completePending = true;
    if (link) link->setPaused(false);
  }

  // --- signals ---
  static gboolean decidePolicy(WebKitWebView* v, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* self = static_cast<Impl*>(data);
    if (!self->owner) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    WebRequest r;
    r.url = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    if (const char* method = webkit_uri_request_get_http_method(request)) r.httpMethod = method;
    if (self->blankPending && isBlank(r.url.c_str())) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    const bool byUser = webkit_navigation_action_is_user_gesture(action);
    // A redirect before the main frame's load in flight has committed is that load's (the new
    // document, and with it any frame of its own, comes only with the commit).
    const bool mainRedirect =
        webkit_navigation_action_is_redirect(action) && self->inFlight && !self->committedInFlight;
    if (!loadsScheme(r.url)) {
      log(LogLevel::Info, "WebView: refused a navigation of another scheme than http, https or about:blank");
      webkit_policy_decision_ignore(decision);
      if (mainRedirect)
        self->refuseRedirect(Error{kErrorDomain, kErrorUnsupportedScheme, "unsupported URL",
                                   {{"NSErrorFailingURLStringKey", r.url}}});
      return TRUE;
    }
    if (byUser) {
      self->pageLoads = 0;
    } else if (!self->ownerAsked && !webkit_navigation_action_is_redirect(action) &&
               self->pageLoads >= kMaxPageLoads) {
      // A page that keeps loading pages by itself (a script, a refresh) is held where it is.
      if (self->pageLoads++ == kMaxPageLoads)
        log(LogLevel::Info, "WebView: a page that kept navigating by itself was held");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    auto navigationType = WebViewNavigationType(std::clamp(int(webkit_navigation_action_get_navigation_type(action)), 0, 5));
    WebView* owner = self->owner;
    auto life = owner->lifeToken();
    bool allowed = true;
    if (auto* d = owner->delegate()) allowed = d->shouldStartLoad(owner, r, navigationType);
    if (life.expired()) return TRUE;  // the decision is dropped with the view
    if (!allowed) {
      webkit_policy_decision_ignore(decision);
      if (mainRedirect)
        self->refuseRedirect(Error{kErrorDomain, kErrorRedirectRefused, "redirect refused",
                                   {{"NSErrorFailingURLStringKey", r.url}}});
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // No second window: the page opens here.
      webkit_policy_decision_ignore(decision);
      webkit_web_view_load_request(v, request);
    } else {
      webkit_policy_decision_use(decision);
    }
    return TRUE;
  }

  // The main frame's load was redirected to an address it may not go to: the load fails at
  // once, when the engine reports the refused redirect or, should it not, on the next turn.
  void refuseRedirect(Error error) {
    refusedRedirect = std::move(error);
    dispatchMain([life = owner->lifeToken(), this] {
      if (life.expired() || !refusedRedirect) return;
      fail(*refusedRedirect);
    });
  }

  static void loadChanged(WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->blankPending) {
      if (isBlank(webkit_web_view_get_uri(v))) {
        if (event == WEBKIT_LOAD_FINISHED) self->blankPending = false;
        return;
      }
      self->blankPending = false;  // a load of the owner's took over
    }
    if (!self->owner) return;
    WebView* owner = self->owner;
    log(LogLevel::Debug, "WebView: load event %d %ld ms after the load was asked", int(event),
        self->sinceAsk());
    if (event == WEBKIT_LOAD_COMMITTED) {
      self->committedInFlight = true;
      self->documentParsed = false;
      self->committed();
    } else if (event == WEBKIT_LOAD_STARTED) {
      self->loadFailed = false;
      self->finishing = false;
      self->inFlight = true;
      self->committedInFlight = self->documentParsed = self->cutShort = self->silenceCancel = false;
      self->stopping = false;
      self->refusedRedirect.reset();
      if (!std::exchange(self->ownerAsked, false)) ++self->pageLoads;
      // A load the page or a tap began has the whole time too; one that replaced a load still
      // in its time goes on in that time.
      if (!self->episodeOpen) {
        self->episodeOpen = true;
        self->armDeadline(WebView::loadTimeout());
      }
      owner->documentTitle_.clear();
      if (auto* d = owner->delegate()) d->didStartLoad(owner);
    } else if (event == WEBKIT_LOAD_FINISHED && self->stopping) {
      self->stopping = false;  // the end of a load that failed before
    } else if (event == WEBKIT_LOAD_FINISHED && !self->loadFailed) {
      self->inFlight = false;
      self->finishing = true;
      owner->finishLoad();
    }
  }

  static gboolean loadFailedSignal(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->blankPending && isBlank(uri)) {
      self->blankPending = false;  // cut short by the owner's first load
      return TRUE;
    }
    if (!self->owner) return TRUE;
    const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    log(LogLevel::Debug, "WebView: load failed (%s %d)", g_quark_to_string(error->domain), error->code);
    if (self->refusedRedirect) {
      self->fail(*self->refusedRedirect);
      return TRUE;
    }
    if (self->inFlight && uri && !loadsScheme(uri) && !self->stopping) {
      // The engine refused a redirect to another scheme itself (a local file, say): a failure
      // of the load, not the cancellation it reports.
      self->fail(Error{kErrorDomain, kErrorUnsupportedScheme, "unsupported URL",
                       {{"NSErrorFailingURLStringKey", uri}}});
      return TRUE;
    }
    if (self->silenceCancel && cancelled) {
      self->silenceCancel = false;
      return TRUE;
    }
    if (self->cutShort) {
      // Stopped by the time-out with its document there: the load finishes with what came.
      self->inFlight = false;
      self->finishing = true;
      self->owner->finishLoad();
      return TRUE;
    }
    // A navigation that the policy refused is not a failure the page reports.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
      return TRUE;
    self->inFlight = false;
    self->loadFailed = true;
    self->awaitingPicture = false;
    // A load cancelled by the next one goes on in its time; any other failure ends it.
    if (!cancelled) self->ended();
    WebView* owner = self->owner;
    owner->showSpinner(false);
    if (auto* d = owner->delegate()) d->didFailLoad(owner, errorFrom(error, uri ? uri : ""));
    return TRUE;  // no error page: the delegate decides what to show
  }

  // The page's own report of its document height (CSS pixels of the current zoom).
  static void contentSizeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                 gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The report comes from a script that runs once the document is parsed whole.
    if (self->inFlight && self->committedInFlight) self->documentParsed = true;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_number(value) || !self->view || !self->owner) return;
    const double height = jsc_value_to_double(value);
    // Finishing a load measures the page (and may zoom it to fit) before the delegate hears of
    // it; that measure reports for itself.
    if (self->finishing || !(height >= 0)) return;
    self->owner->setContentHeight(height * webkit_web_view_get_zoom_level(self->view));
  }

  static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    log(LogLevel::Warn, "WebView: the web process ended (reason %d)", int(reason));
    auto* self = static_cast<Impl*>(data);
    // A page that took more memory than a page may (or crashed the process) fails its load.
    if (!self->owner || !(self->episodeOpen || self->awaitingPicture)) return;
    self->fail(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                   ? Error{kErrorDomain, kErrorPageTooLarge, "The page needs more memory than a page may take.",
                           {{"NSErrorFailingURLStringKey", self->owner->url()}}}
                   : Error{kErrorDomain, kErrorPageEnded, "The page's process ended.",
                           {{"NSErrorFailingURLStringKey", self->owner->url()}}});
  }

  // --- script ---
  struct ScriptCall {
    std::weak_ptr<void> life;
    ScriptCompletion completion;
  };

  void run(const std::string& script, ScriptCompletion completion) {
    auto* call = new ScriptCall{owner->lifeToken(), std::move(completion)};
    webkit_web_view_run_javascript(view, script.c_str(), cancellable, scriptDone, call);
  }

  static void scriptDone(GObject* object, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    WebKitJavascriptResult* value = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
    std::string text;
    std::optional<Error> failure;
    if (value) {
      JSCValue* js = webkit_javascript_result_get_js_value(value);
      if (!jsc_value_is_undefined(js) && !jsc_value_is_null(js)) {
        char* s = jsc_value_to_string(js);
        text = s ? s : "";
        g_free(s);
      }
      webkit_javascript_result_unref(value);
    } else {
      failure = errorFrom(error, "");
      g_error_free(error);
    }
    if (call->life.expired() || !call->completion) return;
    // On the main queue, outside the engine's dispatch.
    dispatchMain([life = call->life, completion = std::move(call->completion), text, failure] {
      if (!life.expired()) completion(text, failure);
    });
  }

  // --- input ---
  void pointer(wpe_input_pointer_event_type type, Point p, uint32_t button, uint32_t state) {
    if (!backend) return;
    wpe_input_pointer_event e{type,
                              eventTime(),
                              int(std::lround(p.x * kRenderScale)),
                              int(std::lround(p.y * kRenderScale)),
                              button,
                              state,
                              state ? uint32_t(wpe_input_pointer_modifier_button1) : 0u};
    wpe_view_backend_dispatch_pointer_event(backend, &e);
  }

  // Scrolls the page by `dx`, `dy` points (positive: towards the end of the page).
  void scrollBy(Point at, double dx, double dy) {
    if (!backend || (dx == 0 && dy == 0)) return;
    wpe_input_axis_2d_event e{};
    e.base.type = wpe_input_axis_event_type(wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth);
    e.base.time = eventTime();
    e.base.x = int(std::lround(at.x * kRenderScale));
    e.base.y = int(std::lround(at.y * kRenderScale));
    // The engine's wheel deltas are positive towards the start of the page.
    e.x_axis = -dx * kRenderScale;
    e.y_axis = -dy * kRenderScale;
    wpe_view_backend_dispatch_axis_event(backend, &e.base);
  }

  void key(uint32_t keyCode) {
    if (!backend) return;
    for (bool pressed : {true, false}) {
      wpe_input_keyboard_event e{eventTime(), keyCode, 0, pressed, 0};
      wpe_view_backend_dispatch_keyboard_event(backend, &e);
    }
  }
};

// Points a finger moves before a touch becomes a drag instead of a tap.
static constexpr double kDragSlop = 8;
// Points a wheel notch scrolls.
static constexpr double kWheelStep = 40;

WebView::WebView() : WebView(Rect{}) {}

WebView::WebView(const Rect& frame) : View(frame) { setMultipleTouchEnabled(false); }

WebView::~WebView() = default;

std::string WebView::defaultUserAgent() {
  if (!engineLibrariesLoaded()) return "";
  WebKitSettings* settings = webkit_settings_new();
  std::string agent = webkit_settings_get_user_agent(settings);
  g_object_unref(settings);
  return agent;
}

WebView::Impl& WebView::engine() {
  if (!impl_ && Impl::warm()) {
    impl_ = std::move(Impl::warm());
    impl_->adopt(this);
    log(LogLevel::Debug, "WebView: took the prewarmed engine");
  } else if (!impl_) {
    impl_ = std::make_unique<Impl>(this);
    impl_->creating = true;
    const double begun = clock().now();
    // The engine opens off the main thread; what is asked meanwhile waits in `pending`.
    whenEngineOpen([life = lifeToken(), this, begun](bool ok) {
      if (life.expired() || !impl_) return;
      impl_->creating = false;
      if (!ok || !impl_->create(bounds().size)) {
        log(LogLevel::Error, "WebView: the web engine did not start");
        const bool asked = impl_->episodeOpen;
        impl_->pending.clear();
        if (asked) impl_->fail(Error{kErrorDomain, kErrorNoEngine, "no web engine", {}});
        return;
      }
      log(LogLevel::Debug, "WebView: engine started %ld ms after it was asked for",
          long(std::lround((clock().now() - begun) * 1000)));
      auto pending = std::move(impl_->pending);
      impl_->pending.clear();
      for (auto& p : pending) {
        if (life.expired()) return;
        p.action();
      }
    });
  } else if (impl_->view) {
    impl_->applySettings();
  }
  return *impl_;
}

void WebView::whenEngineUp(std::function<void()> load) {
  Impl& e = engine();
  if (e.view) {
    load();
  } else if (e.creating) {
    e.pending.push_back({true, std::move(load)});
  }
}

void WebView::loadRequest(const std::string& url) {
  if (!loadsScheme(url)) {
    log(LogLevel::Info, "WebView: refused to load an address of another scheme than http, https or about:blank");
    if (auto* d = delegate())
      d->didFailLoad(this, Error{kErrorDomain, kErrorUnsupportedScheme, "unsupported URL", {{"NSErrorFailingURLStringKey", url}}});
    return;
  }
  Impl& e = engine();
  if (!e.view && !e.creating) return;
  e.expectPicture();
  e.asked();
  log(LogLevel::Debug, "WebView: load asked");
  whenEngineUp([this, url] { webkit_web_view_load_uri(impl_->view, url.c_str()); });
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  const std::string base = baseURL.empty() ? std::string("about:blank") : baseURL;
  if (!loadsScheme(base)) {
    log(LogLevel::Info, "WebView: refused a page whose base address is not http, https or about:blank");
    if (auto* d = delegate())
      d->didFailLoad(this, Error{kErrorDomain, kErrorUnsupportedScheme, "unsupported URL", {{"NSErrorFailingURLStringKey", base}}});
    return;
  }
  Impl& e = engine();
  if (!e.view && !e.creating) return;
  e.expectPicture();
  e.asked();
  log(LogLevel::Debug, "WebView: load asked");
  whenEngineUp([this, html, base] { webkit_web_view_load_html(impl_->view, html.c_str(), base.c_str()); });
}

void WebView::stopLoading() {
  showSpinner(false);
  if (!impl_) return;
  const bool waiting = impl_->creating && impl_->episodeOpen;
  impl_->awaitingPicture = false;
  impl_->ended();
  if (waiting) {
    // Asked before the engine was up: nothing reached it, and the load ends as the engine ends
    // a load it stops.
    std::erase_if(impl_->pending, [](const Impl::Pending& p) { return p.load; });
    if (auto* d = delegate()) d->didFailLoad(this, Error{"WebKitNetworkError", 302, "Load request cancelled", {}});
    return;
  }
  if (impl_->view) webkit_web_view_stop_loading(impl_->view);
}

void WebView::reload() {
  if (!impl_ || !impl_->view) return;
  impl_->expectPicture();
  impl_->asked();
  webkit_web_view_reload(impl_->view);
}

void WebView::goBack() {
  if (canGoBack()) webkit_web_view_go_back(impl_->view);
}

bool WebView::canGoBack() const {
  if (!impl_ || !impl_->view || !webkit_web_view_can_go_back(impl_->view)) return false;
  if (!impl_->prewarmed) return true;
  // The blank page that started a prewarmed engine is not the page's history.
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(impl_->view);
  return webkit_back_forward_list_get_nth_item(list, -2) != nullptr;
}

bool WebView::isAnyShownViewLoading() {
  for (WebView* view : Impl::liveViews()) {
    if (!view->window() || !(view->isLoading() || view->impl_->isAwaitingPicture())) continue;
    bool shown = true;
    for (const View* v = view; v && shown; v = v->superview()) shown = !v->isHidden();
    if (shown) return true;
  }
  return false;
}

bool WebView::isLoading() const {
  if (impl_ && impl_->creating && impl_->episodeOpen) return true;  // waiting for the engine
  // A load that failed is over for the owner while the engine still ends it.
  return impl_ && impl_->view &&
         (impl_->finishing || (webkit_web_view_is_loading(impl_->view) && !impl_->stopping));
}

namespace {
double& loadTimeoutSeconds() {
  static double seconds = 20;
  return seconds;
}
}  // namespace

double WebView::loadTimeout() { return loadTimeoutSeconds(); }
void WebView::setLoadTimeout(double seconds) { loadTimeoutSeconds() = seconds > 0 ? seconds : 20; }

std::function<void()>& WebView::engineOpenHook() {
  static std::function<void()> hook;
  return hook;
}

bool WebView::isEngineStarting() { return engineStart().state == EngineStart::State::Opening; }

std::string WebView::url() const {
  const char* u = impl_ && impl_->view ? webkit_web_view_get_uri(impl_->view) : nullptr;
  return u ? u : "";
}

std::string WebView::title() const {
  // The engine's title can reach the view after the load finished; the document's title read
  // then stands in until it does.
  const char* t = impl_ && impl_->view ? webkit_web_view_get_title(impl_->view) : nullptr;
  return t && *t ? std::string(t) : documentTitle_;
}

double WebView::estimatedProgress() const {
  return impl_ && impl_->view ? webkit_web_view_get_estimated_load_progress(impl_->view) : 0;
}

uint64_t WebView::frameCount() const { return impl_ ? impl_->frames : 0; }

bool WebView::isShowingLoadingIndicator() const { return spinner_ && !spinner_->isHidden(); }

void WebView::showSpinner(bool shown) {
  if (!shown) {
    if (spinner_) {
      spinner_->stopAnimating();
      spinner_->setHidden(true);
    }
    return;
  }
  if (!spinner_) {
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    addSubview(spinner_);
  }
  spinner_->setHidden(false);
  spinner_->startAnimating();
  placeSpinner();
}

void WebView::placeSpinner() {
  if (spinner_) spinner_->setCenter({bounds().size.width / 2, bounds().size.height / 2});
}

void WebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
  Impl& e = engine();
  if (!e.view && e.creating) {
    e.pending.push_back({false, [this, script, completion = std::move(completion)]() mutable {
                           impl_->run(script, std::move(completion));
                         }});
    return;
  }
  if (!e.view) {
    if (completion)
      dispatchMain([life = lifeToken(), completion] {
        if (!life.expired()) completion("", Error{kErrorDomain, 1, "no web engine", {}});
      });
    return;
  }
  e.run(script, std::move(completion));
}

void WebView::setAllowsInlineMediaPlayback(bool allows) {
  allowsInlineMediaPlayback_ = allows;
  if (impl_ && impl_->view) impl_->applySettings();
}

// The height (and, to fit a wide page, the width) of the document is measured before the
// delegate hears that the load finished, so that it can read contentHeight() there.
void WebView::finishLoad() {
  static const char* kMeasure =
      "(function(){var d=document.documentElement,b=document.body;"
      "return Math.max(d?d.scrollHeight:0,b?b.scrollHeight:0)+','+Math.max(d?d.scrollWidth:0,b?b.scrollWidth:0)"
      "+','+document.title;})()";
  impl_->run(kMeasure, [this](const std::string& result, const std::optional<Error>&) {
    // A load that failed (the time-out of a hung page) or gave way to the next meanwhile
    // finishes nothing.
    if (!impl_->finishing) return;
    double height = 0, width = 0;
    int titleAt = 0;
    if (std::sscanf(result.c_str(), "%lf,%lf,%n", &height, &width, &titleAt) == 2 && titleAt > 0) {
      documentTitle_ = result.substr(size_t(titleAt));
      double zoom = impl_->view ? webkit_web_view_get_zoom_level(impl_->view) : 1;
      double measured = height * zoom;
      double viewWidth = bounds().size.width;
      if (scalesPageToFit_ && impl_->view && width > 0 && viewWidth > 0 && width * zoom > viewWidth + 0.5) {
        double fit = viewWidth / width;
        webkit_web_view_set_zoom_level(impl_->view, fit);
        measured = height * fit;
      }
      setContentHeight(measured);
    }
    impl_->finishing = false;
    impl_->finishedSinceAsk = true;
    impl_->finishedAt = clock().now();
    impl_->ended();
    // A page that is blank indeed: its picture has come.
    if (impl_->committedSinceAsk && impl_->frames > impl_->framesAtAsk) showSpinner(false);
    if (auto* d = delegate()) d->didFinishLoad(this);
  });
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

void WebView::draw(GraphicsContext& context, const Rect& rect) {
  View::draw(context, rect);
  if (impl_ && impl_->frame) context.drawImage(*impl_->frame, Rect{{0, 0}, impl_->frame->size()});
}

void WebView::boundsSizeDidChange(Size old) {
  View::boundsSizeDidChange(old);
  placeSpinner();
  if (impl_ && impl_->backend) {
    Size s = bounds().size;
    wpe_view_backend_dispatch_set_size(impl_->backend, Impl::pointSize(s.width), Impl::pointSize(s.height));
  }
}

void WebView::touchesBegan(const TouchSet& touches, Event*) {
  if (!impl_ || impl_->touch || touches.empty()) return;
  becomeFirstResponder();
  const Touch* t = *touches.begin();
  impl_->touch = t;
  impl_->touchStart = impl_->touchLast = t->locationInView(this);
  impl_->dragging = false;
  impl_->pointer(wpe_input_pointer_event_type_motion, impl_->touchStart, 0, 0);
}

void WebView::touchesMoved(const TouchSet& touches, Event*) {
  if (!impl_ || !impl_->touch || !touches.count(const_cast<Touch*>(impl_->touch))) return;
  Point p = impl_->touch->locationInView(this);
  if (!impl_->dragging && std::hypot(p.x - impl_->touchStart.x, p.y - impl_->touchStart.y) > kDragSlop)
    impl_->dragging = true;
  if (impl_->dragging && scrollEnabled_) impl_->scrollBy(p, impl_->touchLast.x - p.x, impl_->touchLast.y - p.y);
  if (impl_->dragging) impl_->touchLast = p;
}

void WebView::touchesEnded(const TouchSet& touches, Event*) {
  if (!impl_ || !impl_->touch || !touches.count(const_cast<Touch*>(impl_->touch))) return;
  Point p = impl_->touch->locationInView(this);
  if (!impl_->dragging) {
    impl_->pointer(wpe_input_pointer_event_type_motion, p, 0, 0);
    impl_->pointer(wpe_input_pointer_event_type_button, p, 1, 1);
    impl_->pointer(wpe_input_pointer_event_type_button, p, 1, 0);
  }
  impl_->touch = nullptr;
}

void WebView::touchesCancelled(const TouchSet& touches, Event*) {
  if (impl_ && impl_->touch && touches.count(const_cast<Touch*>(impl_->touch))) impl_->touch = nullptr;
}

bool WebView::wheel(Point point, double notchesX, double notchesY) {
  if (!impl_ || !scrollEnabled_) return false;
  // Up the wheel (y > 0) shows what is above.
  impl_->scrollBy(point, notchesX * kWheelStep, -notchesY * kWheelStep);
  return true;
}

void WebView::insertText(const std::string& text) {
  if (!impl_ || !impl_->backend) return;
  // One key press per character, its key code named by the character.
  gunichar* chars = g_utf8_to_ucs4_fast(text.c_str(), glong(text.size()), nullptr);
  for (gunichar* c = chars; c && *c; ++c) impl_->key(*c == '\n' ? WPE_KEY_Return : wpe_unicode_to_key_code(*c));
  g_free(chars);
}

void WebView::deleteBackward() {
  if (impl_) impl_->key(WPE_KEY_BackSpace);
}

void WebView::keyCommand(const std::string& key) {
  if (!impl_) return;
  if (key == "return") impl_->key(WPE_KEY_Return);
  else if (key == "escape") impl_->key(WPE_KEY_Escape);
  else if (key == "tab") impl_->key(WPE_KEY_Tab);
}

bool WebView::prewarm() {
  if (prewarmAsked() || engineStarted() || !Impl::liveViews().empty()) return false;
  prewarmAsked() = true;
  whenEngineOpen([](bool ok) {
    // Nothing when a web view started the engine meanwhile.
    if (!ok || engineStarted() || !Impl::liveViews().empty()) return;
    // A web view of the screen's size whose web process (and with it the network process)
    // starts now with a blank page; the first web view that loads takes it over.
    auto impl = std::make_unique<Impl>(nullptr);
    if (!impl->create(Screen::main().bounds().size)) return;
    impl->prewarmed = impl->blankPending = true;
    webkit_web_view_load_uri(impl->view, "about:blank");
    Impl::warm() = std::move(impl);
    log(LogLevel::Debug, "WebView: engine prewarmed");
  });
  return true;
}

bool WebView::hasPrewarmedEngine() {
  return Impl::warm() && !Impl::warm()->blankPending && Impl::warm()->blankDrawn;
}

void WebView::clearCookies(std::function<void()> completion) {
  if (!engineStarted()) {
    if (completion) dispatchMain(std::move(completion));
    return;
  }
  GLibPump::ensure();
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(sharedContext());
  // The engine reports on the GLib context, which the main run loop drives.
  auto* done = new std::function<void()>(std::move(completion));
  webkit_website_data_manager_clear(
      manager, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> block(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                      &error)) {
          log(LogLevel::Error, "WebView: the cookies could not be removed: %s",
              error && error->message ? error->message : "");
          if (error) g_error_free(error);
        }
        if (*block) (*block)();
      },
      done);
}

}  // namespace kit
