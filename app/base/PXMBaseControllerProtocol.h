#pragma once

#include <memory>

class PXMSendCommentModel;

// Optional operations shared by the base screens. A screen answers the ones it takes part in;
// the defaults say "no comment bar, nothing to reload".
class PXMBaseControllerProtocol {
 public:
  virtual ~PXMBaseControllerProtocol() = default;
  virtual void backButtonClick() {}
  virtual bool isCommentting() { return false; }
  virtual bool isHaveComment() { return false; }
  // The item the screen's comments belong to; none by default.
  virtual std::shared_ptr<PXMSendCommentModel> baseSendCommentModel() { return nullptr; }
  virtual void reloadComments() {}
  // Loads the screen's content; also what the retry of its no-network view calls
  // (UIViewController_PXMAnimation::loadData).
  virtual void loadData() {}
};
