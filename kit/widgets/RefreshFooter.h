#pragma once

#include <memory>

#include "kit/widgets/RefreshComponent.h"

namespace kit {

// The base of the pull-up footers of a list, which load the next page: besides refreshing it
// has the no-more-data state, in which pulling starts nothing until it is reset.
class RefreshFooter : public RefreshComponent {
 public:
  static constexpr double kHeight = 44;

  // Into no-more-data (also from refreshing, which ends).
  void endRefreshingWithNoMoreData();
  // Out of no-more-data, back to idle.
  void resetNoMoreData();

 protected:
  void prepare() override;
};

}  // namespace kit
