/*
 * Takes a video page from a tap, or a turn of the phone, to a presented player. play blocks
 * further taps and lets PXMPlayRoad run the page's callback, which is expected to reach
 * presentPlayer; that looks for a local copy first and otherwise sets up the stream and passes it
 * to presentOnlinePlayer. The page's table interaction serves as the shared "busy" state, and
 * enablePlayAgain is the page's means of lifting it. The orientation functions keep their state in
 * a flag owned by the page.
 */
#include "catalogue/PXMDetailPlayRoad.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/RMUUid.h"
#include "app/base/PXMDetailController.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "catalogue/RQMovieHistoryTool.h"
#include "downloads/BDWDownloadOperation.h"
#include "downloads/VAZOdurovurez.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "player/PXM3DPlayerManager.h"
#include "player/PXMPlayRoad.h"
#include "player/PXMVideoPlayViewController.h"
#include "records/PXMMovieDetailModel.h"

namespace PXMDetailPlayRoad {

namespace {

using json = nlohmann::json;

std::string playRoadErrorDescription(const kit::Error& error) {
  return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" +
         error.message + "\"";
}

void presentPlayerThen(PXMDetailController& page,
                       const std::shared_ptr<PXMVideoPlayViewController>& player,
                       std::function<void()> enablePlayAgain) {
  page.presentViewController(player, true, std::move(enablePlayAgain));
}

}  // namespace

void play(PXMDetailController& page, std::function<kit::Button*()> playButton,
          std::function<void()> present) {
  kit::TableView* table = page.tableView();
  // Disabled touches on the table mark a play in progress, so a second request ends here.
  if (!table || !table->isUserInteractionEnabled()) return;
  table->setUserInteractionEnabled(false);
  // Read before the chooser can save a headset, because the callback and the last line both need
  // to know how things stood at the tap.
  const bool chosen = PXMPlayRoad::haveChosedDevice();
  PXMPlayRoad::playWithChosenDevice(
      page, [playButton = std::move(playButton), present = std::move(present), chosen] {
        present();
        // After the chooser: the button stays off until the player is up.
        if (!chosen)
          if (kit::Button* button = playButton()) button->setEnabled(false);
      });
  // With no headset chosen the page is usable again at once, so leaving the chooser without a
  // choice blocks nothing. Otherwise touches stay off, and turning them on again is left to the
  // page's callbacks.
  if (!chosen) table->setUserInteractionEnabled(true);
}

void reportDownloadProblem(const kit::Error& error) {
  const auto account = PXMUserAccountViewModel::shareUserAccount().account();
  // Stays the number 0 unless the user is logged in and the account has an id.
  json userID = 0;
  if (PXMUserAccountViewModel::shareUserAccount().isUserLogin() && account && account->user_id())
    userID = *account->user_id();
  const std::string content =
      "localDes:" + error.message + "\nDes:" + playRoadErrorDescription(error);
  PXMDBToNetManager::feedback({{"system", "2"},
                               {"imei", RMUUid::getUUid()},
                               {"user_id", userID},
                               {"contact", kFeedbackContact},
                               {"type", 0},
                               {"content", content}},
                              nullptr);
}

std::optional<LocalCopy> localCopyOf(const std::string& name) {
  VAZOdurovurez::Task task = VAZOdurovurez::shareDownloader().operationWithName(name);
  if (!task) return std::nullopt;
  std::optional<kit::Error> error;
  std::optional<std::string> localURL = task->locaPlayUrlStrWithError(&error);
  // An address is enough, whatever isCompletion says; that flag only decides about the report when
  // there is no address.
  if (localURL) return LocalCopy{task->fileName().value_or(""), *localURL};
  // A finished download whose files are gone is worth a report; one still under way just
  // plays online.
  if (task->isCompletion())
    reportDownloadProblem(
        error.value_or(kit::Error{"zav.vazodurovurez.errordomain", -1, "文件不存在", {}}));
  return std::nullopt;
}

void presentOnlinePlayer(kit::ViewController& page,
                         std::shared_ptr<PXMVideoPlayViewController> player,
                         std::function<void()> presented) {
  // The question needs both isWifi() set and a network status other than 2. In any other case the
  // player goes up directly.
  if (!PXMUserAccountViewModel::shareUserAccount().isWifi() ||
      PXMNetworkTools::shareNeworTools().networkStatus() == 2) {
    page.presentViewController(player, true, std::move(presented));
    return;
  }
  kit::Weak<kit::ViewController> weak(&page);
  auto alert = kit::AlertController::create("", kNotWifiPlayText, kit::AlertControllerStyle::Alert);
  // The action holds copies of player and presented, which keeps the player alive for a later yes
  // and leaves presented usable despite the move below.
  alert->addAction({PXMDetailController::kYesTitle, kit::AlertActionStyle::Default,
                    [weak, player, presented](const kit::AlertAction&) {
                      if (auto* self = weak.get())
                        self->presentViewController(player, true, presented);
                    }});
  alert->addAction({PXMDetailController::kNoTitle, kit::AlertActionStyle::Default, nullptr});
  // presented runs for the question too, because declining calls nothing that could make the page
  // usable again. After a yes it runs a second time with the player, so it must bear repeated
  // calls.
  page.presentViewController(alert, true, std::move(presented));
}

void presentPlayer(PXMDetailController& page, const PXMMovieDetailModel& m,
                   std::optional<std::string> cateID, std::optional<std::string> videoID,
                   std::function<void()> enablePlayAgain) {
  const int playModel = PXM3DPlayerManager::playModelWithVideoType(m.video_type());
  kit::Weak<PXMDetailController> weak(&page);

  // A model without a name is looked up as an empty string. When a copy is found, the function
  // returns before the play report and the Wi-Fi question come into it.
  if (auto local = localCopyOf(m.name().value_or(""))) {
    auto player = PXMVideoPlayViewController::videoPlayerWithVideoName(local->fileName, local->url);
    player->setDismissCallBackBlock([weak] {
      if (auto* self = weak.get()) self->dismissViewController(true);
    });
    player->setPlayModel(playModel, false);
    presentPlayerThen(page, player, std::move(enablePlayAgain));
    return;
  }

  auto player = PXMVideoPlayViewController::videoPlayerWithVideoName(m.name(), m.video_url());
  const std::optional<std::string> ownURL = m.video_url();
  player->setVideoPlayEndBlock(
      [weak, ownURL, cateID, videoID](
          const std::optional<std::string>& url, const std::optional<std::string>&, int64_t seconds,
          const std::optional<std::string>&, const std::optional<std::string>&) {
        // The continue-play items that follow are other videos: only this one counts here.
        if (!weak.get() || url != ownURL) return;
        RQMovieHistoryTool::addMoviePlayHistoryNotesWithCateID(cateID, videoID, seconds);
      });
  // enablePlayAgain is copied here because the last line moves it away. It may be empty, hence the
  // test, and it runs on leaving even though it was already passed on for the presentation.
  player->setDismissCallBackBlock([weak, enablePlayAgain] {
    auto* self = weak.get();
    if (!self) return;
    if (enablePlayAgain) enablePlayAgain();
    self->dismissViewController(true);
  });
  player->setPlayModel(playModel, true);
  player->setHidesBottomBarWhenPushed(true);
  presentOnlinePlayer(page, player, std::move(enablePlayAgain));
}

void beginObservingOrientation(PXMDetailController& page, bool& observing,
                               std::function<void()> onTurn) {
  // The flag keeps begin and end calls paired; without it a second call would add another
  // observer.
  if (observing) return;
  observing = true;
  kit::Device::current().beginGeneratingDeviceOrientationNotifications();
  kit::NotificationCenter::defaultCenter().addObserver(
      &page, kit::kDeviceOrientationDidChangeNotification, nullptr,
      [onTurn = std::move(onTurn)](const kit::Notification&) { onTurn(); });
}

void endObservingOrientation(PXMDetailController& page, bool& observing) {
  if (!observing) return;
  observing = false;
  // The page and the name must match those given to addObserver for the right observer to be
  // removed.
  kit::NotificationCenter::defaultCenter().removeObserver(
      &page, kit::kDeviceOrientationDidChangeNotification);
  kit::Device::current().endGeneratingDeviceOrientationNotifications();
}

bool autoPlayWanted(PXMDetailController& page) {
  if (page.isLoading() || page.presentedViewController()) return false;
  kit::NavigationController* navigation = page.navigationController();
  // The empty test has to come before back(), which is undefined on an empty list. The top
  // controller is compared with the page by address.
  if (!navigation || navigation->viewControllers().empty() ||
      navigation->viewControllers().back().get() != &page)
    return false;
  return kit::Device::current().orientation() == kit::DeviceOrientation::LandscapeLeft;
}

}  // namespace PXMDetailPlayRoad
