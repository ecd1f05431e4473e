#pragma once

// The desktop share sheet: what a page offers instead of the social share panel where no
// social app exists. An action sheet titled with the shared title, with "复制链接" (the page
// address onto the general pasteboard), "在浏览器中打开" (the address to the current
// kit::URLOpener) and "取消".

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class AlertController;
class ViewController;

struct ShareItem {
  std::string title;
  std::string text;
  std::string url;       // the page's address
  std::string imageURL;  // the image's address (not used by the sheet)
};

inline constexpr const char* kShareSheetCopyLinkTitle = "复制链接";
inline constexpr const char* kShareSheetOpenInBrowserTitle = "在浏览器中打开";
inline constexpr const char* kShareSheetCancelTitle = "取消";

// Gets (success, message); the message may be absent. Copy: (true, none) once the address is
// on the pasteboard, (false, none) without an address. Open: not called when the opener took
// the address, (false, none) when it refused it. Cancel: not called.
using ShareCompletion = std::function<void(bool success, std::optional<std::string> message)>;

// Presents the sheet, animated, from `presenter`, or when null from the visible screen of the
// key window (the top of the root's presented screens). Returns the sheet, or null when there
// is no screen to present from. Main thread.
std::shared_ptr<AlertController> presentShareSheet(const ShareItem& item,
                                                   ShareCompletion completion,
                                                   ViewController* presenter = nullptr);

}  // namespace kit
