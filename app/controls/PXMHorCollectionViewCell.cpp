/*
 * Builds a cell from a title, a separator and a prompt image held in place by layout constraints,
 * then changes its look on selection and on request. Both constructors call buildFromNib but not
 * awakeFromNib; loadFromNib adds that second step, which sets the font, hides the prompt and thins
 * the separator. A cell constructed directly therefore shows its prompt image and a one-point line
 * until it is awoken.
 */
#include "app/controls/PXMHorCollectionViewCell.h"

#include "util/PXMFont.h"
#include "kit/render/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutRelation;

const kit::Color kSelectedColor = kit::Color::rgb(254, 126, 0);
const kit::Color kNormalColor = kit::Color::rgb(127, 127, 127);
const kit::Color kLineColor = kit::Color::rgb(221, 221, 221);
constexpr double kPromptSide = 6;
constexpr double kPromptInset = 4;

// Ties an attribute of `a` to the same attribute of `b`, moved by `constant`; a negative value
// shifts `a` left or up, as for the prompt's right edge.
std::shared_ptr<kit::LayoutConstraint> pin(kit::View* a, LayoutAttribute attribute, kit::View* b,
                                           double constant = 0) {
  return kit::LayoutConstraint::make(a, attribute, LayoutRelation::Equal, b, attribute, 1,
                                     constant);
}

// A length in points relates to no second view, hence the null view and NotAnAttribute.
std::shared_ptr<kit::LayoutConstraint> fixed(kit::View* a, LayoutAttribute attribute,
                                             double constant) {
  return kit::LayoutConstraint::make(a, attribute, LayoutRelation::Equal, nullptr,
                                     LayoutAttribute::NotAnAttribute, 1, constant);
}

}  // namespace

std::shared_ptr<PXMHorCollectionViewCell> PXMHorCollectionViewCell::loadFromNib() {
  auto cell = std::make_shared<PXMHorCollectionViewCell>();
  cell->awakeFromNib();
  return cell;
}

PXMHorCollectionViewCell::PXMHorCollectionViewCell() : kit::CollectionViewCell() {
  buildFromNib();
}

PXMHorCollectionViewCell::PXMHorCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame) {
  buildFromNib();
}

PXMHorCollectionViewCell::~PXMHorCollectionViewCell() = default;

// The cell's layout: the title centred; the separator along the left edge from the
// top down to its gap above the bottom, one point wide until awoken; the prompt image a small
// square inset from the top right corner.
void PXMHorCollectionViewCell::buildFromNib() {
  kit::View* content = contentView();
  auto title = kit::make<kit::Label>();
  title->setTextAlignment(kit::TextAlignment::Center);
  title->setTextColor(kNormalColor);
  auto line = kit::make<kit::View>();
  line->setBackgroundColor(kLineColor);
  auto prompt = kit::make<kit::ImageView>();
  prompt->setImage(kit::Image::named(kPromptImageName));
  for (const auto& v :
       {std::shared_ptr<kit::View>(title), line, std::shared_ptr<kit::View>(prompt)}) {
    // With this left on, constraints derived from the autoresizing mask would compete with the
    // ones added below.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(v);
  }

  auto width = fixed(line.get(), LayoutAttribute::Width, 1);
  // The content view is the first item so that a positive constant is a gap below the line: in a
  // cell 40 high the line ends at 39, and at 39.5 once awakeFromNib sets the constant to 0.5.
  auto bottom = kit::LayoutConstraint::make(content, LayoutAttribute::Bottom, LayoutRelation::Equal,
                                            line.get(), LayoutAttribute::Bottom, 1, 1);
  line->addConstraints({width});
  prompt->addConstraints({fixed(prompt.get(), LayoutAttribute::Width, kPromptSide),
                          fixed(prompt.get(), LayoutAttribute::Height, kPromptSide)});
  // These relate subviews to the content view, so they belong on the content view and are added
  // after the subviews have joined it.
  content->addConstraints({
      pin(title.get(), LayoutAttribute::CenterX, content),
      pin(title.get(), LayoutAttribute::CenterY, content),
      pin(line.get(), LayoutAttribute::Left, content),
      pin(line.get(), LayoutAttribute::Top, content),
      bottom,
      pin(prompt.get(), LayoutAttribute::Top, content, kPromptInset),
      pin(prompt.get(), LayoutAttribute::Right, content, -kPromptInset),
  });
  // The fields are weak: the view tree keeps the views and constraints alive after the local
  // pointers go, and code using the fields has to allow for null.
  title_ = title;
  lineView_ = line;
  promptImg_ = prompt;
  lineConstraint_ = width;
  bottomLineConstraint_ = bottom;
}

void PXMHorCollectionViewCell::awakeFromNib() {
  if (kit::Label* t = title_.get()) t->setFont(PXMFont::shareFont().playAndVideoFont());
  if (kit::View* line = lineView_.get()) line->setHidden(false);
  if (kit::ImageView* prompt = promptImg_.get()) prompt->setHidden(true);
  if (kit::LayoutConstraint* c = lineConstraint_.get()) c->setConstant(kLineWidth);
  if (kit::LayoutConstraint* c = bottomLineConstraint_.get()) c->setConstant(kLineWidth);
}

void PXMHorCollectionViewCell::setSelected(bool selected) {
  kit::CollectionViewCell::setSelected(selected);
  if (kit::Label* t = title_.get()) t->setTextColor(selected ? kSelectedColor : kNormalColor);
}

void PXMHorCollectionViewCell::setShowPromptImg(bool show) {
  // The flag is stored even if the image view no longer exists, so showPromptImg() reports what
  // was last requested.
  showPromptImg_ = show;
  if (kit::ImageView* prompt = promptImg_.get()) prompt->setHidden(!show);
}
