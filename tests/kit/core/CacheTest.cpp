#include "kit/core/Cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"

namespace {

using kit::Cache;
using kit::RunLoop;

constexpr const char* kReplyClass = "CacheTestReply";

struct Reply : kit::Codable {
  Reply() = default;
  Reply(int64_t s, std::string t) : status(s), text(std::move(t)) {}
  int64_t status = 0;
  std::string text;
  void encode(kit::Coder& c) const override {
    c.encodeInt("status", status);
    c.encodeString("text", text);
  }
  static std::shared_ptr<Reply> initWithCoder(const kit::Coder& c) {
    return std::make_shared<Reply>(c.decodeInt("status"), c.decodeString("text").value_or(""));
  }
};

std::shared_ptr<const Reply> reply(int64_t status, std::string text) {
  return std::make_shared<Reply>(status, std::move(text));
}

// A manual clock, a temporary home and caches shaped like the response cache.
class CacheTest : public kit_test::ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    ASSERT_FALSE(home_.path().empty());
    kit::AppFolders::setHome(home_.path());
    Cache::registerClass<Reply>(kReplyClass);
  }

  static Cache::Config config(double memoryAge = 60, double diskAge = 300) {
    return Cache::Config{"test.cache", memoryAge, 10, diskAge, 10, {}};
  }
  std::unique_ptr<Cache> make(Cache::Config c = config()) {
    return std::make_unique<Cache>(std::move(c));
  }

  // Waits until the cache's queue has run everything handed to it so far (trims included).
  static void settle(Cache& cache) {
    std::atomic<bool> done{false};
    cache.containsObjectForKey("-", [&](const std::string&, bool) {
      done = true;
      kit::dispatchMain([] {});  // wakes the main loop at once
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }));
  }
  // Moves the clock in steps of `step` seconds, letting the trim timers fire and finish.
  void advanceBy(Cache& cache, double seconds, double step = 5) {
    for (double moved = 0; moved < seconds - 1e-9; moved += step) {
      advance(step);
      settle(cache);
    }
  }

  std::string textOf(Cache& cache, const std::string& key) {
    auto object = cache.objectForKey<Reply>(key);
    return object ? object->text : "<miss>";
  }

  kit_test::TempDir home_;
};

TEST_F(CacheTest, MemoryHitHandsBackTheStoredObjectAndDiskKeepsACopy) {
  auto cache = make();
  EXPECT_EQ(cache->folder(), kit::AppFolders::caches() + "/test.cache");
  auto stored = reply(1, "catalogue page");
  cache->setObject("k1", stored, kReplyClass);

  EXPECT_EQ(cache->objectForKey("k1").get(), stored.get());  // no decoding on a memory hit
  EXPECT_EQ(cache->objectForKey<Reply>("k1"), stored);
  EXPECT_TRUE(cache->containsObjectForKey("k1"));
  EXPECT_EQ(cache->memoryTotalCount(), 1u);
  EXPECT_EQ(cache->diskTotalCount(), 1u);
  EXPECT_GT(cache->diskTotalCost(), 0u);
  EXPECT_EQ(cache->diskTotalCost(), kit::FileManager::recursiveSize(cache->folder()));

  EXPECT_EQ(cache->objectForKey("other"), nullptr);
  EXPECT_FALSE(cache->containsObjectForKey("other"));
  cache->setObject("", stored, kReplyClass);  // an empty key is ignored
  EXPECT_EQ(cache->memoryTotalCount(), 1u);
  EXPECT_EQ(cache->objectForKey(""), nullptr);
}

TEST_F(CacheTest, ReplacingRemovingAndNullObjects) {
  auto cache = make();
  cache->setObject("k", reply(1, "first"), kReplyClass);
  cache->setObject("k", reply(1, "second"), kReplyClass);
  EXPECT_EQ(cache->diskTotalCount(), 1u);
  EXPECT_EQ(textOf(*cache, "k"), "second");
  EXPECT_EQ(textOf(*make(), "k"), "second");  // the file holds the second one too

  cache->setObject("k", nullptr, kReplyClass);  // a null object removes the key
  EXPECT_FALSE(cache->containsObjectForKey("k"));
  EXPECT_EQ(cache->diskTotalCount(), 0u);

  cache->setObject("a", reply(1, "a"), kReplyClass);
  cache->setObject("b", reply(1, "b"), kReplyClass);
  cache->removeObjectForKey("a");
  cache->removeObjectForKey("never stored");
  EXPECT_EQ(cache->objectForKey("a"), nullptr);
  EXPECT_EQ(textOf(*make(), "a"), "<miss>");
  EXPECT_EQ(textOf(*cache, "b"), "b");

  cache->removeAllObjects();
  EXPECT_EQ(cache->memoryTotalCount(), 0u);
  EXPECT_EQ(cache->diskTotalCount(), 0u);
  EXPECT_EQ(cache->diskTotalCost(), 0u);
  cache->setObject("c", reply(1, "c"), kReplyClass);  // the folder is still usable
  EXPECT_EQ(textOf(*make(), "c"), "c");
}

// Every kind of key must reach its own file and come back from it after a restart.
TEST_F(CacheTest, KeysOfEveryShapeRoundTripThroughDisk) {
  const std::vector<std::string> keys = {
      "0cc175b9c0f1b6a831c399e269772661",  // the response cache's MD5 keys
      "1排行榜全部",                       // scroll-offset keys hold any text
      "a/b/../c",
      ".hidden",
      ".",
      "..",
      "%41",
      "A",
      "with space",
      std::string(300, 'x'),
      std::string(300, 'x') + "y",
      std::string(200, '/'),
      std::string(61, 'z') + std::string(100, '/'),  // shortened next to an escape
  };
  {
    auto cache = make();
    for (size_t i = 0; i < keys.size(); ++i)
      cache->setObject(keys[i], reply(int64_t(i), keys[i]), kReplyClass);
    EXPECT_EQ(cache->diskTotalCount(), keys.size());
    for (auto& name : kit::FileManager::contentsOfDirectory(cache->folder()))
      EXPECT_LE(name.size(), 200u) << name;
  }
  auto restarted = make();
  EXPECT_EQ(restarted->memoryTotalCount(), 0u);
  for (size_t i = 0; i < keys.size(); ++i) {
    auto object = restarted->objectForKey<Reply>(keys[i]);
    ASSERT_NE(object, nullptr) << keys[i];
    EXPECT_EQ(object->status, int64_t(i));
    EXPECT_EQ(object->text, keys[i]);
  }
  EXPECT_EQ(restarted->memoryTotalCount(), keys.size());  // disk hits went back into memory
}

TEST_F(CacheTest, PlainValuesRoundTrip) {
  auto cache = make();
  cache->setValue("offset", kit::Value("{0, 480}"));
  cache->setValue("count", kit::Value(int64_t(7)));
  cache->setValue("list", kit::Value(kit::Value::Array{kit::Value(1), kit::Value("两")}));
  cache->setObject("record", reply(1, "r"), kReplyClass);

  auto restarted = make();
  EXPECT_EQ(restarted->valueForKey("offset"), kit::Value("{0, 480}"));
  EXPECT_EQ(restarted->valueForKey("count"), kit::Value(int64_t(7)));
  EXPECT_EQ(restarted->valueForKey("list"),
            kit::Value(kit::Value::Array{kit::Value(1), kit::Value("两")}));
  EXPECT_EQ(restarted->valueForKey("record"), std::nullopt);
  EXPECT_EQ(restarted->valueForKey("missing"), std::nullopt);

  restarted->setValue("offset", kit::Value());  // null removes
  EXPECT_FALSE(restarted->containsObjectForKey("offset"));
}

TEST_F(CacheTest, ReadsRestartTheMemoryAge) {
  auto cache = make();
  auto stored = reply(1, "page");
  cache->setObject("read", stored, kReplyClass);
  cache->setObject("unread", reply(1, "other"), kReplyClass);
  advanceBy(*cache, 50);
  EXPECT_EQ(cache->objectForKey("read"), stored);
  advanceBy(*cache, 50);
  EXPECT_EQ(cache->objectForKey("read"), stored) << "still the memory object at 100 s";
  EXPECT_EQ(cache->memoryTotalCount(), 1u);  // "unread" left memory long ago

  advanceBy(*cache, 60);  // 160 s: idle 60 s
  EXPECT_EQ(cache->memoryTotalCount(), 1u);
  advanceBy(*cache, 10);  // 170 s: the trim found it idle 70 s
  EXPECT_EQ(cache->memoryTotalCount(), 0u);
  auto fromDisk = cache->objectForKey<Reply>("read");
  ASSERT_NE(fromDisk, nullptr);
  EXPECT_NE(fromDisk, stored);  // decoded again
  EXPECT_EQ(fromDisk->text, "page");
}

TEST_F(CacheTest, UnreadEntryLeavesMemoryAfter60To70sAndDiskAfter300To310s) {
  auto cache = make();
  RunLoop::main().setTracking(true);  // trims run in the common modes, also while dragging
  cache->setObject("k", reply(1, "page"), kReplyClass);

  advanceBy(*cache, 60);
  EXPECT_EQ(cache->memoryTotalCount(), 1u);
  advanceBy(*cache, 10);
  EXPECT_EQ(cache->memoryTotalCount(), 0u);
  EXPECT_EQ(cache->diskTotalCount(), 1u);

  advanceBy(*cache, 230);  // 300 s
  EXPECT_TRUE(cache->containsObjectForKey("k"));
  EXPECT_EQ(cache->diskTotalCount(), 1u);
  advanceBy(*cache, 10);
  EXPECT_FALSE(cache->containsObjectForKey("k"));
  EXPECT_EQ(cache->diskTotalCount(), 0u);
}

// With the disk index a peek tells from memory and the index alone what the disk may hold: the
// entries of an earlier launch once listed, then what this cache writes, removes and trims. An
// index that missed an entry would have its request sent again; one that kept a gone entry, a
// read made in vain. Without an index any key may be on disk.
TEST_F(CacheTest, APeekKnowsTheDiskFromTheIndexWithoutReadingIt) {
  Cache::Config indexed = config();
  indexed.indexesDisk = true;
  make(indexed)->setObject("earlier", reply(1, "earlier"), kReplyClass);
  auto cache = make(indexed);
  settle(*cache);  // the disk is listed
  auto peek = [&](const std::string& key) {
    auto seen = cache->peekObjectForKey(key);
    return std::string(seen.object ? "memory" : seen.mayBeOnDisk ? "disk" : "none");
  };
  EXPECT_EQ(peek("earlier"), "disk");
  EXPECT_EQ(peek("never"), "none");
  EXPECT_EQ(textOf(*cache, "earlier"), "earlier");
  EXPECT_EQ(peek("earlier"), "memory");

  cache->setObject("written", reply(1, "written"), kReplyClass);
  cache->setObject("queued", reply(1, "queued"), kReplyClass, nullptr);
  EXPECT_EQ(peek("queued"), "memory");
  advanceBy(*cache, 70);  // out of memory, still on disk
  EXPECT_EQ(peek("written"), "disk");
  EXPECT_EQ(peek("queued"), "disk");
  cache->removeObjectForKey("written");
  EXPECT_EQ(peek("written"), "none");
  advanceBy(*cache, 240);  // 310 s: the disk trim took the rest
  EXPECT_EQ(peek("earlier"), "none");
  EXPECT_EQ(peek("queued"), "none");

  cache->setObject("cleared", reply(1, "cleared"), kReplyClass);
  cache->removeAllObjects(nullptr, nullptr);
  settle(*cache);
  EXPECT_EQ(peek("cleared"), "none");

  EXPECT_TRUE(make()->peekObjectForKey("never").mayBeOnDisk) << "without an index";
}

// A reader taken from a cache reads on the thread that runs it, also once the cache is gone.
TEST_F(CacheTest, AReaderReadsWhereItRunsEvenAfterItsCache) {
  auto cache = make();
  cache->setObject("k", reply(1, "stored"), kReplyClass);
  auto read = cache->objectReaderForKey("k");
  auto readMissing = cache->objectReaderForKey("missing");
  cache.reset();
  Cache::Object got, missing = reply(0, "not read");
  std::thread([&] {
    got = read();
    missing = readMissing();
  }).join();
  auto stored = std::dynamic_pointer_cast<const Reply>(got);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text, "stored");
  EXPECT_EQ(missing, nullptr);
}

TEST_F(CacheTest, ReadsFromMemoryAlsoKeepTheDiskEntry) {
  auto cache = make(config(/*memoryAge=*/1000, /*diskAge=*/300));
  auto stored = reply(1, "page");
  cache->setObject("k", stored, kReplyClass);
  advanceBy(*cache, 200);
  EXPECT_EQ(cache->objectForKey("k"), stored);  // a memory hit only
  advanceBy(*cache, 150);                       // 350 s after the write, 150 s after the read
  EXPECT_EQ(cache->diskTotalCount(), 1u);
  advanceBy(*cache, 160);  // 310 s after the read
  EXPECT_EQ(cache->diskTotalCount(), 0u);
}

// An asynchronous operation counts as pending from the call until its block has run (what
// kit::testing::httpBarrier waits out: a cached request is sent from the block of a miss).
TEST_F(CacheTest, OperationsArePendingUntilTheirBlocksHaveRun) {
  auto cache = make();
  const size_t before = Cache::pendingOperations();
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  cache->objectForKey("k", [open](const std::string&, Cache::Object) { open.wait(); });
  cache->containsObjectForKey("k", nullptr);
  EXPECT_EQ(Cache::pendingOperations(), before + 2);
  gate.set_value();
  cache->trimNow();  // runs after both on the cache's serial queue
  EXPECT_EQ(Cache::pendingOperations(), before);
}

TEST_F(CacheTest, RestartKeepsDiskEntriesAndDropsTheIdleOnesAtTheFirstTrim) {
  auto first = make();
  first->setObject("old", reply(1, "old"), kReplyClass);
  advanceBy(*first, 200);
  first->setObject("recent", reply(1, "recent"), kReplyClass);
  first.reset();

  clock_->advance(105);  // the app was not running: 305 s since "old" was written
  auto restarted = make();
  EXPECT_EQ(restarted->memoryTotalCount(), 0u);
  EXPECT_TRUE(restarted->containsObjectForKey("old"));  // until the first trim
  advanceBy(*restarted, 10);
  EXPECT_FALSE(restarted->containsObjectForKey("old"));
  EXPECT_EQ(textOf(*restarted, "recent"), "recent");
}

TEST_F(CacheTest, CacheMadeOnAWorkerThreadStillTrims) {
  std::unique_ptr<Cache> cache;
  std::thread([&] { cache = make(); }).join();
  RunLoop::main().drain();  // its timers are scheduled on the main thread
  cache->setObject("k", reply(1, "page"), kReplyClass);
  advanceBy(*cache, 70);
  EXPECT_EQ(cache->memoryTotalCount(), 0u);
}

TEST_F(CacheTest, AsynchronousBlocksRunOnceOffTheMainThread) {
  auto cache = make();
  cache->setObject("mem", reply(1, "in memory"), kReplyClass);
  make()->setObject("disk", reply(1, "on disk"), kReplyClass);  // another instance: disk only

  struct Call {
    std::string key;
    bool contains = false;
    std::string text;
    std::thread::id thread;
  };
  std::mutex mutex;
  std::vector<Call> calls;
  auto record = [&](Call call) {
    call.thread = std::this_thread::get_id();
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  };
  for (const char* key : {"mem", "disk", "none"}) {
    cache->containsObjectForKey(key, [&](const std::string& k, bool has) {
      record({k, has, "", {}});
    });
    cache->objectForKey(key, [&](const std::string& k, Cache::Object object) {
      auto r = std::dynamic_pointer_cast<const Reply>(object);
      record({k, r != nullptr, r ? r->text : "", {}});
    });
  }
  auto count = [&] {
    std::lock_guard lock(mutex);
    return calls.size();
  };
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return count() == 6; }));
  settle(*cache);
  RunLoop::main().drain();
  ASSERT_EQ(count(), 6u);  // each block exactly once

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"mem", ""},         {"mem", "in memory"}, {"disk", ""},
      {"disk", "on disk"}, {"none", ""},         {"none", ""}};
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].key, expected[i].first);  // in call order: one serial queue
    EXPECT_EQ(calls[i].contains, expected[i].first != "none");
    EXPECT_EQ(calls[i].text, expected[i].second);
    EXPECT_NE(calls[i].thread, std::this_thread::get_id());
  }
  EXPECT_EQ(cache->memoryTotalCount(), 2u);  // the disk hit was copied into memory
}

TEST_F(CacheTest, QueuedWritesArchiveOffTheCallerAndYieldToLaterChanges) {
  auto cache = make();
  std::mutex mutex;
  std::vector<std::pair<std::string, bool>> written;
  std::vector<std::thread::id> threads;
  auto block = [&](const std::string& key, bool ok) {
    std::lock_guard lock(mutex);
    written.emplace_back(key, ok);
    threads.push_back(std::this_thread::get_id());
  };
  auto kept = reply(1, "kept");
  // Memory has each object at once; the files follow on the cache's queue, except where a
  // later store, removal or clearing came first. The queue is held until every change is made,
  // so that a write never runs before the change that should overtake it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  cache->containsObjectForKey("-", [released](const std::string&, bool) { released.wait(); });
  cache->setObject("kept", kept, kReplyClass, block);
  EXPECT_EQ(cache->objectForKey("kept").get(), kept.get());
  cache->setObject("replaced", reply(1, "old"), kReplyClass, block);
  cache->setObject("replaced", reply(1, "new"), kReplyClass);
  cache->setObject("removed", reply(1, "gone"), kReplyClass, block);
  cache->removeObjectForKey("removed");
  cache->setObject("", kept, kReplyClass, block);
  release.set_value();
  settle(*cache);

  std::lock_guard lock(mutex);
  const std::vector<std::pair<std::string, bool>> expected = {
      {"kept", true}, {"replaced", false}, {"removed", false}, {"", false}};
  EXPECT_EQ(written, expected);
  for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
  auto restarted = make();
  EXPECT_EQ(textOf(*restarted, "kept"), "kept");
  EXPECT_EQ(textOf(*restarted, "replaced"), "new");
  EXPECT_EQ(textOf(*restarted, "removed"), "<miss>");
}

// An object made from bytes of the same digest as the entry on disk is not archived again,
// across a restart too; another digest, a store without one, a lost file or a lost digest file
// write the entry. Archiving is counted by the objects' encode().
TEST_F(CacheTest, SameDigestLeavesTheFileAsItIs) {
  static std::atomic<int> encodes{0};
  struct Counted : Reply {
    using Reply::Reply;
    void encode(kit::Coder& c) const override {
      ++encodes;
      Reply::encode(c);
    }
  };
  auto cache = make();
  auto store = [&](const std::string& text, const std::string& digest) {
    std::atomic<int> calls{0};
    bool held = false;
    cache->setObject("k", std::make_shared<Counted>(1, text), kReplyClass, digest,
                     [&](const std::string&, bool written) {
                       held = written;
                       ++calls;
                       kit::dispatchMain([] {});
                     });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return calls.load() == 1; }));
    EXPECT_TRUE(held);
    EXPECT_EQ(textOf(*cache, "k"), text) << "memory has the latest object";
    return encodes.exchange(0);
  };
  const std::string file = cache->folder() + "/k";
  kit::FileManager::createDirectory(cache->folder());  // else the first write archives twice
  EXPECT_EQ(store("first", "d1"), 1);
  EXPECT_EQ(store("first again", "d1"), 0);
  EXPECT_EQ(cache->diskTotalCount(), 1u) << "the digest file is no entry";

  cache = make();  // a restart: memory is empty, the digest is on disk
  EXPECT_EQ(store("first", "d1"), 0);
  advance(200);
  EXPECT_EQ(store("first", "d1"), 0);
  EXPECT_EQ(kit::FileManager::modificationDate(file), clock_->wallTime()) << "used now";

  EXPECT_EQ(store("second", "d2"), 1);
  cache->setObject("k", std::make_shared<Counted>(1, "no digest"), kReplyClass);
  encodes = 0;
  EXPECT_EQ(store("second", "d2"), 1) << "the entry was written without a digest since";
  kit::FileManager::removeItem(file);
  EXPECT_EQ(store("second", "d2"), 1) << "lost entry file";
  for (const auto& name : kit::FileManager::contentsOfDirectory(cache->folder()))
    if (name.front() == '.') kit::FileManager::removeItem(cache->folder() + "/" + name);
  EXPECT_EQ(store("second", "d2"), 1) << "lost digest file";

  // The digest goes with its entry: removed, or dropped by age.
  cache->removeObjectForKey("k");
  EXPECT_EQ(kit::FileManager::contentsOfDirectory(cache->folder()).size(), 0u);
  EXPECT_EQ(store("second", "d2"), 1);
  cache = make();
  advanceBy(*cache, 310);
  EXPECT_EQ(kit::FileManager::contentsOfDirectory(cache->folder()).size(), 0u);
}

TEST_F(CacheTest, UnreadableFilesAreMissesAndAreRemoved) {
  auto writer = make();
  writer->setObject("good", reply(1, "good"), kReplyClass);
  writer->setObject("moved", reply(1, "moved"), kReplyClass);
  const std::string folder = writer->folder();

  struct Unknown : kit::Codable {
    void encode(kit::Coder& c) const override { c.encodeInt("x", 1); }
  };
  writer->setObject("unknown class", std::make_shared<Unknown>(), "NoSuchClass");

  auto write = [&](const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(folder + "/" + name, bytes));
  };
  write("garbage", "not an archive at all");
  write("empty", "");
  ASSERT_TRUE(kit::archiveValue(kit::Value("a plain archive"), folder + "/plain"));
  // A file holding another key's entry.
  ASSERT_TRUE(kit::FileManager::moveItem(folder + "/moved", folder + "/renamed"));

  auto cache = make();
  for (const std::string key : {"garbage", "empty", "plain", "renamed", "unknown%20class"}) {
    SCOPED_TRACE(key);
    std::string wanted = key == "unknown%20class" ? "unknown class" : key;
    EXPECT_EQ(cache->objectForKey(wanted), nullptr);
    EXPECT_FALSE(kit::FileManager::fileExists(folder + "/" + key));
    EXPECT_FALSE(cache->containsObjectForKey(wanted));
  }
  EXPECT_EQ(textOf(*cache, "good"), "good");
  EXPECT_EQ(cache->diskTotalCount(), 1u);
}

TEST_F(CacheTest, RemoveAllReportsProgressAndEndOffTheMainThread) {
  auto cache = make();
  for (const char* key : {"a", "b", "c"}) cache->setObject(key, reply(1, key), kReplyClass);

  std::mutex mutex;
  std::vector<std::pair<size_t, size_t>> progress;
  std::vector<bool> ends;
  std::atomic<bool> onMain{false};
  cache->removeAllObjects(
      [&](size_t removed, size_t total) {
        if (kit::isMainThread()) onMain = true;
        std::lock_guard lock(mutex);
        progress.emplace_back(removed, total);
      },
      [&](bool error) {
        if (kit::isMainThread()) onMain = true;
        std::lock_guard lock(mutex);
        ends.push_back(error);
      });
  ASSERT_TRUE(RunLoop::main().runUntil([&] {
    std::lock_guard lock(mutex);
    return !ends.empty();
  }));
  settle(*cache);
  std::lock_guard lock(mutex);
  EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(ends, std::vector<bool>{false});
  EXPECT_FALSE(onMain);
  EXPECT_EQ(cache->memoryTotalCount(), 0u);
  EXPECT_EQ(cache->diskTotalCount(), 0u);
  EXPECT_EQ(cache->objectForKey("a"), nullptr);

  // Without blocks, and on an empty cache.
  std::atomic<bool> ended{false};
  cache->removeAllObjects(nullptr, [&](bool error) { ended = !error; });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return ended.load(); }));
}

TEST_F(CacheTest, ConcurrentUseKeepsEveryKeyToItsOwnObject) {
  auto cache = make();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 150; ++i) {
        std::string key = "k" + std::to_string((i + t) % 5);
        switch (i % 5) {
          case 0:
          case 1:
            cache->setObject(key, reply(t, key), kReplyClass);
            break;
          case 2:
            cache->removeObjectForKey(key);
            break;
          case 3:
            if (i % 30 == 3) cache->trimNow();
            [[fallthrough]];
          default:
            if (auto r = cache->objectForKey<Reply>(key); r && r->text != key) ++wrong;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  // Memory and disk agree after the storm.
  auto restarted = make();
  for (int k = 0; k < 5; ++k) {
    std::string key = "k" + std::to_string(k);
    EXPECT_EQ(cache->containsObjectForKey(key), restarted->containsObjectForKey(key)) << key;
  }
}

}  // namespace
