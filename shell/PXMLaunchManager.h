#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/PXMAdResourceModel.h"
#include "kit/services/RemoteImageLoader.h"

// The launch advertisements the server announced last, each with its downloaded image, and
// the weighted random pick of the one to show. The list is read from its archive once, when
// the manager is made; a refresh writes the server's new list and images to disk for the next
// launch and never changes the list in memory.
//
// On disk, in <RQPathTool::dataBasePath()>/zav.advertisement.data: "archiver.data" (a keyed
// archive of the list) and one image file per advertisement, named by its `ID`. An `ID` names
// a file only when it is a plain name (RQPathTool::isPlainName); a record with any other `ID`
// is archived with the list but never downloaded, removed or shown.
//
// An image is bounded as the remote image loader bounds a picture: a download longer than
// imageLimits().maxBytes is dropped (nothing is stored), a stored file longer than that is
// never read (and is removed), and the launch page decodes no picture whose header states more
// than imageLimits().maxPixels.
class PXMLaunchManager {
 public:
  using List = std::vector<std::shared_ptr<PXMAdResourceModel>>;

  struct ImageLimits {
    int64_t maxBytes = kit::RemoteImageLoader::kDefaultMaxBodyBytes;
    int64_t maxPixels = kit::RemoteImageLoader::kDefaultMaxPixels;
  };

  static constexpr const char* kFolderName = "zav.advertisement.data";
  static constexpr const char* kArchiveFileName = "archiver.data";

  // The one manager, made on first use (main thread).
  static PXMLaunchManager& defaultManager();
  // Tests: the next defaultManager() reads the archive again (a new launch); the random
  // source and the image limits go back to the system's.
  static void resetForTesting();
  // Has a launch warm-up read the archive, so that the first defaultManager() (which decides
  // before the first frame whether the launch shows an advertisement) takes the list read
  // instead of reading a long one on the main thread. That manager waits for a read under way
  // and reads the archive itself when no warm-up has started. Call before
  // kit::applicationMain.
  static void readArchiveDuringLaunch();

  PXMLaunchManager();

  // The list read at creation; nullopt when there was no readable archive.
  const std::optional<List>& localAdArray() const { return localAdArray_; }
  // Where the last pick fell in localAdArray(); -1 when nothing was picked.
  int64_t index() const { return index_; }

  // The archive's path (its folder is made when missing).
  static std::string getArchiverPath();
  // The image file of `model`; nullopt for a null record or an `ID` that is no plain name.
  static std::optional<std::string> getImagePath(const PXMAdResourceModel* model);

  // Picks an advertisement and calls, before returning, `shown` with the pick when its image
  // can be read, else `none`. A missing block is skipped. Main thread: the image file is
  // looked at (its size, whether it opens), not read; one longer than the limit counts as
  // unreadable and is removed, so that the next refresh downloads it again under the limit.
  void isExistAdViewInLocal(const std::function<void(std::shared_ptr<PXMAdResourceModel>)>& shown,
                            const std::function<void()>& none);

  // Fetches the server's list; the work on the reply runs on a worker. `done` (tests) runs on
  // that worker once the archive is written and the image downloads have been started.
  void loadAdImageFromService(std::function<void()> done = nullptr);

  // The weights of the records, in order: percent / 100, 1 from 100 up, 0 for a non-number.
  static std::vector<float> analysisAdSource(const List& list);
  // The record whose window holds a random r in [0, 10000); -1 when none does.
  int64_t getScaleIndex(const std::vector<float>& weights);
  // The same rule for a given r.
  static int64_t getScaleIndex(const std::vector<float>& weights, uint32_t r);

  // The image file's bytes; nullopt when it cannot be read or is longer than the limit.
  static std::optional<std::vector<uint8_t>> getImageData(const PXMAdResourceModel* model);
  // The same for any file: its size is looked at first, and no more than the limit is read.
  static std::optional<std::vector<uint8_t>> readImageFile(const std::string& path);
  static bool isExistLocalSource(const PXMAdResourceModel* model);
  static void deleteResoureModel(const PXMAdResourceModel* model);
  // Removes the images of the old records that `newList` no longer holds (by `ID` value).
  void deleteLocalDiffentImgData(const List& newList);
  // Downloads what `newList` needs: a record unchanged since the old list (same `ID` and
  // `update_time` values) only when its file is missing; any other after its old file is
  // removed.
  void downloadServiceImgData(const List& newList);
  // Downloads the images of `models`, in list order. Records with the same image address share
  // one download: once it has arrived, its file is linked to the others' paths (a long list
  // announcing one image many times costs one transfer, not one per record).
  static void downloadImages(const List& models);
  static void downloadImgDataInService(const std::shared_ptr<PXMAdResourceModel>& model);

  // Tests: the source of the random numbers of getScaleIndex (null: the system's).
  static void setRandomSource(std::function<uint32_t()> source);

  // The bounds of an advertisement image (any thread); tests set others until
  // resetForTesting().
  static ImageLimits imageLimits();
  static void setImageLimits(ImageLimits limits);

 private:
  // Whether the image file of `model` can be shown: it opens and is no longer than the limit.
  static bool hasShowableImage(const PXMAdResourceModel* model);
  // Writes the list to the archive unless it holds that very list already.
  void writeArchive(const List& fresh);

  std::optional<List> localAdArray_;
  int64_t index_ = -1;
  std::mutex archiveMutex_;
  std::optional<List> archived_;  // what the archive holds, as far as this manager knows
};
