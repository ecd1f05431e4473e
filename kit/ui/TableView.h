#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/ui/EmptyDataSet.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"

namespace kit {

namespace list_detail {
class EmptyState;
}

class TableView;
class TableViewHeaderFooterView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

// A height that the table works out itself: rows measure their cell, headers and footers fit
// their title, or the constraints of the view the delegate gives (at the table's width), or
// else take the style's default.
constexpr double kTableViewAutomaticDimension = -1;

// Where a table's rows come from (the platform's UITableViewDataSource). Titles are empty
// when a section has none.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSections(TableView*) { return 1; }
  virtual int numberOfRows(TableView*, int section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView*, IndexPath indexPath) = 0;
  virtual std::string titleForHeader(TableView*, int section) { (void)section; return {}; }
  virtual std::string titleForFooter(TableView*, int section) { (void)section; return {}; }
  // Rows are not editable unless the source says so (swipe-to-delete and the editing
  // controls need it).
  virtual bool canEditRow(TableView*, IndexPath) { return false; }
  virtual void commitEditingStyle(TableView*, TableViewCellEditingStyle, IndexPath) {}
};

// What a table asks and tells about its rows (the platform's UITableViewDelegate); also the
// table's scroll-view delegate. Heights default to the table's own properties.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  ~TableViewDelegate() override = 0;  // a protocol stays abstract (see kit::Weak)
  virtual double heightForRow(TableView* tableView, IndexPath indexPath);
  // Only consulted while the table estimates heights (an estimated row height above 0).
  virtual double estimatedHeightForRow(TableView* tableView, IndexPath indexPath);
  virtual double heightForHeader(TableView* tableView, int section);
  virtual double heightForFooter(TableView* tableView, int section);
  virtual std::shared_ptr<View> viewForHeader(TableView*, int section) { (void)section; return nullptr; }
  virtual std::shared_ptr<View> viewForFooter(TableView*, int section) { (void)section; return nullptr; }
  virtual void willDisplayCell(TableView*, TableViewCell*, IndexPath) {}
  virtual void didEndDisplayingCell(TableView*, TableViewCell*, IndexPath) {}
  virtual void willDisplayHeaderView(TableView*, View*, int section) { (void)section; }
  virtual void willDisplayFooterView(TableView*, View*, int section) { (void)section; }
  virtual bool shouldHighlightRow(TableView*, IndexPath) { return true; }
  virtual void didHighlightRow(TableView*, IndexPath) {}
  virtual void didUnhighlightRow(TableView*, IndexPath) {}
  // May redirect the selection to another row, or refuse it (nullopt).
  virtual std::optional<IndexPath> willSelectRow(TableView*, IndexPath indexPath) { return indexPath; }
  virtual void didSelectRow(TableView*, IndexPath) {}
  virtual std::optional<IndexPath> willDeselectRow(TableView*, IndexPath indexPath) { return indexPath; }
  virtual void didDeselectRow(TableView*, IndexPath) {}
  virtual TableViewCellEditingStyle editingStyleForRow(TableView*, IndexPath) {
    return TableViewCellEditingStyle::Delete;
  }
  virtual std::string titleForDeleteConfirmationButton(TableView*, IndexPath) { return "删除"; }
  virtual void willBeginEditingRow(TableView*, IndexPath) {}
  virtual void didEndEditingRow(TableView*, std::optional<IndexPath>) {}
  virtual void accessoryButtonTapped(TableView*, IndexPath) {}
};
inline TableViewDelegate::~TableViewDelegate() = default;

// A vertical list of rows in sections (the platform's UITableView). Only the rows on screen
// have cells (plus a pool of cells waiting for reuse); row heights come from the delegate, or
// are measured as rows come on screen when the table estimates them. Plain tables keep the
// header of the section at the top in view; grouped tables are grey with spaced sections. A
// tap highlights the row on touch-down and selects it on lift-off, unless the touch became a
// drag. Swiping an editable row to the left shows its delete button.
class TableView : public ScrollView, public EmptyDataSetHost {
 public:
  using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& identifier)>;
  using HeaderFooterFactory = std::function<std::shared_ptr<TableViewHeaderFooterView>(const std::string& identifier)>;

  static constexpr double kDefaultRowHeight = 44;
  // A row height of automaticDimension measures each row's cell (its content view's
  // constraints, solved at the row's width); give an estimatedRowHeight for rows off screen.
  static constexpr double automaticDimension = kTableViewAutomaticDimension;
  static Color defaultSeparatorColor() { return Color::rgb(200, 199, 204); }
  static Color groupedBackgroundColor() { return Color::rgb(239, 239, 244); }

  explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }
  TableViewDataSource* dataSource() const { return dataSource_.get(); }
  void setDataSource(Weak<TableViewDataSource> dataSource);
  TableViewDelegate* delegate() const { return tableDelegate_.get(); }
  void setDelegate(Weak<TableViewDelegate> delegate);

  // --- Geometry defaults ---
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  // Automatic by default: the style's spacing, or the title's height.
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double height);
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double height);
  // Above 0: rows off screen count with this height until they are shown and measured.
  double estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(double height);

  // --- Appearance ---
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle style);
  const Color& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Color& color);
  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(const EdgeInsets& inset);
  // Above the first section and below the last one; an empty footer view (any size) also
  // stops a plain table from drawing separators of empty rows below its content. A view whose
  // subviews are placed by constraints takes the height they give it at the table's width
  // (again when the width changes); any other keeps its frame's height.
  View* tableHeaderView() const { return tableHeaderView_.get(); }
  void setTableHeaderView(std::shared_ptr<View> view);
  View* tableFooterView() const { return tableFooterView_.get(); }
  void setTableFooterView(std::shared_ptr<View> view);
  // Behind the content, the size of the table, not scrolling.
  View* backgroundView() const { return backgroundView_.get(); }
  void setBackgroundView(std::shared_ptr<View> view);

  // --- Selection and editing ---
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool v);
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool v);
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool v) { allowsSelectionDuringEditing_ = v; }
  bool allowsMultipleSelectionDuringEditing() const { return allowsMultipleSelectionDuringEditing_; }
  void setAllowsMultipleSelectionDuringEditing(bool v) { allowsMultipleSelectionDuringEditing_ = v; }
  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { setEditing(editing, false); }
  void setEditing(bool editing, bool animated);

  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const;
  // Programmatic selection tells the delegate nothing.
  void selectRow(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
  void deselectRow(IndexPath indexPath, bool animated);

  // --- Cells ---
  void registerClass(CellFactory factory, const std::string& identifier);
  void registerHeaderFooterClass(HeaderFooterFactory factory, const std::string& identifier);
  // A cell from the reuse pool, or a new one from the registered factory; null when neither.
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
  // Always a cell: an unregistered identifier is an error (logged) answered with a default cell.
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, IndexPath indexPath);
  std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterView(const std::string& identifier);

  // Typed registration: cells (and header-footer views) of class T under `identifier`, each
  // new one made as T(identifier), or for cells T(TableViewCellStyle::Default, identifier), or
  // T(), whichever T has; dequeuing answers them as T. Asking for a class other than the one
  // registered is an error (logged) answered with a new T (null for a T the table cannot make),
  // as is an unregistered identifier for cells.
  template <class T>
  void registerClass(const std::string& identifier) {
    static_assert(std::is_base_of_v<TableViewCell, T> && canMakeCell<T>(),
                  "registerClass<T>: T is a TableViewCell made from an identifier, a style and an "
                  "identifier, or nothing");
    registerClass(
        [](const std::string& id) -> std::shared_ptr<TableViewCell> { return newCell<T>(id); },
        identifier);
  }
  template <class T>
  std::shared_ptr<T> dequeueReusableCell(const std::string& identifier, IndexPath indexPath) {
    static_assert(std::is_base_of_v<TableViewCell, T>);
    std::shared_ptr<TableViewCell> cell = dequeueReusableCell(identifier);
    if (auto typed = std::dynamic_pointer_cast<T>(cell)) return typed;
    if (cell) {
      logWrongClass("cell class", identifier);
      returnToPool(std::move(cell));
    } else {
      logNoCellClass(identifier, indexPath);
    }
    if constexpr (canMakeCell<T>()) {
      auto made = newCell<T>(identifier);
      made->setTableView(this);
      return made;
    } else {
      return nullptr;
    }
  }
  template <class T>
  void registerHeaderFooterClass(const std::string& identifier) {
    static_assert(std::is_base_of_v<TableViewHeaderFooterView, T> && canMakeHeaderFooter<T>(),
                  "registerHeaderFooterClass<T>: T is a TableViewHeaderFooterView made from an "
                  "identifier or nothing");
    registerHeaderFooterClass(
        [](const std::string& id) -> std::shared_ptr<TableViewHeaderFooterView> {
          return newHeaderFooter<T>(id);
        },
        identifier);
  }
  // Null for an unregistered identifier, as the untyped form.
  template <class T>
  std::shared_ptr<T> dequeueReusableHeaderFooterView(const std::string& identifier) {
    static_assert(std::is_base_of_v<TableViewHeaderFooterView, T>);
    auto view = dequeueReusableHeaderFooterView(identifier);
    if (!view) return nullptr;
    if (auto typed = std::dynamic_pointer_cast<T>(view)) return typed;
    logWrongClass("header-footer class", identifier);
    returnToPool(std::move(view));
    if constexpr (canMakeHeaderFooter<T>()) {
      return newHeaderFooter<T>(identifier);
    } else {
      return nullptr;
    }
  }

  // --- Data ---
  // Forgets every row and asks the data source again (cells go back to the pool).
  void reloadData();
  int numberOfSections();
  int numberOfRows(int section);
  void beginUpdates();
  void endUpdates();
  void insertRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void deleteRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void reloadRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);

  // --- Geometry and lookup (content coordinates) ---
  Rect rectForSection(int section);
  Rect rectForHeaderInSection(int section);
  Rect rectForFooterInSection(int section);
  Rect rectForRow(IndexPath indexPath);
  std::optional<IndexPath> indexPathForRow(Point point);
  std::vector<IndexPath> indexPathsForRows(const Rect& rect);
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
  std::vector<IndexPath> indexPathsForVisibleRows();
  std::vector<std::shared_ptr<TableViewCell>> visibleCells();
  // The row's cell while the row is on screen, else null.
  std::shared_ptr<TableViewCell> cellForRow(IndexPath indexPath);
  View* headerViewForSection(int section);
  View* footerViewForSection(int section);
  void scrollToRow(IndexPath indexPath, TableViewScrollPosition position, bool animated);

  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;

  // --- Used by cells and the swipe recogniser ---
  void deleteConfirmationTapped(TableViewCell* cell);
  void editingControlTapped(TableViewCell* cell);
  void accessoryTapped(TableViewCell* cell);
  bool swipeMayBegin(Point startWindow, Point nowWindow);
  void handleSwipe(GestureRecognizer& recognizer);
  // Closes an open delete button.
  void hideDeleteConfirmation(bool animated);

 protected:
  void contentOffsetDidChange(Point oldOffset) override;
  void boundsSizeDidChange(Size old) override;

 private:
  template <class T>
  static constexpr bool canMakeCell() {
    return std::is_constructible_v<T, const std::string&> ||
           std::is_constructible_v<T, TableViewCellStyle, std::string> ||
           std::is_default_constructible_v<T>;
  }
  template <class T>
  static std::shared_ptr<T> newCell(const std::string& identifier) {
    if constexpr (std::is_constructible_v<T, const std::string&>) {
      return make<T>(identifier);
    } else if constexpr (std::is_constructible_v<T, TableViewCellStyle, std::string>) {
      return make<T>(TableViewCellStyle::Default, identifier);
    } else {
      auto cell = make<T>();
      cell->setReuseIdentifier(identifier);
      return cell;
    }
  }
  template <class T>
  static constexpr bool canMakeHeaderFooter() {
    return std::is_constructible_v<T, const std::string&> || std::is_default_constructible_v<T>;
  }
  template <class T>
  static std::shared_ptr<T> newHeaderFooter(const std::string& identifier) {
    if constexpr (std::is_constructible_v<T, const std::string&>) {
      return make<T>(identifier);
    } else {
      auto view = make<T>();
      view->setReuseIdentifier(identifier);
      return view;
    }
  }
  static void logWrongClass(const char* what, const std::string& identifier);
  static void logNoCellClass(const std::string& identifier, IndexPath indexPath);
  void returnToPool(std::shared_ptr<TableViewCell> cell);
  void returnToPool(std::shared_ptr<TableViewHeaderFooterView> view);

  struct Section {
    int rows = 0;
    double header = 0, footer = 0;
    std::vector<double> heights;
    std::vector<bool> measured;
    std::vector<double> offsets;  // row tops, relative to the section's first row
    double top = 0;
    double height = 0;
  };
  struct Update;
  enum class SupplementKind { Header, Footer };

  void ensureData();
  // --- EmptyDataSetHost ---
  bool readPendingData() override;
  long emptyDataSetRowCount() const override;
  View* emptyDataSetBackground() const override { return backgroundView_.get(); }
  void loadSections();
  Section makeSection(int section);
  double resolveHeader(int section, SupplementKind kind);
  // The height of a section header or footer view placed by constraints, at the table's width.
  std::optional<double> supplementHeight(View& view);
  // Gives constraint-placed table header and footer views their height at the table's width.
  void fitTableHeaderFooter();
  double rowHeightFor(IndexPath ip, bool* measured);
  void computeGeometry();
  void tile();
  bool measureVisibleRows(const Rect& visible);
  double measureCell(TableViewCell& cell, IndexPath ip);
  std::shared_ptr<TableViewCell> makeCell(IndexPath ip);
  void placeCell(TableViewCell& cell, IndexPath ip);
  TableViewCell::SeparatorAppearance separatorAppearance(IndexPath ip) const;
  void enqueueCell(const std::shared_ptr<TableViewCell>& cell);
  void tileSupplements(const Rect& visible);
  std::shared_ptr<View> makeSupplement(int section, SupplementKind kind);
  void releaseSupplement(const std::shared_ptr<View>& view);
  Rect pinnedHeaderRect(int section, const Rect& visible);
  Rect pinnedFooterRect(int section, const Rect& visible);
  void placeTableHeaderFooter();
  std::optional<IndexPath> indexPathOfTouch(Touch* touch);
  void userSelect(IndexPath ip);
  void setCellHighlighted(IndexPath ip, bool highlighted);
  void applyUpdates(const Update& update);
  bool isSelectionAllowed() const;
  bool hasRow(IndexPath ip) const;
  bool rowIsSwipeDeletable(IndexPath ip);
  void showDeleteConfirmation(IndexPath ip, bool animated);
  void configureEditing(TableViewCell& cell, IndexPath ip, bool animated);

  TableViewStyle style_;
  Weak<TableViewDataSource> dataSource_;
  Weak<TableViewDelegate> tableDelegate_;
  double rowHeight_ = kDefaultRowHeight;
  double sectionHeaderHeight_ = kTableViewAutomaticDimension;
  double sectionFooterHeight_ = kTableViewAutomaticDimension;
  double estimatedRowHeight_ = 0;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  Color separatorColor_ = defaultSeparatorColor();
  EdgeInsets separatorInset_{0, TableViewCell::kDefaultSeparatorLeftInset, 0, 0};
  std::shared_ptr<View> tableHeaderView_, tableFooterView_, backgroundView_;
  double tableHeaderFitWidth_ = -1, tableFooterFitWidth_ = -1;  // the width they were fitted at
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  bool allowsSelectionDuringEditing_ = false;
  bool allowsMultipleSelectionDuringEditing_ = false;
  bool editing_ = false;

  std::map<std::string, CellFactory> cellFactories_;
  std::map<std::string, HeaderFooterFactory> headerFactories_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> cellPool_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewHeaderFooterView>>> headerPool_;

  bool needsReload_ = true;
  bool loading_ = false;
  bool tiling_ = false;
  std::vector<Section> sections_;
  double contentHeight_ = 0;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<std::pair<int, int>, std::shared_ptr<View>> supplements_;  // (kind, section)
  std::map<std::pair<int, int>, std::shared_ptr<View>> prefetchedSupplements_;
  std::set<IndexPath> selected_;
  std::vector<std::shared_ptr<TableViewCell>> leaving_;  // fading out after a batch update

  std::optional<IndexPath> pressed_;  // the row a touch highlighted
  std::optional<IndexPath> swiped_;   // the row whose delete button is out
  bool touchClosedSwipe_ = false;
  std::shared_ptr<GestureRecognizer> swipe_;
  double swipeStart_ = 0;
  std::optional<IndexPath> swipeRow_;

  int updateDepth_ = 0;
  std::unique_ptr<Update> pending_;
};

}  // namespace kit
