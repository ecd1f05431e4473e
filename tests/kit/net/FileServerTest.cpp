#include "kit/net/FileServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/testing/HttpLoad.h"
#include "kit/testing/TempDir.h"

namespace {

using kit::net::FileServer;

struct RawReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Bytes written as they are, and everything the server sends until it closes the connection
// (or stays silent for 5 s).
std::string rawExchange(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return {};
  }
  (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, size_t(n));
  }
  ::close(fd);
  return raw;
}

// The status line, headers and body of the first reply; status 0 when there was none.
RawReply parseReply(const std::string& raw) {
  RawReply reply;
  auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return reply;
  std::istringstream head(raw.substr(0, end));
  std::string line;
  std::getline(head, line);
  std::sscanf(line.c_str(), "HTTP/%*s %d", &reply.status);
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers[name] = value;
  }
  reply.body = raw.substr(end + 4);
  return reply;
}

// The Host field of a request to the server on `port`, as a client that asks it names it.
std::string hostField(int port) {
  return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// One request written byte for byte (so that paths reach the server exactly as given, dots
// and escapes included), answered on a connection that the server then closes. `requestLine`
// replaces "METHOD TARGET HTTP/1.1".
RawReply rawRequest(int port, const std::string& method, const std::string& target,
                    const std::string& extraHeaders = "", const char* requestLine = nullptr,
                    bool withHost = true) {
  std::string line = requestLine ? requestLine : method + " " + target + " HTTP/1.1";
  return parseReply(rawExchange(port, line + "\r\n" + (withHost ? hostField(port) : "") +
                                          extraHeaders + "Connection: close\r\n\r\n"));
}

// A connection of the test's own, for exchanges of several requests.
int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void sendAll(int fd, const std::string& bytes) {
  (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// One reply read off a connection by its Content-Length (none for a reply to HEAD); what
// arrived past it stays in `carry` for the next one. Status 0 when the connection ended first.
RawReply readReply(int fd, std::string& carry, bool toHead = false) {
  char buffer[65536];
  for (;;) {
    auto end = carry.find("\r\n\r\n");
    if (end != std::string::npos) {
      RawReply reply = parseReply(carry.substr(0, end + 4));
      size_t length = toHead ? 0 : std::stoul(reply.headers["content-length"]);
      if (carry.size() >= end + 4 + length) {
        reply.body = carry.substr(end + 4, length);
        carry.erase(0, end + 4 + length);
        return reply;
      }
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return {};
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    carry.append(buffer, size_t(n));
  }
}

// Whether the server has closed the connection (the next read ends it) rather than waiting for
// another request; bounded so that a failing test cannot hang.
bool closedByServer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 5000) != 1) return false;
  char byte;
  return ::recv(fd, &byte, 1, 0) <= 0;
}

std::string someBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = char(random() & 0xFF);
  return bytes;
}

class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = temp / "vd";
    file = someBytes(1000, 3);
    temp.write("vd/file.bin", file);
    temp.write("vd/a b/movie.m3u8", "#EXTM3U\n");
    temp.write("vd/a b/id0.ts", "ts");
    temp.write("vd/empty.bin", "");
    temp.write("secret.txt", "outside the root");
    std::filesystem::create_symlink("../secret.txt", root + "/link");
    std::filesystem::create_symlink("file.bin", root + "/inside");
    server.setDocumentRoot(root);
    server.setPort(0);
    kit::Error error;
    ASSERT_TRUE(server.start(&error)) << error.message;
    port = server.listeningPort();
    ASSERT_GT(port, 0);
  }

  kit::testing::TempDir temp;
  std::string root;
  std::string file;
  FileServer server;
  int port = 0;
};

TEST_F(FileServerTest, AnswersOneByteRangePerRequest) {
  struct Case {
    const char* range;  // nullptr: no Range header
    int status;
    const char* contentRange;  // nullptr: none expected
    size_t first, last;        // the body for 200 and 206
  };
  const Case cases[] = {
      {nullptr, 200, nullptr, 0, 999},
      {"bytes=0-99", 206, "bytes 0-99/1000", 0, 99},
      {"bytes=900-", 206, "bytes 900-999/1000", 900, 999},
      {"bytes=-100", 206, "bytes 900-999/1000", 900, 999},
      {"bytes=-5000", 206, "bytes 0-999/1000", 0, 999},
      {"bytes=990-2000", 206, "bytes 990-999/1000", 990, 999},
      {"bytes=999-999", 206, "bytes 999-999/1000", 999, 999},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=5000-6000", 416, "bytes */1000", 0, 0},
      {"bytes=-0", 416, "bytes */1000", 0, 0},
      {"bytes=99999999999999999999999-", 416, "bytes */1000", 0, 0},
      {"bytes=abc", 200, nullptr, 0, 999},
      {"bytes=5-1", 200, nullptr, 0, 999},
      {"bytes=", 200, nullptr, 0, 999},
      {"items=0-1", 200, nullptr, 0, 999},
      {"bytes=0-1,5-6", 200, nullptr, 0, 999},
      {"bytes=2000-,3000-", 416, "bytes */1000", 0, 0},
      {"bytes=0-1,x", 200, nullptr, 0, 999},
      // Empty elements of the range list are skipped.
      {"bytes=0-9,", 206, "bytes 0-9/1000", 0, 9},
      {"bytes=,0-9", 206, "bytes 0-9/1000", 0, 9},
      {"bytes= , 0-9 ,,", 206, "bytes 0-9/1000", 0, 9},
      {"bytes=0-1,,5-6", 200, nullptr, 0, 999},
      {"bytes=,", 200, nullptr, 0, 999},
      {"bytes=,5000-", 416, "bytes */1000", 0, 0},
      // Malformed ranges are ignored.
      {"bytes=abc-def", 200, nullptr, 0, 999},
      {"bytes=50-10", 200, nullptr, 0, 999},
      {"items=0-10", 200, nullptr, 0, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range ? c.range : "(none)");
    std::string header = c.range ? std::string("Range: ") + c.range + "\r\n" : "";
    RawReply reply = rawRequest(port, "GET", "/file.bin", header);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.headers["accept-ranges"], "bytes");
    if (c.contentRange)
      EXPECT_EQ(reply.headers["content-range"], c.contentRange);
    else
      EXPECT_EQ(reply.headers.count("content-range"), 0u);
    if (c.status != 416) {
      EXPECT_EQ(reply.body, file.substr(c.first, c.last - c.first + 1));
      EXPECT_EQ(reply.headers["content-length"], std::to_string(c.last - c.first + 1));
    }
  }
}

// The path cases run through both ways of opening a file: openat2, and the walk taken where the
// system refuses openat2 (an old kernel, a seccomp profile that answers EPERM).
class FileServerPathTest : public FileServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FileServerTest::SetUp();
    server.setOpenat2AllowedForTesting(GetParam());
    kit::Error error;
    ASSERT_TRUE(server.start(&error)) << error.message;
    port = server.listeningPort();
    ASSERT_EQ(server.usesOpenat2(), GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(OpenWays, FileServerPathTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "openat2" : "walk";
                         });

TEST_P(FileServerPathTest, KeepsRequestsInsideTheDocumentRoot) {
  struct Case {
    std::string target;
    int status;                         // 0: closed without a reply
    const char* requestLine = nullptr;  // instead of "GET target HTTP/1.1"
    bool withHost = true;
  };
  const std::string self = "127.0.0.1:" + std::to_string(port);
  const Case cases[] = {
      {"/file.bin", 200},
      {"/a%20b/movie.m3u8", 200},
      {"/./a%20b/./id0.ts", 200},
      {"/inside", 200},  // a link that stays inside
      {"/../secret.txt", 403},
      {"/a%20b/../../secret.txt", 403},
      {"/%2e%2e/secret.txt", 403},
      {"/%2E%2E%2Fsecret.txt", 403},
      {"/a%2F..%2F..%2Fsecret.txt", 403},
      {"/link", 403},  // a link out of the root
      {"//etc/passwd", 404},
      {"/%2Fetc%2Fpasswd", 404},
      {"/", 404},
      {"/a%20b", 404},  // a folder
      {"/missing.ts", 404},
      {"/%zz", 400},
      {"/file%", 400},
      {"/file%00.bin", 400},
      // The absolute form: the path below the server's own authority.
      {"http://" + self + "/file.bin", 200},
      {"HTTP://LocalHost:" + std::to_string(port) + "/a%20b/movie.m3u8", 200},
      {"http://" + self, 404},
      {"http://" + self + "/../secret.txt", 403},
      {"http://" + self + "/%2e%2e/secret.txt", 403},
      {"http://" + self + "/link", 403},
      {"https://" + self + "/file.bin", 400},
      {"ftp://" + self + "/file.bin", 400},
      {"file.bin", 400},
      // A request names the host it asks, whatever its version.
      {"/file.bin", 400, nullptr, false},
      {"/file.bin", 400, "GET /file.bin HTTP/1.0", false},
      // Request lines that cannot be read.
      {"", 400, "GET /file.bin"},
      {"", 400, "\x01\x02 \x03 \x04"},
      {"", 505, "GET /file.bin HTTP/7.0"},
      // A line without any space is not taken for a request: closed without an answer.
      {"", 0, "garbage"},
      {"", 0, "GET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestLine ? c.requestLine : c.target);
    RawReply reply = rawRequest(port, "GET", c.target, "", c.requestLine, c.withHost);
    EXPECT_EQ(reply.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(reply.body.find("outside the root"), std::string::npos);
    }
  }
}

// The server answers only what is addressed to it, by its own address and port, and no page
// from outside this machine; a refused request gets the same answer whether its file exists or
// not, so that a page learns nothing of which downloads there are.
constexpr const char* kEngineFields =
    "Accept: */*\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, "
    "like Gecko) Version/16.0 Safari/605.1.15\r\nAccept-Encoding: gzip, deflate\r\n"
    "Accept-Language: en-US\r\n";

TEST_F(FileServerTest, AnswersOnlyItsOwnAddressAndNoPageFromOutside) {
  const std::string p = std::to_string(port);
  const std::string own = hostField(port);
  struct Case {
    std::string what;
    std::string fields;  // the request's fields, Host included
    int status;          // for the file that exists
    std::string target = "/file.bin";
  };
  const Case cases[] = {
      {"its address", own, 200},
      {"localhost", "Host: LocalHost:" + p + "\r\n", 200},
      {"what the player sends",
       own + "User-Agent: Lavf/59.27.100\r\nAccept: */*\r\nRange: bytes=0-\r\nIcy-MetaData: 1\r\n",
       206},
      // A name rebound to 127.0.0.1, another address or port, or no single name.
      {"another name", "Host: evil.example:" + p + "\r\n", 421},
      {"another name without a port", "Host: evil.example\r\n", 421},
      {"a name that starts like the address", "Host: 127.0.0.1.evil.example:" + p + "\r\n", 421},
      {"no port (80)", "Host: 127.0.0.1\r\n", 421},
      {"another port", "Host: 127.0.0.1:1\r\n", 421},
      {"another loopback address", "Host: 127.0.0.2:" + p + "\r\n", 421},
      {"IPv6 loopback", "Host: [::1]:" + p + "\r\n", 421},
      {"user information", "Host: evil@127.0.0.1:" + p + "\r\n", 421},
      {"empty", "Host: \r\n", 421},
      {"two names", own + "Host: evil.example\r\n", 400},
      {"another authority in the target", own, 421, "http://evil.example:" + p + "/file.bin"},
      // Pages: on loopback they may ask, from anywhere else not.
      {"a loopback page's referrer", own + "Referer: http://127.0.0.1:8000/page.html\r\n", 200},
      {"a loopback origin", own + "Origin: http://localhost:3000\r\n", 200},
      {"an IPv6 loopback page", own + "Referer: https://[::1]/x\r\n", 200},
      {"a page from outside", own + "Referer: http://evil.example/page.html\r\n", 403},
      {"an origin from outside", own + "Origin: https://evil.example\r\n", 403},
      {"an opaque origin", own + "Origin: null\r\n", 403},
      {"a file page", own + "Referer: file:///home/user/page.html\r\n", 403},
      {"a loopback-looking name", own + "Referer: http://127.0.0.1.evil.example/\r\n", 403},
      {"a loopback origin, a referrer from outside",
       own + "Origin: http://127.0.0.1\r\nReferer: http://evil.example/\r\n", 403},
      // A browser that names no page: what a page made it ask for, or what the user did.
      {"a page's video without a referrer",
       own + "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: video\r\n",
       403},
      {"a browser that does not name the site",
       own + "Sec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: video\r\n", 403},
      {"a page of the same site", own + "Sec-Fetch-Site: same-site\r\nSec-Fetch-Dest: video\r\n",
       200},
      {"the user's own address", own + "Sec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\n",
       200},
      {"a loopback page of another name",
       own + "Sec-Fetch-Site: cross-site\r\nReferer: http://localhost:8080/\r\n", 200},
      // What the web engine sends for a page's fetch or picture without a referrer, and for a
      // loopback page's.
      {"a browser without a page", own + kEngineFields, 403},
      {"a browser on a loopback page", own + kEngineFields + "Referer: http://127.0.0.1:8000/\r\n",
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawReply reply = rawRequest(port, "GET", c.target, c.fields, nullptr, false);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 200) {
      EXPECT_TRUE(reply.body == file);
    }
    // The same request for a file that is not there.
    std::string missing = c.target;
    missing.replace(missing.rfind("/file.bin"), 9, "/missing.ts");
    RawReply other = rawRequest(port, "GET", missing, c.fields, nullptr, false);
    if (c.status < 400) {
      EXPECT_EQ(other.status, 404);
    } else {
      EXPECT_EQ(other.status, reply.status);
      EXPECT_TRUE(other.body == reply.body) << "the same answer";
    }
  }

  // A server whose clients present themselves as browsers serves them; a page from outside
  // is refused all the same.
  server.setServesBrowserAgents(true);
  ASSERT_TRUE(server.start());
  port = server.listeningPort();
  EXPECT_EQ(rawRequest(port, "GET", "/file.bin", kEngineFields).status, 200);
  EXPECT_EQ(rawRequest(port, "GET", "/file.bin",
                       std::string(kEngineFields) + "Referer: http://evil.example/\r\n")
                .status,
            403);
}

// What a finished download plays is served (its playlist, segments, key and video files);
// hidden names, among them the downloader's own table, and anything that is not a regular
// file below the root are not, however the path is written.
TEST_P(FileServerPathTest, ServesOnlyRegularFilesBelowTheRootThatAreNotHidden) {
  temp.write("vd/.zav.downloader.downloadState/.archiver.downloadeAccount.downloader",
             "download table");
  temp.write("vd/a b/.hidden.ts", "download table");
  temp.write("vd/.folder/id0.ts", "download table");
  temp.write("vd/a b/key.key", "key");
  temp.write("vd/a b/movie.mp4", "mp4");
  std::filesystem::create_symlink(".zav.downloader.downloadState/.archiver.downloadeAccount.downloader",
                                  root + "/state");  // a link inside the root to a hidden name
  std::filesystem::create_symlink("..", root + "/up");
  std::filesystem::create_symlink(temp.path(), root + "/absolute");
  std::filesystem::create_symlink("a b", root + "/ab");
  std::filesystem::create_symlink(root + "/file.bin", root + "/absolute-inside");
  std::filesystem::create_symlink("a b/../a b/./id0.ts", root + "/around");
  std::filesystem::create_symlink("loop2", root + "/loop1");
  std::filesystem::create_symlink("loop1", root + "/loop2");
  std::filesystem::create_symlink("../vd/file.bin", root + "/out-and-back");
  // A socket in a segment's place.
  int unixSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = root + "/a b/id2.ts";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "a/";
  struct Case {
    std::string target;
    int status;
    const char* body = nullptr;  // for 200
  };
  const Case cases[] = {
      {"/a%20b/movie.m3u8", 200, "#EXTM3U\n"},
      {"/a%20b/id0.ts", 200, "ts"},
      {"/a%20b/key.key", 200, "key"},
      {"/a%20b/movie.mp4", 200, "mp4"},
      {"/ab/id0.ts", 200, "ts"},  // through a link to a folder inside
      {"/around", 200, "ts"},     // a link whose ".." stays inside
      // The downloader's state and other hidden names, written in every way.
      {"/.zav.downloader.downloadState/.archiver.downloadeAccount.downloader", 404},
      {"/%2Ezav.downloader.downloadState%2F%2Earchiver.downloadeAccount.downloader", 404},
      {"/./.zav.downloader.downloadState//.archiver.downloadeAccount.downloader", 404},
      {"http://127.0.0.1:" + std::to_string(port) +
           "/.zav.downloader.downloadState/.archiver.downloadeAccount.downloader",
       404},
      {"/.zav.downloader.downloadState", 404},
      {"/a%20b/.hidden.ts", 404},
      {"/.folder/id0.ts", 404},
      {"/state", 404},
      // Links out of the root at any place of the path.
      {"/up/secret.txt", 403},
      {"/up/vd/file.bin", 403},
      {"/absolute/secret.txt", 403},
      // An absolute link, even to a file inside, and a link that leaves and comes back.
      {"/absolute-inside", 403},
      {"/out-and-back", 403},
      {"/loop1", 404},
      {"/file.bin/x", 404},  // a file in a folder's place
      // Escapes decode once; a backslash is a name's own byte.
      {"/%252e%252e/secret.txt", 404},
      {"/%2e%2e%2f%2e%2e%2fsecret.txt", 403},
      {"/..%5Csecret.txt", 404},
      {"/a%20b%5C..%5C..%5Csecret.txt", 404},
      {"/..\\secret.txt", 404},
      // Not a regular file.
      {"/a%20b/id2.ts", 404},
      {"/ab", 404},
      // Names and paths past the system's limits.
      {"/" + std::string(300, 'a'), 404},
      {"/" + deep + "file.bin", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.substr(0, 100));
    RawReply reply = rawRequest(port, "GET", c.target);
    EXPECT_EQ(reply.status, c.status);
    if (c.body) {
      EXPECT_EQ(reply.body, c.body);
    } else {
      EXPECT_EQ(reply.body.find("download table"), std::string::npos);
      EXPECT_EQ(reply.body.find("outside the root"), std::string::npos);
    }
  }
  ::close(unixSocket);
}

// A folder right below the root that starts with a dot is served when the rule says so for
// its name (a download named after a title such as ".hack"); what the rule does not name, and
// hidden names below a served folder, stay refused, however the path reaches them.
TEST_P(FileServerPathTest, ServesTheHiddenTopFoldersItsRuleNames) {
  temp.write("vd/.zav.downloader.downloadState/.archiver.downloadeAccount.downloader",
             "download table");
  temp.write("vd/.hack/movie.m3u8", "#EXTM3U\n");
  temp.write("vd/.hack/.hidden.ts", "download table");
  temp.write("vd/.top.ts", "download table");
  std::filesystem::create_symlink("../.zav.downloader.downloadState", root + "/.hack/state");
  std::filesystem::create_symlink(".hack", root + "/hack");
  server.setServesHiddenTopFolder(
      [](std::string_view name) { return name != ".zav.downloader.downloadState"; });
  kit::Error error;
  ASSERT_TRUE(server.start(&error)) << error.message;
  port = server.listeningPort();

  struct Case {
    const char* target;
    int status;
  };
  const Case cases[] = {
      {"/.hack/movie.m3u8", 200},
      {"/%2Ehack/movie.m3u8", 200},
      {"/hack/movie.m3u8", 200},  // a link to the served folder
      {"/.hack/.hidden.ts", 404},
      {"/.hack/state/.archiver.downloadeAccount.downloader", 404},
      {"/.zav.downloader.downloadState/.archiver.downloadeAccount.downloader", 404},
      {"/%2Ezav.downloader.downloadState/%2Earchiver.downloadeAccount.downloader", 404},
      {"/.top.ts", 404},  // a file, not a folder, right below the root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RawReply reply = rawRequest(port, "GET", c.target);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(reply.body, "#EXTM3U\n");
    }
    EXPECT_EQ(reply.body.find("download table"), std::string::npos);
  }
}

// A named pipe in a segment's place is no file to serve: a request for it is answered at once,
// and the workers go on answering while no process ever writes to it. Asked for by more
// connections than there are workers, a pipe opened for reading the usual way would hold
// every worker until a writer came.
TEST_P(FileServerPathTest, ANamedPipeHoldsNoWorker) {
  const std::string pipe = root + "/a b/id1.ts";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Should a worker wait for a writer after all, it gets one until the server has stopped,
  // so that a failing test ends.
  struct Release {
    FileServer& server;
    std::string pipe;
    ~Release() {
      std::atomic<bool> stopped{false};
      std::thread writer([&] {
        while (!stopped) {
          int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
          std::this_thread::yield();
        }
      });
      server.stop();
      stopped = true;
      writer.join();
    }
  } release{server, pipe};

  constexpr int kRequests = 6;  // more than the server's 4 workers
  std::vector<int> pipeClients;
  for (int i = 0; i < kRequests; ++i) {
    int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET /a%20b/id1.ts HTTP/1.1\r\n" + hostField(port) + "\r\n");
    pipeClients.push_back(fd);
  }
  int segmentClient = connectTo(port);
  ASSERT_GE(segmentClient, 0);
  sendAll(segmentClient, "GET /a%20b/id0.ts HTTP/1.1\r\n" + hostField(port) + "\r\n");
  std::string carry;
  RawReply segment = readReply(segmentClient, carry);  // bounded: 5 s without a byte
  ::close(segmentClient);
  ASSERT_EQ(segment.status, 200);
  EXPECT_EQ(segment.body, "ts");
  for (int fd : pipeClients) {
    std::string pipeCarry;
    EXPECT_EQ(readReply(fd, pipeCarry).status, 404);
    ::close(fd);
  }
}

TEST_F(FileServerTest, NamesMediaTypesAndAnswersHeadAndOtherMethods) {
  EXPECT_EQ(rawRequest(port, "GET", "/a%20b/movie.m3u8").headers["content-type"],
            "application/vnd.apple.mpegurl");
  EXPECT_EQ(rawRequest(port, "GET", "/a%20b/id0.ts").headers["content-type"], "video/mp2t");
  EXPECT_EQ(rawRequest(port, "GET", "/file.bin").headers["content-type"],
            "application/octet-stream");

  RawReply head = rawRequest(port, "HEAD", "/file.bin");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], "1000");
  EXPECT_TRUE(head.body.empty());

  RawReply empty = rawRequest(port, "GET", "/empty.bin");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.headers["content-length"], "0");
  EXPECT_EQ(rawRequest(port, "GET", "/empty.bin", "Range: bytes=0-\r\n").status, 416);

  for (const char* method : {"POST", "PUT", "DELETE"}) {
    RawReply reply = rawRequest(port, method, "/file.bin");
    EXPECT_EQ(reply.status, 405) << method;
    EXPECT_EQ(reply.headers["allow"], "GET, HEAD") << method;
  }
}

TEST_F(FileServerTest, ServesRangesOfALargeFileByteExact) {
  std::string big = someBytes(5 * 1024 * 1024 + 17, 11);
  temp.write("vd/big.bin", big);
  RawReply middle = rawRequest(port, "GET", "/big.bin", "Range: bytes=3000000-4200000\r\n");
  EXPECT_EQ(middle.status, 206);
  EXPECT_TRUE(middle.body == big.substr(3000000, 1200001));
  RawReply whole = rawRequest(port, "GET", "/big.bin");
  EXPECT_TRUE(whole.body == big);
}

// Playlists stored with the loopback addresses of another port (an earlier run's) are served
// pointing at the port the server listens on, when it is told to; the file stays as it is, and
// the length and ranges are the served text's. Nothing else changes: other hosts, tags, lines
// that only look alike, other files.
TEST_F(FileServerTest, ServesPlaylistsPointingAtItsOwnPortWhenToldTo) {
  const std::string stored =
      "#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://127.0.0.1:54321/k\"\r\n"
      "#EXTINF:2.000000,\r\nhttp://127.0.0.1:54321/a%20b/id0.ts\r\n"
      "#EXTINF:2.000000,\n  http://localhost:9/a%20b/id1.ts\n"
      "#EXTINF:2.000000,\nHTTP://127.0.0.1:54321/a%20b/id2.ts\n"
      "#EXTINF:2.000000,\nhttp://127.0.0.1/a%20b/id3.ts\n"
      "#EXTINF:2.000000,\nhttp://127.0.0.1:54321x/id4.ts\n"
      "#EXTINF:2.000000,\nhttp://example.com:54321/id5.ts\n"
      "#EXTINF:2.000000,\nhttp://127.0.0.1:54321/a%20b/id6.ts";
  const std::string own = std::to_string(port);
  const std::string served =
      "#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://127.0.0.1:54321/k\"\r\n"
      "#EXTINF:2.000000,\r\nhttp://127.0.0.1:" + own + "/a%20b/id0.ts\r\n"
      "#EXTINF:2.000000,\n  http://localhost:" + own + "/a%20b/id1.ts\n"
      "#EXTINF:2.000000,\nHTTP://127.0.0.1:" + own + "/a%20b/id2.ts\n"
      "#EXTINF:2.000000,\nhttp://127.0.0.1/a%20b/id3.ts\n"
      "#EXTINF:2.000000,\nhttp://127.0.0.1:54321x/id4.ts\n"
      "#EXTINF:2.000000,\nhttp://example.com:54321/id5.ts\n"
      "#EXTINF:2.000000,\nhttp://127.0.0.1:" + own + "/a%20b/id6.ts";
  EXPECT_EQ(kit::net::playlistForPort(stored, port), served);
  temp.write("vd/a b/movie.m3u8", stored);
  temp.write("vd/a b/notes.txt", stored);

  // Served as stored unless told to.
  EXPECT_EQ(rawRequest(port, "GET", "/a%20b/movie.m3u8").body, stored);

  server.setRewritesLoopbackPlaylists(true);
  kit::Error error;
  ASSERT_TRUE(server.start(&error)) << error.message;
  port = server.listeningPort();
  const std::string again = kit::net::playlistForPort(stored, port);
  RawReply whole = rawRequest(port, "GET", "/a%20b/movie.m3u8");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, again);
  EXPECT_NE(whole.body, stored);
  EXPECT_EQ(whole.headers["content-length"], std::to_string(again.size()));
  EXPECT_EQ(whole.headers["content-type"], "application/vnd.apple.mpegurl");
  RawReply head = rawRequest(port, "HEAD", "/a%20b/movie.m3u8");
  EXPECT_EQ(head.headers["content-length"], std::to_string(again.size()));
  EXPECT_TRUE(head.body.empty());
  RawReply part = rawRequest(port, "GET", "/a%20b/movie.m3u8", "Range: bytes=40-\r\n");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, again.substr(40));
  EXPECT_EQ(part.headers["content-range"], "bytes 40-" + std::to_string(again.size() - 1) + "/" +
                                               std::to_string(again.size()));
  EXPECT_EQ(rawRequest(port, "GET", "/a%20b/movie.m3u8", "Range: bytes=99999-\r\n").status, 416);
  EXPECT_EQ(rawRequest(port, "GET", "/a%20b/notes.txt").body, stored);
  std::ifstream in(root + "/a b/movie.m3u8", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), stored);
}

TEST_F(FileServerTest, ListensOnTheLoopbackInterfaceOnly) {
  // The kernel's table of TCP sockets: the listening one names 127.0.0.1 (0100007F) as its
  // local address, never 0.0.0.0.
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char portHex[8];
  std::snprintf(portHex, sizeof portHex, "%04X", port);
  bool found = false;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state != "0A" || local.substr(local.find(':') + 1) != portHex) continue;
    found = true;
    EXPECT_EQ(local.substr(0, local.find(':')), "0100007F");
  }
  EXPECT_TRUE(found);
}

TEST_F(FileServerTest, AnswersEveryOneOfManyKeepAliveConnections) {
  // Every connection keeps asking for the whole time; a worker that stops answering its
  // connections leaves them without replies. Each load ends by the client's own deadline.
  struct Case {
    int threads;
    int connections;
    int limit;  // the server's connection limit; 0: its own
    bool newConnectionPerRequest;
  };
  const Case cases[] = {
      {1, 128, 0, false},  // all of one worker's connections asking at once, in one batch of events
      {4, 200, 0, false},
      // Clients that close each connection after its reply and open the next at once, as many
      // as the limit: the next often comes before the server has read the close of the last.
      {4, 200, 200, true},
  };
  kit::testing::raiseOpenFileLimit(1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.connections) +
                 " connections" + (c.newConnectionPerRequest ? ", one per request" : ""));
    server.setThreadCount(c.threads);
    server.setConnectionLimit(c.limit);
    ASSERT_TRUE(server.start());
    kit::testing::HttpLoadOptions options;
    options.port = server.listeningPort();
    options.path = "/file.bin";
    options.connections = c.connections;
    options.newConnectionPerRequest = c.newConnectionPerRequest;
    options.duration = std::chrono::seconds(2);
    options.drain = std::chrono::seconds(10);
    kit::testing::HttpLoadResult result = kit::testing::runHttpLoad(options);
    EXPECT_EQ(result.connected, c.connections);
    EXPECT_EQ(result.neverAnswered, 0);
    EXPECT_EQ(result.unanswered, 0);
    EXPECT_EQ(result.closedWhileWaiting, 0);
    EXPECT_EQ(result.connectFailures, 0);
    EXPECT_EQ(result.malformedReplies + result.errorReplies, 0);
    EXPECT_GE(result.minRepliesPerConnection, 1);
    EXPECT_EQ(result.replies, result.requests);
    EXPECT_EQ(result.bodyBytes, result.replies * 1000);
  }
}

// A connection past the limit waits until another closes, and is then served. The count of
// connections drops only once a worker has read a client's close, and a client that closes one
// connection and opens the next is often faster than that: refused, the new connection would
// lose its request although its client holds no more connections than the limit.
TEST_F(FileServerTest, AConnectionPastTheLimitIsServedOnceAnotherClosesNotRefused) {
  server.setThreadCount(1);
  server.setConnectionLimit(2);
  ASSERT_TRUE(server.start());
  port = server.listeningPort();
  const std::string get = "GET /file.bin HTTP/1.1\r\n" + hostField(port) + "\r\n";
  int first = connectTo(port), second = connectTo(port);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  std::string firstCarry, secondCarry, thirdCarry;
  sendAll(first, get);
  sendAll(second, get);
  ASSERT_EQ(readReply(first, firstCarry).status, 200);
  ASSERT_EQ(readReply(second, secondCarry).status, 200);

  // A third connection asks while both are held. A round trip on the first after it shows that
  // the worker has come to it: its one event set gives events in the order they came.
  int third = connectTo(port);
  ASSERT_GE(third, 0);
  sendAll(third, get);
  sendAll(first, get);
  ASSERT_EQ(readReply(first, firstCarry).status, 200);

  ::close(second);
  RawReply reply = readReply(third, thirdCarry);
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body == file);
  ::close(first);
  ::close(third);
}

// Replies that cannot leave at once (a small send buffer on the server, a small receive buffer
// on the client) are written a piece at a time: requests that wait behind them, pipelined in
// one write, are answered whole and in order, and a client that goes away in the middle of a
// reply takes nothing from the others.
TEST_F(FileServerTest, AnswersPipelinedRequestsThroughSmallBuffers) {
  const std::string big = someBytes(300 * 1000, 11);
  temp.write("vd/big.bin", big);
  server.setThreadCount(2);
  server.setSendBufferSize(4096);
  ASSERT_TRUE(server.start());
  port = server.listeningPort();
  const std::string requests =
      "GET /big.bin HTTP/1.1\r\n" + hostField(port) + "\r\n"
      "GET /big.bin HTTP/1.1\r\n" + hostField(port) + "Range: bytes=1000-200999\r\n\r\n"
      "HEAD /big.bin HTTP/1.1\r\n" + hostField(port) + "\r\n"
      "GET /missing HTTP/1.1\r\n" + hostField(port) + "\r\n"
      "GET /file.bin HTTP/1.1\r\n" + hostField(port) + "\r\n";
  constexpr int kClients = 12;
  std::vector<int> clients;
  for (int i = 0; i < kClients; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sendAll(fd, requests);
    clients.push_back(fd);
  }
  // One leaves with the first reply half read.
  char some[20000];
  ASSERT_GT(::recv(clients[0], some, sizeof some, MSG_WAITALL), 0);
  ::close(clients[0]);
  for (int i = 1; i < kClients; ++i) {
    SCOPED_TRACE(i);
    std::string carry;
    RawReply whole = readReply(clients[i], carry);
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == big);
    RawReply range = readReply(clients[i], carry);
    EXPECT_EQ(range.status, 206);
    EXPECT_TRUE(range.body == big.substr(1000, 200000));
    RawReply head = readReply(clients[i], carry, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], "300000");
    EXPECT_EQ(readReply(clients[i], carry).status, 404);
    RawReply last = readReply(clients[i], carry);
    EXPECT_EQ(last.status, 200);
    EXPECT_TRUE(last.body == file);
    EXPECT_TRUE(carry.empty());
    ::close(clients[i]);
  }
}

TEST_F(FileServerTest, KeepsAConnectionAsItsRequestsAsk) {
  struct Case {
    const char* version;
    const char* connection;  // nullptr: no Connection header
    bool keeps;
    const char* answered;  // the reply's Connection header ("" for none)
  };
  const Case cases[] = {
      {"HTTP/1.1", nullptr, true, ""},
      {"HTTP/1.1", "close", false, "close"},
      {"HTTP/1.1", "Keep-Alive, Close", false, "close"},
      {"HTTP/1.0", nullptr, false, "close"},
      {"HTTP/1.0", "keep-alive", true, "keep-alive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + (c.connection ? c.connection : "(none)"));
    int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    std::string request =
        std::string("GET /file.bin ") + c.version + "\r\n" + hostField(port) +
        (c.connection ? std::string("Connection: ") + c.connection + "\r\n" : std::string()) +
        "\r\n";
    std::string carry;
    sendAll(fd, request);
    RawReply first = readReply(fd, carry);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, file);
    EXPECT_EQ(first.headers["connection"], c.answered);
    if (c.keeps) {
      sendAll(fd, request);
      RawReply second = readReply(fd, carry);
      EXPECT_EQ(second.status, 200);
      EXPECT_EQ(second.body, file);
    } else {
      EXPECT_TRUE(closedByServer(fd));
    }
    ::close(fd);
  }
}

TEST_F(FileServerTest, AnswersPipelinedRequestsInOrderAndDropsTheirBodies) {
  int fd = connectTo(port);
  ASSERT_GE(fd, 0);
  // All four in one write; the POST's body must not be read as a request.
  sendAll(fd,
          "GET /file.bin HTTP/1.1\r\n" + hostField(port) + "Range: bytes=10-19\r\n\r\n"
          "POST /file.bin HTTP/1.1\r\n" + hostField(port) + "Content-Length: 24\r\n\r\n"
          "GET /secret HTTP/1.1\r\n\r\n"
          "HEAD /file.bin HTTP/1.1\r\n" + hostField(port) + "\r\n"
          "GET /a%20b/id0.ts HTTP/1.1\r\n" + hostField(port) + "\r\n");
  std::string carry;
  RawReply range = readReply(fd, carry);
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, file.substr(10, 10));
  EXPECT_EQ(readReply(fd, carry).status, 405);
  RawReply head = readReply(fd, carry, true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], "1000");
  RawReply ts = readReply(fd, carry);
  EXPECT_EQ(ts.status, 200);
  EXPECT_EQ(ts.body, "ts");
  ::close(fd);
}

TEST_F(FileServerTest, AnswersAnOversizedRequestHeadAndCloses) {
  struct Case {
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"GET /" + std::string(40000, 'a') + " HTTP/1.1\r\n" + hostField(port) + "\r\n", 414},
      {"GET /file.bin HTTP/1.1\r\n" + hostField(port) + "X-Filler: " + std::string(40000, 'b') +
           "\r\n\r\n",
       431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(parseReply(rawExchange(port, c.request)).status, c.status);
  }
}

TEST_F(FileServerTest, SendsAReplysHeadInOneSegmentWithItsBody) {
  // A head pushed out alone ahead of the body leaves the client's kernel unable to size its
  // receive buffer from round trips, and the client then reads through a small window. The
  // head goes out corked with the body: a reply that fits in a few segments takes no more.
  std::string body = someBytes(20000, 5);
  temp.write("vd/mid.bin", body);
  int fd = connectTo(port);
  ASSERT_GE(fd, 0);
  auto dataSegments = [&] {
    tcp_info info{};
    socklen_t length = sizeof info;
    ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length);
    return info.tcpi_data_segs_in;
  };
  int mss = 0;
  socklen_t length = sizeof mss;
  ::getsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &mss, &length);
  ASSERT_GT(mss, 0);
  std::string carry;
  for (int i = 0; i < 3; ++i) {  // the first reply of a connection and those after it
    SCOPED_TRACE(i);
    uint32_t before = dataSegments();
    sendAll(fd, "GET /mid.bin HTTP/1.1\r\n" + hostField(port) + "\r\n");
    RawReply reply = readReply(fd, carry);
    ASSERT_EQ(reply.body, body);
    size_t bytes = body.size() + 200;  // with a head of fewer than 200 bytes
    EXPECT_LE(dataSegments() - before, (bytes + size_t(mss) - 1) / size_t(mss));
  }
  ::close(fd);
}

// A server of one worker on the test's clock, and a keep-alive connection of the test's own
// (`keeper`): the worker's single event set takes events in the order they came, so that a
// round trip on `keeper` after bytes sent elsewhere shows that the worker has read them.
class ClockedFileServerTest : public ::testing::Test {
 protected:
  std::string get() const { return "GET /x.txt HTTP/1.1\r\n" + hostField(port) + "\r\n"; }
  void start(const std::function<void(FileServer&)>& configure) {
    temp.write("x.txt", "x");
    server.setDocumentRoot(temp.path());
    server.setThreadCount(1);
    server.setClock(clock);
    configure(server);
    ASSERT_TRUE(server.start());
    port = server.listeningPort();
    keeper = connectTo(port);
    ASSERT_GE(keeper, 0);
  }
  void roundTrip() {
    sendAll(keeper, get());
    ASSERT_EQ(readReply(keeper, keeperCarry).status, 200);
  }
  void TearDown() override {
    if (keeper >= 0) ::close(keeper);
  }

  kit::testing::TempDir temp;
  std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
  FileServer server;
  int port = 0;
  int keeper = -1;
  std::string keeperCarry;
};

// A request head has a fixed time from its first byte, however slowly the rest comes, and a
// connection's first request the same time from its accept, however long it says nothing; a
// connection between requests keeps the idle time-out, and one closed after its reply drops
// what still comes for a fixed time.
TEST_F(ClockedFileServerTest, ARequestHeadHasAFixedTimeFromItsFirstByte) {
  start([](FileServer& s) {
    s.setIdleTimeout(30);
    s.setRequestHeadTimeout(10);
  });
  int silent = connectTo(port);
  int slow = connectTo(port);
  int closing = connectTo(port);
  std::string closingCarry;
  sendAll(slow, "GET /x.txt HTTP/1.1\r\n");
  sendAll(closing, "GET /x.txt HTTP/1.1\r\n" + hostField(port) + "Connection: close\r\n\r\n");
  ASSERT_EQ(readReply(closing, closingCarry).status, 200);
  roundTrip();
  // Each byte comes well within the idle time-out of the one before.
  for (int i = 0; i < 2; ++i) {
    clock->advance(6);
    sendAll(slow, "H");
    sendAll(closing, "x");
    roundTrip();
  }
  // 12 s since the head began, 3 s since the closed connection's reply.
  EXPECT_TRUE(closedByServer(slow));
  EXPECT_TRUE(closedByServer(closing));
  EXPECT_TRUE(closedByServer(silent));

  // A connection between requests is not reading a head: it stays for the idle time-out.
  clock->advance(25);
  roundTrip();
  clock->advance(31);
  EXPECT_TRUE(closedByServer(keeper));
  ::close(slow);
  ::close(closing);
  ::close(silent);
}

// A full server closes connections still reading their heads (one that trickles its head, one
// that has sent nothing), once they have been at it a second, to take new ones; a connection
// between requests is not closed for them.
TEST_F(ClockedFileServerTest, AFullServerMakesRoomByClosingHeadsStillComing) {
  start([](FileServer& s) {
    s.setConnectionLimit(3);
    s.setRequestHeadTimeout(60);  // no time-out frees a slot meanwhile
    s.setIdleTimeout(60);
  });
  roundTrip();
  int trickling = connectTo(port);
  sendAll(trickling, "GET /x.t");
  int silent = connectTo(port);
  roundTrip();

  // Full: each new connection is answered in place of a head. The server may read a head's
  // first bytes after the test has moved the clock: the clock moves on, a second at a time,
  // until the answer comes.
  std::vector<int> fresh;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    fresh.push_back(connectTo(port));
    sendAll(fresh.back(), get());
    bool answered = false;
    for (int second = 0; second < 10 && !answered; ++second) {
      pollfd p{fresh.back(), POLLIN, 0};
      answered = ::poll(&p, 1, 500) == 1;
      if (!answered) clock->advance(1);
    }
    std::string carry;
    EXPECT_EQ(readReply(fresh.back(), carry).status, 200);
  }
  EXPECT_TRUE(closedByServer(trickling));
  EXPECT_TRUE(closedByServer(silent));
  roundTrip();  // the keeper was never the one closed
  for (int fd : {trickling, silent, fresh[0], fresh[1]}) ::close(fd);
}

// Connections that send nothing, many more than the server holds, wait in the listen queue
// ahead of a request: once the first of them have been held a second, each one taken makes room
// for the next at once, and the request is answered with no more time passing, long before any
// of them could time out.
TEST_F(ClockedFileServerTest, SilentConnectionsAheadOfARequestDoNotHoldItBack) {
  start([](FileServer& s) {
    s.setConnectionLimit(3);
    s.setRequestHeadTimeout(60);
    s.setIdleTimeout(60);
  });
  std::vector<int> silent;
  for (int i = 0; i < 2; ++i) silent.push_back(connectTo(port));
  roundTrip();  // the server holds them: it is full
  for (int i = 0; i < 40; ++i) silent.push_back(connectTo(port));
  int asking = connectTo(port);
  ASSERT_GE(asking, 0);
  sendAll(asking, get());
  clock->advance(1);  // the clock moves once, and no more
  pollfd p{asking, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 20000), 1);  // bounds a failing test only
  std::string carry;
  EXPECT_EQ(readReply(asking, carry).status, 200);
  // Every silent connection before the request was closed for the next one.
  for (size_t i = 0; i + 1 < silent.size(); ++i) EXPECT_TRUE(closedByServer(silent[i])) << i;
  roundTrip();  // the keeper, between requests, was never closed
  for (int fd : silent) ::close(fd);
  ::close(asking);
}

TEST(FileServer, ClosesAConnectionThatStaysIdle) {
  kit::testing::TempDir temp;
  temp.write("x.txt", "x");
  FileServer server;
  server.setDocumentRoot(temp.path());
  server.setIdleTimeout(1);
  ASSERT_TRUE(server.start());

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(server.listeningPort()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The server ends the connection by itself: poll returns for its close, well before the
  // bound that keeps a failing test from hanging.
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 20000), 1);
  char byte;
  EXPECT_LE(::recv(fd, &byte, 1, 0), 0);
  ::close(fd);
}

TEST(FileServer, RefusesARootThatIsNoFolderAndRestartsOnAnotherPort) {
  kit::testing::TempDir temp;
  FileServer server;
  server.setDocumentRoot(temp / "missing");
  kit::Error error;
  EXPECT_FALSE(server.start(&error));
  EXPECT_EQ(error.domain, kit::net::kFileServerErrorDomain);
  EXPECT_FALSE(server.isRunning());
  EXPECT_EQ(server.listeningPort(), 0);

  temp.write("x.txt", "x");
  server.setDocumentRoot(temp.path());
  ASSERT_TRUE(server.start());
  int first = server.listeningPort();
  EXPECT_EQ(rawRequest(first, "GET", "/x.txt").body, "x");

  // A second server cannot take the same port.
  FileServer other;
  other.setDocumentRoot(temp.path());
  other.setPort(first);
  EXPECT_FALSE(other.start());

  server.stop();
  EXPECT_FALSE(server.isRunning());
  EXPECT_EQ(rawRequest(first, "GET", "/x.txt").status, 0);
}

}  // namespace
