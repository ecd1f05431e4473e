// The band of a web view taller than the engine's, without the engine: orders in which the main
// side's wishes, the page's word on a move, the engine's frames, the view's size, the user's input
// and the move's time limit can come, and what the engine's view is asked and shown from each.

#include "kit/web/WebBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace web_band_test {
namespace {

using kit::BandInput;
using kit::WebBand;

std::string number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Feeds a WebBand the events of a case and writes down what the engine's view is asked and shown:
//   "view H band B" (points; "whole W" after it: the height drawn whole), "open", "want T",
//   "rest T" (a move to T the page answers and whose frame comes; what it asks is not written),
//   "moved" (the page's word on the last move: the band where asked), "moved at T", "moved none"
//   (its script did not run), "moved first" (the word on the first move of the case, late),
//   "frame" (a frame of the engine's height now), "frame before" (of the height it had before its
//   last resize), "frame P" (P pixels high), "tap X,Y", "wheel X,Y", "refused" (the page refused
//   the last tap), "time up", "committed", "grew", "zoom".
// What is heard: "scroll T" (", pinned"), "resize H", "motion X,Y", "press X,Y", "release X,Y",
// "wheel X,Y" (the engine view's points), "wait S" ("wait -": disarmed), "shown T", "not shown".
class Driver : private WebBand::Engine {
 public:
  std::vector<std::string> heard;

  void run(const std::vector<std::string>& events) {
    for (const std::string& e : events) step(e);
  }

 private:
  void step(const std::string& e) {
    double a = 0, b = 0, c = 0;
    if (std::sscanf(e.c_str(), "view %lf band %lf whole %lf", &a, &b, &c) == 3) {
      band_.setView(a, b, c);
    } else if (std::sscanf(e.c_str(), "view %lf band %lf", &a, &b) == 2) {
      band_.setView(a, b);
    } else if (e == "open") {
      height_ = band_.engineHeight();
      band_.opened();
    } else if (std::sscanf(e.c_str(), "want %lf", &a) == 1) {
      band_.want(a);
    } else if (std::sscanf(e.c_str(), "rest %lf", &a) == 1) {
      const size_t mark = heard.size();
      band_.want(a);
      band_.moved(move_, top_, 0xffffff);
      band_.frame(pixels(height_));
      heard.resize(mark);
    } else if (e == "moved") {
      band_.moved(move_, top_, 0xffffff);
    } else if (std::sscanf(e.c_str(), "moved at %lf", &a) == 1) {
      band_.moved(move_, a, 0xffffff);
    } else if (e == "moved none") {
      band_.moved(move_, std::nullopt, 0xffffff);
    } else if (e == "moved first") {
      band_.moved(firstMove_, top_, 0xffffff);
    } else if (e == "frame") {
      shown(band_.frame(pixels(height_)));
    } else if (e == "frame before") {
      shown(band_.frame(pixels(before_)));
    } else if (std::sscanf(e.c_str(), "frame %lf", &a) == 1) {
      shown(band_.frame(int(a)));
    } else if (std::sscanf(e.c_str(), "tap %lf,%lf", &a, &b) == 2) {
      band_.input({BandInput::Kind::Motion, a, b});
      band_.input({BandInput::Kind::Button, a, b, 1, 1});
      band_.input({BandInput::Kind::Button, a, b, 1, 0});
    } else if (std::sscanf(e.c_str(), "wheel %lf,%lf", &a, &b) == 2) {
      band_.input({BandInput::Kind::Scroll, a, b, 0, 0, 0, 40});
    } else if (e == "refused") {
      band_.refused();
    } else if (e == "time up") {
      band_.timeUp();
    } else if (e == "committed") {
      band_.committed();
    } else if (e == "grew") {
      band_.documentGrew();
    } else if (e == "zoom") {
      band_.zoomChanged();
    } else {
      FAIL() << "unknown event: " << e;
    }
  }

  static int pixels(double points) { return int(std::max(1.0, std::round(points)) * 2); }

  void shown(const std::optional<WebBand::Shown>& s) { heard.push_back(s ? "shown " + number(s->top) : "not shown"); }

  // --- WebBand::Engine ---
  void scrollTo(uint64_t move, double top, bool pinned) override {
    if (firstMove_ == 0) firstMove_ = move;
    move_ = move;
    top_ = top;
    heard.push_back("scroll " + number(top) + (pinned ? ", pinned" : ""));
  }
  void resize(double height) override {
    before_ = height_;
    height_ = height;
    heard.push_back("resize " + number(height));
  }
  void input(const BandInput& in) override {
    const std::string at = number(in.x) + "," + number(in.y);
    switch (in.kind) {
      case BandInput::Kind::Motion: heard.push_back("motion " + at); break;
      case BandInput::Kind::Button: heard.push_back((in.state ? "press " : "release ") + at); break;
      case BandInput::Kind::Scroll: heard.push_back("wheel " + at); break;
    }
  }
  void wait(double seconds) override { heard.push_back(seconds < 0 ? "wait -" : "wait " + number(seconds)); }

  WebBand band_{*this};
  uint64_t move_ = 0;
  uint64_t firstMove_ = 0;
  double top_ = 0;
  double height_ = 0;
  double before_ = 0;
};

struct Case {
  const char* name;
  std::vector<std::string> events;
  std::vector<std::string> heard;
};

// A view of 30,000 points, a band of 1,000, the first document at rest at its top (the engine's
// view 999 high: each move gives it the other of 1,000 and 999).
const std::vector<std::string> kStart{"view 30000 band 1000", "open", "committed", "moved", "frame"};
const std::vector<std::string> kStartHeard{"scroll 0, pinned", "wait 10", "resize 999", "wait -", "shown 0"};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  Driver d;
  std::vector<std::string> events = kStart;
  events.insert(events.end(), c.events.begin(), c.events.end());
  d.run(events);
  std::vector<std::string> heard = kStartHeard;
  heard.insert(heard.end(), c.heard.begin(), c.heard.end());
  EXPECT_EQ(d.heard, heard);
}

// What a frame shows of the document, and when a move ends.
TEST(WebBandTest, AMoveEndsOnTheFirstFrameDrawnAfterThePageSaysWhereTheBandIs) {
  const Case cases[] = {
      {"frames before the page's word, and of the height before it, are not shown",
       {"want 5000", "frame", "moved", "frame before", "frame", "frame"},
       {"scroll 5000, pinned", "wait 10", "not shown", "resize 1000", "not shown", "wait -", "shown 5000",
        "shown 5000"}},
      {"the document ends before the band asked: shown where the page put it, on whole pixels",
       {"want 29500", "moved at 29000.3", "frame"},
       {"scroll 29500, pinned", "wait 10", "resize 1000", "wait -", "shown 29000.5"}},
      {"a wish during a move is asked once it ended; one asked already is not asked again",
       {"want 5000", "want 8000", "moved", "frame", "want 8000"},
       {"scroll 5000, pinned", "wait 10", "resize 1000", "wait -", "scroll 8000, pinned", "wait 10", "shown 5000"}},
      {"the page's word on a move asked before is not this one's",
       {"want 5000", "moved first", "frame"},
       {"scroll 5000, pinned", "wait 10", "not shown"}},
      {"a document grown to reach a band it was too short for: asked again",
       {"want 29500", "moved at 29000", "frame", "grew"},
       {"scroll 29500, pinned", "wait 10", "resize 1000", "wait -", "shown 29000", "scroll 29500, pinned", "wait 10"}},
      {"a new zoom: the band asked again",
       {"zoom"},
       {"scroll 0, pinned", "wait 10"}},
      {"a new document: its band is asked as any move, and shown from the move's frame on",
       {"rest 5000", "committed", "frame", "moved", "frame"},
       {"scroll 5000, pinned", "wait 10", "not shown", "resize 999", "wait -", "shown 5000"}},
  };
  for (const Case& c : cases) check(c);
}

// Whatever the view and the page do during a move, it ends, and the frames shown after it are of
// the band moved to.
TEST(WebBandTest, AMoveAlwaysEnds) {
  const Case cases[] = {
      {"the band's height changes after the page's word: the frames of the new height show it",
       {"want 5000", "moved", "view 30000 band 1200", "frame before", "frame"},
       {"scroll 5000, pinned", "wait 10", "resize 1000", "resize 1200", "not shown", "wait -", "shown 5000"}},
      {"the band's height changes before the page's word",
       {"want 5000", "view 30000 band 1200", "frame", "moved", "frame"},
       {"scroll 5000, pinned", "wait 10", "resize 1199", "not shown", "resize 1200", "wait -", "shown 5000"}},
      {"... onto the height of frames drawn before the page's word: the other height",
       {"want 5000", "moved", "view 30000 band 999", "frame 1998", "frame"},
       {"scroll 5000, pinned", "wait 10", "resize 1000", "resize 998", "not shown", "wait -", "shown 5000"}},
      {"the view is no longer banded: the move to its top is asked instead",
       {"want 5000", "view 900 band 1000", "moved first", "frame", "moved", "frame"},
       {"scroll 5000, pinned", "wait 10", "scroll 0", "wait 10", "not shown", "resize 900", "wait -", "shown 0"}},
      {"banded again during the move to the top",
       {"view 900 band 1000", "view 30000 band 1000", "want 5000", "moved", "frame"},
       {"scroll 0", "wait 10", "scroll 0, pinned", "wait 10", "resize 1000", "wait -", "scroll 5000, pinned", "wait 10",
        "shown 0"}},
      {"the page never says: the band is taken to be where it was asked",
       {"want 5000", "tap 10,5100", "time up", "frame"},
       {"scroll 5000, pinned", "wait 10", "wait -", "motion 10,100", "press 10,100", "release 10,100", "shown 5000"}},
      {"its frame never comes",
       {"want 5000", "moved at 4000", "time up", "frame before"},
       {"scroll 5000, pinned", "wait 10", "resize 1000", "wait -", "shown 4000"}},
      {"the page's script did not run: nothing moved",
       {"rest 3000", "want 5000", "moved none", "frame"},
       {"scroll 5000, pinned", "wait 10", "wait -", "shown 3000"}},
  };
  for (const Case& c : cases) check(c);
}

// Input goes to the point of the document it was given at: at the band's place at rest, and after
// the frame of the band moved to during a move; a tap the page refused goes again.
TEST(WebBandTest, InputReachesTheDocumentWhereItWasGiven) {
  const Case cases[] = {
      {"at rest: at the band's place",
       {"rest 5000", "tap 100,5200", "wheel 100,5900"},
       {"motion 100,200", "press 100,200", "release 100,200", "wheel 100,900"}},
      {"during a move: held until its frame, then at the new band's place, in order",
       {"rest 5000", "want 5500", "tap 100,5600", "wheel 100,5700", "moved", "tap 100,5800", "frame"},
       {"scroll 5500, pinned", "wait 10", "resize 999", "wait -", "motion 100,100", "press 100,100",
        "release 100,100", "wheel 100,200", "motion 100,300", "press 100,300", "release 100,300", "shown 5500"}},
      {"at a part the band does not reach: a band around it first, then the band wished",
       {"rest 5000", "want 9000", "tap 100,5200", "moved", "frame", "moved", "frame", "tap 100,6300"},
       {"scroll 9000, pinned", "wait 10", "resize 999", "wait -", "scroll 4700, pinned", "wait 10", "shown 9000",
        "resize 1000", "wait -", "motion 100,500", "press 100,500", "release 100,500", "scroll 9000, pinned",
        "wait 10", "shown 4700"}},
      {"at rest, where the band does not reach yet",
       {"rest 5000", "tap 100,7000", "moved", "frame"},
       {"scroll 6500, pinned", "wait 10", "resize 999", "wait -", "motion 100,500", "press 100,500",
        "release 100,500", "scroll 5000, pinned", "wait 10", "shown 6500"}},
      {"a move that begins as the held input goes: that input is given first",
       {"rest 5000", "want 6000", "tap 100,6100", "want 8000", "moved", "frame"},
       {"scroll 6000, pinned", "wait 10", "resize 999", "wait -", "motion 100,100", "press 100,100",
        "release 100,100", "scroll 8000, pinned", "wait 10", "shown 6000"}},
      {"a new document: what was held for the last is dropped",
       {"rest 5000", "want 9000", "tap 100,9100", "committed", "moved", "frame"},
       {"scroll 9000, pinned", "wait 10", "wait -", "scroll 9000, pinned", "wait 10", "resize 999", "wait -",
        "shown 9000"}},
      {"a tap refused as a move began is pressed again at the new band, after its frame",
       {"rest 5000", "tap 100,5200", "want 4500", "refused", "moved", "frame"},
       {"motion 100,200", "press 100,200", "release 100,200", "scroll 4500, pinned", "wait 10", "resize 999",
        "wait -", "press 100,700", "release 100,700", "shown 4500"}},
      {"a refusal with no tap given: nothing",
       {"refused"},
       {}},
  };
  for (const Case& c : cases) check(c);
}

// A view no taller than what is drawn whole has the engine's view as high as it, and its document
// from its top: input goes where it is given.
TEST(WebBandTest, ARefusedTapIsPressedAgainABoundedNumberOfTimes) {
  Driver d;
  std::vector<std::string> events = kStart;
  events.insert(events.end(), {"rest 5000", "tap 100,5200"});
  for (int i = 0; i < WebBand::kTapTries + 3; ++i) events.push_back("refused");
  d.run(events);
  std::vector<std::string> heard = kStartHeard;
  heard.insert(heard.end(), {"motion 100,200", "press 100,200", "release 100,200"});
  for (int i = 0; i < WebBand::kTapTries; ++i) heard.insert(heard.end(), {"press 100,200", "release 100,200"});
  EXPECT_EQ(d.heard, heard);
  // A new tap has tries of its own.
  d.run({"tap 100,5300", "refused"});
  EXPECT_EQ(std::vector<std::string>(d.heard.end() - 5, d.heard.end()),
            (std::vector<std::string>{"motion 100,300", "press 100,300", "release 100,300", "press 100,300",
                                      "release 100,300"}));
}

TEST(WebBandTest, AViewDrawnWholeIsNotBanded) {
  Driver d;
  d.run({"view 3000 band 1334 whole 4096", "open", "committed", "frame", "tap 10,2500", "view 5000 band 1334 whole 4096",
         "moved", "frame", "view 3000 band 1334 whole 4096", "moved", "frame"});
  EXPECT_EQ(d.heard, (std::vector<std::string>{"shown 0", "motion 10,2500", "press 10,2500", "release 10,2500",
                                               "scroll 0, pinned", "wait 10", "resize 1334", "resize 1333", "wait -",
                                               "shown 0", "scroll 0", "wait 10", "resize 3000", "wait -",
                                               "shown 0"}));
}

}  // namespace
}  // namespace web_band_test
