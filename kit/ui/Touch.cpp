/*
 * Answers where a touch lies and which of an event's touches concern a view or recogniser, and
 * builds the touchless event for a remote-control button.
 */
#include "kit/ui/Touch.h"

#include <algorithm>

#include "kit/ui/View.h"

namespace kit {

// The null source tells convertPointFrom that the point is already in window coordinates.
Point Touch::locationInView(const View* view) const {
  return view ? view->convertPointFrom(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
  return view ? view->convertPointFrom(previous_, nullptr) : previous_;
}

Event Event::remoteControl(EventSubtype subtype, double timestamp) {
  Event e;
  e.type_ = Type::RemoteControl;
  e.subtype_ = subtype;
  e.timestamp_ = timestamp;
  return e;
}

std::vector<Touch*> Event::touchesForView(const View* view) const {
  std::vector<Touch*> result;
  // The match is exact: a touch whose view is a subview of `view` is left out.
  for (Touch* t : touches_)
    if (t->view() == view) result.push_back(t);
  return result;
}

std::vector<Touch*> Event::touchesForGestureRecognizer(const GestureRecognizer* recognizer) const {
  std::vector<Touch*> result;
  for (Touch* t : touches_) {
    auto& list = t->gestureRecognizers();
    if (std::any_of(list.begin(), list.end(), [&](auto& r) { return r.get() == recognizer; })) result.push_back(t);
  }
  return result;
}

}  // namespace kit
