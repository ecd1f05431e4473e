#include "topics/PXMMyDeviceCollectionCell.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <string>
#include <vector>

#include "app/controls/BDWTipMenuView.h"
#include "app/controls/BDWTipMenuViewCellConfig.h"
#include "app/controls/BDWTipMenuViewConfig.h"
#include "app/controls/ImageAndTitleButton.h"
#include "util/PXMFont.h"
#include "kit/core/Object.h"
#include "kit/render/Color.h"
#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace {

const kit::Color kBorderColor = kit::Color::rgb(221, 221, 221);
const kit::Color kTitleColor = kit::Color::rgb(55, 55, 55);
const kit::Color kMenuBackground = kit::Color::rgb(242, 242, 242);
const kit::Color kMenuLineColor = kit::Color::rgb(221, 221, 221);
const kit::Color kMenuSelectedTitle = kit::Color::rgb(72, 219, 255);
const kit::Color kMenuNormalTitle = kit::Color::rgb(118, 118, 118);

// The cell's button: a row of the title and the menu arrow at the right edge, the title kept
// clear of the left edge and of the arrow by its edge insets.
class ChooserButton : public ImageAndTitleButton {
 public:
  using ImageAndTitleButton::ImageAndTitleButton;
  void layoutSubviews() override {
    ImageAndTitleButton::layoutSubviews();
    kit::Label* title = titleLabel();
    const kit::Rect t = title->frame();
    const kit::EdgeInsets& insets = titleEdgeInsets();
    title->setFrame({t.x() + insets.left, t.y(),
                     std::max(0.0, t.width() - insets.left - insets.right), t.height()});
  }
};

}  // namespace

PXMMyDeviceCollectionCell::PXMMyDeviceCollectionCell() {
  setup();
}

PXMMyDeviceCollectionCell::PXMMyDeviceCollectionCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame) {
  setup();
}

PXMMyDeviceCollectionCell::~PXMMyDeviceCollectionCell() = default;

void PXMMyDeviceCollectionCell::setup() {
  setBackgroundColor(kit::Color::clear());
  textButton_ = kit::make<ChooserButton>(contentView()->bounds());
  textButton_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth |
                                   kit::Autoresizing::FlexibleHeight);
  textButton_->setDirection(ImageAndTitleButton::kDirectionRow);
  textButton_->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Center);
  textButton_->setContentVerticalAlignment(kit::ContentVerticalAlignment::Center);
  textButton_->layer().cornerRadius = 2;
  textButton_->layer().borderWidth = 0.5;
  textButton_->layer().borderColor = kBorderColor;
  textButton_->setClipsToBounds(true);
  textButton_->setImageEdgeInsets({0, 0, 0, 5});
  textButton_->setTitleEdgeInsets({0, kTitlePadding, 0, kTitlePadding});
  // A long name takes a second line, then a smaller font, rather than losing letters.
  kit::Label* title = textButton_->titleLabel();
  title->setFont(PXMFont::shareFont().userCenterDeviceNameFont());
  title->setNumberOfLines(2);
  title->setLineBreakMode(kit::LineBreakMode::WordWrap);
  title->setAdjustsFontSizeToFitWidth(true);
  title->setMinimumScaleFactor(kTitleMinimumScale);
  textButton_->setBackgroundImage(kit::Image::named(kNormalBackgroundName),
                                  kit::ControlState::Normal);
  textButton_->setBackgroundImage(kit::Image::named(kSelectedBackgroundName),
                                  kit::ControlState::Selected);
  textButton_->setTitleColor(kTitleColor, kit::ControlState::Normal);
  textButton_->setTitleColor(kit::Color::white(1), kit::ControlState::Selected);
  textButton_->addTarget(this, &PXMMyDeviceCollectionCell::choseGlassItemButtonClick,
                         kit::ControlEvent::TouchUpInside);
  contentView()->addSubview(textButton_);
}

void PXMMyDeviceCollectionCell::setMenuImage(const char* name) {
  auto image = name ? kit::Image::named(name) : nullptr;
  textButton_->setImage(image, kit::ControlState::Normal);
  textButton_->setImage(image, kit::ControlState::Selected);
}

void PXMMyDeviceCollectionCell::setGroupModel(std::shared_ptr<GlassDBGroupModel> groupModel) {
  groupModel_ = std::move(groupModel);
  const bool menu = groupModel_ && groupModel_->group_items().size() >= 2;
  setMenuImage(menu ? kMenuClosedImageName : nullptr);
  setupTitle();
}

void PXMMyDeviceCollectionCell::setChosedGlassModel(std::shared_ptr<GlassDBModel> model) {
  chosedGlassModel_ = nullptr;
  selectedLine_ = 0;
  if (model && groupModel_) {
    const auto& items = groupModel_->group_items();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]->glass_name() == model->glass_name()) {
        chosedGlassModel_ = std::move(model);
        selectedLine_ = static_cast<int64_t>(i);
        break;
      }
    }
  }
  setupTitle();
}

void PXMMyDeviceCollectionCell::setupTitle() {
  std::string title;
  if (chosedGlassModel_) {
    title = chosedGlassModel_->glass_name().value_or("");
  } else if (groupModel_) {
    if (groupModel_->group_name())
      title = *groupModel_->group_name();
    else if (!groupModel_->group_items().empty())
      title = groupModel_->group_items().front()->glass_name().value_or("");
  }
  textButton_->setTitle(title, kit::ControlState::Normal);
  textButton_->setSelected(chosedGlassModel_ != nullptr);
}

std::shared_ptr<BDWTipMenuViewConfig> PXMMyDeviceCollectionCell::configPullDownMenu() {
  if (!groupModel_ || groupModel_->group_items().size() < 2) return nullptr;
  const auto& items = groupModel_->group_items();
  // Below the cell when the rows fit under it on the screen, else above it.
  const kit::Rect inWindow = convertRectTo(bounds(), nullptr);
  const double bottom = inWindow.origin.y + inWindow.size.height;
  const double rowsHeight = kMenuRowHeight * static_cast<double>(items.size());
  const int64_t direction = bottom + rowsHeight <= kit::Screen::main().bounds().size.height
                                ? BDWTipMenuViewConfig::Down
                                : BDWTipMenuViewConfig::Up;
  auto config = std::make_shared<BDWTipMenuViewConfig>(
      direction, kit::Size{0, 0}, kMenuBackground, kMenuLineColor, 1, 0, kMenuLineColor, 1,
      kit::EdgeInsets{}, kit::EdgeInsets{}, selectedLine_ + 1);
  config->setWidthEqualFromView(true);
  std::vector<std::shared_ptr<BDWTipMenuViewCellConfig>> rows;
  double widest = 0;
  for (const auto& item : items) {
    const std::string name = item->glass_name().value_or("");
    rows.push_back(std::make_shared<BDWTipMenuViewCellConfig>(
        name, name, kMenuSelectedTitle, kMenuNormalTitle, nullptr, nullptr,
        kit::Font::systemFont(kMenuFontSize), std::any(item)));
    widest = std::max(widest, kit::measureText(name, kit::Font::systemFont(kMenuFontSize)).width);
  }
  // As wide as the cell, wider (centred under it) when a name needs more room.
  const double needed = std::ceil(widest) + 2 * kMenuTextPadding;
  if (needed > bounds().width()) config->setShowWidth(needed);
  config->setDataSourceArray(std::move(rows));
  return config;
}

void PXMMyDeviceCollectionCell::pick(const std::shared_ptr<GlassDBModel>& model) {
  if (choseModelBlock_) choseModelBlock_(model);
  setupTitle();
  setChosedGlassModel(model);
}

void PXMMyDeviceCollectionCell::choseGlassItemButtonClick(kit::Button*) {
  if (!groupModel_ || groupModel_->group_items().empty()) return;
  if (groupModel_->group_items().size() == 1) {
    pick(groupModel_->group_items().front());
    return;
  }
  setMenuImage(kMenuOpenImageName);
  kit::Weak<PXMMyDeviceCollectionCell> weak(this);
  BDWTipMenuView::showFromView(
      contentView(), configPullDownMenu(), false, true,
      [weak](int64_t, const std::shared_ptr<BDWTipMenuViewCellConfig>& row) {
        auto* cell = weak.get();
        if (!cell) return;
        cell->setMenuImage(kMenuClosedImageName);
        const auto* model = std::any_cast<std::shared_ptr<GlassDBModel>>(&row->custumPara());
        if (model && *model) cell->pick(*model);
      },
      [weak] {
        if (auto* cell = weak.get()) cell->setMenuImage(kMenuClosedImageName);
      });
}

void PXMMyDeviceCollectionCell::setHighlighted(bool highlighted) {
  kit::CollectionViewCell::setHighlighted(highlighted);
  setGroupModel(groupModel_);
}
