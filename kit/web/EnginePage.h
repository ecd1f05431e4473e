#pragma once

// One web view's engine side (kit/web only; no engine header here). It lives on the web engine's
// thread (WebEngine): the view's main side makes it, then hands it every command through
// WebEngine::post, and hears from it through PageListener, called on the main thread. It holds
// the engine's view of the page and the page's load state (WebLoad), which it feeds with what
// the engine reports and whose effects it carries out: the load's real-time limit, the measure
// of a finished page, the delegate's reports with a snapshot of the page as they were made.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/Error.h"
#include "kit/web/WebLoad.h"
#include "kit/web/WebTypes.h"

namespace kit {

class Image;

// Whether a web view loads `url`: http, https and about:blank only.
bool webViewLoadsAddress(const std::string& url);
// Whether `url` is that of a frame made of the page's own text (about:srcdoc, a data: address),
// which reaches nothing outside the page: the view draws it without asking its delegate. (A page's
// own navigation of its main frame to a data: address is refused by the engine; about:srcdoc there
// is an empty page, as about:blank is.)
bool isPagesOwnFrame(const std::string& url);
// Whether a page whose main frame shows the document at `document` (empty: none yet) may navigate
// itself or one of its frames to `url`: to an address of the machine only from a page of the
// machine (kit/web/process/LoopbackAddress.h). The owner's own loads are not judged.
bool pageMayNavigate(const std::string& document, const std::string& url);
// Whether a Content-Disposition header's `value` makes its response an attachment (a file to
// download, which a web view ignores): its type, before any ';' and without the white space
// around it, is "attachment" in any case.
bool isAttachmentDisposition(std::string_view value);
// Whether a web view shows a response with this `status`, type (`mimeType`, as the engine read it)
// and Content-Disposition header (`disposition`, empty for none), which the engine can show
// (`engineShows`): not an attachment, not a PDF (the engine would show it in a viewer of its own,
// in English), not an empty answer (204 No Content, 205 Reset Content: the page shown stays, as in
// a browser). What is not shown is ignored, and a load that has shown no page then fails.
bool webViewShowsResponse(unsigned status, std::string_view mimeType, std::string_view disposition,
                          bool engineShows);
// Whether a navigation of the engine's kind `engineType` (WebViewNavigationType's values) follows
// a link or sends a form: only such a navigation may be a tap's.
bool followsLinkOrForm(int engineType);
// The kind of a navigation as the delegate hears it: a link followed or a form sent that no tap of
// the user's began (a page's script clicks a link or submits a form by itself) is Other.
WebViewNavigationType navigationTypeFor(int engineType, bool byUser);

// What each row of pixels of a picture shows: one colour (0xRRGGBB), nothing (kEmptyRow: every
// pixel transparent, a part the engine has not painted yet), or more (kMixedRow).
using PictureRows = std::vector<uint32_t>;
constexpr uint32_t kMixedRow = 0x01000000u;
constexpr uint32_t kEmptyRow = 0x02000000u;
// Whether the rows [first, last) of a picture show nothing: no row shows more than one colour,
// and those painted are all of one colour (a blank page, or no page yet).
bool rowsShowNothing(const PictureRows& rows, size_t first, size_t last);

// What the main side reads of the page, as it was when the engine side reported.
struct PageSnapshot {
  WebLoad::Report load;  // the load, and the owner's asks the engine side had taken
  std::string url;
  std::string title;
  bool canGoBack = false;
  bool canGoForward = false;
  double progress = 0;
  int webProcess = 0;  // the web process showing the page, once known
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
  // the one it was sent for); acknowledge it (EnginePage::pictureShown) once it is on screen:
  // the web process draws the next one only then, or, should no acknowledgement come (the app's
  // display ticks on a test's manual clock), a tenth of a second later.
  virtual void pagePicture(std::shared_ptr<Image> picture, std::shared_ptr<const PictureRows> rows) = 0;
  // The document's height in points changed (the page's own report, while it is not measured).
  virtual void pageHeight(double height) = 0;
};

struct PageSettings {
  double width = 0;
  double height = 0;
  bool scalesPageToFit = false;
  bool allowsInlineMediaPlayback = false;
};

class EnginePage : public std::enable_shared_from_this<EnginePage> {
 public:
  // Any thread; nothing of the engine is made before the first command.
  EnginePage();
  ~EnginePage();
  EnginePage(const EnginePage&) = delete;
  EnginePage& operator=(const EnginePage&) = delete;

  // --- every call below on the engine's thread ---

  // Whom it reports to, and how the view is (size, settings). A page made by prewarm() has no
  // listener until a view takes it.
  void attach(std::weak_ptr<PageListener> listener, const PageSettings& settings);
  void configure(const PageSettings& settings);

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

  using ScriptDone = std::function<void(const std::string& result, const std::optional<Error>& error)>;
  // `done` runs on the engine's thread.
  void run(const std::string& script, ScriptDone done);

  enum class PointerEvent { Motion, Button };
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
  bool isBlankDrawn() const;

  // Loads the engine reported finished so far, every page's (any thread).
  static uint64_t loadsFinished();


 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
