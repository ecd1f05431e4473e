/*
 * Creates a video home page together with the cell, stretches its view over the content view and
 * forwards later settings to it.
 */
#include "catalogue/RQVideoHomeCell.h"

#include <utility>

#include "catalogue/RQVideoHomeController.h"
#include "kit/ui/LayoutConstraint.h"

RQVideoHomeCell::RQVideoHomeCell() {
  build();
}

RQVideoHomeCell::RQVideoHomeCell(const kit::Rect& frame) : kit::CollectionViewCell(frame) {
  build();
}

RQVideoHomeCell::~RQVideoHomeCell() = default;

void RQVideoHomeCell::build() {
  // Both constructors come through here, so `homeVC_` is set before any setter uses it unchecked.
  homeVC_ = RQVideoHomeController::videoHomeController();
  kit::View* content = contentView();
  auto page = homeVC_->view();
  // Left on, the mask would add constraints of its own that can clash with the edge constraints
  // below.
  page->setTranslatesAutoresizingMaskIntoConstraints(false);
  content->addSubview(page);
  kit::LayoutConstraint::activate(kit::LayoutConstraint::edgesEqual(*page, *content));
}

void RQVideoHomeCell::setCellType(int64_t type) {
  homeVC_->setHomeType(type);
}

void RQVideoHomeCell::setPushVCCallBackBlock(PushBlock block) {
  homeVC_->setPushViewControllerBlockCallBack(std::move(block));
}
