// The post editor's rows inside the editor: the length limits while typing and pasting, emoji
// refused in every row, the split of a pasted link at "提取码", "http://" in front of a link
// without "http", and the strip's 4:3 top of a picked photo.

#include <gtest/gtest.h>

#include <string>

#include "app/controls/UIImage+Cut.h"
#include "community/PXMEditShareModel.h"
#include "community/PXMShareImageCollectionCell.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/ui/Label.h"
#include "tests/community/PostEditorSupport.h"

namespace community_test {
namespace {

// Opens the editor before each test. The helpers reach its rows by tag and its record through
// model(), so a test can compare what a row shows with what has been stored.
class EditorRowsTest : public PostEditorTest {
 protected:
  void SetUp() override {
    PostEditorTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check
    // openEditor() would run on a fixture that is only partly set up.
    if (HasFatalFailure()) return;
    openEditor();
  }
  std::string fieldText(int tag) { return fieldRow(tag)->textField()->text(); }
  const PXMEditShareModel& model() { return *editor_->editModel(); }
  // Empties all four rows and ends editing, so that the cases of one test can share an editor and
  // each starts with blank rows and no field in focus.
  void clearRows() {
    for (int tag :
         {PXMTextFieldCell::kTitleTag, PXMTextFieldCell::kLinkTag, PXMTextFieldCell::kPasswordTag})
      fieldRow(tag)->textField()->setText("");
    introRow()->textView()->setText("");
    editor_->view()->endEditing(true);
    driver().pump();
  }
  // Repeats a unit of text, not a byte: "标" takes three bytes in UTF-8 but counts as one in the
  // UTF-16 lengths used for the limits, so repeat("标", 40) is exactly a full title.
  static std::string repeat(const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  }
};

// Each case sets the text the row already holds directly and sends only the last part through the
// driver, so the limit is met by typing or pasting. The first case fills a title to exactly 40 and
// expects no toast, which places the limit between 40 and 41.
TEST_F(EditorRowsTest, LimitsCutTypedAndPastedTextWithTheirToasts) {
  struct Case {
    const char* what;
    int tag;  // 0: the introduction
    std::string before, typed;
    bool paste;
    // Length in UTF-16 units left in the row after the limit was applied.
    size_t kept;
    const char* toast;  // nullptr: none
  } cases[] = {
      {"title of 40", PXMTextFieldCell::kTitleTag, "", repeat("标", 40), true, 40, nullptr},
      {"41st title character", PXMTextFieldCell::kTitleTag, repeat("标", 40), "a", false, 40,
       PXMTextFieldCell::kTitleTooLongText},
      {"pasted 60 title", PXMTextFieldCell::kTitleTag, "", repeat("题", 60), true, 40,
       PXMTextFieldCell::kTitleTooLongText},
      {"16th password character", PXMTextFieldCell::kPasswordTag, repeat("p", 15), "q", false, 15,
       PXMTextFieldCell::kPasswordTooLongText},
      {"501st introduction character", 0, repeat("介", 500), "b", false, 500,
       PXMTextViewCell::kTooLongText},
      {"pasted 600 introduction", 0, "", repeat("介", 600), true, 500,
       PXMTextViewCell::kTooLongText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearRows();
    driver().advance(1.5);  // the last toast goes
    if (c.tag) {
      fieldRow(c.tag)->textField()->setText(c.before);
      typeInto(c.tag, c.typed, c.paste);
      EXPECT_EQ(kit::utf16Length(fieldText(c.tag)), c.kept);
    } else {
      introRow()->textView()->setText(c.before);
      typeIntroduction(c.typed, c.paste);
      EXPECT_EQ(kit::utf16Length(introRow()->textView()->text()), c.kept);
      if (c.kept == 500) {
        EXPECT_EQ(introRow()->wordsLabel()->text(), "500/500");
      }
    }
    // An empty string stands for no toast, so a case without one also fails if a message appears.
    EXPECT_EQ(toast(), c.toast ? c.toast : "");
    // What was cut reaches the model without leaving the row.
    if (c.toast && c.tag == PXMTextFieldCell::kTitleTag) {
      // Read while the title row is still being edited, unlike the introduction below, which is
      // read after editing has ended.
      EXPECT_EQ(kit::utf16Length(model().title().value_or("")), c.kept);
    }
    if (c.toast && c.tag == 0) {
      editor_->view()->endEditing(true);
      EXPECT_EQ(kit::utf16Length(model().content().value_or("")), 500u);
    }
  }
}

// A paste that passes a row's limit loses its own end, never what the user had typed: in the
// middle of a full text, at its end, and where there is room for part of it.
TEST_F(EditorRowsTest, APastePastTheLimitCutsWhatIsPastedAndKeepsTheUsersText) {
  // The texts end in distinct letters so that a cut at the wrong place shows. With room for two,
  // 493 + 5 = 498 units are there and the caret at 495 stands after "EN"; of "XYZ" only "XY" fits
  // into 500, giving "ENXYD!!". With 492 + 5 = 497 all three letters fit exactly, so no toast is
  // expected.
  struct Case {
    const char* what;
    int tag;  // 0: the introduction
    std::string before;
    size_t caret;  // where the paste goes
    std::string after;
    const char* toast;
  } cases[] = {
      {"introduction full, pasted in the middle", 0, repeat("介", 495) + "END!!", 497,
       repeat("介", 495) + "END!!", PXMTextViewCell::kTooLongText},
      {"introduction full, pasted at the end", 0, repeat("介", 495) + "END!!", 500,
       repeat("介", 495) + "END!!", PXMTextViewCell::kTooLongText},
      {"introduction with room for two", 0, repeat("介", 493) + "END!!", 495,
       repeat("介", 493) + "ENXYD!!", PXMTextViewCell::kTooLongText},
      {"introduction with room for all", 0, repeat("介", 492) + "END!!", 494,
       repeat("介", 492) + "ENXYZD!!", nullptr},
      {"title full, pasted in the middle", PXMTextFieldCell::kTitleTag, repeat("标", 37) + "END",
       39, repeat("标", 37) + "END", PXMTextFieldCell::kTitleTooLongText},
      {"title with room for one", PXMTextFieldCell::kTitleTag, repeat("标", 36) + "END", 38,
       repeat("标", 36) + "ENXD", PXMTextFieldCell::kTitleTooLongText},
      {"password full, pasted at the start", PXMTextFieldCell::kPasswordTag, repeat("p", 15), 0,
       repeat("p", 15), PXMTextFieldCell::kPasswordTooLongText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearRows();
    driver().advance(1.5);  // the last toast goes
    if (c.tag) {
      kit::TextField* field = fieldRow(c.tag)->textField();
      field->setText(c.before);
      ASSERT_TRUE(driver().tap(field));
      // The caret is set after the tap, so the place where the tap lands does not decide where the
      // paste goes.
      field->setSelectedRange({c.caret, 0});
      ASSERT_TRUE(driver().paste("XYZ"));
      EXPECT_EQ(fieldText(c.tag), c.after);
    } else {
      kit::TextView* view = introRow()->textView();
      view->setText(c.before);
      ASSERT_TRUE(driver().tap(view));
      view->setSelectedRange({c.caret, 0});
      ASSERT_TRUE(driver().paste("XYZ"));
      EXPECT_EQ(view->text(), c.after);
      EXPECT_EQ(introRow()->wordsLabel()->text(),
                std::to_string(kit::utf16Length(c.after)) + "/500");
      // The caret stays after what was kept of the paste.
      EXPECT_EQ(view->selectedRange().location,
                c.caret + kit::utf16Length(c.after) - kit::utf16Length(c.before));
      editor_->view()->endEditing(true);
      EXPECT_EQ(model().content(), c.after);
    }
    EXPECT_EQ(toast(), c.toast ? c.toast : "");
    // A cut title or password is compared while its row is still being edited; the introduction
    // above is compared after editing has ended.
    if (c.toast && c.tag == PXMTextFieldCell::kTitleTag) {
      EXPECT_EQ(model().title(), c.after);
    }
    if (c.toast && c.tag == PXMTextFieldCell::kPasswordTag) {
      EXPECT_EQ(model().share_url_desc(), c.after);
    }
  }
}

TEST_F(EditorRowsTest, EmojiAreRemovedInEveryRowAndTheRestIsKept) {
  struct Case {
    int tag;
    std::string expectedModel;
  } cases[] = {{PXMTextFieldCell::kTitleTag, "好看的VR"},
               {PXMTextFieldCell::kLinkTag, "http://好看的VR"},
               {PXMTextFieldCell::kPasswordTag, "好看的VR"},
               {0, "好看的VR"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    clearRows();
    // Every case expects the same toast, so the previous one has to be gone or it could satisfy
    // the check below.
    driver().advance(1.5);
    if (c.tag)
      typeInto(c.tag, "好看😀的VR👍🏽", true);
    else
      typeIntroduction("好看😀的VR👍🏽", true);
    EXPECT_EQ(toast(), PXMTextFieldCell::kEmojiText);
    // The model has the text without the emoji although the user never returned to the row.
    switch (c.tag) {
      case PXMTextFieldCell::kTitleTag:
        EXPECT_EQ(model().title(), c.expectedModel);
        break;
      case PXMTextFieldCell::kLinkTag:
        EXPECT_EQ(model().share_url(), c.expectedModel);
        break;
      case PXMTextFieldCell::kPasswordTag:
        EXPECT_EQ(model().share_url_desc(), c.expectedModel);
        break;
      default:
        EXPECT_EQ(model().content(), c.expectedModel);
        // "好看的VR" is five characters, so the counter has to be worked out after the removal.
        EXPECT_EQ(introRow()->wordsLabel()->text(), "5/500");
    }
  }
}

// The marker and a full-width colon right after it are dropped, and the text on either side is
// kept as it is: a space before the marker stays with the link, and one after the colon stays with
// the password. A marker at the end gives an empty password.
TEST_F(EditorRowsTest, APastedLinkIsSplitAtTheFetchCodeMarker) {
  struct Case {
    const char* what;
    std::string pasted, link, password;
  } cases[] = {
      {"full-width colon", "链接: https://pan.example.com/s/1q2w 提取码：8k2d",
       "链接: https://pan.example.com/s/1q2w ", "8k2d"},
      {"a space after the colon", "https://pan.example.com/s/1q2w提取码： 8k2d",
       "https://pan.example.com/s/1q2w", " 8k2d"},
      {"marker at the end", "https://pan.example.com/s/1q2w提取码",
       "https://pan.example.com/s/1q2w", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearRows();
    typeInto(PXMTextFieldCell::kLinkTag, c.pasted, true);
    driver().pump();
    EXPECT_EQ(fieldText(PXMTextFieldCell::kLinkTag), c.link);
    EXPECT_EQ(fieldText(PXMTextFieldCell::kPasswordTag), c.password);
    // Both values are in the model with the link row still in use, including the password, which
    // the user never typed. The first link begins with other text but contains "http", so it gets
    // no prefix.
    EXPECT_EQ(model().share_url(), c.link);
    EXPECT_EQ(model().share_url_desc(), c.password);
  }
}

// The test is for lower-case "http" anywhere in the text, not just at its start: "?u=http" is
// enough to leave a link alone, while upper-case "HTTP" does not count. An empty link is stored as
// the bare scheme.
TEST_F(EditorRowsTest, ALinkWithoutLowerCaseHttpGetsTheScheme) {
  struct Case {
    std::string typed, stored;
  } cases[] = {{"pan.example.com/s/1", "http://pan.example.com/s/1"},
               {"https://pan.example.com/s/1", "https://pan.example.com/s/1"},
               {"pan.example.com/?u=http", "pan.example.com/?u=http"},
               {"HTTP://PAN.EXAMPLE.COM", "http://HTTP://PAN.EXAMPLE.COM"},
               {"", "http://"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    clearRows();
    typeInto(PXMTextFieldCell::kLinkTag, c.typed, true);
    // The stored link is compared after the row has been left, when editing is over.
    editor_->view()->endEditing(true);
    EXPECT_EQ(model().share_url(), c.stored);
  }
}

// The shown height is three quarters of the width, or the whole photo if that is lower: 750 gives
// 562.5, hence the tolerance of 1 below; 800 would give 600, but the photo has only 500 rows; 400
// gives exactly 300.
TEST(ShareImageCellTest, TheStripShowsTheTopOfAPhotoAtFourToThree) {
  struct Case {
    int width, height, shownHeight;
  } cases[] = {{750, 1334, 562}, {800, 500, 500}, {400, 300, 300}};
  for (const Case& c : cases) {
    // The first ten rows are red and the rest blue, so the colour of the corner pixel tells where
    // the cut began. A cut from the middle of the 1334-row photo would start in the blue.
    auto image = test_support::GeneratedPhotoLibrary::picture(
        c.width, c.height, [](int, int y, int, int) { return y < 10 ? 0xFFFF0000u : 0xFF0000FFu; });
    auto top = PXMShareImageCollectionCell::topOfImage(image);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->pixelWidth(), c.width);
    EXPECT_NEAR(top->pixelHeight(), c.shownHeight, 1);
    EXPECT_GT(top->pixel(0, 0).r, 0.8) << "from the top";
  }
}

}  // namespace
}  // namespace community_test
