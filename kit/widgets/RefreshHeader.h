#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/widgets/RefreshComponent.h"

namespace kit {

// The pull-down header of a list: it sits just above the content, becomes pulling when
// dragged its height past the top, and refreshes when released there. While refreshing, the
// scroll view's top inset is widened by the header's height (so the header stays in view) and
// narrowed back when refreshing ends. The end of every refresh is kept in the user defaults
// as the list's last-updated time.
class RefreshHeader : public RefreshComponent {
 public:
  static constexpr double kHeight = 54;
  static constexpr const char* kDefaultLastUpdatedTimeKey = "RefreshHeaderLastUpdatedTime";

  static std::shared_ptr<RefreshHeader> headerWithRefreshingBlock(RefreshingBlock block) {
    return withRefreshingBlock<RefreshHeader>(std::move(block));
  }

  // The user-defaults key of the last-updated time (lists that refresh separately give
  // their own).
  const std::string& lastUpdatedTimeKey() const { return lastUpdatedTimeKey_; }
  virtual void setLastUpdatedTimeKey(const std::string& key) { lastUpdatedTimeKey_ = key; }
  // When a refresh last ended (seconds since 1970); none before the first.
  std::optional<double> lastUpdatedTime() const;

  void setState(RefreshState state) override;

 protected:
  void prepare() override;
  void placeSubviews() override;
  void scrollViewContentOffsetDidChange() override;

 private:
  // While refreshing, the top inset follows the content: the full header while it shows, the
  // original inset once the list is scrolled down (so section headers pin at the top).
  void followInsetWhileRefreshing();

  std::string lastUpdatedTimeKey_ = kDefaultLastUpdatedTimeKey;
};

}  // namespace kit
