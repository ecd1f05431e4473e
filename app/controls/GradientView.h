#pragma once

#include <memory>

#include "kit/core/Geometry.h"
#include "kit/ui/View.h"

namespace kit {
class GradientLayer;
}  // namespace kit

// A shade that lets touches through: black at 30 % at the top edge fading to clear at the
// bottom edge, under every subview, always the size of the view.
class GradientView : public kit::View {
 public:
  GradientView();
  explicit GradientView(const kit::Rect& frame);
  ~GradientView() override;

  // Makes the gradient layer and puts it beneath everything the view draws.
  void insertTransparentGradient();
  kit::GradientLayer* headerLayer() const { return headerLayer_.get(); }

  void layoutSubviews() override;

 private:
  void setup();

  std::shared_ptr<kit::GradientLayer> headerLayer_;
};
