// The process entry: hands control to the application main loop with PXMAppDelegate.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/transport/RQPathTool.h"
#include "app/base/AppUiScreens.h"
#include "app/base/PXMScreenRegistry.h"
#include "downloads/BDWDownloadAccount.h"
#include "downloads/VAZOdurovurez.h"
#include "shell/FeatureScreens.h"
#include "shell/PXMAppDelegate.h"
#include "shell/PXMCommandLine.h"
#include "shell/PXMLaunchManager.h"
#include "shell/PXMPushManager.h"
#include "kit/core/AppFolders.h"
#include "kit/core/AppHome.h"
#include "kit/core/FolderLock.h"
#include "kit/core/Launch.h"
#include "kit/core/Dispatch.h"
#include "kit/crypto/Des.h"
#include "kit/crypto/Md5.h"
#include "kit/host/Host.h"
#include "kit/web/WebView.h"
#include "player/PlayerScreens.h"

int main(int argc, char** argv) {
  const auto mainStarted = std::chrono::steady_clock::now();
  kit::WebView::prepareProcess();  // before any thread: it sets the environment
  // The screens of the libraries, before the options (--open checks the name) and before the
  // first screen is built.
  registerAppUiScreens(PXMScreenRegistry::shared());
  registerPlayerScreens(PXMScreenRegistry::shared());
  registerFeatureScreens(PXMScreenRegistry::shared());
  // The pages that notifications open.
  PXMPushManager::installPages();

  const std::vector<kit::AppOption> appOptions = PXMCommandLine::appOptions();
  kit::HostOptions options;
  std::string error;
  if (!kit::parseHostOptions(argc, argv, options, error, appOptions)) {
    std::fprintf(stderr, "%s\n\n%s", error.c_str(), kit::hostUsage(argv[0], appOptions).c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kit::hostUsage(argv[0], appOptions).c_str(), stdout);
    return 0;
  }
  // The app runs only on a home of its own (kit/core/AppHome.h): a missing or empty folder,
  // one it marked, or one an earlier build made; any other is refused before anything in it is
  // touched, its lock file included. One instance per home: a second one on the same home ends
  // before it reads or writes any of it (two would share one download table and settings). The
  // lock lasts as long as the process; a home where it cannot be made (unwritable, say) is used
  // as it was before.
  const std::string home = options.home.empty() ? kit::AppFolders::defaultHome() : options.home;
  // An unmarked home of an earlier build is known by what only the app writes there: its
  // settings (kit::AppHome knows those) and its downloads' state, where this build and the
  // earlier ones keep it.
  const std::string archive = std::string(BDWDownloadAccount::kStateFolderName) + "/" +
                              BDWDownloadAccount::kArchiveFileName;
  for (const std::string& path :
       {std::string("Library/") + kRQVideoDownloadDirName + "/" + archive, "Documents/" + archive,
        std::string("Documents/") + BDWDownloadAccount::kLegacyStateFolderName + "/" +
            BDWDownloadAccount::kLegacyArchiveFileName})
    kit::AppHome::addOwnFile({path, VAZOdurovurez::kClassName});
  static kit::FolderLock homeLock;
  const kit::AppHome::Opening opening = kit::AppHome::open(home, homeLock);
  const auto removeSetAsideLater = [&home] {
    kit::addLaunchWarmUp([home] {
      kit::waitForLaunchFrame();
      kit::AppHome::removeSetAside(home, kit::launchWarmUpsEnding);
    });
  };
  switch (opening.outcome) {
    case kit::AppHome::Outcome::Taken:
      if (!opening.why.empty()) std::fprintf(stderr, "%s: %s\n", argv[0], opening.why.c_str());
      // The home's temporary folder was set aside as it was: removed once the first frame is on
      // screen, on a thread of its own (a folder of a million files takes half a minute), which
      // stops as the app ends and leaves the rest to the next launch.
      removeSetAsideLater();
      break;
    case kit::AppHome::Outcome::NotOwn:
      std::fprintf(stderr,
                   "%s: %s is not a home of this app's: %s. Nothing in it was touched. The app "
                   "removes what it finds in its home's tmp/ and sets aside what stands in place "
                   "of its folders, so it takes only a missing or empty folder (which it marks as "
                   "its own with a file %s) or one it made before; name another with --home\n",
                   argv[0], home.c_str(), opening.why.c_str(), kit::AppHome::kMarkName);
      return 4;
    case kit::AppHome::Outcome::HeldElsewhere:
      std::fprintf(stderr, "%s: the app already runs on the home %s; this instance ends\n",
                   argv[0], home.c_str());
      return 3;
    case kit::AppHome::Outcome::Unlocked:
      std::fprintf(stderr, "%s: cannot lock the home %s (%s); going on without the lock\n",
                   argv[0], home.c_str(), opening.why.c_str());
      break;
    case kit::AppHome::Outcome::Unwritable:
      std::fprintf(stderr,
                   "%s: the home %s cannot be written: %s. The app runs, but nothing it keeps "
                   "(settings, logins, downloads) will last; name another with --home\n",
                   argv[0], home.c_str(), opening.why.c_str());
      // Told in the window too: a launch from the desktop shows no stderr.
      PXMAppDelegate::tellOnceStarted(PXMAppDelegate::kUnwritableHomeTitle,
                                      PXMAppDelegate::unwritableHomeMessage(home, opening.why));
      if (homeLock.held()) removeSetAsideLater();
      break;
  }
  PXMCommandLine::installStartupProbe(mainStarted);
  // The launch signs its first requests: OpenSSL and the providers of DES and MD5 open
  // meanwhile.
  kit::addLaunchWarmUp([] {
    kit::crypto::desAvailable();
    kit::crypto::md5Hex("");
  });
  // Whether the launch shows an advertisement is decided before the first frame, from a list
  // the server may have made long: it is read meanwhile.
  PXMLaunchManager::readArchiveDuringLaunch();
  // The screenshot waits for the screen that --open asks for, and for what it shows.
  kit::holdScreenshotWhile(PXMCommandLine::isScreenshotPending);
  const int status =
      kit::applicationMain(argc, argv, [] { return std::make_shared<PXMAppDelegate>(); }, options);
  // The window is closed: what the app keeps is written (the settings, the download table
  // once the download's thread is joined), and no picture decoding on a worker holds the exit
  // back for more than the grace or outlives the libraries it uses (the exit handlers end the
  // workers too, but only before the handlers registered earlier).
  kit::endWorkersForExit(status);
  return status;
}
