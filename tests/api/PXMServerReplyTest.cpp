#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/transport/PXMSecurityTools.h"
#include "api/transport/PXMServerModel.h"
#include "api/transport/PXMServerReply.h"
#include "kit/core/Json.h"
#include "kit/core/KeyedArchive.h"
#include "tools/api-sandbox/SandboxData.h"

namespace {

using kit::json;

// What one completion call delivered.
struct Delivery {
  int calls = 0;
  std::shared_ptr<PXMServerModel> envelope;
  std::optional<kit::Error> error;

  PXMReplyCompletion completion() {
    return [this](std::shared_ptr<PXMServerModel> e, std::optional<kit::Error> err) {
      ++calls;
      envelope = std::move(e);
      error = std::move(err);
    };
  }
};

// The table as the server documents it, kept apart from the code in the sandbox's
// status-texts.json; codes not listed give "网络错误".
const std::map<int, std::string>& documentedStatusTexts() {
  return sandbox::errorStatusTexts();
}

TEST(PXMStatusTable, TheDocumentedTableHoldsEveryErrorStatus) {
  const auto& texts = documentedStatusTexts();
  ASSERT_EQ(texts.size(), 40u) << "statuses 2 to 41";
  EXPECT_EQ(texts.begin()->first, 2);
  EXPECT_EQ(texts.rbegin()->first, 41);
}

std::string expectedStatusText(int64_t code) {
  if (code < INT_MIN || code > INT_MAX) return "网络错误";
  auto it = documentedStatusTexts().find(int(code));
  return it == documentedStatusTexts().end() ? "网络错误" : it->second;
}

TEST(PXMStatusTable, EveryCodeHasItsTextAndTableErrorsCarryIt) {
  std::vector<int64_t> codes = {-1001, -1009, -2, -1, INT64_MIN, INT64_MAX, 100, 200, 500};
  for (int64_t code = 0; code <= 45; ++code) codes.push_back(code);
  for (int64_t code : codes) {
    std::string text = expectedStatusText(code);
    EXPECT_EQ(PXMStatusMessage(code), text) << code;
    kit::Error error = PXMTableError(code);
    EXPECT_EQ(error.domain, "dez.edudizuz.errordomain") << code;
    EXPECT_EQ(error.code, code);
    EXPECT_EQ(error.message, text) << code;
    EXPECT_EQ(error.info("errorUserInfoDesKey"), text) << code;
    EXPECT_EQ(error.info("NSLocalizedDescription"), text) << code;
    EXPECT_EQ(error.info("errorUserDefineKey"), std::nullopt) << code;
  }
}

TEST(PXMStatusTable, ClientErrorsCarryTheirOwnTextAndNoDescription) {
  const std::pair<int64_t, const char*> cases[] = {{-1, "返回数据为空"},
                                                   {-2, "解密后解析JSON失败"}};
  for (auto [code, text] : cases) {
    kit::Error error = PXMClientError(code);
    EXPECT_EQ(error.domain, kPXMErrorDomain);
    EXPECT_EQ(error.code, code);
    EXPECT_EQ(error.message, "");
    EXPECT_EQ(error.info("errorUserDefineKey"), text);
    EXPECT_EQ(error.info("errorUserInfoDesKey"), std::nullopt);
    EXPECT_EQ(error.info("NSLocalizedDescription"), std::nullopt);
  }
}

class PXMParseReplyTest : public api_test::PayloadKeyTest {
 protected:
  static std::string encrypted(const std::string& plain) {
    return PXMSecurityTools::encryptWithText(plain);
  }
  static Delivery parse(const std::optional<std::string>& body) {
    Delivery d;
    PXMParseReply(body, d.completion());
    return d;
  }
};

TEST_F(PXMParseReplyTest, BodiesThatCarryNoEnvelopeAreClientErrors) {
  struct Case {
    const char* name;
    std::optional<std::string> body;
    int64_t code;
  };
  const Case cases[] = {
      {"no body", std::nullopt, -1},
      {"empty body", std::string(), -1},
      {"not Base64", std::string("<html>502 Bad Gateway</html>"), -2},
      {"Base64 with a line break", encrypted("{\"status\":1}").insert(8, "\n"), -2},
      {"plain words", encrypted("server busy"), -2},
      {"a bare number", encrypted("42"), -2},
      {"a bare string", encrypted("\"ok\""), -2},
      {"encrypted empty text", encrypted(""), -2},
      {"not UTF-8", std::string("\xff\xfe\x00\x01", 4), -2},
  };
  for (const Case& c : cases) {
    Delivery d = parse(c.body);
    EXPECT_EQ(d.calls, 1) << c.name;
    EXPECT_EQ(d.envelope, nullptr) << c.name;
    ASSERT_TRUE(d.error) << c.name;
    EXPECT_EQ(*d.error, PXMClientError(c.code)) << c.name;
  }
}

TEST_F(PXMParseReplyTest, TheStatusDecidesWhatReachesTheCaller) {
  struct Case {
    const char* plain;
    bool envelope;                 // whether the envelope is delivered
    std::optional<int64_t> error;  // the table error's code
    int64_t status;
  };
  const Case cases[] = {
      {R"({"status":1,"status_desc":"成功","content":[{"id":"7","title":"星空"}]})", true,
       std::nullopt, 1},
      {R"({"status":"1","status_desc":"成功","content":[]})", true, std::nullopt, 1},
      {R"({"status":37,"status_desc":"禁止","content":[]})", true, 37, 37},
      {R"({"status":"37"})", true, 37, 37},
      {R"({"status":31,"status_desc":"无","content":[]})", false, 31, 31},
      {R"({"status":3,"content":[]})", false, 3, 3},
      {R"({"status":42})", false, 42, 42},
      {R"({"status":0})", false, 0, 0},
  };
  for (const Case& c : cases) {
    Delivery d = parse(encrypted(c.plain));
    EXPECT_EQ(d.calls, 1) << c.plain;
    EXPECT_EQ(d.envelope != nullptr, c.envelope) << c.plain;
    if (d.envelope) {
      EXPECT_EQ(d.envelope->status(), c.status) << c.plain;
    }
    if (c.error) {
      ASSERT_TRUE(d.error) << c.plain;
      EXPECT_EQ(*d.error, PXMTableError(*c.error)) << c.plain;
    } else {
      EXPECT_FALSE(d.error) << c.plain;
    }
  }
}

// A status is the server's word only when it reads as an integer: a whole number within 64 bits
// or a text of digits. Any other value makes the reply unreadable (error -2, as one that does
// not decrypt), never status 0, which callers take for the server's refusal.
TEST_F(PXMParseReplyTest, AStatusThatIsNoReadableIntegerMakesTheReplyUnreadable) {
  struct Case {
    const char* status;              // the member's JSON text; null: no member
    std::optional<int64_t> readsAs;  // null: unreadable
  };
  const Case cases[] = {
      {"1", 1},
      {"0", 0},
      {"37", 37},
      {"-1", -1},
      {"\"1\"", 1},
      {"\"31\"", 31},
      {"\"-1\"", -1},
      {"1.0", 1},
      {"9223372036854775807", INT64_MAX},
      {nullptr, std::nullopt},
      {"null", std::nullopt},
      {"1E400", std::nullopt},  // beyond a double: parsed as null
      {"-1E400", std::nullopt},
      {"1.5", std::nullopt},
      {"1e30", std::nullopt},
      {"1000000000000000000000000000000", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"\"1.5\"", std::nullopt},
      {"\"1E400\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\" 1\"", std::nullopt},
      {"\"1abc\"", std::nullopt},
      {"\"99999999999999999999\"", std::nullopt},
      {"\"-\"", std::nullopt},
      {"true", std::nullopt},
      {"[1]", std::nullopt},
      {"{\"code\":1}", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string plain = c.status ? std::string(R"({"status":)") + c.status +
                                             R"(,"status_desc":"x","content":[1]})"
                                       : std::string(R"({"status_desc":"x","content":[1]})");
    SCOPED_TRACE(plain);
    Delivery d = parse(encrypted(plain));
    EXPECT_EQ(d.calls, 1);
    ASSERT_TRUE(d.error || d.envelope);
    if (!c.readsAs) {
      EXPECT_EQ(d.envelope, nullptr);
      ASSERT_TRUE(d.error);
      EXPECT_EQ(*d.error, PXMClientError(kPXMUndecodableReplyCode));
    } else if (*c.readsAs == kPXMStatusSuccess) {
      ASSERT_TRUE(d.envelope);
      EXPECT_EQ(d.envelope->status(), 1);
      EXPECT_FALSE(d.error);
    } else {
      ASSERT_TRUE(d.error);
      EXPECT_EQ(*d.error, PXMTableError(*c.readsAs));
    }
  }
  // A reply that is an array has no status either.
  Delivery d = parse(encrypted(R"([{"status":1}])"));
  ASSERT_TRUE(d.error);
  EXPECT_EQ(*d.error, PXMClientError(kPXMUndecodableReplyCode));
}

TEST_F(PXMParseReplyTest, TheEnvelopeKeepsWhatTheServerSent) {
  Delivery d = parse(encrypted(
      R"({"status":1,"status_desc":"成功","content":[{"id":"7","title":"星空","score":8.5}]})"));
  ASSERT_TRUE(d.envelope);
  ASSERT_NE(d.envelope->content(), nullptr);
  EXPECT_EQ(*d.envelope->content(), json::parse(R"([{"id":"7","title":"星空","score":8.5}])"));
  EXPECT_EQ(d.envelope->status_desc(), "成功");

  // A content sent as JSON text is stored parsed; one that is not JSON is absent.
  d = parse(encrypted(R"({"status":1,"content":"[{\"id\":1},{\"id\":2}]"})"));
  ASSERT_TRUE(d.envelope && d.envelope->content());
  EXPECT_EQ(*d.envelope->content(), json::parse(R"([{"id":1},{"id":2}])"));
  d = parse(encrypted(R"({"status":1,"content":"暂无数据"})"));
  ASSERT_TRUE(d.envelope);
  EXPECT_EQ(d.envelope->content(), nullptr);

  // Missing members stay absent.
  d = parse(encrypted(R"({"status":1})"));
  ASSERT_TRUE(d.envelope);
  EXPECT_EQ(d.envelope->content(), nullptr);
  EXPECT_EQ(d.envelope->status_desc(), std::nullopt);
}

// Calling an empty std::function throws std::bad_function_call: each outcome that would call
// the completion, in the parse and in the envelope step, must see that there is none.
TEST_F(PXMParseReplyTest, WithoutACompletionNothingIsCalled) {
  const std::pair<const char*, std::optional<std::string>> bodies[] = {
      {"no body", std::nullopt},
      {"empty body", std::string()},
      {"not decodable", std::string("<html>502 Bad Gateway</html>")},
      {"success", encrypted(R"({"status":1,"content":[]})")},
      {"share forbidden", encrypted(R"({"status":37})")},
      {"a table error", encrypted(R"({"status":3})")},
  };
  for (const auto& [what, body] : bodies) {
    EXPECT_NO_THROW(PXMParseReply(body, PXMReplyCompletion())) << what;
  }
}

TEST(PXMServerModel, SettingContentParsesText) {
  PXMServerModel model;
  model.setContent(json("[1,\"二\"]"));
  ASSERT_NE(model.content(), nullptr);
  EXPECT_EQ(*model.content(), json::parse(R"([1,"二"])"));
  model.setContent(json("not json"));
  EXPECT_EQ(model.content(), nullptr);
  model.setContent(json(12));
  ASSERT_NE(model.content(), nullptr);
  EXPECT_EQ(*model.content(), json(12));
  model.setContentNil();
  EXPECT_EQ(model.content(), nullptr);
}

TEST(PXMServerModel, DescriptionIsTheJsonOfTheProperties) {
  PXMServerModel model;
  EXPECT_EQ(model.description(), "{}");
  model.setStatus(1);
  model.setStatus_desc("成功");
  model.setContent(json::parse(R"([{"id":"7"}])"));
  EXPECT_EQ(json::parse(model.description()),
            json::parse(R"({"status":1,"status_desc":"成功","content":[{"id":"7"}]})"));
}

class PXMServerModelArchiveTest : public ::testing::Test {
 protected:
  // Archives through a binary property-list file and reads it back.
  std::shared_ptr<PXMServerModel> roundTrip(const PXMServerModel& model) {
    std::string path = dir_ / "envelope.plist";
    EXPECT_TRUE(kit::archiveRootObject(model, PXMServerModel::kClassName, path));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.rfind("bplist00", 0), 0u) << "not a binary property list";
    std::optional<kit::Coder> coder = kit::unarchiveFile(path);
    if (!coder) return nullptr;
    EXPECT_EQ(coder->className(), "PXMServerModel");
    return PXMServerModel::initWithCoder(*coder);
  }
  api_test::TempDir dir_;
};

TEST_F(PXMServerModelArchiveTest, AnEnvelopeSurvivesArchiving) {
  struct Case {
    const char* name;
    std::optional<int64_t> status;
    std::optional<std::string> desc;
    std::optional<json> content;
  };
  const Case cases[] = {
      {"list of records", 1, "成功",
       json::parse(R"([{"id":"7","title":"星空之旅","score":8.5,"plays":120034,"vr":true,
                       "tags":["科幻","太空"]},{"id":"8","title":"深海","score":-1,"tags":[]}])")},
      {"object", 1, std::nullopt, json::parse(R"({"url":"http://例子.cn/a b","n":0})")},
      {"all nil", std::nullopt, std::nullopt, std::nullopt},
      {"nulls inside", 37, "禁止", json::parse(R"([null,{"avatar":null,"id":1},2])")},
      {"empty array", 1, "", json::array()},
      {"a bare number", 1, "ok", json(3.25)},
      {"a bare text", 1, "ok", json("只是文字")},
      {"a huge integer", 1, "ok", json::parse("[18446744073709551615]")},
  };
  for (const Case& c : cases) {
    PXMServerModel model;
    model.setStatus(c.status);
    model.setStatus_desc(c.desc);
    if (c.content) model.setContent(json(kit::dumpJson(*c.content)));  // as the server sends it

    std::shared_ptr<PXMServerModel> back = roundTrip(model);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->status(), c.status) << c.name;
    EXPECT_EQ(back->status_desc(), c.desc) << c.name;
    if (c.content) {
      ASSERT_NE(back->content(), nullptr) << c.name;
      EXPECT_EQ(*back->content(), *c.content) << c.name;
      EXPECT_EQ(back->content()->type(), c.content->type()) << c.name;
    } else {
      EXPECT_EQ(back->content(), nullptr) << c.name;
    }
  }
}

// A long list (thousands of records) is archived as its JSON text, which reads back through
// setContent as the same value; just below the length it is kept as property-list values.
TEST_F(PXMServerModelArchiveTest, LongContentIsStoredAsItsJsonText) {
  json list = json::array();
  size_t length = 1;  // of the text "[" + records, each followed by "," or "]"
  while (length <= PXMServerModel::kLongContentBytes) {
    list.push_back({{"id", std::to_string(list.size())}, {"title", "航拍张家界"}, {"n", 3}});
    length += kit::dumpJson(list.back()).size() + 1;
  }
  json shorter = list;
  shorter.erase(shorter.size() - 1);
  ASSERT_GT(kit::dumpJson(list).size(), PXMServerModel::kLongContentBytes);
  ASSERT_LE(kit::dumpJson(shorter).size(), PXMServerModel::kLongContentBytes);
  for (const json* content : {&list, &shorter}) {
    PXMServerModel model;
    model.setStatus(1);
    model.setContent(*content);
    kit::Coder coder(PXMServerModel::kClassName);
    model.encode(coder);
    std::optional<kit::Value> stored = coder.decodeValue("content");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->isString(), content == &list);
    std::shared_ptr<PXMServerModel> back = roundTrip(model);
    ASSERT_TRUE(back && back->content());
    EXPECT_EQ(*back->content(), *content);
  }
}

// A reply's long list is archived as the very text the reply carried it in (not written out
// again), and reads back as the same value; a list given as a text, or a short one, is not.
TEST_F(PXMParseReplyTest, ALongContentIsArchivedAsTheTextTheReplyCarried) {
  // Spaces and escapes the compact form would not have, so the two texts differ.
  std::string records;
  // Twice the length: even written compactly the list is long.
  for (int i = 0; records.size() <= 2 * PXMServerModel::kLongContentBytes; ++i)
    records += std::string(i ? " ,\n" : "") + R"( { "id" : ")" + std::to_string(i) +
               R"(", "title" : "\u822a\u62cd \"\u5f20\u5bb6\u754c\"", "n" : 3.50 } )";
  const std::string list = "[" + records + "]";
  const std::string shortList = R"([ {"id" : "1"} ])";
  struct Case {
    const char* name;
    std::string reply;
    std::optional<std::string> archivedText;  // the content's archived text, if stored as text
  } cases[] = {
      {"a long list", R"({"status": 1, "content": )" + list + "}", list},
      {"a long object", R"({"content" : {"list":)" + list + R"(} , "status":1})",
       R"({"list":)" + list + "}"},
      {"the last of two contents", R"({"status":1,"content":[],"content":)" + list + "}", list},
      {"a list given as a text", R"({"status":1,"content":)" + json(list).dump() + "}",
       kit::dumpJson(json::parse(list))},
      {"a short list", R"({"status":1,"content":)" + shortList + "}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Delivery d = parse(encrypted(c.reply));
    ASSERT_TRUE(d.envelope && d.envelope->content());
    kit::Coder coder(PXMServerModel::kClassName);
    d.envelope->encode(coder);
    std::optional<kit::Value> stored = coder.decodeValue("content");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->isString(), c.archivedText.has_value());
    if (c.archivedText) {
      EXPECT_TRUE(stored->asString() == *c.archivedText);  // long: not printed
    }
    std::shared_ptr<PXMServerModel> back = PXMServerModel::initWithCoder(coder);
    ASSERT_TRUE(back && back->content());
    EXPECT_EQ(*back->content(), *d.envelope->content());
  }
}

TEST_F(PXMServerModelArchiveTest, RecordsAreStoredAsPropertyListValues) {
  PXMServerModel model;
  model.setStatus(1);
  model.setContent(json::parse(R"([{"id":"7","n":3}])"));
  kit::Coder coder(PXMServerModel::kClassName);
  model.encode(coder);
  std::optional<kit::Value> content = coder.decodeValue("content");
  ASSERT_TRUE(content);
  ASSERT_TRUE(content->isArray());
  EXPECT_EQ((*content)[0]["id"].asString(), "7");
  EXPECT_TRUE((*content)[0]["n"].isInteger());
  EXPECT_FALSE(coder.containsValueForKey("status_desc"));
}

}  // namespace
