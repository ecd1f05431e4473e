#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/PXMHotwordsCell.h"
#include "app/base/PXMBaseViewController.h"
#include "kit/ui/TableView.h"

class HotWordsModel;
class IntputWordsModel;
class PXMScreenRegistry;
namespace kit {
class Button;
class GestureRecognizer;
class TextField;
class View;
}  // namespace kit

// The search page, presented in a navigation container of its own from the tab roots' search
// button: a white bar with the search field and "取消", and a list of up to two sections. It
// shows the server's hot words (up to six buttons; a tap searches the word with its id), asks
// the server for suggestions on every accepted change of the field (id "0"), lists them as
// "title  (kind)" with the typed text highlighted, and pushes the video or game detail page of
// a tapped suggestion. A failed search shows a prompt row above the hot words.
//
// Field rules: an emoji is removed with a toast; the text is cut to 21 UTF-16 units (7 with a
// Chinese keyboard, checked once a composition has ended) and a cut sends nothing. Replies
// apply only to the latest request (an older reply that arrives late is dropped, and clearing
// the field drops the replies on their way). Without hot words the suggestions (or the prompt
// row) are the list's only section. A downward swipe closes the page. Main thread only.
class PXMSearchViewController : public PXMBaseViewController,
                                public kit::TableViewDataSource,
                                public kit::TableViewDelegate,
                                public PXMHotwordsCellDelegate {
 public:
  static constexpr const char* kPageName = "搜索";
  static constexpr const char* kPlaceholder = "搜搜电影和游戏";
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kEmojiText = "请您不要输入表情符号";
  static constexpr const char* kSearchIconName = "nav_search";
  static constexpr const char* kClearImageName = "search_clear";
  static constexpr const char* kTypedSearchId = "0";
  static constexpr size_t kLimit = 21;
  static constexpr size_t kChineseLimit = 7;
  static constexpr double kBarHeight = 64;

  // What a section of the list holds.
  enum class Section { Suggestions, Prompt, HotWords };

  // Registers the page under PXMScreenNames::kSearch (kScreenArgIsDismiss sets isDismiss)
  // and its class test.
  static void registerScreens(PXMScreenRegistry& registry);

  PXMSearchViewController();
  ~PXMSearchViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // Fetches the hot words.
  void loadData() override;
  void textFiledDidChange(kit::TextField* textField);
  // Cuts the field to `limit` UTF-16 units when it is longer: true when it did.
  bool isBeyondLength(size_t limit, kit::TextField* textField);
  void loadDataWithIntputWords(const std::string& words, const std::string& searchID);
  void selectItem(const std::shared_ptr<HotWordsModel>& model) override;
  void clickCancelButton(kit::Button* button);
  void clickClearButton(kit::Button* button);
  void swipeGesture(kit::GestureRecognizer* recognizer);
  bool textFieldShouldReturn(kit::TextField* field) override;
  void configeTableView();
  void prepareSwipeGesture();

  // The list's sections, in order.
  std::vector<Section> sections() const;
  const std::vector<std::shared_ptr<HotWordsModel>>& hotWordsArr() const { return hotWordsArr_; }
  const std::vector<std::shared_ptr<IntputWordsModel>>& intputWordsArr() const {
    return intputWordsArr_;
  }
  bool isState() const { return isState_; }
  const std::string& searchName() const { return searchName_; }

  kit::TextField* textFiled();
  kit::Button* searchButton();
  kit::Button* clearButton();
  kit::View* naviBackView();
  kit::View* lineView();
  kit::TableView* tableView();

  // --- kit::TableViewDataSource / Delegate ---
  int numberOfSections(kit::TableView*) override;
  int numberOfRows(kit::TableView*, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView*, kit::IndexPath indexPath) override;
  double heightForHeader(kit::TableView*, int section) override;
  double heightForFooter(kit::TableView*, int section) override;
  void didSelectRow(kit::TableView* table, kit::IndexPath indexPath) override;

 private:
  void removeSuggestions();

  std::vector<std::shared_ptr<HotWordsModel>> hotWordsArr_;
  std::vector<std::shared_ptr<IntputWordsModel>> intputWordsArr_;
  // Whether the hot words (received, not empty) and the suggestions are sections of the list.
  bool showsHotWords_ = false;
  bool showsSuggestions_ = false;
  bool isState_ = false;
  std::string searchName_;
  // The latest search request; replies to any other are dropped.
  uint64_t latestSearch_ = 0;
  std::shared_ptr<kit::TextField> textFiled_;
  std::shared_ptr<kit::Button> searchButton_;
  std::shared_ptr<kit::Button> clearButton_;
  std::shared_ptr<kit::View> naviBackView_;
  std::shared_ptr<kit::View> lineView_;
  std::shared_ptr<kit::TableView> tableView_;
};
