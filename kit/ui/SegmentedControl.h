#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/render/Image.h"
#include "kit/render/Text.h"
#include "kit/ui/Control.h"

namespace kit {

// A row of segments, each a title or an image, one of them selected (the platform's
// UISegmentedControl, in its outlined look: a tint-coloured rounded outline and dividers, the
// selected segment filled with the tint). A tap on an enabled segment selects it and sends
// ValueChanged; a momentary control does not keep the segment drawn selected.
class SegmentedControl : public Control {
 public:
  static constexpr int kNoSegment = -1;
  static constexpr double kHeight = 29;
  static constexpr double kCornerRadius = 4;

  SegmentedControl();
  explicit SegmentedControl(const Rect& frame);
  // Sized to fit the titles.
  explicit SegmentedControl(const std::vector<std::string>& titles);
  explicit SegmentedControl(const std::vector<std::shared_ptr<const Image>>& images);

  int numberOfSegments() const { return int(segments_.size()); }
  // Indexes past the end append.
  void insertSegment(const std::string& title, int index, bool animated = false);
  void insertSegment(std::shared_ptr<const Image> image, int index, bool animated = false);
  void removeSegment(int index, bool animated = false);
  void removeAllSegments();

  // A segment shows a title or an image: setting one clears the other.
  void setTitle(const std::string& title, int segment);
  std::string titleForSegment(int segment) const;
  void setImage(std::shared_ptr<const Image> image, int segment);
  std::shared_ptr<const Image> imageForSegment(int segment) const;
  // 0: share the free width with the other automatic segments.
  void setWidth(double width, int segment);
  double widthForSegment(int segment) const;
  using Control::setEnabled;
  void setEnabled(bool enabled, int segment);
  bool isEnabledForSegment(int segment) const;
  // Automatic segments get widths in proportion to their content instead of equal ones.
  bool apportionsSegmentWidthsByContent() const { return apportions_; }
  void setApportionsSegmentWidthsByContent(bool apportions);

  // kNoSegment for none. Setting it sends no action.
  int selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(int index);
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool momentary);

  // Title attributes per state (Normal, Selected, Highlighted, Disabled); a state's
  // attributes add to Normal's, which add to the defaults (system 13 pt, tint or white).
  void setTitleTextAttributes(const TextAttributes& attributes, unsigned state);
  TextAttributes titleTextAttributes(unsigned state) const;

  // A segment's rectangle in bounds coordinates.
  Rect segmentRect(int segment) const;
  // The segment under a point in bounds coordinates, or kNoSegment.
  int segmentAt(Point point) const;

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override { return sizeThatFits({0, 0}); }
  void draw(GraphicsContext& context, const Rect& rect) override;
  void tintColorDidChange() override { setNeedsDisplay(); }

  bool beginTracking(Touch* touch, Event* event) override;
  bool continueTracking(Touch* touch, Event* event) override;
  void endTracking(Touch* touch, Event* event) override;
  void cancelTracking(Event* event) override;

 private:
  struct Segment {
    std::string title;
    std::shared_ptr<const Image> image;
    double width = 0;
    bool enabled = true;
  };
  // The drawn state of a segment and its title attributes with defaults filled in.
  unsigned segmentState(int segment) const;
  TextAttributes resolvedAttributes(unsigned state) const;
  Size contentSize(int segment) const;
  std::vector<double> segmentWidths(double total) const;
  void changed();

  std::vector<Segment> segments_;
  int selected_ = kNoSegment;
  int highlighted_ = kNoSegment;
  bool momentary_ = false;
  bool apportions_ = false;
  std::map<unsigned, TextAttributes> titleAttributes_;
};

}  // namespace kit
