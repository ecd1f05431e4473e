#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "kit/render/Text.h"

// One picture of a BDWInfinityView and the owner's value for it.
class BDWInfinityViewItem {
 public:
  // An item showing `image` (a bundle image name, or an image URL when it begins with "http"),
  // handing `customData` back on a tap.
  static std::shared_ptr<BDWInfinityViewItem> infinityItemWith(std::optional<std::string> image,
                                                               std::any customData);

  // None: the page keeps whatever it showed.
  const std::optional<std::string>& image() const { return image_; }
  void setImage(std::optional<std::string> image) { image_ = std::move(image); }
  const std::any& customData() const { return customData_; }
  void setCustomData(std::any data) { customData_ = std::move(data); }
  // A caption kept with the item; the carousel does not draw it.
  const std::optional<kit::AttributedString>& bootomString() const { return bootomString_; }
  void setBootomString(std::optional<kit::AttributedString> text) {
    bootomString_ = std::move(text);
  }

 private:
  std::optional<std::string> image_;
  std::any customData_;
  std::optional<kit::AttributedString> bootomString_;
};
