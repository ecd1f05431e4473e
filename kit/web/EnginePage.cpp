#include "kit/web/EnginePage.h"

// WPE WebKit with the fdo backend in SHM mode: the web process renders in software and hands
// each frame over as a wl_shm buffer, which is copied here, on the engine's thread, into an image
// that the view's main side draws. Everything here runs on the engine's thread (WebEngine).
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/render/Image.h"
#include "kit/web/EngineProcesses.h"
#include "kit/web/WebEngine.h"
#include "kit/web/process/LoopbackAddress.h"

namespace kit {

bool rowsShowNothing(const PictureRows& rows, size_t first, size_t last) {
  last = std::min(last, rows.size());
  uint32_t colour = kEmptyRow;
  for (size_t y = first; y < last; ++y) {
    if (rows[y] == kEmptyRow) continue;
    if (rows[y] == kMixedRow || (colour != kEmptyRow && rows[y] != colour)) return false;
    colour = rows[y];
  }
  return true;
}

bool isAttachmentDisposition(std::string_view value) {
  // The disposition type is what comes before the first ';', without the white space around it.
  value = value.substr(0, value.find(';'));
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!value.empty() && space(value.front())) value.remove_prefix(1);
  while (!value.empty() && space(value.back())) value.remove_suffix(1);
  constexpr std::string_view kAttachment = "attachment";
  return value.size() == kAttachment.size() &&
         std::equal(value.begin(), value.end(), kAttachment.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

}  // namespace

bool webViewLoadsAddress(const std::string& url) {
  const std::string u = lowerCase(url);
  return u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0 || u == "about:blank";
}

bool isPagesOwnFrame(const std::string& url) {
  const std::string u = lowerCase(url.substr(0, 16));
  return u == "about:srcdoc" || u.rfind("data:", 0) == 0;
}

bool pageMayNavigate(const std::string& document, const std::string& url) {
  return !kit_uri_is_loopback(url.c_str()) || kit_uri_is_loopback(document.c_str());
}

bool webViewShowsResponse(unsigned status, std::string_view mimeType, std::string_view disposition,
                          bool engineShows) {
  const std::string type = lowerCase(mimeType);
  return engineShows && !isAttachmentDisposition(disposition) && type != "application/pdf" &&
         type != "text/pdf" && status != 204 && status != 205;
}

bool followsLinkOrForm(int engineType) {
  const auto type = WebViewNavigationType(engineType);
  return type == WebViewNavigationType::LinkClicked || type == WebViewNavigationType::FormSubmitted ||
         type == WebViewNavigationType::FormResubmitted;
}

WebViewNavigationType navigationTypeFor(int engineType, bool byUser) {
  if (followsLinkOrForm(engineType) && !byUser) return WebViewNavigationType::Other;
  return WebViewNavigationType(std::clamp(engineType, 0, 5));
}

namespace {

constexpr double kRenderScale = kWebRenderScale;
// How long the web process has to answer when a load's time is up before it counts as hung.
constexpr double kPingLimit = 1.0;
// How long a picture waits for the main side's acknowledgement (its display tick) before the
// engine side gives it: the engine runs in real time, whatever the app's clock does.
constexpr double kAcknowledgementWait = 0.1;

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

// A navigation that stays in the document (an anchor, a history entry of the same document)
// sends the engine's view no load events; the page tells of it through this handler.
constexpr const char* kSameDocumentHandler = "kitSameDocument";
constexpr const char* kSameDocumentScript =
    "(function(){function told(){window.webkit.messageHandlers.kitSameDocument.postMessage(1);}"
    "window.addEventListener('popstate',told,true);window.addEventListener('hashchange',told,true);"
    "})();";

// A javascript: link runs in the page without a navigation that decidePolicy could refuse;
// every page therefore stops the default action of a click on such a link (in the capture
// phase, before the page's own handlers), so that only http, https and about:blank load.
constexpr const char* kRefuseScriptLinks =
    "document.addEventListener('click',function(e){"
    "var a=e.target&&e.target.closest?e.target.closest('a[href]'):null;"
    "if(a&&/^\\s*javascript:/i.test(a.getAttribute('href')))e.preventDefault();},true);";

// The view stands for a phone's web view, whose scroll indicators are not the page's: the
// engine's own scroll bars (of the page and of every scrolling box in it, which it shows on
// each scroll and fades out seconds later) are never drawn, whatever the page asks of them.
constexpr const char* kNoScrollBars =
    "::-webkit-scrollbar{display:none!important;width:0!important;height:0!important}";

// The height (and, to fit a wide page, the width) and title of the document.
constexpr const char* kMeasure =
    "(function(){var d=document.documentElement,b=document.body;"
    "return Math.max(d?d.scrollHeight:0,b?b.scrollHeight:0)+','+Math.max(d?d.scrollWidth:0,b?b.scrollWidth:0)"
    "+','+document.title;})()";

Error errorFrom(const GError* error, const std::string& url) {
  Error e{g_quark_to_string(error->domain), error->code, error->message ? error->message : "", {}};
  if (!url.empty()) e.userInfo["NSErrorFailingURLStringKey"] = url;
  return e;
}

Error webViewError(int code, const char* message, const std::string& url) {
  Error e{WebViewError::kDomain, code, message, {}};
  if (!url.empty()) e.userInfo["NSErrorFailingURLStringKey"] = url;
  return e;
}

uint32_t eventTime() { return uint32_t(int64_t(WebEngine::now() * 1000)); }

uint32_t pointSize(double points) { return uint32_t(std::max(1.0, std::round(points))); }

bool isBlank(const char* uri) { return uri && std::strcmp(uri, "about:blank") == 0; }

// Removes a GLib timeout armed on the engine's thread, if any, and forgets it.
void removeSource(guint& source) {
  if (source) g_source_remove(source);
  source = 0;
}

// A GLib timeout that calls `fire` at `at` (WebEngine::now()'s time; at once when that has
// passed, at most some eleven days from now).
guint timeoutAt(double at, GSourceFunc fire, gpointer data) {
  const double ms = std::ceil(std::max(0.0, at - WebEngine::now()) * 1000);
  return g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::min(ms, 1e9)), fire, data, nullptr);
}

// What each row of a 32-bit buffer shows. With `alpha`, a pixel whose alpha is 0 is one the
// engine has not painted; without, the alpha byte is undefined and left out.
PictureRows rowsOf(const uint8_t* data, int width, int height, int stride, bool alpha) {
  PictureRows rows(size_t(std::max(height, 0)), kMixedRow);
  const uint32_t mask = alpha ? 0xffffffffu : 0x00ffffffu;
  for (int y = 0; y < height && width > 0; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    const uint32_t first = row[0] & mask;
    int x = 1;
    while (x < width && (row[x] & mask) == first) ++x;
    if (x < width) continue;
    rows[size_t(y)] = alpha && (first >> 24) == 0 ? kEmptyRow : (first & 0x00ffffffu);
  }
  return rows;
}

// A request of the engine's for `url`, and the address it gives it: what the engine's navigation
// of the request carries (the path and query percent-encoded, an international host in ASCII).
// The engine reads a request's address as Latin-1: it is given in ASCII, each byte of the UTF-8
// of other characters percent-encoded, which it parses as the address written.
WebKitURIRequest* engineRequest(const std::string& url, std::string& address) {
  WebKitURIRequest* request =
      webkit_uri_request_new(percentEncode(url, PercentAllowed::AsciiAllowed).c_str());
  const char* uri = webkit_uri_request_get_uri(request);
  address = uri ? uri : "";
  return request;
}

WebLoad::Navigation navigationOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return WebLoad::Navigation::Reload;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return WebLoad::Navigation::BackForward;
    default:
      return WebLoad::Navigation::Other;
  }
}

// The message the app's extension of the web processes sends a view as a process takes its page,
// and with each of its documents (kit/web/process): the process's number.
constexpr const char* kProcessMessage = "kit.web-process";
// The web processes a view keeps in mind: the one showing its page and one it may be moving to.
constexpr size_t kProcessesKept = 4;

std::atomic<uint64_t>& loadsFinishedCount() {
  static std::atomic<uint64_t> count{0};
  return count;
}

}  // namespace

struct EnginePage::Impl {
  // The exportable backend's client data. The engine frees the backend (and this) when its web
  // view object is finalized, which can be after the page has closed.
  struct Sink {
    Impl* impl = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
  };
  // A navigation waiting for the delegate's answer.
  struct Decision {
    WebKitPolicyDecision* decision = nullptr;
    WebKitURIRequest* request = nullptr;  // a new window's, loaded here instead
    std::string url;
    bool mainRedirect = false;             // a redirect of the page's load under way
    bool redirect = false;                 // a redirect, of the page's load or of a frame's
    bool isAsk = false;                    // the navigation the owner asked for
    WebLoad::Begin begun;                  // what the view made of one the page or a tap began
    uint64_t epoch = 0;
  };
  struct ScriptCall {
    std::weak_ptr<EnginePage> page;
    ScriptDone done;
  };
  // The picture on its way to the main side: a later one replaces it, so that a main thread that
  // is busy for a while finds one picture, not a queue of them.
  struct PictureBox {
    std::mutex mutex;
    std::shared_ptr<Image> picture;
    std::shared_ptr<const PictureRows> rows;
    bool posted = false;
  };

  EnginePage* owner;
  std::weak_ptr<PageListener> listener;
  bool hasListener = false;
  PageSettings settings;
  Sink* sink = nullptr;
  WebKitWebView* view = nullptr;
  wpe_view_backend* backend = nullptr;
  GCancellable* cancellable = nullptr;
  bool failedToStart = false;
  bool closed = false;
  bool engineUpSaid = false;

  WebLoad load;
  uint64_t asksSeen = 0;
  // The web processes that took the view, the latest last, while they run.
  std::vector<EngineProcesses::Identity> processes;
  WebLoad::Effects applying;
  bool inApply = false;

  std::shared_ptr<PictureBox> pictures = std::make_shared<PictureBox>();
  bool acknowledgementDue = false;
  guint acknowledgementSource = 0;
  guint deadlineSource = 0;
  guint blankSource = 0;
  guint pingSource = 0;
  uint64_t pingId = 0;
  std::map<uint64_t, Decision> decisions;
  uint64_t nextDecision = 1;
  uint64_t measureId = 0;
  PageSnapshot lastSent;

  bool prewarmed = false;     // started by startBlank, with a blank page first in its history
  bool blankPending = false;  // that blank page's own events are not the owner's
  std::atomic<bool> blankDrawn{false};

  explicit Impl(EnginePage* o) : owner(o) {}

  // --- reports ---
  template <class F>
  void tell(F&& f) {
    if (!hasListener) return;
    dispatchMain([l = listener, f = std::forward<F>(f)]() mutable {
      if (auto p = l.lock()) f(*p);
    });
  }

  bool canGoBack() const {
    if (!view || !webkit_web_view_can_go_back(view)) return false;
    if (!prewarmed) return true;
    // The blank page that started a prewarmed engine is not the page's history.
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
    return webkit_back_forward_list_get_nth_item(list, -2) != nullptr;
  }

  PageSnapshot snapshot() const {
    PageSnapshot s;
    s.load = load.report(asksSeen);
    if (view) {
      const char* u = webkit_web_view_get_uri(view);
      s.url = u && !(prewarmed && blankPending) ? u : "";
      const char* t = webkit_web_view_get_title(view);
      s.title = t ? t : "";
      s.canGoBack = canGoBack();
      s.canGoForward = webkit_web_view_can_go_forward(view);
      s.progress = webkit_web_view_get_estimated_load_progress(view);
    }
    s.webProcess = processes.empty() ? 0 : int(processes.back().pid);
    return s;
  }

  // Tells the main side what changed since the last report.
  void report() {
    if (!hasListener) return;
    PageSnapshot s = snapshot();
    if (s == lastSent) return;
    lastSent = s;
    tell([s](PageListener& l) { l.pageChanged(s); });
  }

  PageSnapshot sent() {
    lastSent = snapshot();
    return lastSent;
  }

  // --- the load's effects ---
  void apply(WebLoad::Effects effects) {
    applying.insert(applying.end(), std::make_move_iterator(effects.begin()),
                    std::make_move_iterator(effects.end()));
    // An effect may make the engine report at once (ending the web process does): what that
    // reports is carried out after the effects before it.
    if (inApply) return;
    inApply = true;
    while (!applying.empty()) {
      WebLoad::Effect f = std::move(applying.front());
      applying.erase(applying.begin());
      carryOut(f);
    }
    inApply = false;
  }

  void carryOut(const WebLoad::Effect& f) {
    switch (f.kind) {
      case WebLoad::Effect::Hand:
        hand(f);
        break;
      case WebLoad::Effect::Stop:
        dropDecisions();
        if (view) webkit_web_view_stop_loading(view);
        break;
      case WebLoad::Effect::EndProcess:
        dropDecisions();
        if (view) {
          log(LogLevel::Info, "WebView: the page's web process did not answer and was ended");
          webkit_web_view_terminate_web_process(view);
        }
        break;
      case WebLoad::Effect::Measure:
        measure();
        break;
      case WebLoad::Effect::Deadline:
        armDeadline(f.at);
        break;
      case WebLoad::Effect::BlankWait:
        armBlankWait(f.at);
        break;
      case WebLoad::Effect::Started: {
        PageSnapshot s = sent();
        tell([s](PageListener& l) { l.pageStarted(s); });
        break;
      }
      case WebLoad::Effect::Finished: {
        log(LogLevel::Debug, "WebView: load finished (%s) %ld ms after it was asked",
            toString(f.end.cause), sinceAsk());
        PageSnapshot s = sent();
        tell([s, h = f.height, t = f.title, end = f.end](PageListener& l) {
          l.pageFinished(s, h, t, end);
        });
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

  long sinceAsk() const { return long(std::lround((WebEngine::now() - load.askedAt()) * 1000)); }

  void hand(const WebLoad::Effect& f) {
    if (!view) return;
    dropDecisions();
    applyUserAgent();
    switch (f.ask) {
      case WebLoad::Ask::Load:
      case WebLoad::Ask::Html: {
        // Handed as the engine's own request, whose address its navigation carries: the ask is
        // known by it however the owner wrote the address.
        std::string address;
        WebKitURIRequest* request = engineRequest(f.page.url, address);
        load.handed(address);
        if (f.ask == WebLoad::Ask::Load)
          webkit_web_view_load_request(view, request);
        else
          webkit_web_view_load_html(view, f.page.html.c_str(), address.c_str());
        g_object_unref(request);
        break;
      }
      case WebLoad::Ask::Reload:
        webkit_web_view_reload(view);
        break;
      case WebLoad::Ask::Back:
        webkit_web_view_go_back(view);
        break;
      case WebLoad::Ask::Forward:
        webkit_web_view_go_forward(view);
        break;
    }
  }

  // An owner's ask: the engine's view is made for the first one.
  void take(uint64_t seq, WebLoad::Ask ask, const WebLoad::Limits& limits, WebLoad::Page page = {}) {
    asksSeen = seq;
    const double now = WebEngine::now();
    load.setLimits(limits);
    apply(load.ask(ask, now, std::move(page)));
    if (!engineUpSaid) {
      if (ensureView()) {
        engineUpSaid = true;
        apply(load.engineUp(now));
      } else {
        apply(load.engineFailed(webViewError(WebViewError::kErrorNoEngine, "no web engine", "")));
      }
    }
    report();
  }

  void startHeard() {
    if (closed) return;
    apply(load.startHeard());
  }

  void measure() {
    const uint64_t id = ++measureId;
    run(kMeasure, [this, id, page = owner->weak_from_this()](const std::string& result,
                                                            const std::optional<Error>&) {
      auto alive = page.lock();
      if (!alive || closed || id != measureId) return;
      double height = 0, width = 0, measured = -1;
      int titleAt = 0;
      std::string title;
      if (view && std::sscanf(result.c_str(), "%lf,%lf,%n", &height, &width, &titleAt) == 2 && titleAt > 0) {
        title = result.substr(size_t(titleAt));
        const double zoom = webkit_web_view_get_zoom_level(view);
        measured = height * zoom;
        if (settings.scalesPageToFit && width > 0 && settings.width > 0 &&
            width * zoom > settings.width + 0.5) {
          const double fit = settings.width / width;
          webkit_web_view_set_zoom_level(view, fit);
          measured = height * fit;
        }
      }
      apply(load.measured(WebEngine::now(), measured, title));
      report();
    });
  }

  // --- time ---
  static gboolean deadlineCame(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->deadlineSource = 0;
    self->askProcess();
    return G_SOURCE_REMOVE;
  }
  void armDeadline(double at) {
    removeSource(deadlineSource);
    endPing();
    if (at == WebLoad::kNever) return;
    deadlineSource = timeoutAt(at, deadlineCame, this);
  }
  // The time is up: whether the web process still answers decides between stopping the load
  // and ending the process (a script that never returns holds the process, and a retry would
  // wait behind it).
  void askProcess() {
    if (!view || !load.isLoading()) return;
    if (!webkit_web_view_get_is_web_process_responsive(view)) {
      timeUp(false);
      return;
    }
    const uint64_t id = ++pingId;
    pingSource = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(kPingLimit * 1000), pingUnanswered, this, nullptr);
    run("0", [this, id, page = owner->weak_from_this()](const std::string&, const std::optional<Error>&) {
      auto alive = page.lock();
      if (!alive || closed || id != pingId) return;
      endPing();
      timeUp(true);
    });
  }
  static gboolean pingUnanswered(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->pingSource = 0;
    ++self->pingId;
    self->timeUp(false);
    return G_SOURCE_REMOVE;
  }
  void endPing() {
    ++pingId;
    removeSource(pingSource);
  }
  void timeUp(bool processAnswers) {
    apply(load.deadline(WebEngine::now(), processAnswers));
    report();
  }

  static gboolean blankWaitOver(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->blankSource = 0;
    self->apply(self->load.blankPageWaitOver(WebEngine::now()));
    self->report();
    return G_SOURCE_REMOVE;
  }
  void armBlankWait(double at) {
    removeSource(blankSource);
    blankSource = timeoutAt(at, blankWaitOver, this);
  }

  // --- the engine's view ---
  bool ensureView() {
    if (view) return true;
    if (failedToStart || closed) return false;
    if (WebEngine::state() != WebEngine::State::Open || !WebEngine::context()) {
      failedToStart = true;
      log(LogLevel::Error, "WebView: the web engine did not start");
      return false;
    }
    cancellable = g_cancellable_new();
    sink = new Sink;
    sink->impl = this;
    static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, exportShmBuffer, nullptr, nullptr};
    sink->exportable = wpe_view_backend_exportable_fdo_create(&client, sink, pointSize(settings.width),
                                                              pointSize(settings.height));
    backend = wpe_view_backend_exportable_fdo_get_view_backend(sink->exportable);
    WebKitWebViewBackend* vb = webkit_web_view_backend_new(
        backend,
        [](gpointer data) {
          auto* s = static_cast<Sink*>(data);
          // Called as the engine's view goes, which leaves itself the view backend's client. A
          // backend that two web processes have drawn into (one ended or was being replaced
          // while the next drew) tells its client, as it is destroyed, that the frame still to
          // be acknowledged was displayed: that would call into the view that is gone.
          wpe_view_backend* viewBackend = wpe_view_backend_exportable_fdo_get_view_backend(s->exportable);
          wpe_view_backend_set_backend_client(viewBackend, nullptr, nullptr);
          wpe_view_backend_set_input_client(viewBackend, nullptr, nullptr);
          wpe_view_backend_exportable_fdo_destroy(s->exportable);
          if (s->impl) s->impl->backend = nullptr;
          delete s;
        },
        sink);
    view = webkit_web_view_new_with_context(vb, WebEngine::context());
    // Back and forward load their page again (from the HTTP cache where it may): the engine's
    // back/forward cache, which thaws a frozen copy of the page instead, now and then never
    // finishes that on a busy machine (the load starts and nothing follows, no request is sent,
    // until the load's time limit), about one back in two hundred with every core busy.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);
    wpe_view_backend_dispatch_set_device_scale_factor(backend, float(kRenderScale));
    wpe_view_backend_add_activity_state(
        backend, wpe_view_activity_state_visible | wpe_view_activity_state_focused | wpe_view_activity_state_in_window);
    applySettings();
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    addScript(content, kRefuseScriptLinks, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    addScript(content, kSameDocumentScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    addScript(content, kContentSizeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        kNoScrollBars, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(loadFailed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(processTerminated), this);
    g_signal_connect(view, "user-message-received", G_CALLBACK(userMessage), this);
    for (const char* handler : {kContentSizeHandler, kSameDocumentHandler}) {
      webkit_user_content_manager_register_script_message_handler(content, handler);
      g_signal_connect(content, (std::string("script-message-received::") + handler).c_str(),
                       handler == kContentSizeHandler ? G_CALLBACK(contentSizeMessage)
                                                      : G_CALLBACK(sameDocumentMessage),
                       this);
    }
    return true;
  }

  static void addScript(WebKitUserContentManager* content, const char* source,
                        WebKitUserContentInjectedFrames frames, WebKitUserScriptInjectionTime time) {
    WebKitUserScript* script = webkit_user_script_new(source, frames, time, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  void applyUserAgent() {
    if (!view) return;
    // The registered default may be worked out here, on the engine's thread, the first time.
    WebKitSettings* s = webkit_web_view_get_settings(view);
    auto agent = UserDefaults::standard().stringForKey(kWebUserAgentDefaultsKey);
    if (agent && !agent->empty() && *agent != webkit_settings_get_user_agent(s))
      webkit_settings_set_user_agent(s, agent->c_str());
  }

  void applySettings() {
    if (!view) return;
    webkit_settings_set_media_playback_allows_inline(webkit_web_view_get_settings(view),
                                                    settings.allowsInlineMediaPlayback);
  }

  void configure(const PageSettings& s) {
    const bool resized = s.width != settings.width || s.height != settings.height;
    settings = s;
    if (backend && resized)
      wpe_view_backend_dispatch_set_size(backend, pointSize(s.width), pointSize(s.height));
    applySettings();
  }

  void close() {
    closed = true;
    hasListener = false;
    for (guint* source : {&deadlineSource, &blankSource, &pingSource, &acknowledgementSource})
      removeSource(*source);
    dropDecisions();
    if (cancellable) {
      g_cancellable_cancel(cancellable);
      g_object_unref(cancellable);
      cancellable = nullptr;
    }
    if (view) {
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
      g_signal_handlers_disconnect_by_data(view, this);
      sink->impl = nullptr;
      g_object_unref(view);  // frees the backend and the sink once nothing else holds the view
      view = nullptr;
      backend = nullptr;
    }
  }

  // --- frames ---
  static void exportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
    auto* s = static_cast<Sink*>(data);
    if (s->impl) s->impl->takeFrame(buffer);
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(s->exportable, buffer);
  }

  void takeFrame(wpe_fdo_shm_exported_buffer* buffer) {
    if (!hasListener) {
      // The prewarmed engine's blank page: nothing to show, but the web process draws its next
      // frame only once this one is acknowledged, so it is, or the page of the web view that
      // takes the engine over would never come.
      blankDrawn = true;
      pictureShown();
      return;
    }
    wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
    wl_shm_buffer_begin_access(shm);
    const int w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm);
    const int stride = wl_shm_buffer_get_stride(shm);
    const auto* src = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
    const bool opaque = wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_XRGB8888;
    auto rows = std::make_shared<const PictureRows>(rowsOf(src, w, h, stride, !opaque));
    const bool blank = rowsShowNothing(*rows, 0, rows->size());
    // A buffer without alpha is an opaque page: one copy either way.
    std::shared_ptr<Image> picture = opaque ? Image::fromOpaquePixels(w, h, src, stride, kRenderScale)
                                            : Image::fromPixels(w, h, src, stride, kRenderScale);
    wl_shm_buffer_end_access(shm);
    const bool awaited = load.isAwaitingPicture();
    apply(load.picture(blank, WebEngine::now()));
    if (awaited && !load.isAwaitingPicture())
      log(LogLevel::Debug, "WebView: first picture %ld ms after the load was asked", sinceAsk());
    {
      std::lock_guard lock(pictures->mutex);
      pictures->picture = std::move(picture);
      pictures->rows = std::move(rows);
      if (!pictures->posted) {
        pictures->posted = true;
        tell([box = pictures](PageListener& l) {
          std::shared_ptr<Image> latest;
          std::shared_ptr<const PictureRows> latestRows;
          {
            std::lock_guard held(box->mutex);
            latest = std::move(box->picture);
            latestRows = std::move(box->rows);
            box->posted = false;
          }
          if (latest) l.pagePicture(std::move(latest), std::move(latestRows));
        });
      }
    }
    // What the picture changed of the load (the spinner) follows the picture.
    report();
    acknowledgementDue = true;
    if (!acknowledgementSource)
      acknowledgementSource = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(kAcknowledgementWait * 1000),
                                                 acknowledgeLate, this, nullptr);
  }

  static gboolean acknowledgeLate(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->acknowledgementSource = 0;
    self->pictureShown();
    return G_SOURCE_REMOVE;
  }

  void pictureShown() {
    if (!hasListener) {
      if (backend && sink) wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink->exportable);
      return;
    }
    if (!std::exchange(acknowledgementDue, false)) return;
    removeSource(acknowledgementSource);
    if (backend && sink) wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink->exportable);
  }

  // --- decisions ---
  void dropDecisions() {
    for (auto& [id, d] : decisions) {
      webkit_policy_decision_ignore(d.decision);
      g_object_unref(d.decision);
      if (d.request) g_object_unref(d.request);
    }
    decisions.clear();
  }

  // A web view shows pages and downloads nothing (the engine's own answer downloads an
  // attachment): a response of any frame that it does not show (webViewShowsResponse) is ignored.
  // The page it came from stays; a load that has shown no page yet fails (loadFailed).
  static gboolean decideResponse(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    const char* type = webkit_uri_response_get_mime_type(response);
    const unsigned status = webkit_uri_response_get_status_code(response);
    if (webViewShowsResponse(status, type ? type : "", disposition ? disposition : "",
                             webkit_response_policy_decision_is_mime_type_supported(decision))) {
      webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
      return TRUE;
    }
    log(LogLevel::Info, "WebView: ignored a response that is no page to show (status %u, %s%s)", status,
        type ? type : "no type", disposition ? ", with a Content-Disposition" : "");
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
  }

  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* self = static_cast<Impl*>(data);
    if (!self->hasListener) return FALSE;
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
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // A frame made of the page's own text: drawn (a new window's address is loaded as a page).
    if (!newWindow && isPagesOwnFrame(r.url)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    const bool redirect = webkit_navigation_action_is_redirect(action);
    // A redirect before the main frame's load in flight has committed is that load's (the new
    // document, and with it any frame of its own, comes only with the commit).
    const bool mainRedirect = redirect && self->load.mayRedirectMainLoad();
    const WebKitNavigationType navigation = webkit_navigation_action_get_navigation_type(action);
    const bool isAsk = !redirect && self->load.isAskedNavigation(navigationOf(navigation), r.url);
    // Whether the page or a tap began it (the owner's ask is neither). Only a link or a form is a
    // tap's: a script's navigation while the page handles the tap (of a frame, of the address's
    // fragment) leaves the tap to the link.
    const bool gesture = webkit_navigation_action_is_user_gesture(action) && followsLinkOrForm(int(navigation));
    const WebLoad::Begin begun =
        isAsk ? WebLoad::Begin{} : self->load.mayPageBegin(gesture, redirect, WebEngine::now());
    // Redirects to an address of the machine are judged by the web process, which knows where
    // they come from (kit/web/process).
    const char* refusal = !webViewLoadsAddress(r.url) ? "of another scheme than http, https or about:blank"
                          : !isAsk && !redirect && !pageMayNavigate(self->load.documentAddress(), r.url)
                              ? "from a page outside the machine to an address of it"
                              : nullptr;
    if (refusal) {
      log(LogLevel::Info, "WebView: refused a navigation %s", refusal);
      webkit_policy_decision_ignore(decision);
      if (mainRedirect)
        self->apply(self->load.redirectRefused(webViewError(WebViewError::kErrorUnsupportedScheme, "unsupported URL", r.url)));
      else if (!redirect)
        self->load.refused(begun);
      self->report();
      return TRUE;
    }
    if (!begun.allowed) {
      // A page that keeps loading pages by itself (a script, a refresh) is held where it is.
      if (begun.held) log(LogLevel::Info, "WebView: a page that kept navigating by itself was held");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    Decision d;
    d.decision = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    if (newWindow) d.request = WEBKIT_URI_REQUEST(g_object_ref(request));
    d.url = r.url;
    d.mainRedirect = mainRedirect;
    d.redirect = redirect;
    d.isAsk = isAsk;
    d.begun = begun;
    d.epoch = self->load.generation();
    // The web process asks about the navigation asked for: the engine has begun the load.
    if (d.isAsk) self->apply(self->load.taken(WebEngine::now()));
    const uint64_t id = self->nextDecision++;
    self->decisions.emplace(id, d);
    log(LogLevel::Debug, "WebView: navigation %llu asked (type %d%s%s%s)", static_cast<unsigned long long>(id),
        int(navigation), d.isAsk ? ", the ask's" : "", redirect ? ", a redirect" : "", begun.byUser ? ", the user's" : "");
    r.byUser = begun.byUser;
    // The delegate answers on the main thread; the engine waits for it (the decision is kept).
    const WebViewNavigationType kind = navigationTypeFor(int(navigation), begun.byUser);
    PageSnapshot s = self->sent();
    self->tell([s, id, r, kind](PageListener& l) { l.pageAsks(s, id, r, kind); });
    return TRUE;
  }

  void decide(uint64_t id, bool allowed) {
    auto it = decisions.find(id);
    if (it == decisions.end()) {
      log(LogLevel::Debug, "WebView: navigation %llu decided after it was dropped", static_cast<unsigned long long>(id));
      return;  // dropped meanwhile (a stop, the next ask)
    }
    Decision d = it->second;
    decisions.erase(it);
    const bool current = d.epoch == load.generation();
    log(LogLevel::Debug, "WebView: navigation %llu %s%s", static_cast<unsigned long long>(id),
        allowed ? "allowed" : "refused", current ? "" : " (a load started since it was asked)");
    if (!allowed) {
      webkit_policy_decision_ignore(d.decision);
      if (current && d.mainRedirect) {
        apply(load.redirectRefused(webViewError(WebViewError::kErrorRedirectRefused, "redirect refused", d.url)));
      } else if (current && d.isAsk) {
        apply(load.askRefused());
      } else if (!d.isAsk && !d.redirect) {
        load.refused(d.begun);
      }
    } else if (d.request) {
      // No second window: the page opens here.
      webkit_policy_decision_ignore(d.decision);
      if (view) webkit_web_view_load_request(view, d.request);
    } else {
      webkit_policy_decision_use(d.decision);
      if (current && d.isAsk) load.allowed();
    }
    g_object_unref(d.decision);
    if (d.request) g_object_unref(d.request);
    report();
  }

  // --- load signals ---
  static void loadChanged(WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->blankPending) {
      if (isBlank(webkit_web_view_get_uri(v))) {
        if (event == WEBKIT_LOAD_FINISHED) self->blankPending = false;
        return;
      }
      self->blankPending = false;  // a load of the owner's took over
    }
    if (!self->hasListener) return;
    log(LogLevel::Debug, "WebView: load event %d %ld ms after the load was asked", int(event), self->sinceAsk());
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        self->apply(self->load.started(WebEngine::now()));
        break;
      case WEBKIT_LOAD_REDIRECTED:
        self->apply(self->load.redirected());
        break;
      case WEBKIT_LOAD_COMMITTED: {
        const char* uri = webkit_web_view_get_uri(v);
        self->apply(self->load.committed(uri ? uri : ""));
        break;
      }
      case WEBKIT_LOAD_FINISHED:
        loadsFinishedCount().fetch_add(1);
        self->apply(self->load.finished());
        break;
    }
    self->report();
  }

  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->blankPending && isBlank(uri)) {
      self->blankPending = false;  // cut short by the owner's first load
      return TRUE;
    }
    if (!self->hasListener) return TRUE;
    log(LogLevel::Debug, "WebView: load failed (%s %d)", g_quark_to_string(error->domain), error->code);
    WebLoad::Failure failure = WebLoad::Failure::Error;
    Error e = errorFrom(error, uri ? uri : "");
    if (uri && !webViewLoadsAddress(uri)) {
      // The engine refused a redirect to another scheme itself (a local file, say): a failure
      // of the load, not the cancellation it reports.
      e = webViewError(WebViewError::kErrorUnsupportedScheme, "unsupported URL", uri);
    } else if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      // What came is no page (decideResponse): the page shown stays; with none shown (the
      // view's first page, or its page's process gone), the load fails with this error.
      e = webViewError(WebViewError::kErrorNotAPage, "The address answered with no page to show.", uri ? uri : "");
      failure = WebLoad::Failure::Interrupted;
    } else if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
      failure = WebLoad::Failure::Cancelled;
    }
    self->apply(self->load.failed(e, failure));
    self->report();
    return TRUE;  // no error page: the delegate decides what to show
  }

  static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    // The app's exit ends the engine's processes itself: only an end while it runs is news.
    log(workersEnding() ? LogLevel::Debug : LogLevel::Warn, "WebView: the web process ended (reason %d)",
        int(reason));
    auto* self = static_cast<Impl*>(data);
    if (!self->hasListener) return;
    // A page that took more memory than a page may (its process ended by the engine, or by the
    // watch of the engine's processes) fails as too large; any other end as ended. The watch
    // tells which processes it ended; those of this view that no longer run are forgotten.
    bool tooLarge = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
    for (const EngineProcesses::Identity& process : self->processes)
      tooLarge = tooLarge || EngineProcesses::wasEndedForMemory(process);
    std::erase_if(self->processes, [](const EngineProcesses::Identity& process) {
      return !EngineProcesses::isRunning(process);
    });
    const std::string url = self->snapshot().url;
    const Error e = tooLarge ? webViewError(WebViewError::kErrorPageTooLarge,
                                            "The page needs more memory than a page may take.", url)
                             : webViewError(WebViewError::kErrorPageEnded, "The page's process ended.", url);
    self->apply(self->load.webProcessEnded(e, reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API));
    self->report();
  }

  // The page's own report of its document height (CSS pixels of the current zoom).
  static void contentSizeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->hasListener || !self->view) return;
    // The report comes from a script that runs once the document is parsed whole.
    self->apply(self->load.documentParsed());
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_number(value)) return;
    const double height = jsc_value_to_double(value);
    // Finishing a load measures the page (and may zoom it to fit) before the delegate hears of
    // it; that measure reports for itself.
    if (self->load.isMeasuring() || !(height >= 0)) return;
    const double points = height * webkit_web_view_get_zoom_level(self->view);
    self->tell([points](PageListener& l) { l.pageHeight(points); });
  }

  // The app's extension in the web process tells each view the process that takes it.
  static gboolean userMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* name = webkit_user_message_get_name(message);
    if (!name || std::strcmp(name, kProcessMessage) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT32)) return TRUE;
    // Only a child of this process named as a web process is one (a number from elsewhere, as
    // a sandboxed process would see its own, is none of the app's).
    const auto process = EngineProcesses::identify(pid_t(g_variant_get_uint32(parameters)));
    if (!process || (!self->processes.empty() && self->processes.back() == *process)) return TRUE;
    std::erase(self->processes, *process);
    self->processes.push_back(*process);
    if (self->processes.size() > kProcessesKept) self->processes.erase(self->processes.begin());
    log(LogLevel::Debug, "WebView: the page's web process is %d", int(process->pid));
    self->report();
    return TRUE;
  }

  static void sameDocumentMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->hasListener) return;
    self->apply(self->load.sameDocument());
    self->report();
  }

  // --- scripts ---
  void run(const std::string& script, ScriptDone done) {
    if (!ensureView()) {
      if (done) done("", webViewError(1, "no web engine", ""));
      return;
    }
    auto* call = new ScriptCall{owner->weak_from_this(), std::move(done)};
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
    auto page = call->page.lock();
    if (!page || page->impl_->closed || !call->done) return;
    call->done(text, failure);
  }

  // --- input ---
  void pointer(wpe_input_pointer_event_type type, double x, double y, uint32_t button, uint32_t state) {
    if (!backend) return;
    wpe_input_pointer_event e{type,
                              eventTime(),
                              int(std::lround(x * kRenderScale)),
                              int(std::lround(y * kRenderScale)),
                              button,
                              state,
                              state ? uint32_t(wpe_input_pointer_modifier_button1) : 0u};
    wpe_view_backend_dispatch_pointer_event(backend, &e);
  }

  void scroll(double x, double y, double dx, double dy) {
    if (!backend || (dx == 0 && dy == 0)) return;
    wpe_input_axis_2d_event e{};
    e.base.type = wpe_input_axis_event_type(wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth);
    e.base.time = eventTime();
    e.base.x = int(std::lround(x * kRenderScale));
    e.base.y = int(std::lround(y * kRenderScale));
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

EnginePage::EnginePage() : impl_(std::make_unique<Impl>(this)) {}

// What the engine held is let go by close(), on the engine's thread; the last holder of the page
// may be the main side, after that.
EnginePage::~EnginePage() = default;

void EnginePage::attach(std::weak_ptr<PageListener> listener, const PageSettings& settings) {
  impl_->listener = std::move(listener);
  impl_->hasListener = !impl_->closed;
  impl_->lastSent = {};
  impl_->configure(settings);
  impl_->report();
}

void EnginePage::configure(const PageSettings& settings) { impl_->configure(settings); }

void EnginePage::load(uint64_t seq, const std::string& url, const WebLoad::Limits& limits) {
  impl_->take(seq, WebLoad::Ask::Load, limits, {url, {}});
}

void EnginePage::loadHTML(uint64_t seq, const std::string& html, const std::string& baseURL,
                          const WebLoad::Limits& limits) {
  impl_->take(seq, WebLoad::Ask::Html, limits, {baseURL, html});
}

void EnginePage::ask(uint64_t seq, WebLoad::Ask ask, const WebLoad::Limits& limits) {
  Impl& p = *impl_;
  const bool possible = ask == WebLoad::Ask::Reload ||
                        (ask == WebLoad::Ask::Back && p.canGoBack()) ||
                        (ask == WebLoad::Ask::Forward && p.view && webkit_web_view_can_go_forward(p.view));
  if (!possible) {
    p.asksSeen = seq;
    p.report();
    return;
  }
  p.take(seq, ask, limits);
}

void EnginePage::stop(uint64_t seq) {
  impl_->asksSeen = seq;
  impl_->apply(impl_->load.stop());
  impl_->report();
}

void EnginePage::decide(uint64_t decision, bool allowed) { impl_->decide(decision, allowed); }

void EnginePage::pictureShown() { impl_->pictureShown(); }

void EnginePage::startHeard() { impl_->startHeard(); }

uint64_t EnginePage::loadsFinished() { return loadsFinishedCount().load(); }

void EnginePage::run(const std::string& script, ScriptDone done) { impl_->run(script, std::move(done)); }

void EnginePage::pointer(PointerEvent type, double x, double y, uint32_t button, uint32_t state) {
  // A press is the user's: the navigation the engine says it began is the user's.
  if (type == PointerEvent::Button && state) impl_->load.userInput(WebEngine::now());
  impl_->pointer(type == PointerEvent::Motion ? wpe_input_pointer_event_type_motion
                                              : wpe_input_pointer_event_type_button,
                 x, y, button, state);
}

void EnginePage::scroll(double x, double y, double dx, double dy) { impl_->scroll(x, y, dx, dy); }

void EnginePage::key(const std::string& name) {
  impl_->load.userInput(WebEngine::now());
  if (name == "return") impl_->key(WPE_KEY_Return);
  else if (name == "escape") impl_->key(WPE_KEY_Escape);
  else if (name == "tab") impl_->key(WPE_KEY_Tab);
  else if (name == "backspace") impl_->key(WPE_KEY_BackSpace);
}

void EnginePage::text(const std::string& text) {
  if (!impl_->backend) return;
  impl_->load.userInput(WebEngine::now());
  // One key press per character, its key code named by the character.
  gunichar* chars = g_utf8_to_ucs4_fast(text.c_str(), glong(text.size()), nullptr);
  for (gunichar* c = chars; c && *c; ++c) impl_->key(*c == '\n' ? WPE_KEY_Return : wpe_unicode_to_key_code(*c));
  g_free(chars);
}

void EnginePage::close() { impl_->close(); }

void EnginePage::startBlank(const PageSettings& settings) {
  Impl& p = *impl_;
  p.settings = settings;
  if (!p.ensureView()) return;
  p.prewarmed = p.blankPending = true;
  webkit_web_view_load_uri(p.view, "about:blank");
  log(LogLevel::Debug, "WebView: engine prewarmed");
}

bool EnginePage::isBlankDrawn() const { return impl_->blankDrawn.load(); }

}  // namespace kit
