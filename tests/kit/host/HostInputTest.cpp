#include "kit/host/HostInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/NotificationCenter.h"
#include "kit/host/ScreenRenderer.h"
#include "kit/media/SystemVolume.h"
#include "kit/testing/DriverTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"

namespace kit {
namespace {

// Records the touches that reach it.
struct TouchRecorder : View {
  using View::View;
  std::vector<std::vector<Point>> moves;  // the locations of every touch, per move
  int began = 0, ended = 0, cancelled = 0;
  void touchesBegan(const TouchSet& t, Event*) override { began += int(t.size()); }
  void touchesMoved(const TouchSet&, Event* e) override {
    std::vector<Point> at;
    for (Touch* t : e->allTouches()) at.push_back(t->locationInView(nullptr));
    moves.push_back(at);
  }
  void touchesEnded(const TouchSet& t, Event*) override { ended += int(t.size()); }
  void touchesCancelled(const TouchSet& t, Event*) override { cancelled += int(t.size()); }
};

// Takes the wheel itself (as a web page does) while `takes` is set, recording what it got.
struct WheelTaker : View {
  using View::View;
  bool takes = true;
  std::vector<std::string> got;
  bool wheel(Point p, double x, double y) override {
    if (takes) got.push_back(toString(p) + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    return takes;
  }
};

struct ReturnWatcher : Object, TextFieldDelegate {
  int returns = 0;
  bool textFieldShouldReturn(TextField*) override {
    ++returns;
    return true;
  }
};

class HostInputTest : public testing::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    input_ = std::make_unique<HostInput>([this] { return window_.get(); });
  }
  void TearDown() override {
    input_.reset();
    DriverTest::TearDown();
  }
  std::shared_ptr<Button> addButton(Rect frame, int* taps) {
    auto b = make<Button>(frame);
    b->addTarget(nullptr, [taps](Control*) { ++*taps; }, ControlEvent::TouchUpInside);
    window_->addSubview(b);
    return b;
  }
  std::shared_ptr<TextField> addEditingField() {
    auto field = make<TextField>(Rect{20, 100, 335, 40});
    window_->addSubview(field);
    EXPECT_TRUE(field->becomeFirstResponder());
    driver().advance(Keyboard::kAnimationDuration + 0.05);
    return field;
  }
  // Clicks the keyboard panel's key of that kind (and label, when given).
  void clickKey(SoftKey::Kind kind, const std::string& label = "") {
    auto panel = visibleKeyboardFrame();
    ASSERT_TRUE(panel.has_value());
    for (const SoftKey& k : softKeyboardKeys(*panel))
      if (k.kind == kind && (label.empty() || k.label == label)) {
        input_->pointerDown(k.frame.center(), false);
        input_->pointerUp(k.frame.center());
        return;
      }
    ADD_FAILURE() << "no key " << label;
  }
  std::unique_ptr<HostInput> input_;
};

TEST_F(HostInputTest, MouseButtonIsOneFinger) {
  int taps = 0;
  auto button = addButton({100, 200, 120, 44}, &taps);
  input_->pointerDown({150, 220}, false);
  EXPECT_TRUE(input_->isPointerDown());
  EXPECT_TRUE(button->isHighlighted());
  input_->pointerMoved({155, 222});
  input_->pointerUp({155, 222});
  driver().pump();
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(input_->isPointerDown());

  // Losing focus mid-press cancels the touch; the later release is not a tap.
  int cancels = 0;
  button->addTarget(nullptr, [&](Control*) { ++cancels; }, ControlEvent::TouchCancel);
  input_->pointerDown({150, 220}, false);
  input_->cancelTouches();
  input_->pointerUp({150, 220});
  driver().pump();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(window_->hasActiveTouches());
}

TEST_F(HostInputTest, CtrlDragIsAPinchMirroredAroundThePressPoint) {
  auto recorder = make<TouchRecorder>(Rect{0, 0, 375, 667});
  recorder->setMultipleTouchEnabled(true);
  window_->addSubview(recorder);
  Point press{187, 300};
  input_->pointerDown(press, true);
  EXPECT_EQ(recorder->began, 2);
  input_->pointerMoved({247, 330});
  input_->pointerUp({247, 330});
  EXPECT_EQ(recorder->ended, 2);
  ASSERT_EQ(recorder->moves.size(), 1u);
  ASSERT_EQ(recorder->moves[0].size(), 2u);
  Point a = recorder->moves[0][0], b = recorder->moves[0][1];
  EXPECT_DOUBLE_EQ((a.x + b.x) / 2, press.x);
  EXPECT_DOUBLE_EQ((a.y + b.y) / 2, press.y);
  // The mouse moved (60, 30) from the press, plus the fingers' starting half-spread.
  EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 2 * std::hypot(60 + HostInput::kPinchStartOffset, 30), 1e-9);

  // A pinch recogniser sees the spread grow.
  recorder->removeFromSuperview();
  auto target = make<View>(Rect{0, 0, 375, 667});
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  double scale = 1;
  pinch->addTarget([&](GestureRecognizer& g) { scale = static_cast<PinchGestureRecognizer&>(g).scale(); });
  target->addGestureRecognizer(pinch);
  window_->addSubview(target);
  input_->pointerDown(press, true);
  for (int i = 1; i <= 6; ++i) {
    clock_->advance(1.0 / 60);
    input_->pointerMoved({press.x + 10 * i, press.y});
  }
  input_->pointerUp({press.x + 60, press.y});
  EXPECT_NEAR(scale, (60.0 + HostInput::kPinchStartOffset) / HostInput::kPinchStartOffset, 0.01);
}

TEST_F(HostInputTest, WheelScrollsTheScrollViewUnderThePointerWithoutGliding) {
  auto scroll = make<ScrollView>(Rect{0, 64, 375, 603});
  scroll->setContentSize({375, 3000});
  int taps = 0;
  auto button = make<Button>(Rect{0, 300, 375, 60});
  button->addTarget(nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
  scroll->addSubview(button);
  window_->addSubview(scroll);
  driver().pump();

  Point over{187, 400};  // over the button inside the scroll view
  input_->wheel(over, 0, -1);
  driver().advance(0.05);
  input_->wheel(over, 0, -2);  // toward the user: further down the content
  driver().advance(0.05);
  EXPECT_NEAR(scroll->contentOffset().y, 3 * HostInput::kWheelStep, 1);
  driver().advance(HostInput::kWheelLiftDelay + 0.05);
  EXPECT_FALSE(window_->hasActiveTouches());
  double rest = scroll->contentOffset().y;
  driver().advance(1);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, rest);
  EXPECT_EQ(taps, 0);

  input_->wheel(over, 0, 1);  // back up
  driver().advance(0.5);
  EXPECT_NEAR(scroll->contentOffset().y, 2 * HostInput::kWheelStep, 1);
}

// A view that takes the wheel gets it as it is, in its own coordinates, with no touches; one
// that declines leaves it to the scroll view around it.
TEST_F(HostInputTest, WheelGoesAsItIsToAViewThatTakesIt) {
  auto scroll = make<ScrollView>(Rect{0, 64, 375, 603});
  scroll->setContentSize({375, 3000});
  auto taker = make<WheelTaker>(Rect{10, 100, 200, 200});
  scroll->addSubview(taker);
  window_->addSubview(scroll);
  driver().pump();

  input_->wheel({60, 214}, 0, -2);
  EXPECT_EQ(taker->got, std::vector<std::string>{toString(Point{50, 50}) + " 0,-2"});
  EXPECT_FALSE(window_->hasActiveTouches());
  EXPECT_EQ(scroll->contentOffset().y, 0);

  taker->takes = false;
  input_->wheel({60, 214}, 0, -1);
  driver().advance(0.05);
  EXPECT_NEAR(scroll->contentOffset().y, HostInput::kWheelStep, 1);
}

// However fast the notches come (all at once, a frame apart, in one drag or each in its own),
// each moves a long list by one step; past its end the wheel pulls the content at most
// ScrollView::kWheelPullLimit and, turned back, moves it at once.
TEST_F(HostInputTest, EveryNotchMovesAListOneStepHoweverFastTheWheelTurns) {
  const double step = HostInput::kWheelStep;
  for (double interval : {0.0, testing::UIDriver::kFrame, 0.03, HostInput::kWheelLiftDelay, 1.0}) {
    SCOPED_TRACE("notches " + std::to_string(interval) + " s apart");
    auto scroll = make<ScrollView>(Rect{0, 64, 375, 603});
    scroll->setContentSize({375, 30000});
    window_->addSubview(scroll);
    driver().pump();
    const Point over{187, 400};
    auto turn = [&](int notches, double direction) {
      for (int i = 0; i < notches; ++i) {
        driver().wheel(over, direction);
        driver().advance(interval);
      }
      driver().advance(HostInput::kWheelLiftDelay + 1);  // lifted, and at rest
    };
    turn(20, -1);
    EXPECT_NEAR(scroll->contentOffset().y, 20 * step, 1);
    turn(15, 1);
    EXPECT_NEAR(scroll->contentOffset().y, 5 * step, 1);

    const double end = scroll->maximumContentOffset().y;
    scroll->setContentOffset({0, end - 2 * step});
    double farthest = 0;
    for (int i = 0; i < 20; ++i) {
      driver().wheel(over, -1);
      farthest = std::max(farthest, scroll->contentOffset().y);
      driver().advance(interval);
    }
    EXPECT_NEAR(farthest, end + ScrollView::kWheelPullLimit, 0.5);
    if (interval < HostInput::kWheelLiftDelay) {
      EXPECT_NEAR(scroll->contentOffset().y, end + ScrollView::kWheelPullLimit, 1);
      driver().wheel(over, 2);
      EXPECT_NEAR(scroll->contentOffset().y, end + ScrollView::kWheelPullLimit - 2 * step, 1)
          << "turned back, the content moves at once";
    }
    driver().advance(HostInput::kWheelLiftDelay + 1);
    EXPECT_LE(scroll->contentOffset().y, end) << "back at the end, with no glide";
    EXPECT_FALSE(window_->hasActiveTouches());
    scroll->removeFromSuperview();
  }
}

TEST_F(HostInputTest, WheelOutsideScrollViewsDoesNothing) {
  int taps = 0;
  addButton({100, 200, 120, 44}, &taps);
  input_->wheel({150, 220}, 0, -1);
  EXPECT_FALSE(window_->hasActiveTouches());
  driver().advance(0.5);
  EXPECT_EQ(taps, 0);
}

// Rows or items of a short list that record what the user selected.
struct ShortList : Object, TableViewDataSource, TableViewDelegate, CollectionViewDataSource,
                   CollectionViewDelegate {
  std::vector<std::string> selected;
  int numberOfRows(TableView*, int) override { return 2; }
  std::shared_ptr<TableViewCell> cellForRow(TableView* table, IndexPath ip) override {
    return table->dequeueReusableCell("row", ip);
  }
  void didSelectRow(TableView*, IndexPath ip) override { selected.push_back("row " + toString(ip)); }
  int numberOfItems(CollectionView*, int) override { return 2; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView* grid, IndexPath ip) override {
    return grid->dequeueReusableCell("item", ip);
  }
  void didSelectItem(CollectionView*, IndexPath ip) override { selected.push_back("item " + toString(ip)); }
};

// The wheel only scrolls: turned over a button, a list's row, a grid's item or a view with tap
// and press recognisers, in a list that cannot scroll or one that can, it presses, highlights,
// selects and taps nothing (while the list that can scroll moves). A click right after it is a
// single tap, not the second of a double one.
TEST_F(HostInputTest, TheWheelPressesSelectsAndTapsNothing) {
  ShortList list;
  int presses = 0, highlighted = 0, taps = 0, longPresses = 0;
  // What each case puts under the pointer, in a scroll view of `contentHeight` (0: the list
  // or grid itself).
  struct Case {
    const char* name;
    enum class Under { Button, Row, Item, Recognisers } under;
    double contentHeight;  // of the scroll view around it; below 603 it cannot scroll
  };
  const Case cases[] = {
      {"a button in a view that cannot scroll", Case::Under::Button, 400},
      {"a button in a view that scrolls", Case::Under::Button, 3000},
      {"a row of a short list", Case::Under::Row, 0},
      {"an item of a short grid", Case::Under::Item, 0},
      {"tap and press recognisers in a view that cannot scroll", Case::Under::Recognisers, 400},
      {"tap and press recognisers in a view that scrolls", Case::Under::Recognisers, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect area{0, 64, 375, 603};
    // Rows, items, the button and the view are tall enough to keep the pointer over them as the
    // wheel's drag moves it; two rows or items fit in the area.
    constexpr double kTall = 200;
    const Rect target{0, 200, 375, kTall};  // the button or the view, in the scroll view's content
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Button> button;
    switch (c.under) {
      case Case::Under::Row: {
        auto table = make<TableView>(area);
        table->registerClass<TableViewCell>("row");
        table->setRowHeight(kTall);
        table->setDataSource(&list);
        table->setDelegate(&list);
        scroll = table;
        break;
      }
      case Case::Under::Item: {
        auto layout = std::make_shared<CollectionViewFlowLayout>();
        layout->setItemSize({375, kTall});
        auto grid = make<CollectionView>(area, layout);
        grid->registerClass<CollectionViewCell>("item");
        grid->setDataSource(&list);
        grid->setDelegate(&list);
        scroll = grid;
        break;
      }
      default: {
        scroll = make<ScrollView>(area);
        scroll->setContentSize({375, c.contentHeight});
        if (c.under == Case::Under::Button) {
          button = make<Button>(target);
          button->addTarget(nullptr, [&](Control*) { ++presses; },
                            ControlEvent::TouchDown | ControlEvent::TouchUpInside);
          button->addTarget(nullptr, [&](Control* b) { highlighted += b->isHighlighted(); },
                            ControlEvent::AllTouchEvents);
          scroll->addSubview(button);
        } else {
          auto view = make<View>(target);
          auto tap = std::make_shared<TapGestureRecognizer>();
          tap->addTarget([&](GestureRecognizer&) { ++taps; });
          view->addGestureRecognizer(tap);
          auto press = std::make_shared<LongPressGestureRecognizer>();
          press->addTarget([&](GestureRecognizer&) { ++longPresses; });
          view->addGestureRecognizer(press);
          scroll->addSubview(view);
        }
      }
    }
    window_->addSubview(scroll);
    driver().pump();
    // The middle of the first row or item, the button or the view.
    const bool listed = c.under == Case::Under::Row || c.under == Case::Under::Item;
    const Point over{187, area.minY() + (listed ? 0 : target.minY()) + kTall / 2};
    for (double notches : {-1.0, 1.0, -1.0}) {
      input_->wheel(over, 0, notches);
      driver().advance(0.05);
      if (button) { EXPECT_FALSE(button->isHighlighted()); }
      driver().advance(HostInput::kWheelLiftDelay + 0.05);  // lifted
    }
    EXPECT_FALSE(window_->hasActiveTouches());
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(highlighted, 0);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(longPresses, 0);
    EXPECT_EQ(list.selected, std::vector<std::string>{});
    if (c.contentHeight > area.height()) {
      EXPECT_NEAR(scroll->contentOffset().y, HostInput::kWheelStep, 1) << "the wheel scrolls";
    }

    // A click at once, where the wheel left the content, is one tap of its own.
    int repeats = 0;
    if (button) {
      button->addTarget(nullptr, [&](Control*) { ++repeats; }, ControlEvent::TouchDownRepeat);
      const Point centre = button->convertRectTo(button->bounds(), nullptr).center();
      input_->pointerDown(centre, false);
      input_->pointerUp(centre);
      driver().pump();
      EXPECT_EQ(presses, 2);  // its touch down and up inside
      EXPECT_EQ(repeats, 0);
      presses = 0;
    }
    highlighted = 0;
    scroll->removeFromSuperview();
    driver().advance(1);
  }
}

TEST_F(HostInputTest, TextAndCompositionGoToTheFirstResponder) {
  EXPECT_FALSE(input_->wantsTextInput());
  auto field = addEditingField();
  ReturnWatcher watcher;
  field->setDelegate(&watcher);
  EXPECT_TRUE(input_->wantsTextInput());
  ASSERT_TRUE(input_->textInputRect().has_value());
  EXPECT_EQ(*input_->textInputRect(), (Rect{20, 100, 335, 40}));

  input_->textEditing("ni");
  EXPECT_TRUE(input_->isComposing());
  EXPECT_EQ(field->text(), "ni");
  EXPECT_TRUE(field->markedTextRange().has_value());
  input_->key(HostInput::Key::Backspace);  // the input method's own
  input_->key(HostInput::Key::Return);
  EXPECT_EQ(field->text(), "ni");
  EXPECT_EQ(watcher.returns, 0);
  input_->textEditing("nihao");
  input_->textInput("你好");
  input_->textEditing("");  // the input method clears its composition afterwards
  EXPECT_FALSE(input_->isComposing());
  EXPECT_EQ(field->text(), "你好");
  EXPECT_FALSE(field->markedTextRange().has_value());

  // A cancelled composition leaves nothing behind.
  input_->textEditing("ab");
  input_->textEditing("");
  EXPECT_EQ(field->text(), "你好");

  input_->key(HostInput::Key::Backspace);
  EXPECT_EQ(field->text(), "你");
  input_->key(HostInput::Key::Escape);
  EXPECT_EQ(field->text(), "你");
  input_->key(HostInput::Key::Return);
  EXPECT_EQ(watcher.returns, 1);

  field->resignFirstResponder();
  EXPECT_FALSE(input_->wantsTextInput());
  input_->textInput("x");  // nowhere to go
  EXPECT_EQ(field->text(), "你");
}

struct PasteAsks : Object, TextFieldDelegate {
  std::vector<std::string> asks;
  bool textFieldShouldChangeCharactersInRange(TextField*, TextRange range, const std::string& text) override {
    asks.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + ":" + text);
    return true;
  }
};

// Ctrl+V: the pasteboard's text reaches the field being edited as one asked replacement; not
// while composing, not with an empty pasteboard, not without a field.
TEST_F(HostInputTest, PasteKeyPutsThePasteboardIntoTheFieldAsOneEdit) {
  Pasteboard::general().setString("分享链接 https://pan.example/s/1");
  input_->paste();  // no field: nothing happens
  auto field = addEditingField();
  PasteAsks asks;
  field->setDelegate(&asks);
  field->setText("看");
  input_->paste();
  EXPECT_EQ(field->text(), "看分享链接 https://pan.example/s/1");
  EXPECT_EQ(asks.asks, std::vector<std::string>{"1,0:分享链接 https://pan.example/s/1"});

  input_->textEditing("ni");
  input_->paste();  // the input method has the keys
  EXPECT_EQ(field->text(), "看分享链接 https://pan.example/s/1ni");
  input_->textEditing("");
  asks.asks.clear();
  Pasteboard::general().setString("");
  input_->paste();
  EXPECT_TRUE(asks.asks.empty());
  EXPECT_EQ(field->text(), "看分享链接 https://pan.example/s/1");
}

TEST_F(HostInputTest, ClicksOnTheKeyboardPanelType) {
  int taps = 0;
  addButton({0, 560, 375, 100}, &taps);  // under the keyboard
  auto field = addEditingField();
  auto click = [&](SoftKey::Kind kind, const std::string& label) { clickKey(kind, label); };
  click(SoftKey::Kind::Character, "Q");
  click(SoftKey::Kind::Character, "M");
  click(SoftKey::Kind::Space, "");
  EXPECT_EQ(field->text(), "qm ");
  click(SoftKey::Kind::Backspace, "");
  EXPECT_EQ(field->text(), "qm");
  driver().pump();
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(window_->hasActiveTouches());
}

// The keys that change the keyboard: shift types the next letter in upper case (once), "123"
// brings the digits and symbols and "ABC" the letters back, "中" switches the keyboard's
// language to Simplified Chinese and "英" back, each time telling the input-mode observers.
TEST_F(HostInputTest, TheKeyboardPanelsShiftNumberAndLanguageKeysWork) {
  auto field = addEditingField();
  auto panel = visibleKeyboardFrame();
  ASSERT_TRUE(panel.has_value());
  auto click = [&](SoftKey::Kind kind, const std::string& label = "") { clickKey(kind, label); };
  auto label = [&](SoftKey::Kind kind) {
    for (const SoftKey& k : softKeyboardKeys(*panel))
      if (k.kind == kind) return k.label;
    return std::string("(none)");
  };
  int modeChanges = 0;
  const NotificationCenter::Id watch = NotificationCenter::defaultCenter().addObserver(
      nullptr, kTextInputCurrentInputModeDidChangeNotification, nullptr, [&](const Notification&) { ++modeChanges; });

  click(SoftKey::Kind::Shift);
  click(SoftKey::Kind::Character, "H");
  click(SoftKey::Kind::Character, "I");
  EXPECT_EQ(field->text(), "Hi");

  EXPECT_EQ(label(SoftKey::Kind::Mode), "123");
  click(SoftKey::Kind::Mode);
  EXPECT_EQ(label(SoftKey::Kind::Mode), "ABC");
  EXPECT_EQ(label(SoftKey::Kind::Shift), "(none)");
  click(SoftKey::Kind::Character, "7");
  click(SoftKey::Kind::Character, "@");
  EXPECT_EQ(field->text(), "Hi7@");
  click(SoftKey::Kind::Mode, "ABC");
  click(SoftKey::Kind::Character, "Q");
  EXPECT_EQ(field->text(), "Hi7@q");

  EXPECT_EQ(field->textInputMode().primaryLanguage, "en-US");
  EXPECT_EQ(label(SoftKey::Kind::Language), "中");
  click(SoftKey::Kind::Language);
  EXPECT_EQ(field->textInputMode().primaryLanguage, "zh-Hans");
  EXPECT_EQ(label(SoftKey::Kind::Language), "英");
  EXPECT_EQ(modeChanges, 1);
  click(SoftKey::Kind::Language);
  EXPECT_EQ(field->textInputMode().primaryLanguage, "en-US");
  EXPECT_EQ(modeChanges, 2);

  // Hidden and shown again, the keyboard starts from small letters.
  auto hideAndShow = [&] {
    field->resignFirstResponder();
    field->becomeFirstResponder();
    driver().advance(Keyboard::kAnimationDuration + 0.1);
  };
  click(SoftKey::Kind::Shift);
  EXPECT_TRUE(Keyboard::shared().isShifted());
  hideAndShow();
  EXPECT_FALSE(Keyboard::shared().isShifted());
  click(SoftKey::Kind::Mode);
  hideAndShow();
  EXPECT_EQ(label(SoftKey::Kind::Mode), "123");
  NotificationCenter::defaultCenter().removeObserver(watch);
}

// The host's typing tells the keyboard's language: an input method composing Chinese (in its
// composition or in what it commits) is "zh-Hans"; Latin letters typed straight in are
// "en-US"; pinyin letters of a composition, its commit of Latin letters, digits and symbols
// change nothing.
TEST_F(HostInputTest, TypingTellsTheKeyboardsLanguage) {
  auto field = addEditingField();
  struct Step {
    const char* what;
    std::function<void(HostInput&)> type;
    const char* language;
  };
  const Step steps[] = {
      {"pinyin being composed", [](HostInput& in) { in.textEditing("ni'hao"); }, "en-US"},
      {"its candidate in the composition", [](HostInput& in) { in.textEditing("你好"); }, "zh-Hans"},
      {"the commit", [](HostInput& in) { in.textEditing(""); in.textInput("你好"); }, "zh-Hans"},
      {"digits and punctuation", [](HostInput& in) { in.textInput("12,"); }, "zh-Hans"},
      {"Latin letters committed by the input method",
       [](HostInput& in) { in.textEditing("vr"); in.textEditing(""); in.textInput("vr"); }, "zh-Hans"},
      {"plain Latin typing", [](HostInput& in) { in.textInput("a"); }, "en-US"},
      {"a Chinese commit without a composition shown", [](HostInput& in) { in.textInput("中"); }, "zh-Hans"},
      {"full-width punctuation", [](HostInput& in) { in.textInput("b"); in.textInput("，"); }, "zh-Hans"},
      {"an accented letter typed straight in", [](HostInput& in) { in.textInput("é"); }, "en-US"},
  };
  for (const Step& step : steps) {
    step.type(*input_);
    EXPECT_EQ(field->textInputMode().primaryLanguage, step.language) << step.what;
  }
}

TEST_F(HostInputTest, StatusBarClickScrollsToTop) {
  int taps = 0;
  addButton({0, 0, 375, 64}, &taps);  // a bar lying under the status bar
  auto scroll = make<ScrollView>(Rect{0, 64, 375, 603});
  scroll->setContentSize({375, 3000});
  window_->addSubview(scroll);
  scroll->setContentOffset({0, 900});
  driver().pump();
  input_->pointerDown({187, 10}, false);
  input_->pointerUp({187, 10});
  driver().advance(ScrollView::kScrollAnimationDuration + 0.1);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
  EXPECT_EQ(taps, 0);

  // Below the status bar, the bar gets its touches.
  input_->pointerDown({187, 40}, false);
  input_->pointerUp({187, 40});
  driver().pump();
  EXPECT_EQ(taps, 1);
}

// The rotate key turns the phone between portrait and landscape (home button on the right);
// a screen that allows it turns with it, a press in progress is called off.
TEST_F(HostInputTest, RotateKeyTurnsThePhoneAndCancelsThePress) {
  struct Free : ViewController {
    unsigned supportedInterfaceOrientations() const override { return InterfaceOrientationMask::AllButUpsideDown; }
  };
  window_->setRootViewController(std::make_shared<Free>());
  int taps = 0;
  addButton({100, 200, 120, 44}, &taps);
  input_->pointerDown({150, 220}, false);
  input_->rotateDevice();
  EXPECT_FALSE(input_->isPointerDown());
  EXPECT_FALSE(window_->hasActiveTouches());
  EXPECT_EQ(Device::current().orientation(), DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(Screen::main().interfaceOrientation(), InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(window_->frame(), (Rect{0, 0, 667, 375}));
  input_->pointerUp({150, 220});
  driver().pump();
  EXPECT_EQ(taps, 0);

  input_->rotateDevice();
  EXPECT_EQ(Device::current().orientation(), DeviceOrientation::Portrait);
  EXPECT_EQ(window_->frame(), (Rect{0, 0, 375, 667}));
  // From any other way of holding it, the key goes back to portrait.
  Device::current().setOrientation(DeviceOrientation::FaceUp);
  input_->rotateDevice();
  EXPECT_EQ(Device::current().orientation(), DeviceOrientation::Portrait);
}

// Writes down the keys and remote-control events that reach it.
struct KeyRecorder : ViewController {
  std::vector<std::string> got;
  void keyCommand(const std::string& key) override { got.push_back(key); }
  void remoteControlReceivedWithEvent(const Event& event) override {
    got.push_back(std::to_string(int(event.type())) + "/" + std::to_string(int(event.subtype())));
  }
};

// Space and Escape go to the screen on top, unless a field takes text (Space then arrives as
// text input and is typed there; Escape does nothing); while composing the input method has them.
TEST_F(HostInputTest, SpaceAndEscapeReachTheScreenUnlessAFieldTakesText) {
  auto screen = std::make_shared<KeyRecorder>();
  show(screen);
  input_->key(HostInput::Key::Space);
  input_->key(HostInput::Key::Escape);
  EXPECT_EQ(screen->got, (std::vector<std::string>{"space", "escape"}));

  auto field = addEditingField();
  screen->got.clear();
  input_->key(HostInput::Key::Space);
  input_->textInput(" ");
  input_->key(HostInput::Key::Escape);
  EXPECT_TRUE(screen->got.empty());
  EXPECT_EQ(field->text(), " ");

  field->resignFirstResponder();
  input_->textEditing("ni");  // a composition outliving its field still owns the keys
  input_->key(HostInput::Key::Space);
  EXPECT_TRUE(screen->got.empty());
  input_->textEditing("");
  input_->key(HostInput::Key::Space);
  EXPECT_EQ(screen->got, std::vector<std::string>{"space"});
}

// The media keys and their stand-ins are the remote control's buttons; a seek lasts while its
// key is held, however often the key repeats.
TEST_F(HostInputTest, MediaKeysAreRemoteControlEvents) {
  using MediaKey = HostInput::MediaKey;
  auto screen = std::make_shared<KeyRecorder>();
  show(screen);
  input_->mediaKey(MediaKey::PlayPause, true);
  EXPECT_TRUE(screen->got.empty()) << "not received before the app asks";
  Application::shared().beginReceivingRemoteControlEvents();

  const struct {
    const char* what;
    std::vector<std::pair<MediaKey, bool>> presses;  // key, down
    std::vector<std::string> expected;
  } cases[] = {
      {"play/pause, next, previous on press only",
       {{MediaKey::PlayPause, true}, {MediaKey::PlayPause, false}, {MediaKey::Next, true}, {MediaKey::Previous, true}},
       {"2/103", "2/104", "2/105"}},
      {"held backward seek, repeating",
       {{MediaKey::SeekBackward, true}, {MediaKey::SeekBackward, true}, {MediaKey::SeekBackward, false}},
       {"2/106", "2/107"}},
      {"held forward seek", {{MediaKey::SeekForward, true}, {MediaKey::SeekForward, false}}, {"2/108", "2/109"}},
      {"the other seek key ends the first",
       {{MediaKey::SeekBackward, true}, {MediaKey::SeekForward, true}, {MediaKey::SeekBackward, false},
        {MediaKey::SeekForward, false}},
       {"2/106", "2/107", "2/108", "2/109"}},
      {"a release without a press", {{MediaKey::SeekForward, false}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    screen->got.clear();
    for (auto [key, down] : c.presses) input_->mediaKey(key, down);
    EXPECT_EQ(screen->got, c.expected);
    EXPECT_FALSE(input_->isSeeking());
  }

  // Focus lost while seeking: the seek ends.
  screen->got.clear();
  input_->mediaKey(MediaKey::SeekForward, true);
  input_->cancelTouches();
  EXPECT_EQ(screen->got, (std::vector<std::string>{"2/108", "2/109"}));

  // Letters and Shift+arrows are typed into a field that takes text; the media keys still act.
  auto field = addEditingField();
  screen->got.clear();
  input_->mediaKey(MediaKey::PlayPause, true, true);
  input_->mediaKey(MediaKey::SeekBackward, true, true);
  input_->mediaKey(MediaKey::SeekBackward, false, true);
  input_->mediaKey(MediaKey::Next, true);
  EXPECT_EQ(screen->got, std::vector<std::string>{"2/104"});
}

// The volume keys step the system volume by 1/16 and report every press; + and - are typed
// into a field that takes text instead.
TEST_F(HostInputTest, VolumeKeysStepTheSystemVolume) {
  std::vector<float> posted;
  NotificationCenter::defaultCenter().addObserver(
      nullptr, kSystemVolumeDidChangeNotification, nullptr, [&](const Notification& n) {
        const float* level = n.info<float>(kSystemVolumeParameterKey);
        posted.push_back(level ? *level : -1);
      });
  SystemVolume::shared().setVolume(0.5f);
  posted.clear();
  input_->volumeKey(true);
  input_->volumeKey(false, true);
  input_->volumeKey(false);
  EXPECT_EQ(posted, (std::vector<float>{0.5625f, 0.5f, 0.4375f}));

  auto field = addEditingField();
  posted.clear();
  input_->volumeKey(true, true);
  EXPECT_TRUE(posted.empty());
  input_->volumeKey(true);
  EXPECT_EQ(posted, std::vector<float>{0.5f});
}

}  // namespace
}  // namespace kit
