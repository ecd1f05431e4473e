#pragma once

#include <map>
#include <memory>
#include <string>

#include "kit/widgets/RefreshHeader.h"

namespace kit {

class Label;

// A pull-down header that says what it does: a state label with a title per state and, below
// it, when the list was last updated. Screens hide either label, change the titles, or add
// their own pictures around them in placeSubviews.
class RefreshStateHeader : public RefreshHeader {
 public:
  static constexpr const char* kIdleTitle = "下拉刷新";
  static constexpr const char* kPullingTitle = "松开即可刷新";
  static constexpr const char* kRefreshingTitle = "正在刷新...";
  static constexpr const char* kLastUpdatedPrefix = "上次更新：";
  static constexpr const char* kToday = "今天";
  static constexpr const char* kNoRecord = "暂无记录";

  static std::shared_ptr<RefreshStateHeader> headerWithRefreshingBlock(RefreshingBlock block) {
    return withRefreshingBlock<RefreshStateHeader>(std::move(block));
  }

  RefreshStateHeader();
  ~RefreshStateHeader() override;

  // Made on first use.
  Label* stateLabel();
  Label* lastUpdatedTimeLabel();

  // The state label's text in `state` (none: empty).
  void setTitle(const std::string& title, RefreshState state);
  std::string title(RefreshState state) const;

  void setLastUpdatedTimeKey(const std::string& key) override;
  void setState(RefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  void updateLastUpdatedTimeText();

  std::shared_ptr<Label> stateLabel_;
  std::shared_ptr<Label> lastUpdatedTimeLabel_;
  std::map<RefreshState, std::string> titles_;
};

}  // namespace kit
