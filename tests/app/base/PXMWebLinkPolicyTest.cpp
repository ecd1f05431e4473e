// What the pages that show the API server's web pages do with a navigation: load in place, open
// the in-app browser, or refuse; and when an address counts as inside the API server.
#include "app/base/PXMWebLinkPolicy.h"

#include <gtest/gtest.h>

namespace {

using PXMWebLinkPolicy::Action;
using Type = kit::WebViewNavigationType;

TEST(PXMWebLinkPolicy, InsideTheBaseComparesSchemeHostPortThenPathPrefix) {
  struct Case {
    const char* url;
    const char* base;
    bool inside;
  } cases[] = {
      {"http://api.vr.cn/static/a.html", "http://api.vr.cn/", true},
      {"http://API.VR.cn/static/a.html", "http://api.vr.cn/", true},
      {"http://api.vr.cn:80/x", "http://api.vr.cn/", true},
      {"http://api.vr.cn", "http://api.vr.cn/", true},
      {"http://api.vr.cn?x=1", "http://api.vr.cn/", true},
      {"http://127.0.0.1:8080/static/a", "http://127.0.0.1:8080/", true},
      {"http://127.0.0.1:8081/static/a", "http://127.0.0.1:8080/", false},
      {"http://127.0.0.1/static/a", "http://127.0.0.1:8080/", false},
      {"https://api.vr.cn/x", "http://api.vr.cn/", false},
      {"https://api.vr.cn:443/x", "https://api.vr.cn/", true},
      // A longer host that starts with the base's, and a user name that looks like the base.
      {"http://api.vr.cn.evil.com/x", "http://api.vr.cn/", false},
      {"http://api.vr.cn@evil.com/x", "http://api.vr.cn/", false},
      {"http://api.vr.cn:80@evil.com/x", "http://api.vr.cn/", false},
      // The base's path is a prefix of the address's path.
      {"http://api.vr.cn/v2/list", "http://api.vr.cn/v2/", true},
      {"http://api.vr.cn/v1/list", "http://api.vr.cn/v2/", false},
      {"http://api.vr.cn/x?u=http://api.vr.cn/v2/", "http://api.vr.cn/v2/", false},
      {"http://[::1]:9000/a", "http://[::1]:9000/", true},
      {"http://[::1]:9001/a", "http://[::1]:9000/", false},
      // Not web addresses on either side.
      {"mailto:a@api.vr.cn", "http://api.vr.cn/", false},
      {"http://api.vr.cn/x", "", false},
      {"http:/api.vr.cn/x", "http://api.vr.cn/", false},
      {"http://api.vr.cn:99999/x", "http://api.vr.cn/", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PXMWebLinkPolicy::isInsideBase(c.url, c.base), c.inside) << c.url << " in " << c.base;
}

TEST(PXMWebLinkPolicy, ClickedForeignWebLinksOpenTheBrowserOtherSchemesAreRefused) {
  const char* base = "http://127.0.0.1:8080/";
  struct Case {
    const char* url;
    Type type;
    Action action;
  } cases[] = {
      {"http://127.0.0.1:9090/news.html", Type::LinkClicked, Action::OpenInBrowser},
      {"https://www.example.com/", Type::LinkClicked, Action::OpenInBrowser},
      {"HTTPS://www.example.com/", Type::LinkClicked, Action::OpenInBrowser},
      {"http://127.0.0.1:8080/static/articles/b.html", Type::LinkClicked, Action::LoadInPlace},
      // The same foreign address reached otherwise loads in place.
      {"http://127.0.0.1:9090/news.html", Type::Other, Action::LoadInPlace},
      {"http://127.0.0.1:9090/news.html", Type::FormSubmitted, Action::LoadInPlace},
      {"http://127.0.0.1:9090/news.html", Type::BackForward, Action::LoadInPlace},
      {"http://127.0.0.1:9090/news.html", Type::Reload, Action::LoadInPlace},
      // Other schemes, whatever caused them.
      {"mailto:editor@vr.cn", Type::LinkClicked, Action::Refuse},
      {"javascript:alert(1)", Type::LinkClicked, Action::Refuse},
      {"javascript:alert(1)", Type::Other, Action::Refuse},
      {"file:///etc/passwd", Type::Other, Action::Refuse},
      {"weixin://dl/chat", Type::LinkClicked, Action::Refuse},
      {"about:blank", Type::Other, Action::Refuse},
      {"", Type::Other, Action::Refuse},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PXMWebLinkPolicy::actionForNavigation(c.url, c.type, base), c.action)
        << c.url << " type " << int(c.type);
}

}  // namespace
