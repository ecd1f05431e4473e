// The band of a web view taller than the engine's, without the engine: orders in which the main
// side's wishes, the page's word on a move, the engine's frames, the view's size, the user's input
// and the move's time limit can come, and what the engine's view is asked and shown from each.

#include "kit/web/WebBand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <optional>
#include <random>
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
//   "frame" (a frame of the engine's height now, marked as the page marks it: with the last move
//   asked pinned), "frame before" (of the height it had before its last resize), "frame P" (P
//   pixels high), "frame of M" (marked with the move M moves before the last, 0 the last; marks
//   are read back through markColours and markOf), "frame unmarked", "frame covered" (a marker
//   the page drew over), "tap X,Y" (a finger's motion, press and release there; "down X,Y" the
//   first two, "up X,Y" the last), "wheel X,Y", "refused" (the page refused the last tap),
//   "time up", "committed", "grew", "zoom".
// What is heard: "scroll T" (", pinned"), "resize H", "motion X,Y", "press X,Y", "release X,Y",
// "wheel X,Y" (the engine view's points), "wait S" ("wait -": disarmed), "shown T", "not shown",
// "held" (the move's frame, waiting for the page's word), "shown held T" (the frame held, shown
// on the page's word).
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
      band_.frame(pixels(height_), marked());
      heard.resize(mark);
    } else if (e == "moved") {
      said(band_.moved(move_, top_, 0xffffff));
    } else if (std::sscanf(e.c_str(), "moved at %lf", &a) == 1) {
      said(band_.moved(move_, a, 0xffffff));
    } else if (e == "moved none") {
      markedMove_ = markedBefore_;  // the script did not run: the page's marker is the last
      said(band_.moved(move_, std::nullopt, 0xffffff));
    } else if (e == "moved first") {
      said(band_.moved(firstMove_, top_, 0xffffff));
    } else if (e == "frame") {
      shown(band_.frame(pixels(height_), marked()));
    } else if (e == "frame before") {
      shown(band_.frame(pixels(before_), marked()));
    } else if (std::sscanf(e.c_str(), "frame of %lf", &a) == 1) {
      shown(band_.frame(pixels(height_), WebBand::markOf(WebBand::markColours(move_ - uint64_t(a)))));
    } else if (e == "frame unmarked") {
      shown(band_.frame(pixels(height_), std::nullopt));
    } else if (e == "frame covered") {
      WebBand::MarkCells cells = WebBand::markColours(move_);
      cells[0] = 0x336699;
      shown(band_.frame(pixels(height_), WebBand::markOf(cells)));
    } else if (std::sscanf(e.c_str(), "frame %lf", &a) == 1) {
      shown(band_.frame(int(a), marked()));
    } else if (std::sscanf(e.c_str(), "tap %lf,%lf", &a, &b) == 2) {
      band_.input({BandInput::Kind::Motion, a, b});
      band_.input({BandInput::Kind::Button, a, b, 1, 1});
      band_.input({BandInput::Kind::Button, a, b, 1, 0});
    } else if (std::sscanf(e.c_str(), "down %lf,%lf", &a, &b) == 2) {
      band_.input({BandInput::Kind::Motion, a, b});
      band_.input({BandInput::Kind::Button, a, b, 1, 1});
    } else if (std::sscanf(e.c_str(), "up %lf,%lf", &a, &b) == 2) {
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

  // The marker the page's frames carry now: that of the last move asked pinned, read back.
  std::optional<uint32_t> marked() const {
    return markedMove_ ? WebBand::markOf(WebBand::markColours(*markedMove_)) : std::nullopt;
  }

  void shown(WebBand::Fate fate) {
    switch (fate) {
      case WebBand::Fate::Hidden: heard.push_back("not shown"); break;
      case WebBand::Fate::Held: heard.push_back("held"); break;
      case WebBand::Fate::Shown: heard.push_back("shown " + number(band_.shownNow().top)); break;
    }
  }
  void said(bool showHeld) {
    if (showHeld) heard.push_back("shown held " + number(band_.shownNow().top));
  }

  // --- WebBand::Engine ---
  void scrollTo(uint64_t move, double top, bool pinned) override {
    if (firstMove_ == 0) firstMove_ = move;
    move_ = move;
    top_ = top;
    markedBefore_ = markedMove_;
    if (pinned)
      markedMove_ = move;
    else
      markedMove_.reset();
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
  std::optional<uint64_t> markedMove_;
  std::optional<uint64_t> markedBefore_;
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
// view 1,004 high: the band and the strip of the move's marker under it).
const std::vector<std::string> kStart{"view 30000 band 1000", "open", "committed", "moved", "frame"};
const std::vector<std::string> kStartHeard{"scroll 0, pinned", "wait 10", "wait -", "shown 0"};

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

// Which frames show the band: those of the engine view's height that carry the marker of the move
// that put it there, from the first of the move on; the engine's view keeps its size.
TEST(WebBandTest, AMoveEndsOnTheFirstFrameOfItsMarker) {
  const Case cases[] = {
      {"during a move, frames of the last move's marker, of none, or of a marker drawn over are not shown",
       {"want 5000", "frame of 1", "frame unmarked", "frame covered", "moved", "frame of 1", "frame", "frame"},
       {"scroll 5000, pinned", "wait 10", "not shown", "not shown", "not shown", "not shown", "wait -",
        "shown 5000", "shown 5000"}},
      {"the move's frame before the page's word waits for it, and is shown on it",
       {"want 5000", "frame", "frame", "moved", "frame"},
       {"scroll 5000, pinned", "wait 10", "held", "held", "wait -", "shown held 5000", "shown 5000"}},
      {"a frame of another height than the engine view's is not the band's",
       {"want 5000", "moved", "frame 2000", "frame"},
       {"scroll 5000, pinned", "wait 10", "not shown", "wait -", "shown 5000"}},
      {"at rest, only frames of the marker of the move that put the band there are shown",
       {"rest 5000", "frame of 1", "frame unmarked", "frame covered", "frame"},
       {"not shown", "not shown", "not shown", "shown 5000"}},
      {"the document ends before the band asked: shown where the page put it, on whole pixels",
       {"want 29500", "moved at 29000.3", "frame"},
       {"scroll 29500, pinned", "wait 10", "wait -", "shown 29000.5"}},
      {"a wish during a move is asked once it ended; one asked already is not asked again",
       {"want 5000", "want 8000", "moved", "frame", "want 8000"},
       {"scroll 5000, pinned", "wait 10", "wait -", "scroll 8000, pinned", "wait 10", "shown 5000"}},
      {"the page's word on a move asked before is not this one's",
       {"want 5000", "moved first", "frame of 1", "frame"},
       {"scroll 5000, pinned", "wait 10", "not shown", "held"}},
      {"a document grown to reach a band it was too short for: asked again",
       {"want 29500", "moved at 29000", "frame", "grew"},
       {"scroll 29500, pinned", "wait 10", "wait -", "shown 29000", "scroll 29500, pinned", "wait 10"}},
      {"a new zoom: the band asked again",
       {"zoom"},
       {"scroll 0, pinned", "wait 10"}},
      {"a new document: its band is asked as any move, and shown from the move's frame on",
       {"rest 5000", "committed", "frame of 1", "moved", "frame"},
       {"scroll 5000, pinned", "wait 10", "not shown", "wait -", "shown 5000"}},
      {"a new document at the top: marked by a move too (it has no marker of its own)",
       {"committed", "frame unmarked", "moved", "frame"},
       {"scroll 0, pinned", "wait 10", "not shown", "wait -", "shown 0"}},
  };
  for (const Case& c : cases) check(c);
}

// Whatever the view and the page do during a move, it ends, and the frames shown after it are of
// the band moved to.
TEST(WebBandTest, AMoveAlwaysEnds) {
  const Case cases[] = {
      {"the band's height changes after the page's word: the frames of the new height show it",
       {"want 5000", "moved", "view 30000 band 1200", "frame before", "frame"},
       {"scroll 5000, pinned", "wait 10", "resize 1204", "not shown", "wait -", "shown 5000"}},
      {"the band's height changes before the page's word",
       {"want 5000", "view 30000 band 1200", "frame before", "frame", "moved", "frame"},
       {"scroll 5000, pinned", "wait 10", "resize 1204", "not shown", "held", "wait -", "shown held 5000",
        "shown 5000"}},
      {"... after the move's frame was held: the frame held, of the height before, is not shown",
       {"want 5000", "frame", "view 30000 band 1200", "moved", "frame"},
       {"scroll 5000, pinned", "wait 10", "held", "resize 1204", "wait -", "shown 5000"}},
      {"the view is no longer banded: the move to its top is asked instead",
       {"want 5000", "view 900 band 1000", "moved first", "frame", "moved", "frame"},
       {"scroll 5000, pinned", "wait 10", "scroll 0", "wait 10", "not shown", "resize 900", "wait -", "shown 0"}},
      {"banded again during the move to the top",
       {"view 900 band 1000", "view 30000 band 1000", "want 5000", "moved", "frame"},
       {"scroll 0", "wait 10", "scroll 0, pinned", "wait 10", "wait -", "scroll 5000, pinned", "wait 10", "shown 0"}},
      {"the page never says: the band is taken to be where it was asked",
       {"want 5000", "tap 10,5100", "time up", "frame"},
       {"scroll 5000, pinned", "wait 10", "wait -", "motion 10,100", "press 10,100", "release 10,100", "shown 5000"}},
      {"its frame never comes",
       {"want 5000", "moved at 4000", "time up", "frame"},
       {"scroll 5000, pinned", "wait 10", "wait -", "shown 4000"}},
      {"its marker is never readable: the move ends, and no frame without it is shown",
       {"want 5000", "moved", "frame covered", "time up", "frame covered", "frame unmarked"},
       {"scroll 5000, pinned", "wait 10", "not shown", "wait -", "not shown", "not shown"}},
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
       {"scroll 5500, pinned", "wait 10", "wait -", "motion 100,100", "press 100,100", "release 100,100",
        "wheel 100,200", "motion 100,300", "press 100,300", "release 100,300", "shown 5500"}},
      {"... held through frames of the last move, and the move's frame held for the page's word",
       {"rest 5000", "want 5500", "tap 100,5600", "frame of 1", "frame", "moved"},
       {"scroll 5500, pinned", "wait 10", "not shown", "held", "wait -", "motion 100,100", "press 100,100",
        "release 100,100", "shown held 5500"}},
      {"at a part the band does not reach: a band around it first, then the band wished",
       {"rest 5000", "want 9000", "tap 100,5200", "moved", "frame", "moved", "frame", "tap 100,6300"},
       {"scroll 9000, pinned", "wait 10", "wait -", "scroll 4700, pinned", "wait 10", "shown 9000", "wait -",
        "motion 100,500", "press 100,500", "release 100,500", "scroll 9000, pinned", "wait 10", "shown 4700"}},
      {"at rest, where the band does not reach yet (nor its marker's strip under it)",
       {"rest 5000", "tap 100,6002", "moved", "frame"},
       {"scroll 5502, pinned", "wait 10", "wait -", "motion 100,500", "press 100,500", "release 100,500",
        "scroll 5000, pinned", "wait 10", "shown 5502"}},
      {"a move that begins as the held input goes: that input is given first",
       {"rest 5000", "want 6000", "tap 100,6100", "want 8000", "moved", "frame"},
       {"scroll 6000, pinned", "wait 10", "wait -", "motion 100,100", "press 100,100", "release 100,100",
        "scroll 8000, pinned", "wait 10", "shown 6000"}},
      {"a new document: what was held for the last is dropped",
       {"rest 5000", "want 9000", "tap 100,9100", "committed", "moved", "frame"},
       {"scroll 9000, pinned", "wait 10", "wait -", "scroll 9000, pinned", "wait 10", "wait -", "shown 9000"}},
      {"a tap refused as a move began is pressed again at the new band, after its frame",
       {"rest 5000", "tap 100,5200", "want 4500", "refused", "moved", "frame"},
       {"motion 100,200", "press 100,200", "release 100,200", "scroll 4500, pinned", "wait 10", "wait -",
        "press 100,700", "release 100,700", "shown 4500"}},
      {"a tap refused while the finger is down: pressed again once it has lifted",
       {"rest 5000", "down 100,5200", "refused", "up 100,5200"},
       {"motion 100,200", "press 100,200", "release 100,200", "press 100,200", "release 100,200"}},
      {"a refusal with no tap given: nothing",
       {"refused"},
       {}},
  };
  for (const Case& c : cases) check(c);
}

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

// A view no taller than what is drawn whole has the engine's view as high as it, and its document
// from its top: input goes where it is given, and its frames are shown without a marker.
TEST(WebBandTest, AViewDrawnWholeIsNotBanded) {
  Driver d;
  d.run({"view 3000 band 1334 whole 4096", "open", "committed", "frame", "tap 10,2500", "view 5000 band 1334 whole 4096",
         "moved", "frame", "view 3000 band 1334 whole 4096", "moved", "frame"});
  EXPECT_EQ(d.heard, (std::vector<std::string>{"shown 0", "motion 10,2500", "press 10,2500", "release 10,2500",
                                               "scroll 0, pinned", "wait 10", "resize 1338", "wait -",
                                               "shown 0", "scroll 0", "wait 10", "resize 3000", "wait -",
                                               "shown 0"}));
}

// The marker tells every move of a round of kMarks apart, and reads back through a rendering's
// small errors and through what the page's root does to the colours of all it draws; cells that
// are not its own (the page drew there, or over it) read as none.
TEST(WebBandTest, TheMarkerTellsMovesApartAndNothingElseReadsAsOne) {
  std::vector<bool> seen(WebBand::kMarks, false);
  for (uint64_t move = 1000; move < 1000 + WebBand::kMarks; ++move) {
    const std::optional<uint32_t> read = WebBand::markOf(WebBand::markColours(move));
    ASSERT_TRUE(read) << move;
    EXPECT_EQ(*read, move % WebBand::kMarks);
    EXPECT_FALSE(seen[*read]) << move;
    seen[*read] = true;
  }
  // What a page's root may do to the colours of all it draws, the marker's with them (the
  // engine's filter matrices and compositing), and what it must not read through.
  using Colour = std::array<double, 3>;
  const auto matrix = [](std::array<double, 9> m) {
    return std::function<Colour(Colour)>([m](Colour c) {
      return Colour{m[0] * c[0] + m[1] * c[1] + m[2] * c[2], m[3] * c[0] + m[4] * c[1] + m[5] * c[2],
                    m[6] * c[0] + m[7] * c[1] + m[8] * c[2]};
    });
  };
  const auto each = [](std::function<double(double)> f) {
    return std::function<Colour(Colour)>([f](Colour c) { return Colour{f(c[0]), f(c[1]), f(c[2])}; });
  };
  const double cosA = std::cos(2.0), sinA = std::sin(2.0);  // a hue turned by about 115 degrees
  struct Change {
    const char* name;
    std::function<Colour(Colour)> colour;
    bool read;
  };
  const Change changes[] = {
      {"as drawn", each([](double v) { return v; }), true},
      {"grayscale", matrix({0.2126, 0.7152, 0.0722, 0.2126, 0.7152, 0.0722, 0.2126, 0.7152, 0.0722}), true},
      {"invert", each([](double v) { return 255 - v; }), true},
      {"sepia", matrix({0.393, 0.769, 0.189, 0.349, 0.686, 0.168, 0.272, 0.534, 0.131}), true},
      {"brightness 0.3", each([](double v) { return 0.3 * v; }), true},
      {"contrast 0.4", each([](double v) { return 0.4 * v + 0.3 * 255; }), true},
      {"opacity 0.5 over white", each([](double v) { return 0.5 * v + 0.5 * 255; }), true},
      {"opacity 0.5 over black", each([](double v) { return 0.5 * v; }), true},
      {"opacity 0.25 over a grey background", each([](double v) { return 0.25 * v + 0.75 * 128; }), true},
      {"hue-rotate",
       matrix({0.213 + cosA * 0.787 - sinA * 0.213, 0.715 - cosA * 0.715 - sinA * 0.715, 0.072 - cosA * 0.072 + sinA * 0.928,
               0.213 - cosA * 0.213 + sinA * 0.143, 0.715 + cosA * 0.285 + sinA * 0.140, 0.072 - cosA * 0.072 - sinA * 0.283,
               0.213 - cosA * 0.213 - sinA * 0.787, 0.715 - cosA * 0.715 + sinA * 0.715, 0.072 + cosA * 0.928 + sinA * 0.072}),
       true},
      {"invert 0.9", each([](double v) { return 0.9 * (255 - v) + 0.1 * v; }), true},
      {"opacity 0.1 over white: the references too alike", each([](double v) { return 0.1 * v + 0.9 * 255; }), false},
      {"all of one colour", each([](double) { return 200.0; }), false},
  };
  const auto rendered = [](const Colour& c) {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) out = (out << 8) | uint32_t(std::clamp(std::lround(c[size_t(i)]), 0L, 255L));
    return out;
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    for (const uint64_t move : {uint64_t(0), uint64_t(100), uint64_t(WebBand::kMarks - 1)}) {
      WebBand::MarkCells cells = WebBand::markColours(move);
      for (uint32_t& cell : cells)
        cell = rendered(c.colour({double(cell >> 16), double((cell >> 8) & 0xff), double(cell & 0xff)}));
      EXPECT_EQ(WebBand::markOf(cells), c.read ? std::optional<uint32_t>(uint32_t(move)) : std::nullopt) << move;
    }
  }

  // Cells that are not the marker's, or not all of it.
  const WebBand::MarkCells drawn = WebBand::markColours(100);
  struct Cells {
    const char* name;
    std::function<void(WebBand::MarkCells&)> change;
    bool read;
  };
  const Cells cases[] = {
      {"some levels off, as a rendering or a slight blur leaves them",
       [](WebBand::MarkCells& m) {
         for (size_t i = 0; i < m.size(); ++i) m[i] = m[i] ? m[i] - 0x303030u * (i % 2) : 0x2a2a2au * (i % 2);
       },
       true},
      {"a bit halfway between the references", [](WebBand::MarkCells& m) { m[4] = 0x808080; }, false},
      {"a bit's complement not its complement", [](WebBand::MarkCells& m) { m[2 + WebBand::kMarkBits] ^= 0xffffffu; }, false},
      {"a bit of another colour than the references", [](WebBand::MarkCells& m) { m[3] = 0xff0000; }, false},
      {"the old marker of three cells of colour, over a white page",
       [](WebBand::MarkCells& m) {
         m.fill(0xffffff);
         m[0] = 0xff00ff;
         m[1] = 0x246d92;
         m[2] = 0x246d92 ^ 0xffffffu;
       },
       false},
      {"the old marker over a black page",
       [](WebBand::MarkCells& m) {
         m.fill(0);
         m[0] = 0xff00ff;
         m[1] = 0x246d92;
         m[2] = 0x246d92 ^ 0xffffffu;
       },
       false},
  };
  for (const Cells& c : cases) {
    SCOPED_TRACE(c.name);
    WebBand::MarkCells cells = drawn;
    c.change(cells);
    EXPECT_EQ(WebBand::markOf(cells), c.read ? std::optional<uint32_t>(100) : std::nullopt);
  }
  // A page's pixels: noise, however much of it, is no marker.
  std::mt19937 random(7);
  for (int sample = 0; sample < 100000; ++sample) {
    WebBand::MarkCells noise{};
    for (uint32_t& cell : noise) cell = random() & 0xffffffu;
    ASSERT_FALSE(WebBand::markOf(noise)) << sample;
  }
}

}  // namespace
}  // namespace web_band_test
