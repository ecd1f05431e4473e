/*
 * Draws and lays out one row of a table: its content, accessory, editing control, delete button
 * and separator lines. Setters record state, create the subview they need on first use and mark
 * the layout dirty; layoutSubviews then derives the frames of those parts from that state in one
 * pass. Selection and highlight share one path, updateSelectionAppearance, which shows a
 * background view behind the content and switches the labels and images. Taps on the accessory,
 * editing control and delete button are handed to the table, which decides what happens.
 * sizeThatFits repeats parts of the layout arithmetic to find a row height, so a change to widths
 * in one must be carried into the other.
 */
#include "kit/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "kit/render/GraphicsContext.h"
#include "kit/render/Text.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"

namespace kit {

namespace {

// Space at the left of the content, between image and text, and to the right of the accessory.
constexpr double kMargin = 15;
// Used by both layoutSubviews and sizeThatFits; the two must agree or a row is measured at a width
// it is not laid out at.
constexpr double kEditingControlWidth = 38;
constexpr double kSwipeAnimationDuration = 0.3;

}  // namespace

// The built-in accessories: a grey chevron, a checkmark in the tint colour, or the round
// detail button (which takes its own taps).
class TableViewCell::AccessoryGlyph : public Control {
 public:
  explicit AccessoryGlyph(TableViewCellAccessoryType type) : type_(type) {
    setUserInteractionEnabled(type == TableViewCellAccessoryType::DetailButton ||
                              type == TableViewCellAccessoryType::DetailDisclosureButton);
    setOpaque(false);
    // The natural size goes into the bounds because the cell's layout reads the accessory's frame
    // size and only moves it.
    setBounds(Rect{0, 0, naturalSize().width, naturalSize().height});
  }
  TableViewCellAccessoryType type() const { return type_; }
  Size naturalSize() const {
    switch (type_) {
      case TableViewCellAccessoryType::DisclosureIndicator: return {8, 13};
      case TableViewCellAccessoryType::Checkmark: return {14, 11};
      case TableViewCellAccessoryType::DetailButton: return {22, 22};
      // 45 wide in all: the 22 point button, a gap of 15 and the 8 point chevron, which draw()
      // places at maxX - 8 = 37.
      case TableViewCellAccessoryType::DetailDisclosureButton: return {22 + 15 + 8, 22};
      default: return {0, 0};
    }
  }
  void draw(GraphicsContext& ctx, const Rect&) override {
    Rect b = bounds();
    StrokeStyle s;
    s.width = 2;
    s.cap = LineCap::Round;
    s.join = LineJoin::Round;
    // The points span 11 in height; the round caps of the 2 point line add 1 at each end, which
    // fills the natural height of 13.
    auto chevron = [&](double x) {
      Path p;
      p.moveTo({x + 1.5, b.midY() - 5.5});
      p.lineTo({x + 6.5, b.midY()});
      p.lineTo({x + 1.5, b.midY() + 5.5});
      ctx.strokePath(p, Color::rgb(199, 199, 204), s);
    };
    auto info = [&](double x) {
      Rect circle{x + 1, b.midY() - 10, 20, 20};
      StrokeStyle thin;
      thin.width = 1;
      ctx.strokePath(Path::ellipse(circle), tintColor(), thin);
      ctx.fillPath(Path::ellipse(Rect{circle.midX() - 1, circle.minY() + 4.5, 2, 2}), tintColor());
      ctx.fillRect(Rect{circle.midX() - 1, circle.minY() + 8, 2, 8}, tintColor());
    };
    switch (type_) {
      case TableViewCellAccessoryType::DisclosureIndicator: chevron(0); break;
      case TableViewCellAccessoryType::Checkmark: {
        Path p;
        p.moveTo({1.5, b.midY() + 0.5});
        p.lineTo({5, b.maxY() - 1.5});
        p.lineTo({b.maxX() - 1.5, 1.5});
        ctx.strokePath(p, tintColor(), s);
        break;
      }
      case TableViewCellAccessoryType::DetailButton: info(0); break;
      case TableViewCellAccessoryType::DetailDisclosureButton:
        info(0);
        chevron(b.maxX() - 8);
        break;
      default: break;
    }
  }

 private:
  TableViewCellAccessoryType type_;
};

// The control on the left of a row while its table is editing: a red (delete) or green
// (insert) round button, or, for tables that select several rows while editing, a circle
// that fills when the row is selected (it lets taps through to the row).
class TableViewCell::EditingControl : public Control {
 public:
  EditingControl() { setOpaque(false); }
  // Plain fields: setting them repaints nothing, so updateEditingControl writes all three and then
  // asks for a redraw.
  TableViewCellEditingStyle style = TableViewCellEditingStyle::Delete;
  bool selectionCircle = false;
  bool checked = false;
  void draw(GraphicsContext& ctx, const Rect&) override {
    Rect b = bounds();
    // 22 points across, centred: in the 38 point control it leaves 8 on each side.
    Rect circle{b.midX() - 11, b.midY() - 11, 22, 22};
    if (selectionCircle) {
      if (checked) {
        ctx.fillPath(Path::ellipse(circle), tintColor());
        Path check;
        check.moveTo({circle.minX() + 6, circle.midY() + 0.5});
        check.lineTo({circle.minX() + 9.5, circle.midY() + 4});
        check.lineTo({circle.maxX() - 6, circle.midY() - 3.5});
        StrokeStyle s;
        s.width = 1.5;
        s.cap = LineCap::Round;
        s.join = LineJoin::Round;
        ctx.strokePath(check, Color::whiteColor(), s);
      } else {
        StrokeStyle s;
        s.width = 1;
        // Half of the 1 point line falls outside its path, so the inset keeps the empty ring the
        // same outer size as the filled circle.
        ctx.strokePath(Path::ellipse(circle.insetBy(0.5, 0.5)), Color::rgb(199, 199, 204), s);
      }
      return;
    }
    bool insert = style == TableViewCellEditingStyle::Insert;
    ctx.fillPath(Path::ellipse(circle), insert ? Color::rgb(76, 217, 100) : Color::rgb(255, 59, 48));
    ctx.fillRect(Rect{circle.midX() - 6, circle.midY() - 1, 12, 2}, Color::whiteColor());
    // The upright bar turns the minus sign drawn above into a plus.
    if (insert) ctx.fillRect(Rect{circle.midX() - 1, circle.midY() - 6, 2, 12}, Color::whiteColor());
  }
};

// Only the content view is made here; labels, image and controls wait until something asks for
// them. The content view has no background, so the cell's own colour and the selection background
// behind it stay visible.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, TableView::kDefaultRowHeight}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  setBackgroundColor(Color::whiteColor());
  contentView_ = make<View>(bounds());
  contentView_->setBackgroundColor(std::nullopt);
  contentView_->setOpaque(false);
  addSubview(contentView_);
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::setTableView(TableView* table) { table_.reset(table); }

TableView* TableViewCell::tableView() const { return table_.get(); }

// Creates the label on the first call, so it never answers null. Code that only wants to know
// whether there is a label tests textLabel_ instead, as the layout does, to avoid creating one.
Label* TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = make<Label>();
    textLabel_->setFont(Font::systemFont(17));
    textLabel_->setHighlightedTextColor(Color::black());
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_.get();
}

// Null for the Default style, so callers must check. The font, colour and alignment are set once,
// at creation, and later changes by the owner are kept.
Label* TableViewCell::detailTextLabel() {
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = make<Label>();
    switch (style_) {
      case TableViewCellStyle::Subtitle: detailTextLabel_->setFont(Font::systemFont(12)); break;
      case TableViewCellStyle::Value1:
        detailTextLabel_->setFont(Font::systemFont(17));
        detailTextLabel_->setTextColor(Color::rgb(142, 142, 147));
        detailTextLabel_->setTextAlignment(TextAlignment::Right);
        break;
      default: detailTextLabel_->setFont(Font::systemFont(15)); break;
    }
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_.get();
}

ImageView* TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = make<ImageView>();
    // Index 0 puts the image behind the labels, whichever of them was asked for first.
    contentView_->insertSubview(imageView_, 0);
    setNeedsLayout();
  }
  return imageView_.get();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  // Has to be the lowest subview: updateSelectionAppearance counts on it when it inserts the
  // selection background at index 1.
  if (backgroundView_) insertSubview(backgroundView_, 0);
  setNeedsLayout();
}

// The default view starts transparent and outside the cell; updateSelectionAppearance inserts it
// when the row is first selected or highlighted.
View* TableViewCell::selectedBackgroundView() {
  if (!selectedBackgroundView_) {
    selectedBackgroundView_ = make<View>(bounds());
    selectedBackgroundView_->setBackgroundColor(defaultSelectedBackgroundColor());
    selectedBackgroundView_->setAlpha(0);
  }
  return selectedBackgroundView_.get();
}

// Takes the old view out before replacing it, then refreshes, so a selected row shows the new view
// at once. After null, the getter makes the default view again when it is next needed.
void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  bool shown = selectedBackgroundView_ && selectedBackgroundView_->superview() == this;
  if (shown) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  updateSelectionAppearance(false);
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
  selectionStyle_ = style;
  updateSelectionAppearance(false);
}

// The glyph is rebuilt for each new type because its size and whether it takes touches are fixed
// in its constructor.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  if (type == accessoryType_) return;
  accessoryType_ = type;
  if (glyph_) glyph_->removeFromSuperview();
  glyph_.reset();
  if (type != TableViewCellAccessoryType::None) {
    glyph_ = make<AccessoryGlyph>(type);
    // The cell owns the glyph and the glyph owns this handler, so a strong reference here would
    // keep the cell alive for good.
    Weak<TableViewCell> weak(this);
    glyph_->addTarget(nullptr, [weak](Control*) {
      if (TableViewCell* self = weak.get(); self && self->tableView()) self->tableView()->accessoryTapped(self);
    }, ControlEvent::TouchUpInside);
    addSubview(glyph_);
  }
  setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

// The cell's own inset wins, then the table's, then the default. It is looked up at each layout,
// so a cell without its own inset follows the table the next time it is laid out.
EdgeInsets TableViewCell::separatorInset() const {
  if (separatorInset_) return *separatorInset_;
  if (TableView* t = tableView()) return t->separatorInset();
  return {0, kDefaultSeparatorLeftInset, 0, 0};
}

// --- State ---

void TableViewCell::setSelected(bool selected, bool animated) {
  // An unchanged state returns here, so repeated calls do not start another fade.
  if (selected == selected_) return;
  selected_ = selected;
  updateSelectionAppearance(animated);
  // Only the selection circle depicts the selected state; the round delete and insert buttons look
  // the same either way.
  if (editingControl_ && selectionCircle_) updateEditingControl();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  updateSelectionAppearance(animated);
}

void TableViewCell::setEditing(bool editing, bool animated) {
  if (editing == editing_) return;
  editing_ = editing;
  // Leaving editing mode also closes an open delete button. This comes after editing_ is updated
  // because an unanimated close lays the cell out at once.
  if (!editing && deleteShown_) setSwipeOffset(0, {}, animated);
  updateEditingControl();
  setNeedsLayout();
  // The frames change in layoutSubviews, so the pending layout is run inside the animation block;
  // run any later, the parts would jump instead of sliding.
  if (animated) View::animate(kSwipeAnimationDuration, [this] { layoutIfNeeded(); });
  else layoutIfNeeded();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style) {
  if (style == editingStyle_) return;
  editingStyle_ = style;
  updateEditingControl();
  setNeedsLayout();
}

void TableViewCell::setSelectionCircleWhileEditing(bool circle) {
  if (circle == selectionCircle_) return;
  selectionCircle_ = circle;
  updateEditingControl();
  setNeedsLayout();
}

// The circle shows whatever the editing style is; without it, a style of None means no control and
// no indent.
bool TableViewCell::showsEditingControl() const {
  return editing_ && (selectionCircle_ || editingStyle_ != TableViewCellEditingStyle::None);
}

// Creates the control the first time it must show and afterwards only hides it, then copies the
// cell's state into it. Whatever changes the style, circle or selection while editing has to end
// here, or the control shows old state.
void TableViewCell::updateEditingControl() {
  if (showsEditingControl() && !editingControl_) {
    editingControl_ = make<EditingControl>();
    Weak<TableViewCell> weak(this);
    editingControl_->addTarget(nullptr, [weak](Control*) {
      if (TableViewCell* self = weak.get(); self && self->tableView()) self->tableView()->editingControlTapped(self);
    }, ControlEvent::TouchUpInside);
    addSubview(editingControl_);
  }
  if (!editingControl_) return;
  editingControl_->style = editingStyle_;
  editingControl_->selectionCircle = selectionCircle_;
  editingControl_->checked = selected_;
  // The selection circle lets taps through to the row, which selects it.
  editingControl_->setUserInteractionEnabled(!selectionCircle_);
  editingControl_->setHidden(!showsEditingControl());
  editingControl_->setNeedsDisplay();
}

// Clears the per-row state: selection, highlight, swipe and editing. Text, images, accessory and
// editing style stay, so whoever fills the cell for another row must set them again. The flags are
// written directly so that one refresh covers both, without a fade.
void TableViewCell::prepareForReuse() {
  highlighted_ = false;
  selected_ = false;
  updateSelectionAppearance(false);
  if (deleteShown_ || swipeOffset_ != 0) setSwipeOffset(0, {}, false);
  setEditing(false, false);
}

void TableViewCell::updateSelectionAppearance(bool animated) {
  // With a selection style of None the cell still records its state but shows nothing, and its
  // labels and images are not highlighted either.
  bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  if (show) {
    View* sb = selectedBackgroundView();
    if (sb->superview() != this) {
      // Above the background view, below the content.
      size_t index = backgroundView_ && backgroundView_->superview() == this ? 1 : 0;
      insertSubview(selectedBackgroundView_, index);
    }
    sb->setFrame(bounds());
    // Appears at once even when animated is true; only the disappearance below fades.
    View::performWithoutAnimation([sb] { sb->setAlpha(1); });
  } else if (selectedBackgroundView_ && selectedBackgroundView_->superview() == this) {
    View* sb = selectedBackgroundView_.get();
    // After the fade the view stays in the cell at alpha 0, so the next selection only has to
    // raise its alpha.
    if (animated) View::animate(0.3, [sb] { sb->setAlpha(0); });
    else View::performWithoutAnimation([sb] { sb->setAlpha(0); });
  }
  setSubviewsHighlighted(contentView_.get(), show);
}

// Walks the whole tree below the given view but does not enter controls, so the title of a button
// inside the content keeps its look.
void TableViewCell::setSubviewsHighlighted(View* view, bool highlighted) {
  for (auto& sub : view->subviews()) {
    if (auto* label = dynamic_cast<Label*>(sub.get())) label->setHighlighted(highlighted);
    else if (auto* image = dynamic_cast<ImageView*>(sub.get())) image->setHighlighted(highlighted);
    if (!dynamic_cast<Control*>(sub.get())) setSubviewsHighlighted(sub.get(), highlighted);
  }
}

// --- Swipe to delete ---

double TableViewCell::deleteButtonWidth(const std::string& title) const {
  // The text width rounded up plus 30, but at least 74: a title 60.5 wide gives 61 + 30 = 91,
  // while one 40 wide gives 70 and so becomes 74.
  return std::max(74.0, std::ceil(measureText(title, Font::systemFont(17)).width) + 30);
}

// Moves the row left by offset to uncover the delete button; 0 closes it and negative values count
// as 0. swipeOffset_ and deleteShown_ change together here. An already closed cell returns early,
// so closing costs no layout and creates no button.
void TableViewCell::setSwipeOffset(double offset, const std::string& deleteTitle, bool animated) {
  offset = std::max(0.0, offset);
  if (offset == 0 && swipeOffset_ == 0 && !deleteShown_) return;
  if (offset > 0 && !deleteButton_) {
    deleteButton_ = make<Button>(ButtonType::Custom);
    deleteButton_->setBackgroundColor(Color::rgb(255, 59, 48));
    deleteButton_->setTitleColor(Color::whiteColor());
    deleteButton_->titleLabel()->setFont(Font::systemFont(17));
    Weak<TableViewCell> weak(this);
    deleteButton_->addTarget(nullptr, [weak](Control*) {
      if (TableViewCell* self = weak.get(); self && self->tableView()) self->tableView()->deleteConfirmationTapped(self);
    }, ControlEvent::TouchUpInside);
    insertSubviewBelow(deleteButton_, contentView_.get());
  }
  // An empty title keeps the current one, so the callers that close the button can pass {} without
  // the text vanishing while it slides out.
  if (deleteButton_ && !deleteTitle.empty()) deleteButton_->setTitle(deleteTitle);
  swipeOffset_ = offset;
  deleteShown_ = offset > 0;
  setNeedsLayout();
  if (animated) {
    Weak<TableViewCell> weak(this);
    View::animate(kSwipeAnimationDuration, [this] { layoutIfNeeded(); }, [weak](bool) {
      TableViewCell* self = weak.get();
      // The offset is read again when the animation ends: if the row was swiped open meanwhile,
      // the button must stay visible. The weak reference covers a cell that is gone by then.
      if (self && self->swipeOffset_ == 0 && self->deleteButton_) self->deleteButton_->setHidden(true);
    });
  } else {
    layoutIfNeeded();
    if (offset == 0 && deleteButton_) deleteButton_->setHidden(true);
  }
  // Needed for a button that an earlier close has hidden.
  if (offset > 0 && deleteButton_) deleteButton_->setHidden(false);
}

// --- Layout ---

double TableViewCell::accessoryWidth() const {
  // Width the accessory takes from the content: its own, the margin on its right and a gap of 10
  // on its left. A chevron takes 8 + 15 + 10 = 33, which leaves 287 for the content of a 320 point
  // row.
  if (accessoryView_) return accessoryView_->frame().width() + kMargin + 10;
  if (glyph_) return glyph_->naturalSize().width + kMargin + 10;
  return 0;
}

void TableViewCell::applySeparatorAppearance(const SeparatorAppearance& a) {
  // Equal settings are not enough to skip the work: a line that is wanted but not yet created
  // still has to be made, as when the first request matches the initial value.
  if (a == separators_ && (bottomSeparator_ || !a.bottom) && (topSeparator_ || !a.top)) return;
  separators_ = a;
  // Unwanted lines are hidden rather than removed, so a cell that is reused for rows with
  // different separators keeps its views.
  auto ensure = [&](std::shared_ptr<View>& line, bool wanted) {
    if (!wanted) {
      if (line) line->setHidden(true);
      return;
    }
    if (!line) {
      line = make<View>();
      line->setUserInteractionEnabled(false);
      addSubview(line);
    }
    line->setHidden(false);
    line->setBackgroundColor(a.color);
  };
  ensure(bottomSeparator_, a.bottom);
  ensure(topSeparator_, a.top);
  setNeedsLayout();
}

// Places the parts from the current state. With a width of 320 and a swipe of 74, the content
// starts at x = -74 and the button at 246. The backgrounds and separators do not take part in the
// shift.
void TableViewCell::layoutSubviews() {
  View::layoutSubviews();
  Rect b = bounds();
  double w = b.width(), h = b.height();
  double hair = hairlineWidth();
  // The bottom line gets its own strip below the content, while the top line is drawn over it.
  double sep = separators_.bottom ? hair : 0;
  bool editingControl = showsEditingControl();
  double editInset = editingControl ? kEditingControlWidth : 0;
  // The accessory is hidden during editing, so its width goes back to the content.
  double acc = editing_ ? 0 : accessoryWidth();
  double shift = -swipeOffset_;
  double contentH = std::max(0.0, h - sep);

  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_ && selectedBackgroundView_->superview() == this) selectedBackgroundView_->setFrame(b);
  contentView_->setFrame(Rect{editInset + shift, 0, std::max(0.0, w - editInset - acc), contentH});
  if (editingControl_) editingControl_->setFrame(Rect{shift, 0, kEditingControlWidth, contentH});

  View* accessory = accessoryView_ ? accessoryView_.get() : glyph_.get();
  if (accessory) {
    Size s = accessory->frame().size;
    accessory->setHidden(editing_);
    accessory->setFrame(Rect{w - kMargin - s.width + shift, std::round((contentH - s.height) / 2), s.width, s.height});
  }
  if (deleteButton_) {
    // The button keeps at least its full width during a drag: at an offset of 20, a 74 point
    // button starts 20 inside the right edge and runs 54 past it, so its title is not squeezed.
    // Beyond its own width it stretches with the swipe.
    double width = std::max(swipeOffset_, deleteButtonWidth(deleteButton_->currentTitle()));
    deleteButton_->setFrame(Rect{w - swipeOffset_, 0, width, contentH});
  }
  EdgeInsets inset = separatorInset();
  if (bottomSeparator_ && separators_.bottom) {
    Rect line = separators_.bottomFullWidth
                    ? Rect{0, h - hair, w, hair}
                    : Rect{inset.left + editInset, h - hair, std::max(0.0, w - inset.left - editInset - inset.right), hair};
    bottomSeparator_->setFrame(line);
    // Subviews such as the delete button may have been added after the line, so it is raised again
    // at each layout.
    bringSubviewToFront(bottomSeparator_.get());
  }
  if (topSeparator_ && separators_.top) {
    topSeparator_->setFrame(Rect{0, 0, w, hair});
    bringSubviewToFront(topSeparator_.get());
  }
  // Comes after the content view got its frame, because the labels are placed within those new
  // bounds.
  layoutStandardViews(contentView_->bounds());
}

void TableViewCell::layoutStandardViews(const Rect& content) {
  double x = kMargin;
  double cw = content.width(), ch = content.height();
  // accessoryWidth already includes a gap of 10, so only 8 more is left beside an accessory: a
  // content width of 287 ends the text at 279.
  double right = cw - (accessoryWidth() > 0 ? 8 : kMargin);
  if (imageView_) {
    auto image = imageView_->image();
    if (image) {
      Size s = image->size();
      imageView_->setFrame(Rect{kMargin, std::round((ch - s.height) / 2), s.width, s.height});
      // An image 29 wide moves the text to 15 + 29 + 15 = 59; without an image it stays at 15.
      x = kMargin + s.width + kMargin;
    } else {
      imageView_->setFrame(Rect{});
    }
  }
  bool hasText = textLabel_ && !textLabel_->text().empty();
  bool hasDetail = detailTextLabel_ && !detailTextLabel_->text().empty();
  double width = std::max(0.0, right - x);
  switch (style_) {
    case TableViewCellStyle::Default:
      if (textLabel_) textLabel_->setFrame(Rect{x, 0, width, ch});
      break;
    case TableViewCellStyle::Subtitle: {
      // An empty label counts as height 0, so the other one is centred alone. With heights of 21
      // and 15 in a content height of 44, the pair starts at y = 4.
      Size t = hasText ? textLabel_->sizeThatFits({width, 0}) : Size{};
      Size d = hasDetail ? detailTextLabel_->sizeThatFits({width, 0}) : Size{};
      double total = t.height + d.height;
      double y = std::round((ch - total) / 2);
      if (textLabel_) textLabel_->setFrame(Rect{x, y, width, t.height});
      if (detailTextLabel_) detailTextLabel_->setFrame(Rect{x, y + t.height, width, d.height});
      break;
    }
    case TableViewCellStyle::Value1: {
      // The detail text is served first and the main text gets what is left, less a gap of 8. With
      // x = 15, right = 305 and a detail 100 wide, the detail starts at 205 and the text has at
      // most 182.
      Size d = hasDetail ? detailTextLabel_->sizeThatFits({0, 0}) : Size{};
      double dw = std::min(d.width, width);
      double dx = right - dw;
      if (detailTextLabel_) detailTextLabel_->setFrame(Rect{dx, std::round((ch - d.height) / 2), dw, d.height});
      Size t = hasText ? textLabel_->sizeThatFits({0, 0}) : Size{};
      double tw = std::max(0.0, std::min(t.width, (hasDetail ? dx - 8 : right) - x));
      if (textLabel_) textLabel_->setFrame(Rect{x, std::round((ch - t.height) / 2), tw, t.height});
      break;
    }
    case TableViewCellStyle::Value2: {
      // The two texts meet at a fixed column: the main text ends at 91 and the detail starts at
      // 97. An image narrows the main text, down to 0 when x passes 91.
      double column = 91;
      if (textLabel_) {
        // Set at each layout, so in this style it overrides any alignment the owner gives the
        // label.
        textLabel_->setTextAlignment(TextAlignment::Right);
        textLabel_->setFrame(Rect{x, 0, std::max(0.0, column - x), ch});
      }
      if (detailTextLabel_) detailTextLabel_->setFrame(Rect{column + 6, 0, std::max(0.0, right - column - 6), ch});
      break;
    }
  }
}

// Tries three sources in order: the text of the standard labels, the constraints of the content
// view, and the present height. Any standard text wins, even when the content also has constrained
// views. A width of 0 or less means the cell's current width.
Size TableViewCell::sizeThatFits(Size size) const {
  // Measuring leaves the cell as it is: the row it is measured for places it afterwards.
  double width = size.width > 0 ? size.width : bounds().width();
  double content = 0;
  bool standard = false;
  double labelWidth = std::max(0.0, width - accessoryWidth() - 2 * kMargin);
  if (textLabel_ && !textLabel_->text().empty()) {
    standard = true;
    content += textLabel_->sizeThatFits({labelWidth, 0}).height;
  }
  // Only Subtitle stacks its labels; in the other styles the detail sits beside the text and adds
  // no height.
  if (detailTextLabel_ && !detailTextLabel_->text().empty() && style_ == TableViewCellStyle::Subtitle) {
    standard = true;
    content += detailTextLabel_->sizeThatFits({labelWidth, 0}).height;
  }
  // Never below the default row height: text 20 high gives 42, raised to 44, while text 41 high
  // gives 63.
  if (standard) return {width, std::max(TableView::kDefaultRowHeight, std::ceil(content + 22))};
  // Content placed by constraints: the content view solved at the width layoutSubviews will
  // give it, as short as its constraints allow, with the separator line below it.
  bool constrained = std::any_of(contentView_->subviews().begin(), contentView_->subviews().end(),
                                 [](const auto& v) { return !v->translatesAutoresizingMaskIntoConstraints(); });
  if (constrained) {
    double editInset = showsEditingControl() ? kEditingControlWidth : 0;
    double acc = editing_ ? 0 : accessoryWidth();
    // Must be the same sum as the content view's width in layoutSubviews, or wrapped text would
    // need a different height from the one measured.
    double contentWidth = std::max(0.0, width - editInset - acc);
    double fitted = contentView_
                        ->systemLayoutSizeFittingSize({contentWidth, 0}, LayoutPriority::Required,
                                                      LayoutPriority::FittingSizeLevel)
                        .height;
    // layoutSubviews takes the line's height off the content, so it is added here; otherwise the
    // content would end up one hairline short of its fitted height.
    double sep = separators_.bottom ? hairlineWidth() : 0;
    // Constraints that yield no height fall through to the present height instead of collapsing
    // the row to nothing.
    if (fitted > 0) return {width, fitted + sep};
  }
  // Nothing to measure by: the cell keeps the height it has.
  return {width, bounds().height()};
}

}  // namespace kit
