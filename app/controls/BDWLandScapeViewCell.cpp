/*
 * Shows one tab as a button that fills the cell's content view, with a thin separator at its right
 * edge. Init creates the button through contentBtn() and pins its four edges with constraints that
 * are kept, so setEdgeInset() can shift them later. setModel() then fills the button from an item
 * each time the cell is shown. titleWidth() borrows the same button for measuring and asks for a
 * new layout to restore its size.
 */
#include "app/controls/BDWLandScapeViewCell.h"

#include <map>
#include <string>

#include "app/controls/BDWLandScapeViewItemModel.h"
#include "kit/render/Color.h"
#include "kit/render/Font.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

// Applies until the first setModel(), which sets the item's font or the default one.
constexpr double kTitleFontSize = 12;

// Ties one edge of the button to the same edge of the content view, with a constant of 0 that
// setEdgeInset() may change.
std::shared_ptr<kit::LayoutConstraint> pin(kit::View* button, kit::View* content,
                                           kit::LayoutAttribute attribute) {
  return kit::LayoutConstraint::make(button, attribute, kit::LayoutRelation::Equal, content,
                                     attribute, 1, 0);
}

}  // namespace

BDWLandScapeViewCell::BDWLandScapeViewCell() {
  Init();
}

BDWLandScapeViewCell::BDWLandScapeViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame) {
  Init();
}

BDWLandScapeViewCell::~BDWLandScapeViewCell() = default;

void BDWLandScapeViewCell::Init() {
  kit::View* content = contentView();
  content->setBackgroundColor(kit::Color::clear());
  auto button = contentBtn();
  content->addSubview(button);
  leftCons_ = pin(button.get(), content, kit::LayoutAttribute::Left);
  rightCons_ = pin(button.get(), content, kit::LayoutAttribute::Right);
  bootomCons_ = pin(button.get(), content, kit::LayoutAttribute::Bottom);
  topCons_ = pin(button.get(), content, kit::LayoutAttribute::Top);
  content->addConstraints({leftCons_, rightCons_, bootomCons_, topCons_});
}

// Makes the button on the first call and returns the same one afterwards, so callers never get
// null.
std::shared_ptr<kit::Button> BDWLandScapeViewCell::contentBtn() {
  if (contentBtn_) return contentBtn_;
  auto button = std::make_shared<kit::Button>();
  button->setBackgroundColor(kit::Color::clear());
  // Taps pass through to the cell, which leaves selection to the collection view.
  button->setUserInteractionEnabled(false);
  button->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Center);
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  button->setTitleColor(kit::Color::orange(), kit::ControlState::Selected);
  button->setTitleColor(kit::Color::lightGray(), kit::ControlState::Normal);
  button->titleLabel()->setFont(kit::Font::systemFont(kTitleFontSize));

  auto line = std::make_shared<kit::View>();
  line->setBackgroundColor(kit::Color::lightGray());
  line->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Taken with get(), this does not own the line; the button does, once it is added as a subview.
  speraterLine_ = line.get();
  button->addSubview(line);
  const std::map<std::string, kit::View*> views{{"speraterLine", line.get()}};
  button->addConstraints(kit::LayoutConstraint::visualFormat("H:[speraterLine(0.5)]|", {}, views));
  // In a button 40 high the line is 30 tall.
  button->addConstraints(
      kit::LayoutConstraint::visualFormat("V:|-5-[speraterLine]-5-|", {}, views));
  contentBtn_ = button;
  return contentBtn_;
}

// Cells are reused, so every property is written each time, whatever its value, or the previous
// item's look would remain.
void BDWLandScapeViewCell::setModel(const BDWLandScapeViewItemModel& model) {
  auto button = contentBtn();
  if (kit::View* line = speraterLine()) line->setHidden(!model.isShowSperaterLine());
  button->setTitleColor(model.titleSelColor(), kit::ControlState::Selected);
  button->setTitleColor(model.titleNormalColor(), kit::ControlState::Normal);
  button->titleLabel()->setFont(model.titleFont().value_or(kit::Font()));
  button->setImage(model.image(), kit::ControlState::Normal);
  button->setTitle(model.title(), kit::ControlState::Normal);
  // Chooses between the two title colours set above.
  button->setSelected(model.isSelected());
}

void BDWLandScapeViewCell::setEdgeInset(const kit::EdgeInsets& insets) {
  leftCons_->setConstant(insets.left);
  // The constant is added to the content view's edge, so right and bottom insets are negative: 10
  // in a content view 100 wide puts the button's right edge at 90.
  rightCons_->setConstant(-insets.right);
  bootomCons_->setConstant(-insets.bottom);
  topCons_->setConstant(insets.top);
}

// Gives the width of the title label alone, so an image in the button is not counted.
double BDWLandScapeViewCell::titleWidth() {
  auto button = contentBtn();
  button->sizeToFit();
  // The label only has its fitted frame after the button has laid out its subviews, so this must
  // come before the read.
  button->layoutIfNeeded();
  double width = button->titleLabel()->frame().width();
  // The fitted size is only for measuring: the constraints put the button back over the cell
  // at the next layout pass.
  contentView()->setNeedsLayout();
  return width;
}
