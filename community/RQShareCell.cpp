/*
 * Shows one share target by passing its model's values to a single button that fills the cell.
 * setModel() looks up both pictures through bundleImage() and sets them with the title, while
 * layoutSubviews() keeps the button at the content view's size. The model is read only in
 * setModel(), so later changes to it need another call.
 */
#include "community/RQShareCell.h"

#include <utility>

#include "community/RQShareButton.h"
#include "community/RQShareCellModel.h"
#include "kit/core/Bundle.h"
#include "kit/render/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace {
const kit::Color kRQShareCellTitleGrey = kit::Color::rgb(84, 84, 84);
}  // namespace

RQShareCell::RQShareCell() : RQShareCell(kit::Rect{}) {}

RQShareCell::RQShareCell(const kit::Rect& frame) : kit::CollectionViewCell(frame) {
  // This frame is provisional: layoutSubviews() and setModel() replace it with the content view's
  // bounds.
  contentBtn_ = std::make_shared<RQShareButton>(frame);
  contentBtn_->setUserInteractionEnabled(false);
  contentView()->addSubview(contentBtn_);
}

RQShareCell::~RQShareCell() = default;

std::shared_ptr<kit::Image> RQShareCell::bundleImage(const std::string& name) {
  // The cast drops any fraction, so a scale of 2.5 would look for "@2x".
  const int scale = static_cast<int>(kit::Screen::main().scale());
  const std::string bundle = std::string(kBundleName) + "." + kBundleType;
  auto path =
      kit::Bundle::main().pathForResource(name + "@" + std::to_string(scale) + "x", "png", bundle);
  return path ? kit::Image::withContentsOfFile(*path) : nullptr;
}

void RQShareCell::layoutSubviews() {
  kit::CollectionViewCell::layoutSubviews();
  contentBtn_->setFrame(contentView()->bounds());
}

void RQShareCell::setModel(std::shared_ptr<RQShareCellModel> model) {
  model_ = std::move(model);
  RQShareButton& button = *contentBtn_;
  button.setTitleColor(kRQShareCellTitleGrey, kit::ControlState::Normal);
  button.setTitleColor(kRQShareCellTitleGrey, kit::ControlState::Highlighted);
  button.setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Center);
  button.setFrame(contentView()->bounds());
  button.titleLabel()->setFont(kit::Font::systemFont(kTitleFontSize));
  // With a null model the button keeps the pictures and title it had.
  if (!model_) return;
  button.setImage(bundleImage(model_->imageName()), kit::ControlState::Normal);
  button.setImage(bundleImage(model_->highlightImageName()), kit::ControlState::Highlighted);
  button.setTitle(model_->title(), kit::ControlState::Normal);
}
