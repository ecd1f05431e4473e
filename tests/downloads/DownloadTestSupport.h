#pragma once

// What the download tests share: a fresh app home per test with the network forced to Wi-Fi,
// the shared downloader torn down after each test, a recorder of a task's callbacks, running a
// task's body on a thread of its own as the queue would, and byte-range replies for the
// scripted server.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/transport/BDWNetworkReachability.h"
#include "downloads/BDWDownloadFileTools.h"
#include "downloads/BDWDownloadOperation.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/AppFolders.h"
#include "kit/core/RunLoop.h"
#include "kit/net/Reachability.h"
#include "kit/testing/ActingAsAUser.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/ScriptedHttpServer.h"
#include "kit/testing/TempDir.h"

namespace downloads_test {

using kit::testing::RecordedRequest;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;
using Task = BDWDownloadOperation::Ptr;

inline std::string someBytes(size_t size, unsigned seed = 5) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = char(random() & 0xFF);
  return bytes;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// While it lives, no file of this process may grow past `bytes`: the write that would reach
// the limit is cut short (EFBIG), as on a disk that takes no more.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = nullptr;
};

inline uint64_t fileSizeOf(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

inline std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

// A file reply as a server that honours (or ignores) a single "bytes=a-" range gives it.
inline ScriptedReply fileReply(const std::string& bytes, const RecordedRequest& request,
                               bool acceptRanges = true) {
  ScriptedReply reply;
  reply.contentType = "application/octet-stream";
  auto range = request.header("Range");
  if (!acceptRanges || !range || range->rfind("bytes=", 0) != 0) {
    reply.body = bytes;
    return reply;
  }
  size_t first = std::stoull(range->substr(6));
  if (first >= bytes.size()) {
    reply.status = 416;
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(bytes.size()));
    return reply;
  }
  reply.status = 206;
  reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                  std::to_string(bytes.size() - 1) + "/" +
                                                  std::to_string(bytes.size()));
  reply.body = bytes.substr(first);
  return reply;
}

// How a test server tells the versions of a file apart: a strong ETag (with a Last-Modified
// date, as servers send both), a Last-Modified date only, or nothing at all.
enum class Versioning { StrongETag, LastModifiedOnly, None };

// One version of a served file.
struct VersionedFile {
  std::string bytes;
  std::string tag;   // the ETag's opaque part
  std::string date;  // the Last-Modified value
};

// The reply of a server that honours a single "bytes=a-" range and evaluates If-Range as
// servers do: a tag or date that is not the current version's gets the whole file (200).
inline ScriptedReply versionedReply(const VersionedFile& file, Versioning versioning,
                                    const RecordedRequest& request) {
  std::string eTag = "\"" + file.tag + "\"";
  auto ifRange = request.header("If-Range");
  bool current = !ifRange || (versioning == Versioning::StrongETag && *ifRange == eTag) ||
                 (versioning != Versioning::None && *ifRange == file.date);
  ScriptedReply reply = fileReply(file.bytes, request, current);
  if (versioning == Versioning::StrongETag) reply.headers.emplace_back("ETag", eTag);
  if (versioning != Versioning::None) reply.headers.emplace_back("Last-Modified", file.date);
  return reply;
}

// Every callback of one task, in order.
struct Recorder {
  struct Completion {
    std::optional<std::string> url;
    std::optional<kit::Error> error;
    bool onMainThread = false;
  };
  std::vector<Completion> completions;
  std::vector<double> progress;

  int64_t lastCode() const {
    return completions.empty() || !completions.back().error ? 0 : completions.back().error->code;
  }

  BDWDownloadOperation::CompletionBlock completionBlock() {
    return [this](const Task&, const std::optional<std::string>& url,
                  const std::optional<kit::Error>& error) {
      completions.push_back({url, error, kit::isMainThread()});
    };
  }
  BDWDownloadOperation::ProgressBlock progressBlock() {
    return [this](const Task&, double fraction) { progress.push_back(fraction); };
  }
};

// The task as a later run finds it: through its archive form and a resume.
inline Task restartedCopy(const Task& task, Recorder& recorder) {
  kit::Coder coder(task->className());
  task->encode(coder);
  auto restored = BDWDownloadOperation::initWithCoder(coder);
  EXPECT_TRUE(restored);
  if (!restored) return nullptr;
  Task fresh = restored->resume();
  fresh->setCompletionBlock(recorder.completionBlock());
  return fresh;
}

struct VersionCase {
  const char* name;
  Versioning versioning;
  bool changed;  // the source is replaced between the runs
};

inline const VersionCase kVersionCases[] = {
    {"strong ETag, unchanged", Versioning::StrongETag, false},
    {"strong ETag, changed", Versioning::StrongETag, true},
    {"Last-Modified only, unchanged", Versioning::LastModifiedOnly, false},
    {"Last-Modified only, changed", Versioning::LastModifiedOnly, true},
    {"no validator, unchanged", Versioning::None, false},
    // Without tag or date only the length tells versions apart.
    {"no validator, changed length", Versioning::None, true},
};

// While it lives, the downloads' root is a folder the user may not write in, and the calling
// thread acts as a user (root's power over files taken from it): no task folder can be made
// there, nor anything in its place set aside.
class UnwritableRoot {
 public:
  UnwritableRoot() { std::filesystem::permissions(root_, std::filesystem::perms(0555)); }
  ~UnwritableRoot() { std::filesystem::permissions(root_, std::filesystem::perms(0700)); }
  UnwritableRoot(const UnwritableRoot&) = delete;
  UnwritableRoot& operator=(const UnwritableRoot&) = delete;
  bool ok() const { return user_.ok(); }

 private:
  const std::string root_ = BDWDownloadFileTools::saveFilePath();
  const kit::testing::ActingAsAUser user_;
};

// Runs the queue's part: the task's body on a thread of its own, then the main queue until
// what it posted has run.
inline void runBody(const Task& task) {
  std::thread body([task] { task->start(); });
  body.join();
  EXPECT_TRUE(kit::testing::mainQueueBarrier());
}

// Turns the main run loop until `done` holds (real seconds at most).
inline bool spinUntil(const std::function<bool()>& done, double timeout = 10) {
  return kit::RunLoop::main().runUntil(done, timeout);
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::AppFolders::setHome(home.path());
    kit::net::Reachability::setOverride(kit::net::NetworkStatus::ReachableViaWiFi);
    // Tasks hear the shared monitor's reports (the downloader starts it in the app).
    BDWNetworkReachability::shareReachability()->startNotifier();
    kit::testing::mainQueueBarrier();  // the override's report
    BDWDownloadFileTools::setLocalServerPort(BDWDownloadFileTools::kLocalServerPort);
  }
  void TearDown() override {
    VAZOdurovurez::resetShareDownloader();
    kit::testing::mainQueueBarrier();
    kit::net::Reachability::setOverride(std::nullopt);
    kit::AppFolders::setHome("");
  }

  std::string root() const { return BDWDownloadFileTools::saveFilePath(); }

  kit::testing::TempDir home{"vrv-downloads"};
};

}  // namespace downloads_test
