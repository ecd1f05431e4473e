#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/Error.h"

class PXMDetailController;
class PXMMovieDetailModel;
class PXMVideoPlayViewController;
namespace kit {
class Button;
class ViewController;
}  // namespace kit

// The road from a video detail page's play button to the player, the same on the video page
// and the topic video page:
//
// - a tap while a play is being prepared (the page's table ignores touches) does nothing;
// - without a chosen headset the chooser comes first and plays when it is saved;
// - a finished download of the video's name plays its local copy (not online, no play report);
//   a finished download whose files are gone is reported once and the stream plays; a download
//   still under way simply plays the stream;
// - the stream asks first on a cellular network when the user allows Wi-Fi only, and its end
//   reports the play under the page's ids (only the page's own video, not the continue-play
//   items queued after it);
// - turning the phone to landscape left while the loaded page is on top plays as a tap does.
//
// Main thread only; callbacks hold the page weakly.
namespace PXMDetailPlayRoad {

inline constexpr const char* kNotWifiPlayText = "您当前处于非wifi环境\n是否继续观看";
inline constexpr const char* kFeedbackContact = "下载bug自动提交报告";

// Steps of a tap: guards, then the chooser or `present` at once. `playButton` answers the
// page's play button (null when it has none) and `present` presents the player; both are called
// later and must hold the page weakly.
void play(PXMDetailController& page, std::function<kit::Button*()> playButton,
          std::function<void()> present);

// Presents the player for `detail` from `page`. `cateID` and `videoID` name the video in the play
// report; `enablePlayAgain` runs once the player (or the Wi-Fi question) is up, and when the
// online player is left.
void presentPlayer(PXMDetailController& page, const PXMMovieDetailModel& detail,
                   std::optional<std::string> cateID, std::optional<std::string> videoID,
                   std::function<void()> enablePlayAgain);

// Sends the automatic report of a download whose local copy could not be played.
void reportDownloadProblem(const kit::Error& error);

// The local copy of a finished download: the task's file name and its local play address.
struct LocalCopy {
  std::string fileName;
  std::string url;
};
// The finished download of the video named `name`, or none (no task, or one still under way).
// A finished task whose files are gone is reported once (reportDownloadProblem) and gives none.
std::optional<LocalCopy> localCopyOf(const std::string& name);

// Presents the online `player` from `page`, animated; on a cellular network while the user
// allows Wi-Fi only it asks first ("是" presents, "否" does nothing). `presented` runs once the
// player or the question is up.
void presentOnlinePlayer(kit::ViewController& page,
                         std::shared_ptr<PXMVideoPlayViewController> player,
                         std::function<void()> presented);

// Turns of the device: `observing` is the page's flag; `onTurn` runs on every orientation
// change while observed.
void beginObservingOrientation(PXMDetailController& page, bool& observing,
                               std::function<void()> onTurn);
void endObservingOrientation(PXMDetailController& page, bool& observing);
// Whether a turn plays now: the page is loaded, presents nothing, is the top of its stack and
// the device is in landscape left.
bool autoPlayWanted(PXMDetailController& page);

}  // namespace PXMDetailPlayRoad
