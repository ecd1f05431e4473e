#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/core/JsonMapperFwd.h"
#include "kit/core/KeyedArchive.h"

// One advertisement link: the launch advertisement and the link items of home sections.
// Mapped by field name except "id", which fills `ID`. Archived with one key per field, the
// field's name, as texts; `proportion` and `imageFilePath` are not archived.
class PXMAdResourceModel : public kit::Codable {
 public:
  static constexpr const char* kClassName = "PXMAdResourceModel";

  static const kit::JsonMapper<PXMAdResourceModel>& jsonMapper();
  // Null when `object` is not a JSON object.
  static std::shared_ptr<PXMAdResourceModel> fromJson(const nlohmann::json& object);

  // advertisement id; names the image file
  const std::optional<std::string>& ID() const { return ID_; }
  void setID(std::optional<std::string> value) { ID_ = std::move(value); }
  // "1": the target opens in the in-app browser; any other value with the system
  const std::optional<std::string>& browser_type() const { return browser_type_; }
  void setBrowser_type(std::optional<std::string> value) { browser_type_ = std::move(value); }
  // title of the in-app browser screen and of a share
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> value) { title_ = std::move(value); }
  // address of the image
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> value) { img_ = std::move(value); }
  // target address of a tap
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> value) { url_ = std::move(value); }
  // width / height of the image for list cells; above 0 when known
  double proportion() const { return proportion_; }
  void setProportion(double value) { proportion_ = value; }
  // "2": taps are ignored
  const std::optional<std::string>& click() const { return click_; }
  void setClick(std::optional<std::string> value) { click_ = std::move(value); }
  // chance of being picked, in percent (decimal text)
  const std::optional<std::string>& percent() const { return percent_; }
  void setPercent(std::optional<std::string> value) { percent_ = std::move(value); }
  // version stamp of the image
  const std::optional<std::string>& update_time() const { return update_time_; }
  void setUpdate_time(std::optional<std::string> value) { update_time_ = std::move(value); }
  // a resource image shown instead of the downloaded one when set and not empty
  const std::optional<std::string>& imageFilePath() const { return imageFilePath_; }
  void setImageFilePath(std::optional<std::string> value) { imageFilePath_ = std::move(value); }

  void encode(kit::Coder& coder) const override;
  static std::shared_ptr<PXMAdResourceModel> initWithCoder(const kit::Coder& coder);

 private:
  std::optional<std::string> ID_;
  std::optional<std::string> browser_type_;
  std::optional<std::string> title_;
  std::optional<std::string> img_;
  std::optional<std::string> url_;
  double proportion_ = 0;
  std::optional<std::string> click_;
  std::optional<std::string> percent_;
  std::optional<std::string> update_time_;
  std::optional<std::string> imageFilePath_;
};
