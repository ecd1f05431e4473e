#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kit {
class Image;
}  // namespace kit

// What the article and post page would share: the item's title, a picture and the page's
// address. Plain record.
class PXMShareDeviceModel {
 public:
  static std::shared_ptr<PXMShareDeviceModel> shareDeviceModelWithTitle(
      std::optional<std::string> title, std::shared_ptr<kit::Image> image,
      std::optional<std::string> shareUrlStr) {
    auto model = std::make_shared<PXMShareDeviceModel>();
    model->title_ = std::move(title);
    model->image_ = std::move(image);
    model->shareUrlStr_ = std::move(shareUrlStr);
    return model;
  }

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> value) { title_ = std::move(value); }
  const std::shared_ptr<kit::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<kit::Image> value) { image_ = std::move(value); }
  const std::optional<std::string>& shareUrlStr() const { return shareUrlStr_; }
  void setShareUrlStr(std::optional<std::string> value) { shareUrlStr_ = std::move(value); }

 private:
  std::optional<std::string> title_;
  std::shared_ptr<kit::Image> image_;
  std::optional<std::string> shareUrlStr_;
};
