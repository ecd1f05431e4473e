#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kit {
class Image;
}

// One video of the local-videos screen: a file of the documents folder or a video of the
// photo library.
class PXMLocalVideoModel {
 public:
  // full path of the file; set for files only
  const std::optional<std::string>& filePath() const { return filePath_; }
  void setFilePath(std::optional<std::string> value) { filePath_ = std::move(value); }
  // the file's last path component, or the library asset's file name
  const std::string& videoName() const { return videoName_; }
  void setVideoName(std::string value) { videoName_ = std::move(value); }
  // the size text ("12.3MB", "1.0GB")
  const std::string& videoSize() const { return videoSize_; }
  void setVideoSize(std::string value) { videoSize_ = std::move(value); }
  // the URL text the player is given: a "file://" URL
  const std::string& videoUrl() const { return videoUrl_; }
  void setVideoUrl(std::string value) { videoUrl_ = std::move(value); }
  const std::shared_ptr<kit::Image>& thumbImage() const { return thumbImage_; }
  void setThumbImage(std::shared_ptr<kit::Image> value) { thumbImage_ = std::move(value); }
  // the video comes from the photo library
  bool isLibrary() const { return isLibrary_; }
  void setIsLibrary(bool value) { isLibrary_ = value; }
  // marked for deletion on the screen
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool value) { isSelected_ = value; }

 private:
  std::optional<std::string> filePath_;
  std::string videoName_;
  std::string videoSize_;
  std::string videoUrl_;
  std::shared_ptr<kit::Image> thumbImage_;
  bool isLibrary_ = false;
  bool isSelected_ = false;
};
