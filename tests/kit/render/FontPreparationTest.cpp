#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <latch>
#include <string>
#include <thread>

#include "LoaderHold.h"
#include "kit/render/Font.h"
#include "kit/render/Text.h"
#include "kit/testing/Barriers.h"

// Text laid out or measured on the main thread must not have Pango make a thread: making one
// waits for the dynamic loader's lock as long as another thread opens a library, as the web
// engine's thread does while the first web page of a session is pushed.

namespace {

using kit::Font;
using kit::test::LoaderHold;

// Each piece of text work, done while another thread holds the loader; answers how many waited
// for it (each is named on stderr).
int textWorkThatWaitedForTheLoader() {
  Font::preload();  // the launch's warm-up
  const Font large = Font::systemFont(31.5);  // not an interface font
  kit::measureText("Ag 中文", large);
  int waited = 0;
  auto check = [&](const char* what, LoaderHold& hold) {
    if (hold.release()) {
      std::fprintf(stderr, "waited for the library being opened: %s\n", what);
      ++waited;
    }
  };

  // The preparation of the interface's fonts, on a thread of its own, meets a library being
  // opened: it waits for it holding nothing, and the main thread's text goes on meanwhile.
  {
    std::latch go(1);
    std::atomic<pid_t> tid{0};
    std::atomic<bool> started{false};
    std::thread preparing([&] {
      tid = gettid();
      go.wait();
      started = true;
      Font::prepareInterfaceFonts();
    });
    LoaderHold hold;
    if (!hold.held()) {
      std::fprintf(stderr, "the loader cannot be held here: nothing checked\n");
      go.count_down();
      preparing.join();
      return 0;
    }
    go.count_down();
    // Until the preparation waits: for the loader, as nothing else makes it wait.
    kit::testing::waitWithoutTurningTheLoop(
        [&] { return started && kit::test::isThreadWaiting(tid); }, 30);
    kit::measureText("Ag 中文", large);
    check("text while the interface's fonts are prepared", hold);
    preparing.join();
  }

  // Once prepared, the interface's fonts take Chinese and Latin text; a font whose text was laid
  // out is measured.
  const struct {
    const char* what;
    std::function<void()> work;
  } cases[] = {
      {"the interface's text, Chinese and Latin",
       [] {
         for (const Font& f : Font::interfaceFonts()) {
           kit::measureText("详情 北京VR体验店 Ag 09", f);
           f.lineHeight();
         }
       }},
      {"the measure of a font whose text was laid out",
       [&] {
         large.lineHeight();
         large.ascender();
         large.capHeight();
       }},
  };
  for (const auto& c : cases) {
    LoaderHold hold;
    c.work();
    check(c.what, hold);
  }
  return waited;
}

// In a process of its own (a death test's), where no text was laid out before.
TEST(FontPreparationTest, TextOfPreparedFontsWaitsForNoLibraryBeingOpened) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(textWorkThatWaitedForTheLoader()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
