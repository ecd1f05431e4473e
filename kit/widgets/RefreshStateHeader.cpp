/*
 * Keeps two labels in step with the refresh state and the stored update time. A state change goes
 * through the base class first, then sets the state label's text from the title map and rebuilds
 * the time text. A new time key rebuilds only the time text. Both labels are created by their
 * getters, so any method may run first without a setup step.
 */
#include "kit/widgets/RefreshStateHeader.h"

#include "kit/core/Clock.h"
#include "kit/core/Date.h"
#include "kit/ui/Label.h"

namespace kit {

namespace {

std::shared_ptr<Label> makeHeaderLabel() {
  auto label = make<Label>();
  label->setFont(Font::boldSystemFont(14));
  label->setTextColor(Color(0.4, 0.4, 0.4, 1));
  label->setTextAlignment(TextAlignment::Center);
  label->setAutoresizingMask(Autoresizing::FlexibleWidth);
  label->setBackgroundColor(Color::clear());
  label->setOpaque(false);
  return label;
}

}  // namespace

RefreshStateHeader::RefreshStateHeader() = default;
RefreshStateHeader::~RefreshStateHeader() = default;

Label* RefreshStateHeader::stateLabel() {
  if (!stateLabel_) {
    stateLabel_ = makeHeaderLabel();
    addSubview(stateLabel_);
  }
  return stateLabel_.get();
}

Label* RefreshStateHeader::lastUpdatedTimeLabel() {
  if (!lastUpdatedTimeLabel_) {
    lastUpdatedTimeLabel_ = makeHeaderLabel();
    addSubview(lastUpdatedTimeLabel_);
  }
  return lastUpdatedTimeLabel_.get();
}

void RefreshStateHeader::setTitle(const std::string& title, RefreshState state) {
  titles_[state] = title;
  // Looks up the current state again, not the one just given: retitling Refreshing while Idle
  // leaves the visible text as it is.
  stateLabel()->setText(this->title(this->state()));
}

std::string RefreshStateHeader::title(RefreshState state) const {
  auto it = titles_.find(state);
  return it == titles_.end() ? std::string() : it->second;
}

void RefreshStateHeader::prepare() {
  RefreshHeader::prepare();
  setTitle(kIdleTitle, RefreshState::Idle);
  setTitle(kPullingTitle, RefreshState::Pulling);
  setTitle(kRefreshingTitle, RefreshState::Refreshing);
  updateLastUpdatedTimeText();
}

void RefreshStateHeader::placeSubviews() {
  RefreshHeader::placeSubviews();
  Label* state = stateLabel();
  // With the state label hidden neither frame is touched, so the time label keeps the one it has.
  if (state->isHidden()) return;
  Rect b = bounds();
  Label* time = lastUpdatedTimeLabel();
  if (time->isHidden()) {
    state->setFrame(Rect{0, 0, b.width(), b.height()});
  } else {
    // A height of 54 gives two rows of 27; the lower row takes the remainder, so together they
    // fill the bounds.
    double half = b.height() / 2;
    state->setFrame(Rect{0, 0, b.width(), half});
    time->setFrame(Rect{0, half, b.width(), b.height() - half});
  }
}

void RefreshStateHeader::setLastUpdatedTimeKey(const std::string& key) {
  RefreshHeader::setLastUpdatedTimeKey(key);
  updateLastUpdatedTimeText();
}

void RefreshStateHeader::setState(RefreshState state) {
  if (state == this->state()) return;
  RefreshHeader::setState(state);
  stateLabel()->setText(title(state));
  // Ending a refresh has just stored a new time.
  updateLastUpdatedTimeText();
}

void RefreshStateHeader::updateLastUpdatedTimeText() {
  Label* label = lastUpdatedTimeLabel();
  // A hidden label gets no new text until a state or key change finds it visible.
  if (label->isHidden()) return;
  auto time = lastUpdatedTime();
  if (!time) {
    label->setText(std::string(kLastUpdatedPrefix) + kNoRecord);
    return;
  }
  double now = clock().wallTime();
  std::string when;
  // The same-day test must come before the year test, which today's times would also pass.
  if (isSameDay(*time, now)) {
    when = std::string(kToday) + " " + DateFormatter("HH:mm").string(*time);
  } else if (components(*time).year == components(now).year) {
    when = DateFormatter("MM-dd HH:mm").string(*time);
  } else {
    when = DateFormatter("yyyy-MM-dd HH:mm").string(*time);
  }
  label->setText(kLastUpdatedPrefix + when);
}

}  // namespace kit
