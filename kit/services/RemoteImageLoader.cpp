#include "kit/services/RemoteImageLoader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <deque>
#include <list>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/AppHome.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/crypto/Md5.h"
#include "kit/net/HttpClient.h"
#include "kit/render/Image.h"
#include "kit/services/PictureBodyBound.h"

namespace kit {

namespace {

// Ids are unique in the process, so that a load of a loader that was reset never names one of
// its successor's.
std::atomic<RemoteImageLoader::LoadId> nextLoadId{1};

bool isWebURL(std::string_view url) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    return url.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), url.begin(), [](char p, char c) {
             return p == std::tolower(static_cast<unsigned char>(c));
           });
  };
  return startsWithNoCase("http://") || startsWithNoCase("https://");
}

Error imageError(int64_t code, std::string message) {
  return Error{kRemoteImageErrorDomain, code, std::move(message), {}};
}

// The bytes of one picture, held once: a downloaded body as the HTTP client handed it over, or
// a file of the disk part.
class PictureBytes {
 public:
  explicit PictureBytes(std::string body) : bytes_(std::move(body)) {}
  explicit PictureBytes(std::vector<uint8_t> file) : bytes_(std::move(file)) {}

  const uint8_t* data() const {
    if (auto* body = std::get_if<std::string>(&bytes_))
      return reinterpret_cast<const uint8_t*>(body->data());
    return std::get<std::vector<uint8_t>>(bytes_).data();
  }
  size_t size() const {
    return std::visit([](const auto& bytes) { return bytes.size(); }, bytes_);
  }
  std::string_view view() const { return {reinterpret_cast<const char*>(data()), size()}; }

  // Keeps the bytes of the picture alone (kit::pictureLength): what follows its end is let go,
  // its memory too. Whether anything was let go.
  bool trimToPicture() {
    const size_t length = pictureLength(view());
    if (length >= size()) return false;
    std::visit(
        [length](auto& bytes) {
          bytes.resize(length);
          bytes.shrink_to_fit();
        },
        bytes_);
    return true;
  }

 private:
  std::variant<std::string, std::vector<uint8_t>> bytes_;
};

// Pictures above this many pixels are decoded kLargeDecodes at a time: a PNG is decoded whole
// before it is reduced (64 MB at the default pixel limit) and a progressive JPEG holds all its
// coefficients while it is decoded, so each such decode is a peak of its own.
constexpr double kLargeDecodePixels = 1024 * 1024;
constexpr int kLargeDecodes = 2;

// The error a load ends with for a picture that could not be decoded.
Error decodeError(DecodeOutcome outcome) {
  switch (outcome) {
    case DecodeOutcome::TooLarge:
      return imageError(kRemoteImageTooLarge, "The image has too many pixels");
    case DecodeOutcome::Stopped:
      return imageError(kRemoteImageStopped, "The process ends: the image was not decoded");
    case DecodeOutcome::Decoded:
    case DecodeOutcome::NotAnImage:
      break;
  }
  return imageError(kRemoteImageNotAnImage, "The data is not an image");
}

// A picture decoded for loads, at the size they need.
struct Reduction {
  std::shared_ptr<const Image> image;
  Size decodedFor;  // the size it was decoded at (zero for a copy not decoded for these loads)
};

// The images of one picture for the loads of its URL: one for each size they need.
struct Picture {
  std::vector<Reduction> images;
  Size full;  // the picture's size in pixels, as its header states
};

struct Decoded {
  Picture picture;  // no image when it could not be decoded
  DecodeOutcome outcome = DecodeOutcome::NotAnImage;

  // What a load ends with when there is no image.
  std::optional<Error> error() const {
    if (!picture.images.empty()) return std::nullopt;
    return decodeError(outcome);
  }
};

// The picture of `bytes` (of `full` pixels) at `size` (the whole picture when that is `full`),
// with the scale that keeps the whole picture's size in points. PNG and JPEG only: the SVG
// renderer never sees bytes from outside (Image::decodeRaster).
Decoded decodePicture(const PictureBytes& bytes, Size full, Size size, double maxPixels) {
  // A square box of the longer side: the picture fits it at `size` whichever way its EXIF
  // orientation turns it.
  const double side = std::max(size.width, size.height);
  const Size box = size.width < full.width || size.height < full.height ? Size{side, side}
                                                                        : Size{0, 0};
  DecodedPicture picture =
      Image::decodeRaster(bytes.data(), bytes.size(), box, DownscaleMode::AspectFit, maxPixels);
  if (!picture.image || !picture.image->surface()) return {{{}, full}, picture.outcome};
  const auto& image = *picture.image;
  const double scale =
      std::sqrt(double(image.pixelWidth()) * image.pixelHeight() / (full.width * full.height));
  auto reduced =
      std::make_shared<Image>(image.surface(), image.pixelWidth(), image.pixelHeight(), scale);
  return {{{{std::move(reduced), size}}, full}, DecodeOutcome::Decoded};
}

// The sides of `size`, the shorter first: an image turned by its EXIF orientation is compared
// with the size its picture's header states.
std::pair<double, double> sidesOf(Size size) {
  return std::minmax(size.width, size.height);
}
std::pair<double, double> sidesOf(const Image& image) {
  return std::minmax<double>(image.pixelWidth(), image.pixelHeight());
}

// Whether `image` has the pixels of `needed` (a pixel short of it, from rounding, will do).
bool hasPixelsOf(const Image& image, Size needed) {
  const auto [shortSide, longSide] = sidesOf(image);
  const auto [shortNeeded, longNeeded] = sidesOf(needed);
  return shortSide + 1 >= shortNeeded && longSide + 1 >= longNeeded;
}

// Whether `image` (of a picture of `full` pixels) is the picture a decoding for `target` makes:
// the pixels the target needs and no more (a pixel either way, from rounding). A picture
// reduced for a larger view and drawn smaller in this one is reduced twice, and softer.
bool fits(const Image& image, Size full, const ImageTargetSize& target) {
  const Size needed = target.reduce(full);
  const auto [shortSide, longSide] = sidesOf(image);
  const auto [shortNeeded, longNeeded] = sidesOf(needed);
  return hasPixelsOf(image, needed) && shortSide <= shortNeeded + 1 && longSide <= longNeeded + 1;
}

// Whether `reduction` (of a picture of `full` pixels) is what `target` gets: it fits the
// target, or it was decoded at the size the target needs, so that a decoding for the target
// would give the same.
bool serves(const Reduction& reduction, Size full, const ImageTargetSize& target) {
  if (fits(*reduction.image, full, target)) return true;
  const Size needed = target.reduce(full);
  return needed == reduction.decodedFor;
}

// The image of `picture` that `target` gets; null when none is decoded for it.
const Reduction* imageFor(const Picture& picture, const ImageTargetSize& target) {
  for (const Reduction& reduction : picture.images)
    if (serves(reduction, picture.full, target)) return &reduction;
  return nullptr;
}

}  // namespace

Size ImageTargetSize::reduce(Size full) const {
  if (isFull() || !(full.width > 0 && full.height > 0)) return full;
  const double kw = pixels.width / full.width, kh = pixels.height / full.height;
  const double k = mode == DownscaleMode::AspectFill ? std::max(kw, kh) : std::min(kw, kh);
  if (!(k < 1)) return full;
  return {std::max(1.0, std::ceil(full.width * k - 1e-6)),
          std::max(1.0, std::ceil(full.height * k - 1e-6))};
}

struct RemoteImageLoader::Impl : std::enable_shared_from_this<Impl> {
  // One URL on its way from disk or network; every load of that URL with the same way of
  // loading waits on it.
  struct Operation {
    Operation(std::string k, std::string u, ImageLoadOptions o)
        : key(std::move(k)), url(std::move(u)), options(o) {}
    const std::string key;
    const std::string url;
    const ImageLoadOptions options;
    std::vector<LoadId> waiters;
    uint64_t request = 0;    // the HTTP request, once sent
    bool abandoned = false;  // nobody waits any more, and the download stopped
    bool answered = false;   // the server's reply has arrived
    uint64_t orphaned = 0;   // counts the times the last waiter left (names the pending stop)
    // RefreshCached: the copies the waiters were given while the server is asked (each the
    // one decoded for its size), and the MD5 of their bytes (to tell a different image from
    // the same one sent again).
    Picture cached;
    ImageCacheType cachedType = ImageCacheType::None;
    std::string cachedDigest;
    // What the last waiter wanted, for a download decoded once nobody waits for it.
    ImageTargetSize idleTarget;

    bool memoryOnly() const { return options.contains(ImageLoadOption::MemoryOnly); }
    bool refreshes() const { return options.contains(ImageLoadOption::RefreshCached); }
  };
  struct Load {
    std::string key;  // of its operation
    RemoteImageCompletion completion;
    ImageTargetSize target;
    ImageLoadOptions options;
  };
  // A decoded picture in the memory part.
  struct Copy {
    std::string url;
    std::shared_ptr<const Image> image;
    std::string digest;  // MD5 of the bytes it was decoded from
    Size full;           // the picture's size in pixels (the image may be reduced)
    size_t cost = 0;
  };
  using CopyRef = std::list<Copy>::iterator;
  // What the server said about the version of an image (either may be empty).
  struct Validators {
    std::string etag;
    std::string lastModified;
    bool empty() const { return etag.empty() && lastModified.empty(); }
  };

  explicit Impl(Config c)
      : config(std::move(c)), folder(AppFolders::caches() + "/" + config.folderName) {}

  const Config config;
  const std::string folder;

  mutable std::mutex mutex;
  mutable std::list<Copy> uses;  // the memory part, most recently used first
  std::unordered_map<std::string, std::vector<CopyRef>> memory;  // the copies of each URL
  size_t memoryCost = 0;
  std::unordered_map<std::string, std::shared_ptr<Operation>> operations;
  std::unordered_map<LoadId, Load> loads;
  // URLs whose last download failed for a lasting reason, with that failure.
  std::unordered_map<std::string, Error> failed;
  // Large decodes running, and those waiting for one of them to end.
  int largeRunning = 0;
  std::deque<std::function<void()>> largeWaiting;

  std::string pathFor(const std::string& url) const { return folder + "/" + crypto::md5Hex(url); }
  std::string validatorsPathFor(const std::string& url) const {
    return pathFor(url) + ".validators";
  }

  // Loads that differ in these options load differently, so they never share an operation.
  static std::string operationKey(const std::string& url, ImageLoadOptions options) {
    auto kind = options & (ImageLoadOption::MemoryOnly | ImageLoadOption::RefreshCached);
    return std::to_string(kind.rawValue()) + " " + url;
  }

  // Failures that another try would meet again; the others (no connection, a timeout, a
  // cancel) pass.
  static bool isLasting(const Error& error) {
    if (error.domain == kRemoteImageErrorDomain) return error.code != kRemoteImageStopped;
    return error.domain == net::kNetErrorDomain &&
           (error.code == net::kNetBadServerResponse ||
            error.code == net::kNetDataLengthExceedsMaximum);
  }

  // --- memory part (callers hold the mutex) ---
  // Copies of one URL kept at once, one for each size its views show it at (a view that
  // changes size often leaves no more than these).
  static constexpr size_t kCopiesPerURL = 4;

  // The copy of `url` decoded for `target` (see fits); `target` null: the largest copy.
  std::shared_ptr<const Image> lookUpLocked(const std::string& url, const ImageTargetSize* target,
                                            std::string* digest = nullptr,
                                            Size* full = nullptr) const {
    auto it = memory.find(url);
    if (it == memory.end()) return nullptr;
    std::optional<CopyRef> found;
    for (const CopyRef& copy : it->second) {
      if (target ? fits(*copy->image, copy->full, *target)
                 : !found || pixelsOf(*copy->image) > pixelsOf(*(*found)->image))
        found = copy;
      if (found && target) break;
    }
    if (!found) return nullptr;
    uses.splice(uses.begin(), uses, *found);
    if (digest) *digest = (*found)->digest;
    if (full) *full = (*found)->full;
    return (*found)->image;
  }

  static double pixelsOf(const Image& image) {
    return double(image.pixelWidth()) * image.pixelHeight();
  }

  void dropLocked(CopyRef copy) {
    auto it = memory.find(copy->url);
    std::erase(it->second, copy);
    if (it->second.empty()) memory.erase(it);
    memoryCost -= copy->cost;
    uses.erase(copy);
  }

  // Keeps `image` beside the copies of `url` at other sizes; copies of other bytes (an earlier
  // version of the picture) and one of the same size go.
  void store(const std::string& url, const std::shared_ptr<const Image>& image, Size full,
             const std::string& digest) {
    size_t cost = size_t(image->pixelWidth()) * size_t(image->pixelHeight()) * 4;
    if (cost > config.memoryCostLimit) return;
    std::lock_guard lock(mutex);
    if (auto it = memory.find(url); it != memory.end()) {
      const std::vector<CopyRef> copies = it->second;
      for (const CopyRef& copy : copies)
        if (copy->digest != digest || sidesOf(*copy->image) == sidesOf(*image)) dropLocked(copy);
    }
    uses.push_front(Copy{url, image, digest, full, cost});
    std::vector<CopyRef>& copies = memory[url];
    copies.push_back(uses.begin());
    memoryCost += cost;
    if (copies.size() > kCopiesPerURL) {
      // The one of them used least recently.
      auto last = std::find_if(uses.rbegin(), uses.rend(),
                               [&](const Copy& copy) { return copy.url == url; });
      dropLocked(std::prev(last.base()));
    }
    while (memoryCost > config.memoryCostLimit && !uses.empty()) dropLocked(std::prev(uses.end()));
  }

  void keep(const std::string& url, const Picture& picture, const std::string& digest) {
    for (const Reduction& reduction : picture.images)
      store(url, reduction.image, picture.full, digest);
  }

  // --- disk part (workers) ---
  // A sidecar holds two header values of the server's reply, each at most the 100 kB that
  // curl takes for a header line; a longer one, which no download wrote, is removed unread (a
  // sparse file of gigabytes would otherwise be read whole, and sent back as a header).
  static constexpr size_t kMaxValidatorsBytes = 256 * 1024;

  std::optional<Validators> readValidators(const std::string& url) const {
    Error error;
    auto bytes = FileManager::readBoundedFile(validatorsPathFor(url), kMaxValidatorsBytes, &error);
    if (!bytes) {
      if (error.code == EFBIG) {
        log(LogLevel::Warn,
            "remote images: the validators of %s are longer than a reply's: removed", url.c_str());
        FileManager::removeItem(validatorsPathFor(url));
      }
      return std::nullopt;
    }
    std::string text(bytes->begin(), bytes->end());
    Validators validators;
    size_t newline = text.find('\n');
    validators.etag = text.substr(0, newline);
    if (newline != std::string::npos) {
      size_t end = text.find('\n', newline + 1);
      validators.lastModified = text.substr(newline + 1, end - newline - 1);
    }
    if (validators.empty()) return std::nullopt;
    return validators;
  }

  void writeDisk(const std::string& url, const PictureBytes& bytes,
                 const Validators& validators) const {
    Error error;
    const std::string sidecar = validatorsPathFor(url);
    bool written = FileManager::createDirectory(folder, true, &error) &&
                   FileManager::writeFileAtomically(pathFor(url), bytes.view(), 0600, &error);
    if (written && !validators.empty())
      written = FileManager::writeFileAtomically(
          sidecar, validators.etag + "\n" + validators.lastModified + "\n", 0600, &error);
    else if (FileManager::fileExists(sidecar))
      FileManager::removeItem(sidecar);  // they named the bytes this replaces
    if (!written)
      log(LogLevel::Warn, "remote images: cannot keep %s on disk: %s", url.c_str(),
          error.message.c_str());
  }

  // --- delivery ---
  // Hands the result to each load that is still wanted, on the main queue, and forgets those
  // loads. Each load is given the image of the picture decoded for its target as it is handed
  // over: one that has none (it joined as the decoding ended, or its view changed size since)
  // is given the copy in memory decoded for it, or else is loaded again at its own size
  // (loadAgainLocked).
  void deliver(std::vector<LoadId> ids, Picture picture, std::optional<Error> error,
               ImageCacheType type, std::string url) {
    if (ids.empty()) return;
    dispatchMain([self = shared_from_this(), ids = std::move(ids), picture = std::move(picture),
                  error = std::move(error), type, url = std::move(url)] {
      for (LoadId id : ids) {
        RemoteImageCompletion completion;
        std::shared_ptr<Operation> again;
        std::shared_ptr<const Image> image;
        ImageCacheType from = type;
        {
          std::lock_guard lock(self->mutex);
          auto it = self->loads.find(id);
          if (it == self->loads.end()) continue;  // cancelled on the way
          if (!picture.images.empty()) {
            if (const Reduction* decoded = imageFor(picture, it->second.target)) {
              image = decoded->image;
            } else if ((image = self->lookUpLocked(url, &it->second.target))) {
              from = ImageCacheType::Memory;
            } else {
              again = self->loadAgainLocked(id, it->second, url);
            }
          }
          if (!again) {
            completion = std::move(it->second.completion);
            self->loads.erase(it);
          }
        }
        if (again) self->start(again);
        if (completion) completion(std::move(image), error, from, url);
      }
    });
  }

  // Hands cached copies to loads that go on waiting for the server's answer, each the copy
  // decoded for its target; a load that has none is not shown one. Called with the mutex held,
  // so that it is posted before the operation's end can be.
  void deliverCachedLocked(std::vector<LoadId> ids, Picture copies, ImageCacheType type,
                           std::string url) {
    if (ids.empty()) return;
    dispatchMain([self = shared_from_this(), ids = std::move(ids), copies = std::move(copies),
                  type, url = std::move(url)] {
      for (LoadId id : ids) {
        RemoteImageCompletion completion;
        std::shared_ptr<const Image> image;
        {
          std::lock_guard lock(self->mutex);
          auto it = self->loads.find(id);
          if (it == self->loads.end()) continue;
          const Reduction* copy = imageFor(copies, it->second.target);
          if (!copy) continue;
          image = copy->image;
          completion = it->second.completion;
        }
        if (completion) completion(std::move(image), std::nullopt, type, url);
      }
    });
  }

  // Loads `load` (of `url`) again, at its own size, from the disk copy or else the network,
  // without revalidating (memory only if it was): it joins the load of the URL under way, or
  // one started for it, which is answered for the caller to start. Called with the mutex held.
  std::shared_ptr<Operation> loadAgainLocked(LoadId id, Load& load, const std::string& url) {
    const ImageLoadOptions options = load.options & ImageLoadOption::MemoryOnly;
    const std::string key = operationKey(url, options);
    load.key = key;
    std::shared_ptr<Operation>& slot = operations[key];
    const bool fresh = !slot;
    if (fresh) slot = std::make_shared<Operation>(key, url, options);
    slot->waiters.push_back(id);
    return fresh ? slot : nullptr;
  }

  void start(const std::shared_ptr<Operation>& op) {
    dispatchGlobal([self = shared_from_this(), op] { self->readDisk(op); });
  }

  // Ends the operation: its waiters get the result (deliver). A lasting failure marks the URL;
  // an image clears its mark.
  void finish(const std::shared_ptr<Operation>& op, Picture picture, std::optional<Error> error,
              ImageCacheType type) {
    std::vector<LoadId> ids;
    {
      std::lock_guard lock(mutex);
      ids = takeWaitersLocked(*op);
      if (!picture.images.empty())
        failed.erase(op->url);
      else if (error && isLasting(*error))
        failed.insert_or_assign(op->url, *error);
    }
    deliver(std::move(ids), std::move(picture), std::move(error), type, op->url);
  }

  void finish(const std::shared_ptr<Operation>& op, Decoded decoded, ImageCacheType type) {
    std::optional<Error> error = decoded.error();
    finish(op, std::move(decoded.picture), std::move(error), type);
  }

  // Ends a revalidation that brings no new image: the waiters were given the cached copy and
  // hear nothing more. Their loads are forgotten on the main queue, after that copy's
  // delivery, which was posted earlier. A load that has no copy decoded for it (one that
  // joined once the copies were shown, which was not given one, or one whose view changed size
  // since) is loaded again, without revalidating, at its own size from the copy the server has
  // just confirmed.
  void finishWithCachedCopy(const std::shared_ptr<Operation>& op) {
    std::vector<LoadId> ids;
    {
      std::lock_guard lock(mutex);
      ids = takeWaitersLocked(*op);
    }
    if (ids.empty()) return;
    dispatchMain([self = shared_from_this(), op, ids = std::move(ids)] {
      std::vector<std::shared_ptr<Operation>> again;
      {
        std::lock_guard lock(self->mutex);
        for (LoadId id : ids) {
          auto it = self->loads.find(id);
          if (it == self->loads.end()) continue;
          if (!op->cached.images.empty() && !imageFor(op->cached, it->second.target)) {
            if (auto fresh = self->loadAgainLocked(id, it->second, op->url))
              again.push_back(std::move(fresh));
          } else {
            self->loads.erase(it);
          }
        }
      }
      for (const auto& fresh : again) self->start(fresh);
    });
  }

  std::vector<LoadId> takeWaitersLocked(Operation& op) {
    if (auto it = operations.find(op.key); it != operations.end() && it->second.get() == &op)
      operations.erase(it);
    return std::exchange(op.waiters, {});
  }

  bool isAbandoned(const Operation& op) const {
    std::lock_guard lock(mutex);
    return op.abandoned;
  }

  // Whether the waiters of a refresh were shown cached copies. Read under the mutex: a load
  // that joins adds the copy it was shown to them meanwhile (loadImage).
  bool showedCachedCopies(const Operation& op) const {
    std::lock_guard lock(mutex);
    return !op.cached.images.empty();
  }

  // --- workers ---
  // The sizes the loads waiting on `op` need of a picture of `full` pixels, each once, the
  // largest first (what the last one wanted when none waits).
  std::vector<Size> neededSizesLocked(const Operation& op, Size full) const {
    std::vector<Size> sizes;
    auto add = [&](const ImageTargetSize& target) {
      const Size size = target.reduce(full);
      if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    };
    for (LoadId id : op.waiters)
      if (auto it = loads.find(id); it != loads.end()) add(it->second.target);
    if (sizes.empty()) add(op.idleTarget);
    std::sort(sizes.begin(), sizes.end(),
              [](Size a, Size b) { return a.width * a.height > b.width * b.height; });
    return sizes;
  }

  // Decodes `bytes` (a picture of `full` pixels, as its header states) once for each size the
  // loads waiting on `op` need, so that each is handed the picture decoded for it; a load that
  // joins, or whose view changes size, while this runs is decoded for too, until every load
  // waiting has its image.
  Decoded decodeForWaiters(const Operation& op, const PictureBytes& bytes,
                           std::optional<Size> full) const {
    if (!full) return {{{}, {}}, DecodeOutcome::NotAnImage};
    if (full->width * full->height > double(config.maxPixels))
      return {{{}, *full}, DecodeOutcome::TooLarge};
    Decoded decoded{{{}, *full}, DecodeOutcome::Decoded};
    std::vector<Size> tried;
    const auto triedFor = [&](Size size) {
      return std::find(tried.begin(), tried.end(), size) != tried.end();
    };
    for (;;) {
      std::vector<Size> sizes;
      {
        std::lock_guard lock(mutex);
        sizes = neededSizesLocked(op, *full);
      }
      std::erase_if(sizes, triedFor);
      if (sizes.empty()) return decoded;
      for (Size size : sizes) {
        tried.push_back(size);
        if (config.willDecode) config.willDecode();
        Decoded one = decodePicture(bytes, *full, size, double(config.maxPixels));
        if (one.picture.images.empty()) {
          // Stopped by the end of the workers, or no picture; any other failure of bytes that
          // decoded once (no memory) leaves the images there are.
          if (one.outcome == DecodeOutcome::Stopped || decoded.picture.images.empty()) return one;
          continue;
        }
        decoded.picture.images.push_back(std::move(one.picture.images.front()));
      }
    }
  }

  using DecodedNext = std::function<void(const PictureBytes& bytes, Decoded decoded)>;

  // Decodes `bytes` for `op` (for every load waiting on it) and hands the result to `next`: at
  // once on this worker, or, for a large picture, once fewer than kLargeDecodes large decodes
  // run (on the worker that ends one).
  void decodeThen(const std::shared_ptr<Operation>& op, PictureBytes bytes, DecodedNext next) {
    if (config.willHandOver)
      next = [hook = config.willHandOver, next = std::move(next)](const PictureBytes& bytes,
                                                                  Decoded decoded) {
        hook();
        next(bytes, std::move(decoded));
      };
    const std::optional<Size> size = Image::rasterPixelSize(bytes.data(), bytes.size());
    const double pixels = size ? size->width * size->height : 0;
    if (pixels <= kLargeDecodePixels || pixels > double(config.maxPixels)) {
      next(bytes, decodeForWaiters(*op, bytes, size));
      return;
    }
    runLarge([self = shared_from_this(), op, bytes = std::move(bytes), size,
              next = std::move(next)] {
      next(bytes, self->decodeForWaiters(*op, bytes, size));
    });
  }

  void runLarge(std::function<void()> job) {
    {
      std::lock_guard lock(mutex);
      if (largeRunning >= kLargeDecodes) {
        largeWaiting.push_back(std::move(job));
        return;
      }
      ++largeRunning;
    }
    dispatchGlobal([self = shared_from_this(), job = std::move(job)]() mutable {
      for (;;) {
        job();
        job = nullptr;
        std::lock_guard lock(self->mutex);
        if (self->largeWaiting.empty()) {
          --self->largeRunning;
          return;
        }
        job = std::move(self->largeWaiting.front());
        self->largeWaiting.pop_front();
      }
    });
  }

  static std::string digestOf(const PictureBytes& bytes) { return crypto::md5Hex(bytes.view()); }

  // The disk copy of `op`'s URL, when there is one no longer than a download may be (a longer
  // one, which no download wrote, is removed unread), nor than its picture's header allows (one
  // kept by a build that took such bodies whole is removed).
  std::optional<PictureBytes> readDiskCopy(const Operation& op) const {
    const size_t limit = size_t(std::max<int64_t>(0, config.maxBodyBytes));
    Error error;
    if (auto bytes = FileManager::readBoundedFile(pathFor(op.url), limit, &error)) {
      PictureBytes copy(std::move(*bytes));
      const std::optional<int64_t> bound = pictureBodyBound(copy.view());
      if (!bound || *bound <= 0 || int64_t(copy.size()) <= *bound) {
        // A copy kept whole by an earlier build is kept again without what follows its picture.
        if (copy.trimToPicture() &&
            !FileManager::writeFileAtomically(pathFor(op.url), copy.view(), 0600, &error))
          log(LogLevel::Warn, "remote images: cannot keep %s on disk: %s", op.url.c_str(),
              error.message.c_str());
        return copy;
      }
      log(LogLevel::Warn, "remote images: the disk copy of %s is far longer than its picture: removed",
          op.url.c_str());
      removeDiskCopy(op.url);
      return std::nullopt;
    }
    if (error.code != EFBIG) return std::nullopt;  // none there, or none that can be read
    log(LogLevel::Warn, "remote images: the disk copy of %s is longer than a download may be: removed",
        op.url.c_str());
    removeDiskCopy(op.url);
    return std::nullopt;
  }

  void removeDiskCopy(const std::string& url) const {
    FileManager::removeItem(pathFor(url));
    FileManager::removeItem(validatorsPathFor(url));
  }

  // Disk first (unless memory only); a file that is no picture is removed and the URL
  // downloaded again. A copy found while refreshing goes to the waiters before the server is
  // asked.
  void readDisk(const std::shared_ptr<Operation>& op) {
    if (isAbandoned(*op)) return;
    if (op->memoryOnly()) {
      download(op, std::nullopt);
      return;
    }
    if (auto bytes = readDiskCopy(*op)) {
      decodeThen(op, std::move(*bytes),
                 [self = shared_from_this(), op](const PictureBytes& bytes, Decoded decoded) {
                   self->readDiskDecoded(op, bytes, std::move(decoded));
                 });
      return;
    }
    download(op, std::nullopt);
  }

  // A disk copy that is no picture (or one of too many pixels) is removed and the URL
  // downloaded again. A decoding stopped by the end of the workers removes and starts nothing.
  void readDiskDecoded(const std::shared_ptr<Operation>& op, const PictureBytes& bytes,
                       Decoded decoded) {
    if (decoded.outcome == DecodeOutcome::Stopped) {
      finish(op, std::move(decoded), ImageCacheType::None);
      return;
    }
    if (decoded.picture.images.empty()) {
      removeDiskCopy(op->url);
      download(op, std::nullopt);
      return;
    }
    std::string digest = digestOf(bytes);
    keep(op->url, decoded.picture, digest);
    if (!op->refreshes()) {
      finish(op, std::move(decoded), ImageCacheType::Disk);
      return;
    }
    {
      std::lock_guard lock(mutex);
      failed.erase(op->url);
      op->cached = decoded.picture;
      op->cachedType = ImageCacheType::Disk;
      op->cachedDigest = std::move(digest);
      deliverCachedLocked(op->waiters, std::move(decoded.picture), ImageCacheType::Disk, op->url);
    }
    download(op, readValidators(op->url));
  }

  // A refresh that started from the memory part: the validators are those of the disk copy,
  // when there is one.
  void revalidate(const std::shared_ptr<Operation>& op) {
    if (isAbandoned(*op)) return;
    std::optional<Validators> validators;
    if (!op->memoryOnly() && FileManager::fileExists(pathFor(op->url)))
      validators = readValidators(op->url);
    download(op, std::move(validators));
  }

  void download(const std::shared_ptr<Operation>& op, std::optional<Validators> validators) {
    net::HttpRequest request;
    request.url = op->url;
    request.headers = {{"Accept", "image/*"}};
    const bool conditional = validators.has_value();
    if (conditional) {
      if (!validators->etag.empty())
        request.headers.emplace_back("If-None-Match", validators->etag);
      if (!validators->lastModified.empty())
        request.headers.emplace_back("If-Modified-Since", validators->lastModified);
    }
    request.timeout = config.timeout;
    request.maxBodyBytes = config.maxBodyBytes;
    // A body far longer than its picture's header allows (a PNG of one pixel followed by
    // megabytes) stops as soon as that shows, and is neither hashed nor kept.
    request.maxBodyBytesFromHead = [](std::string_view head) { return pictureBodyBound(head); };
    // Nor is what follows a picture's end (a JPEG followed by megabytes) read.
    request.bodyEndFromHead = [](std::string_view head) { return pictureEnd(head); };
    uint64_t id = net::HttpClient::shared().send(
        std::move(request), [self = shared_from_this(), op, conditional](
                                net::HttpResponse response, std::optional<Error> error) {
          {
            std::lock_guard lock(self->mutex);
            op->answered = true;
          }
          if (error && conditional && response.status == 304) {
            self->finishWithCachedCopy(op);  // the copy is current
          } else if (error && self->showedCachedCopies(*op)) {
            // The copy stays; the waiters have it already.
            log(LogLevel::Info, "remote images: cannot revalidate %s: %s", op->url.c_str(),
                error->message.c_str());
            self->finishWithCachedCopy(op);
          } else if (error) {
            self->finish(op, Picture{}, std::move(error), ImageCacheType::None);
          } else {
            dispatchGlobal([self, op, response = std::move(response)]() mutable {
              self->decodeDownload(op, std::move(response));
            });
          }
        });
    bool abandoned;
    {
      std::lock_guard lock(mutex);
      op->request = id;
      abandoned = op->abandoned;
    }
    if (abandoned) net::HttpClient::shared().cancel(id);
  }

  void decodeDownload(const std::shared_ptr<Operation>& op, net::HttpResponse response) {
    // The body is moved, not copied: a picture of 20 MB is held once.
    PictureBytes bytes(response.body ? std::move(*response.body) : std::string());
    response.body.reset();
    // Bytes past the picture's end (a JPEG followed by megabytes) are neither hashed, decoded
    // nor kept.
    bytes.trimToPicture();
    const Validators validators{response.header("ETag").value_or(""),
                                response.header("Last-Modified").value_or("")};
    std::string digest = digestOf(bytes);
    if (showedCachedCopies(*op) && digest == op->cachedDigest) {
      // The same bytes again (a server without validators): keep its new validators, if any.
      if (!op->memoryOnly()) writeDisk(op->url, bytes, validators);
      finishWithCachedCopy(op);
      return;
    }
    decodeThen(op, std::move(bytes),
               [self = shared_from_this(), op, validators, digest = std::move(digest)](
                   const PictureBytes& bytes, Decoded decoded) {
                 self->downloadDecoded(op, bytes, validators, digest, std::move(decoded));
               });
  }

  void downloadDecoded(const std::shared_ptr<Operation>& op, const PictureBytes& bytes,
                       const Validators& validators, const std::string& digest, Decoded decoded) {
    if (decoded.outcome == DecodeOutcome::Stopped) {
      finish(op, std::move(decoded), ImageCacheType::None);
      return;
    }
    if (!decoded.picture.images.empty()) {
      if (!op->memoryOnly()) writeDisk(op->url, bytes, validators);
      keep(op->url, decoded.picture, digest);
    } else if (showedCachedCopies(*op)) {
      log(LogLevel::Info, "remote images: the new body of %s is no image", op->url.c_str());
      finishWithCachedCopy(op);
      return;
    }
    finish(op, std::move(decoded), ImageCacheType::None);
  }

  // The last waiter left: the download stops once Config::abandonAfter has passed with nobody
  // waiting, unless its reply has arrived by then. Called with the mutex held; answers the
  // request to cancel now.
  uint64_t orphanLocked(const std::shared_ptr<Operation>& op) {
    if (op->answered) return 0;  // decoding and keeping it costs less than fetching it again
    if (config.abandonAfter > 0) {
      const uint64_t mark = ++op->orphaned;
      dispatchAfter(config.abandonAfter, [self = shared_from_this(), op, mark] {
        uint64_t request = 0;
        {
          std::lock_guard lock(self->mutex);
          if (op->orphaned != mark || !op->waiters.empty() || op->answered || op->abandoned)
            return;
          request = self->abandonLocked(*op);
        }
        if (request) net::HttpClient::shared().cancel(request);
      });
      return 0;
    }
    return abandonLocked(*op);
  }

  uint64_t abandonLocked(Operation& op) {
    op.abandoned = true;
    if (auto it = operations.find(op.key); it != operations.end() && it->second.get() == &op)
      operations.erase(it);
    return op.request;
  }

  // Forgets every load and stops every download (a reset).
  void close() {
    std::vector<uint64_t> requests;
    {
      std::lock_guard lock(mutex);
      for (auto& [key, op] : operations) {
        op->abandoned = true;
        op->waiters.clear();
        if (op->request) requests.push_back(op->request);
      }
      operations.clear();
      loads.clear();
      memory.clear();
      uses.clear();
      memoryCost = 0;
      failed.clear();
    }
    for (uint64_t id : requests) net::HttpClient::shared().cancel(id);
  }
};

RemoteImageLoader::RemoteImageLoader(Config config)
    : impl_(std::make_shared<Impl>(std::move(config))) {}

RemoteImageLoader& RemoteImageLoader::shared() {
  // Never destroyed: image views let go of their loads while the process ends.
  static auto* loader = new RemoteImageLoader(Config());
  return *loader;
}

std::shared_ptr<RemoteImageLoader::Impl> RemoteImageLoader::current() const {
  std::lock_guard lock(mutex_);
  return impl_;
}

void RemoteImageLoader::resetForTesting(Config config) {
  auto fresh = std::make_shared<Impl>(std::move(config));
  std::shared_ptr<Impl> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(impl_, std::move(fresh));
  }
  old->close();
}

RemoteImageLoader::LoadId RemoteImageLoader::loadImage(const std::string& url,
                                                       RemoteImageCompletion completion) {
  return loadImage(url, ImageLoadOption::None, std::move(completion));
}

RemoteImageLoader::LoadId RemoteImageLoader::loadImage(const std::string& url,
                                                       ImageLoadOptions options,
                                                       RemoteImageCompletion completion) {
  return loadImage(url, options, ImageTargetSize(), std::move(completion));
}

RemoteImageLoader::LoadId RemoteImageLoader::loadImage(const std::string& url,
                                                       ImageLoadOptions options,
                                                       ImageTargetSize target,
                                                       RemoteImageCompletion completion) {
  auto impl = current();
  const bool web = isWebURL(url);
  const bool refresh = options.contains(ImageLoadOption::RefreshCached);
  const LoadId id = nextLoadId++;
  const std::string key = Impl::operationKey(url, options);
  std::shared_ptr<const Image> hit;
  std::string hitDigest;
  Size hitFull;
  std::optional<Error> failure;
  std::shared_ptr<Impl::Operation> op;
  bool fromMemory = false;
  {
    std::lock_guard lock(impl->mutex);
    impl->loads.emplace(id, Impl::Load{key, std::move(completion), target, options});
    if (!web) {
      failure = Error{net::kNetErrorDomain,
                      net::kNetUnsupportedURL,
                      "Only http and https images are loaded",
                      {}};
    } else if ((hit = impl->lookUpLocked(url, &target, &hitDigest, &hitFull)) && !refresh) {
    } else if (auto known = impl->failed.find(url);
               !hit && known != impl->failed.end() &&
               !options.contains(ImageLoadOption::RetryFailed)) {
      failure = known->second;
    } else if (auto it = impl->operations.find(key); it != impl->operations.end()) {
      // Joins the load already on its way; when refreshing, with the copy it has shown.
      auto& running = *it->second;
      running.waiters.push_back(id);
      // A load that has no copy decoded for it is not shown one: it gets a picture at its own
      // size.
      if (hit) {
        if (!running.cached.images.empty() && running.cachedDigest == hitDigest)
          running.cached.images.push_back({hit, {}});  // confirmed with the others
        impl->deliverCachedLocked({id}, {{{hit, {}}}, hitFull}, ImageCacheType::Memory, url);
      } else if (!running.cached.images.empty()) {
        impl->deliverCachedLocked({id}, running.cached, running.cachedType, url);
      }
      return id;
    } else {
      op = std::make_shared<Impl::Operation>(key, url, options);
      op->waiters.push_back(id);
      impl->operations.emplace(key, op);
      if (hit) {
        // Shown now; the server is asked next.
        op->cached = {{{hit, {}}}, hitFull};
        op->cachedType = ImageCacheType::Memory;
        op->cachedDigest = hitDigest;
        impl->deliverCachedLocked({id}, op->cached, ImageCacheType::Memory, url);
        fromMemory = true;
      }
    }
  }
  if (failure) {
    impl->deliver({id}, {}, std::move(failure), ImageCacheType::None, url);
  } else if (!op) {
    impl->deliver({id}, {{{std::move(hit), {}}}, hitFull}, std::nullopt, ImageCacheType::Memory,
                  url);
  } else if (fromMemory) {
    dispatchGlobal([impl, op] { impl->revalidate(op); });
  } else {
    impl->start(op);
  }
  return id;
}

void RemoteImageLoader::cancel(LoadId id) {
  auto impl = current();
  uint64_t request = 0;
  {
    std::lock_guard lock(impl->mutex);
    auto load = impl->loads.find(id);
    if (load == impl->loads.end()) return;
    const std::string key = std::move(load->second.key);
    const ImageTargetSize target = load->second.target;
    impl->loads.erase(load);
    auto it = impl->operations.find(key);
    if (it == impl->operations.end()) return;
    auto& op = *it->second;
    auto waiter = std::find(op.waiters.begin(), op.waiters.end(), id);
    if (waiter == op.waiters.end()) return;
    op.waiters.erase(waiter);
    if (!op.waiters.empty()) return;
    op.idleTarget = target;
    request = impl->orphanLocked(it->second);
  }
  if (request) net::HttpClient::shared().cancel(request);
}

void RemoteImageLoader::setTargetSize(LoadId id, ImageTargetSize target) {
  auto impl = current();
  std::lock_guard lock(impl->mutex);
  if (auto it = impl->loads.find(id); it != impl->loads.end()) it->second.target = target;
}

std::shared_ptr<const Image> RemoteImageLoader::imageFromMemory(const std::string& url) const {
  auto impl = current();
  std::lock_guard lock(impl->mutex);
  return impl->lookUpLocked(url, nullptr);
}

std::shared_ptr<const Image> RemoteImageLoader::imageFromMemory(const std::string& url,
                                                                ImageTargetSize target) const {
  auto impl = current();
  std::lock_guard lock(impl->mutex);
  return impl->lookUpLocked(url, &target);
}

void RemoteImageLoader::clearMemory() {
  auto impl = current();
  std::lock_guard lock(impl->mutex);
  impl->memory.clear();
  impl->uses.clear();
  impl->memoryCost = 0;
}

void RemoteImageLoader::clearDisk(std::function<void()> completion) {
  clearDiskReporting([completion = std::move(completion)](const FileManager::Removal&) {
    if (completion) completion();
  });
}

void RemoteImageLoader::clearDiskReporting(std::function<void(const FileManager::Removal&)> completion) {
  dispatchGlobal([impl = current(), completion = std::move(completion)]() mutable {
    FileManager::Removal removal;
    if (FileManager::fileExists(impl->folder)) {
      removal = FileManager::removeTree(impl->folder);
      // What a quit left goes at the next launch.
      if (removal.stopped) AppHome::setAsideForRemoval(impl->folder);
      if (!removal.complete())
        log(LogLevel::Warn, "remote images: cannot clear %s: %llu left, the first %s", impl->folder.c_str(),
            static_cast<unsigned long long>(removal.kept), removal.firstKept.c_str());
    }
    if (completion) dispatchMain([completion = std::move(completion), removal] { completion(removal); });
  });
}

size_t RemoteImageLoader::pendingCount() const {
  auto impl = current();
  std::lock_guard lock(impl->mutex);
  return size_t(std::count_if(impl->operations.begin(), impl->operations.end(),
                              [](const auto& entry) { return !entry.second->waiters.empty(); }));
}

uint64_t RemoteImageLoader::diskSize() const {
  return FileManager::recursiveSize(current()->folder);
}

std::string RemoteImageLoader::diskPath(const std::string& url) const {
  return current()->pathFor(url);
}

}  // namespace kit
