#include "kit/ui/Responder.h"

namespace kit {

bool Responder::becomeFirstResponder() { return false; }
bool Responder::resignFirstResponder() { return true; }
bool Responder::isFirstResponder() const { return false; }

// Unhandled touches travel up the responder chain, as on the platform.
void Responder::touchesBegan(const TouchSet& touches, Event* event) {
  if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, Event* event) {
  if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, Event* event) {
  if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, Event* event) {
  if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

}  // namespace kit
