#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/KeyedArchive.h"

// The record a detail page fills and hands to the downloader with a new task; the task keeps
// it as its `customParaData`. Only `video_id`, `cate_id` and `video_type` survive a copy or
// the state archive: whoever needs the URL, the name or the poster of an archived task
// fetches the video's detail again.
class RQDownloadModel : public kit::Codable {
 public:
  static constexpr const char* kClassName = "RQDownloadModel";
  static constexpr const char* kVideoIdKey = "Video_id";
  static constexpr const char* kCateIdKey = "Cate_id";
  static constexpr const char* kVideoTypeKey = "Video_type";

  RQDownloadModel() = default;
  RQDownloadModel(std::optional<std::string> download_url, std::optional<std::string> name,
                  double fileSize, std::optional<std::string> img,
                  std::optional<std::string> video_id, std::optional<std::string> cate_id,
                  int32_t video_type);

  static std::shared_ptr<RQDownloadModel> downloadModelWithDownload_url(
      std::optional<std::string> download_url, std::optional<std::string> name, double fileSize,
      std::optional<std::string> img, std::optional<std::string> video_id,
      std::optional<std::string> cate_id, int32_t video_type);

  // Writes "Video_id" and "Cate_id" as objects and "Video_type" as an integer.
  void encode(kit::Coder& coder) const override;
  // Reads the three keys back; a "Video_type" stored as an object (a number or a text such
  // as "3") gives its integer value. Null when the coder is not of this class.
  static std::shared_ptr<RQDownloadModel> initWithCoder(const kit::Coder& coder);

  // The record through its archive form and back.
  std::shared_ptr<RQDownloadModel> copy() const;
  // A new record with the same `video_id`, `cate_id` and `video_type`.
  std::shared_ptr<RQDownloadModel> mutableCopy() const;

  const std::optional<std::string>& download_url() const { return download_url_; }
  void setDownload_url(std::optional<std::string> v) { download_url_ = std::move(v); }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }
  double fileSize() const { return fileSize_; }
  void setFileSize(double v) { fileSize_ = v; }
  const std::optional<std::string>& img() const { return img_; }
  void setImg(std::optional<std::string> v) { img_ = std::move(v); }
  const std::optional<std::string>& video_id() const { return video_id_; }
  void setVideo_id(std::optional<std::string> v) { video_id_ = std::move(v); }
  const std::optional<std::string>& cate_id() const { return cate_id_; }
  void setCate_id(std::optional<std::string> v) { cate_id_ = std::move(v); }
  int32_t video_type() const { return video_type_; }
  void setVideo_type(int32_t v) { video_type_ = v; }

 private:
  std::optional<std::string> download_url_;
  std::optional<std::string> name_;
  double fileSize_ = 0;
  std::optional<std::string> img_;
  std::optional<std::string> video_id_;
  std::optional<std::string> cate_id_;
  int32_t video_type_ = 0;
};
