#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/core/Geometry.h"
#include "kit/render/Color.h"
#include "kit/ui/View.h"

namespace kit {
class Label;
class LayoutConstraint;
}  // namespace kit

// A section title: a 4-point coloured bar 10 points from the left edge and the title 5 points
// after it, both the view's full height. The bar and the label take the colour and the text
// that are set when they are first read, which happens when the view first moves to a window.
class SortView : public kit::View {
 public:
  static constexpr double kHeight = 15;
  static constexpr double kBarWidth = 4;

  // A view across the main screen at `y`, kHeight high, with the accent-orange bar.
  static std::shared_ptr<SortView> sortView_Y(double y, const std::string& title);

  SortView();
  explicit SortView(const kit::Rect& frame);
  ~SortView() override;

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title) { title_ = title; }
  const kit::Color& barColor() const { return barColor_; }
  void setBarColor(const kit::Color& color) { barColor_ = color; }
  // Made on first read.
  const std::shared_ptr<kit::View>& barView();
  void setBarView(std::shared_ptr<kit::View> view) { barView_ = std::move(view); }
  const std::shared_ptr<kit::Label>& titleLabel();
  void setTitleLabel(std::shared_ptr<kit::Label> label) { titleLabel_ = std::move(label); }

  void willMoveToWindow(kit::Window* window) override;
  // Adds the bar and the label and lays them out by constraints; a later call replaces the
  // constraints of the one before.
  void loadSubviews();

 private:
  std::string title_;
  kit::Color barColor_ = kit::Color::black();
  std::shared_ptr<kit::View> barView_;
  std::shared_ptr<kit::Label> titleLabel_;
  std::vector<std::shared_ptr<kit::LayoutConstraint>> installed_;
};
