#include "kit/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "kit/core/MainThread.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/ImageEffects.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

constexpr double kTitleFontSize = 15;
// A system button's title and image while pressed.
constexpr double kSystemHighlightAlpha = 0.2;
// How much a pressed custom button darkens its images, and how a disabled one fades them.
constexpr double kDarkenLevel = 0.3;
constexpr double kDisabledImageAlpha = 0.5;
// Space above and below a title that sizeThatFits adds while the content insets are zero.
constexpr double kTitlePadding = 6;
constexpr double kGlowRadius = 20;

// The soft white spot of showsTouchWhenHighlighted.
class TouchGlowView : public View {
 public:
  TouchGlowView() : View(Rect{0, 0, 2 * kGlowRadius, 2 * kGlowRadius}) {
    setUserInteractionEnabled(false);
    setOpaque(false);
  }
  void draw(GraphicsContext& context, const Rect& rect) override {
    context.save();
    context.clipToPath(Path::ellipse(rect));
    context.drawRadialGradient({Color::white(1, 0.9), Color::white(1, 0.5), Color::white(1, 0)},
                               {0, 0.4, 1}, rect.center(), rect.width() / 2);
    context.restore();
  }
};

std::shared_ptr<const Image> derive(
    std::shared_ptr<const Image> source, std::weak_ptr<const Image>& cachedSource,
    std::shared_ptr<const Image>& cached,
    const std::function<std::shared_ptr<const Image>(const Image&)>& make) {
  if (!source) return nullptr;
  if (cachedSource.lock() == source && cached) return cached;
  cachedSource = source;
  cached = make(*source);
  if (!cached) cached = source;
  return cached;
}

// Where one part of a button's content (its image or its title, which stand side by side) goes
// in `avail`: `size` is the part's own size, `before` and `after` the widths of what stands
// left and right of it.
Rect placeContentPart(const Rect& avail, Size size, double before, double after,
                      ContentHorizontalAlignment horizontal, ContentVerticalAlignment vertical) {
  double x = 0, y = 0, w = size.width, h = size.height;
  switch (horizontal) {
    case ContentHorizontalAlignment::Center:
      x = avail.midX() - (before + size.width + after) / 2 + before;
      break;
    case ContentHorizontalAlignment::Left:
      x = avail.minX() + before;
      break;
    case ContentHorizontalAlignment::Right:
      x = avail.maxX() - after - size.width;
      break;
    case ContentHorizontalAlignment::Fill:
      x = avail.minX() + before;
      w = std::max(0.0, avail.width() - before - after);
      break;
  }
  switch (vertical) {
    case ContentVerticalAlignment::Center:
      y = avail.midY() - size.height / 2;
      break;
    case ContentVerticalAlignment::Top:
      y = avail.minY();
      break;
    case ContentVerticalAlignment::Bottom:
      y = avail.maxY() - size.height;
      break;
    case ContentVerticalAlignment::Fill:
      y = avail.minY();
      h = std::max(0.0, avail.height());
      break;
  }
  return {roundToPixel(x), roundToPixel(y), w, h};
}

}  // namespace

Button::Button(ButtonType type) : Button(Rect{}, type) {}

Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
  setOpaque(false);
  if (type_ == ButtonType::ContactAdd || type_ == ButtonType::InfoLight ||
      type_ == ButtonType::InfoDark || type_ == ButtonType::DetailDisclosure) {
    // The platform's glyph buttons are 22-point circles.
    Rect f = frame;
    if (f.isEmpty()) setFrame(Rect{f.origin, {22, 22}});
  }
}

Button::~Button() = default;

std::shared_ptr<Button> Button::create(ButtonType type) {
  return std::make_shared<Button>(type);
}

// --- State lookup ---

std::vector<unsigned> Button::lookupOrder(unsigned state) {
  std::vector<unsigned> order{state};
  if ((state & ControlState::Selected) && state != ControlState::Selected)
    order.push_back(ControlState::Selected);
  if (state != ControlState::Normal) order.push_back(ControlState::Normal);
  return order;
}

const Button::Content* Button::contentFor(unsigned state) const {
  auto it = content_.find(state);
  return it == content_.end() ? nullptr : &it->second;
}

template <class T, class F>
T Button::lookup(unsigned state, F field) const {
  for (unsigned s : lookupOrder(state)) {
    const Content* c = contentFor(s);
    if (!c) continue;
    const auto& value = field(*c);
    if (value) return value;
  }
  return T{};
}

const std::string* Button::titleTextForState(unsigned state) const {
  for (unsigned s : lookupOrder(state)) {
    const Content* c = contentFor(s);
    if (!c) continue;
    if (c->title) return &*c->title;
    if (c->attributedTitle) return &c->attributedTitle->string();
  }
  return nullptr;
}

std::optional<std::string> Button::titleForState(unsigned state) const {
  const std::string* title = titleTextForState(state);
  return title ? std::optional<std::string>(*title) : std::nullopt;
}

std::optional<AttributedString> Button::attributedTitleForState(unsigned state) const {
  // A plain title set for a more specific state wins over an attributed one further down.
  for (unsigned s : lookupOrder(state)) {
    const Content* c = contentFor(s);
    if (!c) continue;
    if (c->attributedTitle) return c->attributedTitle;
    if (c->title) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Color> Button::titleColorForState(unsigned state) const {
  for (unsigned s : lookupOrder(state)) {
    const Content* c = contentFor(s);
    if (c && c->titleColor) return c->titleColor;
    // A system button's own disabled grey comes before colours of less specific states.
    if (s == state && isSystemLike() && (state & ControlState::Disabled))
      return systemDisabledColor();
  }
  return isSystemLike() ? tintColor() : Color::whiteColor();
}

std::optional<Color> Button::titleShadowColorForState(unsigned state) const {
  return lookup<std::optional<Color>>(
      state, [](const Content& c) -> const std::optional<Color>& { return c.shadowColor; });
}

std::shared_ptr<const Image> Button::imageForState(unsigned state) const {
  return lookup<std::shared_ptr<const Image>>(
      state, [](const Content& c) -> const std::shared_ptr<const Image>& { return c.image; });
}

std::shared_ptr<const Image> Button::backgroundImageForState(unsigned state) const {
  return lookup<std::shared_ptr<const Image>>(
      state,
      [](const Content& c) -> const std::shared_ptr<const Image>& { return c.backgroundImage; });
}

std::string Button::currentTitle() const {
  return titleForState(state()).value_or(std::string());
}
std::optional<AttributedString> Button::currentAttributedTitle() const {
  return attributedTitleForState(state());
}
Color Button::currentTitleColor() const {
  return titleColorForState(state()).value_or(Color::whiteColor());
}
std::optional<Color> Button::currentTitleShadowColor() const {
  return titleShadowColorForState(state());
}
std::shared_ptr<const Image> Button::currentImage() const {
  return imageForState(state());
}
std::shared_ptr<const Image> Button::currentBackgroundImage() const {
  return backgroundImageForState(state());
}

bool Button::hasTitle() const {
  // Asked at every layout and measure: the title is looked at, not copied.
  const std::string* title = titleTextForState(state());
  return title && !title->empty();
}

// --- Setters ---

void Button::setTitle(std::optional<std::string> title, unsigned state) {
  KIT_ASSERT_MAIN_THREAD();
  content_[state].title = std::move(title);
  updateContent();
  invalidateIntrinsicContentSize();
}

void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned state) {
  content_[state].attributedTitle = std::move(title);
  updateContent();
  invalidateIntrinsicContentSize();
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
  content_[state].titleColor = std::move(color);
  updateContent();
}

void Button::setTitleShadowColor(std::optional<Color> color, unsigned state) {
  content_[state].shadowColor = std::move(color);
  updateContent();
}

void Button::setImage(std::shared_ptr<const Image> image, unsigned state) {
  KIT_ASSERT_MAIN_THREAD();
  content_[state].image = std::move(image);
  updateContent();
  invalidateIntrinsicContentSize();
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state) {
  content_[state].backgroundImage = std::move(image);
  updateContent();
  invalidateIntrinsicContentSize();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
  contentInsets_ = insets;
  invalidateIntrinsicContentSize();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
  titleInsets_ = insets;
  setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
  imageInsets_ = insets;
  setNeedsLayout();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts) {
  adjustsWhenHighlighted_ = adjusts;
  updateContent();
}

void Button::setAdjustsImageWhenDisabled(bool adjusts) {
  adjustsWhenDisabled_ = adjusts;
  updateContent();
}

void Button::setShowsTouchWhenHighlighted(bool shows) {
  showsTouch_ = shows;
  updateContent();
}

void Button::setReversesTitleShadowWhenHighlighted(bool reverses) {
  reversesShadow_ = reverses;
  updateContent();
}

void Button::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  updateContent();
}

void Button::setSelected(bool selected) {
  Control::setSelected(selected);
  updateContent();
}

void Button::setHighlighted(bool highlighted) {
  bool flip = reversesShadow_ && highlighted != isHighlighted() && titleLabel_;
  Control::setHighlighted(highlighted);
  if (flip) {
    Size o = titleLabel_->shadowOffset();
    titleLabel_->setShadowOffset({-o.width, -o.height});
  }
  updateContent();
}

void Button::tintColorDidChange() {
  updateContent();
}

// --- Subviews ---

Label& Button::ensureTitleLabel() const {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFont(kTitleFontSize));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    auto* self = const_cast<Button*>(this);
    if (glow_)
      self->insertSubviewBelow(titleLabel_, glow_.get());
    else
      self->addSubview(titleLabel_);
  }
  return *titleLabel_;
}

ImageView& Button::ensureImageView() const {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    auto* self = const_cast<Button*>(this);
    // Under the title, so that a title moved over the image stays readable.
    if (titleLabel_)
      self->insertSubviewBelow(imageView_, titleLabel_.get());
    else if (glow_)
      self->insertSubviewBelow(imageView_, glow_.get());
    else
      self->addSubview(imageView_);
  }
  return *imageView_;
}

// Reading these must not ask for layout: subclasses read them inside layoutSubviews.
Label* Button::titleLabel() {
  if (!titleLabel_) {
    ensureTitleLabel();
    updateContent();
  }
  return titleLabel_.get();
}

ImageView* Button::imageView() {
  if (!imageView_) {
    ensureImageView();
    updateContent();
  }
  return imageView_.get();
}

std::shared_ptr<const Image> Button::displayImage() const {
  auto image = currentImage();
  if (!image) return nullptr;
  const unsigned s = state();
  const Content* exact = contentFor(s);
  bool ownImage = exact && exact->image;
  if (isSystemLike()) {
    if (image->renderingMode() != ImageRenderingMode::Automatic) return image;
    return derive(image, templateImage_.source, templateImage_.image, [](const Image& i) {
      return i.withRenderingMode(ImageRenderingMode::AlwaysTemplate);
    });
  }
  if ((s & ControlState::Highlighted) && adjustsWhenHighlighted_ && !ownImage)
    return derive(image, darkImage_.source, darkImage_.image,
                  [](const Image& i) { return tintImage(i, Color::black(), kDarkenLevel); });
  return image;
}

void Button::updateContent() {
  const unsigned s = state();
  const bool pressedSystem = isSystemLike() && (s & ControlState::Highlighted);
  if (titleLabel_ || hasTitle()) {
    Label& label = ensureTitleLabel();
    label.setTextColor(currentTitleColor());
    label.setShadowColor(currentTitleShadowColor());
    if (auto attributed = currentAttributedTitle())
      label.setAttributedText(*attributed);
    else if (const std::string* title = titleTextForState(s))
      label.setText(*title);
    else
      label.setText({});
    label.setAlpha(pressedSystem ? kSystemHighlightAlpha : 1);
  }
  auto image = displayImage();
  if (imageView_ || image) {
    ImageView& view = ensureImageView();
    view.setImage(image);
    double alpha = 1;
    if (pressedSystem) alpha = kSystemHighlightAlpha;
    const Content* exact = contentFor(s);
    bool ownImage = exact && exact->image;
    if (!isEnabled() && !isSystemLike() && adjustsWhenDisabled_ && !ownImage)
      alpha = kDisabledImageAlpha;
    view.setAlpha(alpha);
    // A system button greys its (template) image while disabled, like its title.
    view.setTintColor(isSystemLike() && !isEnabled() ? std::optional<Color>(systemDisabledColor())
                                                     : std::nullopt);
  }
  bool glow = showsTouch_ && (s & ControlState::Highlighted);
  if (glow && !glow_) {
    glow_ = std::make_shared<TouchGlowView>();
    addSubview(glow_);
  }
  if (glow_) {
    glow_->setHidden(!glow);
    glow_->setCenter(Point{bounds().midX(), bounds().midY()});
  }
  setNeedsLayout();
  setNeedsDisplay();
}

// --- Layout ---

Rect Button::backgroundRectForBounds(const Rect& bounds) const {
  return bounds;
}

Rect Button::contentRectForBounds(const Rect& bounds) const {
  return bounds.inset(contentInsets_);
}

Size Button::currentImageSize(const Rect& available) const {
  auto image = currentImage();
  if (!image) return {0, 0};
  Size s = image->size();
  double aw = std::max(0.0, available.width()), ah = std::max(0.0, available.height());
  if (s.width > aw || s.height > ah) {
    // Too big for its room: shrunk, keeping its proportions.
    double f = std::min(s.width > 0 ? aw / s.width : 0, s.height > 0 ? ah / s.height : 0);
    s = {s.width * f, s.height * f};
  }
  return s;
}

Size Button::currentTitleSize(double availableWidth, double availableHeight) const {
  if (!hasTitle()) return {0, 0};
  availableWidth = std::max(0.0, availableWidth);
  Size s = ensureTitleLabel().sizeThatFits({availableWidth, 0});
  return {std::min(s.width, availableWidth), std::min(s.height, std::max(0.0, availableHeight))};
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const {
  if (!hasTitle()) return {};
  Rect avail = contentRect.inset(titleInsets_);
  Size is = currentImageSize(contentRect.inset(imageInsets_));
  Size ts = currentTitleSize(avail.width() - is.width, avail.height());
  return placeContentPart(avail, ts, is.width, 0, contentHorizontalAlignment(),
                          contentVerticalAlignment());
}

Rect Button::imageRectForContentRect(const Rect& contentRect) const {
  if (!currentImage()) return {};
  Rect avail = contentRect.inset(imageInsets_);
  Size is = currentImageSize(avail);
  Rect titleAvail = contentRect.inset(titleInsets_);
  Size ts = currentTitleSize(titleAvail.width() - is.width, titleAvail.height());
  return placeContentPart(avail, is, 0, ts.width, contentHorizontalAlignment(),
                          contentVerticalAlignment());
}

void Button::layoutSubviews() {
  Control::layoutSubviews();
  Rect content = contentRectForBounds(bounds());
  if (imageView_) imageView_->setFrame(imageRectForContentRect(content));
  if (titleLabel_) titleLabel_->setFrame(titleRectForContentRect(content));
  if (glow_) glow_->setCenter(Point{bounds().midX(), bounds().midY()});
}

Size Button::sizeThatFits(Size) const {
  Size is = currentImage() ? currentImage()->size() : Size{0, 0};
  Size ts = hasTitle() ? ensureTitleLabel().sizeThatFits({0, 0}) : Size{0, 0};
  auto background = currentBackgroundImage();
  if (is.isZero() && ts.isZero() && !background && contentInsets_.isZero())
    return {30, 34};  // an empty button
  double w = is.width + ts.width + contentInsets_.left + contentInsets_.right;
  double h = std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom;
  if (hasTitle() && contentInsets_.isZero()) h = std::max(h, ts.height + 2 * kTitlePadding);
  if (background) {
    w = std::max(w, background->size().width);
    h = std::max(h, background->size().height);
  }
  return {std::ceil(w - 1e-9), std::ceil(h - 1e-9)};
}

Size Button::intrinsicContentSize() const {
  return sizeThatFits({0, 0});
}

// --- Drawing ---

void Button::draw(GraphicsContext& context, const Rect& rect) {
  auto background = currentBackgroundImage();
  if (!background) return;
  const unsigned s = state();
  const Content* exact = contentFor(s);
  bool own = exact && exact->backgroundImage;
  double alpha = 1;
  if (!isSystemLike() && (s & ControlState::Highlighted) && adjustsWhenHighlighted_ && !own)
    background = derive(background, darkBackground_.source, darkBackground_.image,
                        [](const Image& i) -> std::shared_ptr<const Image> {
                          // Keep the cap insets so that the darkened copy stretches the same way.
                          auto dark = tintImage(i, Color::black(), kDarkenLevel);
                          if (!dark) return nullptr;
                          if (!i.capInsets().isZero())
                            return dark->resizable(i.capInsets(), i.resizingMode());
                          return dark;
                        });
  if (!isEnabled() && !isSystemLike() && adjustsWhenDisabled_ && !own) alpha = kDisabledImageAlpha;
  context.drawImage(*background, backgroundRectForBounds(rect), alpha);
}

std::string Button::accessibilityLabel() const {
  std::string explicitLabel = View::accessibilityLabel();
  return explicitLabel.empty() ? currentTitle() : explicitLabel;
}

}  // namespace kit
