#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/View.h"

namespace kit {
class LayoutConstraint;
}

class BDWLandScapeViewItemModel;

// The horizontal tab strip: one cell (BDWLandScapeViewCell) per item of the source list on a
// horizontal collection view, one selected item, an optional indicator behind the selected
// cell (a bottom line, or a rounded background with a border or filled), red badge dots on
// cells, and a click block called with (item, index) each time the selection handler runs: on
// a tap, on selectedItemAtIndex(), and once at layout for an index that came without it (the
// flagged item of a new source list, setSelectedIndex()). Main thread only.
class BDWLandScapeView : public kit::View,
                         public kit::CollectionViewDataSource,
                         public kit::CollectionViewDelegateFlowLayout {
 public:
  using Item = std::shared_ptr<BDWLandScapeViewItemModel>;
  using SourceList = std::vector<Item>;
  using ClickBlock = std::function<void(Item item, int64_t index)>;

  // Cells are registered and dequeued under this identifier.
  static constexpr const char* kReuseID = "BDWLandScapeViewReuseID";
  // How long the indicator takes to reach a tapped item.
  static constexpr double kIndicatorDuration = 0.2;

  // A strip whose click block is set before the list.
  static std::shared_ptr<BDWLandScapeView> landScapeViewWithSourcesList(const SourceList& list,
                                                                        ClickBlock clickCallBack);

  BDWLandScapeView();
  explicit BDWLandScapeView(const kit::Rect& frame);
  ~BDWLandScapeView() override;

  // --- Parts and state ---
  const std::shared_ptr<kit::CollectionView>& collectionView() const { return collectionView_; }
  // Made on first read: horizontal, no insets or spacing, items of itemSize().
  const std::shared_ptr<kit::CollectionViewFlowLayout>& flowLayout();
  const ClickBlock& clickBlock() const { return clickBlock_; }
  void setClickBlock(ClickBlock block) { clickBlock_ = std::move(block); }
  void setClickCallBackBlock(ClickBlock block) { setClickBlock(std::move(block)); }
  // The indicators, made by setShowStyle() and never removed: a strip whose bottom line
  // exists places that line even if a rounded indicator was made later.
  const std::shared_ptr<kit::View>& bootomLine() const { return bootomLine_; }
  const std::shared_ptr<kit::View>& roundCircleLine() const { return roundCircleLine_; }
  int64_t selectedIndex() const { return selectedIndex_; }
  // Stores only; the next layout pass selects that item (click block included) unless the
  // selection handler has already run for it.
  void setSelectedIndex(int64_t index) { selectedIndex_ = index; }
  const std::shared_ptr<kit::LayoutConstraint>& leftMarginCons() const { return leftMarginCons_; }

  // --- Configuration ---
  const SourceList& sourceList() const { return sourceList_; }
  // An empty list, or the same items in the same order, is ignored. Otherwise the first
  // flagged item (the first item when none is flagged) becomes the selected index and the
  // collection view's selection, centred, without running the selection handler.
  void setSourceList(const SourceList& list);
  // Off: items share the width equally and nothing scrolls. On: items take itemSize() (or
  // the first measured title's width) and the strip scrolls.
  bool scrollEnable() const { return scrollEnable_; }
  void setScrollEnable(bool enable);
  // Off: the indicator jumps to a tapped item instead of moving there.
  bool isAnimation() const { return animation_; }
  void setAnimation(bool animation) { animation_ = animation; }
  // Item size of a scrolling strip; zero measures the first item shown.
  kit::Size itemSize() const { return itemSize_; }
  void setItemSize(kit::Size size);
  // Size of the rounded indicator; zero: the selected cell's frame. A width (height) of 1 or
  // less becomes the cell's at the first move and stays.
  kit::Size backRoundSize() const { return backRoundSize_; }
  void setBackRoundSize(kit::Size size) { backRoundSize_ = size; }
  // 1 bottom line, 2 rounded background with a border, 3 filled rounded background (orange,
  // whatever lineColor), other values no indicator.
  int64_t showStyle() const { return showStyle_; }
  void setShowStyle(int64_t style);
  // The bottom line as wide as the selected title; else bootomLineWidth().
  bool bootomLineWidthEqualTitle() const { return bootomLineWidthEqualTitle_; }
  void setBootomLineWidthEqualTitle(bool equal) { bootomLineWidthEqualTitle_ = equal; }
  // The bottom line's fill; the rounded indicator's border.
  const kit::Color& lineColor() const { return lineColor_; }
  void setLineColor(const kit::Color& color) { lineColor_ = color; }
  // The bottom line's thickness; style 2's border width.
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  // Fixed bottom-line width; below 1 the line spans the whole item.
  double bootomLineWidth() const { return bootomLineWidth_; }
  void setBootomLineWidth(double width) { bootomLineWidth_ = width; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  // Distance of the collection view from the strip's left edge.
  double leftMargin() const { return leftMargin_; }
  void setLeftMargin(double margin);

  // --- Actions ---
  // An index below the item count selects that item as a tap does (collection view
  // selection animated and centred, indicator, click block); any other index is only stored.
  void selectedItemAtIndex(int64_t index);
  // A badge dot on the item's cell while `text` is set (nullopt clears it); nothing for an
  // item without a cell on screen.
  void showRedPointAtIndex(int64_t index, std::optional<std::string> text);
  // Pagers report their scroll fraction here; the strip does nothing with it.
  void offsetWithScale(double scale);
  // Moves the indicator to `cell` (null: a cell off screen, placed when it is next shown),
  // over kIndicatorDuration when `animation` and isAnimation() are both on, else at once.
  void updateFrameForBootomLineOrRoundCircleLineForCell(kit::CollectionViewCell* cell,
                                                        kit::IndexPath indexPath, bool animation);

  // The inherited operations followed by reloading the items.
  void setNeedsLayout() override;
  void layoutIfNeeded() override;
  void layoutSubviews() override;

  // --- Collection view data source and delegate ---
  int numberOfItems(kit::CollectionView*, int section) override;
  std::shared_ptr<kit::CollectionViewCell> cellForItem(kit::CollectionView* collectionView,
                                                       kit::IndexPath indexPath) override;
  void willDisplayCell(kit::CollectionView*, kit::CollectionViewCell* cell,
                       kit::IndexPath indexPath) override;
  // The selection handler: a tap, selectedItemAtIndex() and layout run it.
  void didSelectItem(kit::CollectionView* collectionView, kit::IndexPath indexPath) override;
  // The user's tap left this item: its badge is cleared.
  void didDeselectItem(kit::CollectionView* collectionView, kit::IndexPath indexPath) override;
  kit::Size sizeForItem(kit::CollectionView* collectionView, kit::CollectionViewLayout* layout,
                        kit::IndexPath indexPath) override;

 private:
  void Init();
  bool hasItem(int64_t index) const { return index >= 0 && index < int64_t(sourceList_.size()); }
  // The fitted width of a fresh button showing `item`'s title, font and image.
  static double fittedWidth(const BDWLandScapeViewItemModel& item);
  void sendIndicatorsToBack();

  std::shared_ptr<kit::CollectionView> collectionView_;
  std::shared_ptr<kit::CollectionViewFlowLayout> flowLayout_;
  ClickBlock clickBlock_;
  std::shared_ptr<kit::View> bootomLine_;
  std::shared_ptr<kit::View> roundCircleLine_;
  int64_t selectedIndex_ = 0;
  // The index the selection handler last ran for in the current list (none yet).
  std::optional<int64_t> handledIndex_;
  std::shared_ptr<kit::LayoutConstraint> leftMarginCons_;

  SourceList sourceList_;
  bool scrollEnable_ = false;
  bool animation_ = true;
  kit::Size itemSize_;
  kit::Size backRoundSize_;
  int64_t showStyle_ = 0;
  bool bootomLineWidthEqualTitle_ = true;
  kit::Color lineColor_ = kit::Color::orange();
  double lineWidth_ = 2;
  double bootomLineWidth_ = 0;
  double cornerRadius_ = 5;
  double leftMargin_ = 0;
};
