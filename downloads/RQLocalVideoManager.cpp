/*
 * Gathers video entries from the documents folder and from the photo library, and deletes folder
 * videos together with their stored thumbnails. The two load calls do the slow work on a global
 * queue: the folder walk builds one model per matching file and reads or makes its thumbnail,
 * while the library walk goes through the groups and their assets. Folder entries carry a file
 * URL, which deleteLocalFiles turns back into a path; library entries are flagged so that deletion
 * passes over them. Callers must be ready for an answer on a worker thread.
 */
#include "downloads/RQLocalVideoManager.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "api/transport/RQPathTool.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Text.h"
#include "kit/media/MediaAsset.h"
#include "kit/render/Image.h"
#include "kit/services/PhotoLibrary.h"

namespace fs = std::filesystem;

namespace {

// The library's own small square thumbnails, in pixels a side.
constexpr double kLibraryThumbSide = 150;

// Kept by the end of the name alone, with case: "a.mp4" and "clipmp4" are videos, "a.MP4" is
// not (the desktop sync tool writes the names the user gave).
bool isVideoFileName(const std::string& name) {
  for (const char* suffix : {"mp4", "mov", "m4v"})
    if (kit::hasSuffix(name, suffix)) return true;
  return false;
}

std::string fileURL(const std::string& path) {
  return "file://" + kit::percentEncode(path, kit::PercentAllowed::URLPathAllowed);
}

std::optional<std::string> pathOfFileURL(const std::string& url) {
  const std::string scheme = "file://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  auto path = kit::percentDecode(url.substr(scheme.size()));
  if (!path || path->empty() || (*path)[0] != '/') return std::nullopt;
  return path;
}

std::shared_ptr<kit::Image> imageOf(const kit::MediaAsset::Frame& frame) {
  return kit::Image::fromPixels(frame.width, frame.height, frame.argb.data(), frame.stride, 1);
}

// The picture at the start of a library video, cut to its middle square.
std::shared_ptr<kit::Image> libraryThumbnail(const std::string& path) {
  auto asset = kit::MediaAsset::assetWithURL(path);
  if (!asset) return nullptr;
  auto frame = asset->copyImageAtTime(0);
  if (!frame) return nullptr;
  auto image = imageOf(*frame);
  if (!image) return nullptr;
  // The shorter side sets the square and the rest is cut evenly from both ends: a frame of 1920 x
  // 1080 gives side 1080, starting at x = (1920 - 1080) / 2 = 420 and y = 0.
  int side = std::min(frame->width, frame->height);
  auto square =
      image->cropped(kit::Rect{double(frame->width - side) / 2, double(frame->height - side) / 2,
                               double(side), double(side)});
  if (!square) return nullptr;
  return square->scaledTo(kit::Size{kLibraryThumbSide, kLibraryThumbSide});
}

}  // namespace

std::string RQLocalVideoManager::changeFileSizeToString(int64_t bytes) {
  char text[64];
  // Decimal units with one digit after the point: 15,360,000 bytes give "15.4MB" and 2,500,000,000
  // give "2.5GB". The change to GB comes at exactly 1,000,000,000 bytes.
  if (bytes > 999'999'999)
    std::snprintf(text, sizeof text, "%.1fGB", static_cast<double>(bytes) / 1'000'000'000.0);
  else
    std::snprintf(text, sizeof text, "%.1fMB", static_cast<double>(bytes) / 1'000'000.0);
  return text;
}

std::string RQLocalVideoManager::getFileSizeWithFilePath(const std::string& path) {
  auto size = kit::FileManager::sizeOfItem(path);
  // A file whose size cannot be read is listed as "0.0MB" and not dropped.
  return changeFileSizeToString(size ? static_cast<int64_t>(*size) : 0);
}

std::shared_ptr<kit::Image> RQLocalVideoManager::getFileThumbWithFilePath(const std::string& path) {
  const std::string thumbPath = path + kLocalVideoThumbSuffix;
  bool isDirectory = false;
  // A picture stored beside the video by an earlier call is used first, which spares opening the
  // video. A folder of that name does not count as one.
  if (kit::FileManager::fileExists(thumbPath, &isDirectory) && !isDirectory) {
    // What this class writes there: a baseline JPEG of 167 x 100 pixels, of some 20 kB.
    constexpr kit::LocalPictureBounds kThumbBounds{256 * 1024, 512 * 512, 0};
    return kit::Image::decodeRasterFile(
               thumbPath, {double(kLocalVideoThumbWidth), double(kLocalVideoThumbHeight)},
               kit::DownscaleMode::AspectFit, kThumbBounds)
        .image;
  }

  auto asset = kit::MediaAsset::assetWithURL(path);
  if (!asset) return nullptr;
  // The whole second at half the duration.
  double half = std::floor(asset->duration().value_or(0) / 2);
  auto frame = asset->copyImageAtTime(half);
  if (!frame) return nullptr;
  auto image = imageOf(*frame);
  if (!image) return nullptr;
  // Stretched to exactly 167 x 100 pixels, whatever the video's shape.
  auto thumb =
      image->scaledTo(kit::Size{double(kLocalVideoThumbWidth), double(kLocalVideoThumbHeight)});
  if (!thumb) return nullptr;
  // Beside the user's own files: what stands there and is no file (a folder of theirs) stays.
  kit::FileManager::writeFileAtomically(thumbPath, thumb->jpegData(1.0), 0644, nullptr,
                                        kit::FileManager::Others::Keep);
  return thumb;
}

std::vector<std::shared_ptr<PXMLocalVideoModel>> RQLocalVideoManager::documentVideos() {
  std::vector<std::shared_ptr<PXMLocalVideoModel>> videos;
  const std::string documents = RQPathTool::documentsPath();
  std::error_code ec;
  // Links are neither followed nor listed: the walk stays inside the documents folder.
  fs::recursive_directory_iterator it(documents, fs::directory_options::skip_permission_denied, ec);
  // Errors come back through ec and are not thrown. A documents folder that cannot be opened gives
  // an empty list, and an error on the way ends the walk with the videos found so far.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    // symlink_status looks at the entry itself, so a link to a video is not a regular file and is
    // passed over.
    auto status = it->symlink_status(typeError);
    if (typeError || !fs::is_regular_file(status)) continue;
    const std::string path = it->path().string();
    const std::string name = it->path().filename().string();
    if (!isVideoFileName(name)) continue;
    auto model = std::make_shared<PXMLocalVideoModel>();
    model->setFilePath(path);
    model->setVideoName(name);
    model->setVideoSize(getFileSizeWithFilePath(path));
    model->setVideoUrl(fileURL(path));
    model->setThumbImage(getFileThumbWithFilePath(path));
    videos.push_back(std::move(model));
  }
  return videos;
}

std::optional<std::vector<std::shared_ptr<PXMLocalVideoModel>>> RQLocalVideoManager::libraryVideos(
    kit::Error* error) {
  auto& library = kit::PhotoLibrary::shared();
  kit::Error failure;
  auto groups = library.enumerateGroups(&failure);
  if (!groups) {
    // A refusal by the user or by the system's settings gets its own message; any other failure
    // shares the general one. The caller may pass null when it does not want the error.
    bool denied = failure.domain == kit::kPhotoLibraryErrorDomain &&
                  (failure.code == kit::kPhotoLibraryAccessUserDeniedError ||
                   failure.code == kit::kPhotoLibraryAccessGloballyDeniedError);
    if (error)
      *error = kit::Error{kLocalVideoURLErrorDomain,
                          -1,
                          denied ? kPhotoLibraryDeniedText : kPhotoLibraryFailedText,
                          {}};
    return std::nullopt;
  }
  std::vector<std::shared_ptr<PXMLocalVideoModel>> videos;
  for (const auto& group : *groups) {
    for (const auto& asset : library.assetsOfGroup(group)) {
      if (asset.type != kit::PhotoLibrary::AssetType::Video) continue;
      auto model = std::make_shared<PXMLocalVideoModel>();
      model->setVideoName(asset.fileName);
      model->setThumbImage(libraryThumbnail(asset.path));
      model->setVideoUrl(asset.url);
      model->setVideoSize(changeFileSizeToString(asset.size));
      // This flag keeps the entry out of marking on the screen and out of deleteLocalFiles.
      model->setIsLibrary(true);
      videos.push_back(std::move(model));
    }
  }
  return videos;
}

void RQLocalVideoManager::loadLocalOpenFinderMedia(Completion completion) {
  kit::dispatchGlobal([completion = std::move(completion)] {
    auto videos = documentVideos();
    // Called on the worker thread. The folder source reports no error: what cannot be read is
    // simply missing from the list.
    if (completion) completion(videos, std::nullopt);
  });
}

void RQLocalVideoManager::loadPhotoAlbumMedia(Completion completion) {
  kit::dispatchGlobal([completion = std::move(completion)] {
    kit::Error error;
    auto videos = libraryVideos(&error);
    if (!completion) return;
    if (videos) {
      // Success is answered on the worker thread and failure on the main thread, so a caller that
      // touches the interface has to switch threads itself.
      completion(*videos, std::nullopt);
      return;
    }
    kit::dispatchMain([completion, error] { completion({}, error); });
  });
}

void RQLocalVideoManager::deleteLocalFiles(
    const std::vector<std::shared_ptr<PXMLocalVideoModel>>& videos) {
  for (const auto& video : videos) {
    // Null entries, library videos and entries without an address are skipped, and the remaining
    // ones are still handled.
    if (!video || video->isLibrary() || video->videoUrl().empty()) continue;
    auto path = pathOfFileURL(video->videoUrl());
    if (!path) continue;
    std::error_code ec;
    // A video is a file: a folder at that address is not this entry's to remove.
    if (fs::is_directory(fs::symlink_status(*path, ec))) continue;
    // Removal with an error code does not throw, so one file that cannot be removed does not stop
    // the rest. A thumbnail that was never written is no error either.
    fs::remove(*path, ec);
    fs::remove(*path + kLocalVideoThumbSuffix, ec);
  }
}
