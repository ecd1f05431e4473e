#include "kit/ui/CollectionViewCell.h"

#include <algorithm>

#include "kit/ui/Control.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace kit {

namespace {
// Labels and image views in the content show the highlighted look with the cell.
void highlightContent(View* view, bool highlighted) {
  for (auto& sub : view->subviews()) {
    if (auto* label = dynamic_cast<Label*>(sub.get())) label->setHighlighted(highlighted);
    else if (auto* image = dynamic_cast<ImageView*>(sub.get())) image->setHighlighted(highlighted);
    if (!dynamic_cast<Control*>(sub.get())) highlightContent(sub.get(), highlighted);
  }
}
}  // namespace

CollectionViewCell::CollectionViewCell() : CollectionViewCell(Rect{0, 0, 50, 50}) {}

CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame) {
  contentView_ = make<View>(bounds());
  contentView_->setOpaque(false);
  addSubview(contentView_);
}

CollectionViewCell::~CollectionViewCell() = default;

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubview(backgroundView_, 0);
  }
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  if (selectedBackgroundView_) {
    selectedBackgroundView_->setFrame(bounds());
    insertSubviewBelow(selectedBackgroundView_, contentView_.get());
  }
  updateAppearance();
}

void CollectionViewCell::setSelected(bool selected) {
  selected_ = selected;
  updateAppearance();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  updateAppearance();
}

void CollectionViewCell::prepareForReuse() {
  selected_ = false;
  highlighted_ = false;
  updateAppearance();
}

void CollectionViewCell::updateAppearance() {
  bool on = selected_ || highlighted_;
  if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!on);
  highlightContent(contentView_.get(), on);
}

void CollectionViewCell::layoutSubviews() {
  CollectionReusableView::layoutSubviews();
  Rect b = bounds();
  contentView_->setFrame(b);
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
}

Size CollectionViewCell::sizeThatFits(Size size) const {
  const auto& subs = contentView_->subviews();
  bool constrained = std::any_of(subs.begin(), subs.end(), [](const auto& v) {
    return !v->translatesAutoresizingMaskIntoConstraints();
  });
  if (!constrained) return View::sizeThatFits(size);
  return contentView_->systemLayoutSizeFittingSize(size);
}

}  // namespace kit
