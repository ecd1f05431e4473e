#include "kit/services/RemoteImageLoader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <list>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/core/AppFolders.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/crypto/Md5.h"
#include "kit/net/HttpClient.h"
#include "kit/render/Image.h"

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

struct Decoded {
  std::shared_ptr<const Image> image;
  std::optional<Error> error;
};

}  // namespace

struct RemoteImageLoader::Impl : std::enable_shared_from_this<Impl> {
  // One URL on its way from disk or network; every load of that URL waits on it.
  struct Operation {
    explicit Operation(std::string u) : url(std::move(u)) {}
    std::string url;
    std::vector<LoadId> waiters;
    uint64_t request = 0;    // the HTTP request, once sent
    bool abandoned = false;  // nobody waits any more
  };
  struct Load {
    std::string url;
    RemoteImageCompletion completion;
  };
  struct Entry {
    std::shared_ptr<const Image> image;
    size_t cost = 0;
    std::list<std::string>::iterator use;
  };

  explicit Impl(Config c)
      : config(std::move(c)), folder(AppFolders::caches() + "/" + config.folderName) {}

  const Config config;
  const std::string folder;

  mutable std::mutex mutex;
  mutable std::list<std::string> uses;  // memory keys, most recently used first
  std::unordered_map<std::string, Entry> memory;
  size_t memoryCost = 0;
  std::unordered_map<std::string, std::shared_ptr<Operation>> operations;
  std::unordered_map<LoadId, Load> loads;

  std::string pathFor(const std::string& url) const { return folder + "/" + crypto::md5Hex(url); }

  // --- memory part (callers hold the mutex) ---
  std::shared_ptr<const Image> lookUpLocked(const std::string& url) const {
    auto it = memory.find(url);
    if (it == memory.end()) return nullptr;
    uses.splice(uses.begin(), uses, it->second.use);
    return it->second.image;
  }

  void store(const std::string& url, const std::shared_ptr<const Image>& image) {
    size_t cost = size_t(image->pixelWidth()) * size_t(image->pixelHeight()) * 4;
    if (cost > config.memoryCostLimit) return;
    std::lock_guard lock(mutex);
    if (auto it = memory.find(url); it != memory.end()) {
      memoryCost -= it->second.cost;
      uses.erase(it->second.use);
      memory.erase(it);
    }
    uses.push_front(url);
    memory.emplace(url, Entry{image, cost, uses.begin()});
    memoryCost += cost;
    while (memoryCost > config.memoryCostLimit && !uses.empty()) {
      auto last = memory.find(uses.back());
      memoryCost -= last->second.cost;
      memory.erase(last);
      uses.pop_back();
    }
  }

  // --- delivery ---
  // Hands the result to each load that is still wanted, on the main queue.
  void deliver(std::vector<LoadId> ids, std::shared_ptr<const Image> image,
               std::optional<Error> error, ImageCacheType type, std::string url) {
    if (ids.empty()) return;
    dispatchMain([self = shared_from_this(), ids = std::move(ids), image = std::move(image),
                  error = std::move(error), type, url = std::move(url)] {
      for (LoadId id : ids) {
        RemoteImageCompletion completion;
        {
          std::lock_guard lock(self->mutex);
          auto it = self->loads.find(id);
          if (it == self->loads.end()) continue;  // cancelled on the way
          completion = std::move(it->second.completion);
          self->loads.erase(it);
        }
        if (completion) completion(image, error, type, url);
      }
    });
  }

  void finish(const std::shared_ptr<Operation>& op, std::shared_ptr<const Image> image,
              std::optional<Error> error, ImageCacheType type) {
    std::vector<LoadId> ids;
    {
      std::lock_guard lock(mutex);
      if (auto it = operations.find(op->url); it != operations.end() && it->second == op)
        operations.erase(it);
      ids = std::move(op->waiters);
      op->waiters.clear();
    }
    deliver(std::move(ids), std::move(image), std::move(error), type, op->url);
  }

  bool isAbandoned(const Operation& op) const {
    std::lock_guard lock(mutex);
    return op.abandoned;
  }

  // --- workers ---
  Decoded decode(const std::vector<uint8_t>& bytes) const {
    auto size = Image::pixelSizeOfData(bytes);
    if (!size) return {nullptr, imageError(kRemoteImageNotAnImage, "The data is not an image")};
    if (size->width * size->height > double(config.maxPixels))
      return {nullptr, imageError(kRemoteImageTooLarge, "The image has too many pixels")};
    if (config.willDecode) config.willDecode();
    std::shared_ptr<const Image> image = Image::fromData(bytes);
    if (!image) return {nullptr, imageError(kRemoteImageNotAnImage, "The image cannot be decoded")};
    return {std::move(image), std::nullopt};
  }

  // Disk first; a file that no longer decodes is removed and the URL downloaded again.
  void readDisk(const std::shared_ptr<Operation>& op) {
    if (isAbandoned(*op)) return;
    const std::string path = pathFor(op->url);
    if (auto bytes = FileManager::readFile(path)) {
      Decoded decoded = decode(*bytes);
      if (decoded.image) {
        store(op->url, decoded.image);
        finish(op, std::move(decoded.image), std::nullopt, ImageCacheType::Disk);
        return;
      }
      FileManager::removeItem(path);
    }
    download(op);
  }

  void download(const std::shared_ptr<Operation>& op) {
    net::HttpRequest request;
    request.url = op->url;
    request.headers = {{"Accept", "image/*"}};
    request.timeout = config.timeout;
    request.maxBodyBytes = config.maxBodyBytes;
    uint64_t id = net::HttpClient::shared().send(
        std::move(request),
        [self = shared_from_this(), op](net::HttpResponse response, std::optional<Error> error) {
          if (error) {
            self->finish(op, nullptr, std::move(error), ImageCacheType::None);
            return;
          }
          std::string body = response.body ? std::move(*response.body) : std::string();
          dispatchGlobal([self, op, body = std::move(body)] { self->decodeDownload(op, body); });
        });
    bool abandoned;
    {
      std::lock_guard lock(mutex);
      op->request = id;
      abandoned = op->abandoned;
    }
    if (abandoned) net::HttpClient::shared().cancel(id);
  }

  void decodeDownload(const std::shared_ptr<Operation>& op, const std::string& body) {
    std::vector<uint8_t> bytes(body.begin(), body.end());
    Decoded decoded = decode(bytes);
    if (decoded.image) {
      Error error;
      if (!FileManager::createDirectory(folder, true, &error) ||
          !FileManager::writeFileAtomically(pathFor(op->url), bytes, 0600, &error))
        log(LogLevel::Warn, "remote images: cannot keep %s on disk: %s", op->url.c_str(),
            error.message.c_str());
      store(op->url, decoded.image);
    }
    finish(op, std::move(decoded.image), std::move(decoded.error), ImageCacheType::None);
  }

  // Forgets every load and stops every download (a reset).
  void close() {
    std::vector<uint64_t> requests;
    {
      std::lock_guard lock(mutex);
      for (auto& [url, op] : operations) {
        op->abandoned = true;
        op->waiters.clear();
        if (op->request) requests.push_back(op->request);
      }
      operations.clear();
      loads.clear();
      memory.clear();
      uses.clear();
      memoryCost = 0;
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
  auto impl = current();
  const bool web = isWebURL(url);
  const LoadId id = nextLoadId++;
  std::shared_ptr<const Image> hit;
  std::shared_ptr<Impl::Operation> op;
  {
    std::lock_guard lock(impl->mutex);
    impl->loads.emplace(id, Impl::Load{url, std::move(completion)});
    if (!web) {
      // Refused below, without a request.
    } else if ((hit = impl->lookUpLocked(url))) {
    } else if (auto it = impl->operations.find(url); it != impl->operations.end()) {
      it->second->waiters.push_back(id);  // shares the download already on its way
      return id;
    } else {
      op = std::make_shared<Impl::Operation>(url);
      op->waiters.push_back(id);
      impl->operations.emplace(url, op);
    }
  }
  if (!web) {
    impl->deliver({id}, nullptr,
                  Error{net::kNetErrorDomain,
                        net::kNetUnsupportedURL,
                        "Only http and https images are loaded",
                        {}},
                  ImageCacheType::None, url);
  } else if (hit) {
    impl->deliver({id}, std::move(hit), std::nullopt, ImageCacheType::Memory, url);
  } else {
    dispatchGlobal([impl, op] { impl->readDisk(op); });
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
    const std::string url = std::move(load->second.url);
    impl->loads.erase(load);
    auto it = impl->operations.find(url);
    if (it == impl->operations.end()) return;
    auto& op = *it->second;
    auto waiter = std::find(op.waiters.begin(), op.waiters.end(), id);
    if (waiter == op.waiters.end()) return;
    op.waiters.erase(waiter);
    if (!op.waiters.empty()) return;
    op.abandoned = true;
    request = op.request;
    impl->operations.erase(it);
  }
  if (request) net::HttpClient::shared().cancel(request);
}

std::shared_ptr<const Image> RemoteImageLoader::imageFromMemory(const std::string& url) const {
  auto impl = current();
  std::lock_guard lock(impl->mutex);
  return impl->lookUpLocked(url);
}

void RemoteImageLoader::clearMemory() {
  auto impl = current();
  std::lock_guard lock(impl->mutex);
  impl->memory.clear();
  impl->uses.clear();
  impl->memoryCost = 0;
}

void RemoteImageLoader::clearDisk(std::function<void()> completion) {
  dispatchGlobal([impl = current(), completion = std::move(completion)]() mutable {
    if (FileManager::fileExists(impl->folder)) {
      Error error;
      if (!FileManager::removeItem(impl->folder, &error))
        log(LogLevel::Warn, "remote images: cannot clear %s: %s", impl->folder.c_str(),
            error.message.c_str());
    }
    if (completion) dispatchMain(std::move(completion));
  });
}

uint64_t RemoteImageLoader::diskSize() const {
  return FileManager::recursiveSize(current()->folder);
}

std::string RemoteImageLoader::diskPath(const std::string& url) const {
  return current()->pathFor(url);
}

}  // namespace kit
