/*
 * Constructs the menu's look, either from the defaults in the class or from a set of appearance
 * values.
 */
#include "app/controls/BDWTipMenuViewConfig.h"

#include "app/controls/BDWTipMenuViewCellConfig.h"

BDWTipMenuViewConfig::BDWTipMenuViewConfig() = default;

// The direction is stored unchecked. The rows are not an argument: the list stays empty until
// setDataSourceArray fills it.
BDWTipMenuViewConfig::BDWTipMenuViewConfig(int64_t direction, kit::Size triangleSize,
                                           kit::Color backgroundColor, kit::Color spearateLineColor,
                                           double spearateLineWidth, double circleAngle,
                                           kit::Color circleLineColor, double circleLineWidth,
                                           kit::EdgeInsets imageEdgeInset,
                                           kit::EdgeInsets titleEdgeInset, int64_t selectedLine)
    : direction_(direction),
      triangleSize_(triangleSize),
      backgroundColor_(backgroundColor),
      spearateLineColor_(spearateLineColor),
      spearateLineWidth_(spearateLineWidth),
      circleAngle_(circleAngle),
      circleLineColor_(circleLineColor),
      circleLineWidth_(circleLineWidth),
      imageEdgeInset_(imageEdgeInset),
      titleEdgeInset_(titleEdgeInset),
      selectedLine_(selectedLine) {
  // The width rules are not arguments either: the menu starts out measuring its rows, and the
  // setters can choose the anchor's width or a fixed one afterwards.
  autoAdjustWidth_ = true;
  widthEqualFromView_ = false;
  showWidth_ = 0;
}
