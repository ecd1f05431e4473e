// What a web page may reach and what a web view shows, without the engine: which addresses are the
// machine's own, which requests and navigations of a page may go to them, which responses are
// shown and which navigations are the user's.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/web/PageDecisions.h"
#include "kit/core/LoopbackAddress.h"

namespace {

bool hostIsLoopback(const std::string& host) { return kit_host_is_loopback(host.data(), host.size()); }

// The machine's own addresses, in every form the URL parser folds into them; and names and
// addresses that only look like them.
TEST(LoopbackAddressTest, TheMachinesOwnAddressesInEveryFormTheParserFolds) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.3.4", true},
      {"127.1", true},             // the last number fills the bytes left
      {"0x7f.1", true},            // hexadecimal
      {"0177.0.0.1", true},        // octal
      {"2130706433", true},        // one number
      {"0x7F000001", true},
      {"127.0.0.1.", true},        // a final dot
      {"0.0.0.0", true},           // the unspecified address connects to the machine
      {"0", true},
      {"localhost", true},
      {"LocalHost", true},
      {"localhost.", true},
      {"downloads.localhost", true},
      {"%6cocalhost", true},       // escapes decoded
      {"[::1]", true},
      {"[0:0:0:0:0:0:0:1]", true},
      {"[::]", true},
      {"[::ffff:127.0.0.1]", true},  // IPv4 written as IPv6
      {"[::ffff:7f00:1]", true},
      {"[::127.0.0.1]", true},
      {"[::1%25lo]", true},        // with a zone
      {"128.0.0.1", false},
      {"126.255.255.255", false},
      {"10.0.0.1", false},
      {"192.168.1.2", false},
      {"0.0.0.1", false},
      {"127.0.0.256", false},      // no address: a name
      {"1.2.3.4.5", false},
      {"127..1", false},
      {"localhost.example.com", false},
      {"notlocalhost", false},
      {"example.com", false},
      {"[::2]", false},
      {"[::ffff:10.0.0.1]", false},
      {"[2001:db8::1]", false},
      {"[::1", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hostIsLoopback(c.host), c.loopback) << c.host;
}

TEST(LoopbackAddressTest, TheHostOfAnAddressIsFoundPastItsUserAndBeforeItsPort) {
  struct Case {
    const char* uri;
    const char* host;  // null: none
  };
  const Case cases[] = {
      {"http://127.0.0.1:54321/title/movie.mp4", "127.0.0.1"},
      {"https://user:secret@localhost/x", "localhost"},
      {"http://a@b@127.0.0.1/", "127.0.0.1"},
      {"ws://[::1]:8080/socket", "[::1]"},
      {"http://example.com?q=http://127.0.0.1/", "example.com"},
      {"http://example.com#@127.0.0.1", "example.com"},
      {"HTTP://EXAMPLE.COM", "EXAMPLE.COM"},
      {"data:text/html,<p>", nullptr},
      {"about:blank", nullptr},
      {"blob:http://127.0.0.1/3f1c", nullptr},
      {"/relative", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* host = nullptr;
    size_t length = 0;
    const bool found = kit_uri_host(c.uri, &host, &length);
    ASSERT_EQ(found, c.host != nullptr) << c.uri;
    if (found) {
      EXPECT_EQ(std::string(host, length), c.host) << c.uri;
    }
  }
  EXPECT_FALSE(kit_uri_is_loopback(nullptr));
}

// Every request of a page's documents: an address of the machine only from a page, and a
// document, of the machine, and never through an outside address's redirect; the page's own
// navigation (its main frame's request, as the engine names the page while it loads) is the
// view's to decide.
TEST(LoopbackAddressTest, APageFromOutsideReachesNoAddressOfTheMachine) {
  const char* outside = "http://example.com/page.html";
  const char* local = "http://127.0.0.1:38080/static/devices/device-17.html";
  const char* download = "http://127.0.0.1:54321/title/movie.mp4";
  struct Case {
    const char* name;
    const char* page;
    const char* document;
    const char* request;
    const char* redirectedFrom;
    bool allowed;
  };
  const Case cases[] = {
      {"an outside page asks for a download", outside, outside, download, nullptr, false},
      {"... by another form of the address", outside, outside, "http://0x7f.1:54321/title/movie.mp4", nullptr,
       false},
      {"... through a redirect of its own server", outside, outside, download, "http://example.com/go", false},
      {"an outside page asks for an outside address", outside, outside, "http://cdn.example.com/a.png", nullptr,
       true},
      {"a page of the machine asks for an address of it", local, local, download, nullptr, true},
      {"a redirect within the machine", local, local, download, "http://127.0.0.1:38080/go", true},
      {"a redirect from outside, even on a page of the machine", local, local, download,
       "http://example.com/go", false},
      {"an outside document while the owner loads a page of the machine", local, outside, download, nullptr,
       false},
      {"the owner's load of a page of the machine, after an outside page", local, outside, local, nullptr, true},
      {"... redirected within the machine", "http://127.0.0.1:38080/go", outside, local,
       "http://127.0.0.1:38080/go", true},
      {"an outside page's own load that redirects to the machine", "http://example.com/go", outside, local,
       "http://example.com/go", false},
      {"a page of no address (an HTML text)", "about:blank", "about:blank", download, nullptr, false},
      {"no page yet", nullptr, nullptr, download, nullptr, false},
      {"a request with no host", outside, outside, "data:image/png;base64,AAAA", nullptr, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit_page_may_request(c.page, c.document, c.request, c.redirectedFrom), c.allowed) << c.name;
}

// Navigations the page or a tap begins: to an address of the machine only from a document of it.
TEST(LoopbackAddressTest, APageNavigatesToTheMachineOnlyFromIt) {
  EXPECT_FALSE(kit::pageMayNavigate("http://example.com/", "http://127.0.0.1:54321/t/movie.mp4"));
  EXPECT_FALSE(kit::pageMayNavigate("http://example.com/", "http://[::1]:38080/"));
  EXPECT_FALSE(kit::pageMayNavigate("", "http://localhost/")) << "no document yet";
  EXPECT_TRUE(kit::pageMayNavigate("http://127.0.0.1:38080/a.html", "http://127.0.0.1:38080/b.html"));
  EXPECT_TRUE(kit::pageMayNavigate("http://example.com/", "https://example.org/"));
}

// A web view shows what the engine can show, except attachments, PDFs (the engine's own viewer)
// and empty answers (the page shown stays).
TEST(WebPagePolicyTest, AResponseIsShownWhenItIsAPageWithContent) {
  struct Case {
    unsigned status;
    const char* type;
    const char* disposition;
    bool engineShows;
    bool shown;
  };
  const Case cases[] = {
      {200, "text/html", "", true, true},
      {200, "image/png", "inline", true, true},
      {404, "text/html", "", true, true},  // a server's own error page is a page
      {200, "application/octet-stream", "", false, false},
      {200, "text/html", "attachment; filename=\"a.html\"", true, false},
      {200, "application/pdf", "", true, false},
      {200, "Application/PDF", "", true, false},
      {200, "text/pdf", "", true, false},
      {204, "text/html", "", true, false},
      {205, "text/plain", "", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit::webViewShowsResponse(c.status, c.type, c.disposition, c.engineShows), c.shown)
        << c.status << " " << c.type << " " << c.disposition;
}

// The page's own document must be a page: a picture, a sound or a film answered for it (as a page's
// HTML served as a picture, which the engine would show as a broken picture on white) is not shown,
// and the page shown before stays; a frame shows such an answer. Whatever is not shown at all
// stays so for both.
TEST(WebPagePolicyTest, ThePagesOwnDocumentIsNoPictureSoundOrFilm) {
  struct Answer : kit::EngineDecision {
    std::string said;
    void use() override { said = "used"; }
    void ignore() override { said = "ignored"; }
    void loadHere() override { said = "loaded here"; }
  };
  using Shown = kit::PageDecisions::Shown;
  struct Case {
    const char* type;
    bool engineShows;
    Shown page;   // as the page's document
    Shown frame;  // as a frame's
  };
  const Case cases[] = {
      {"text/html", true, Shown::Page, Shown::Page},
      {"text/plain", true, Shown::Page, Shown::Page},
      {"application/xhtml+xml", true, Shown::Page, Shown::Page},
      {"image/svg+xml", true, Shown::Page, Shown::Page},
      {"image/png", true, Shown::NotAPage, Shown::Page},
      {"IMAGE/JPEG", true, Shown::NotAPage, Shown::Page},
      {"image/gif", true, Shown::NotAPage, Shown::Page},
      {"video/mp4", true, Shown::NotAPage, Shown::Page},
      {"audio/mpeg", true, Shown::NotAPage, Shown::Page},
      {"application/octet-stream", false, Shown::NotAPage, Shown::NotAPage},
  };
  for (const Case& c : cases) {
    for (const kit::NavigationFrame frame : {kit::NavigationFrame::Page, kit::NavigationFrame::Frame}) {
      const bool page = frame == kit::NavigationFrame::Page;
      SCOPED_TRACE(std::string(c.type) + (page ? " as the page" : " in a frame"));
      kit::ResponseAsk ask;
      ask.status = 200;
      ask.mimeType = c.type;
      ask.engineShows = c.engineShows;
      ask.contentLength = 1000;
      ask.frame = frame;
      Answer answer;
      const Shown shown = kit::PageDecisions::response(ask, answer);
      EXPECT_EQ(shown, page ? c.page : c.frame);
      EXPECT_EQ(answer.said, shown == Shown::Page ? "used" : "ignored");
    }
  }
}

// A frame made of the page's own text is drawn; any other address of no web scheme is not.
TEST(WebPagePolicyTest, FramesOfThePagesOwnTextAreDrawn) {
  for (const char* own : {"about:srcdoc", "data:text/html,<p>x</p>", "DATA:image/png;base64,AA"})
    EXPECT_TRUE(kit::isPagesOwnFrame(own)) << own;
  for (const char* other : {"about:srcdoc2", "about:blank", "blob:http://example.com/1", "http://example.com/",
                            "javascript:1", "file:///etc/passwd", "xdata:,x"})
    EXPECT_FALSE(kit::isPagesOwnFrame(other)) << other;
}

// A link followed or a form sent is the user's kind only when a tap began it; other kinds are
// told as they are.
TEST(WebPagePolicyTest, OnlyATapsLinkOrFormIsToldAsTheUsers) {
  using Type = kit::WebViewNavigationType;
  struct Case {
    Type engine;
    bool byUser;
    Type told;
  };
  const Case cases[] = {
      {Type::LinkClicked, true, Type::LinkClicked},     {Type::LinkClicked, false, Type::Other},
      {Type::FormSubmitted, true, Type::FormSubmitted}, {Type::FormSubmitted, false, Type::Other},
      {Type::FormResubmitted, false, Type::Other},      {Type::BackForward, false, Type::BackForward},
      {Type::Reload, false, Type::Reload},              {Type::Other, false, Type::Other},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit::navigationTypeFor(int(c.engine), c.byUser), c.told) << int(c.engine) << " " << c.byUser;
}

// What the view answers the engine's questions about navigations, with the page's load and without
// the engine. A case starts from a page shown ("shown http://...") or from the owner's load of one
// under way ("loading http://...": started, nothing of it come yet), then:
//   "nav URL [link|form|reload|back] [gesture] [pressed] [redirect] [page|frame] [window]": the
//       engine asks about a navigation (the kind is Other unless named; "gesture": the engine says
//       a user's gesture began it; "pressed": the press of the pointer itself followed the link or
//       sent the form; "page", "frame": whose the engine's view says it is, which it says of
//       redirects); written down as the engine's answer at once ("used", "ignored") or as the
//       delegate's question ("asked LinkClicked, by user", ", a frame's" when the view knows)
//   "answer yes|no": the delegate answers the last question; written down as the engine's answer
//       ("used", "ignored", "loaded here"), or "dropped" when the question was dropped
//   "tap", "drop" (every open question refused: a stop, the next ask), "ask URL" (the owner's next
//       load, handed to the engine), "started" (the engine starts a load of the page),
//       "committed", "failed" (the page's load), "response" (the engine asks about a response),
//       "release" (time passed), "framed URL" (a document of the page gave a frame the address URL);
//       after these five, what waited and goes on is written down as "asked ..." each (", a frame's"
//       when the view knows), and a tap refused that opened nothing as "told, failed CODE"; "at T"
// Each written line ends with what the load made of it: ", taken" (the engine began the owner's
// load), ", failed CODE".
class DecisionsDriver {
 public:
  std::vector<std::string> said;

  void run(const std::vector<std::string>& events) {
    for (const std::string& e : events) step(e);
  }
  const kit::WebLoad& load() const { return load_; }

 private:
  class Answer : public kit::EngineDecision {
   public:
    explicit Answer(std::string& to) : to_(to) {}
    void use() override { to_ = "used"; }
    void ignore() override { to_ = "ignored"; }
    void loadHere() override { to_ = "loaded here"; }

   private:
    std::string& to_;
  };

  void step(const std::string& e) {
    std::istringstream words(e);
    std::string verb, url;
    words >> verb;
    if (verb == "shown" || verb == "loading") {
      words >> url;
      load_.engineUp(0);
      load_.ask(kit::WebLoad::Ask::Load, 0, {url, {}});
      load_.handed(url);
      load_.allowed();
      load_.started(0);
      load_.startHeard();
      if (verb == "shown") {
        load_.committed(url);
        load_.finished();
        load_.measured(0);
      }
      return;
    }
    if (verb == "at") {
      words >> now_;
    } else if (verb == "ask") {
      words >> url;
      load_.ask(kit::WebLoad::Ask::Load, now_, {url, {}});
      load_.handed(url);
    } else if (verb == "tap") {
      load_.userInput(now_);
    } else if (verb == "drop") {
      decisions_.dropAll();
      waiting_.clear();
    } else if (verb == "started") {
      decisions_.started(now_);
      load_.started(now_);
    } else if (verb == "nav") {
      kit::NavigationAsk ask;
      words >> ask.url;
      for (std::string word; words >> word;) {
        using Type = kit::WebViewNavigationType;
        if (word == "link") ask.engineType = int(Type::LinkClicked);
        else if (word == "form") ask.engineType = int(Type::FormSubmitted);
        else if (word == "reload") ask.engineType = int(Type::Reload);
        else if (word == "back") ask.engineType = int(Type::BackForward);
        else if (word == "gesture") ask.userGesture = true;
        else if (word == "pressed") ask.pressed = true;
        else if (word == "page") ask.frame = kit::NavigationFrame::Page;
        else if (word == "frame") ask.frame = kit::NavigationFrame::Frame;
        else if (word == "redirect") ask.redirect = true;
        else if (word == "window") ask.newWindow = true;
        else FAIL() << "unknown word in: " << e;
      }
      answers_.push_back(std::make_unique<std::string>());
      auto outcome = decisions_.navigation(load_, ask, std::make_unique<Answer>(*answers_.back()), now_);
      std::string line = *answers_.back();
      if (outcome.question) {
        line = "asked " + typeName(outcome.question->type) + (outcome.question->request.byUser ? ", by user" : "") +
               (outcome.question->request.frame == kit::NavigationFrame::Frame ? ", a frame's" : "");
        lastQuestion_ = outcome.question->id;
        lastAnswer_ = answers_.back().get();
      } else if (line.empty()) {
        waiting_.push_back({ask.url, answers_.back().get()});
        line = "waits";
      }
      said.push_back(line + effects(outcome.effects));
    } else if (verb == "committed" || verb == "failed" || verb == "release" || verb == "response" ||
               verb == "framed") {
      // The page's load committed a document or failed (the move is over), or time passed.
      if (verb == "committed" || verb == "failed") decisions_.moved(load_, verb == "committed");
      if (verb == "response") decisions_.responseAsked(now_);
      if (verb == "committed") waiting_.clear();  // refused: their document went
      if (verb == "framed") {
        words >> url;
        for (const auto& outcome : decisions_.frameNavigation(load_, url, now_)) {
          if (!outcome.question) continue;
          said.push_back("asked " + typeName(outcome.question->type) +
                         (outcome.question->request.frame == kit::NavigationFrame::Frame ? ", a frame's" : ""));
          lastQuestion_ = outcome.question->id;
          // The latest of those waiting to the address.
          for (auto w = waiting_.rbegin(); w != waiting_.rend(); ++w) {
            if (w->url != url) continue;
            lastAnswer_ = w->answer;
            waiting_.erase(std::next(w).base());
            break;
          }
        }
      }
      if (auto told = load_.tapRefusalDue(now_); !told.empty()) said.push_back("told" + effects(told));
      for (const auto& outcome : decisions_.release(load_, now_)) {
        if (outcome.question) {
          said.push_back("asked " + typeName(outcome.question->type));
          lastQuestion_ = outcome.question->id;
          lastAnswer_ = waiting_.empty() ? nullptr : waiting_.front().answer;
          if (!waiting_.empty()) waiting_.erase(waiting_.begin());
        }
      }
    } else if (verb == "answers") {
      // What every navigation so far was answered, in order (empty: not yet).
      std::string all;
      for (const auto& answer : answers_) all += (all.empty() ? "" : "|") + *answer;
      said.push_back(all);
    } else if (verb == "answer") {
      std::string yes;
      words >> yes;
      auto effects = decisions_.decided(load_, lastQuestion_, yes == "yes", now_);
      said.push_back(effects ? *lastAnswer_ + this->effects(*effects) : "dropped");
    } else {
      FAIL() << "unknown event: " << e;
    }
  }

  static std::string typeName(kit::WebViewNavigationType type) {
    const char* names[] = {"LinkClicked", "FormSubmitted", "BackForward", "Reload", "FormResubmitted", "Other"};
    return names[int(type)];
  }

  std::string effects(const kit::WebLoad::Effects& effects) const {
    std::string text;
    for (const kit::WebLoad::Effect& f : effects) {
      if (f.kind == kit::WebLoad::Effect::Deadline && f.at != kit::WebLoad::kNever) text += ", taken";
      if (f.kind == kit::WebLoad::Effect::Failed) text += ", failed " + std::to_string(f.end.error.code);
    }
    return text;
  }

  kit::WebLoad load_;
  double now_ = 0;
  kit::PageDecisions decisions_;
  std::vector<std::unique_ptr<std::string>> answers_;
  uint64_t lastQuestion_ = 0;
  std::string* lastAnswer_ = nullptr;
  struct Waiting {
    std::string url;
    std::string* answer;
  };
  std::vector<Waiting> waiting_;  // the navigations waiting and their answers, oldest first
};

struct DecisionCase {
  const char* name;
  std::vector<std::string> events;
  std::vector<std::string> said;
};

std::vector<std::string> repeated(const std::string& event, int times) { return std::vector<std::string>(size_t(times), event); }

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::vector<std::string> refusedByTheDelegate(int times) {
  std::vector<std::string> events;
  for (int i = 0; i < times; ++i) events = joined(events, {"nav http://example.org/ reload", "answer no"});
  return events;
}

std::vector<std::string> saidOfRefusals(int times) {
  std::vector<std::string> said;
  for (int i = 0; i < times; ++i) said = joined(said, {"asked Reload", "ignored"});
  return said;
}

const DecisionCase kDecisions[] = {
    {"frames of the page's own text are drawn without asking the delegate",
     {"shown http://example.com/", "nav about:srcdoc", "nav data:text/html,<p>x</p>"},
     {"used", "used"}},
    {"a window of the page's own text is no frame: refused as any other scheme",
     {"shown http://example.com/", "nav data:text/html,x window", "nav file:///etc/passwd link gesture",
      "nav javascript:1"},
     {"ignored", "ignored", "ignored"}},
    {"a page from outside reaches no address of the machine, by a link (the tap told so, once it opened nothing "
     "else), a frame or a window",
     {"shown http://example.com/", "tap", "nav http://127.0.0.1:54321/t/movie.mp4 link gesture pressed",
      "nav http://localhost:38080/", "nav http://[::1]/ window", "at 2", "release", "at 3", "release"},
     {"ignored", "ignored", "ignored", "told, failed 110"}},
    {"a page of the machine reaches it",
     {"shown http://127.0.0.1:38080/a.html", "nav http://127.0.0.1:54321/t/movie.mp4"}, {"asked Other"}},
    {"the owner's load of the machine is asked, not judged, and taken as the engine asks about it",
     {"shown http://example.com/", "ask http://127.0.0.1:54321/t/movie.mp4", "at 1",
      "nav http://127.0.0.1:54321/t/movie.mp4",
      "answer yes"},
     {"asked Other, taken", "used"}},
    {"the delegate refusing the owner's load ends it without a report",
     {"shown http://example.com/", "ask http://example.com/next", "at 1", "nav http://example.com/next",
      "answer no"},
     {"asked Other, taken", "ignored"}},
    {"a tapped link is the user's, once: a link the tap's handler clicks after it is refused, never loaded in "
     "place; a link the page clicks by itself is the page's",
     {"shown http://example.com/", "tap", "nav http://example.org/ link gesture pressed",
      "nav http://example.com/2 link gesture", "nav http://example.com/3 link"},
     {"asked LinkClicked, by user", "ignored", "asked Other"}},
    {"a tapped link whose handler clicks another link first: the link pressed is the user's, the other the page's",
     {"shown http://example.com/", "tap", "nav http://example.com/frame.html link gesture",
      "nav http://example.com/main.html link gesture pressed"},
     {"asked Other", "asked LinkClicked, by user"}},
    {"a form the press sent is the user's, also after its handler's own navigation (it may have been a "
     "frame's); a further one is refused",
     {"shown http://example.com/", "tap", "nav http://example.com/frame gesture",
      "nav http://example.com/f form gesture pressed", "nav http://example.com/g form gesture"},
     {"asked Other, by user", "asked FormSubmitted, by user", "ignored"}},
    {"a tapped button whose script sets the address is the user's, of any kind, past the page's bound; its "
     "second navigation, once the first began the page's load, is refused",
     joined(joined({"shown http://example.com/"}, refusedByTheDelegate(20)),
            {"nav http://example.org/a", "tap", "nav http://example.org/b gesture", "answer yes", "started",
             "nav http://example.org/c gesture"}),
     joined(saidOfRefusals(20), {"ignored", "asked Other, by user", "used", "ignored"})},
    {"a move within the document is nobody's tap",
     {"shown http://example.com/p", "tap", "nav http://example.com/p#top gesture", "nav http://example.com/q link gesture pressed"},
     {"asked Other", "asked LinkClicked, by user"}},
    {"a tapped link to another scheme that opens nothing else is told as a failure that keeps the page",
     {"shown http://example.com/", "tap", "nav foo://bar link gesture pressed", "nav weixin://x", "at 3", "release"},
     {"ignored", "ignored", "told, failed 101"}},
    {"an app link refused within a tap leaves the tap to the page's web address, set in its handler or a moment "
     "later: nothing is told",
     {"shown http://example.com/", "tap", "nav weixin://dl/1 link gesture pressed", "nav http://example.com/get gesture",
      "at 3", "release", "tap", "nav weixin://dl/2 gesture", "at 5.5", "nav http://example.org/dl gesture",
      "at 9", "release"},
     {"ignored", "asked Other, by user", "ignored", "asked Other, by user"}},
    {"... and a hidden app-link frame the tap's handler makes leaves the tap to the link pressed",
     {"shown http://example.com/", "tap", "nav weixin://dl/3 gesture", "nav http://example.com/next link gesture pressed",
      "at 5", "release"},
     {"ignored", "asked LinkClicked, by user"}},
    {"... which, refused too, is told once",
     {"shown http://example.com/", "tap", "nav weixin://dl/3 gesture", "nav weixin://next link gesture pressed",
      "at 5", "release"},
     {"ignored", "ignored", "told, failed 101"}},
    {"... but a tapped link the delegate refused (it may open it elsewhere) spends the tap: the handler's next "
     "navigation is refused",
     {"shown http://example.com/", "tap", "nav http://example.org/x link gesture pressed", "answer no",
      "nav http://example.com/y gesture"},
     {"asked LinkClicked, by user", "ignored", "ignored"}},
    {"... and a load that starts after an app link refused is what the tap opened: nothing is told",
     {"shown http://example.com/", "tap", "nav weixin://dl/4 link gesture pressed", "at 1", "nav http://example.com/x",
      "answer yes", "started", "at 5", "release"},
     {"ignored", "asked Other", "used"}},
    {"hidden frames' refused app links spend nothing of the page's bound",
     joined(joined({"shown http://example.com/"}, repeated("nav weixin://x", 30)), {"nav http://example.org/"}),
     joined(repeated("ignored", 30), {"asked Other"})},
    {"reload and back the page begins are told as they are",
     {"shown http://example.com/", "nav http://example.com/ reload", "nav http://example.com/a back"},
     {"asked Reload", "asked BackForward"}},
    {"a redirect of the page's load to another scheme fails it",
     {"loading http://example.com/", "nav file:///etc/passwd redirect page"}, {"ignored, failed 101"}},
    {"the delegate refusing a redirect of the page's load fails it",
     {"loading http://example.com/", "nav http://example.org/ redirect page", "answer no"},
     {"asked Other", "ignored, failed 102"}},
    {"... not once another load of the page started since it was asked",
     {"loading http://example.com/", "nav http://example.org/ redirect page", "started", "answer no"},
     {"asked Other", "ignored"}},
    {"a frame's redirect after the page's document came, refused, fails nothing",
     {"shown http://example.com/", "nav http://example.org/ redirect frame", "answer no"},
     {"asked Other, a frame's", "ignored"}},
    {"a frame's redirect while the user's load has not come is never the page's: refused, it fails nothing",
     {"shown http://example.com/", "tap", "nav http://example.org/ link gesture pressed", "answer yes", "started",
      "nav weixin://x redirect frame", "nav http://example.org/ad redirect frame", "answer no",
      "nav http://example.org/2 redirect page", "answer yes"},
     {"asked LinkClicked, by user", "used", "ignored", "asked Other, a frame's", "ignored", "asked Other, by user",
      "used"}},
    {"a redirect of the page's load from outside onto the machine is refused and fails it, whoever began it",
     {"shown http://example.com/", "ask http://10.9.9.9/r302", "at 1", "nav http://10.9.9.9/r302", "answer yes", "started",
      "nav http://127.0.0.1:38080/x redirect page"},
     {"asked Other, taken", "used", "ignored, failed 110"}},
    {"... the page's own navigation, by any form of the address",
     {"shown http://10.9.9.9/", "nav http://10.9.9.9/r302?to=x", "answer yes", "started",
      "nav http://0x7f.1:38080/ redirect page"},
     {"asked Other", "used", "ignored, failed 110"}},
    {"... the redirect after a redirect to outside",
     {"shown http://127.0.0.1:38080/a", "ask http://127.0.0.1:38080/go", "at 1", "nav http://127.0.0.1:38080/go",
      "answer yes", "started", "nav http://example.org/r redirect page", "answer yes",
      "nav http://127.0.0.1:38080/b redirect page"},
     {"asked Other, taken", "used", "asked Other", "used", "ignored, failed 110"}},
    {"a redirect within the machine goes on",
     {"shown http://127.0.0.1:38080/a", "ask http://127.0.0.1:38080/go", "at 1", "nav http://127.0.0.1:38080/go",
      "answer yes", "started", "nav http://localhost:38080/b redirect page"},
     {"asked Other, taken", "used", "asked Other"}},
    {"a window allowed opens in the view", {"shown http://example.com/", "nav http://example.org/ window", "answer yes"},
     {"asked Other", "loaded here"}},
    {"the questions dropped are refused, and their answers go nowhere",
     {"shown http://example.com/", "nav http://example.org/", "drop", "answer yes"}, {"asked Other", "dropped"}},
    {"the page's own navigations refused count toward its bound: past it, the page is held where it is",
     joined(joined({"shown http://example.com/"}, repeated("nav file:///x back", 20)),
            {"nav http://example.org/", "tap", "nav http://example.org/ link gesture pressed"}),
     joined(repeated("ignored", 21), {"asked LinkClicked, by user"})},
    {"a page moves to another site one navigation at a time: from the engine's start of its load, what it begins "
     "meanwhile waits, none in place of another (the engine gives up a frame's last), and all go on once the move "
     "failed",
     {"shown http://example.com/", "nav http://example.org/1", "answer yes", "started",
      "nav http://example.net/2", "nav http://example.net/3", "failed", "answer yes", "answers"},
     {"asked Other", "used", "waits", "waits", "asked Other", "asked Other", "used", "used||used"}},
    {"frames of other sites the page adds all go: together at once, and later ones once the engine asked about a "
     "response before any load of the page started (a frame's)",
     {"shown http://example.com/", "nav http://ads.example.org/1", "nav http://video.example.net/2",
      "nav http://stats.example.io/3", "answer yes", "nav http://ads.example.org/4", "nav http://ads.example.org/5",
      "response", "at 1.5", "nav http://ads.example.org/6"},
     {"asked Other", "asked Other", "asked Other", "used", "waits", "waits", "asked Other", "asked Other",
      "asked Other"}},
    {"... but the page's own move, whose load the engine started, is not over by its frames' responses",
     {"shown http://example.com/", "nav http://example.org/move", "answer yes", "started", "response",
      "nav http://ads.example.org/1", "at 2", "release", "at 4", "release"},
     {"asked Other", "used", "waits", "asked Other"}},
    {"the page's own move is never lost to its frames: an advert frame that turns while the page moves by script",
     {"shown http://example.com/", "nav http://ads.example.org/1", "answer yes", "response", "at 0.7",
      "nav http://ads.example.org/2", "answer yes", "response", "at 1.4", "nav http://ads.example.org/3", "answer yes",
      "response", "at 2",
      "nav http://example.net/move", "answer yes", "started", "at 2.1",
      "nav http://ads.example.org/4", "committed", "answers"},
     {"asked Other", "used", "asked Other", "used", "asked Other", "used", "asked Other", "used", "waits",
      "used|used|used|used|ignored"}},
    {"frames of other sites the page adds while it moves go as soon as its document says it gave them their "
     "addresses (the latest navigation asked to each), and the move still goes on; the page's own navigation waits",
     {"shown http://example.com/", "nav http://example.org/move", "answer yes", "started",
      "nav http://ads.example.org/1", "nav http://ads.example.org/1", "nav http://example.net/2",
      "framed http://ads.example.org/1", "answer yes", "committed", "answers"},
     {"asked Other", "used", "waits", "waits", "waits", "asked Other, a frame's", "used", "used|ignored|used|ignored"}},
    {"a frame let go at rest is no move once the page's document says so: those after it go at once, and a frame "
     "the delegate is asked about makes none either",
     {"shown http://example.com/", "nav http://ads.example.org/1", "answer yes", "nav http://video.example.net/2",
      "framed http://ads.example.org/1", "framed http://video.example.net/2", "answer yes",
      "nav http://stats.example.io/3"},
     {"asked Other", "used", "waits", "asked Other", "used", "asked Other"}},
    {"... and the word is of a navigation asked before it, as an address set navigates a frame: a later navigation "
     "to that address, and a link the page's script followed to it, still wait",
     {"shown http://example.com/", "nav http://example.org/move", "answer yes", "started",
      "framed http://ads.example.org/1", "nav http://ads.example.org/1", "nav http://example.net/2 link",
      "framed http://example.net/2"},
     {"asked Other", "used", "waits", "waits"}},
    {"a load of the page in its own site is no move",
     {"shown http://example.com/", "nav http://example.com/2", "answer yes", "started",
      "nav http://ads.example.org/1"},
     {"asked Other", "used", "asked Other"}},
    {"... or once the move's time is up; and the owner's load of another site is a move too",
     {"shown http://example.com/", "ask http://example.org/", "nav http://example.org/", "at 1", "nav http://example.net/2",
      "release", "at 4", "release", "answer yes"},
     {"asked Other", "waits", "asked Other", "used"}},
    {"on a busy machine the engine begins a move later than its time: the page's next moves wait twice as long, "
     "never replaced by what waited before the engine began them",
     {"shown http://example.com/", "nav http://example.org/1", "answer yes", "nav http://example.net/2", "at 3.5",
      "release", "answer yes", "nav http://example.org/3", "at 9", "release", "committed", "answers"},
     {"asked Other", "used", "waits", "asked Other", "used", "waits", "used|used|ignored"}},
    {"... and at least twice what the engine took to begin one",
     {"shown http://example.com/", "nav http://example.org/1", "answer yes", "at 2.5", "started", "committed",
      "at 10", "nav http://example.net/2", "answer yes", "nav http://example.org/3", "at 14", "release", "committed",
      "answers"},
     {"asked Other", "used", "asked Other", "used", "waits", "used|used|ignored"}},
    {"once the move's document came, what waited was the document's that went: refused",
     {"shown http://example.com/", "nav http://example.org/1", "answer yes", "started",
      "nav http://example.net/2", "nav http://example.org/ad", "committed", "at 10", "release", "answers"},
     {"asked Other", "used", "waits", "waits", "used|ignored|ignored"}},
    {"a move the delegate refused is none; a page's navigation in its own site, and the user's, never wait",
     {"shown http://example.com/", "nav http://example.org/1", "answer no", "nav http://example.net/2", "answer yes",
      "nav http://example.com/3", "tap", "nav http://example.net/4 link gesture pressed"},
     {"asked Other", "ignored", "asked Other", "used", "asked Other", "asked LinkClicked, by user"}},
    {"... and so do those the delegate refuses",
     joined(joined({"shown http://example.com/"}, refusedByTheDelegate(20)), {"nav http://example.org/"}),
     joined(saidOfRefusals(20), {"ignored"})},
};

TEST(WebPageDecisionsTest, WhatTheViewAnswersTheEnginesQuestions) {
  for (const DecisionCase& c : kDecisions) {
    SCOPED_TRACE(c.name);
    DecisionsDriver driver;
    driver.run(c.events);
    EXPECT_EQ(driver.said, c.said);
  }
}

}  // namespace
