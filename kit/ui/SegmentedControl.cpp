#include "kit/ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "kit/render/GraphicsContext.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Touch.h"

namespace kit {

namespace {

constexpr double kFontSize = 13;
constexpr double kContentPadding = 10;  // left and right of a segment's content in sizeThatFits
constexpr double kTitleInset = 4;       // a title never comes closer than this to a divider
constexpr double kMinimumSegmentWidth = 44;
constexpr double kLineWidth = 1;
constexpr double kHighlightAlpha = 0.2;
constexpr double kDisabledAlpha = 0.3;

}  // namespace

SegmentedControl::SegmentedControl() : SegmentedControl(Rect{}) {}

SegmentedControl::SegmentedControl(const Rect& frame) : Control(frame) {
  setOpaque(false);
}

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles)
    : SegmentedControl(Rect{}) {
  for (const auto& t : titles) segments_.push_back(Segment{t, nullptr, 0, true});
  setFrame(Rect{{0, 0}, sizeThatFits({0, 0})});
}

SegmentedControl::SegmentedControl(const std::vector<std::shared_ptr<const Image>>& images)
    : SegmentedControl(Rect{}) {
  for (const auto& i : images) segments_.push_back(Segment{{}, i, 0, true});
  setFrame(Rect{{0, 0}, sizeThatFits({0, 0})});
}

void SegmentedControl::changed() {
  setNeedsDisplay();
  if (superview()) superview()->setNeedsLayout();
}

// --- Segments ---

void SegmentedControl::insertSegment(const std::string& title, int index, bool) {
  index = std::clamp(index, 0, numberOfSegments());
  segments_.insert(segments_.begin() + index, Segment{title, nullptr, 0, true});
  if (selected_ >= index) ++selected_;
  changed();
}

void SegmentedControl::insertSegment(std::shared_ptr<const Image> image, int index, bool) {
  index = std::clamp(index, 0, numberOfSegments());
  segments_.insert(segments_.begin() + index, Segment{{}, std::move(image), 0, true});
  if (selected_ >= index) ++selected_;
  changed();
}

void SegmentedControl::removeSegment(int index, bool) {
  if (index < 0 || index >= numberOfSegments()) return;
  segments_.erase(segments_.begin() + index);
  if (selected_ == index)
    selected_ = kNoSegment;
  else if (selected_ > index)
    --selected_;
  highlighted_ = kNoSegment;
  changed();
}

void SegmentedControl::removeAllSegments() {
  segments_.clear();
  selected_ = highlighted_ = kNoSegment;
  changed();
}

void SegmentedControl::setTitle(const std::string& title, int segment) {
  if (segment < 0 || segment >= numberOfSegments()) return;
  segments_[size_t(segment)].title = title;
  segments_[size_t(segment)].image.reset();
  changed();
}

std::string SegmentedControl::titleForSegment(int segment) const {
  if (segment < 0 || segment >= numberOfSegments()) return {};
  return segments_[size_t(segment)].title;
}

void SegmentedControl::setImage(std::shared_ptr<const Image> image, int segment) {
  if (segment < 0 || segment >= numberOfSegments()) return;
  segments_[size_t(segment)].image = std::move(image);
  segments_[size_t(segment)].title.clear();
  changed();
}

std::shared_ptr<const Image> SegmentedControl::imageForSegment(int segment) const {
  if (segment < 0 || segment >= numberOfSegments()) return nullptr;
  return segments_[size_t(segment)].image;
}

void SegmentedControl::setWidth(double width, int segment) {
  if (segment < 0 || segment >= numberOfSegments()) return;
  segments_[size_t(segment)].width = std::max(0.0, width);
  changed();
}

double SegmentedControl::widthForSegment(int segment) const {
  if (segment < 0 || segment >= numberOfSegments()) return 0;
  return segments_[size_t(segment)].width;
}

void SegmentedControl::setEnabled(bool enabled, int segment) {
  if (segment < 0 || segment >= numberOfSegments()) return;
  segments_[size_t(segment)].enabled = enabled;
  if (!enabled && highlighted_ == segment) highlighted_ = kNoSegment;
  setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegment(int segment) const {
  if (segment < 0 || segment >= numberOfSegments()) return false;
  return segments_[size_t(segment)].enabled;
}

void SegmentedControl::setApportionsSegmentWidthsByContent(bool apportions) {
  apportions_ = apportions;
  changed();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  if (index < kNoSegment || index >= numberOfSegments()) index = kNoSegment;
  selected_ = index;
  setNeedsDisplay();
}

void SegmentedControl::setMomentary(bool momentary) {
  momentary_ = momentary;
  setNeedsDisplay();
}

void SegmentedControl::setTitleTextAttributes(const TextAttributes& attributes, unsigned state) {
  titleAttributes_[state] = attributes;
  changed();
}

TextAttributes SegmentedControl::titleTextAttributes(unsigned state) const {
  auto it = titleAttributes_.find(state);
  return it == titleAttributes_.end() ? TextAttributes{} : it->second;
}

// --- Geometry ---

unsigned SegmentedControl::segmentState(int segment) const {
  unsigned s = ControlState::Normal;
  if (!isEnabled() || !segments_[size_t(segment)].enabled) s |= ControlState::Disabled;
  if (segment == highlighted_) s |= ControlState::Highlighted;
  if (segment == selected_ && !momentary_) s |= ControlState::Selected;
  return s;
}

TextAttributes SegmentedControl::resolvedAttributes(unsigned state) const {
  TextAttributes a;
  a.font = Font::systemFont(kFontSize);
  Color tint = tintColor();
  if (state & ControlState::Selected)
    a.foregroundColor = Color::whiteColor();
  else if (state & ControlState::Disabled)
    a.foregroundColor = tint.withAlpha(tint.a * kDisabledAlpha);
  else
    a.foregroundColor = tint;
  auto mergeFrom = [&](unsigned s) {
    if (auto it = titleAttributes_.find(s); it != titleAttributes_.end()) a.merge(it->second);
  };
  mergeFrom(ControlState::Normal);
  if ((state & ControlState::Selected) && state != ControlState::Selected)
    mergeFrom(ControlState::Selected);
  if (state != ControlState::Normal) mergeFrom(state);
  return a;
}

Size SegmentedControl::contentSize(int segment) const {
  const Segment& s = segments_[size_t(segment)];
  if (s.image) return s.image->size();
  if (s.title.empty()) return {0, 0};
  TextAttributes a = resolvedAttributes(ControlState::Normal);
  return measureText(s.title, a.font.value_or(Font::systemFont(kFontSize)));
}

std::vector<double> SegmentedControl::segmentWidths(double total) const {
  const int n = numberOfSegments();
  std::vector<double> widths(size_t(n), 0);
  double fixed = 0;
  int automatic = 0;
  double contentTotal = 0;
  for (int i = 0; i < n; ++i) {
    if (segments_[size_t(i)].width > 0)
      fixed += segments_[size_t(i)].width;
    else
      ++automatic, contentTotal += contentSize(i).width + 2 * kContentPadding;
  }
  double free = std::max(0.0, total - fixed);
  for (int i = 0; i < n; ++i) {
    const Segment& s = segments_[size_t(i)];
    if (s.width > 0)
      widths[size_t(i)] = s.width;
    else if (apportions_ && contentTotal > 0)
      widths[size_t(i)] = free * (contentSize(i).width + 2 * kContentPadding) / contentTotal;
    else
      widths[size_t(i)] = automatic > 0 ? free / automatic : 0;
  }
  return widths;
}

Rect SegmentedControl::segmentRect(int segment) const {
  if (segment < 0 || segment >= numberOfSegments()) return {};
  Rect b = bounds();
  auto widths = segmentWidths(b.width());
  double x = b.x();
  for (int i = 0; i < segment; ++i) x += widths[size_t(i)];
  return {x, b.y(), widths[size_t(segment)], b.height()};
}

int SegmentedControl::segmentAt(Point p) const {
  Rect b = bounds();
  if (p.y < b.minY() || p.y >= b.maxY()) return kNoSegment;
  auto widths = segmentWidths(b.width());
  double x = b.x();
  for (int i = 0; i < numberOfSegments(); ++i) {
    if (p.x >= x && p.x < x + widths[size_t(i)]) return i;
    x += widths[size_t(i)];
  }
  return kNoSegment;
}

Size SegmentedControl::sizeThatFits(Size) const {
  double widest = 0;
  for (int i = 0; i < numberOfSegments(); ++i)
    if (segments_[size_t(i)].width <= 0) widest = std::max(widest, contentSize(i).width);
  double total = 0;
  for (int i = 0; i < numberOfSegments(); ++i) {
    const Segment& s = segments_[size_t(i)];
    double content = apportions_ ? contentSize(i).width : widest;
    total += s.width > 0 ? s.width
                         : std::max(kMinimumSegmentWidth, std::ceil(content) + 2 * kContentPadding);
  }
  return {total, kHeight};
}

// --- Drawing ---

void SegmentedControl::draw(GraphicsContext& context, const Rect& rect) {
  const int n = numberOfSegments();
  Color tint = tintColor();
  if (!isEnabled()) tint = tint.withAlpha(tint.a * kDisabledAlpha);
  const double radius = std::min(kCornerRadius, rect.height() / 2);
  Path shape = Path::roundedRect(rect, radius);

  context.save();
  context.clipToPath(shape);
  auto widths = segmentWidths(rect.width());
  double x = rect.x();
  for (int i = 0; i < n; ++i) {
    Rect seg{x, rect.y(), widths[size_t(i)], rect.height()};
    unsigned state = segmentState(i);
    if (state & ControlState::Selected)
      context.fillRect(seg, tint);
    else if (state & ControlState::Highlighted)
      context.fillRect(seg, tint.withAlpha(tint.a * kHighlightAlpha));
    if (i > 0)
      context.fillRect(Rect{roundToPixel(x) - kLineWidth / 2, rect.y(), kLineWidth, rect.height()},
                       tint);
    x += widths[size_t(i)];
  }
  context.restore();
  StrokeStyle outline;
  outline.width = kLineWidth;
  context.strokePath(
      Path::roundedRect(rect.insetBy(kLineWidth / 2, kLineWidth / 2), radius - kLineWidth / 2),
      tint, outline);

  x = rect.x();
  for (int i = 0; i < n; ++i) {
    Rect seg{x, rect.y(), widths[size_t(i)], rect.height()};
    x += widths[size_t(i)];
    const Segment& s = segments_[size_t(i)];
    TextAttributes a = resolvedAttributes(segmentState(i));
    Color color = a.foregroundColor.value_or(tint);
    if (s.image) {
      // Segment images take the title colour unless they insist on their own colours.
      auto image = s.image->renderingMode() == ImageRenderingMode::Automatic
                       ? s.image->withRenderingMode(ImageRenderingMode::AlwaysTemplate)
                       : s.image;
      Size is = image->size();
      Rect dest{roundToPixel(seg.midX() - is.width / 2), roundToPixel(seg.midY() - is.height / 2),
                is.width, is.height};
      context.drawImage(*image, dest, 1, &color);
    } else if (!s.title.empty()) {
      TextLayoutOptions o;
      o.font = a.font.value_or(Font::systemFont(kFontSize));
      o.color = color;
      o.maxWidth = std::max(1.0, seg.width() - 2 * kTitleInset);
      o.numberOfLines = 1;
      o.lineBreakMode = LineBreakMode::TruncateTail;
      o.alignment = TextAlignment::Center;
      TextAttributes runAttributes = a;
      runAttributes.paragraphStyle.reset();
      TextLayout layout(AttributedString(s.title, runAttributes), o);
      Size ts = layout.size();
      layout.draw(context, {seg.x() + kTitleInset, roundToPixel(seg.midY() - ts.height / 2)});
    }
  }
}

// --- Tracking ---

bool SegmentedControl::beginTracking(Touch* touch, Event*) {
  int i = segmentAt(touch->locationInView(this));
  if (i == kNoSegment || !segments_[size_t(i)].enabled) return false;
  highlighted_ = i;
  setNeedsDisplay();
  return true;
}

bool SegmentedControl::continueTracking(Touch* touch, Event*) {
  int i = segmentAt(touch->locationInView(this));
  int h = (i != kNoSegment && segments_[size_t(i)].enabled) ? i : kNoSegment;
  if (h != highlighted_) {
    highlighted_ = h;
    setNeedsDisplay();
  }
  return true;
}

void SegmentedControl::endTracking(Touch* touch, Event*) {
  highlighted_ = kNoSegment;
  setNeedsDisplay();
  int i = segmentAt(touch->locationInView(this));
  if (i == kNoSegment || !segments_[size_t(i)].enabled) return;
  if (!momentary_ && i == selected_) return;
  selected_ = i;
  sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void SegmentedControl::cancelTracking(Event*) {
  highlighted_ = kNoSegment;
  setNeedsDisplay();
}

}  // namespace kit
