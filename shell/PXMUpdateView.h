#pragma once

#include <functional>
#include <memory>

#include "shell/PXMUpdateModel.h"
#include "kit/ui/View.h"

namespace kit {
class Button;
class ImageView;
class Label;
}  // namespace kit

// The update prompt: a dimmed full-window layer with a card that shows the newest version and
// its release notes, an update button straddling the card's lower edge and a close button on
// its top-right corner. Either button removes the prompt; the update button then runs
// `updateBlock`. Laid out by constraints only; the card keeps to the prompt's frame, so that
// long release notes are cut and both buttons stay on screen.
class PXMUpdateView : public kit::View {
 public:
  static constexpr const char* kUpdateTitle = "立即\n升级";
  // The version line; %s is the server's display version.
  static constexpr const char* kVersionFormat = "最新版本v%s，更新内容:";
  static constexpr double kUpdateButtonSize = 47;
  static constexpr double kCloseButtonSize = 40;
  // The least room between the card and the prompt's top and bottom edges: the status bar and
  // the close button above the card, the update button below it.
  static constexpr double kScreenMargin = 44;

  explicit PXMUpdateView(const kit::Rect& frame);
  ~PXMUpdateView() override;

  const std::shared_ptr<PXMUpdateModel>& updateModel() const { return updateModel_; }
  // Stores the record and fills the two labels.
  void setUpdateModel(std::shared_ptr<PXMUpdateModel> model);

  void setUpdateBlock(std::function<void()> block) { updateBlock_ = std::move(block); }

  void clickUpdateBtn();
  void clickClosebtn();

  kit::ImageView* backImgView();
  kit::Button* updateBtn();
  kit::Button* closeBtn();
  kit::Label* versionNumLabel();
  kit::Label* versionCntLabel();

 private:
  void loadView();

  std::shared_ptr<PXMUpdateModel> updateModel_;
  std::function<void()> updateBlock_;
  std::shared_ptr<kit::ImageView> backImgView_;
  std::shared_ptr<kit::Button> updateBtn_;
  std::shared_ptr<kit::Button> closeBtn_;
  std::shared_ptr<kit::Label> versionNumLabel_;
  std::shared_ptr<kit::Label> versionCntLabel_;
};
