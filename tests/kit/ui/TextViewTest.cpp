/*
 * Exercises a multi-line TextView through taps, drags, responder calls and pastes, and checks its
 * text, delegate calls, notifications and scrolling. Input goes to the first responder, is put to
 * the delegate as a range and replacement, and is reported back after the change, whereas
 * setText() from code reports nothing. Much of the checking concerns the content offset: it has to
 * follow the caret while typing and stay within the text when that gets shorter. The fixture holds
 * both view and delegate, since the view is given only a raw delegate pointer.
 */
#include "kit/ui/TextView.h"

#include <gtest/gtest.h>

#include "kit/core/Text.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/TextField.h"

namespace kit {
namespace {

using testing::UiTest;

// Agrees to everything by default and writes callbacks to its journal in the order they arrive.
class Delegate : public Object, public TextViewDelegate {
 public:
  std::vector<std::string> journal;
  bool allowNewline = true;
  bool allowBegin = true;
  std::vector<std::pair<TextRange, std::string>> asked;

  bool textViewShouldBeginEditing(TextView*) override { return allowBegin; }
  void textViewDidBeginEditing(TextView*) override { journal.push_back("didBegin"); }
  void textViewDidEndEditing(TextView*) override { journal.push_back("didEnd"); }
  bool textViewShouldChangeTextInRange(TextView*, TextRange range,
                                       const std::string& text) override {
    // Recorded before answering, so a refused line break can still be inspected through asked.
    asked.emplace_back(range, text);
    return allowNewline || text != "\n";  // screens send on return instead of breaking the line
  }
  void textViewDidChange(TextView*) override { journal.push_back("didChange"); }
  void textViewDidChangeSelection(TextView*) override { journal.push_back("didChangeSelection"); }
};

class TextViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Covers x 10 to 210 and y 100 to 180, so the taps at {100, 140} land in its middle.
    textView = make<TextView>(Rect{10, 100, 200, 80});
    window_->addSubview(textView);
    delegate = std::make_shared<Delegate>();
    textView->setDelegate(delegate.get());
  }
  Responder* responder() { return window_->firstResponder(); }

  std::shared_ptr<TextView> textView;
  std::shared_ptr<Delegate> delegate;
};

TEST_F(TextViewTest, PlatformDefaults) {
  EXPECT_EQ(textView->font().pointSize(), 12);
  EXPECT_EQ(textView->textContainerInset(), (EdgeInsets{8, 0, 8, 0}));
  EXPECT_TRUE(textView->isEditable());
  EXPECT_TRUE(textView->isSelectable());
  // -1 in a dimension means no natural size. The height becomes a real value once scrolling is
  // off, as a later test checks.
  EXPECT_EQ(textView->intrinsicContentSize(), (Size{-1, -1}));  // it scrolls
}

TEST_F(TextViewTest, TapEditsAndTypingNotifies) {
  std::vector<Notification> notes;
  for (const char* name :
       {kTextViewTextDidBeginEditingNotification, kTextViewTextDidChangeNotification})
    NotificationCenter::defaultCenter().addObserver(
        nullptr, name, nullptr, [&](const Notification& n) { notes.push_back(n); });
  // Goes into the same vector as the text view's notes, which lets the test check that the
  // keyboard follows the start of editing.
  NotificationCenter::defaultCenter().addObserver(
      nullptr, kKeyboardWillShowNotification, nullptr,
      [&](const Notification& n) { notes.push_back(n); });
  tapAt({100, 140});
  EXPECT_EQ(responder(), textView.get());
  EXPECT_TRUE(textView->isEditing());
  EXPECT_TRUE(Keyboard::shared().isVisible());
  responder()->insertText("hello");
  EXPECT_EQ(textView->text(), "hello");
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].name, kTextViewTextDidBeginEditingNotification);
  EXPECT_EQ(notes[1].name, kKeyboardWillShowNotification);
  EXPECT_EQ(notes[2].name, kTextViewTextDidChangeNotification);
  EXPECT_EQ(notes[2].object, textView.get());
  // One insertion reports the moved selection first and the changed text second.
  EXPECT_EQ(delegate->journal,
            (std::vector<std::string>{"didBegin", "didChangeSelection", "didChange"}));

  // Code that sets the text tells nobody.
  textView->setText("set by code");
  EXPECT_EQ(notes.size(), 3u);
  EXPECT_EQ(delegate->journal.size(), 3u);
}

TEST_F(TextViewTest, ReturnTypesALineBreakTheDelegateMayRefuse) {
  ASSERT_TRUE(textView->becomeFirstResponder());
  responder()->insertText("one");
  // Return goes in as "\n" through the same question to the delegate as typed text, which is what
  // allows a refusal.
  responder()->keyCommand("return");
  responder()->insertText("two");
  EXPECT_EQ(textView->text(), "one\ntwo");
  delegate->allowNewline = false;
  responder()->keyCommand("return");
  EXPECT_EQ(textView->text(), "one\ntwo");
  // The caret stands after "one", the break and "two": 3 + 1 + 3 = 7.
  EXPECT_EQ(delegate->asked.back(), (std::pair<TextRange, std::string>{{7, 0}, "\n"}));
}

TEST_F(TextViewTest, MarkedTextAndDeletion) {
  ASSERT_TRUE(textView->becomeFirstResponder());
  responder()->insertText("a\xF0\x9F\x98\x80");
  responder()->setMarkedText("ni");
  EXPECT_EQ(textView->text(), "a\xF0\x9F\x98\x80ni");
  ASSERT_TRUE(textView->markedTextRange());
  // The emoji counts as two units, so the composition starts at 1 + 2 = 3.
  EXPECT_EQ(*textView->markedTextRange(), (TextRange{3, 2}));
  responder()->insertText("你");
  EXPECT_EQ(textView->text(), "a\xF0\x9F\x98\x80你");
  EXPECT_FALSE(textView->markedTextRange());
  // Takes away the "你" that was just committed; the next call then meets the emoji.
  responder()->deleteBackward();
  responder()->deleteBackward();  // the emoji goes whole
  EXPECT_EQ(textView->text(), "a");
  EXPECT_EQ(textView->selectedRange(), (TextRange{1, 0}));
}

TEST_F(TextViewTest, ContentGrowsAndTypingKeepsTheCaretInView) {
  ASSERT_TRUE(textView->becomeFirstResponder());
  double oneLine = textView->contentSize().height;
  // 16 is the top and bottom inset of 8 each, so an empty text still has the height of a line.
  EXPECT_GT(oneLine, 16);  // the insets around one empty line
  for (int i = 0; i < 10; ++i) {
    responder()->insertText("line");
    responder()->keyCommand("return");
  }
  Size content = textView->contentSize();
  // Ten breaks make eleven lines, the last one empty. The loose factor of 5 allows for oneLine
  // already containing the insets, which do not repeat.
  EXPECT_GT(content.height, oneLine * 5);
  EXPECT_EQ(content.width, 200);
  EXPECT_GT(textView->contentOffset().y, 0);
  Rect caret = textView->caretRect();
  Rect visible = textView->bounds();  // its origin is the content offset
  EXPECT_GE(caret.y(), visible.y());
  EXPECT_LE(caret.maxY(), visible.maxY());
  // Back to the start scrolls back up.
  responder()->keyCommand("home");
  // The caret was on the last line, so an offset of 0 shows that "home" goes to the start of the
  // whole text.
  EXPECT_EQ(textView->contentOffset().y, 0);

  // Without scrolling it asks for its text's height instead.
  textView->setScrollEnabled(false);
  // The height measured while scrolling must equal the one asked for without it, insets included.
  EXPECT_EQ(textView->intrinsicContentSize().height, content.height);
  // Uses the view's own width of 200, so lines wrap at the same places and the heights can be
  // compared.
  EXPECT_EQ(textView->sizeThatFits({200, 1000}).height, content.height);
}

// The screens' limits: a text longer than `limit` is cut back after the change.
class CuttingDelegate : public Delegate {
 public:
  size_t limit = 0;
  // Replaces the base class's version, so the journal gets no "didChange" here. Calling setText()
  // from within the callback does not loop, because text set by code is not reported.
  void textViewDidChange(TextView* view) override {
    if (utf16Length(view->text()) > limit) view->setText(utf16Prefix(view->text(), limit));
  }
};

TEST_F(TextViewTest, APasteOfAnySizeShowsTheCaretOfTheTextThatStays) {
  auto cutting = std::make_shared<CuttingDelegate>();
  cutting->limit = 500;
  textView->setDelegate(cutting.get());
  ASSERT_TRUE(textView->becomeFirstResponder());
  std::string typed;
  for (int i = 0; i < 50; ++i) typed += "好";
  // 50 + 20 = 70 stays under the limit, while 650 and 100050 are both cut to 500 in the middle of
  // the paste.
  for (size_t pasted : {size_t(20), size_t(600), size_t(100000)}) {
    SCOPED_TRACE(pasted);
    textView->setText(typed);
    // Starts each pass at the top, so the paste itself must bring the caret into view.
    textView->setContentOffset({0, 0});
    std::string text;
    for (size_t i = 0; i < pasted; ++i) text += "好";
    responder()->paste(text);
    // Each "好" is one UTF-16 unit, so the number of characters equals the length.
    ASSERT_EQ(utf16Length(textView->text()), std::min<size_t>(50 + pasted, 500));
    // The view shows text: its offset lies within what the text fills, at the caret.
    const double maxOffset = textView->contentSize().height - textView->bounds().height();
    // Makes sure the text overflows the view; otherwise the offset checks below would pass without
    // any scrolling.
    EXPECT_GT(maxOffset, 0);
    EXPECT_LE(textView->contentOffset().y, maxOffset);
    Rect caret = textView->caretRect();
    EXPECT_GE(caret.y(), textView->bounds().y());
    EXPECT_LE(caret.maxY(), textView->bounds().maxY());
  }
}

TEST_F(TextViewTest, AShorterTextSetFromCodeIsNotLeftAboveTheOffset) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line\n";
  textView->setText(text);
  // Scrolls to the very end, the position where a shorter text would leave the view looking past
  // its content.
  textView->setContentOffset({0, textView->contentSize().height - textView->bounds().height()});
  ASSERT_GT(textView->contentOffset().y, 100);
  textView->setText("line\nline\nline\nline\nline\nline\nline");
  // The offset is pulled back to the new text's own maximum, not to the top.
  EXPECT_EQ(textView->contentOffset().y,
            textView->contentSize().height - textView->bounds().height());
  textView->setText("short");
  // This text is shorter than the view, so the difference used above would be negative; the offset
  // stops at 0.
  EXPECT_EQ(textView->contentOffset().y, 0);
}

TEST_F(TextViewTest, DraggingScrollsLongText) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line\n";
  textView->setText(text);
  // The finger moves up 50 points. Asking only for more than 30 leaves open how much of the
  // movement is spent before scrolling starts.
  dragFrom({100, 170}, {100, 120});
  EXPECT_GT(textView->contentOffset().y, 30);
  // 65 points down is more than the 50 scrolled up, so the offset has to stop at the top.
  dragFrom({100, 110}, {100, 175});  // no further than the top
  EXPECT_EQ(textView->contentOffset().y, 0);
  EXPECT_EQ(responder(), nullptr);  // dragging is not tapping
}

TEST_F(TextViewTest, NonEditableViewsDoNotEdit) {
  textView->setEditable(false);
  tapAt({100, 140});
  EXPECT_EQ(responder(), nullptr);
  // Called on the view itself, since there is no first responder. Being read-only blocks the
  // insertion even without going through focus.
  textView->insertText("x");
  EXPECT_EQ(textView->text(), "");
  // Now the view is editable and only the delegate refuses, which tests the second gate by itself.
  delegate->allowBegin = false;
  textView->setEditable(true);
  tapAt({100, 140});
  EXPECT_EQ(responder(), nullptr);
}

TEST_F(TextViewTest, FocusMovesBetweenAFieldAndAViewWithoutHideShow) {
  auto field = make<TextField>(Rect{10, 300, 200, 30});
  window_->addSubview(field);
  int keyboardNotes = 0;
  tapAt({100, 140});
  // The first show is over before the observers are added, so the counter covers just the move
  // between the two views.
  advance(0.3);
  for (const char* name : {kKeyboardWillShowNotification, kKeyboardWillHideNotification})
    NotificationCenter::defaultCenter().addObserver(nullptr, name, nullptr,
                                                    [&](const Notification&) { ++keyboardNotes; });
  tapAt(field->frame().center());
  EXPECT_EQ(responder(), field.get());
  EXPECT_FALSE(textView->isEditing());
  EXPECT_EQ(delegate->journal.back(), "didEnd");
  EXPECT_EQ(keyboardNotes, 0);
  window_->endEditing(true);
  // The real end of editing is counted once, which also proves that the counter was listening when
  // it stayed at 0.
  EXPECT_EQ(keyboardNotes, 1);
}

}  // namespace
}  // namespace kit
