#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/core/Object.h"
#include "kit/ui/View.h"

namespace kit {

class Label;
class ImageView;
class Button;
class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellEditingStyle { None, Delete, Insert };

// One row of a table view (the platform's UITableViewCell): a content view that holds what
// the row shows (for the standard styles a text label, a detail label and an image view),
// background and selected-background views, an accessory on the right, and the row's
// separator line. Cells are reused: a cell that scrolls away goes to its table's reuse pool
// and comes back for another row after prepareForReuse.
class TableViewCell : public View {
 public:
  // The platform's default grey of a selected row.
  static Color defaultSelectedBackgroundColor() { return Color::white(217 / 255.0); }
  static constexpr double kDefaultSeparatorLeftInset = 15;

  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
  ~TableViewCell() override;

  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Tables set it on cells they dequeue under an identifier.
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

  // Add the row's own subviews here, not to the cell: it makes room for the accessory and
  // slides aside for editing controls.
  View* contentView() const { return contentView_.get(); }
  // The standard labels and image view, made on first use (the detail label exists for the
  // Value1, Value2 and Subtitle styles only: null for Default).
  Label* textLabel();
  Label* detailTextLabel();
  ImageView* imageView();

  View* backgroundView() const { return backgroundView_.get(); }
  void setBackgroundView(std::shared_ptr<View> view);
  // Shown while the cell is selected or highlighted (a light grey view unless replaced).
  View* selectedBackgroundView();
  void setSelectedBackgroundView(std::shared_ptr<View> view);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style);

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  // Replaces the built-in accessory when set.
  View* accessoryView() const { return accessoryView_.get(); }
  void setAccessoryView(std::shared_ptr<View> view);

  // The inset of this cell's separator line; the table's inset until set here.
  EdgeInsets separatorInset() const;
  void setSeparatorInset(const EdgeInsets& inset) { separatorInset_ = inset; setNeedsLayout(); }

  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { setSelected(selected, false); }
  virtual void setSelected(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
  virtual void setHighlighted(bool highlighted, bool animated);
  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { setEditing(editing, false); }
  virtual void setEditing(bool editing, bool animated);
  // The delete button is out (after a swipe or a tap on the editing control).
  bool showingDeleteConfirmation() const { return deleteShown_; }

  // Called before the table hands this cell out again: the base clears the selection,
  // highlight, editing state and the swipe.
  virtual void prepareForReuse();

  void layoutSubviews() override;
  // Rows with automatic heights ask this with the table's width, after the table gave the
  // cell the row's separator: the standard styles measure their labels, content placed by
  // constraints is solved at the content view's width (plus the separator line), and any
  // other cell keeps its height. Measuring changes nothing in the cell.
  Size sizeThatFits(Size size) const override;

  // --- Used by the table ---
  struct SeparatorAppearance {
    bool bottom = false;
    bool bottomFullWidth = false;
    bool top = false;
    Color color;
    bool operator==(const SeparatorAppearance&) const = default;
  };
  void applySeparatorAppearance(const SeparatorAppearance& appearance);
  // Slides the content left by `offset` (0 to the delete button's width) for swipe-to-delete.
  void setSwipeOffset(double offset, const std::string& deleteTitle, bool animated);
  double swipeOffset() const { return swipeOffset_; }
  double deleteButtonWidth(const std::string& title) const;
  Button* deleteButton() const { return deleteButton_.get(); }
  // The table that shows the cell (null while it waits for reuse); the editing style decides
  // which editing control the row shows.
  void setTableView(TableView* table);
  TableView* tableView() const;
  void setEditingStyle(TableViewCellEditingStyle style);
  // While editing, a circle on the left shows whether the row is selected (tables that
  // select several rows while editing).
  void setSelectionCircleWhileEditing(bool circle);

 private:
  class AccessoryGlyph;
  class EditingControl;
  void updateSelectionAppearance(bool animated);
  void updateEditingControl();
  bool showsEditingControl() const;
  void setSubviewsHighlighted(View* view, bool highlighted);
  double accessoryWidth() const;
  void layoutStandardViews(const Rect& content);

  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<AccessoryGlyph> glyph_;
  std::shared_ptr<EditingControl> editingControl_;
  std::optional<EdgeInsets> separatorInset_;
  std::shared_ptr<View> bottomSeparator_;
  std::shared_ptr<View> topSeparator_;
  SeparatorAppearance separators_;
  std::shared_ptr<Button> deleteButton_;
  double swipeOffset_ = 0;
  bool deleteShown_ = false;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
  TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
  bool selectionCircle_ = false;
  Weak<TableView> table_;
};

}  // namespace kit
