#pragma once

// Optional operations shared by the base screens. A screen answers the ones it takes part in;
// the defaults say "no comment bar, nothing to reload".
class PXMBaseControllerProtocol {
 public:
  virtual ~PXMBaseControllerProtocol() = default;
  virtual void backButtonClick() {}
  virtual bool isCommentting() { return false; }
  virtual bool isHaveComment() { return false; }
  virtual void reloadComments() {}
  // Loads the screen's content; also what the retry of its no-network view calls
  // (UIViewController_PXMAnimation::loadData).
  virtual void loadData() {}
};
