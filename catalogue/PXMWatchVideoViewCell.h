/*
 * Declares a collection cell that serves its own table as data source and delegate, and is also
 * the delegate of the slide and strip cells inside it. The hosting page supplies the lists through
 * setWatchDataSource and the reactions to taps through three callbacks; the cell itself does no
 * navigation.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "catalogue/PXMCenterViewCell.h"
#include "catalogue/PXMVideoTableCell.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/TableView.h"

// Forward declarations are enough here, because this header handles the records through shared
// pointers alone.
class PXMMovieColumModel;
class PXMMovieModel;
class PXMSlideShowListModel;

// The first page of the watch-video page (under "推荐"): every column as three rows, its kind
// (icon and description), one featured slide and its poster strip. Slides and posters open the
// video through the hosting page's callbacks.
class PXMWatchVideoViewCell : public kit::CollectionViewCell,
                              public kit::TableViewDataSource,
                              public kit::TableViewDelegate,
                              public PXMVideoTableCellDelegate,
                              public PXMCenterViewCellDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "watchVideoId";
  // Also used, negated, as the table's starting offset, so the two stay in step.
  static constexpr double kTopInset = 107;
  static constexpr double kBottomInset = 49;

  using Columns = std::vector<std::shared_ptr<PXMMovieColumModel>>;
  using Slides = std::vector<std::shared_ptr<PXMSlideShowListModel>>;

  PXMWatchVideoViewCell();
  explicit PXMWatchVideoViewCell(const kit::Rect& frame);
  ~PXMWatchVideoViewCell() override;

  // [columns, slides] from the hosting page.
  void setWatchDataSource(Columns columns, Slides slides);
  // These return references to the members, so what they refer to changes with the next
  // setWatchDataSource.
  const Columns& columModels() const { return columModels_; }
  const Slides& specialListModels() const { return specialListModels_; }
  kit::TableView* tableView() const { return tableView_.get(); }

  // The callbacks stay set until replaced, also when the cell is reused. They should not own the
  // hosting page strongly if that page keeps this cell alive, or neither would be freed.
  void setVideoDetailVCWithSlideModel(
      std::function<void(std::shared_ptr<PXMSlideShowListModel>)> cb) {
    videoDetailVCWithSlideModel_ = std::move(cb);
  }
  void setVideoDetailVCWithMovieModel(std::function<void(std::shared_ptr<PXMMovieModel>)> cb) {
    videoDetailVCWithMovieModel_ = std::move(cb);
  }
  void setVideoVerticalListVCWtihCell(std::function<void(PXMVideoTableCell*)> cb) {
    videoVerticalListVCWtihCell_ = std::move(cb);
  }

  // The slide of column c: the c-th, or the last when there are fewer slides than columns.
  std::shared_ptr<PXMSlideShowListModel> slideForColumn(size_t c) const;

  // Three sections per column, so four columns give twelve; cellForRow divides by the same 3.
  int numberOfSections(kit::TableView*) override { return int(3 * columModels_.size()); }
  int numberOfRows(kit::TableView*, int) override { return 1; }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView* table,
                                                 kit::IndexPath indexPath) override;
  double heightForRow(kit::TableView* table, kit::IndexPath indexPath) override;
  double heightForHeader(kit::TableView* table, int section) override;
  // Nearly zero, so the empty footer views add no visible space between sections.
  double heightForFooter(kit::TableView*, int) override { return 0.001; }
  std::shared_ptr<kit::View> viewForHeader(kit::TableView*, int) override;
  std::shared_ptr<kit::View> viewForFooter(kit::TableView*, int) override;

  void handleCurrentViewCell(PXMCenterViewCell* cell) override;
  void videoTableCell(PXMVideoTableCell* cell, const std::shared_ptr<PXMMovieModel>& item,
                      kit::IndexPath indexPath) override;
  void selectVideoTableCell(PXMVideoTableCell* cell) override;

  void layoutSubviews() override;

 private:
  void setupSuperUI();
  void configTableView();

  // Matched by index: slide c goes with column c. The slide list may be shorter, which
  // slideForColumn handles.
  Columns columModels_;
  Slides specialListModels_;
  std::shared_ptr<kit::TableView> tableView_;
  // Each may be empty; the delegate methods test it before calling.
  std::function<void(std::shared_ptr<PXMSlideShowListModel>)> videoDetailVCWithSlideModel_;
  std::function<void(std::shared_ptr<PXMMovieModel>)> videoDetailVCWithMovieModel_;
  std::function<void(PXMVideoTableCell*)> videoVerticalListVCWtihCell_;
};
