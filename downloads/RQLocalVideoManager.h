#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "downloads/PXMLocalVideoModel.h"
#include "kit/core/Error.h"

namespace kit {
class Image;
}

// Gathers the videos that the local-videos screen lists: the video files anywhere under the
// documents folder and the videos of the photo library. It keeps no state.
class RQLocalVideoManager {
 public:
  using Completion =
      std::function<void(const std::vector<std::shared_ptr<PXMLocalVideoModel>>& videos,
                         const std::optional<kit::Error>& error)>;

  RQLocalVideoManager() = delete;

  // On a global queue: the files under the documents folder whose names end in "mp4", "mov"
  // or "m4v" (with case, no dot needed), in the order the file system lists them, with
  // sizes and thumbnails; the completion runs on that queue, never with an error. The walk
  // does not follow links, so it stays inside the documents folder.
  static void loadLocalOpenFinderMedia(Completion completion);
  // On a global queue: the videos of every group of the photo library (a video in two groups
  // is listed twice); the completion runs on that queue. When the library cannot be read, the
  // completion runs on the main queue with no videos and an error of NSURLErrorDomain, code
  // -1, whose message says whether access was refused.
  static void loadPhotoAlbumMedia(Completion completion);
  // Removes the files of the entries that are not from the photo library, each with its
  // thumbnail. Errors are ignored; library entries and folders are left alone.
  static void deleteLocalFiles(const std::vector<std::shared_ptr<PXMLocalVideoModel>>& videos);

  // The size text of the file at `path` ("0.0MB" when it cannot be read).
  static std::string getFileSizeWithFilePath(const std::string& path);
  // Above 999,999,999 bytes "%.1fGB" of the count in 10^9, else "%.1fMB" of it in 10^6.
  static std::string changeFileSizeToString(int64_t bytes);
  // The thumbnail of a video file: the picture at `path` + ".jpg" when a file lies there
  // (decoded at no more than 167 x 100 pixels; none for a file that is no picture such as this
  // class writes there: a PNG or JPEG of at most 256 kB and 512 x 512 pixels, one scan); else
  // the picture halfway through the video, stretched to 167 x 100 and stored there as a JPEG.
  // Null when no picture can be made (nothing is written then).
  static std::shared_ptr<kit::Image> getFileThumbWithFilePath(const std::string& path);

  // The documents folder's videos and the library's, made synchronously (what the loaders
  // run on their queue).
  static std::vector<std::shared_ptr<PXMLocalVideoModel>> documentVideos();
  static std::optional<std::vector<std::shared_ptr<PXMLocalVideoModel>>> libraryVideos(
      kit::Error* error);
};

inline constexpr const char* kLocalVideoThumbSuffix = ".jpg";
inline constexpr int kLocalVideoThumbWidth = 167;
inline constexpr int kLocalVideoThumbHeight = 100;
inline constexpr const char* kPhotoLibraryDeniedText = "您拒绝相册,请在<隐私>中开启";
inline constexpr const char* kPhotoLibraryFailedText = "读取相册失败！";
inline constexpr const char* kLocalVideoURLErrorDomain = "NSURLErrorDomain";
