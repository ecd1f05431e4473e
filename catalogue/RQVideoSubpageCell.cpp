/*
 * Wraps a whole sub-page in a grid cell: both constructors make the page and pin its view to the
 * cell's content, and the setters pass the type, the record and the push block on to it. setModel
 * first compares the new record with the last one.
 */
#include "catalogue/RQVideoSubpageCell.h"

#include <utility>

#include "catalogue/PXMMovieSortModel.h"
#include "catalogue/PXMMovieTagsModel.h"
#include "catalogue/RQVideoSubpageController.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

// The record a model holds, by identity.
const void* subpageRecord(const std::any& model) {
  if (const auto* c = std::any_cast<std::shared_ptr<PXMMovieSortModel>>(&model)) return c->get();
  if (const auto* t = std::any_cast<std::shared_ptr<PXMMovieTagsModel>>(&model)) return t->get();
  return nullptr;
}

}  // namespace

RQVideoSubpageCell::RQVideoSubpageCell() {
  build();
}

RQVideoSubpageCell::RQVideoSubpageCell(const kit::Rect& frame) : kit::CollectionViewCell(frame) {
  build();
}

RQVideoSubpageCell::~RQVideoSubpageCell() = default;

void RQVideoSubpageCell::build() {
  subpageController_ = RQVideoSubpageController::videoSubpageController();
  kit::View* content = contentView();
  auto page = subpageController_->view();
  page->setTranslatesAutoresizingMaskIntoConstraints(false);
  content->addSubview(page);
  kit::LayoutConstraint::activate(kit::LayoutConstraint::edgesEqual(*page, *content));
}

void RQVideoSubpageCell::setCellType(int64_t type) {
  subpageController_->setSubpageType(type);
}

void RQVideoSubpageCell::setModel(std::any model) {
  const void* record = subpageRecord(model);
  // The test is by pointer: a new object with the same ID reloads the page, while the same object
  // changed in place does not. An empty or null model never counts as the same and is passed on.
  if (record && record == subpageRecord(model_)) return;
  model_ = model;
  subpageController_->setModel(std::move(model));
}

void RQVideoSubpageCell::setPushVCCallBackBlock(PushBlock block) {
  subpageController_->setPushViewControllerBlockCallBack(std::move(block));
}
