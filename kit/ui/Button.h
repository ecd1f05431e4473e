#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/ui/Control.h"

namespace kit {

class Label;
class ImageView;

// Custom buttons draw what they are given; system buttons paint their title and images in
// the tint colour and fade while pressed. The other kinds look like system buttons.
enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

// A push button (the platform's UIButton): a title and an image side by side over a
// background image, each chosen per control state. A value missing for a state comes from
// Normal (a selected state tries Selected first). The title and the image are shown by a
// label and an image view, created when first needed.
class Button : public Control {
 public:
  explicit Button(ButtonType type = ButtonType::Custom);
  explicit Button(const Rect& frame, ButtonType type = ButtonType::Custom);
  ~Button() override;
  static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom);

  ButtonType buttonType() const { return type_; }

  // --- Content per state (nullopt / null removes the state's value) ---
  void setTitle(std::optional<std::string> title, unsigned state = ControlState::Normal);
  std::optional<std::string> titleForState(unsigned state) const;
  void setAttributedTitle(std::optional<AttributedString> title,
                          unsigned state = ControlState::Normal);
  std::optional<AttributedString> attributedTitleForState(unsigned state) const;
  void setTitleColor(std::optional<Color> color, unsigned state = ControlState::Normal);
  // With the button type's defaults (white for custom buttons, the tint for system ones).
  std::optional<Color> titleColorForState(unsigned state) const;
  void setTitleShadowColor(std::optional<Color> color, unsigned state = ControlState::Normal);
  std::optional<Color> titleShadowColorForState(unsigned state) const;
  void setImage(std::shared_ptr<const Image> image, unsigned state = ControlState::Normal);
  std::shared_ptr<const Image> imageForState(unsigned state) const;
  void setBackgroundImage(std::shared_ptr<const Image> image,
                          unsigned state = ControlState::Normal);
  std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;

  // --- What the current state shows ---
  std::string currentTitle() const;  // empty when there is none
  std::optional<AttributedString> currentAttributedTitle() const;
  Color currentTitleColor() const;
  std::optional<Color> currentTitleShadowColor() const;
  std::shared_ptr<const Image> currentImage() const;
  std::shared_ptr<const Image> currentBackgroundImage() const;

  // The label showing the title and the image view showing the image (subviews, created on
  // first use). Their text, colours and image follow the button's state.
  Label* titleLabel();
  ImageView* imageView();

  // --- Layout ---
  // Around the title and image together; zero insets leave 6 points above and below a title
  // in sizeThatFits, as the platform does.
  const EdgeInsets& contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(const EdgeInsets& insets);
  // Shift or squeeze the title's and the image's own rectangle: the element is placed in the
  // content rectangle inset by these, so a negative left inset moves a centred element left
  // by half of it. Not counted by sizeThatFits.
  const EdgeInsets& titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(const EdgeInsets& insets);
  const EdgeInsets& imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(const EdgeInsets& insets);

  virtual Rect backgroundRectForBounds(const Rect& bounds) const;
  virtual Rect contentRectForBounds(const Rect& bounds) const;
  virtual Rect titleRectForContentRect(const Rect& contentRect) const;
  virtual Rect imageRectForContentRect(const Rect& contentRect) const;

  // --- Feedback ---
  // Darkens the image and background image while pressed (custom buttons) when no image is
  // set for the highlighted state.
  bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool adjusts);
  // Dims the image while disabled when no image is set for the disabled state.
  bool adjustsImageWhenDisabled() const { return adjustsWhenDisabled_; }
  void setAdjustsImageWhenDisabled(bool adjusts);
  // A soft white glow in the middle while pressed.
  bool showsTouchWhenHighlighted() const { return showsTouch_; }
  void setShowsTouchWhenHighlighted(bool shows);
  bool reversesTitleShadowWhenHighlighted() const { return reversesShadow_; }
  void setReversesTitleShadowWhenHighlighted(bool reverses);

  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;
  void tintColorDidChange() override;
  std::string accessibilityLabel() const override;

  // The system button's title colour while disabled.
  static Color systemDisabledColor() { return Color::rgb(142, 142, 147); }

 private:
  struct Content {
    std::optional<std::string> title;
    std::optional<AttributedString> attributedTitle;
    std::optional<Color> titleColor;
    std::optional<Color> shadowColor;
    std::shared_ptr<const Image> image;
    std::shared_ptr<const Image> backgroundImage;
  };
  // The states to look in for `state`, most specific first.
  static std::vector<unsigned> lookupOrder(unsigned state);
  // What was set for exactly `state`, else null.
  const Content* contentFor(unsigned state) const;
  template <class T, class F>
  T lookup(unsigned state, F field) const;
  bool isSystemLike() const { return type_ != ButtonType::Custom; }
  bool hasTitle() const;
  // The title shown in `state` (plain or attributed), nullptr when there is none.
  const std::string* titleTextForState(unsigned state) const;
  Label& ensureTitleLabel() const;
  ImageView& ensureImageView() const;
  // Pushes the current state's title, colours and image into the subviews.
  void updateContent();
  std::shared_ptr<const Image> displayImage() const;
  Size currentImageSize(const Rect& available) const;
  Size currentTitleSize(double availableWidth, double availableHeight) const;

  ButtonType type_;
  std::map<unsigned, Content> content_;
  mutable std::shared_ptr<Label> titleLabel_;
  mutable std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> glow_;
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  bool adjustsWhenHighlighted_ = true;
  bool adjustsWhenDisabled_ = true;
  bool showsTouch_ = false;
  bool reversesShadow_ = false;
  // Derived images, kept while their source is current.
  struct Derived {
    std::weak_ptr<const Image> source;
    std::shared_ptr<const Image> image;
  };
  mutable Derived darkImage_, darkBackground_, templateImage_;
};

}  // namespace kit
