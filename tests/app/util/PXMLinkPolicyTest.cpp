// Where a tapped link goes: inside the API base it loads in place, another web address opens
// the in-app browser, anything else is refused. Addresses are compared parsed, so look-alike
// hosts, other ports and paths beside the base's folder are outside.
#include "util/PXMLinkPolicy.h"

#include <gtest/gtest.h>

namespace {

using PXMLinkPolicy::LinkAction;

TEST(PXMLinkPolicyTest, LinksInsideTheBaseLoadInPlaceOthersOpenTheBrowserOrAreRefused) {
  struct Case {
    const char* base;
    const char* url;
    LinkAction action;
  };
  const Case cases[] = {
      {"http://127.0.0.1:38080/", "http://127.0.0.1:38080/static/devices/s1-specs.html",
       LinkAction::LoadInPlace},
      {"http://api.rozeroza.com/", "HTTP://API.Rozeroza.com:80/a?b#c", LinkAction::LoadInPlace},
      {"http://api.rozeroza.com/", "http://api.rozeroza.com", LinkAction::LoadInPlace},
      {"http://api.rozeroza.com/v2", "http://api.rozeroza.com/v2/page", LinkAction::LoadInPlace},
      {"http://api.rozeroza.com/v2", "http://api.rozeroza.com/v2", LinkAction::LoadInPlace},
      // Outside: a look-alike host, user information, another port, scheme or folder.
      {"http://api.rozeroza.com/", "http://api.rozeroza.com.evil.net/", LinkAction::OpenInBrowser},
      {"http://api.rozeroza.com/", "http://api.rozeroza.com@evil.net/", LinkAction::OpenInBrowser},
      {"http://127.0.0.1:38080/", "http://127.0.0.1:38081/", LinkAction::OpenInBrowser},
      {"http://127.0.0.1:38080/", "http://localhost:38080/", LinkAction::OpenInBrowser},
      {"http://api.rozeroza.com/", "https://api.rozeroza.com/", LinkAction::OpenInBrowser},
      {"http://api.rozeroza.com/v2", "http://api.rozeroza.com/v20/page", LinkAction::OpenInBrowser},
      {"http://api.rozeroza.com/", "https://item.jd.com/100012.html", LinkAction::OpenInBrowser},
      // Not web addresses at all.
      {"http://api.rozeroza.com/", "weixin://dl/business", LinkAction::Refuse},
      {"http://api.rozeroza.com/", "javascript:alert(1)", LinkAction::Refuse},
      {"http://api.rozeroza.com/", "tel:10086", LinkAction::Refuse},
      {"http://api.rozeroza.com/", "/static/page.html", LinkAction::Refuse},
      {"http://api.rozeroza.com/", "http://", LinkAction::Refuse},
      {"http://api.rozeroza.com/", "http://host:99999/", LinkAction::Refuse},
      {"http://api.rozeroza.com/", "http://host/a b", LinkAction::Refuse},
      // A base that is no web address holds nothing.
      {"", "http://api.rozeroza.com/", LinkAction::OpenInBrowser},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PXMLinkPolicy::actionForLink(c.url, c.base), c.action) << c.base << " " << c.url;
}

TEST(PXMLinkPolicyTest, OnlyWebAddressesGoToTheSystem) {
  EXPECT_TRUE(PXMLinkPolicy::mayOpenWithSystem("https://item.jd.com/100012.html"));
  EXPECT_TRUE(PXMLinkPolicy::mayOpenWithSystem("http://[::1]:8080/x"));
  for (const char* url :
       {"itms-apps://itunes.apple.com/app", "file:///etc/passwd", "", "mailto:a@b"})
    EXPECT_FALSE(PXMLinkPolicy::mayOpenWithSystem(url)) << url;
}

TEST(PXMLinkPolicyTest, ParsedPartsDefaultThePortAndPath) {
  PXMLinkPolicy::WebAddress address;
  ASSERT_TRUE(PXMLinkPolicy::parseWebAddress("HTTPS://Shop.Example.com?q=1", &address));
  EXPECT_EQ(address.scheme, "https");
  EXPECT_EQ(address.host, "shop.example.com");
  EXPECT_EQ(address.port, 443);
  EXPECT_EQ(address.path, "/");
}

}  // namespace
