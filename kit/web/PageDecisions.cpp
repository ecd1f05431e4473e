#include "kit/web/PageDecisions.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "kit/core/Log.h"
#include "kit/core/LoopbackAddress.h"

namespace kit {

namespace {

std::string lowerCaseAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

WebLoad::Navigation loadNavigationOf(int engineType) {
  switch (WebViewNavigationType(engineType)) {
    case WebViewNavigationType::Reload:
      return WebLoad::Navigation::Reload;
    case WebViewNavigationType::BackForward:
      return WebLoad::Navigation::BackForward;
    default:
      return WebLoad::Navigation::Other;
  }
}

// Whether `url` is `document`'s address with another fragment (or none): it stays in the document.
bool isSameDocument(const std::string& document, const std::string& url) {
  const size_t hash = url.find('#');
  if (hash == std::string::npos || document.empty()) return false;
  return document.substr(0, document.find('#')) == url.substr(0, hash);
}

// The site of an address as far as the engine's choice of a web process goes: its scheme and host
// ("http://a.example"), without its user or port; empty for none. Two hosts of one registrable
// domain are told apart: the engine keeps such a navigation in its process, which a move waited
// for only makes wait.
std::string siteOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  size_t start = scheme + 3;
  const size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  // A port follows the host, past a literal IPv6 address's brackets.
  const size_t bracket = authority.rfind(']');
  if (const size_t colon = authority.rfind(':'); colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
    authority.erase(colon);
  return lowerCaseAscii(url.substr(0, scheme)) + "://" + lowerCaseAscii(authority);
}

bool isOtherSite(const std::string& document, const std::string& url) {
  const std::string from = siteOf(document);
  return from.empty() || from != siteOf(url);
}

}  // namespace

bool webViewLoadsAddress(const std::string& url) {
  const std::string u = lowerCaseAscii(url);
  return u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0 || u == "about:blank";
}

bool isPagesOwnFrame(const std::string& url) {
  const std::string u = lowerCaseAscii(url.substr(0, 16));
  return u == "about:srcdoc" || u.rfind("data:", 0) == 0;
}

bool pageMayNavigate(const std::string& document, const std::string& url) {
  return !kit_uri_is_loopback(url.c_str()) || kit_uri_is_loopback(document.c_str());
}

bool isAttachmentDisposition(std::string_view value) {
  // The disposition type is what comes before the first ';', without the white space around it.
  value = value.substr(0, value.find(';'));
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!value.empty() && space(value.front())) value.remove_prefix(1);
  while (!value.empty() && space(value.back())) value.remove_suffix(1);
  return lowerCaseAscii(value) == "attachment";
}

bool isEmptyAnswer(unsigned status, std::optional<uint64_t> contentLength) {
  return status == 204 || status == 205 || (contentLength && *contentLength == 0);
}

bool webViewShowsResponse(unsigned status, std::string_view mimeType, std::string_view disposition,
                          bool engineShows, std::optional<uint64_t> contentLength) {
  const std::string type = lowerCaseAscii(mimeType);
  return engineShows && !isAttachmentDisposition(disposition) && type != "application/pdf" &&
         type != "text/pdf" && !isEmptyAnswer(status, contentLength);
}

bool isPageType(std::string_view mimeType) {
  // An SVG picture is a document of its own (the engine lays it out as it does a page).
  const std::string type = lowerCaseAscii(mimeType);
  if (type == "image/svg+xml") return true;
  return type.rfind("image/", 0) != 0 && type.rfind("audio/", 0) != 0 && type.rfind("video/", 0) != 0;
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

PageDecisions::Shown PageDecisions::response(const ResponseAsk& ask, EngineDecision& decision) {
  if (webViewShowsResponse(ask.status, ask.mimeType, ask.disposition, ask.engineShows, ask.contentLength) &&
      (ask.frame != NavigationFrame::Page || isPageType(ask.mimeType))) {
    decision.use();
    return Shown::Page;
  }
  log(LogLevel::Info, "WebView: ignored a response that is no page to show (status %u, %s%s)", ask.status,
      ask.mimeType.empty() ? "no type" : ask.mimeType.c_str(), ask.disposition.empty() ? "" : ", with a Content-Disposition");
  decision.ignore();
  return isEmptyAnswer(ask.status, ask.contentLength) ? Shown::Empty : Shown::NotAPage;
}

NavigationFrame PageDecisions::frameOf(const NavigationAsk& ask, bool isAsk) {
  if (ask.redirect) return ask.frame;
  const auto type = WebViewNavigationType(ask.engineType);
  if (isAsk || ask.newWindow || type == WebViewNavigationType::Reload || type == WebViewNavigationType::BackForward)
    return NavigationFrame::Page;
  return ask.frame;
}

PageDecisions::Outcome PageDecisions::navigation(WebLoad& load, const NavigationAsk& ask,
                                                 std::unique_ptr<EngineDecision> decision, double now) {
  Outcome out;
  const uint64_t order = ++asked_;
  // A frame made of the page's own text: drawn (a new window's address is loaded as a page).
  if (!ask.newWindow && isPagesOwnFrame(ask.url)) {
    decision->use();
    return out;
  }
  // The view's own way back to the page it showed before a document that showed nothing.
  if (!ask.redirect && load.isRestoring() && loadNavigationOf(ask.engineType) == WebLoad::Navigation::BackForward) {
    decision->use();
    return out;
  }
  const bool isAsk = !ask.redirect && load.isAskedNavigation(loadNavigationOf(ask.engineType), ask.url);
  const NavigationFrame frame = frameOf(ask, isAsk);
  // A redirect of the page's load before its document came is that load's; a frame's redirect is
  // never the page's, whatever the page's load is doing.
  const bool mainRedirect = ask.redirect && frame == NavigationFrame::Page && load.mayRedirectMainLoad();
  WebLoad::Begins begins;
  begins.frame = frame;
  begins.gesture = ask.userGesture;
  begins.linkOrForm = followsLinkOrForm(ask.engineType);
  begins.pressed = ask.pressed;
  begins.redirect = ask.redirect;
  begins.sameDocument = isSameDocument(load.documentAddress(), ask.url);
  // Whether the page or a tap began it (the owner's ask is neither).
  const WebLoad::Begin begun = isAsk ? WebLoad::Begin{.page = true} : load.mayPageBegin(begins, now);
  // A redirect of the page's own load onto an address of the machine goes only from the machine
  // (another process may take the load at such a redirect, which no request of the page's then
  // tells: the web process's judgement of requests does not see it). Other redirects there are
  // judged by the web process, which knows where they come from (kit/web/process).
  const bool fromOutside = mainRedirect && kit_uri_is_loopback(ask.url.c_str()) && !lastLetGoLoopback_;
  const char* refusal = !webViewLoadsAddress(ask.url) ? "of another scheme than http, https or about:blank"
                        : fromOutside ? "redirected from outside the machine to an address of it"
                        : !isAsk && !ask.redirect && !pageMayNavigate(load.documentAddress(), ask.url)
                            ? "from a page outside the machine to an address of it"
                            : nullptr;
  if (refusal) {
    log(LogLevel::Info, "WebView: refused a navigation %s", refusal);
    decision->ignore();
    out.kind = Outcome::Refused;
    const bool otherScheme = !webViewLoadsAddress(ask.url);
    if (mainRedirect) {
      out.effects = load.redirectRefused(
          otherScheme ? WebViewError::make(WebViewError::kErrorUnsupportedScheme, "unsupported URL", ask.url)
                      : WebViewError::make(WebViewError::kErrorMachineAddress,
                                           "The page was redirected to an address of this machine.", ask.url));
    } else if (!ask.redirect) {
      load.refused(begun);
      // The user's tap that leads nowhere the view goes is told, as a failure that keeps the page,
      // once it has opened nothing else either (the page's web address after its app link).
      if (begun.allowed && begun.byUser)
        load.tapRefused(
            otherScheme ? WebViewError::make(WebViewError::kErrorUnsupportedScheme, "unsupported URL", ask.url)
                        : WebViewError::make(WebViewError::kErrorMachineAddress,
                                             "A page from outside the machine may not open its addresses.", ask.url),
            now);
    }
    return out;
  }
  if (!begun.allowed) {
    // A page that keeps loading pages by itself (a script, a refresh) is held where it is; a tap
    // begins one navigation of the user's.
    if (begun.held) log(LogLevel::Info, "WebView: a page that kept navigating by itself was held");
    if (begun.secondOfTap) log(LogLevel::Info, "WebView: refused a second navigation of one tap");
    decision->ignore();
    return out;
  }
  if (mainRedirect) {
    lastLetGo_ = ask.url;
    lastLetGoLoopback_ = kit_uri_is_loopback(ask.url.c_str());
  }
  if (isAsk && isOtherSite(load.documentAddress(), ask.url)) {
    // The owner's page moves: what the page that goes begins meanwhile waits.
    moveBegan_ = now;
    moveUntil_ = now + moveBound_;
    moveTentative_ = false;
    moveId_ = nextId_;
  } else if (!isAsk && !ask.redirect && frame != NavigationFrame::Frame &&
             isOtherSite(load.documentAddress(), ask.url)) {
    if (!begun.byUser && moving(now)) {
      // The page moves already: this one waits (a frame's too, which the engine does not tell
      // apart before its load: the page's move takes that frame away). Each frame of the page,
      // the main one among them, has one navigation open in the engine, which gives up the one
      // before as the next comes: none here replaces another.
      if (waiting_.size() == kWaitingKept) {
        waiting_.front().decision->ignore();
        waiting_.erase(waiting_.begin());
      }
      waiting_.push_back(Waiting{ask, std::move(decision), begun, order});
      log(LogLevel::Debug, "WebView: a navigation to another site waits for the page's move under way");
      return out;
    }
    if (begun.byUser && !waiting_.empty()) {
      // The user's tap goes first: what the page began before it does not go.
      auto waiting = std::move(waiting_);
      waiting_.clear();
      for (Waiting& w : waiting) w.decision->ignore();
    }
  }
  return this->ask(load, ask, std::move(decision), begun, isAsk, mainRedirect, now, order);
}

PageDecisions::Outcome PageDecisions::ask(WebLoad& load, const NavigationAsk& ask,
                                          std::unique_ptr<EngineDecision> decision, const WebLoad::Begin& begun,
                                          bool isAsk, bool mainRedirect, double now, uint64_t order) {
  Outcome out;
  const NavigationFrame frame = frameOf(ask, isAsk);
  Pending pending;
  pending.decision = std::move(decision);
  pending.url = ask.url;
  pending.mainRedirect = mainRedirect;
  pending.redirect = ask.redirect;
  pending.isAsk = isAsk;
  pending.newWindow = ask.newWindow;
  // One the page begins at rest, or before the document of its own load came (while a document
  // loads, one the page begins ends that load in it).
  const WebLoad::Phase phase = load.phase();
  pending.mayMove = !isAsk && !ask.redirect && frame != NavigationFrame::Frame &&
                    isOtherSite(load.documentAddress(), ask.url) &&
                    (phase == WebLoad::Phase::Idle || phase == WebLoad::Phase::Started ||
                     phase == WebLoad::Phase::Measuring);
  pending.begun = begun;
  pending.generation = load.generation();
  pending.order = order;
  pending.byAddress = !isAsk && !ask.redirect && !ask.newWindow &&
                      WebViewNavigationType(ask.engineType) == WebViewNavigationType::Other;
  // The web process asks about the navigation asked for: the engine has begun the load.
  if (isAsk) out.effects = load.taken(now);
  const uint64_t id = nextId_++;
  pending_.emplace(id, std::move(pending));
  log(LogLevel::Debug, "WebView: navigation %llu asked (type %d%s%s%s)", static_cast<unsigned long long>(id),
      ask.engineType, isAsk ? ", the ask's" : "", ask.redirect ? ", a redirect" : "",
      begun.byUser ? ", the user's" : "");
  // The delegate answers on the main thread; the engine waits for it (the decision is kept).
  out.kind = Outcome::Asked;
  out.question = Question{id, WebRequest{ask.url, ask.method, begun.byUser, frame},
                          navigationTypeFor(ask.engineType, begun.byUser)};
  return out;
}

std::optional<WebLoad::Effects> PageDecisions::decided(WebLoad& load, uint64_t id, bool allowed, double now) {
  auto it = pending_.find(id);
  if (it == pending_.end()) {
    log(LogLevel::Debug, "WebView: navigation %llu decided after it was dropped", static_cast<unsigned long long>(id));
    return std::nullopt;  // dropped meanwhile (a stop, the next ask)
  }
  Pending d = std::move(it->second);
  pending_.erase(it);
  // A move the delegate refused is none.
  if (id == moveId_ && !allowed) moveUntil_ = 0;
  const bool current = d.generation == load.generation();
  log(LogLevel::Debug, "WebView: navigation %llu %s%s", static_cast<unsigned long long>(id),
      allowed ? "allowed" : "refused", current ? "" : " (a load started since it was asked)");
  WebLoad::Effects effects;
  if (!allowed) {
    d.decision->ignore();
    if (current && d.mainRedirect) {
      effects = load.redirectRefused(WebViewError::make(WebViewError::kErrorRedirectRefused, "redirect refused", d.url));
    } else if (current && d.isAsk) {
      effects = load.askRefused();
    } else if (!d.isAsk && !d.redirect) {
      load.refused(d.begun);
    }
  } else if (d.newWindow) {
    d.decision->loadHere();
  } else {
    d.decision->use();
    if (current && d.isAsk) load.allowed();
  }
  if (allowed && d.mayMove && !moving(now)) {
    // It may move the page (a new window's load does): until the engine says whose it was, the
    // page's next navigations to another site wait.
    moveBegan_ = now;
    moveUntil_ = now + moveBound_;
    moveTentative_ = !d.begun.page;
    moveId_ = 0;
    moveUrl_ = d.byAddress ? d.url : std::string();
    moveOrder_ = d.order;
  }
  if (allowed && !d.redirect) {
    lastLetGo_ = d.url;
    lastLetGoLoopback_ = kit_uri_is_loopback(d.url.c_str());
  }
  return effects;
}

void PageDecisions::dropAll() {
  // Taken out first: ignoring a navigation may have the engine report at once.
  auto dropped = std::move(pending_);
  pending_.clear();
  auto waiting = std::move(waiting_);
  waiting_.clear();
  moveUntil_ = 0;
  moveTentative_ = false;
  for (auto& [id, d] : dropped) d.decision->ignore();
  for (Waiting& w : waiting) w.decision->ignore();
}

void PageDecisions::started(double now) {
  // The engine tells only of the page's own loads: the navigation let go was the page's (its move
  // keeps its bound, counted from when it went).
  if (!moving(now)) return;
  moveTentative_ = false;
  moveBound_ = std::clamp(2 * (now - moveBegan_), moveBound_, kMoveBoundMost);
}

bool PageDecisions::responseAsked(double now) {
  // No load of the page started since the navigation was let go: the response is a frame's.
  if (!moveTentative_ || !moving(now)) return false;
  moveTentative_ = false;
  moveUntil_ = 0;
  log(LogLevel::Debug, "WebView: the navigation to another site let go was a frame's");
  return true;
}

void PageDecisions::moved(WebLoad& load, bool committed) {
  moveUntil_ = 0;
  moveTentative_ = false;
  if (!committed || waiting_.empty()) return;
  // The document that began them has gone.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (Waiting& w : waiting) {
    w.decision->ignore();
    load.refused(w.begun);
  }
}

std::vector<PageDecisions::Outcome> PageDecisions::release(WebLoad& load, double now) {
  std::vector<Outcome> out;
  if (waiting_.empty() || moving(now)) return out;
  if (moveUntil_ > 0) {
    // The move's bound passed before it ended: the engine is slower than the bound allowed for.
    moveUntil_ = 0;
    moveBound_ = std::min(2 * moveBound_, kMoveBoundMost);
  }
  auto waiting = std::move(waiting_);
  waiting_.clear();
  log(LogLevel::Debug, "WebView: the navigations that waited for the page's move go on");
  for (Waiting& w : waiting)
    out.push_back(ask(load, w.ask, std::move(w.decision), w.begun, false, false, now, w.order));
  return out;
}

std::vector<PageDecisions::Outcome> PageDecisions::frameNavigation(WebLoad& load, const std::string& url, double now) {
  std::vector<Outcome> out;
  // The frame's navigation was asked about just before the document said so: the latest one to
  // `url` among those waiting, those the delegate is asked about, and the one taken for a move.
  enum class Where { None, Waiting, Pending, Move } where = Where::None;
  uint64_t latest = 0;
  size_t waiting = 0;
  uint64_t pending = 0;
  // A frame's address set by a document navigates it as the engine's kind Other: a link followed or
  // a form sent in the same script is not taken for it.
  const auto byAddress = [](const NavigationAsk& ask) {
    return WebViewNavigationType(ask.engineType) == WebViewNavigationType::Other && !ask.newWindow && !ask.redirect;
  };
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (waiting_[i].ask.url == url && byAddress(waiting_[i].ask) && waiting_[i].order > latest) {
      where = Where::Waiting;
      latest = waiting_[i].order;
      waiting = i;
    }
  }
  for (const auto& [id, d] : pending_) {
    if (d.url == url && d.byAddress && d.mayMove && d.order > latest) {
      where = Where::Pending;
      latest = d.order;
      pending = id;
    }
  }
  if (moveTentative_ && moveUntil_ > now && !moveUrl_.empty() && moveUrl_ == url && moveOrder_ > latest)
    where = Where::Move;
  switch (where) {
    case Where::None:
      break;
    case Where::Waiting: {
      Waiting w = std::move(waiting_[waiting]);
      waiting_.erase(waiting_.begin() + std::ptrdiff_t(waiting));
      w.ask.frame = NavigationFrame::Frame;
      log(LogLevel::Debug, "WebView: a navigation waiting for the page's move was a frame's: it goes on");
      out.push_back(ask(load, w.ask, std::move(w.decision), w.begun, false, false, now, w.order));
      break;
    }
    case Where::Pending:
      pending_[pending].mayMove = false;
      break;
    case Where::Move:
      moveTentative_ = false;
      moveUntil_ = 0;
      log(LogLevel::Debug, "WebView: the navigation to another site let go was a frame's");
      break;
  }
  return out;
}

double PageDecisions::releaseAt() const { return waiting_.empty() ? WebLoad::kNever : moveUntil_; }

}  // namespace kit
