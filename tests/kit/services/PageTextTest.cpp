/*
 * Tests turning HTML into readable text, first as a plain function and then as a fetch over HTTP.
 * A table of small pages fixes the rules for line breaks, spaces, dropped elements, entities and
 * charsets, and two further tests cover extreme nesting and outside references. The fetch tests
 * use a scripted local server and turn the main run loop until the callback arrives, so they must
 * run on the thread that owns that loop.
 */
#include "kit/services/PageText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/core/MainThread.h"
#include "kit/core/RunLoop.h"
#include "kit/net/HttpClient.h"
#include "kit/testing/Barriers.h"
#include "kit/testing/ScriptedHttpServer.h"

namespace {

using kit::htmlToText;
using kit::testing::ScriptedHttpServer;
using kit::testing::ScriptedReply;

// One page and the exact text expected from it. `name` becomes the end of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct TextCase {
  const char* name;
  std::string html;
  std::string text;
};

class HtmlToText : public ::testing::TestWithParam<TextCase> {};

TEST_P(HtmlToText, GivesWhatAReaderSees) {
  EXPECT_EQ(htmlToText(GetParam().html), GetParam().text);
}

// Expected texts have no newline at the end, and blocks without visible text add no line:
// "NoEmptyLines" gives "a\nb" despite an empty paragraph, two breaks and a blank div between them.
// Cells of a table row are joined by a space, while rows and list items each take a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlToText,
    ::testing::Values(
        TextCase{"Empty", "", ""}, TextCase{"PlainText", "hello", "hello"},
        TextCase{"BlocksEndLines",
                 "<html><head><title>T</title></head><body><h1>标题</h1><p>第一段</p>"
                 "<div>第二段</div></body></html>",
                 "标题\n第一段\n第二段"},
        TextCase{"InlineStaysOnTheLine", "<p>a <b>bold</b> and <a href='x'>link</a>.</p>",
                 "a bold and link."},
        TextCase{"WhitespaceCollapsed", "<p>  many \n\t spaces\r\n here  </p>", "many spaces here"},
        TextCase{"NoEmptyLines", "<div><p>a</p><p></p><br><br><div> </div><p>b</p></div>", "a\nb"},
        TextCase{"BrBreaksInsideAParagraph", "<p>one<br>two</p>", "one\ntwo"},
        TextCase{"ScriptStyleAndTemplateDropped",
                 "<style>p{color:red}</style><p>shown</p><script>var hidden = 1;</script>"
                 "<noscript>no</noscript><template><p>t</p></template>",
                 "shown"},
        TextCase{"ListItemsAndRows",
                 "<ul><li>one</li><li>two</li></ul><table><tr><td>a</td><td>b</td></tr>"
                 "<tr><th>c</th><td>d</td></tr></table>",
                 "one\ntwo\na b\nc d"},
        TextCase{"EntitiesDecoded", "<p>a &amp; b &lt;c&gt; &#20013;&#x6587;</p>",
                 "a & b <c> 中文"},
        TextCase{"BrokenMarkupRecovered", "<p>open <b>bold <i>both</p><p>next",
                 "open bold both\nnext"},
        TextCase{"CommentsIgnored", "<p>a<!-- hidden -->b</p>", "ab"},
        TextCase{"DeclaredCharsetGbk",
                 // "中文" in GBK.
                 "<meta charset=\"gbk\"><p>\xd6\xd0\xce\xc4</p>", "中文"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Each level opens two elements and closes neither, so nested(2, "x") is
// "<p>before</p><div><span><div><span>x". The paragraph in front shows whether text ahead of the
// deep part survives.
std::string nested(int levels, const std::string& inner) {
  std::string html = "<p>before</p>";
  for (int i = 0; i < levels; ++i) html += "<div><span>";
  return html + inner;
}

// Pages nest far deeper than a tidy document; past the parser's limit the rest is cut off,
// never the process.
TEST(HtmlToTextLimits, DeepNesting) {
  // 500 levels are 1000 open elements and must still give the whole text. With 50000 levels only
  // the first 6 characters, the length of "before", are compared, as the rest depends on where the
  // parser stops.
  EXPECT_EQ(htmlToText(nested(500, "deep")), "before\ndeep");
  EXPECT_EQ(htmlToText(nested(50000, "deep")).substr(0, 6), "before");
}

// The parser never reaches out: neither for a document type's address nor for anything a page
// refers to.
TEST(HtmlToTextLimits, NeverFetchesWhatThePageNames) {
  // The addresses point at a live local server, so an attempt to load one would show up in
  // requests(). The undeclared entity &ext; must stay in the text as written.
  ScriptedHttpServer server;
  std::string html = "<!DOCTYPE html SYSTEM \"" + server.url("page.dtd") +
                     "\"><html><body><img src=\"" + server.url("a.png") + "\"><iframe src=\"" +
                     server.url("frame") + "\"></iframe><p>text &ext;</p></body></html>";
  EXPECT_EQ(htmlToText(html), "text &ext;");
  EXPECT_TRUE(server.requests().empty());
}

// What the callback received. `called` is kept apart from text and error so that the wait can end
// whichever of them is set.
struct FetchResult {
  std::optional<std::string> text;
  std::optional<kit::Error> error;
  bool called = false;
  bool onMainThread = false;
};

// Makes an asynchronous fetch look synchronous for the tests. The callback writes to locals by
// reference, so the function waits for it before returning the result.
FetchResult fetch(const std::string& url, kit::PageTextOptions options = {}) {
  FetchResult result;
  bool returned = false;
  kit::fetchPageText(
      url,
      [&](std::optional<std::string> text, std::optional<kit::Error> error) {
        // `returned` turns true only after fetchPageText comes back, so a callback made from
        // inside the call fails here. This holds for errors too, such as an address refused at
        // once.
        EXPECT_TRUE(returned) << "completed inside fetchPageText";
        result.text = std::move(text);
        result.error = std::move(error);
        result.onMainThread = kit::isMainThread();
        result.called = true;
      },
      options);
  returned = true;
  // The loop has to be turned here because the completion is delivered on the main queue, which
  // this thread would otherwise block.
  EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return result.called; }, 20));
  return result;
}

TEST(FetchPageText, GivesThePagesTextOnTheMainQueue) {
  ScriptedHttpServer server;
  server.enqueue("GET", "/article",
                 ScriptedReply::text(200, "<h1>标题</h1><p>正文</p>", "text/html"));
  FetchResult r = fetch(server.url("article"));
  // Stops the test before *r.text would read an empty optional, and prints the error's message
  // when there is one.
  ASSERT_TRUE(r.text) << (r.error ? r.error->message : "");
  EXPECT_EQ(*r.text, "标题\n正文");
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.onMainThread);
}

TEST(FetchPageText, FailuresGiveTheTransportsError) {
  ScriptedHttpServer server;
  server.enqueue("GET", "/missing", ScriptedReply::text(404, "<p>not found</p>", "text/html"));
  // One byte over the default cap of 2 MB.
  server.enqueue("GET", "/big",
                 ScriptedReply::text(200, std::string(2 * 1024 * 1024 + 1, 'x'), "text/html"));
  struct Case {
    std::string url;
    kit::PageTextOptions options;
    int64_t code;
  };
  // Three ways to fail: a bad status, a body one byte too long (2097153 bytes) and a scheme that
  // isn't supported. The last needs no scripted reply.
  for (const Case& c : {Case{server.url("missing"), {}, kit::net::kNetBadServerResponse},
                        Case{server.url("big"), {}, kit::net::kNetDataLengthExceedsMaximum},
                        Case{"ftp://127.0.0.1/file", {}, kit::net::kNetUnsupportedURL}}) {
    SCOPED_TRACE(c.url);
    FetchResult r = fetch(c.url, c.options);
    // A 404 page has readable HTML of its own, yet its text must not be passed off as the
    // article's.
    EXPECT_FALSE(r.text);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain, kit::net::kNetErrorDomain);
    EXPECT_EQ(r.error->code, c.code);
  }
}

}  // namespace
