/*
 * Shows a menu row as one button with a separator inside it, and measures such rows. Building the
 * cell fixes its background, setCellConfig fills the button, layoutSubviews stretches it over the
 * row, and setSelected switches its state. Menu-wide values come from the class-level
 * configuration, except in measuring, which takes its configuration as an argument.
 */
#include "app/controls/BDWTipMenuViewCell.h"

#include "app/controls/BDWTipMenuView.h"
#include "app/controls/BDWTipMenuViewCellConfig.h"
#include "app/controls/BDWTipMenuViewConfig.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace {

// Sets just what measuring needs: titles, images and insets. Title colours are left out because
// they cannot change a size. setCellConfig puts the same values on the visible button, so a change
// to one belongs in the other too, or rows measure differently from how they look.
void applyRow(kit::Button& button, const BDWTipMenuViewCellConfig& row,
              const BDWTipMenuViewConfig* config) {
  button.setTitle(row.selectedTitle(), kit::ControlState::Selected);
  button.setTitle(row.normalTitle(), kit::ControlState::Normal);
  button.setImage(row.selectedImage(), kit::ControlState::Selected);
  button.setImage(row.normalImage(), kit::ControlState::Normal);
  if (config) {
    button.setImageEdgeInsets(config->imageEdgeInset());
    button.setTitleEdgeInsets(config->titleEdgeInset());
  }
}

}  // namespace

BDWTipMenuViewCell::BDWTipMenuViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier)) {
  build();
}

BDWTipMenuViewCell::~BDWTipMenuViewCell() = default;

void BDWTipMenuViewCell::build() {
  // Taps go through the button to the list's row selection.
  imgTitleBtn_ = kit::Button::create(kit::ButtonType::Custom);
  imgTitleBtn_->setUserInteractionEnabled(false);
  contentView()->addSubview(imgTitleBtn_);
  lineView_ = kit::make<kit::View>();
  imgTitleBtn_->addSubview(lineView_);

  // A selected row keeps the menu's background: selection shows only through the button.
  const BDWTipMenuViewConfig* config = BDWTipMenuView::currentConfig().get();
  // Read once, when the cell is created: a later change of configuration does not recolour this
  // cell. Without a configuration the row is clear.
  kit::Color background = config ? config->backgroundColor() : kit::Color::clear();
  contentView()->setBackgroundColor(background);
  auto selected = kit::make<kit::View>(contentView()->bounds());
  selected->setBackgroundColor(background);
  setSelectedBackgroundView(selected);
}

void BDWTipMenuViewCell::setCellConfig(std::shared_ptr<BDWTipMenuViewCellConfig> cellConfig) {
  cellConfig_ = std::move(cellConfig);
  // A null configuration is stored, but the button keeps showing what it had.
  if (!cellConfig_) return;
  const BDWTipMenuViewCellConfig& row = *cellConfig_;
  const BDWTipMenuViewConfig* config = BDWTipMenuView::currentConfig().get();
  imgTitleBtn_->setTitle(row.selectedTitle(), kit::ControlState::Selected);
  imgTitleBtn_->setTitle(row.normalTitle(), kit::ControlState::Normal);
  imgTitleBtn_->setTitleColor(row.selectedTitleColor(), kit::ControlState::Selected);
  imgTitleBtn_->setTitleColor(row.selectedTitleColor(), kit::ControlState::Highlighted);
  imgTitleBtn_->setTitleColor(row.normalTitleColor(), kit::ControlState::Normal);
  imgTitleBtn_->setImage(row.selectedImage(), kit::ControlState::Selected);
  imgTitleBtn_->setImage(row.normalImage(), kit::ControlState::Normal);
  if (row.font()) imgTitleBtn_->titleLabel()->setFont(*row.font());
  if (config) {
    imgTitleBtn_->setImageEdgeInsets(config->imageEdgeInset());
    imgTitleBtn_->setTitleEdgeInsets(config->titleEdgeInset());
  }
  imgTitleBtn_->sizeToFit();
  lineView_->setBackgroundColor(config ? config->spearateLineColor() : kit::Color::clear());
}

void BDWTipMenuViewCell::layoutSubviews() {
  kit::TableViewCell::layoutSubviews();
  // The title and image stay centred in the whole row; every row, the last one too, has its
  // separator on its bottom edge.
  kit::View* content = contentView();
  imgTitleBtn_->setFrame(content->bounds());
  const BDWTipMenuViewConfig* config = BDWTipMenuView::currentConfig().get();
  double lineWidth = config ? config->spearateLineWidth() : 0;
  // With a content view 44 high at y 0 and a line width of 1, the separator starts at y 43;
  // without a configuration its height is 0.
  lineView_->setFrame(
      {0, content->frame().maxY() - lineWidth, content->frame().width(), lineWidth});
}

void BDWTipMenuViewCell::setSelected(bool selected, bool animated) {
  kit::TableViewCell::setSelected(selected, animated);
  // The button takes no touches itself, so this call is what moves it between its normal and
  // selected title, colour and image.
  if (imgTitleBtn_) imgTitleBtn_->setSelected(selected);
}

kit::Size BDWTipMenuViewCell::measureRow(const BDWTipMenuViewCellConfig& row,
                                         const BDWTipMenuViewConfig& config) {
  auto button = kit::Button::create(kit::ButtonType::Custom);
  applyRow(*button, row, &config);
  button->sizeToFit();
  return button->bounds().size;
}
