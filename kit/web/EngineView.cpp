#include "kit/web/EngineView.h"

// WPE WebKit with the fdo backend in SHM mode: the web process renders in software and hands each
// frame over as a wl_shm buffer, which the client reads here, on the engine's thread.
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/web/WebEngine.h"
#include "kit/web/WebTypes.h"

namespace kit {

namespace {

// The script world of the app's own, where the view's measures and reports run: the page's scripts
// can neither reach its message handlers nor redefine what they read (the prototypes, Math).
constexpr const char* kAppWorld = "kit";

// The page reports its document height through this message handler (in the app's world) whenever
// it changes: a resize observer on the document's root and body, set up once the document is
// parsed, and once more when everything (pictures included) has loaded. A document of the network
// that shows nothing at all (the empty page the engine makes of an answer with no body) reports
// nothing: it is no page (EnginePage's measure says so), and the page shown before comes back.
constexpr const char* kContentSizeHandler = "kitContentSize";
constexpr const char* kContentSizeScript =
    "(function(){if(window.__kitContentSize)return;window.__kitContentSize=1;var last=-1;"
    "function report(){var d=document.documentElement,b=document.body,e=document.head;"
    "if(/^https?:$/.test(location.protocol)&&d&&b&&e&&!d.attributes.length&&!e.attributes.length&&"
    "!b.attributes.length&&!e.firstElementChild&&!b.firstElementChild&&!String(b.textContent).trim())return;"
    "var h=Math.max(d?d.scrollHeight:0,b?b.scrollHeight:0);"
    "if(h!==last){last=h;window.webkit.messageHandlers.kitContentSize.postMessage(h);}}"
    "if(window.ResizeObserver){var o=new ResizeObserver(report);"
    "if(document.documentElement)o.observe(document.documentElement);"
    "if(document.body)o.observe(document.body);}"
    "window.addEventListener('load',report);report();})();";

// The band of the document the engine's view shows, when the view is shorter than its document
// (EnginePage, WebBand): the viewport is scrolled to it (or, on a page that scrolls its body
// instead, the body), and held there while the band is pinned, whatever the page's own scripts
// scroll. The state of the band in a document (where it is held, and when it last moved), made by
// the guard below as the document starts, or by the first move.
//
// A page's own scroll is undone as its scroll event comes, at the next rendering update: until
// then its document is elsewhere than the band drawn, and so is a tap placed on the band. The
// guard, in the capture phase at the window before any of the page's own handlers, refuses each
// press and what follows it (its release, its click) that came while the document was not at its
// band, or that was placed before the band last moved (the event's time, given by the view as it
// placed it, is earlier than the move): nothing of the page sees them, the document is put back,
// and the view hears "refused" through the band's handler to give the tap again. A document that
// cannot be at its band (it has shrunk since) is drawn where it is: a press there is taken.
constexpr const char* kBandHandler = "kitBand";
constexpr const char* kBandState =
    "function(w){var b=w.__kitBand;if(b)return b;b=w.__kitBand={y:0,on:false,moved:-1};"
    "b.body=function(){var e=document.body;return e&&e!==document.scrollingElement&&"
    "e.scrollHeight>e.clientHeight+1?e:null;};"
    "b.at=function(){var e=b.body();return w.scrollY+(e?e.scrollTop:0);};"
    "function to(t,o){try{t.scrollTo({left:0,top:o,behavior:'instant'});}catch(x){t.scrollTo(0,o);}}"
    "b.go=function(t){to(w,t);var e=b.body();if(e)to(e,Math.max(0,t-w.scrollY));};"
    "w.addEventListener('scroll',function(){if(b.on&&b.at()!==b.y)b.go(b.y);},true);"
    "var p={down:false,refused:false};"
    "function guard(e){if(!e.isTrusted)return;var down=e.type==='pointerdown'||e.type==='mousedown';"
    "if(down&&!(p.down&&e.type==='mousedown'))p.refused=false;p.down=e.type==='pointerdown';"
    "if(!p.refused){if(!b.on)return;"
    "var late=b.moved>=0&&e.timeStamp<b.moved&&b.moved-e.timeStamp<1000;"
    "var off=Math.abs(b.at()-b.y)>=1;if(off){b.go(b.y);off=Math.abs(b.at()-b.y)<1;}"
    "if(!late&&!off)return;p.refused=true;"
    "try{w.webkit.messageHandlers.kitBand.postMessage('refused');}catch(x){}}"
    "e.preventDefault();e.stopImmediatePropagation();}"
    "['pointerdown','mousedown','pointerup','mouseup','click','auxclick','dblclick','contextmenu']"
    ".forEach(function(t){w.addEventListener(t,guard,true);});"
    // The marker of the move (EngineView::moveBand): an element of its own name, last in the
    // document's root, its cells in a closed shadow root; placed by the user style sheet below,
    // which the page's styles do not override, and put back when the page takes it away or
    // gives it attributes.
    "b.mark=function(c,s){b.mc=c;b.ms=s;if(!c){if(b.m&&b.m.h.parentNode)b.m.h.parentNode.removeChild(b.m.h);return;}"
    "if(!b.m){var h=document.createElement('kit-band-mark'),r=h.attachShadow({mode:'closed'}),m=b.m={h:h,r:r,c:[]};"
    "m.o=new MutationObserver(function(){if(b.mc&&(h.parentNode!==document.documentElement||h.attributes.length))"
    "b.place();});m.o.observe(document,{childList:true});m.o.observe(h,{attributes:true});}"
    // As many cells as the colours given (WebBand::kMarkCells).
    "while(b.m.c.length<c.length)b.m.c.push(b.m.r.appendChild(document.createElement('i')));"
    "if(b.m.h.nextSibling)b.m.h.remove();b.place();};"
    "b.place=function(){var m=b.m,d=document.documentElement;if(!d)return;"
    "if(m.d!==d){m.d=d;m.o.observe(d,{childList:true});}"
    "while(m.h.attributes.length)m.h.removeAttribute(m.h.attributes[0].name);"
    "if(m.h.parentNode!==d)d.appendChild(m.h);"
    "for(var i=0;i<m.c.length;i++)m.c[i].setAttribute('style','all:initial;display:block;width:'+b.ms+'px;height:'+b.ms+"
    "'px;background-color:'+b.mc[i]);};"
    "return b;}";
// Moves the band: asked to answer (`tell`), it says where the band is, "<id>,<top in CSS pixels>,
// <the page's background as 0xRRGGBB, -1 when it has none>": with a marker (`c`, the colours of
// its cells, `s` their size), at once, the marker being drawn in the same frame as the scroll;
// without, as the second rendering update from the scroll begins: the first, which drew the band,
// has been handed to the compositor by then.
std::string bandScript() {
  return std::string("(function(id,y,on,tell,c,s){var w=window,b=(") + kBandState +
         ")(w),was=b.y;"
         "function colour(e){if(!e)return -1;var m=/(\\d+)\\D+(\\d+)\\D+(\\d+)(?:\\D+([\\d.]+))?/"
         ".exec(getComputedStyle(e).backgroundColor);if(!m||m[4]==='0')return -1;"
         "return m[1]*65536+m[2]*256+m[3]*1;}"
         "function say(){var c=colour(document.documentElement);if(c<0)c=colour(document.body);"
         "w.webkit.messageHandlers.kitBand.postMessage(id+','+b.y+','+c);}"
         "b.on=on;b.go(y);b.y=b.at();if(b.y!==was)b.moved=performance.now();b.mark(c,s);if(!tell)return 1;"
         "if(c)say();else requestAnimationFrame(function(){requestAnimationFrame(say);});return 1;})";
}
// Where the marker stands: over all the page draws, at the left of the view's bottom (last of the
// root's children as each move marks it, at the highest z-index).
constexpr const char* kBandMarkStyle =
    "kit-band-mark{all:initial!important;display:flex!important;position:fixed!important;left:0!important;"
    "bottom:0!important;z-index:2147483647!important;pointer-events:none!important;"
    "visibility:visible!important;opacity:1!important;transform:none!important;filter:none!important;"
    "clip-path:none!important;mix-blend-mode:normal!important;transition:none!important;"
    "animation:none!important;content-visibility:visible!important}"
    // (What the root itself draws after its children comes under it.)
    "html::before,html::after{z-index:auto!important}";
// The guard in place as the document starts, before any script of the page's.
std::string bandGuardScript() { return std::string("(") + kBandState + ")(window);"; }

// A navigation that stays in the document (an anchor, a history entry of the same document)
// sends the engine's view no load events; the page tells of it through this handler.
constexpr const char* kSameDocumentHandler = "kitSameDocument";
constexpr const char* kSameDocumentScript =
    "(function(){function told(){window.webkit.messageHandlers.kitSameDocument.postMessage(1);}"
    "window.addEventListener('popstate',told,true);window.addEventListener('hashchange',told,true);"
    "})();";

// A link of a file: or data: address that the user taps, to be opened as the page, is one the
// engine refuses without asking (a page of the web opens no file of the machine, nor a page
// made of an address's own text): the page stops its default action itself (in the capture
// phase, ahead of the page's own handlers) and tells, through this handler of the app's script
// world, so that the tap that led nowhere is said. Only a click of the user's counts (a
// script's click is not trusted); a link into a named frame is the frame's.
constexpr const char* kRefusedLinkHandler = "kitLinkRefused";
constexpr const char* kRefusedLinkScript =
    "(function(){if(window.__kitLinks)return;window.__kitLinks=1;"
    "window.addEventListener('click',function(e){"
    "if(!e.isTrusted||e.button!==0)return;var t=e.target;"
    "var a=t&&t.closest?t.closest('a[href],area[href]'):null;if(!a)return;"
    "var g=String(a.getAttribute('target')||'').toLowerCase();"
    "if(g&&g!=='_self'&&g!=='_top'&&g!=='_parent'&&g!=='_blank')return;"
    "var p=String(a.protocol||'').toLowerCase();if(p!=='file:'&&p!=='data:')return;"
    "e.preventDefault();"
    "window.webkit.messageHandlers.kitLinkRefused.postMessage(String(a.href).slice(0,2048));},true);})();";

// The engine does not say whose a navigation it asks about is, the page's main frame's or a
// frame's. A frame that a document of the page makes, or whose address it sets, navigates at once,
// the engine's question sent before the script that did it goes on: the document then says so
// through this handler of the app's script world (a mutation observer, which runs before the web
// process takes its next message), so that the view hears it right after the question. Only web
// addresses are told (the view draws frames of the page's own text without asking), and not of a
// frame that loads only once it comes near the view (its navigation is not asked then).
constexpr const char* kFrameNavigationHandler = "kitFrameNavigation";
constexpr const char* kFrameNavigationScript =
    "(function(){if(window.__kitFrameWatch)return;window.__kitFrameWatch=1;"
    "function told(e){var u=String(e.src||'');if(!/^https?:/i.test(u))return;"
    "if(String(e.getAttribute('loading')||'').toLowerCase()==='lazy')return;"
    "try{window.webkit.messageHandlers.kitFrameNavigation.postMessage(u.slice(0,8192));}catch(x){}}"
    "function look(n){if(!n||n.nodeType!==1)return;var t=n.localName;if(t==='iframe'||t==='frame')told(n);"
    "else if(n.firstElementChild){var l=n.querySelectorAll('iframe,frame');for(var i=0;i<l.length;i++)told(l[i]);}}"
    "new MutationObserver(function(rs){for(var i=0;i<rs.length;i++){var r=rs[i];"
    "if(r.type==='attributes')look(r.target);else for(var j=0;j<r.addedNodes.length;j++)look(r.addedNodes[j]);}})"
    ".observe(document,{childList:true,subtree:true,attributes:true,attributeFilter:['src']});})();";

// The view stands for a phone's web view, whose scroll indicators are not the page's: the
// engine's own scroll bars (of the page and of every scrolling box in it, which it shows on
// each scroll and fades out seconds later) are never drawn, whatever the page asks of them.
constexpr const char* kNoScrollBars =
    "::-webkit-scrollbar{display:none!important;width:0!important;height:0!important}";

// The message the app's extension of the web processes sends a view as a process takes its page,
// and with each of its documents (kit/web/process): the process's number.
constexpr const char* kProcessMessage = "kit.web-process";

Error engineErrorFrom(const GError* error, const std::string& url) {
  Error e{g_quark_to_string(error->domain), error->code, error->message ? error->message : "", {}};
  if (!url.empty()) e.userInfo["NSErrorFailingURLStringKey"] = url;
  return e;
}

uint32_t engineEventTime() { return uint32_t(int64_t(WebEngine::now() * 1000)); }

uint32_t pointSize(double points) { return uint32_t(std::max(1.0, std::round(points))); }

bool isBlankAddress(const char* uri) { return uri && std::strcmp(uri, "about:blank") == 0; }

// `world`: the script world it runs in (null: the page's own).
void addUserScript(WebKitUserContentManager* content, const char* source, WebKitUserContentInjectedFrames frames,
                   WebKitUserScriptInjectionTime time, const char* world = nullptr) {
  WebKitUserScript* script = world ? webkit_user_script_new_for_world(source, frames, time, world, nullptr, nullptr)
                                   : webkit_user_script_new(source, frames, time, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

// The exportable backend's client data. The engine frees the backend (and this) when its web view
// object is finalized, which can be after the view has closed.
struct EngineView::Sink {
  EngineView* view = nullptr;
  wpe_view_backend_exportable_fdo* exportable = nullptr;
};

// The engine's question about a navigation or a response.
class EngineView::Decision final : public EngineDecision {
 public:
  // `newWindow`: the request of a new window's navigation, which loads in `view` instead.
  Decision(WebKitPolicyDecision* decision, WebKitURIRequest* newWindow, EngineView& view)
      : decision_(WEBKIT_POLICY_DECISION(g_object_ref(decision))),
        request_(newWindow ? WEBKIT_URI_REQUEST(g_object_ref(newWindow)) : nullptr),
        view_(view) {}
  ~Decision() override {
    g_object_unref(decision_);
    if (request_) g_object_unref(request_);
  }
  void use() override { webkit_policy_decision_use(decision_); }
  void ignore() override { webkit_policy_decision_ignore(decision_); }
  void loadHere() override {
    ignore();
    if (request_) view_.loadHere(request_);
  }

 private:
  WebKitPolicyDecision* decision_;
  WebKitURIRequest* request_;
  EngineView& view_;
};

struct EngineView::Signals {
  // A script run, until the engine answers.
  struct ScriptCall {
    std::shared_ptr<const Life> life;
    ScriptDone done;
    World world = World::Page;
  };

  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    auto* self = static_cast<EngineView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
      SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
      const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
      const char* mimeType = webkit_uri_response_get_mime_type(response);
      ResponseAsk ask;
      ask.status = webkit_uri_response_get_status_code(response);
      ask.mimeType = mimeType ? mimeType : "";
      ask.disposition = disposition ? disposition : "";
      ask.engineShows = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
      if (const char* length = headers ? soup_message_headers_get_one(headers, "Content-Length") : nullptr) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(length, &end, 10);
        if (end != length && *end == '\0' && errno == 0 && std::isdigit(static_cast<unsigned char>(*length)))
          ask.contentLength = value;
      }
      // The page's own document is the answer to the request of the page's main resource (the
      // engine takes that resource for the page's load as the load starts); a frame's is another's.
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(responseDecision);
      const char* asked = request ? webkit_uri_request_get_uri(request) : nullptr;
      WebKitWebResource* main = webkit_web_view_get_main_resource(self->view_);
      const char* mainAddress = main ? webkit_web_resource_get_uri(main) : nullptr;
      ask.frame = asked && mainAddress && std::strcmp(asked, mainAddress) == 0 ? NavigationFrame::Page
                                                                               : NavigationFrame::Frame;
      Decision answer(decision, nullptr, *self);
      self->client_.response(ask, answer);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    NavigationAsk ask;
    ask.url = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    if (self->blankPending_ && ask.url == "about:blank") {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    if (const char* method = webkit_uri_request_get_http_method(request)) ask.method = method;
    ask.engineType = int(webkit_navigation_action_get_navigation_type(action));
    ask.redirect = webkit_navigation_action_is_redirect(action);
    ask.pressed = webkit_navigation_action_get_mouse_button(action) != 0;
    // The engine moves the page's address to a redirect of the page's own load (telling it) right
    // before it asks about it, whatever its spelling; a frame's redirect leaves it where it was.
    if (ask.redirect) ask.frame = self->addressMoved_ ? NavigationFrame::Page : NavigationFrame::Frame;
    self->addressMoved_ = false;
    ask.userGesture = webkit_navigation_action_is_user_gesture(action);
    ask.newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    auto answer = std::make_unique<Decision>(decision, ask.newWindow ? request : nullptr, *self);
    return self->client_.navigation(ask, std::move(answer)) ? TRUE : FALSE;
  }

  static void loadChanged(WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<EngineView*>(data);
    const char* uri = webkit_web_view_get_uri(v);
    if (self->blankPending_) {
      if (isBlankAddress(uri)) {
        if (event == WEBKIT_LOAD_FINISHED) self->blankPending_ = false;
        return;
      }
      self->blankPending_ = false;  // a load of the owner's took over
    }
    self->addressMoved_ = false;  // by the load's own step, not by a redirect
    LoadEvent told = LoadEvent::Started;
    switch (event) {
      case WEBKIT_LOAD_STARTED: told = LoadEvent::Started; break;
      case WEBKIT_LOAD_REDIRECTED: told = LoadEvent::Redirected; break;
      case WEBKIT_LOAD_COMMITTED: told = LoadEvent::Committed; break;
      case WEBKIT_LOAD_FINISHED: told = LoadEvent::Finished; break;
    }
    self->client_.loadChanged(told, uri ? uri : "");
  }

  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<EngineView*>(data);
    if (self->blankPending_ && isBlankAddress(uri)) {
      self->blankPending_ = false;  // cut short by the owner's first load
      return TRUE;
    }
    Failure failure = Failure::Other;
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
      failure = Failure::NotShown;
    else if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
      failure = Failure::Cancelled;
    const std::optional<std::string> at = uri ? std::optional<std::string>(uri) : std::nullopt;
    self->client_.loadFailed(at, engineErrorFrom(error, uri ? uri : ""), failure);
    return TRUE;  // no error page: the delegate decides what to show
  }

  // The app asks the user for no credentials: an answer that asks for them (401, 407, a client
  // certificate) goes on without any, so that the server's own answer (its page) shows at once.
  static gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
  }

  static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    // The app's exit ends the engine's processes itself: only an end while it runs is news.
    log(workersEnding() ? LogLevel::Debug : LogLevel::Warn, "WebView: the web process ended (reason %d)",
        int(reason));
    auto* self = static_cast<EngineView*>(data);
    self->client_.processEnded(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? ProcessEnd::MemoryLimit
                               : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? ProcessEnd::ByView
                                                                                  : ProcessEnd::Other);
  }

  static gboolean userMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    const char* name = webkit_user_message_get_name(message);
    if (!name || std::strcmp(name, kProcessMessage) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT32)) return TRUE;
    static_cast<EngineView*>(data)->client_.processTook(int(g_variant_get_uint32(parameters)));
    return TRUE;
  }

  static void contentSizeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    static_cast<EngineView*>(data)->client_.documentHeight(
        value && jsc_value_is_number(value) ? std::optional<double>(jsc_value_to_double(value)) : std::nullopt);
  }

  static void bandMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    if (text && std::strcmp(text, "refused") == 0) {
      g_free(text);
      static_cast<EngineView*>(data)->client_.inputRefused();
      return;
    }
    unsigned long long id = 0;
    double top = 0;
    long background = -1;
    const bool read = text && std::sscanf(text, "%llu,%lf,%ld", &id, &top, &background) == 3 && std::isfinite(top);
    g_free(text);
    if (read)
      static_cast<EngineView*>(data)->client_.bandMoved(
          uint64_t(id), top,
          background >= 0 && background <= 0xffffff ? std::optional<uint32_t>(uint32_t(background)) : std::nullopt);
  }

  static void refusedLinkMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    const std::string url = text ? text : "";
    g_free(text);
    static_cast<EngineView*>(data)->client_.linkRefused(url);
  }

  static void frameNavigationMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    const std::string url = text ? text : "";
    g_free(text);
    static_cast<EngineView*>(data)->client_.frameNavigation(url);
  }

  static void sameDocumentMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    static_cast<EngineView*>(data)->client_.sameDocument();
  }

  // Only while the page loads does its address move for a redirect (a page at rest moves it within
  // its document).
  static void addressChanged(GObject* view, GParamSpec*, gpointer data) {
    if (webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view))) static_cast<EngineView*>(data)->addressMoved_ = true;
  }
  static void titleChanged(GObject*, GParamSpec*, gpointer data) { static_cast<EngineView*>(data)->client_.titleChanged(); }

  static void exportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
    auto* sink = static_cast<Sink*>(data);
    if (sink->view) sink->view->exportFrame(buffer);
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(sink->exportable, buffer);
  }

  // Called as the engine's view goes, which leaves itself the view backend's client. A backend
  // that two web processes have drawn into (one ended or was being replaced while the next drew)
  // tells its client, as it is destroyed, that the frame still to be acknowledged was displayed:
  // that would call into the view that is gone.
  static void backendGone(gpointer data) {
    auto* sink = static_cast<Sink*>(data);
    wpe_view_backend* viewBackend = wpe_view_backend_exportable_fdo_get_view_backend(sink->exportable);
    wpe_view_backend_set_backend_client(viewBackend, nullptr, nullptr);
    wpe_view_backend_set_input_client(viewBackend, nullptr, nullptr);
    wpe_view_backend_exportable_fdo_destroy(sink->exportable);
    if (sink->view) sink->view->backend_ = nullptr;
    delete sink;
  }

  static void scriptDone(GObject* object, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    WebKitJavascriptResult* value =
        call->world == World::App
            ? webkit_web_view_run_javascript_in_world_finish(WEBKIT_WEB_VIEW(object), result, &error)
            : webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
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
      failure = engineErrorFrom(error, "");
      g_error_free(error);
    }
    if (!call->life->open || !call->done) return;
    call->done(text, failure);
  }
};

EngineView::~EngineView() { life_->open = false; }

bool EngineView::open(const PageSettings& settings) {
  if (view_) return true;
  if (failedToStart_ || closed_) return false;
  if (WebEngine::state() != WebEngine::State::Open || !WebEngine::context()) {
    failedToStart_ = true;
    log(LogLevel::Error, "WebView: the web engine did not start");
    return false;
  }
  cancellable_ = g_cancellable_new();
  sink_ = new Sink;
  sink_->view = this;
  static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, Signals::exportShmBuffer, nullptr,
                                                                nullptr};
  sink_->exportable = wpe_view_backend_exportable_fdo_create(&client, sink_, pointSize(settings.width),
                                                             pointSize(settings.height));
  backend_ = wpe_view_backend_exportable_fdo_get_view_backend(sink_->exportable);
  WebKitWebViewBackend* viewBackend = webkit_web_view_backend_new(backend_, Signals::backendGone, sink_);
  view_ = webkit_web_view_new_with_context(viewBackend, WebEngine::context());
  WebEngine::viewOpened();
  // Back and forward load their page again (from the HTTP cache where it may): the engine's
  // back/forward cache, which thaws a frozen copy of the page instead, now and then never
  // finishes that on a busy machine (the load starts and nothing follows, no request is sent,
  // until the load's time limit), about one back in two hundred with every core busy.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view_), FALSE);
  // No name a page mentions is looked up ahead of its requests (which the engine's proxy resolves).
  webkit_settings_set_enable_dns_prefetching(webkit_web_view_get_settings(view_), FALSE);
  wpe_view_backend_dispatch_set_device_scale_factor(backend_, float(kWebRenderScale));
  wpe_view_backend_add_activity_state(
      backend_, wpe_view_activity_state_visible | wpe_view_activity_state_focused | wpe_view_activity_state_in_window);
  applySettings(settings);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  addUserScript(content, kRefusedLinkScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAppWorld);
  addUserScript(content, kSameDocumentScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  addUserScript(content, kContentSizeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kAppWorld);
  addUserScript(content, bandGuardScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAppWorld);
  addUserScript(content, kFrameNavigationScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAppWorld);
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(kNoScrollBars, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
  sheet = webkit_user_style_sheet_new(kBandMarkStyle, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                      WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
  g_signal_connect(view_, "authenticate", G_CALLBACK(Signals::authenticate), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(Signals::processTerminated), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(Signals::userMessage), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(Signals::titleChanged), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(Signals::addressChanged), this);
  struct Handler {
    const char* name;
    const char* world;  // null: the page's own
    GCallback told;
  };
  for (const Handler& handler : {Handler{kContentSizeHandler, kAppWorld, G_CALLBACK(Signals::contentSizeMessage)},
                                 Handler{kBandHandler, kAppWorld, G_CALLBACK(Signals::bandMessage)},
                                 Handler{kRefusedLinkHandler, kAppWorld, G_CALLBACK(Signals::refusedLinkMessage)},
                                 Handler{kFrameNavigationHandler, kAppWorld, G_CALLBACK(Signals::frameNavigationMessage)},
                                 Handler{kSameDocumentHandler, nullptr, G_CALLBACK(Signals::sameDocumentMessage)}}) {
    if (handler.world)
      webkit_user_content_manager_register_script_message_handler_in_world(content, handler.name, handler.world);
    else
      webkit_user_content_manager_register_script_message_handler(content, handler.name);
    g_signal_connect(content, (std::string("script-message-received::") + handler.name).c_str(), handler.told, this);
  }
  return true;
}

void EngineView::applySettings(const PageSettings& settings) {
  if (!view_) return;
  webkit_settings_set_media_playback_allows_inline(webkit_web_view_get_settings(view_),
                                                  settings.allowsInlineMediaPlayback);
}

void EngineView::resize(double width, double height) {
  if (backend_) wpe_view_backend_dispatch_set_size(backend_, pointSize(width), pointSize(height));
}

void EngineView::close() {
  closed_ = true;
  life_->open = false;
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    cancellable_ = nullptr;
  }
  if (view_) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    sink_->view = nullptr;
    g_object_unref(view_);  // frees the backend and the sink once nothing else holds the view
    view_ = nullptr;
    backend_ = nullptr;
    WebEngine::viewClosed();
  }
}

// The engine reads a request's address as Latin-1: it is given in ASCII, each byte of the UTF-8
// of other characters percent-encoded, which it parses as the address written.
EngineView::Request::Request(const std::string& url)
    : request_(webkit_uri_request_new(percentEncode(url, PercentAllowed::AsciiAllowed).c_str())) {
  const char* uri = webkit_uri_request_get_uri(request_);
  address_ = uri ? uri : "";
}

EngineView::Request::~Request() { g_object_unref(request_); }

void EngineView::load(const Request& request) {
  if (view_) webkit_web_view_load_request(view_, request.request_);
}

void EngineView::loadHtml(const std::string& html, const Request& request) {
  if (view_) webkit_web_view_load_html(view_, html.c_str(), request.address().c_str());
}

void EngineView::loadHere(WebKitURIRequest* request) {
  if (view_) webkit_web_view_load_request(view_, request);
}

void EngineView::reload() {
  if (view_) webkit_web_view_reload(view_);
}

void EngineView::goBack() {
  if (view_) webkit_web_view_go_back(view_);
}

void EngineView::goForward() {
  if (view_) webkit_web_view_go_forward(view_);
}

void EngineView::stop() {
  if (view_) webkit_web_view_stop_loading(view_);
}

void EngineView::endWebProcess() {
  if (view_) webkit_web_view_terminate_web_process(view_);
}

void EngineView::loadBlank() {
  if (!view_) return;
  prewarmed_ = blankPending_ = true;
  webkit_web_view_load_uri(view_, "about:blank");
}

void EngineView::applyUserAgent() {
  if (!view_) return;
  // The registered default may be worked out here, on the engine's thread, the first time.
  WebKitSettings* s = webkit_web_view_get_settings(view_);
  auto agent = UserDefaults::standard().stringForKey(kWebUserAgentDefaultsKey);
  if (agent && !agent->empty() && *agent != webkit_settings_get_user_agent(s))
    webkit_settings_set_user_agent(s, agent->c_str());
}

std::string EngineView::uri() const {
  const char* u = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return u && !(prewarmed_ && blankPending_) ? u : "";
}

std::string EngineView::title() const {
  const char* t = view_ ? webkit_web_view_get_title(view_) : nullptr;
  return t ? t : "";
}

bool EngineView::canGoBack() const {
  if (!view_ || !webkit_web_view_can_go_back(view_)) return false;
  if (!prewarmed_) return true;
  // The blank page that started a prewarmed engine is not the page's history.
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  return webkit_back_forward_list_get_nth_item(list, -2) != nullptr;
}

std::string EngineView::backAddress() const {
  if (!canGoBack()) return {};
  WebKitBackForwardListItem* item = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view_));
  const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
  return uri ? uri : "";
}

bool EngineView::canGoForward() const { return view_ && webkit_web_view_can_go_forward(view_); }

double EngineView::progress() const { return view_ ? webkit_web_view_get_estimated_load_progress(view_) : 0; }

double EngineView::zoom() const { return view_ ? webkit_web_view_get_zoom_level(view_) : 1; }

void EngineView::setZoom(double zoom) {
  if (view_) webkit_web_view_set_zoom_level(view_, zoom);
}

bool EngineView::isWebProcessResponsive() const { return view_ && webkit_web_view_get_is_web_process_responsive(view_); }

void EngineView::run(const std::string& script, ScriptDone done, World world) {
  if (!view_) return;
  auto* call = new Signals::ScriptCall{life_, std::move(done), world};
  if (world == World::App)
    webkit_web_view_run_javascript_in_world(view_, script.c_str(), kAppWorld, cancellable_, Signals::scriptDone, call);
  else
    webkit_web_view_run_javascript(view_, script.c_str(), cancellable_, Signals::scriptDone, call);
}

void EngineView::moveBand(uint64_t id, double top, bool pinned, bool tell, std::optional<BandMark> mark) {
  if (!view_) return;
  char arguments[96];
  std::snprintf(arguments, sizeof arguments, "(%llu,%.3f,%s,%s,", static_cast<unsigned long long>(id),
                std::max(0.0, top), pinned ? "true" : "false", tell ? "true" : "false");
  std::string call = bandScript() + arguments;
  if (mark) {
    char colour[16];
    for (std::size_t i = 0; i < mark->cells.size(); ++i) {
      std::snprintf(colour, sizeof colour, "%s'#%06x'", i ? "," : "[", unsigned(mark->cells[i] & 0xffffff));
      call += colour;
    }
    std::snprintf(arguments, sizeof arguments, "],%.4f)", mark->size);
    call += arguments;
  } else {
    call += "null,0)";
  }
  // A script that did not run (the web process went, the page's document with it) answers nothing
  // through the handler: the client hears of it here.
  run(call,
      [this, id, tell](const std::string&, const std::optional<Error>& error) {
        if (error && tell) client_.bandMoved(id, std::nullopt, std::nullopt);
      },
      World::App);
}

void EngineView::pinBand() {
  if (!view_) return;
  run("(function(){var b=window.__kitBand;if(b&&b.on&&b.at()!==b.y)b.go(b.y);return 1;})()", nullptr, World::App);
}

void EngineView::pointer(Pointer type, double x, double y, uint32_t button, uint32_t state) {
  if (!backend_) return;
  wpe_input_pointer_event e{type == Pointer::Motion ? wpe_input_pointer_event_type_motion
                                                    : wpe_input_pointer_event_type_button,
                            engineEventTime(),
                            int(std::lround(x * kWebRenderScale)),
                            int(std::lround(y * kWebRenderScale)),
                            button,
                            state,
                            state ? uint32_t(wpe_input_pointer_modifier_button1) : 0u};
  wpe_view_backend_dispatch_pointer_event(backend_, &e);
}

void EngineView::scroll(double x, double y, double dx, double dy) {
  if (!backend_ || (dx == 0 && dy == 0)) return;
  wpe_input_axis_2d_event e{};
  e.base.type = wpe_input_axis_event_type(wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth);
  e.base.time = engineEventTime();
  e.base.x = int(std::lround(x * kWebRenderScale));
  e.base.y = int(std::lround(y * kWebRenderScale));
  // The engine's wheel deltas are positive towards the start of the page.
  e.x_axis = -dx * kWebRenderScale;
  e.y_axis = -dy * kWebRenderScale;
  wpe_view_backend_dispatch_axis_event(backend_, &e.base);
}

void EngineView::pressKey(uint32_t keyCode) {
  if (!backend_) return;
  for (bool pressed : {true, false}) {
    wpe_input_keyboard_event e{engineEventTime(), keyCode, 0, pressed, 0};
    wpe_view_backend_dispatch_keyboard_event(backend_, &e);
  }
}

void EngineView::key(const std::string& name) {
  if (name == "return") pressKey(WPE_KEY_Return);
  else if (name == "escape") pressKey(WPE_KEY_Escape);
  else if (name == "tab") pressKey(WPE_KEY_Tab);
  else if (name == "backspace") pressKey(WPE_KEY_BackSpace);
}

void EngineView::text(const std::string& text) {
  if (!backend_) return;
  // One key press per character, its key code named by the character.
  gunichar* chars = g_utf8_to_ucs4_fast(text.c_str(), glong(text.size()), nullptr);
  for (gunichar* c = chars; c && *c; ++c) pressKey(*c == '\n' ? WPE_KEY_Return : wpe_unicode_to_key_code(*c));
  g_free(chars);
}

void EngineView::exportFrame(wpe_fdo_shm_exported_buffer* buffer) {
  wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
  wl_shm_buffer_begin_access(shm);
  PageFrames::Pixels pixels;
  pixels.data = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
  pixels.width = wl_shm_buffer_get_width(shm);
  pixels.height = wl_shm_buffer_get_height(shm);
  pixels.stride = wl_shm_buffer_get_stride(shm);
  pixels.opaque = wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_XRGB8888;
  client_.frame(pixels);
  wl_shm_buffer_end_access(shm);
}

void EngineView::frameComplete() {
  if (backend_ && sink_) wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink_->exportable);
}

}  // namespace kit
