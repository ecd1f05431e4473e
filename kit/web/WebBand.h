#pragma once

// The band of a web view taller than the engine's (kit/web only; free of the engine, tested by
// tables of event orders). A view as high as its document (a page headed by it) has the engine's
// view no higher than a band: the engine's document is scrolled to the band around the part of the
// view on screen and held there. This unit owns that band: the band asked for, its move, which of
// the engine's frames show it, and what the input of the view reaches in the engine's view.
//
// A move scrolls the engine's document to the band asked (Engine::scrollTo) and waits for the
// page to say that it has drawn it and where it is (moved: the document may end before). The
// frames that show it are known by their height: once the page has said so, the engine's view is
// given the other of two heights a point apart, and its frames of that height (drawn after the
// page's word) are those shown, from the band's top; those drawn meanwhile are not shown. Any
// change of the engine's height during a move (the view resized, banded or not any more) either
// waits for frames of the new height, when the page has spoken, or asks the move anew: a move
// always ends, at the latest kMoveLimit after it began.
//
// Input is given in the view's points, which are the document's (the view is as high as it): a
// point goes to the engine's view at the band's place. While a move is under way, the engine's
// document is elsewhere than the frame shown: input waits until the move ends, then goes, in
// order, at the new band's place; input at a point the band does not reach waits for a band
// around it, after which the main side's wish is asked again. A tap the page refused because its document was not where the
// band holds it when the tap came (the page scrolled itself, or the tap was placed for the band
// before a move), as its web process tells (refused), is pressed again, kTapTries times at most.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace kit {

// An input event for the engine's view: a pointer's motion or button, or a wheel's scroll.
struct BandInput {
  enum class Kind { Motion, Button, Scroll };
  Kind kind = Kind::Motion;
  double x = 0;
  double y = 0;  // the view's points for WebBand::input; the engine view's for Engine::input
  uint32_t button = 0;
  uint32_t state = 0;  // of a button: pressed (1) or released (0)
  double dx = 0;       // of a scroll: points, positive towards the end of the page
  double dy = 0;
  bool operator==(const BandInput&) const = default;
};

class WebBand {
 public:
  // What the band asks of the engine's view (EnginePage carries it out through EngineView).
  class Engine {
   public:
    virtual ~Engine() = default;
    // Scroll the document to show it from `top` (points), held there while `pinned`; the page
    // answers with moved(`move`, ...) once it has drawn it.
    virtual void scrollTo(uint64_t move, double top, bool pinned) = 0;
    // Give the engine's view this height (points).
    virtual void resize(double height) = 0;
    // An input event at the engine view's points.
    virtual void input(const BandInput& input) = 0;
    // Call timeUp() `seconds` from now, in place of what was armed; a negative `seconds` disarms.
    virtual void wait(double seconds) = 0;
  };

  // The longest a move waits for the page's word and its frame.
  static constexpr double kMoveLimit = 10;
  // Input held during a move, at most (motions beyond it are dropped).
  static constexpr std::size_t kHeldInputs = 256;
  // How often a refused tap is pressed again, at most (a page that scrolls itself all the time
  // may refuse a few in a row).
  static constexpr int kTapTries = 20;

  explicit WebBand(Engine& engine) : engine_(engine) {}
  WebBand(const WebBand&) = delete;
  WebBand& operator=(const WebBand&) = delete;

  // The view's height and the band's (points; a band of 0: no bound), and the height up to which
  // a view is drawn whole (the engine's view as high as it) though higher than a band.
  void setView(double viewHeight, double bandHeight, double wholeHeight = 0);
  // Whether the view is drawn a band at a time.
  bool banded() const;
  // The height the engine's view is to have (points).
  double engineHeight() const;
  // The engine's view was made, at engineHeight(): the band's asks go to it from now on.
  void opened();

  // The main side's wish: the band from `top` (points down the view).
  void want(double top);
  // The document grew: a band it was too short for may be reached now.
  void documentGrew();
  // The page's zoom changed: the band is asked again at the new zoom.
  void zoomChanged();
  // A new document has come: shown from its top (a move asked when the last was not).
  void committed();
  // The page's word on the move `move`: the band's top it drew (points; none: its script did not
  // run, nothing moved), and the page's background then (0xRRGGBB).
  void moved(uint64_t move, std::optional<double> top, uint32_t background);
  // The move's time is up (Engine::wait).
  void timeUp();

  // A frame of the engine's view, `pixelHeight` high: where it is shown (its top in the view, and
  // the page's background), or none when it is not shown (drawn during a move).
  struct Shown {
    double top = 0;
    uint32_t background = 0xffffff;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> frame(int pixelHeight);

  // Input of the view (points of the view): to the engine's view at the band's place, or held
  // until the move under way ends.
  void input(const BandInput& input);
  // The page refused the last tap (its document was not at the band when the tap came).
  void refused();

  bool isMoving() const { return moving_; }
  // Where the frames shown now have their top.
  double top() const { return top_; }

 private:
  enum class Phase { Scrolling, Drawing };
  struct Tap {
    double x = 0;
    double y = 0;
    uint32_t button = 1;
    bool released = false;
    int tries = 0;
  };
  void move(bool again = false);
  // Asks the move to `target` (a new one, the last forgotten).
  void ask(double target);
  void endMove(std::optional<double> at);
  void fit();
  double wantedHeight() const;
  void deliver(const BandInput& input);
  // Whether the band reaches the point of `input` (view's points).
  bool reaches(const BandInput& input) const;
  // Asks a band around the point of `input`, which waits for it.
  void askFor(const BandInput& input);
  void send(const BandInput& input);

  Engine& engine_;
  bool open_ = false;
  double viewHeight_ = 0;
  double bandHeight_ = 0;
  double wholeHeight_ = 0;
  double engineHeight_ = 0;  // what the engine's view was given
  double wanted_ = 0;        // the main side's wish
  double asked_ = 0;         // the top last asked of the engine
  double top_ = 0;           // where the frames shown now have their top
  uint32_t background_ = 0xffffff;
  uint64_t id_ = 0;        // of the move last asked
  bool pinned_ = false;    // the document is held at the band (its last move was asked so)
  bool shorter_ = false;   // the engine's view is a point shorter than the band
  bool moving_ = false;
  bool leaving_ = false;   // to the top of a view no longer banded, still at the band's height
  Phase phase_ = Phase::Scrolling;
  double found_ = 0;       // where the page put the band (Phase::Drawing)
  int stale_ = 0;          // the height of frames that may have been drawn before the page's word
  int awaited_ = 0;        // the height of the frames that show the band
  std::deque<BandInput> held_;
  bool inputMove_ = false;  // the move under way was asked for the input held
  std::optional<Tap> tap_;  // the last tap given
};

}  // namespace kit
