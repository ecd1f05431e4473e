#pragma once

#include <memory>
#include <string>

#include "kit/ui/CollectionViewCell.h"

class PXMMovieHistoryViewModel;
namespace kit {
class Button;
class ImageView;
class Label;
class View;
}  // namespace kit

// One tile of the watch history: the poster, the video's name, when it was watched (left) and
// how far ("观看至:1时2分5秒", right). In edit mode a selected tile is covered by a shade with
// a check mark in its corner. Built in code; laid out by frames.
class PXMMovieHistoryCell : public kit::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "PXMMovieHistoryCell";
  static constexpr const char* kPlaceholderImageName = "landHolder";
  static constexpr const char* kMarkImageName = "cache_btn_select_sel";
  static constexpr const char* kPlayedFormatPrefix = "观看至:";
  // What follows the prefix when the entry has no position (0 seconds or none).
  static constexpr const char* kNoPositionText = "0秒";

  // A new tile with its views built, awoken.
  static std::shared_ptr<PXMMovieHistoryCell> loadFromNib();
  // "观看至:%@" of the model's played time ("0秒" without one).
  static std::string playedText(const PXMMovieHistoryViewModel& model);

  PXMMovieHistoryCell();
  explicit PXMMovieHistoryCell(const std::string& reuseIdentifier);
  ~PXMMovieHistoryCell() override;

  virtual void awakeFromNib();

  const std::shared_ptr<PXMMovieHistoryViewModel>& model() const { return model_; }
  // Fills the tile; the shade and mark show exactly when the entry is selected.
  void setModel(std::shared_ptr<PXMMovieHistoryViewModel> model);
  bool isEditState() const { return isEditState_; }
  // Kept for the page; the tile looks the same either way.
  void setIsEditState(bool editing) { isEditState_ = editing; }
  // Shows or hides the shade and the mark together.
  void showShadeView(bool show);

  kit::ImageView* movieIconView() const { return movieIconView_.get(); }
  kit::Label* movieNameLabel() const { return movieNameLabel_.get(); }
  kit::Label* timeTipLabel() const { return timeTipLabel_.get(); }
  kit::Label* timeLengthLabel() const { return timeLengthLabel_.get(); }
  kit::View* backView() const { return backView_.get(); }
  kit::ImageView* btnSel() const { return btnSel_.get(); }

  void layoutSubviews() override;

 private:
  void build();

  std::shared_ptr<PXMMovieHistoryViewModel> model_;
  bool isEditState_ = false;
  std::shared_ptr<kit::ImageView> movieIconView_;
  std::shared_ptr<kit::Label> movieNameLabel_;
  std::shared_ptr<kit::Label> timeTipLabel_;
  std::shared_ptr<kit::Label> timeLengthLabel_;
  std::shared_ptr<kit::View> backView_;
  std::shared_ptr<kit::ImageView> btnSel_;
};
