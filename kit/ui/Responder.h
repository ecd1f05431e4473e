#pragma once

#include <set>
#include <string>

#include "kit/core/Object.h"

namespace kit {

class Touch;
class Event;

using TouchSet = std::set<Touch*>;

// Names of the keys that arrive through keyCommand (text controls also get "backspace",
// "delete", arrows and the like).
inline constexpr const char* kKeyReturn = "return";
inline constexpr const char* kKeySpace = "space";
inline constexpr const char* kKeyEscape = "escape";

// The platform's responder: receives touches and keyboard input, forms the responder chain
// (view -> its controller -> superview ... -> window -> application).
class Responder : public Object {
 public:
  virtual Responder* nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Makes this the window's first responder (ending the previous one's editing first).
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  virtual bool isFirstResponder() const;

  // Touch handling; the default passes the touches along the responder chain.
  virtual void touchesBegan(const TouchSet& touches, Event* event);
  virtual void touchesMoved(const TouchSet& touches, Event* event);
  virtual void touchesEnded(const TouchSet& touches, Event* event);
  virtual void touchesCancelled(const TouchSet& touches, Event* event);

  // Keyboard input for the first responder. Marked text is an input method's composition in
  // progress; `insertText` commits text (replacing the marked text, if any).
  virtual bool hasText() const { return false; }
  virtual void insertText(const std::string&) {}
  virtual void deleteBackward() {}
  virtual void setMarkedText(const std::string&) {}
  virtual void unmarkText() {}
  // Pasting (Ctrl+V in the window, UIDriver::paste): `text` replaces the selection as one edit,
  // asked of the delegate like typing; a composition in progress is kept as typed first.
  // Responders without text ignore it.
  virtual void paste(const std::string&) {}
  // Return key; Escape etc. arrive as named keys. Controllers get the keys that the screen on
  // top may use itself (see Window::sendKeyCommand).
  virtual void keyCommand(const std::string&) {}

  // A remote control's button (Event type RemoteControl), while the application receives them
  // (Application::beginReceivingRemoteControlEvents); the application hands it to the
  // topmost controller.
  virtual void remoteControlReceivedWithEvent(const Event&) {}
};

}  // namespace kit
