#include "shell/PXMLaunchManager.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/transport/RQPathTool.h"
#include "shell/PXMAppServices.h"
#include "kit/core/Determinism.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/KeyedArchive.h"
#include "kit/core/Launch.h"
#include "kit/core/Log.h"
#include "kit/core/ResetHooks.h"

namespace {

constexpr const char* kListClassName = "NSArray";
constexpr const char* kListItemsKey = "NS.objects";

// The archive's root: the list as one object.
struct ListRoot final : kit::Codable {
  explicit ListRoot(const PXMLaunchManager::List& l) : list(l) {}
  void encode(kit::Coder& coder) const override {
    coder.encodeObjects(kListItemsKey, list, PXMAdResourceModel::kClassName);
  }
  const PXMLaunchManager::List& list;
};

std::mutex gRandomMutex;
std::function<uint32_t()> gRandomSource;

std::mutex gLimitsMutex;
PXMLaunchManager::ImageLimits gImageLimits;

uint32_t randomNumber() {
  std::lock_guard lock(gRandomMutex);
  if (gRandomSource) return gRandomSource();
  return kit::randomNumber();
}

std::unique_ptr<PXMLaunchManager>& sharedManager() {
  static std::unique_ptr<PXMLaunchManager> manager;
  return manager;
}

std::string folderPath() {
  return RQPathTool::dataBasePath() + "/" + PXMLaunchManager::kFolderName;
}

// The integer value of a text, as the platform reads it: leading digits, 0 for none.
int64_t integerValue(const std::optional<std::string>& text) {
  return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

// The single-precision value of a decimal text: 0 when it does not start with a number.
float floatValue(const std::optional<std::string>& text) {
  return text ? std::strtof(text->c_str(), nullptr) : 0.0f;
}

// The image file of `model` in `folder`; nullopt for a null record or an `ID` that is no plain
// name.
std::optional<std::string> imagePathIn(const std::string& folder, const PXMAdResourceModel* model) {
  if (!model || !model->ID() || !RQPathTool::isPlainName(*model->ID())) return std::nullopt;
  return folder + "/" + *model->ID();
}

// The image folder, made when missing: asked for once per refresh, not once per record.
std::string imageFolder() {
  const std::string folder = folderPath();
  kit::FileManager::createDirectory(folder);
  return folder;
}

// Whether two lists would archive alike: the same records, with the same archived fields, in
// the same order.
bool sameArchive(const PXMLaunchManager::List& a, const PXMLaunchManager::List& b) {
  auto same = [](const PXMAdResourceModel& x, const PXMAdResourceModel& y) {
    return x.ID() == y.ID() && x.browser_type() == y.browser_type() && x.title() == y.title() &&
           x.img() == y.img() && x.url() == y.url() && x.click() == y.click() &&
           x.percent() == y.percent() && x.update_time() == y.update_time();
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](const auto& x, const auto& y) { return x && y && same(*x, *y); });
}

std::optional<PXMLaunchManager::List> readArchive() {
  auto root = kit::unarchiveFile(PXMLaunchManager::getArchiverPath());
  if (!root) return std::nullopt;
  PXMLaunchManager::List list;
  for (const kit::Coder& item : std::move(*root).decodeObjects(kListItemsKey)) {
    if (auto model = PXMAdResourceModel::initWithCoder(item)) list.push_back(model);
  }
  return list;
}

// The archive read by a launch warm-up, once, by whichever of the warm-up and the first
// manager comes first; the other waits for it.
struct EarlyRead {
  std::once_flag once;
  std::optional<PXMLaunchManager::List> list;
  void run() {
    std::call_once(once, [this] { list = readArchive(); });
  }
};

std::mutex gEarlyMutex;
std::shared_ptr<EarlyRead> gEarlyRead;

// The list the launch read ahead, else the archive's as read now.
std::optional<PXMLaunchManager::List> launchArchive() {
  std::shared_ptr<EarlyRead> early;
  {
    std::lock_guard lock(gEarlyMutex);
    early = std::move(gEarlyRead);
  }
  if (!early) return readArchive();
  early->run();
  return std::move(early->list);
}

}  // namespace

PXMLaunchManager& PXMLaunchManager::defaultManager() {
  static const bool hooked =
      kit::registerResetHook("PXMLaunchManager", kit::ResetStage::State, [] { resetForTesting(); });
  (void)hooked;
  auto& manager = sharedManager();
  if (!manager) manager = std::make_unique<PXMLaunchManager>();
  return *manager;
}

void PXMLaunchManager::resetForTesting() {
  sharedManager().reset();
  setRandomSource(nullptr);
  setImageLimits(ImageLimits());
  std::lock_guard lock(gEarlyMutex);
  gEarlyRead.reset();
}

void PXMLaunchManager::readArchiveDuringLaunch() {
  auto early = std::make_shared<EarlyRead>();
  {
    std::lock_guard lock(gEarlyMutex);
    gEarlyRead = early;
  }
  kit::addLaunchWarmUp([early] { early->run(); });
}

PXMLaunchManager::PXMLaunchManager() : localAdArray_(launchArchive()), archived_(localAdArray_) {}

std::string PXMLaunchManager::getArchiverPath() {
  const std::string folder = folderPath();
  kit::FileManager::createDirectory(folder);
  return folder + "/" + kArchiveFileName;
}

std::optional<std::string> PXMLaunchManager::getImagePath(const PXMAdResourceModel* model) {
  if (!model || !model->ID() || !RQPathTool::isPlainName(*model->ID())) return std::nullopt;
  return imagePathIn(imageFolder(), model);
}

void PXMLaunchManager::isExistAdViewInLocal(
    const std::function<void(std::shared_ptr<PXMAdResourceModel>)>& shown,
    const std::function<void()>& none) {
  auto nothing = [&] {
    if (none) none();
  };
  if (!localAdArray_ || localAdArray_->empty()) return nothing();
  index_ = getScaleIndex(analysisAdSource(*localAdArray_));
  if (index_ == -1) return nothing();
  auto model = (*localAdArray_)[static_cast<size_t>(index_)];
  if (!hasShowableImage(model.get())) return nothing();
  if (shown) shown(model);
}

std::vector<float> PXMLaunchManager::analysisAdSource(const List& list) {
  std::vector<float> weights;
  for (const auto& model : list) {
    const float percent = model ? floatValue(model->percent()) : 0.0f;
    weights.push_back(percent >= 100 ? 1.0f : static_cast<float>(percent / 100.0));
  }
  return weights;
}

int64_t PXMLaunchManager::getScaleIndex(const std::vector<float>& weights) {
  return getScaleIndex(weights, randomNumber() % 10000);
}

int64_t PXMLaunchManager::getScaleIndex(const std::vector<float>& weights, uint32_t r) {
  const int32_t value = static_cast<int32_t>(r);
  int32_t bound = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    const int32_t next = bound + static_cast<int32_t>(weights[i] * 10000.0f);
    if (bound <= value && value < next && next <= 10000) return static_cast<int64_t>(i);
    bound = next;
  }
  return -1;
}

bool PXMLaunchManager::hasShowableImage(const PXMAdResourceModel* model) {
  auto path = getImagePath(model);
  if (!path) return false;
  const auto size = kit::FileManager::sizeOfItem(*path);
  if (!size) return false;
  if (*size > static_cast<uint64_t>(std::max<int64_t>(0, imageLimits().maxBytes))) {
    kit::log(kit::LogLevel::Warn, "launch advert image of %llu bytes dropped: above the limit",
             static_cast<unsigned long long>(*size));
    // Off the main thread: a long file takes a while to free.
    kit::dispatchGlobal([path = *path] { kit::FileManager::removeItem(path); });
    return false;
  }
  return kit::FileManager::readFileHead(*path, 1).has_value();
}

std::optional<std::vector<uint8_t>> PXMLaunchManager::getImageData(
    const PXMAdResourceModel* model) {
  auto path = getImagePath(model);
  if (!path) return std::nullopt;
  return readImageFile(*path);
}

std::optional<std::vector<uint8_t>> PXMLaunchManager::readImageFile(const std::string& path) {
  const int64_t limit = std::max<int64_t>(0, imageLimits().maxBytes);
  const auto size = kit::FileManager::sizeOfItem(path);
  if (!size || *size > static_cast<uint64_t>(limit)) return std::nullopt;
  // One byte more than allowed tells a file that grew since its size was looked at.
  auto bytes = kit::FileManager::readFileHead(path, static_cast<size_t>(limit) + 1);
  if (!bytes || bytes->size() > static_cast<size_t>(limit)) return std::nullopt;
  return bytes;
}

bool PXMLaunchManager::isExistLocalSource(const PXMAdResourceModel* model) {
  auto path = getImagePath(model);
  return path && kit::FileManager::fileExists(*path);
}

void PXMLaunchManager::deleteResoureModel(const PXMAdResourceModel* model) {
  if (auto path = getImagePath(model)) kit::FileManager::removeItem(*path);
}

void PXMLaunchManager::deleteLocalDiffentImgData(const List& newList) {
  if (!localAdArray_) return;
  // The lists may be long (the server decides): look the values up instead of comparing
  // every old record with every new one.
  std::unordered_set<int64_t> freshIds;
  for (const auto& fresh : newList) {
    if (fresh) freshIds.insert(integerValue(fresh->ID()));
  }
  const std::string folder = imageFolder();
  for (const auto& old : *localAdArray_) {
    if (!old || freshIds.contains(integerValue(old->ID()))) continue;
    if (auto path = imagePathIn(folder, old.get())) kit::FileManager::removeItem(*path);
  }
}

void PXMLaunchManager::downloadServiceImgData(const List& newList) {
  std::set<std::pair<int64_t, int64_t>> oldVersions;  // (ID, update_time) values
  if (localAdArray_) {
    for (const auto& old : *localAdArray_) {
      if (old) oldVersions.emplace(integerValue(old->ID()), integerValue(old->update_time()));
    }
  }
  // What lies in the folder, listed once instead of asked for record by record.
  const std::string folder = imageFolder();
  const auto names = kit::FileManager::contentsOfDirectory(folder);
  std::unordered_set<std::string> present(names.begin(), names.end());
  List needed;
  for (const auto& fresh : newList) {
    const auto path = imagePathIn(folder, fresh.get());
    if (!path) continue;
    const bool unchanged =
        oldVersions.contains({integerValue(fresh->ID()), integerValue(fresh->update_time())});
    if (unchanged) {
      if (!present.contains(*fresh->ID())) needed.push_back(fresh);
    } else {
      if (present.erase(*fresh->ID())) kit::FileManager::removeItem(*path);
      needed.push_back(fresh);
    }
  }
  downloadImages(needed);
}

void PXMLaunchManager::downloadImgDataInService(const std::shared_ptr<PXMAdResourceModel>& model) {
  auto path = getImagePath(model.get());
  if (!path) return;
  PXMAppServices::current()->requestAdLaunchImage(model->img(), *path, imageLimits().maxBytes,
                                                  [](bool, std::string, auto) {});
}

void PXMLaunchManager::downloadImages(const List& models) {
  // By image address, in list order: the first record's file, then the other records' files.
  struct Shared {
    std::string first;
    std::vector<std::string> others;
  };
  std::vector<std::pair<std::string, Shared>> byAddress;
  std::unordered_map<std::string, size_t> indexOf;
  const std::string folder = imageFolder();
  for (const auto& model : models) {
    const auto path = imagePathIn(folder, model.get());
    if (!path) continue;
    if (!model->img()) {
      downloadImgDataInService(model);  // no address: fails as it always did
      continue;
    }
    auto [it, added] = indexOf.try_emplace(*model->img(), byAddress.size());
    if (added)
      byAddress.push_back({*model->img(), Shared{*path, {}}});
    else
      byAddress[it->second].second.others.push_back(*path);
  }
  for (auto& [address, files] : byAddress) {
    auto others = std::make_shared<std::vector<std::string>>(std::move(files.others));
    PXMAppServices::current()->requestAdLaunchImage(
        address, files.first, imageLimits().maxBytes,
        [first = files.first, others](bool ok, std::string, auto) {
          if (!ok || others->empty()) return;
          // The records sharing the address get the same bytes, off the main queue.
          kit::dispatchGlobal([first, others] {
            for (const std::string& path : *others) kit::FileManager::linkFile(first, path);
          });
        });
  }
}

void PXMLaunchManager::loadAdImageFromService(std::function<void()> done) {
  PXMAppServices::current()->adStartPageCompletion(
      [this, done = std::move(done)](PXMContent content, std::optional<kit::Error> error) mutable {
        kit::dispatchGlobal([this, content, error, done = std::move(done)]() mutable {
          auto finish = [&] {
            if (done) done();
          };
          if (error) return finish();
          List fresh;
          if (content && content->is_array()) {
            for (const auto& item : *content) {
              if (auto model = PXMAdResourceModel::fromJson(item)) fresh.push_back(model);
            }
          }
          // The reply (a long list's JSON) is not needed past its records: it goes before the
          // archive and the image downloads.
          content.reset();
          const size_t oldCount = localAdArray_ ? localAdArray_->size() : 0;
          writeArchive(fresh);
          if (oldCount == 0) {
            downloadImages(fresh);
          } else {
            deleteLocalDiffentImgData(fresh);
            downloadServiceImgData(fresh);
          }
          kit::log(kit::LogLevel::Info, "launch adverts refreshed: %zu records", fresh.size());
          finish();
        });
      });
}

void PXMLaunchManager::writeArchive(const List& fresh) {
  std::lock_guard lock(archiveMutex_);
  const std::string path = getArchiverPath();
  // The same list as the archive holds is not written again (a long list takes a while).
  if (archived_ && sameArchive(*archived_, fresh) && kit::FileManager::fileExists(path)) return;
  ListRoot root(fresh);
  if (kit::archiveRootObject(root, kListClassName, path))
    archived_ = fresh;
  else
    archived_.reset();
}

void PXMLaunchManager::setRandomSource(std::function<uint32_t()> source) {
  std::lock_guard lock(gRandomMutex);
  gRandomSource = std::move(source);
}

PXMLaunchManager::ImageLimits PXMLaunchManager::imageLimits() {
  std::lock_guard lock(gLimitsMutex);
  return gImageLimits;
}

void PXMLaunchManager::setImageLimits(ImageLimits limits) {
  std::lock_guard lock(gLimitsMutex);
  gImageLimits = limits;
}
