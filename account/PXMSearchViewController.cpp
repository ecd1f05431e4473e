/*
 * Runs a search screen: the table shows hot words fetched once at load, and suggestions fetched
 * again as the text in the field changes. Replies don't touch the table's rows directly; they fill
 * two record lists and set three flags, and sections() turns those flags into the table's layout.
 * For that reason a change of list or flag has to be followed by a reload, or the table works with
 * stale counts. Suggestion requests are numbered by a shared counter, so a late reply can be told
 * from the current one. A tapped suggestion opens a game or video detail screen on the navigation
 * stack.
 */
#include "account/PXMSearchViewController.h"

#include <nlohmann/json.hpp>

#include <map>
#include <utility>

#include "account/HotWordsModel.h"
#include "account/PXMInputWordsCell.h"
#include "account/PXMPromptCell.h"
#include "api/facade/PXMDBToNetManager.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+RQStatistics.h"
#include "app/controls/UIImage+Color.h"
#include "app/feedback/LoadingClass.h"
#include "util/PXMFont.h"
#include "util/PXMTimeStamp.h"
#include "catalogue/PXMGameDetailController.h"
#include "catalogue/PXMVideoDetailController.h"
#include "kit/core/Text.h"
#include "kit/render/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextField.h"
#include "records/IntputWordsModel.h"

using json = nlohmann::json;

namespace {

const kit::Color kSearchGrey = kit::Color::rgb(84, 84, 84);
const kit::Color kSearchBorder = kit::Color::rgb(232, 232, 232);
const kit::Color kSearchLine = kit::Color::rgb(221, 221, 221);

// Turns a reply into records without failing: null content or anything but an array gives an empty
// list, and an item that fromJson rejects is left out. Three items with one rejected give two
// records, so positions in the result need not match positions in the reply.
template <class Record>
std::vector<std::shared_ptr<Record>> searchRecords(const PXMContent& content) {
  std::vector<std::shared_ptr<Record>> records;
  if (!content || !content->is_array()) return records;
  for (const json& item : *content)
    if (auto record = Record::fromJson(item)) records.push_back(std::move(record));
  return records;
}

// The languages whose keyboards compose Chinese: their limit applies once composition ends.
bool isChineseInput(const std::string& language) {
  return language.find("zh-Hans") != std::string::npos || language == "zh-Hant";
}

}  // namespace

// The dismiss flag is passed on only when the caller supplied it; without it the screen keeps its
// own default.
void PXMSearchViewController::registerScreens(PXMScreenRegistry& registry) {
  registry.registerScreenClass<PXMSearchViewController>(
      PXMScreenNames::kSearch,
      [](const PXMScreenArgs& args) -> std::shared_ptr<kit::ViewController> {
        auto search = std::make_shared<PXMSearchViewController>();
        if (auto dismiss = args.flag(kScreenArgIsDismiss)) search->setIsDismiss(*dismiss);
        return search;
      });
}

PXMSearchViewController::PXMSearchViewController() = default;

// The table and the field are also held by the view tree and may outlive this object, so their
// links back to it are cut here. The members are tested directly because the accessors would build
// a missing view during destruction.
PXMSearchViewController::~PXMSearchViewController() {
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
  if (textFiled_) textFiled_->setDelegate(nullptr);
}

// --- Views --------------------------------------------------------------------------------------

kit::TextField* PXMSearchViewController::textFiled() {
  if (!textFiled_) {
    textFiled_ = std::make_shared<kit::TextField>();
    textFiled_->setTranslatesAutoresizingMaskIntoConstraints(false);
    textFiled_->setPlaceholder(kPlaceholder);
    textFiled_->setFont(PXMFont::shareFont().searchTextFont());
    // The left view keeps its 30 by 30 size even when the icon image is missing, so the text
    // starts at the same place. The icon is centred in it: one 14 points wide gets x = (30 - 14) /
    // 2 = 8.
    auto left = std::make_shared<kit::View>(kit::Rect{0, 0, 30, 30});
    if (auto icon = kit::Image::named(kSearchIconName)) {
      auto iconView =
          std::make_shared<kit::ImageView>(UIImage_Color::imageWithColor(*icon, kSearchGrey));
      const kit::Size size = iconView->intrinsicContentSize();
      iconView->setFrame({(30 - size.width) / 2, (30 - size.height) / 2, size.width, size.height});
      left->addSubview(iconView);
    }
    textFiled_->setLeftView(left);
    textFiled_->setLeftViewMode(kit::TextFieldViewMode::Always);
    // Called for its side effect: the accessor builds the button on first use, and clearButton_
    // would still be null on the next line without it.
    clearButton();
    textFiled_->setRightView(clearButton_);
    textFiled_->setRightViewMode(kit::TextFieldViewMode::WhileEditing);
    textFiled_->setReturnKeyType(kit::ReturnKeyType::Search);
    textFiled_->layer().borderWidth = 0.5;
    textFiled_->layer().borderColor = kSearchBorder;
    textFiled_->addTarget(this, &PXMSearchViewController::textFiledDidChange,
                          kit::ControlEvent::EditingChanged);
    textFiled_->setDelegate(this);
  }
  return textFiled_.get();
}

kit::Button* PXMSearchViewController::clearButton() {
  if (!clearButton_) {
    clearButton_ = kit::Button::create();
    clearButton_->setFrame({0, 0, 28, 28});
    clearButton_->setImage(kit::Image::named(kClearImageName), kit::ControlState::Normal);
    clearButton_->addTarget(this, &PXMSearchViewController::clickClearButton,
                            kit::ControlEvent::TouchUpInside);
  }
  return clearButton_.get();
}

kit::Button* PXMSearchViewController::searchButton() {
  if (!searchButton_) {
    searchButton_ = kit::Button::create();
    searchButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    searchButton_->setTitle(kCancelTitle, kit::ControlState::Normal);
    searchButton_->setTitleColor(kSearchGrey, kit::ControlState::Normal);
    searchButton_->titleLabel()->setFont(PXMFont::shareFont().searchCancelButtonFont());
    searchButton_->addTarget(this, &PXMSearchViewController::clickCancelButton,
                             kit::ControlEvent::TouchUpInside);
  }
  return searchButton_.get();
}

kit::View* PXMSearchViewController::naviBackView() {
  if (!naviBackView_) {
    naviBackView_ = std::make_shared<kit::View>();
    naviBackView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    naviBackView_->setBackgroundColor(kit::Color::whiteColor());
  }
  return naviBackView_.get();
}

kit::View* PXMSearchViewController::lineView() {
  if (!lineView_) {
    lineView_ = std::make_shared<kit::View>();
    lineView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    lineView_->setBackgroundColor(kSearchLine);
  }
  return lineView_.get();
}

kit::TableView* PXMSearchViewController::tableView() {
  if (!tableView_) {
    tableView_ = std::make_shared<kit::TableView>(kit::Rect{}, kit::TableViewStyle::Grouped);
    tableView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  return tableView_.get();
}

// --- Life cycle -----------------------------------------------------------------------------

void PXMSearchViewController::loadView() {
  PXMBaseViewController::loadView();
  kit::View* root = view().get();
  // The accessors build their views on first use. They have to run before the members are handed
  // to addSubview and to the layout below, which use the pointers directly.
  tableView();
  naviBackView();
  textFiled();
  searchButton();
  lineView();
  // The table goes in before the bar so that the bar lies above it where the two overlap.
  root->addSubview(tableView_);
  root->addSubview(naviBackView_);
  naviBackView_->addSubview(textFiled_);
  naviBackView_->addSubview(searchButton_);
  naviBackView_->addSubview(lineView_);
  // The bar is listed under two names because the layout formats below use both spellings; each
  // name in a format needs an entry here.
  const std::map<std::string, kit::View*> views{
      {"tableView", tableView_.get()},        {"naviBackView", naviBackView_.get()},
      {"_naviBackView", naviBackView_.get()}, {"_lineView", lineView_.get()},
      {"_textFiled", textFiled_.get()},       {"_searchButton", searchButton_.get()}};
  using C = kit::LayoutConstraint;
  // The -1 gap makes the table start one point above the bar's lower edge, so no slit shows
  // between them. The field takes the width left over by the 50-point button.
  for (const char* format :
       {"H:|-0-[tableView]-0-|", "V:[naviBackView]-(-1)-[tableView]-5-|", "H:|[_naviBackView]|",
        "H:|[_lineView]|", "H:|-10-[_textFiled]-[_searchButton(==50)]-10-|"})
    C::activate(C::visualFormat(format, {}, views));
  // The field and the button share a centre line: 27 + 30 / 2 = 42 and 20 + 44 / 2 = 42. Changing
  // one height or offset alone puts them out of line. The separator hangs from the bar's lower
  // edge, just outside the bar's own bounds, so it would vanish if the bar clipped its children.
  C::activate({
      naviBackView_->topAnchor().constraintEqualToAnchor(root->topAnchor()),
      naviBackView_->heightAnchor().constraintEqualToConstant(kBarHeight),
      lineView_->topAnchor().constraintEqualToAnchor(naviBackView_->bottomAnchor()),
      lineView_->heightAnchor().constraintEqualToConstant(0.5),
      textFiled_->heightAnchor().constraintEqualToConstant(30),
      textFiled_->topAnchor().constraintEqualToAnchor(naviBackView_->topAnchor(), 27),
      searchButton_->heightAnchor().constraintEqualToConstant(44),
      searchButton_->topAnchor().constraintEqualToAnchor(naviBackView_->topAnchor(), 20),
  });
}

void PXMSearchViewController::viewDidLoad() {
  PXMBaseViewController::viewDidLoad();
  view()->setBackgroundColor(kit::Color::whiteColor());
  // The table is already placed below the screen's own bar by constraints, so an automatic inset
  // would push its content down a second time.
  setAutomaticallyAdjustsScrollViewInsets(false);
  UIViewController_RQStatistics::setMobclick_name(*this, std::string(kPageName));
  // The table is set up before the request goes out, so that the reload made by the reply finds
  // the cell classes and the data source in place.
  configeTableView();
  loadData();
  prepareSwipeGesture();
}

// Hidden on each appearance, not once at load, because a detail screen pushed from here may have
// brought the navigation bar back. This screen draws its own bar in its place.
void PXMSearchViewController::viewWillAppear(bool animated) {
  PXMBaseViewController::viewWillAppear(animated);
  if (kit::NavigationController* nav = navigationController())
    nav->setNavigationBarHidden(true, animated);
}

// Focus is also taken again on return from a detail screen, so the keyboard comes back with the
// text still in the field.
void PXMSearchViewController::viewDidAppear(bool animated) {
  PXMBaseViewController::viewDidAppear(animated);
  textFiled()->becomeFirstResponder();
}

void PXMSearchViewController::configeTableView() {
  kit::TableView* table = tableView();
  // Each row kind is registered under the identifier that cellForRow asks for; a kind that is
  // missing here could not be dequeued there.
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMHotwordsCell::loadFromNib(identifier);
      },
      PXMHotwordsCell::kReuseIdentifier);
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMInputWordsCell::loadFromNib(identifier);
      },
      PXMInputWordsCell::kReuseIdentifier);
  table->registerClass(
      [](const std::string& identifier) -> std::shared_ptr<kit::TableViewCell> {
        return PXMPromptCell::loadFromNib(identifier);
      },
      PXMPromptCell::kReuseIdentifier);
  table->setBackgroundColor(kit::Color::whiteColor());
  table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
  table->setDataSource(this);
  table->setDelegate(this);
  table->setTableFooterView(std::make_shared<kit::View>());
  table->setBounces(false);
}

void PXMSearchViewController::prepareSwipeGesture() {
  auto swipe = std::make_shared<kit::SwipeGestureRecognizer>();
  swipe->direction = kit::SwipeDown;
  swipe->addTarget(this, &PXMSearchViewController::swipeGesture);
  view()->addGestureRecognizer(swipe);
}

// --- Hot words and searches -----------------------------------------------------------------

void PXMSearchViewController::loadData() {
  kit::Weak<PXMSearchViewController> weak(this);
  PXMDBToNetManager::getHotwords([weak](PXMContent content, std::optional<kit::Error> error) {
    auto* self = weak.get();
    if (!self) return;
    self->hotWordsArr_.clear();
    if (!error) self->hotWordsArr_ = searchRecords<HotWordsModel>(content);
    // Text entered while the hot words were loading is put through the normal change handling
    // again, which sends a fresh suggestion request for it.
    if (!self->textFiled()->text().empty()) self->textFiledDidChange(self->textFiled());
    self->showsHotWords_ = !self->hotWordsArr_.empty();
    self->tableView()->reloadData();
  });
}

// Checks run in a fixed order: emoji, then length, then the request. A text that fails one of the
// first two is corrected in the field and this call ends without a search, so the suggestions
// already shown stay.
void PXMSearchViewController::textFiledDidChange(kit::TextField* textField) {
  if (!textField) return;
  const std::string text = textField->text();
  if (kit::containsEmoji(text)) {
    textField->setText(kit::removeEmoji(text));
    LoadingClass::shared().showContent(kEmojiText, 1);
    return;
  }
  const bool chinese = isChineseInput(textField->textInputMode().primaryLanguage);
  const size_t limit = chinese ? kChineseLimit : kLimit;
  // While a Chinese keyboard is composing, the field holds marked text, often longer than the
  // characters it will become. Cutting it then would break the composition, so the limit waits,
  // though a search is still sent for the unfinished text.
  const bool limitApplies = !chinese || !textField->markedTextRange();
  if (limitApplies && isBeyondLength(limit, textField)) return;
  if (!text.empty()) {
    // Kept apart from the field because the suggestion cells are given this text, the one last
    // searched for, when they are built.
    searchName_ = textField->text();
    loadDataWithIntputWords(searchName_, kTypedSearchId);
    return;
  }
  // The field was emptied by editing: the suggestions give way to the hot words; a prompt row
  // stays until the next reply.
  ++latestSearch_;
  if (showsSuggestions_) {
    removeSuggestions();
    isState_ = false;
    tableView()->reloadData();
  }
}

// Returns true only when it had to cut the text; a text exactly at the limit passes untouched.
// Length is counted in UTF-16 units, not bytes: a common Chinese character is one unit but three
// bytes in UTF-8, while a character outside the basic plane counts as two.
bool PXMSearchViewController::isBeyondLength(size_t limit, kit::TextField* textField) {
  if (!textField || kit::utf16Length(textField->text()) <= limit) return false;
  textField->setText(kit::utf16Prefix(textField->text(), limit));
  return true;
}

void PXMSearchViewController::loadDataWithIntputWords(const std::string& words,
                                                      const std::string& searchID) {
  // The number is captured by the reply handler. If request 5 is under way when another key sends
  // request 6, the reply to 5 finds the counter at 6 and is dropped, whichever arrives first.
  const uint64_t request = ++latestSearch_;
  json keys{{"search_string", words},
            {"search_string_id", searchID},
            {"current_time", PXMTimeStamp::getCurrentTimeStamp()}};
  kit::Weak<PXMSearchViewController> weak(this);
  PXMDBToNetManager::getSearchwords(
      keys, [weak, request](PXMContent content, std::optional<kit::Error> error) {
        auto* self = weak.get();
        // Only the latest request's reply counts: an older one arriving late would replace
        // the suggestions for the text in the field.
        if (!self || request != self->latestSearch_) return;
        // An error and an empty result look different: an error clears the list and asks for the
        // prompt row, while a successful reply without records shows neither suggestions nor
        // prompt, leaving the hot words if there are some.
        if (error) {
          self->intputWordsArr_.clear();
          self->isState_ = true;
        } else {
          self->intputWordsArr_ = searchRecords<IntputWordsModel>(content);
          self->isState_ = false;
        }
        self->showsSuggestions_ = !self->intputWordsArr_.empty();
        self->tableView()->reloadData();
      });
}

// Puts the hot word into the field and searches for it at once, sending the word's own id where
// typed text sends kTypedSearchId. A missing word or id is sent as an empty string; a null model
// is ignored.
void PXMSearchViewController::selectItem(const std::shared_ptr<HotWordsModel>& model) {
  if (!model) return;
  const std::string word = model->search_string().value_or("");
  searchName_ = word;
  textFiled()->setText(word);
  loadDataWithIntputWords(word, model->id().value_or(""));
}

// Clears the flag and the list together, since sections() relies on the flag and the row count on
// the list. The caller has to reload the table afterwards.
void PXMSearchViewController::removeSuggestions() {
  showsSuggestions_ = false;
  intputWordsArr_.clear();
}

// --- Leaving and clearing -------------------------------------------------------------------

void PXMSearchViewController::clickCancelButton(kit::Button*) {
  view()->endEditing(true);
  // Presented in its own container as a rule; opened by name on a tab's stack it goes back.
  if (isDismiss() || presentingViewController()) {
    dismissViewController(false);
    return;
  }
  if (kit::NavigationController* nav = navigationController())
    nav->popViewControllerAnimated(false);
}

// A downward swipe leaves through backButtonClick, not through the cancel button's handler, so a
// change to one way out does not reach the other.
void PXMSearchViewController::swipeGesture(kit::GestureRecognizer*) {
  backButtonClick();
}

bool PXMSearchViewController::textFieldShouldReturn(kit::TextField*) {
  view()->endEditing(true);
  return true;
}

// Outdates the pending request as emptying the field by hand does, but reloads in any case.
// isState_ is left alone, so a prompt row remains visible after the tap.
void PXMSearchViewController::clickClearButton(kit::Button*) {
  textFiled()->setText("");
  ++latestSearch_;
  if (showsSuggestions_) removeSuggestions();
  tableView()->reloadData();
}

// --- Table ----------------------------------------------------------------------------------

std::vector<PXMSearchViewController::Section> PXMSearchViewController::sections() const {
  std::vector<Section> list;
  if (showsSuggestions_)
    list.push_back(Section::Suggestions);
  else if (isState_)
    list.push_back(Section::Prompt);
  if (showsHotWords_) list.push_back(Section::HotWords);
  return list;
}

int PXMSearchViewController::numberOfSections(kit::TableView*) {
  return int(sections().size());
}

int PXMSearchViewController::numberOfRows(kit::TableView*, int section) {
  const auto list = sections();
  if (section < 0 || size_t(section) >= list.size()) return 0;
  // The hot words take a single row however many there are, because one cell receives the whole
  // list.
  return list[size_t(section)] == Section::Suggestions ? int(intputWordsArr_.size()) : 1;
}

std::shared_ptr<kit::TableViewCell> PXMSearchViewController::cellForRow(kit::TableView* table,
                                                                        kit::IndexPath indexPath) {
  const auto list = sections();
  // at() throws for a section that is not in the list, whereas heightForRow answers 0, so the
  // table has to be reloaded before it asks for cells after a change of flags.
  const Section section = list.at(size_t(indexPath.section));
  if (section == Section::Prompt)
    return table->dequeueReusableCell<PXMPromptCell>(PXMPromptCell::kReuseIdentifier, indexPath);
  if (section == Section::HotWords) {
    auto cell =
        table->dequeueReusableCell<PXMHotwordsCell>(PXMHotwordsCell::kReuseIdentifier, indexPath);
    cell->setDelegate(kit::Weak<PXMHotwordsCellDelegate>(this));
    cell->setHotModels(hotWordsArr_);
    return cell;
  }
  auto cell =
      table->dequeueReusableCell<PXMInputWordsCell>(PXMInputWordsCell::kReuseIdentifier, indexPath);
  cell->setSearchName(searchName_);
  const size_t row = size_t(indexPath.row);
  if (row < intputWordsArr_.size()) cell->setModel(intputWordsArr_[row]);
  const size_t count = intputWordsArr_.size();
  using Place = PXMInputWordsCell::LinePlace;
  // The single case is tested first because a lone row is both first and last. With three rows,
  // row 0 is First, row 1 Middle, and row 2 Last since 2 + 1 == 3.
  cell->setLinePlace(count == 1         ? Place::Single
                     : row == 0         ? Place::First
                     : row + 1 == count ? Place::Last
                                        : Place::Middle);
  return cell;
}

double PXMSearchViewController::heightForRow(kit::TableView*, kit::IndexPath indexPath) {
  const auto list = sections();
  if (size_t(indexPath.section) >= list.size()) return 0;
  switch (list[size_t(indexPath.section)]) {
    case Section::Prompt:
      return PXMPromptCell::height();
    case Section::HotWords:
      return PXMHotwordsCell::height();
    case Section::Suggestions:
      // The last suggestion has its own height, matching the row that cellForRow marks as Last or
      // Single.
      return size_t(indexPath.row) + 1 == intputWordsArr_.size() ? PXMInputWordsCell::bottomHeihgt()
                                                                 : PXMInputWordsCell::height();
  }
  return 0;
}

double PXMSearchViewController::heightForHeader(kit::TableView*, int) {
  return 15;
}

// Leaves practically no footer, so the space between sections comes from the 15-point header.
double PXMSearchViewController::heightForFooter(kit::TableView*, int) {
  return 0.01;
}

void PXMSearchViewController::didSelectRow(kit::TableView* table, kit::IndexPath indexPath) {
  // Deselecting comes before the checks so that a tap on a row that opens nothing does not stay
  // highlighted.
  table->deselectRow(indexPath, true);
  const auto list = sections();
  if (size_t(indexPath.section) >= list.size() ||
      list[size_t(indexPath.section)] != Section::Suggestions ||
      size_t(indexPath.row) >= intputWordsArr_.size())
    return;
  const auto& model = intputWordsArr_[size_t(indexPath.row)];
  std::shared_ptr<kit::ViewController> detail;
  // The kind arrives as text and is turned into a number: "4" opens the game page and "1" the
  // video page. A new kind needs its own case here, otherwise a tap on it does nothing.
  switch (kit::integerValue(model->type().value_or(""))) {
    case 4:
      detail = PXMGameDetailController::gameDetailControllerWithInputWordModel(model);
      break;
    case 1:
      detail = PXMVideoDetailController::videoDetailVCWithInputWordsModel(model);
      break;
    default:
      return;  // hot-news items and other kinds open nothing
  }
  if (!detail) return;
  // Has to be set before the push, because the navigation controller reads it while pushing.
  detail->setHidesBottomBarWhenPushed(true);
  if (kit::NavigationController* nav = navigationController())
    nav->pushViewController(detail, true);
}
