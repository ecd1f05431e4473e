#pragma once

#include <memory>
#include <string>

#include "records/PXMCommentModel.h"

// One comment as its row shows it.
class PXMCommentViewModel {
 public:
  // Put in front of the time label ("发表于%@").
  static constexpr const char* kTimePrefix = "发表于";

  explicit PXMCommentViewModel(std::shared_ptr<PXMCommentModel> model) : model_(std::move(model)) {}
  static std::shared_ptr<PXMCommentViewModel> initWithCommentModel(
      std::shared_ptr<PXMCommentModel> model) {
    return std::make_shared<PXMCommentViewModel>(std::move(model));
  }

  const std::shared_ptr<PXMCommentModel>& model() const { return model_; }
  void setModel(std::shared_ptr<PXMCommentModel> model) { model_ = std::move(model); }

  // kTimePrefix followed by the comment's time label (PXMTimeStamp), worked out on every call
  // against the current clock.
  std::string time() const;

 private:
  std::shared_ptr<PXMCommentModel> model_;
};
