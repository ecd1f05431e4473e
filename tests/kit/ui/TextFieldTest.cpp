/*
 * Drives a TextField with simulated taps, responder calls and a stepped clock, and checks its
 * text, selection, events, notifications and drawing, along with the state of the shared Keyboard.
 * A tap makes the field first responder; typed input then goes through responder(), passes the
 * delegate's gates and comes back as control events and notifications. NoteLog and Delegate can
 * write into one journal, so a test can compare the order of callbacks and notifications across
 * both. Keyboard slides last 0.25 seconds and finish only when a test calls advance(), so the
 * "did" notifications appear after time has been moved on or another change cuts the slide short.
 */
#include "kit/ui/TextField.h"

#include <gtest/gtest.h>

#include "kit/core/Text.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Screen.h"

namespace kit {
namespace {

using testing::UiTest;

// Records notifications of the given names, in order.
class NoteLog {
 public:
  // The optional journal receives just the names, interleaved with whatever else writes to it,
  // while notes keeps the full notifications. The observers capture this, so a log has to stay at
  // the address where it was built.
  explicit NoteLog(std::vector<std::string> names, std::vector<std::string>* journal = nullptr)
      : journal_(journal) {
    for (const auto& n : names)
      ids_.push_back(NotificationCenter::defaultCenter().addObserver(
          nullptr, n, nullptr, [this](const Notification& note) {
            notes.push_back(note);
            if (journal_) journal_->push_back(note.name);
          }));
  }
  // The notification center outlives the log. Without this removal, a later post would call a
  // lambda whose captured log is gone.
  ~NoteLog() {
    for (auto id : ids_) NotificationCenter::defaultCenter().removeObserver(id);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& n : notes) out.push_back(n.name);
    return out;
  }
  std::vector<Notification> notes;

 private:
  // Borrowed and may be null. When set, it must outlive the log, so tests declare the journal
  // first.
  std::vector<std::string>* journal_;
  std::vector<NotificationCenter::Id> ids_;
};

// The order here has no meaning: a log lists notifications in the order they are posted, not the
// order they were subscribed.
const std::vector<std::string> kKeyboardNotes = {
    kKeyboardWillShowNotification,        kKeyboardDidShowNotification,
    kKeyboardWillHideNotification,        kKeyboardDidHideNotification,
    kKeyboardWillChangeFrameNotification, kKeyboardDidChangeFrameNotification};

// Agrees to everything until a test turns a flag off or lowers maxLength. Fields are given a raw
// pointer to it, so the test keeps the shared_ptr alive for as long as the field may call back.
class Delegate : public Object, public TextFieldDelegate {
 public:
  std::vector<std::string>* journal = nullptr;
  size_t maxLength = SIZE_MAX;  // in UTF-16 units, as screens count
  bool allowBegin = true, allowEnd = true, allowReturn = true, allowClear = true;
  std::vector<std::pair<TextRange, std::string>> asked;

  void note(const std::string& s) {
    if (journal) journal->push_back(s);
  }
  bool textFieldShouldBeginEditing(TextField*) override { return allowBegin; }
  void textFieldDidBeginEditing(TextField*) override { note("didBegin"); }
  bool textFieldShouldEndEditing(TextField*) override { return allowEnd; }
  void textFieldDidEndEditing(TextField*) override { note("didEnd"); }
  bool textFieldShouldChangeCharactersInRange(TextField* f, TextRange range,
                                              const std::string& s) override {
    // Recorded before the answer is worked out, so refused changes show up in asked too.
    asked.emplace_back(range, s);
    // Computes the length the text would have after the change. With "a😀" (3 units), adding "b" at
    // {3, 0} gives 3 - 0 + 1 = 4, which a limit of 3 refuses. The range lies inside the text, so
    // the unsigned subtraction cannot wrap.
    return utf16Length(f->text()) - range.length + utf16Length(s) <= maxLength;
  }
  bool textFieldShouldClear(TextField*) override { return allowClear; }
  bool textFieldShouldReturn(TextField*) override {
    note("shouldReturn");
    return allowReturn;
  }
};

class TextFieldTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    field = make<TextField>(Rect{20, 100, 200, 30});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    other = make<TextField>(Rect{20, 200, 200, 30});
    // The container sits at the window's origin and spans the default 375 by 667 screen. Frames of
    // its subviews can therefore be used as window coordinates, which tapField() relies on.
    container = make<View>(Rect{0, 0, 375, 667});
    container->addSubview(field);
    container->addSubview(other);
    window_->addSubview(container);
  }
  // The frame is in the superview's coordinates, so this works only for fields whose superview
  // starts at the window's origin.
  void tapField(const std::shared_ptr<TextField>& f) { tapAt(f->frame().center()); }
  Responder* responder() { return window_->firstResponder(); }

  std::shared_ptr<View> container;
  std::shared_ptr<TextField> field, other;
};

TEST_F(TextFieldTest, TappingBeginsEditingAndShowsTheKeyboard) {
  std::vector<std::string> journal;
  auto delegate = std::make_shared<Delegate>();
  delegate->journal = &journal;
  field->setDelegate(delegate.get());
  field->addTarget(
      nullptr, [&](Control*) { journal.push_back("EditingDidBegin"); },
      ControlEvent::EditingDidBegin);
  // A copy, because the shared list is const and this test also wants the field's own notification
  // in the same log.
  std::vector<std::string> names = kKeyboardNotes;
  names.push_back(kTextFieldTextDidBeginEditingNotification);
  NoteLog log(names, &journal);

  tapField(field);
  EXPECT_EQ(responder(), field.get());
  EXPECT_TRUE(field->isEditing());
  // The screen learns which field edits before the keyboard says where it will be.
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "didBegin", "EditingDidBegin", kTextFieldTextDidBeginEditingNotification,
                         kKeyboardWillChangeFrameNotification, kKeyboardWillShowNotification}));
  EXPECT_EQ(log.notes[0].object, field.get());
  // Index 0 is the begin-editing note and index 1 the frame change, so the show notification is
  // the third.
  const Notification& willShow = log.notes[2];
  // An ASSERT, because the lines below dereference the pointer and a missing key would crash the
  // test run.
  ASSERT_NE(willShow.info<Rect>(kKeyboardFrameEndUserInfoKey), nullptr);
  // The slide starts just below the 667-point screen and ends its own height further up: 667 - 216
  // = 451.
  EXPECT_EQ(*willShow.info<Rect>(kKeyboardFrameBeginUserInfoKey), (Rect{0, 667, 375, 216}));
  EXPECT_EQ(*willShow.info<Rect>(kKeyboardFrameEndUserInfoKey), (Rect{0, 451, 375, 216}));
  ASSERT_NE(willShow.info<double>(kKeyboardAnimationDurationUserInfoKey), nullptr);
  EXPECT_EQ(*willShow.info<double>(kKeyboardAnimationDurationUserInfoKey), 0.25);
  ASSERT_NE(willShow.info<int>(kKeyboardAnimationCurveUserInfoKey), nullptr);
  EXPECT_EQ(*willShow.info<int>(kKeyboardAnimationCurveUserInfoKey), 7);
  // The keyboard counts as visible, and reports its final frame, as soon as the slide starts. Only
  // presentationFrame() follows the movement.
  EXPECT_TRUE(Keyboard::shared().isVisible());
  EXPECT_EQ(Keyboard::shared().frame(), (Rect{0, 451, 375, 216}));
  EXPECT_EQ(Keyboard::shared().client(), field.get());

  // Halfway through the slide the keyboard is drawn between its frames; then the did-pair.
  advance(0.125);
  // Only bounds are checked, since the exact midpoint depends on the animation curve.
  double y = Keyboard::shared().presentationFrame().y();
  EXPECT_GT(y, 451);
  EXPECT_LT(y, 667);
  EXPECT_EQ(log.notes.size(), 3u);
  // 0.125 + 0.15 = 0.275 seconds, just past the 0.25-second slide, so the closing pair must have
  // been posted by now.
  advance(0.15);
  // The pairs nest: the frame change opens first and closes last, with show inside it.
  EXPECT_EQ(log.names(), (std::vector<std::string>{
                             kTextFieldTextDidBeginEditingNotification,
                             kKeyboardWillChangeFrameNotification, kKeyboardWillShowNotification,
                             kKeyboardDidShowNotification, kKeyboardDidChangeFrameNotification}));
  EXPECT_EQ(Keyboard::shared().presentationFrame(), (Rect{0, 451, 375, 216}));
}

TEST_F(TextFieldTest, KeyboardHeightFollowsTheScreen) {
  struct Case {
    Size screen;
    Rect shown;
  };
  // The main screen is shared with the other tests. A destructor puts its size back even when an
  // ASSERT leaves the test early.
  struct RestoreScreen {
    ~RestoreScreen() { Screen::main().configure({375, 667}, 2); }
  } restore;
  // The shown frame rests on the bottom edge: 736 - 226 = 510 and 568 - 216 = 352. The keyboard's
  // width is the screen's.
  for (const Case& c :
       std::vector<Case>{{{414, 736}, {0, 510, 414, 226}}, {{320, 568}, {0, 352, 320, 216}}}) {
    Screen::main().configure(c.screen, 2);
    // Created inside the loop, so each screen size starts with an empty log and the indexes below
    // hold on both passes.
    NoteLog log({kKeyboardWillShowNotification, kKeyboardWillHideNotification});
    ASSERT_TRUE(field->becomeFirstResponder());
    field->resignFirstResponder();
    ASSERT_EQ(log.notes.size(), 2u);
    EXPECT_EQ(*log.notes[0].info<Rect>(kKeyboardFrameEndUserInfoKey), c.shown);
    // No time has passed since the show began, yet the hide starts from the fully shown frame, not
    // from where the keyboard is drawn at that moment.
    EXPECT_EQ(*log.notes[1].info<Rect>(kKeyboardFrameBeginUserInfoKey), c.shown);
    EXPECT_EQ(*log.notes[1].info<Rect>(kKeyboardFrameEndUserInfoKey),
              (Rect{0, c.screen.height, c.screen.width, c.shown.height()}));
  }
}

TEST_F(TextFieldTest, TypingChangesTextAndNotifies) {
  int changed = 0;
  field->addTarget(
      nullptr, [&](Control*) { ++changed; }, ControlEvent::EditingChanged);
  NoteLog log({kTextFieldTextDidChangeNotification});
  tapField(field);
  responder()->insertText("ab");
  responder()->insertText("c");
  EXPECT_EQ(field->text(), "abc");
  EXPECT_EQ(changed, 2);
  ASSERT_EQ(log.notes.size(), 2u);
  EXPECT_EQ(log.notes[1].object, field.get());

  // Typing goes in at the caret.
  field->setSelectedRange({1, 0});
  // The caret {1, 0} stands after "a", so "abc" becomes "aXbc" and the caret moves behind the new
  // letter, to 2.
  responder()->insertText("X");
  EXPECT_EQ(field->text(), "aXbc");
  EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));
  field->setSelectedRange({0, 2});  // a selection is replaced
  responder()->insertText("你");
  EXPECT_EQ(field->text(), "你bc");

  // Text set by code says nothing.
  field->setText("quiet");
  // Four insertions so far: "ab", "c", "X" and "你". The setText() above adds neither an event nor
  // a notification.
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(log.notes.size(), 4u);
  // Setting the text puts the caret at its end, after the five units of "quiet". Other tests count
  // on this when they delete right after setText().
  EXPECT_EQ(field->selectedRange(), (TextRange{5, 0}));
}

TEST_F(TextFieldTest, DelegateThatRefusesAChangeKeepsTheText) {
  auto delegate = std::make_shared<Delegate>();
  delegate->maxLength = 3;
  field->setDelegate(delegate.get());
  int changed = 0;
  field->addTarget(
      nullptr, [&](Control*) { ++changed; }, ControlEvent::EditingChanged);
  tapField(field);
  // Reaches the limit of 3 exactly and is allowed, because the delegate compares with <=.
  responder()->insertText("a\xF0\x9F\x98\x80");  // "a😀": three UTF-16 units
  responder()->insertText("b");
  EXPECT_EQ(field->text(), "a\xF0\x9F\x98\x80");
  // The refused "b" was asked about but fired no EditingChanged.
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(delegate->asked.size(), 2u);
  EXPECT_EQ(delegate->asked[1].first, (TextRange{3, 0}));  // ranges count UTF-16 units
  EXPECT_EQ(delegate->asked[1].second, "b");
  // Deleting is asked about as well, as a replacement with an empty string. The range {1, 2}
  // covers both halves of the emoji, and 3 - 2 + 0 = 1 is within the limit.
  responder()->deleteBackward();
  EXPECT_EQ(delegate->asked.back().first, (TextRange{1, 2}));
  EXPECT_EQ(delegate->asked.back().second, "");
  EXPECT_EQ(field->text(), "a");
}

TEST_F(TextFieldTest, MarkedTextComposesThenCommits) {
  auto delegate = std::make_shared<Delegate>();
  field->setDelegate(delegate.get());
  NoteLog log({kTextFieldTextDidChangeNotification});
  tapField(field);
  responder()->insertText("ab");
  field->setSelectedRange({1, 0});
  EXPECT_FALSE(field->markedTextRange());

  // A second setMarkedText() replaces the first composition instead of adding to it: "n" then "ni"
  // gives "ni", not "nni".
  responder()->setMarkedText("n");
  responder()->setMarkedText("ni");
  EXPECT_EQ(field->text(), "anib");  // the composition is part of the text, as on the platform
  ASSERT_TRUE(field->markedTextRange());
  // The composition starts at the caret, after "a", and is two units long.
  EXPECT_EQ(*field->markedTextRange(), (TextRange{1, 2}));
  EXPECT_EQ(log.notes.size(), 3u);  // every composition change is a text change
  responder()->deleteBackward();    // the backspace edits the composition
  EXPECT_EQ(field->text(), "anb");
  responder()->setMarkedText("ni");

  // Taken as a snapshot, so the check below concerns the commit alone, however often the earlier
  // steps asked.
  size_t askedBefore = delegate->asked.size();
  responder()->insertText("你");  // choosing the candidate
  EXPECT_EQ(field->text(), "a你b");
  EXPECT_FALSE(field->markedTextRange());
  // The two marked units give way to one character, so the caret lands after "a你", at 2.
  EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));
  EXPECT_EQ(delegate->asked.size(), askedBefore);  // committing is not asked
  // Continues the count of 3 from above: the backspace, the new "ni" and the commit add one each.
  EXPECT_EQ(log.notes.size(), 6u);

  // A composition ended without a candidate stays as typed.
  responder()->setMarkedText("hao");
  // The text stays and only the marking goes. The caret remains after "hao", which is why the "x"
  // marked next lands between "hao" and "b".
  responder()->unmarkText();
  EXPECT_EQ(field->text(), "a你haob");
  EXPECT_FALSE(field->markedTextRange());
  // Ending editing commits a composition in progress.
  responder()->setMarkedText("x");
  field->resignFirstResponder();
  EXPECT_EQ(field->text(), "a你haoxb");
  EXPECT_FALSE(field->markedTextRange());
}

TEST_F(TextFieldTest, ComposingOnAnEmptyFieldGivesTheCharacter) {
  tapField(field);
  responder()->setMarkedText("ni");
  EXPECT_EQ(field->text(), "ni");
  EXPECT_TRUE(field->markedTextRange().has_value());
  responder()->insertText("你");
  EXPECT_EQ(field->text(), "你");
  EXPECT_FALSE(field->markedTextRange().has_value());
}

TEST_F(TextFieldTest, DeleteBackwardRemovesWholeCharacters) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  // Apart from the Chinese and empty rows, the last character takes more than one UTF-16 unit.
  // Removing a single unit or code point would leave a fragment in at least some of them.
  const std::vector<Case> cases = {
      {"emoji (surrogate pair)", "a\xF0\x9F\x98\x80", "a"},
      {"emoji with skin tone", "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "a"},
      {"family (joined sequence)",
       "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "a"},
      {"flag", "a\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", "a"},
      {"letter with combining accent", "ae\xCC\x81", "a"},
      {"Chinese", "你好", "你"},
      {"empty", "", ""},
  };
  tapField(field);
  for (const Case& c : cases) {
    // Names the row in a failure message, since the loop reports the same line for all rows.
    SCOPED_TRACE(c.name);
    // Leaves the caret at the end, so the deletion acts on the last character.
    field->setText(c.before);
    responder()->deleteBackward();
    EXPECT_EQ(field->text(), c.after);
  }
  field->setText("abc");
  field->setSelectedRange({0, 0});
  responder()->deleteBackward();  // nothing before the caret
  EXPECT_EQ(field->text(), "abc");
}

TEST_F(TextFieldTest, DrawsSecureTextAsBulletsAndThePlaceholderInGrey) {
  // Drawings are compared as PNG bytes, so two fields match only if their pixels are identical.
  // Size and scale are fixed here to keep the results comparable.
  auto render = [](const std::shared_ptr<TextField>& f) {
    auto ctx = GraphicsContext::bitmap({200, 30}, 2, true);
    f->drawHierarchy(*ctx);
    return ctx->makeImage()->pngData();
  };
  // These fields are in no window and never edited, so no caret can get into the picture. The
  // extra configuration runs last, on a field that already has its text.
  auto fieldWith = [](const std::string& text, auto&& configure) {
    auto f = make<TextField>(Rect{0, 0, 200, 30});
    f->setBorderStyle(TextBorderStyle::RoundedRect);
    f->setText(text);
    configure(*f);
    return f;
  };
  auto none = [](TextField&) {};
  const std::string secret = "p\xF0\x9F\x98\x80ss";  // four characters, one a surrogate pair
  auto secure = fieldWith(secret, [](TextField& f) { f.setSecureTextEntry(true); });
  // One bullet is drawn per character and not per UTF-16 unit: the secret has five units but must
  // look like four bullets.
  EXPECT_EQ(render(secure),
            render(fieldWith("\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2", none)));
  // Guards the comparison above: it would mean little if the plain secret were drawn the same way.
  EXPECT_NE(render(secure), render(fieldWith(secret, none)));
  EXPECT_EQ(secure->text(), secret);
  EXPECT_EQ(secure->accessibilityLabel(), "");  // the secret is not read out

  auto placeholder = fieldWith("", [](TextField& f) { f.setPlaceholder("Hi 你好"); });
  auto grey = fieldWith("Hi 你好", [](TextField& f) { f.setTextColor(Color::white(0.7)); });
  // The placeholder must match ordinary text in position and font as well as in colour, or the
  // bytes would differ.
  EXPECT_EQ(render(placeholder), render(grey));
  EXPECT_EQ(placeholder->accessibilityLabel(), "Hi 你好");
}

TEST_F(TextFieldTest, HidingDuringTheSlideKeepsNotificationsPaired) {
  NoteLog log(kKeyboardNotes);
  ASSERT_TRUE(field->becomeFirstResponder());
  // No time passes between showing and hiding. The hide therefore first posts the did-pair the
  // show still owes, and then its own will-pair.
  field->resignFirstResponder();
  EXPECT_EQ(log.names(), (std::vector<std::string>{
                             kKeyboardWillChangeFrameNotification, kKeyboardWillShowNotification,
                             kKeyboardDidShowNotification, kKeyboardDidChangeFrameNotification,
                             kKeyboardWillChangeFrameNotification, kKeyboardWillHideNotification}));
  advance(0.3);
  // The six notes from above plus the closing pair of the hide; index 6 is the hide, inside the
  // frame change.
  EXPECT_EQ(log.notes.size(), 8u);
  EXPECT_EQ(log.names()[6], kKeyboardDidHideNotification);
  // Waits well beyond both slides: the interrupted show must not post its closing pair a second
  // time.
  advance(1);
  EXPECT_EQ(log.notes.size(), 8u);
}

TEST_F(TextFieldTest, TappingAnotherFieldMovesFocusWithoutHideShow) {
  tapField(field);
  // Lets the first slide finish before the log exists, so its closing pair is not mistaken for
  // part of the focus change.
  advance(0.3);
  NoteLog keyboard(kKeyboardNotes);
  int ended = 0, began = 0;
  field->addTarget(
      nullptr, [&](Control*) { ++ended; }, ControlEvent::EditingDidEnd);
  other->addTarget(
      nullptr, [&](Control*) { ++began; }, ControlEvent::EditingDidBegin);
  tapField(other);
  // Gives a delayed hide or show time to appear before the log is checked for being empty.
  advance(0.3);
  EXPECT_EQ(responder(), other.get());
  EXPECT_FALSE(field->isEditing());
  EXPECT_TRUE(other->isEditing());
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(began, 1);
  EXPECT_TRUE(keyboard.notes.empty()) << keyboard.names().size();
  EXPECT_TRUE(Keyboard::shared().isVisible());
  EXPECT_EQ(Keyboard::shared().client(), other.get());
}

TEST_F(TextFieldTest, EndEditingOnASuperviewHidesTheKeyboard) {
  tapField(field);
  advance(0.3);
  NoteLog keyboard(kKeyboardNotes);
  NoteLog ended({kTextFieldTextDidEndEditingNotification});
  // Called on the container, not the field: the call reaches the first responder among its
  // descendants.
  EXPECT_TRUE(container->endEditing(true));
  EXPECT_EQ(responder(), nullptr);
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(ended.notes.size(), 1u);
  EXPECT_EQ(keyboard.names(), (std::vector<std::string>{kKeyboardWillChangeFrameNotification,
                                                        kKeyboardWillHideNotification}));
  EXPECT_EQ(*keyboard.notes[1].info<Rect>(kKeyboardFrameEndUserInfoKey), (Rect{0, 667, 375, 216}));
  // Visibility ends when the hide starts; the closing pair follows only after the slide.
  EXPECT_FALSE(Keyboard::shared().isVisible());
  advance(0.3);
  EXPECT_EQ(keyboard.names().back(), kKeyboardDidChangeFrameNotification);
  EXPECT_EQ(keyboard.notes.size(), 4u);
}

TEST_F(TextFieldTest, DelegateGatesBeginAndEnd) {
  auto delegate = std::make_shared<Delegate>();
  field->setDelegate(delegate.get());
  delegate->allowBegin = false;
  tapField(field);
  EXPECT_EQ(responder(), nullptr);
  EXPECT_FALSE(Keyboard::shared().isVisible());

  delegate->allowBegin = true;
  delegate->allowEnd = false;
  tapField(field);
  // The other field can take focus only after the first resigns, so a refusal to end blocks the
  // whole move.
  tapField(other);  // the field will not let go
  EXPECT_EQ(responder(), field.get());
  EXPECT_FALSE(other->isEditing());
  EXPECT_FALSE(field->resignFirstResponder());
  // With true, the allowEnd answer of false is not heeded, unlike in the resignFirstResponder()
  // call just above.
  EXPECT_TRUE(container->endEditing(true));  // forcing does not ask
  EXPECT_EQ(responder(), nullptr);
  EXPECT_FALSE(field->isEditing());
  EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(TextFieldTest, ReturnKeyAsksTheDelegateAndEndsOnExit) {
  std::vector<std::string> journal;
  auto delegate = std::make_shared<Delegate>();
  delegate->journal = &journal;
  field->setDelegate(delegate.get());
  field->setReturnKeyType(ReturnKeyType::Send);
  tapField(field);

  // No target for EditingDidEndOnExit: the keyboard stays.
  responder()->keyCommand("return");
  EXPECT_EQ(responder(), field.get());

  field->addTarget(
      nullptr, [&](Control*) { journal.push_back("EditingDidEndOnExit"); },
      ControlEvent::EditingDidEndOnExit);
  delegate->allowReturn = false;
  // Drops "didBegin" and the first "shouldReturn", so the next comparison sees just this key
  // press.
  journal.clear();
  responder()->keyCommand("return");
  // A refusal stops the sequence before the exit event, and the field goes on editing.
  EXPECT_EQ(journal, (std::vector<std::string>{"shouldReturn"}));

  delegate->allowReturn = true;
  journal.clear();
  // Called directly instead of through keyCommand(). The delegate is asked first, then the exit
  // event fires, and only then does editing end.
  field->returnKeyPressed();
  EXPECT_EQ(journal, (std::vector<std::string>{"shouldReturn", "EditingDidEndOnExit", "didEnd"}));
  EXPECT_EQ(responder(), nullptr);
  EXPECT_EQ(field->returnKeyType(), ReturnKeyType::Send);
}

TEST_F(TextFieldTest, ClearButtonEmptiesTheField) {
  auto delegate = std::make_shared<Delegate>();
  field->setDelegate(delegate.get());
  field->setClearButtonMode(TextFieldViewMode::Always);
  field->setText("abc");
  NoteLog log({kTextFieldTextDidChangeNotification});
  // clearButtonRect() is in the field's own coordinates, while tapAt() needs the window's, which a
  // null target view gives.
  Point button = field->convertPointTo(field->clearButtonRect().center(), nullptr);
  EXPECT_GT(button.x, field->frame().center().x);

  delegate->allowClear = false;
  tapAt(button);
  EXPECT_EQ(field->text(), "abc");
  delegate->allowClear = true;
  tapAt(button);
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(responder(), field.get());  // clearing begins editing
  // Only the successful clear posts a change; neither setText() nor the refused tap does.
  EXPECT_EQ(log.notes.size(), 1u);
  // An empty field shows no clear button: its place is text area again.
  EXPECT_GE(field->textRect().maxX(), 193);
}

TEST_F(TextFieldTest, DisabledFieldsDoNotEdit) {
  field->setEnabled(false);
  tapField(field);
  EXPECT_EQ(responder(), nullptr);
  // The flag blocks focus requested by code as well as by a tap.
  EXPECT_FALSE(field->becomeFirstResponder());
}

TEST_F(TextFieldTest, AncestorTapDoesNotStealTheFieldsTap) {
  int shadeTaps = 0;
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->addTarget([&](GestureRecognizer&) {
    ++shadeTaps;
    container->endEditing(true);
  });
  container->addGestureRecognizer(tap);
  tapField(field);
  // Leaves time for a late recognition on the container, so a count of 0 is not just a matter of
  // checking too early.
  advance(0.5);
  EXPECT_EQ(responder(), field.get());
  EXPECT_EQ(shadeTaps, 0);
  // Inside the container but right of both fields, which end at x = 220, so the container's
  // recognizer gets the tap.
  tapAt({300, 500});  // elsewhere: the screen's tap ends editing
  advance(0.5);
  EXPECT_EQ(shadeTaps, 1);
  EXPECT_EQ(responder(), nullptr);
}

TEST_F(TextFieldTest, RemovingOrDestroyingTheEditingFieldHidesTheKeyboard) {
  tapField(field);
  NoteLog keyboard({kKeyboardWillHideNotification});
  field->removeFromSuperview();
  EXPECT_EQ(keyboard.notes.size(), 1u);
  EXPECT_FALSE(Keyboard::shared().isVisible());

  tapField(other);
  EXPECT_TRUE(Keyboard::shared().isVisible());
  // The container and its subviews hold further references, so the fixture's own pointers are
  // dropped as well. After this, responder() must not be called, since it goes through window_.
  window_.reset();  // the window and the field go away together
  container.reset();
  other.reset();
  EXPECT_FALSE(Keyboard::shared().isVisible());
  // The keyboard must let go of a destroyed client instead of keeping a pointer to it.
  EXPECT_EQ(Keyboard::shared().client(), nullptr);
}

TEST_F(TextFieldTest, InputModeComesFromTheKeyboard) {
  NoteLog log({kTextInputCurrentInputModeDidChangeNotification});
  EXPECT_EQ(field->textInputMode().primaryLanguage, "en-US");
  Keyboard::shared().setPrimaryLanguage("zh-Hans");
  Keyboard::shared().setPrimaryLanguage("zh-Hans");
  EXPECT_EQ(field->textInputMode().primaryLanguage, "zh-Hans");
  // Setting the same language twice posts one notification, because only a real change counts.
  EXPECT_EQ(log.notes.size(), 1u);
}

TEST_F(TextFieldTest, NaturalSizeAndTextArea) {
  EXPECT_EQ(field->font().pointSize(), 17);
  EXPECT_EQ(field->intrinsicContentSize().height, 30);  // rounded rect
  auto bare = make<TextField>();
  bare->setText("Hello");
  Size s = bare->intrinsicContentSize();
  EXPECT_GT(s.width, 20);
  EXPECT_LT(s.height, 30);
  // Side views take their room from the text.
  auto left = make<View>(Rect{0, 0, 30, 20});
  field->setLeftView(left);
  field->setLeftViewMode(TextFieldViewMode::Always);
  field->layoutIfNeeded();
  // Centred vertically in the 30-point field: (30 - 20) / 2 = 5. Layout has to run first, or the
  // frame would still be the one the view was made with.
  EXPECT_EQ(left->frame(), (Rect{0, 5, 30, 20}));
  // The text starts right at the side view's edge; the 7-point border inset is not added to it.
  EXPECT_EQ(field->textRect().x(), 30);
  field->setLeftViewMode(TextFieldViewMode::WhileEditing);
  field->layoutIfNeeded();
  // The field is not editing, so this mode hides the view and the text goes back to its inset of
  // 7.
  EXPECT_TRUE(left->isHidden());
  EXPECT_EQ(field->textRect().x(), 7);
}

TEST_F(TextFieldTest, CaretFollowsTypingAndKeys) {
  tapField(field);
  Rect start = field->caretRect();
  responder()->insertText("hello");
  Rect end = field->caretRect();
  EXPECT_GT(end.x(), start.x());
  responder()->keyCommand("left");
  EXPECT_EQ(field->selectedRange(), (TextRange{4, 0}));
  EXPECT_LT(field->caretRect().x(), end.x());
  responder()->keyCommand("home");
  EXPECT_EQ(field->selectedRange(), (TextRange{0, 0}));
  // Deletes forwards, unlike deleteBackward(): with the caret at 0 it removes the "h".
  responder()->keyCommand("delete");
  EXPECT_EQ(field->text(), "ello");
  // A long text scrolls so that the caret stays inside the field.
  responder()->keyCommand("end");
  // Eighty wide letters far exceed the 200-point field, so the text must scroll to keep the caret
  // in view.
  responder()->insertText(std::string(80, 'w'));
  Rect caret = field->caretRect();
  // The small allowance absorbs floating-point rounding in the scroll position.
  EXPECT_LE(caret.maxX(), field->textRect().maxX() + 0.01);
  EXPECT_GE(caret.x(), field->textRect().x());
}

}  // namespace
}  // namespace kit
