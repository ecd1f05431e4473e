#include "kit/core/Object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/Log.h"

namespace {

// A protocol, as delegates are: abstract, and not an Object itself.
struct Delegate {
  virtual ~Delegate() = 0;
};
Delegate::~Delegate() = default;
struct Target : kit::Object, Delegate {};
// Implements the protocol but can never be tracked.
struct Untracked : Delegate {};

// Whether a Weak<T> can be taken from a U* (at compile time).
template <class T, class U>
concept WeakFrom = std::convertible_to<U*, kit::Weak<T>>;

static_assert(kit::WeakReferenceable<Target>);
static_assert(kit::WeakReferenceable<kit::Object>);
static_assert(kit::WeakReferenceable<Delegate>);  // its object may still be an Object
static_assert(!kit::WeakReferenceable<Untracked>);
static_assert(!kit::WeakReferenceable<std::string>);
static_assert(WeakFrom<Delegate, Target> && WeakFrom<Delegate, Delegate>);
static_assert(!WeakFrom<Delegate, Untracked>);
static_assert(!std::constructible_from<kit::Weak<Untracked>, Untracked*>);

TEST(ObjectTest, WeakReadsNullOnceTheObjectIsGone) {
  kit::Weak<Delegate> weak;
  {
    auto target = std::make_shared<Target>();
    weak = static_cast<Delegate*>(target.get());  // through a protocol base, as delegates are
    EXPECT_TRUE(weak);
    kit::Weak<Delegate> copy = weak;
    EXPECT_EQ(copy.get(), static_cast<Delegate*>(target.get()));
  }
  EXPECT_FALSE(weak);
  EXPECT_EQ(weak.get(), nullptr);
}

TEST(ObjectTest, CopiedObjectHasItsOwnLife) {
  auto original = std::make_unique<Target>();
  Target copy(*original);
  kit::Weak<Target> weakCopy(&copy);
  original.reset();
  EXPECT_TRUE(weakCopy);
}

TEST(ObjectTest, ProtocolPointerToANonObjectIsRefusedWithAnError) {
  std::vector<std::pair<kit::LogLevel, std::string>> lines;
  kit::setLogSink(
      [&](kit::LogLevel level, const std::string& line) { lines.emplace_back(level, line); });
  Untracked plain;
  Delegate* asProtocol = &plain;
  kit::Weak<Delegate> weak(asProtocol);
  EXPECT_FALSE(weak);  // refused rather than left to dangle
  Target target;
  weak.reset(static_cast<Delegate*>(&target));  // a trackable one logs nothing
  EXPECT_EQ(weak.get(), static_cast<Delegate*>(&target));
  kit::setLogSink(nullptr);

  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, kit::LogLevel::Error);
  // Both the object's class and the protocol it came through are named.
  EXPECT_NE(lines[0].second.find("Untracked"), std::string::npos) << lines[0].second;
  EXPECT_NE(lines[0].second.find("given as (anonymous namespace)::Delegate"), std::string::npos)
      << lines[0].second;
}

}  // namespace
