#pragma once

// A fixture for the HTTP client tests: a client of the test's own and a scripted loopback
// server, a temporary folder, and a record of every completion, checked to have run exactly
// once when the test ends.

#include <gtest/gtest.h>

#include "kit/testing/TempDir.h"
#include <stdlib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kit/core/NotificationCenter.h"
#include "kit/core/RunLoop.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Reachability.h"
#include "kit/testing/ScriptedHttpServer.h"

namespace net_test {

using TempDir = kit::testing::TempDir;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reproducible bytes of every value, NUL included.
inline std::string someBytes(size_t size, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = char(random() & 0xFF);
  return bytes;
}

// A loopback port on which nothing listens.
inline int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct Outcome {
  int calls = 0;
  bool onMainThread = false;
  kit::net::HttpResponse response;
  std::optional<kit::Error> error;

  int64_t code() const { return error ? error->code : 0; }
};

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::net::Reachability::setOverride(std::nullopt);
    client_ = std::make_unique<kit::net::HttpClient>();
    server_ = std::make_unique<kit::testing::ScriptedHttpServer>();
    ASSERT_GT(server_->port(), 0);
    ASSERT_FALSE(temp_.path().empty());
  }

  void TearDown() override {
    // Whatever is still in flight completes (cancelled) before the next test's run loop.
    client_.reset();
    server_.reset();
    kit::RunLoop::main().drain();
    for (size_t i = 0; i < outcomes_.size(); ++i)
      EXPECT_EQ(outcomes_[i]->calls, 1) << "completion " << i << " of the test";
    kit::RunLoop::main().reset();
    kit::net::Reachability::setOverride(std::nullopt);
  }

  // A new outcome, checked at the end of the test to have completed exactly once.
  std::shared_ptr<Outcome> track() {
    auto outcome = std::make_shared<Outcome>();
    outcomes_.push_back(outcome);
    return outcome;
  }

  static kit::net::HttpCompletion recordInto(std::shared_ptr<Outcome> outcome) {
    return [outcome](kit::net::HttpResponse response, std::optional<kit::Error> error) {
      ++outcome->calls;
      outcome->onMainThread = kit::isMainThread();
      outcome->response = std::move(response);
      outcome->error = std::move(error);
    };
  }

  std::shared_ptr<Outcome> start(kit::net::HttpRequest request, uint64_t* id = nullptr) {
    auto outcome = track();
    uint64_t sent = client_->send(std::move(request), recordInto(outcome));
    if (id) *id = sent;
    return outcome;
  }

  bool waitFor(const std::shared_ptr<Outcome>& outcome, double timeout = 10) {
    return kit::RunLoop::main().runUntil([&] { return outcome->calls > 0; }, timeout);
  }

  // Sends and waits for the completion.
  Outcome run(kit::net::HttpRequest request) {
    auto outcome = start(std::move(request));
    EXPECT_TRUE(waitFor(outcome)) << "no completion";
    return *outcome;
  }

  static kit::net::HttpRequest get(std::string url) {
    kit::net::HttpRequest r;
    r.url = std::move(url);
    return r;
  }
  static kit::net::HttpRequest post(std::string url) {
    kit::net::HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    return r;
  }

  std::unique_ptr<kit::net::HttpClient> client_;
  std::unique_ptr<kit::testing::ScriptedHttpServer> server_;
  TempDir temp_;
  std::vector<std::shared_ptr<Outcome>> outcomes_;
};

}  // namespace net_test
