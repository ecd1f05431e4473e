#include "community/PXMCommentViewModel.h"

#include "util/PXMTimeStamp.h"

std::string PXMCommentViewModel::time() const {
  std::string stamp;
  if (model_ && model_->commente_time()) stamp = *model_->commente_time();
  return kTimePrefix + PXMTimeStamp::commentTimeLabelStringWithStamp(stamp);
}
