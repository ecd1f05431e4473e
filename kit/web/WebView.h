#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/Error.h"
#include "kit/core/Object.h"
#include "kit/ui/View.h"
#include "kit/web/WebLoadEnd.h"
#include "kit/web/WebTypes.h"

namespace kit {

class ActivityIndicatorView;
class WebView;

// What a web view tells its delegate (the platform's UIWebViewDelegate). Every operation has a
// default; all run on the main thread.
//
// The page and its frames: shouldStartLoad concerns the page's navigations and those of every
// frame in it (WebRequest::frame says whose, as far as the view knows: the engine does not tell);
// every other call concerns the page's own load, its main frame, only. A frame's load, and a navigation allowed that never begins (the
// page's beforeunload handler keeps the page; a newer navigation replaces it), start and end
// nothing: a screen follows its page's load by didStartLoad and didEndLoad, never by
// shouldStartLoad. A page's own load may begin without an ask (a script, a refresh, a tapped link):
// didStartLoad then opens it, and didEndLoad ends it.
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  // Asked before every navigation, of the page or of a frame in it, of an http, https or
  // about:blank address; false refuses it. `type` is LinkClicked, FormSubmitted or
  // FormResubmitted only for a navigation a tap of the user's began (request.byUser: the link the
  // press followed, or the first navigation a tap on anything else began): a link a page's script
  // clicks, or a form it submits, by itself or while it handles a tap, is Other. A second
  // navigation of one tap is refused without asking. Not asked: a frame made of the
  // page's own text (about:srcdoc, a data: address), which is drawn; other schemes, refused (a
  // tapped javascript: link runs its script, as in any browser, with no navigation); a navigation
  // of a page from outside the machine to one of its addresses, refused; a page's own navigations
  // past its bound (WebView), refused.
  virtual bool shouldStartLoad(WebView*, const WebRequest&, WebViewNavigationType) { return true; }
  // The page (the main frame) started, finished or failed a load. A refused navigation reports
  // nothing, but for a tap's that leads nowhere the view goes (another scheme, a file: or data:
  // link of the page, the machine from outside): its failure, with the page kept, when no load is
  // open.
  virtual void didStartLoad(WebView*) {}
  virtual void didFinishLoad(WebView*) {}
  virtual void didFailLoad(WebView*, const Error&) {}
  // How a load of the page ended, once for each load that ended (the one a refused navigation
  // would have opened reports nothing): by default the platform's didFinishLoad or didFailLoad. A
  // screen that shows a loading state decides from `end` what its end shows: whose load it was,
  // and whether the page shown before it stayed (a later load that failed or brought nothing to
  // show leaves the view on the page it showed, with its history).
  virtual void didEndLoad(WebView* webView, const WebLoadEnd& end) {
    if (end.finished)
      didFinishLoad(webView);
    else
      didFailLoad(webView, end.error);
  }
};
inline WebViewDelegate::~WebViewDelegate() = default;

// A view that shows a web page (the platform's UIWebView). The page is rendered offscreen by
// the web engine in processes of its own and drawn into the view at scale 2; touches (as
// pointer clicks, drags as scrolling), the wheel and typed keys go to the page. The engine
// draws no scroll bars, neither the page's nor those of boxes in it: a phone's web view shows
// none of the page's.
//
// The engine runs on a thread of the web views' own (never on the main thread, which it never
// holds): the view hands its asks to that thread and hears the engine's reports on the main
// queue, each with what it then reads of the page (url, title, history, progress), so that
// what the delegate reads in didFinishLoad is that page's. The engine starts with the first load,
// unless prewarm() started it before: a launch that opens no web page starts nothing of it; the
// load waits for it with the view's spinner turning and counts as loading. Every web view sends
// the user-defaults value "UserAgent" as its user agent when that is set. Only http, https and
// about:blank load, also through redirects: a redirect of the page's load elsewhere fails it at
// once; a frame made of the page's own text (srcdoc, a data: address) is drawn. A page from an
// address outside the machine reaches none of its loopback addresses (the file server of the
// downloads, the API sandbox, any local service): its navigations there are refused, and its
// documents' requests there cancelled in the web process (kit/core/LoopbackAddress.h); the
// pages the owner asks for, and pages from the machine, reach them; a redirect of the page's own
// load from outside onto them fails it (kErrorMachineAddress). A response the view does not show (a
// file, an attachment, a PDF, a picture, sound or film as the page's own document, an empty
// answer: 204, 205, or an empty body whatever its status) is ignored: the page shown stays (its
// end says so, WebLoadEnd::nothingToShow), and a first load fails (kErrorNotAPage,
// kErrorEmptyAnswer). So does an answer whose body never came (its length promised one, the
// connection closed before any), of which the engine makes an empty page: the page shown before
// is shown again. No credentials are asked for: an answer asking for them (401) is shown as it
// came, at once.
//
// A load ends, once, in its page or in its failure, within loadTimeout() of real time counted
// from when the engine took it (its web process began the navigation; an engine whose processes
// do not begin one within a minute fails it too), whatever the app's clock does (kit.WebView
// kErrorTimedOut): a page whose document came whole and that still waits for parts of it
// (pictures, frames) finishes with what came; any other fails, and a web process that does not
// answer then (a script that never returns) is ended, so that a retry starts in a new one. A page
// may take some 320 MB of its own memory at most (one full HD clip playing takes some 250 MB): a
// web process that takes more is ended (by the engine, or by the watch of the engine's
// processes), and its load, or the page shown, fails (kErrorPageTooLarge); a web process that ends
// otherwise fails it too (kErrorPageEnded). A load the page stops itself (window.stop()) ends in
// what the page drew, or, with no document to show, fails (kErrorStoppedByPage). Main thread only.
class WebView : public View {
 public:
  static constexpr const char* kUserAgentDefaultsKey = kWebUserAgentDefaultsKey;
  // The errors of the view's own (kit/web/WebTypes.h): kErrorTimedOut is the page that did not
  // come within loadTimeout().
  static constexpr const char* kErrorDomain = WebViewError::kDomain;
  using ErrorCode = WebViewError::Code;
  using enum WebViewError::Code;

  // How long a load may take, in real time, from when the engine takes the ask (its web process
  // begins the navigation) or from its start, when the page or a tap began it, to its end; 20 s. A page that begins loads by itself
  // (scripts, refreshes) gets no more time for them, and after 20 of them since the last ask or
  // tap its next ones are refused.
  static double loadTimeout();
  // For tests (and a smaller machine's settings); takes effect for the loads asked next.
  static void setLoadTimeout(double seconds);
  // How long a page that finished and has drawn only blank pictures keeps its spinner (and holds
  // the headless screenshot) before it counts as blank indeed, from its finish or its first
  // picture, whichever is later (one that has drawn nothing yet keeps it until its first picture,
  // at most until its load's time limit); 3 s. For tests, as above.
  static double blankPageTime();
  static void setBlankPageTime(double seconds);
  // Whether the engine is opening (on its thread) for a first load.
  static bool isEngineStarting();
  // For tests: runs on the engine's thread, before the engine opens.
  static std::function<void()>& engineOpenHook();

  WebView();
  explicit WebView(const Rect& frame);
  ~WebView() override;

  // Removes every cookie of every site (kept in the app's home from one launch to the next),
  // for every web view of the process; `completion` (may be empty) then runs on the main queue.
  // Before any engine has opened, the cookies are removed from the home, and no engine is started.
  static void clearCookies(std::function<void()> completion);
  // What pages have stored on disk (the HTTP cache, local storage, IndexedDB, Cache Storage, the
  // cookies, the engine's own data and its processes' temporary files), in bytes, each file once,
  // as clearWebsiteData would free it: it lives in the app's home only (Library/WebKit,
  // Library/Caches/WebKit and tmp) and is kept to some 100 MB besides an HTTP cache of some 100
  // MB at most (kit/web/WebData.h). The figure last measured, 0 before any: it never walks the
  // folders on the caller's thread. Any thread.
  static uint64_t websiteDataSize();
  // Measures it again on a worker; `completion` then runs on the main queue, websiteDataSize()
  // telling what was measured.
  static void measureWebsiteData(std::function<void()> completion);
  // Removes all that, cookies too, for every site; `completion` (may be empty) then runs on the
  // main queue, once the engine has removed it. When no engine has opened, its folders are
  // removed on a worker and no engine is started (one that opens meanwhile waits for the end).
  static void clearWebsiteData(std::function<void()> completion);
  // Once at the launch, when the home is the app's alone (its lock taken) and before any web
  // view: removes what the engine's processes left in the home's temporary folder (a page's blob
  // they were writing when the app ended).
  static void removeTemporaryFiles();

  // Starts the engine ahead of the first page: it opens on its thread, then its web process
  // (which starts its network process) is launched, so that the first page shows without
  // waiting for them (seconds on a busy machine). The blank page that starts it is not
  // in the history of the web view that takes it over. Main thread; once per process, and
  // nothing once a web view has started the engine: answers whether it starts one.
  static bool prewarm();
  // Whether an engine that prewarm() started is up (its blank page shown) and waits for a web
  // view to take it.
  static bool hasPrewarmedEngine();

  // Once at the start of main, before any thread runs (it sets the environment the engine's
  // processes start with: WebEngine::prepareEnvironment). Without a
  // session bus (DBUS_SESSION_BUS_ADDRESS unset and no socket at $XDG_RUNTIME_DIR/bus, where
  // the libraries look then), the engine's first load has GLib look for one by forking the
  // whole app to start a bus daemon; that fork leaves the window's frame buffers copy-on-write,
  // and the next frames fault on each of their pages (100 ms and more on the main thread). An
  // address that cannot be reached makes the lookup fail at once. A session bus that is there,
  // named or at its default socket, is kept as it is, for the app and all it starts. Without
  // one, the engine is told that there is no accessibility bus (WEBKIT_A11Y_BUS_ADDRESS empty,
  // unless the user set it), which it would otherwise ask the session bus for at every page. XDG_CACHE_HOME gets its default ($HOME/.cache)
  // and TMPDIR its own (/tmp) when unset: the engine later points them at its caches and at the
  // home's temporary folder for the processes it starts (kit/web/WebData.h), which it may do
  // safely only by replacing a value.
  static void prepareProcess();
  static constexpr const char* kUnreachableSessionBus = "unix:path=/nonexistent/vrvideo-no-bus";

  // The engine's own user agent (what "navigator.userAgent" says in a page when no
  // "UserAgent" default is set), composed as the engine composes its own, from the system and
  // the engine's version: any thread, at once; it opens nothing of the engine.
  static std::string defaultUserAgent();

  void setDelegate(Weak<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
  WebViewDelegate* delegate() const { return delegate_.get(); }

  // Whether `error`, heard in didFailLoad, is that of a load its owner stopped rather than one that
  // failed: by stopLoading, or by the next load it asked (a page, back, a reload): a screen shows
  // no failure for it, as the page shown stays or the next load goes on (the cause didEndLoad
  // hears says the same: WebLoadEnd::byOwner).
  static bool isCancellation(const Error& error);

  // Loads `url`; an address of another scheme than http, https or about:blank is refused:
  // nothing loads and the delegate hears didFailLoad with kErrorUnsupportedScheme.
  void loadRequest(const std::string& url);
  // Shows `html` as a page whose address is `baseURL` (about:blank when empty; relative
  // addresses in the page resolve against it).
  void loadHTMLString(const std::string& html, const std::string& baseURL);
  // Stops the load: the delegate hears it failed (cancelled), and isLoading() is false at once.
  void stopLoading();
  // Loads the page shown again; a page asked for that has not come is asked for again.
  void reload();
  void goBack();
  void goForward();
  bool canGoBack() const;
  bool canGoForward() const;
  // True from the ask (or the start of a load the page or a tap began) until the delegate has
  // heard that it finished or failed; the page's title and content height are known once it is
  // false.
  bool isLoading() const;
  // The address of the page shown (or being loaded); empty before the first load.
  std::string url() const;
  // document.title of the page shown.
  std::string title() const;
  // 0 to 1 while a page loads, 1 once it has.
  double estimatedProgress() const;
  // The page's document height in points: measured when its load finished (0 before), and
  // followed afterwards while the page changes it (pictures arriving, scripts adding content).
  double contentHeight() const { return contentHeight_; }

  // Reports of the content height (the platform's observation of the scroll view's content
  // size, with a context): `observer` is called on the main thread with the new height each
  // time it changes, from the first layout of a page on (while it loads too) and with the
  // measure taken when the load finished. `token` marks the observation; adding under a token
  // already used replaces its observer. An observer may remove itself or others while called.
  using ContentSizeObserver = std::function<void(double height)>;
  void addContentSizeObserver(const void* token, ContentSizeObserver observer);
  void removeContentSizeObserver(const void* token);

  // Runs `script` in the page; `completion` gets its value as text (a string as it is, a
  // number or boolean as JavaScript prints it, undefined and null as "") or an error, on the
  // main queue. Nothing is called when the view goes away first.
  using ScriptCompletion = std::function<void(const std::string& result, const std::optional<Error>& error)>;
  void evaluateJavaScript(const std::string& script, ScriptCompletion completion);

  // Drags and the wheel scroll the page only while scrolling is enabled.
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
  // Kept for the screens that set it; the engine does not rubber-band.
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  // When set, a page wider than the view is zoomed out to the view's width once it loaded.
  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool scales);
  // Whether media play in the page instead of full screen.
  bool allowsInlineMediaPlayback() const { return allowsInlineMediaPlayback_; }
  void setAllowsInlineMediaPlayback(bool allows);

  // Whether a web view shown in a window (not hidden, nor inside a hidden view) is loading a
  // page, or has loaded the page it was asked for and has neither drawn it (a picture of it that
  // is not all blank, settled for a moment) nor failed, or, taller than the engine's view, has
  // not drawn the band last asked for what it shows: the headless screenshot waits for such
  // pages as it does for animations.
  static bool isAnyShownViewLoading();

  // A spinner in the middle of the view turns from each load asked (loadRequest,
  // loadHTMLString, reload) until the page shows something: a picture of it that is not all one
  // colour, or, for a page that finished and whose pictures stayed blank for a few seconds, its
  // blank picture; a load that fails or is stopped ends it too. The view is not left blank
  // without a sign while the engine starts and loads.
  bool isShowingLoadingIndicator() const;

  // The scale the page is rendered at (pixels per point).
  static constexpr double kRenderScale = kWebRenderScale;
  // The height of the band the engine draws of a taller view at once, in points: twice the
  // screen's height, 1,000 at least. A view higher than wholeHeight() (a page headed by its whole
  // document, as high as it) has the engine's view that high, scrolled to the band around the part
  // of the view on screen, which moves with it as the view's drawing finds it elsewhere (asked
  // ahead in the direction the view moves); until the band there has been drawn, the page's
  // background stands there. Its engine's buffers, its memory and the app's are then those of a
  // view of this height, whatever the document's. The document is held at its band: its scripts do
  // not scroll it, as they cannot scroll a view as high as the document, and a tap, a press or a
  // wheel reaches the point of the document drawn under it (during a band's move, once the move's
  // first frame has come), never one the page scrolled there meanwhile.
  static double bandHeight();
  // The highest a view is drawn whole, the engine's view as high as it (4,096 points: frames of
  // 8,192 pixels), or a band high when that is more: a page of a few screens is drawn once, and
  // scrolling it moves the picture only.
  static double wholeHeight();
  // Frames drawn so far (tests wait for the next one).
  uint64_t frameCount() const;
  // The system's number of the engine's process that shows the page (0 until the engine has said;
  // tests end it).
  int webProcessId() const;

  // --- View ---
  void draw(GraphicsContext& context, const Rect& rect) override;
  void boundsSizeDidChange(Size old) override;
  void didMoveToWindow() override;
  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;
  bool wheel(Point point, double notchesX, double notchesY) override;
  bool canBecomeFirstResponder() const override { return true; }
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void keyCommand(const std::string& key) override;

 private:
  struct Impl;
  friend struct Impl;
  // The engine side of the view, made on first use (the engine starts with it).
  Impl& engine();
  void showSpinner(bool shown);
  void placeSpinner();
  // Whether the view is drawn a band at a time (higher than wholeHeight()).
  bool isBanded() const;
  // The scroll views the view is in are followed: the band is asked as they move it on screen.
  void watchScrollers();
  void unwatchScrollers();
  // Takes a new content height and reports it when it differs from the last one.
  void setContentHeight(double height);

  std::shared_ptr<Impl> impl_;
  std::shared_ptr<ActivityIndicatorView> spinner_;
  std::vector<std::pair<std::weak_ptr<View>, int>> scrollerWatches_;
  Weak<WebViewDelegate> delegate_;
  double contentHeight_ = 0;
  double reportedHeight_ = 0;  // the last height the observers heard
  std::vector<std::pair<const void*, ContentSizeObserver>> contentSizeObservers_;
  bool scrollEnabled_ = true;
  bool bounces_ = true;
  bool scalesPageToFit_ = false;
  bool allowsInlineMediaPlayback_ = false;
};

}  // namespace kit
