#pragma once

// The band of a web view taller than the engine's (kit/web only; free of the engine, tested by
// tables of event orders). A view as high as its document (a page headed by it) has the engine's
// view no higher than a band: the engine's document is scrolled to the band around the part of the
// view on screen and held there. This unit owns that band: the band asked for, its move, which of
// the engine's frames show it, and what the input of the view reaches in the engine's view.
//
// A move scrolls the engine's document to the band asked (Engine::scrollTo) and, in the same task
// of the page, marks it: the engine's view is kMarkStrip points higher than the band, and the app's
// marker of the move (markColours: a row of kMarkCells black and white cells at the left of that
// strip, over whatever the page draws there) stands in it. The marker reads through what the page's
// root does to the colours of all it draws (a filter: grayscale, invert, sepia, brightness, hue;
// an opacity over the view's background): its first two cells are a black and a white reference,
// and each other cell is a bit, the one whose reference it is near, in luminance. The page's frames carry their marker: those of the move
// (frame: its number read from the marker, by PageFrames::markOf) are those that show the band, from
// its first; those of another move, of another height or of no marker are not shown, nor is input
// mapped through them. The page says where it put the band (moved: the document may end before) as
// it scrolls; a marked frame that comes before its word waits for it. Any change of the band's height
// during a move gives the engine's view the new height, and the move ends on the first frame of that
// height and marker; a view no longer banded is scrolled back to its top and given its own height,
// and the frames of that height drawn after the page's word show it. A move always ends, at the
// latest kMoveLimit after it began.
//
// Input is given in the view's points, which are the document's (the view is as high as it): a
// point goes to the engine's view at the band's place. While a move is under way, the engine's
// document is elsewhere than the frame shown: input waits until the move ends, then goes, in
// order, at the new band's place; input at a point the band does not reach waits for a band
// around it, after which the main side's wish is asked again. A tap the page refused because its document was not where the
// band holds it when the tap came (the page scrolled itself, or the tap was placed for the band
// before a move), as its web process tells (refused), is pressed again, kTapTries times at most.

#include <array>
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
    // Scroll the document to show it from `top` (points), held there while `pinned`, and mark it
    // with markColours(`move`) while `pinned` (no marker else); the page answers with
    // moved(`move`, ...): at once when pinned, once it has drawn it else.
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
  // The strip under the band that the engine's view has in addition (points): the move's marker
  // stands in it; the frames shown leave it out.
  static constexpr double kMarkStrip = 4;
  // Moves the marker tells apart: it shows the move's number modulo this (kMarkBits bits).
  static constexpr int kMarkBits = 9;
  static constexpr uint32_t kMarks = 1u << kMarkBits;
  // The marker's cells, side by side: a black and a white reference, the move's bits, and their
  // complements (so that no page's pixels read as a marker by chance).
  static constexpr std::size_t kMarkCells = 2 + 2 * kMarkBits;
  using MarkCells = std::array<uint32_t, kMarkCells>;
  // The colours (0xRRGGBB) of the marker's cells for the move `move`.
  static MarkCells markColours(uint64_t move);
  // The move (modulo kMarks) that cells of these colours mark, read through any change of colour
  // that keeps the order of each channel's values (the references may swap: an inversion); none
  // when they are not a marker (the page drew there, or covered it; the references too alike).
  static std::optional<uint32_t> markOf(const MarkCells& cells);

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
  // run, nothing moved), and the page's background then (0xRRGGBB). True when the frame last held
  // (Fate::Held) is to be shown now, at shownNow().
  bool moved(uint64_t move, std::optional<double> top, uint32_t background);
  // The move's time is up (Engine::wait).
  void timeUp();

  // A frame of the engine's view, `pixelHeight` high, with the marker read in it (none: no marker
  // readable): not shown (drawn during a move, or not of the band), held until the page's word on
  // the move it shows (the move's first, come before the word), or shown at shownNow().
  enum class Fate { Hidden, Held, Shown };
  Fate frame(int pixelHeight, std::optional<uint32_t> mark);
  // Where a frame shown is: its top in the view, and the page's background.
  struct Shown {
    double top = 0;
    uint32_t background = 0xffffff;
    bool operator==(const Shown&) const = default;
  };
  Shown shownNow() const { return {top_, background_}; }
  // The rows at the bottom of a frame `pixelHeight` high that are the marker's strip, not the page's.
  int stripRows(int pixelHeight) const;

  // Input of the view (points of the view): to the engine's view at the band's place, or held
  // until the move under way ends.
  void input(const BandInput& input);
  // The page refused the last tap (its document was not at the band when the tap came): pressed
  // again once its release has been given (a refusal may come while the finger is still down).
  void refused();

  bool isMoving() const { return moving_; }
  // The main side's last wish (a view no longer banded: 0).
  double wanted() const { return wanted_; }
  // Where the frames shown now have their top.
  double top() const { return top_; }

 private:
  enum class Phase { Scrolling, Drawing };
  struct Tap {
    double x = 0;
    double y = 0;
    uint32_t button = 1;
    bool released = false;
    bool refusedEarly = false;  // refused before its release was given: pressed again after it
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
  bool moving_ = false;
  bool leaving_ = false;   // to the top of a view no longer banded, still at the band's height
  Phase phase_ = Phase::Scrolling;
  double found_ = 0;       // where the page put the band (Phase::Drawing)
  int stale_ = 0;          // the height of frames that may have been drawn before the page's word
  int awaited_ = 0;        // the height of the frames that show the band (a view no longer banded)
  bool frameHeld_ = false;  // a frame of the move came before the page's word
  std::optional<uint32_t> shownMark_;  // the marker of the frames shown at rest
  std::deque<BandInput> held_;
  bool inputMove_ = false;  // the move under way was asked for the input held
  std::optional<Tap> tap_;  // the last tap given
};

}  // namespace kit
