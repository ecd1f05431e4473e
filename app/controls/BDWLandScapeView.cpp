/*
 * Runs a tab strip by keeping the items' selected flags, the collection view's selection and the
 * indicator in step. Several setters store a value and ask for layout; layoutSubviews then sizes
 * the items, puts the indicator at the first one, runs didSelectItem for a non-zero index not
 * handled yet, and reloads. The reload brings cells back through willDisplayCell, which fills them
 * from their items and moves the indicator to the selected one. selectedIndex_ is the wanted item
 * and handledIndex_ the one last reported, and layout compares the two.
 */
#include "app/controls/BDWLandScapeView.h"

#include <map>
#include <string>

#include "app/controls/BDWLandScapeViewCell.h"
#include "app/controls/BDWLandScapeViewItemModel.h"
#include "app/controls/UIButton+BDWCategory.h"
#include "kit/render/Font.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

// Radius of a rounded indicator when it is made; the layout pass that styles it replaces this with
// cornerRadius_.
constexpr double kMadeCornerRadius = 8;
// Style 3 fills its background instead of drawing a border; the hairline keeps the layer's
// border colour meaningful without showing it.
constexpr double kFilledBorderWidth = 0.0001;

}  // namespace

std::shared_ptr<BDWLandScapeView> BDWLandScapeView::landScapeViewWithSourcesList(
    const SourceList& list, ClickBlock clickCallBack) {
  auto strip = std::make_shared<BDWLandScapeView>();
  strip->setClickBlock(std::move(clickCallBack));
  strip->setSourceList(list);
  return strip;
}

BDWLandScapeView::BDWLandScapeView() {
  Init();
}

BDWLandScapeView::BDWLandScapeView(const kit::Rect& frame) : kit::View(frame) {
  Init();
}

BDWLandScapeView::~BDWLandScapeView() = default;

void BDWLandScapeView::Init() {
  if (collectionView_) return;
  animation_ = true;
  lineColor_ = kit::Color::orange();
  lineWidth_ = 2;
  cornerRadius_ = 5;
  // Runs while collectionView_ is still null, so it creates the flow layout without a reload.
  setItemSize({0, 0});
  bootomLineWidthEqualTitle_ = true;

  auto cv = std::make_shared<kit::CollectionView>(kit::Rect{}, flowLayout());
  cv->setTranslatesAutoresizingMaskIntoConstraints(false);
  cv->setAllowsMultipleSelection(false);
  cv->setDelegate(this);
  cv->setDataSource(this);
  cv->setScrollEnabled(false);
  cv->setShowsHorizontalScrollIndicator(false);
  cv->setShowsVerticalScrollIndicator(false);
  cv->setBackgroundColor(kit::Color::clear());
  cv->registerClass<BDWLandScapeViewCell>(kReuseID);
  collectionView_ = cv;
  addSubview(cv);

  const std::map<std::string, kit::View*> views{{"collectionview", cv.get()}};
  addConstraints(kit::LayoutConstraint::visualFormat("H:[collectionview]-0-|", {}, views));
  // The left edge is left out of the visual format and kept as its own constraint, so that
  // setLeftMargin() can change its constant later.
  leftMarginCons_ =
      kit::LayoutConstraint::make(cv.get(), kit::LayoutAttribute::Left, kit::LayoutRelation::Equal,
                                  this, kit::LayoutAttribute::Left, 1, leftMargin_);
  addConstraint(leftMarginCons_);
  addConstraints(kit::LayoutConstraint::visualFormat("V:|-0-[collectionview]-0-|", {}, views));
}

const std::shared_ptr<kit::CollectionViewFlowLayout>& BDWLandScapeView::flowLayout() {
  if (!flowLayout_) {
    flowLayout_ = std::make_shared<kit::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(kit::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setSectionInset({});
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    flowLayout_->setItemSize(itemSize_);
  }
  return flowLayout_;
}

// --- Configuration ---

void BDWLandScapeView::setSourceList(const SourceList& list) {
  // Lists are compared by item pointer: the same objects in the same order count as unchanged even
  // if their titles or flags differ now.
  if (list.empty() || list == sourceList_) return;
  sourceList_ = list;
  int64_t flagged = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] && list[i]->isSelected()) {
      flagged = int64_t(i);
      break;
    }
  }
  if (flagged < 0) {
    flagged = 0;
    // A null first entry has no flag to set, but index 0 is still selected.
    if (list[0]) list[0]->setSelected(true);
  }
  // The flagged item is the selection from now on, for the strip and for its collection view
  // alike; the handler has not run for it yet, so layout reports it once (unless it is 0).
  selectedIndex_ = flagged;
  // Without this, a new list flagged at the index last handled, say 2 after 2, would look already
  // reported and layout would skip it.
  handledIndex_.reset();
  collectionView_->reloadData();
  collectionView_->selectItem(kit::IndexPath::forItem(int(flagged), 0), false,
                              kit::CollectionViewScrollPosition::CenteredHorizontally);
  setNeedsLayout();
}

void BDWLandScapeView::setScrollEnable(bool enable) {
  scrollEnable_ = enable;
  collectionView_->setScrollEnabled(enable);
  collectionView_->reloadData();
  setNeedsLayout();
}

void BDWLandScapeView::setItemSize(kit::Size size) {
  itemSize_ = size;
  flowLayout()->setItemSize(size);
  // Null only while Init is still building the strip.
  if (collectionView_) collectionView_->reloadData();
}

// Rebuilds only the indicator belonging to `style`; the other one, if it exists, is left as it is.
void BDWLandScapeView::setShowStyle(int64_t style) {
  showStyle_ = style;
  auto makeIndicator = [this](std::shared_ptr<kit::View>& slot) {
    if (slot) slot->removeFromSuperview();
    slot = std::make_shared<kit::View>();
    // Touches must reach the cells, not the indicator.
    slot->setUserInteractionEnabled(false);
    collectionView_->insertSubview(slot, 0);
    return slot.get();
  };
  if (style == 1) {
    makeIndicator(bootomLine_);
  } else if (style == 2 || style == 3) {
    kit::View* round = makeIndicator(roundCircleLine_);
    round->setClipsToBounds(false);
    round->layer().cornerRadius = kMadeCornerRadius;
    if (style == 2) {
      // Colour only: the border's width for style 2 comes from lineWidth_ at layout.
      round->layer().borderColor = kit::Color::orange();
    } else {
      round->layer().borderWidth = kFilledBorderWidth;
      round->setBackgroundColor(kit::Color::orange());
    }
  }
  setNeedsLayout();
}

void BDWLandScapeView::setLineWidth(double width) {
  lineWidth_ = width;
  setNeedsLayout();
}

void BDWLandScapeView::setLeftMargin(double margin) {
  leftMargin_ = margin;
  leftMarginCons_->setConstant(margin);
}

// --- Actions ---

void BDWLandScapeView::selectedItemAtIndex(int64_t index) {
  // Stored before the check, so a non-zero item the collection view has not counted yet is
  // selected by a later layout pass. Index 3, for example, needs a count of at least 4 to go on
  // here.
  selectedIndex_ = index;
  if (!hasItem(index) || collectionView_->numberOfItems(0) < index + 1) return;
  auto ip = kit::IndexPath::forItem(int(index), 0);
  collectionView_->selectItem(ip, true, kit::CollectionViewScrollPosition::CenteredHorizontally);
  // Selecting in code does not run the handler, so it is called directly.
  didSelectItem(collectionView_.get(), ip);
}

void BDWLandScapeView::showRedPointAtIndex(int64_t index, std::optional<std::string> text) {
  if (index < 0) return;
  auto cell = std::dynamic_pointer_cast<BDWLandScapeViewCell>(
      collectionView_->cellForItem(kit::IndexPath::forItem(int(index), 0)));
  if (!cell) return;
  UIButton_BDWCategory::setBadgeValue(*cell->contentBtn(), std::move(text));
}

void BDWLandScapeView::offsetWithScale(double) {}

// Works out the indicator's target frame from the cell's frame, then applies it in one animation
// block. The bottom line wins when both indicators exist.
void BDWLandScapeView::updateFrameForBootomLineOrRoundCircleLineForCell(
    kit::CollectionViewCell* cell, kit::IndexPath, bool animation) {
  // An item off screen has no cell: the move works from an empty rectangle and the indicator
  // is placed when that cell is next shown.
  const kit::Rect f = cell ? cell->frame() : kit::Rect{};
  const double x = f.x(), y = f.y(), w = f.width(), h = f.height();
  const double lw = lineWidth_;
  std::function<void()> move;
  if (bootomLine_) {
    kit::Rect line;
    if (bootomLineWidthEqualTitle_) {
      // Measured before the move: fitting the cell's button is not part of the animation.
      auto* tabCell = dynamic_cast<BDWLandScapeViewCell*>(cell);
      double t = tabCell ? tabCell->titleWidth() : 0;
      line = {x + (w - t) / 2, y + h - lw, t, lw};
    } else if (bootomLineWidth_ < 1) {
      line = {x, y + h - lw, w, lw};
    } else {
      // The same centring with the fixed width: 30 in that cell starts at x 125.
      line = {x + (w - bootomLineWidth_) / 2, y + h - lw, bootomLineWidth_, lw};
    }
    // The view and the frame are captured by value, so the move does not depend on members that
    // may change later.
    move = [view = bootomLine_, line] { view->setFrame(line); };
  } else if (roundCircleLine_) {
    kit::Rect round = f;
    if (!backRoundSize_.isZero()) {
      // A width or height of 1 or less takes the cell's, and keeps it for later moves.
      if (backRoundSize_.width <= 1) backRoundSize_ = {w, backRoundSize_.height};
      if (backRoundSize_.height <= 1) backRoundSize_ = {backRoundSize_.width, h};
      const kit::Size bs = backRoundSize_;
      // A 60 by 30 background in a cell at x 100, 80 wide and 40 high, lands at x 110, y 5.
      round = {x + (w - bs.width) / 2, (h - bs.height) / 2, bs.width, bs.height};
    }
    move = [view = roundCircleLine_, round] { view->setFrame(round); };
  } else {
    // Without an indicator `move` is empty and must not reach animate().
    return;
  }
  kit::View::animate(animation && animation_ ? kIndicatorDuration : 0, move);
}

// --- Layout ---

void BDWLandScapeView::setNeedsLayout() {
  kit::View::setNeedsLayout();
  // Reloading shows the cells again, which is how changed items and the indicator's place get
  // applied in willDisplayCell.
  if (collectionView_) collectionView_->reloadData();
}

void BDWLandScapeView::layoutIfNeeded() {
  kit::View::layoutIfNeeded();
  if (collectionView_) collectionView_->reloadData();
}

void BDWLandScapeView::sendIndicatorsToBack() {
  // The view sent last ends up lowest, so the bottom line lies behind the rounded indicator.
  if (roundCircleLine_) collectionView_->sendSubviewToBack(roundCircleLine_.get());
  if (bootomLine_) collectionView_->sendSubviewToBack(bootomLine_.get());
}

// Measures on a throwaway button, so an item's width is known before it has a cell.
double BDWLandScapeView::fittedWidth(const BDWLandScapeViewItemModel& item) {
  auto button = std::make_shared<kit::Button>();
  button->setTitle(item.title());
  // The same fallback font as the cell's setModel(), so that the measured width matches what is
  // drawn.
  button->titleLabel()->setFont(item.titleFont().value_or(kit::Font()));
  button->setImage(item.image());
  button->sizeToFit();
  return button->frame().width();
}

void BDWLandScapeView::layoutSubviews() {
  // The click block may run below and drop the last outside reference to the strip; this one keeps
  // it alive until the pass ends. It is null if no shared_ptr owns the strip.
  auto keep = weak_from_this().lock();
  kit::View::layoutSubviews();
  sendIndicatorsToBack();
  const double W = frame().width(), H = frame().height();
  const size_t n = sourceList_.size();
  const double lw = lineWidth_;
  // Four items in a width of 320 get 80 each; an empty list must not divide by zero.
  const double share = n > 0 ? W / double(n) : 0;
  // Set on the flow layout directly: setItemSize() would overwrite the size kept for scrolling and
  // reload in the middle of layout.
  if (!scrollEnable_) flowLayout()->setItemSize({share, H});

  if (bootomLine_) {
    bootomLine_->setBackgroundColor(lineColor_);
  } else if (roundCircleLine_) {
    roundCircleLine_->layer().borderColor = lineColor_;
    roundCircleLine_->layer().cornerRadius = cornerRadius_;
    // Style 3 is left out so that it keeps its hairline border.
    if (showStyle_ == 2) roundCircleLine_->layer().borderWidth = lineWidth_;
  }

  // Every pass starts the indicator at the first item; the selected cell moves it when it is
  // shown again after the reload below.
  if (n > 0) {
    const kit::Size bs = backRoundSize_;
    if (bootomLine_) {
      // A scrolling strip whose item size is not measured yet leaves the line where it is.
      if (!scrollEnable_)
        bootomLine_->setFrame({0, H - lw, share, lw});
      else if (!itemSize_.isZero())
        bootomLine_->setFrame({0, H - lw, itemSize_.width, lw});
    } else if (roundCircleLine_) {
      if (!bs.isZero())
        roundCircleLine_->setFrame({0, (H - bs.height) / 2, bs.width, bs.height});
      else if (!scrollEnable_)
        roundCircleLine_->setFrame({0, 0, share, H});
      else
        roundCircleLine_->setFrame({0, 0, sourceList_[0] ? fittedWidth(*sourceList_[0]) : 0, H});
    }
  }

  // An index that reached the strip without the handler (a new list's flagged item, an index
  // set in code) is reported once; later passes only place the indicator.
  if (selectedIndex_ != 0 && hasItem(selectedIndex_) && handledIndex_ != selectedIndex_) {
    auto ip = kit::IndexPath::forItem(int(selectedIndex_), 0);
    // No scrolling here, because didSelectItem centres the item itself when the strip scrolls.
    collectionView_->selectItem(ip, false, kit::CollectionViewScrollPosition::None);
    didSelectItem(collectionView_.get(), ip);
  }
  collectionView_->reloadData();
}

// --- Collection view ---

int BDWLandScapeView::numberOfItems(kit::CollectionView*, int) {
  return int(sourceList_.size());
}

std::shared_ptr<kit::CollectionViewCell> BDWLandScapeView::cellForItem(
    kit::CollectionView* collectionView, kit::IndexPath indexPath) {
  // Only hands out a cell; its content is set in willDisplayCell.
  return collectionView->dequeueReusableCell(kReuseID, indexPath);
}

void BDWLandScapeView::willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                                       kit::IndexPath indexPath) {
  auto* tabCell = dynamic_cast<BDWLandScapeViewCell*>(cell);
  // A null entry leaves the dequeued cell's content untouched.
  if (tabCell && hasItem(indexPath.item()) && sourceList_[size_t(indexPath.item())])
    tabCell->setModel(*sourceList_[size_t(indexPath.item())]);
  sendIndicatorsToBack();
  // Placed without animation, since the cell is only being shown again, not chosen.
  if (indexPath.item() == selectedIndex_)
    updateFrameForBootomLineOrRoundCircleLineForCell(cell, indexPath, false);
}

void BDWLandScapeView::didSelectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  const int64_t index = indexPath.item();
  if (!hasItem(index)) return;
  // Keeps the strip alive if the click block releases it.
  auto keep = weak_from_this().lock();
  // Clearing every flag first leaves exactly one item flagged, whichever was selected before.
  for (auto& item : sourceList_)
    if (item) item->setSelected(false);
  auto cell = collectionView_->cellForItem(indexPath);
  selectedIndex_ = index;
  // Set before the block runs, so a layout pass started from inside it does not report the same
  // index again.
  handledIndex_ = index;
  updateFrameForBootomLineOrRoundCircleLineForCell(cell.get(), indexPath, true);
  // A copy, so the item outlives a block that replaces the source list.
  Item item = sourceList_[size_t(index)];
  if (item) item->setSelected(true);
  if (clickBlock_) {
    ClickBlock block = clickBlock_;  // the block may replace itself
    block(item, index);
  }
  // Checked again because the block may have set a shorter list.
  if (scrollEnable_ && hasItem(index))
    collectionView_->scrollToItem(indexPath,
                                  kit::CollectionViewScrollPosition::CenteredHorizontally, true);
  // Cells take their selected look from the items' flags, so they must be shown again.
  collectionView_->reloadData();
}

void BDWLandScapeView::didDeselectItem(kit::CollectionView*, kit::IndexPath indexPath) {
  auto cell =
      std::dynamic_pointer_cast<BDWLandScapeViewCell>(collectionView_->cellForItem(indexPath));
  // The badge sits on the cell's button, so there is nothing to clear without a cell.
  if (cell) UIButton_BDWCategory::setBadgeValue(*cell->contentBtn(), std::nullopt);
}

kit::Size BDWLandScapeView::sizeForItem(kit::CollectionView* collectionView,
                                        kit::CollectionViewLayout*, kit::IndexPath indexPath) {
  // This is the equal share set by layoutSubviews.
  if (!scrollEnable_) return flowLayout()->itemSize();
  const double h = collectionView->frame().height();
  // Before the collection view has its height a measured size would be kept with a height
  // of 0: answer for now and measure when it is laid out.
  const bool measurable = h > 0;
  // The first item asked for sets the size of all: a fitted width of 64 in a height of 40 stores
  // {64, 40}, and later calls return that.
  if (itemSize_.isZero()) {
    const int64_t index = indexPath.item();
    double w =
        hasItem(index) && sourceList_[size_t(index)] ? fittedWidth(*sourceList_[size_t(index)]) : 0;
    if (measurable) setItemSize({w, h});
    return {w, h};
  }
  if (itemSize_.height > h && measurable) {
    // Only lowers the height: {90, 50} in a strip 44 high becomes {90, 44}, after which this
    // branch no longer applies.
    setItemSize({itemSize_.width, h});
    return itemSize_;
  }
  return itemSize_;
}
