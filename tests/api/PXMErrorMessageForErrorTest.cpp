// The message picker: which text a screen shows for an API error.

#include <gtest/gtest.h>

#include "api/facade/PXMErrorMessageForError.h"
#include "api/transport/PXMServerReply.h"
#include "kit/net/HttpClient.h"

namespace {

TEST(PXMErrorMessageForError, PicksTheTextByCode) {
  struct Case {
    const char* name;
    std::optional<kit::Error> error;
    std::optional<std::string> message;
  } cases[] = {
      {"no error", std::nullopt, std::nullopt},
      {"status 0", PXMTableError(0), "网络错误"},
      {"status 2", PXMTableError(2), "网络错误"},
      {"status 3", PXMTableError(3), "用户过期,请重新登录"},
      {"status 37", PXMTableError(37), "此用户被禁止分享内容"},
      {"status 40", PXMTableError(40), "用户昵称包含屏蔽词"},
      {"status 41", PXMTableError(41), "网络错误"},
      {"status 99", PXMTableError(99), "网络错误"},
      {"empty reply (-1)", PXMClientError(kPXMEmptyReplyCode), "返回数据为空"},
      {"unreadable reply (-2)", PXMClientError(kPXMUndecodableReplyCode), "解密后解析JSON失败"},
      // A failed transfer has no client text of its own: it is still reported, never silently.
      {"time-out", PXMTableError(kit::net::kNetTimedOut), "网络错误"},
      {"transport error of the HTTP layer",
       kit::Error{kit::net::kNetErrorDomain, kit::net::kNetCannotConnect, "", {}}, "网络错误"},
      // A table code whose error carries no table text still shows the table's text.
      {"bare status 13", kit::Error{kPXMErrorDomain, 13, "", {}}, "短信验证码不正确"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PXMErrorMessageForError(c.error), c.message);
  }
}

}  // namespace
