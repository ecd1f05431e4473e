/*
 * Builds an action sheet for a shared address and presents it from the given or the visible
 * screen. The sheet is returned at once; the outcome arrives later through the button handlers,
 * which hold their own copies of the address and the completion.
 */
#include "kit/services/ShareSheet.h"

#include <utility>

#include "kit/services/URLOpener.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// The screen that shows now: the key window's root, then whatever it presented, to the top.
ViewController* visibleScreen() {
  Window* window = Application::shared().keyWindow();
  if (!window || !window->rootViewController()) return nullptr;
  // Presenting must start from the top of the chain, as a screen below it is already presenting
  // another.
  ViewController* top = window->rootViewController().get();
  while (ViewController* next = top->presentedViewController()) top = next;
  return top;
}

}  // namespace

std::shared_ptr<AlertController> presentShareSheet(const ShareItem& item,
                                                   ShareCompletion completion,
                                                   ViewController* presenter) {
  if (!presenter) presenter = visibleScreen();
  if (!presenter) return nullptr;
  auto sheet = AlertController::create(item.title, "", AlertControllerStyle::ActionSheet);
  // Copied because the handlers run after this call, when the caller's item may be gone.
  const std::string url = item.url;
  sheet->addAction(
      {kShareSheetCopyLinkTitle, AlertActionStyle::Default, [url, completion](const AlertAction&) {
         if (!url.empty()) Pasteboard::general().setString(url);
         if (completion) completion(!url.empty(), std::nullopt);
       }});
  sheet->addAction({kShareSheetOpenInBrowserTitle, AlertActionStyle::Default,
                    [url, completion](const AlertAction&) {
                      // Looked up at the tap, so an opener installed while the sheet is showing is
                      // the one used.
                      auto opener = URLOpener::current();
                      if (opener->canOpenURL(url) && opener->openURL(url)) return;
                      if (completion) completion(false, std::nullopt);
                    }});
  sheet->addAction({kShareSheetCancelTitle, AlertActionStyle::Cancel, nullptr});
  presenter->presentViewController(sheet, true);
  return sheet;
}

}  // namespace kit
