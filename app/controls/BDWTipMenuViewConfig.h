#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"

class BDWTipMenuViewCellConfig;

// How one opening of the pop-up tip menu looks: where the bubble opens, its pointer, colours,
// outline and corners, the rows' insets and separators, the row shown selected, the width
// rules and the rows themselves. Callers build one per opening.
class BDWTipMenuViewConfig {
 public:
  // Where the bubble opens from the anchor: above it (pointer down) or below it (pointer up);
  // 1 and 3 only choose the growth point of the opening.
  enum Direction : int64_t { Up = 0, Right = 1, Down = 2, Left = 3 };

  // Measures the rows, no anchor width, no fixed width.
  BDWTipMenuViewConfig();
  // initWithDirection:triangleSize:backgroundColor:spearateLineColor:spearateLineWidth:
  // circleAngle:circleLineColor:circleLineWidth:imageEdgeInset:titleEdgeInset:selectedLine:
  BDWTipMenuViewConfig(int64_t direction, kit::Size triangleSize, kit::Color backgroundColor,
                       kit::Color spearateLineColor, double spearateLineWidth, double circleAngle,
                       kit::Color circleLineColor, double circleLineWidth,
                       kit::EdgeInsets imageEdgeInset, kit::EdgeInsets titleEdgeInset,
                       int64_t selectedLine);

  int64_t direction() const { return direction_; }
  void setDirection(int64_t direction) { direction_ = direction; }
  // The pointer: width is half its base, height its height; (0, 0) draws none.
  kit::Size triangleSize() const { return triangleSize_; }
  void setTriangleSize(kit::Size size) { triangleSize_ = size; }
  // The bubble's fill, and the background of every row (selected or not).
  const kit::Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(kit::Color color) { backgroundColor_ = color; }
  const kit::Color& spearateLineColor() const { return spearateLineColor_; }
  void setSpearateLineColor(kit::Color color) { spearateLineColor_ = color; }
  double spearateLineWidth() const { return spearateLineWidth_; }
  void setSpearateLineWidth(double width) { spearateLineWidth_ = width; }
  // The bubble's corner radius, also the list's.
  double circleAngle() const { return circleAngle_; }
  void setCircleAngle(double angle) { circleAngle_ = angle; }
  const kit::Color& circleLineColor() const { return circleLineColor_; }
  void setCircleLineColor(kit::Color color) { circleLineColor_ = color; }
  // The outline's width; the list lies inset by it inside the bubble.
  double circleLineWidth() const { return circleLineWidth_; }
  void setCircleLineWidth(double width) { circleLineWidth_ = width; }
  const kit::EdgeInsets& imageEdgeInset() const { return imageEdgeInset_; }
  void setImageEdgeInset(kit::EdgeInsets insets) { imageEdgeInset_ = insets; }
  const kit::EdgeInsets& titleEdgeInset() const { return titleEdgeInset_; }
  void setTitleEdgeInset(kit::EdgeInsets insets) { titleEdgeInset_ = insets; }
  // The row shown selected once the menu has opened, counted from 1; 0 or past the last row
  // selects none.
  int64_t selectedLine() const { return selectedLine_; }
  void setSelectedLine(int64_t line) { selectedLine_ = line; }
  // Width rules, the later winning: the widest measured row (and the rows' heights for the
  // height), the anchor's width, a non-zero showWidth.
  bool autoAdjustWidth() const { return autoAdjustWidth_; }
  void setAutoAdjustWidth(bool adjust) { autoAdjustWidth_ = adjust; }
  bool widthEqualFromView() const { return widthEqualFromView_; }
  void setWidthEqualFromView(bool equal) { widthEqualFromView_ = equal; }
  double showWidth() const { return showWidth_; }
  void setShowWidth(double width) { showWidth_ = width; }
  const std::vector<std::shared_ptr<BDWTipMenuViewCellConfig>>& dataSourceArray() const {
    return dataSourceArray_;
  }
  void setDataSourceArray(std::vector<std::shared_ptr<BDWTipMenuViewCellConfig>> rows) {
    dataSourceArray_ = std::move(rows);
  }

 private:
  int64_t direction_ = 0;
  kit::Size triangleSize_;
  kit::Color backgroundColor_ = kit::Color::clear();
  kit::Color spearateLineColor_ = kit::Color::clear();
  double spearateLineWidth_ = 0;
  double circleAngle_ = 0;
  kit::Color circleLineColor_ = kit::Color::clear();
  double circleLineWidth_ = 0;
  kit::EdgeInsets imageEdgeInset_;
  kit::EdgeInsets titleEdgeInset_;
  int64_t selectedLine_ = 0;
  bool autoAdjustWidth_ = true;
  bool widthEqualFromView_ = false;
  double showWidth_ = 0;
  std::vector<std::shared_ptr<BDWTipMenuViewCellConfig>> dataSourceArray_;
};
