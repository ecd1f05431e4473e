/*
 * Builds a list row from three views that are placed by constraints alone, so they follow the
 * content view when its size changes. The constructor fixes the look and the geometry; the text,
 * the picture and the class name are filled in later through the accessors. height() is a separate
 * static value that the constraints do not enforce.
 */
#include "account/PXMUserCenterTableCell.h"

#include "util/CoBaseUtils.h"
#include "util/PXMFont.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

constexpr double kRowIconLeft = 16;
constexpr double kRowIconSide = 22;
constexpr double kRowNameGap = 14;
constexpr double kRowLineWidth = 0.5;

}  // namespace

// A row of the list: icon on the left, the name after it, a grey hairline
// from the name's left edge to the right edge of the row.
PXMUserCenterTableCell::PXMUserCenterTableCell(const std::string& reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(kit::TableViewCellSelectionStyle::Default);
  iconImageView_ = std::make_shared<kit::ImageView>();
  // Centre mode draws the picture at its own size in the middle of the 22-point square instead of
  // scaling it.
  iconImageView_->setContentMode(kit::ContentMode::Center);
  nameLabel_ = std::make_shared<kit::Label>();
  nameLabel_->setTextColor(kit::Color::rgb(83, 83, 83));
  nameLabel_->setFont(PXMFont::shareFont().userCenterCellLabelFont());
  line_ = std::make_shared<kit::View>();
  line_->setBackgroundColor(kit::Color::rgb(221, 221, 221));
  kit::View* content = contentView();
  // Each view must be in the content view before the constraints are activated, because
  // constraints need a common ancestor. Autoresizing is turned off so that it adds no constraints
  // that conflict with these.
  for (const std::shared_ptr<kit::View>& v :
       {std::static_pointer_cast<kit::View>(iconImageView_),
        std::static_pointer_cast<kit::View>(nameLabel_), line_}) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }
  // Kept as a member so that lineHeight() can give callers the constraint and let them change the
  // line's thickness.
  lineHeight_ = line_->heightAnchor().constraintEqualToConstant(kRowLineWidth);
  // Horizontally the icon spans 16 to 38 and the name starts at 38 + 14 = 52, which is also where
  // the line starts. The name stops 16 points before the right edge, hence the negative constant,
  // while the line runs on to the edge.
  kit::LayoutConstraint::activate({
      iconImageView_->leftAnchor().constraintEqualToAnchor(content->leftAnchor(), kRowIconLeft),
      iconImageView_->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor()),
      iconImageView_->widthAnchor().constraintEqualToConstant(kRowIconSide),
      iconImageView_->heightAnchor().constraintEqualToConstant(kRowIconSide),
      nameLabel_->leftAnchor().constraintEqualToAnchor(iconImageView_->rightAnchor(), kRowNameGap),
      nameLabel_->rightAnchor().constraintEqualToAnchor(content->rightAnchor(), -kRowIconLeft),
      nameLabel_->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor()),
      line_->leftAnchor().constraintEqualToAnchor(nameLabel_->leftAnchor()),
      line_->rightAnchor().constraintEqualToAnchor(content->rightAnchor()),
      line_->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor()),
      lineHeight_,
  });
}

PXMUserCenterTableCell::~PXMUserCenterTableCell() = default;

double PXMUserCenterTableCell::height() {
  return CoBaseUtils::isiPhone6Plus() ? 52 : 50;
}
