#pragma once

#include <memory>

#include "kit/core/Object.h"
#include "kit/ui/EmptyDataSet.h"
#include "kit/ui/TableView.h"

namespace kit {
class Button;
}  // namespace kit

class PXMBaseTableView;

// The owner of a PXMBaseTableView that reloads when the user taps its empty state.
class PXMBaseTableViewDelegate {
 public:
  virtual ~PXMBaseTableViewDelegate() = 0;  // a protocol stays abstract (see kit::Weak)
  virtual void baseTableViewRefreshClick(PXMBaseTableView* tableView) { (void)tableView; }
};
inline PXMBaseTableViewDelegate::~PXMBaseTableViewDelegate() = default;

// A table that shows its own empty state whenever it has no rows: a two-frame loading
// animation while its owner says it is loading, otherwise a picture the user taps to ask the
// owner to load again. The state is built anew each time the list turns up empty, so an owner
// that changes `loading` reloads the table (or its empty state) to show the change.
class PXMBaseTableView : public kit::TableView,
                         public kit::EmptyDataSetSource,
                         public kit::EmptyDataSetDelegate {
 public:
  static constexpr const char* kLoadingFirstImageName = "loading1";
  static constexpr const char* kLoadingSecondImageName = "loading2";
  static constexpr const char* kReloadImageName = "noEnshrine";
  static constexpr double kLoadingCycle = 0.3;
  static constexpr double kEmptyHeight = 300;
  static constexpr double kEmptyContentSize = 150;

  // Pages that build their table in code use this constructor too.
  explicit PXMBaseTableView(const kit::Rect& frame = {},
                            kit::TableViewStyle style = kit::TableViewStyle::Plain);
  ~PXMBaseTableView() override;

  // Makes the table its own empty-state source and delegate.
  void configEmptyView();

  bool isLoading() const { return loading_; }
  void setLoading(bool loading) { loading_ = loading; }
  PXMBaseTableViewDelegate* baseDelegate() const { return baseDelegate_.get(); }
  void setBaseDelegate(kit::Weak<PXMBaseTableViewDelegate> delegate) { baseDelegate_ = delegate; }
  // The empty state built last (null before the first).
  const std::shared_ptr<kit::View>& emptyView() const { return emptyView_; }
  void setEmptyView(std::shared_ptr<kit::View> view) { emptyView_ = std::move(view); }

  // Tells the base delegate that the user asked to load again.
  void reloadBtnClick(kit::Button* sender);

  // A screen-wide, 300-point-high view holding the loading animation or the reload picture,
  // 150 points square and centred.
  std::shared_ptr<kit::View> customViewForEmptyDataSet(kit::ScrollView* list) override;

 private:
  bool loading_ = false;
  kit::Weak<PXMBaseTableViewDelegate> baseDelegate_;
  std::shared_ptr<kit::View> emptyView_;
};
