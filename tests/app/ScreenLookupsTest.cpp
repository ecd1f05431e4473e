/*
 * Tests two families of screen lookups: ones that demand a class and report a failure when it
 * isn't there, and ones that quietly answer null. Both tests put up a stack with showStack(),
 * present screens from first_ without animation, and call settleTransition() before looking.
 * Expected failures are caught and examined as data, so they don't fail the test that provokes
 * them.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/base/PXMBaseViewController.h"
#include "app/base/PXMScreenRegistry.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

// Empty classes are enough, since the lookups tell screens apart by class and the expected failure
// texts quote the class names.
struct LookedUpLogin : kit::ViewController {};
struct LookedUpSearch : kit::ViewController {};

class ScreenLookupsTest : public test_support::FeatureScreenTest {};

// The fixture's lookups answer the screen of the class asked for; a screen of another class, or
// none, fails the test at the caller's line with what was there instead, and answers null.
TEST_F(ScreenLookupsTest, AnotherClassOrNoScreenFailsNamingWhatWasFound) {
  kit::NavigationController* stack = showStack();
  auto login = std::make_shared<LookedUpLogin>();
  // The login sits inside a navigation controller so that presentedTopAs has a stack to look into.
  // It presents nothing itself, which is what the "found none" cases rely on.
  first_->presentViewController(std::make_shared<kit::NavigationController>(login), false);
  settleTransition();
  EXPECT_EQ(topAs<PXMBaseViewController>(*stack), first_.get());
  EXPECT_EQ(presentedTopAs<LookedUpLogin>(*first_), login.get());

  struct Case {
    std::function<LookedUpSearch*()> lookUp;
    // Matched as a part of the reported message, which may hold more text around it.
    const char* failure;
  };
  const Case cases[] = {
      {[&] { return topAs<LookedUpSearch>(*stack); },
       "the top of the stack to be a LookedUpSearch, found a PXMBaseViewController"},
      {[&] { return presentedAs<LookedUpSearch>(*login); },
       "the presented screen to be a LookedUpSearch, found none"},
      {[&] { return presentedTopAs<LookedUpSearch>(*first_); },
       "the top of the presented stack to be a LookedUpSearch, found a LookedUpLogin"},
      {[&] { return presentedTopAs<LookedUpSearch>(*login); },
       "the presented screen to be a NavigationController, found none"},
      {[&] { return madeAs<LookedUpSearch>(PXMScreenNames::kLogAndReg).get(); },
       "the screen made as PXMLogAndRegViewController to be a LookedUpSearch, found a "
       "PXMLogAndRegViewController"},
  };
  // A non-null start value: a null afterwards proves that the lookup returned it.
  auto sentinel = std::make_shared<LookedUpSearch>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    LookedUpSearch* found = sentinel.get();
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter intercept(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      found = c.lookUp();
    }
    // The interceptor's scope has ended, so these checks report to the real test; inside it they
    // would land in `failures` and go unnoticed.
    EXPECT_EQ(found, nullptr);
    // Has to stop the test here, because GetTestPartResult(0) aborts the program on an empty
    // array.
    ASSERT_EQ(failures.size(), 1);
    const ::testing::TestPartResult& failure = failures.GetTestPartResult(0);
    EXPECT_TRUE(failure.nonfatally_failed());
    EXPECT_NE(std::string(failure.message()).find(c.failure), std::string::npos)
        << failure.message();
    EXPECT_STREQ(failure.file_name(), __FILE__) << "reported where the lookup was asked for";
  }
}

// The questions beside them (presented(), top()) answer the screen of the class asked for over
// showStack()'s stack, a presented stack for its top, and null without failing when there is no
// stack, no screen or one of another class.
TEST_F(ScreenLookupsTest, QuestionsAnswerNullForNoScreenOrAnotherClassWithoutFailing) {
  struct Case {
    const char* question;
    std::function<kit::ViewController*()> ask;
    kit::ViewController* answer;
  };
  // Nothing intercepts failures here, so a question that reported one would fail the test by
  // itself.
  auto check = [](const char* state, std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(c.ask(), c.answer) << c.question << ", " << state;
  };
  // Has to run before showStack(), while there is no stack to find.
  check("no stack", {{"top", [&] { return top(); }, nullptr},
                     {"presented", [&] { return presented(); }, nullptr}});

  showStack();
  check("nothing presented",
        {{"top as its class", [&] { return top<PXMBaseViewController>(); }, first_.get()},
         {"top as another class", [&] { return top<LookedUpSearch>(); }, nullptr},
         {"presented", [&] { return presented(); }, nullptr}});

  auto login = std::make_shared<LookedUpLogin>();
  first_->presentViewController(std::make_shared<kit::NavigationController>(login), false);
  settleTransition();
  check("a stack presented",
        {{"presented as its top's class", [&] { return presented<LookedUpLogin>(); }, login.get()},
         {"presented as another class", [&] { return presented<LookedUpSearch>(); }, nullptr},
         {"top under it", [&] { return top<PXMBaseViewController>(); }, first_.get()}});

  // Clears the login stack so that the last state has only the search screen presented.
  first_->dismissViewController(false);
  settleTransition();
  auto search = std::make_shared<LookedUpSearch>();
  // Presented bare this time, so the answer is the presented screen itself and not the top of a
  // stack.
  first_->presentViewController(search, false);
  settleTransition();
  // `login` is still alive but no longer presented, so asking for its class answers null.
  check("a screen presented",
        {{"presented as its class", [&] { return presented<LookedUpSearch>(); }, search.get()},
         {"presented as another class", [&] { return presented<LookedUpLogin>(); }, nullptr}});
}

}  // namespace
