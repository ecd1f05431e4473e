#pragma once

#include <memory>

#include "kit/core/Geometry.h"
#include "kit/ui/CollectionViewCell.h"

namespace kit {
class Button;
class LayoutConstraint;
}  // namespace kit

class BDWLandScapeViewItemModel;

// The tab strip's cell: one non-interactive button filling the cell (taps fall through to the
// collection view's item selection) showing an item's title, image and selected state, with
// a 0.5-point separator at its right edge, 5 points short of the top and the bottom. The
// button also carries the strip's badge dot, which stays with the cell across reuse until the
// strip clears it.
class BDWLandScapeViewCell : public kit::CollectionViewCell {
 public:
  BDWLandScapeViewCell();
  explicit BDWLandScapeViewCell(const kit::Rect& frame);
  ~BDWLandScapeViewCell() override;

  // Shows an item (separator, colours per state, font, image and title for the normal state,
  // selected flag); keeps no reference to it.
  void setModel(const BDWLandScapeViewItemModel& model);
  // Moves the button in from the content view's edges; zero insets fill the cell again.
  void setEdgeInset(const kit::EdgeInsets& insets);
  // The width of the title as the button lays it out when fitted to its title and image.
  double titleWidth();

  // Made on first read: orange title when selected, light grey otherwise, system 12 points.
  std::shared_ptr<kit::Button> contentBtn();
  // Held by the button, which shows it.
  kit::View* speraterLine() const { return speraterLine_.get(); }
  void setSperaterLine(kit::View* line) { speraterLine_ = line; }

  // Each ties one edge of the button to the same edge of the content view.
  const std::shared_ptr<kit::LayoutConstraint>& leftCons() const { return leftCons_; }
  void setLeftCons(std::shared_ptr<kit::LayoutConstraint> c) { leftCons_ = std::move(c); }
  const std::shared_ptr<kit::LayoutConstraint>& topCons() const { return topCons_; }
  void setTopCons(std::shared_ptr<kit::LayoutConstraint> c) { topCons_ = std::move(c); }
  const std::shared_ptr<kit::LayoutConstraint>& bootomCons() const { return bootomCons_; }
  void setBootomCons(std::shared_ptr<kit::LayoutConstraint> c) { bootomCons_ = std::move(c); }
  const std::shared_ptr<kit::LayoutConstraint>& rightCons() const { return rightCons_; }
  void setRightCons(std::shared_ptr<kit::LayoutConstraint> c) { rightCons_ = std::move(c); }

 private:
  void Init();

  std::shared_ptr<kit::Button> contentBtn_;
  kit::Weak<kit::View> speraterLine_;
  std::shared_ptr<kit::LayoutConstraint> leftCons_;
  std::shared_ptr<kit::LayoutConstraint> topCons_;
  std::shared_ptr<kit::LayoutConstraint> bootomCons_;
  std::shared_ptr<kit::LayoutConstraint> rightCons_;
};
