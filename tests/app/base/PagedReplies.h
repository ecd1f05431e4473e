#pragma once

// The server's answers to a page in the paging tests. Include from tests only.

#include <optional>

#include "app/base/PXMPagedList.h"
#include "kit/core/Error.h"

namespace paged_test {

// What the server answers for one page.
enum class PageReply { Records, Empty, Status31, Failed };

// Answers `reply` (a PXMPagedList<int>::Reply) as `what` says: three records numbered from
// `first`, none, status 31 or a timeout.
template <class Reply>
void answerPage(const Reply& reply, PageReply what, int first) {
  switch (what) {
    case PageReply::Records:
      reply({first, first + 1, first + 2}, std::nullopt);
      break;
    case PageReply::Empty:
      reply({}, std::nullopt);
      break;
    case PageReply::Status31:
      reply({}, kit::Error{"PXMNet", PXMPaging::kStatusNoMoreData, "内容不存在或无限访问", {}});
      break;
    case PageReply::Failed:
      reply({}, kit::Error{"PXMNet", -1001, "timed out", {}});
      break;
  }
}

}  // namespace paged_test
