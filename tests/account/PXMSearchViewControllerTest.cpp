// The search page against the sandbox: hot words, suggestions as the user types (input-method
// compositions, length limits by keyboard, emoji), hot-word searches, the detail pages of
// suggestions, failures, late replies, clearing and leaving; the highlight of the typed text
// and the list's states.

#include "account/PXMSearchViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/HotWordsModel.h"
#include "account/PXMHotwordsCell.h"
#include "account/PXMInputWordsCell.h"
#include "account/PXMPromptCell.h"
#include "app/base/PXMBaseViewAndNavController.h"
#include "app/base/PXMScreenRegistry.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "kit/host/HostInput.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "records/IntputWordsModel.h"
#include "tests/account/LibraryScreenSupport.h"

namespace {

using account_test::LibraryScreenTest;
using Search = PXMSearchViewController;
using Section = PXMSearchViewController::Section;
using sandbox::Reply;

class SearchPageTest : public LibraryScreenTest {
 protected:
  // Presents the page from a tab root's search button, as the app does, and waits for the hot
  // words.
  Search* open() {
    showStack();
    auto root = std::make_shared<PXMBaseViewAndNavController>();
    auto nav = std::make_shared<PXMBaseNavigationController>(root);
    show(nav);
    root_ = root;
    root->handleClickSearch(nullptr);
    driver().advance(kit::ViewController::kPresentDuration + 0.3);
    search_ = presentedTopAs<Search>(*root);
    EXPECT_NE(search_, nullptr);
    EXPECT_TRUE(waitForRequests("search/hotwords"));
    driver().pump();
    return search_;
  }
  size_t searches() { return requestsOf("search").size(); }
  // Waits for the `count`th search to be answered.
  void waitForSearch(size_t count) {
    ASSERT_TRUE(waitForRequests("search", count));
    driver().pump();
  }
  std::vector<std::string> suggestionTexts() {
    std::vector<std::string> texts;
    kit::TableView* table = search_->tableView();
    for (auto& cell : table->visibleCells())
      if (auto* row = dynamic_cast<PXMInputWordsCell*>(cell.get()))
        texts.push_back(row->titleLabel()->text());
    return texts;
  }

  std::shared_ptr<kit::ViewController> root_;
  Search* search_ = nullptr;
};

// Hot words: the first six as buttons with their blanks removed; the field has the focus.
TEST_F(SearchPageTest, ShowsTheHotWordsAndFocusesTheField) {
  open();
  ASSERT_NE(search_, nullptr);
  EXPECT_TRUE(search_->textFiled()->isFirstResponder());
  EXPECT_EQ(search_->sections(), std::vector<Section>{Section::HotWords});
  auto* row = dynamic_cast<PXMHotwordsCell*>(
      search_->tableView()->cellForRow(kit::IndexPath::forRow(0, 0)).get());
  ASSERT_NE(row, nullptr);
  std::vector<std::string> titles;
  for (auto& button : row->buttons())
    titles.push_back(button->titleForState(kit::ControlState::Normal).value_or(""));
  EXPECT_EQ(titles, (std::vector<std::string>{"张家界", "过山车", "极光", "星际猎手", "VR眼镜",
                                              "故宫雪景"}));
  EXPECT_TRUE(driver().containsText("搜搜电影和游戏"));
  kit::testing::writeScreenSnapshot(*window_, "search-hot-words");
}

// Typing through an input method: every accepted change of the field asks with the field's
// text (the composition included) and the id "0"; the suggestions then show "title  (kind)".
TEST_F(SearchPageTest, TypingThroughACompositionSearchesEveryChange) {
  kit::Keyboard::shared().setPrimaryLanguage("zh-Hans");
  open();
  ASSERT_TRUE(driver().compose("zhang"));
  waitForSearch(1);
  ASSERT_TRUE(driver().commit("张家界"));
  waitForSearch(2);
  auto sent = requestsOf("search");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].params->value("search_string", ""), "zhang");
  EXPECT_EQ(sent[1].params->value("search_string", ""), "张家界");
  for (auto& r : sent) EXPECT_EQ(r.params->value("search_string_id", ""), "0");
  EXPECT_EQ(search_->sections(), (std::vector<Section>{Section::Suggestions, Section::HotWords}));
  EXPECT_EQ(search_->intputWordsArr().size(), 5u);
  EXPECT_EQ(suggestionTexts().front(), "航拍张家界：云海奇峰360°全景  (视频)");
  const auto texts = suggestionTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "极速狂飙VR：张家界赛道  (游戏)"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "张家界航拍攻略：无人机怎么飞  (热点)"),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "张家界天门山专题"), texts.end())
      << "a kind without a name shows its title alone";
  kit::testing::writeScreenSnapshot(*window_, "search-suggestions");

  // Clearing the field by editing shows the hot words again.
  ASSERT_TRUE(driver().backspace(3));
  driver().pump();
  EXPECT_EQ(search_->sections(), std::vector<Section>{Section::HotWords});
}

// Length limits: 21 UTF-16 units with an English keyboard, 7 with a Chinese one once the
// composition has ended; a cut sends nothing. An emoji is removed with a toast.
TEST_F(SearchPageTest, LimitsAndEmojiSendNothing) {
  open();
  kit::TextField* field = search_->textFiled();
  field->setText("abcdefghijklmnopqrstu");  // 21
  ASSERT_TRUE(driver().type("v"));
  EXPECT_EQ(field->text(), "abcdefghijklmnopqrstu");
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_EQ(searches(), 0u);

  kit::Keyboard::shared().setPrimaryLanguage("zh-Hans");
  field->setText("张家界云海奇峰");  // 7
  ASSERT_TRUE(driver().compose("ji"));
  waitForSearch(1);
  EXPECT_EQ(field->text(), "张家界云海奇峰ji") << "no cut while composing";
  ASSERT_TRUE(driver().commit("九"));
  EXPECT_EQ(field->text(), "张家界云海奇峰");
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_EQ(searches(), 1u);

  kit::Keyboard::shared().setPrimaryLanguage("en-US");
  field->setText("vr");
  ASSERT_TRUE(driver().type("😀"));
  EXPECT_EQ(field->text(), "vr");
  EXPECT_EQ(toast(), "请您不要输入表情符号");
  EXPECT_TRUE(kit::testing::httpBarrier());
  EXPECT_EQ(searches(), 1u);
}

// The limit follows the language the desktop's input method reports through its typing:
// Chinese composed through it is cut at 7 once committed, plain Latin typing at 21.
TEST_F(SearchPageTest, TheLimitFollowsTheLanguageTheHostReports) {
  open();
  kit::TextField* field = search_->textFiled();
  kit::HostInput input([this] { return window_.get(); });
  input.textEditing("zhangjiajie");
  input.textEditing("张家界");
  EXPECT_EQ(field->textInputMode().primaryLanguage, "zh-Hans");
  input.textEditing("");
  input.textInput("张家界云海奇峰漂流");
  EXPECT_EQ(field->text(), "张家界云海奇峰");

  field->setText("");
  input.textInput("abcdefghij");
  EXPECT_EQ(field->textInputMode().primaryLanguage, "en-US");
  EXPECT_EQ(field->text(), "abcdefghij");
}

// A hot word searches with its own id; typed by hand the same word goes with "0". A type-1
// suggestion pushes the video page, type 4 the game page, type 3 nothing.
TEST_F(SearchPageTest, HotWordsAndSuggestionsOpenWhatTheyName) {
  open();
  ASSERT_TRUE(driver().tapText("VR眼镜"));
  waitForSearch(1);
  EXPECT_EQ(requestsOf("search")[0].params->value("search_string", ""), "VR 眼镜");
  EXPECT_EQ(requestsOf("search")[0].params->value("search_string_id", ""), "5");
  EXPECT_EQ(search_->textFiled()->text(), "VR 眼镜");

  search_->textFiled()->setText("");
  ASSERT_TRUE(driver().type("VR"));
  waitForSearch(3);
  EXPECT_EQ(requestsOf("search")[2].params->value("search_string_id", ""), "0");
  ASSERT_EQ(search_->intputWordsArr().size(), 4u);
  auto* nav = search_->navigationController();
  struct Case {
    int row;
    const char* opens;  // empty: nothing
  };
  for (const Case c : {Case{2, ""}, Case{0, "game"}, Case{3, "video"}}) {
    SCOPED_TRACE(c.row);
    search_->didSelectRow(search_->tableView(), kit::IndexPath::forRow(c.row, 0));
    settleTransition();
    const auto& record = search_->intputWordsArr()[size_t(c.row)];
    if (std::string(c.opens) == "game") {
      auto* game = topAs<PXMGameDetailController>(*nav);
      ASSERT_NE(game, nullptr);
      EXPECT_EQ(game->inputWordModel(), record);
    } else if (std::string(c.opens) == "video") {
      auto* video = topAs<PXMVideoDetailController>(*nav);
      ASSERT_NE(video, nullptr);
      EXPECT_EQ(video->inputWordModel(), record);
      EXPECT_EQ(video->video_id(), record->item_id());
    } else {
      EXPECT_EQ(nav->topViewController(), search_);
    }
    nav->popToRootViewController(false);
    settleTransition();
  }
}

// A failed search shows the prompt row above the hot words; it stays when the field is emptied,
// until the next reply.
TEST_F(SearchPageTest, FailedSearchShowsThePromptRow) {
  open();
  ASSERT_TRUE(driver().type("x"));
  waitForSearch(1);
  EXPECT_TRUE(search_->isState());
  EXPECT_EQ(search_->sections(), (std::vector<Section>{Section::Prompt, Section::HotWords}));
  EXPECT_TRUE(driver().containsText(PXMPromptCell::promptText()));
  EXPECT_EQ(search_->tableView()->rectForRow(kit::IndexPath::forRow(0, 0)).height(), 40);
  kit::testing::writeScreenSnapshot(*window_, "search-not-found");
  ASSERT_TRUE(driver().backspace());
  driver().pump();
  EXPECT_EQ(search_->sections(), (std::vector<Section>{Section::Prompt, Section::HotWords}));
  ASSERT_TRUE(driver().type("极光"));
  waitForSearch(3);
  EXPECT_EQ(search_->sections(), (std::vector<Section>{Section::Suggestions, Section::HotWords}));
}

// A slow reply to an older request that arrives after the reply to a newer one is dropped.
TEST_F(SearchPageTest, ALateReplyToAnOlderSearchIsDropped) {
  open();
  Reply slow = Reply::envelope(1, nlohmann::json::array({{{"type", "1"},
                                                          {"cate_id", "1"},
                                                          {"item_id", "16"},
                                                          {"title", "过山车：极速俯冲第一视角"}}}));
  Reply quick = Reply::envelope(
      1,
      nlohmann::json::array(
          {{{"type", "1"}, {"cate_id", "1"}, {"item_id", "21"}, {"title", "冰岛极光延时全景"}}}));
  sandbox()->script("search", {slow.heldBack(), quick});
  ASSERT_TRUE(driver().type("过"));
  ASSERT_TRUE(driver().runUntil([&] { return searches() == 1; }, 10));
  search_->textFiled()->setText("极光");
  search_->textFiledDidChange(search_->textFiled());
  // The newer search is answered while the older one's reply is held back.
  const auto held = [this] { return sandbox()->heldCount(); };
  ASSERT_TRUE(driver().runUntil([&] { return searches() == 2; }, 10));
  ASSERT_TRUE(kit::testing::httpBarrierBeside(held));
  ASSERT_EQ(held(), 1u);
  driver().pump();
  ASSERT_EQ(search_->intputWordsArr().size(), 1u);
  EXPECT_EQ(search_->intputWordsArr()[0]->title(), "冰岛极光延时全景");
  // Then the older one's reply comes, last, and changes nothing.
  sandbox()->release("search");
  EXPECT_TRUE(kit::testing::httpBarrier());
  driver().pump();
  ASSERT_EQ(search_->intputWordsArr().size(), 1u);
  EXPECT_EQ(search_->intputWordsArr()[0]->title(), "冰岛极光延时全景");
}

// Without hot words the page works with searches alone: the suggestions are the only section,
// with suggestion heights, and their taps open pages.
TEST_F(SearchPageTest, WithoutHotWordsSuggestionsAreTheOnlySection) {
  sandbox()->script("search/hotwords", {Reply::drop()});
  open();
  EXPECT_TRUE(search_->sections().empty());
  ASSERT_TRUE(driver().type("过山车"));
  waitForSearch(3);
  EXPECT_EQ(search_->sections(), std::vector<Section>{Section::Suggestions});
  EXPECT_EQ(search_->tableView()->numberOfSections(), 1);
  EXPECT_EQ(search_->tableView()->rectForRow(kit::IndexPath::forRow(0, 0)).height(), 50);
  search_->didSelectRow(search_->tableView(), kit::IndexPath::forRow(0, 0));
  settleTransition();
  EXPECT_NE(topAs<PXMVideoDetailController>(*search_->navigationController()), nullptr);
}

// The clear button empties the field and shows the hot words; "取消" closes the page.
TEST_F(SearchPageTest, ClearAndCancel) {
  open();
  ASSERT_TRUE(driver().type("VR"));
  waitForSearch(2);
  ASSERT_EQ(search_->sections().front(), Section::Suggestions);
  ASSERT_TRUE(driver().tap(search_->clearButton()));
  EXPECT_EQ(search_->textFiled()->text(), "");
  EXPECT_EQ(search_->sections(), std::vector<Section>{Section::HotWords});
  ASSERT_TRUE(driver().tapText("取消"));
  driver().advance(0.5);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

// The tab root's menu pushes the watch history and the favourites; its search button presents
// the search page in a container of its own that dismisses it.
TEST_F(SearchPageTest, TabRootOpensTheLibraryPages) {
  auto root = std::make_shared<PXMBaseViewAndNavController>();
  auto nav = std::make_shared<PXMBaseNavigationController>(root);
  show(nav);
  auto rowButton = [&](size_t i) { return root->rightButtonRow()->subviews().at(i).get(); };
  struct Case {
    const char* title;
    const char* opens;
  };
  for (const Case c : {Case{"观看历史", "PXMMovieHistoryViewController"},
                       Case{"我的收藏", "PXMEnshrineViewController"}}) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(driver().tap(rowButton(2)));
    ASSERT_TRUE(driver().tapText(c.title));
    settleTransition();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(PXMScreenRegistry::shared().isKindOfClass(*nav->topViewController(), c.opens));
    EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed());
    nav->popToRootViewController(false);
    settleTransition();
  }
  ASSERT_TRUE(driver().tap(rowButton(0)));
  driver().advance(kit::ViewController::kPresentDuration + 0.3);
  auto* search = presentedTopAs<Search>(*root);
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(search->isDismiss());
  EXPECT_TRUE(waitForRequests("search/hotwords"));
  EXPECT_TRUE(kit::testing::httpBarrier());
}

// The typed text highlights as a case-insensitive pattern that ignores blanks; a pattern that
// does not compile, or one that runs away, highlights nothing.
// The prompt's text stays clear of its border on both sides, in a smaller font where the row is
// too narrow for it.
TEST(SearchPromptRowTest, TheTextKeepsClearOfTheBorder) {
  for (double width : {375.0, 320.0, 290.0}) {
    SCOPED_TRACE(width);
    auto row = PXMPromptCell::loadFromNib(PXMPromptCell::kReuseIdentifier);
    row->setFrame({0, 0, width, PXMPromptCell::height()});
    row->layoutIfNeeded();
    const kit::Rect box = row->promptLabel()->frame();
    auto image = kit::testing::renderSnapshot(*row);
    // The text is grey 127; the border and the background are lighter.
    const kit::Rect text = kit::testing::inkBounds(
        *image, [](const kit::Color& c) { return c.a > 0.5 && c.r < 0.7; });
    ASSERT_GT(text.width(), 0);
    EXPECT_GE(text.x(), box.x() + PXMPromptCell::textInset() - 1);
    EXPECT_LE(text.maxX(), box.maxX() - PXMPromptCell::textInset() + 1);
    // Neither end is cut: the text is about as wide as the room it was given.
    EXPECT_GT(text.width(), (box.width() - 2 * PXMPromptCell::textInset()) * 0.6);
  }
}

TEST(SearchHighlightTest, HighlightedRuns) {
  IntputWordsModel model;
  model.setType("4");
  struct Case {
    std::string title;
    std::string searched;
    std::vector<std::string> highlighted;
  };
  const Case cases[] = {
      {"星际猎手VR", "v r", {"VR"}},
      {"VR眼镜与vr游戏", "vr", {"VR", "vr"}},
      {"航拍张家界", "张家界", {"张家界"}},
      {"(特惠)星际猎手", "(", {}},
      {std::string(40, 'a') + "!", "(a+)+$", {}},
      {"abc", "b # a comment", {"b"}},
  };
  const kit::Color orange = kit::Color::rgb(254, 131, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.searched);
    model.setTitle(c.title);
    const auto text = PXMInputWordsCell::titleText(model, c.searched, kit::Font::systemFont(14));
    EXPECT_EQ(text.string(), c.title + "  (游戏)");
    std::vector<std::string> runs;
    for (const auto& run : text.runs())
      if (run.attributes.foregroundColor == orange)
        runs.push_back(kit::utf16Substring(text.string(), run.range.location, run.range.length));
    EXPECT_EQ(runs, c.highlighted);
  }
}

}  // namespace
