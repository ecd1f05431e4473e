#pragma once

// A load client for HTTP servers on the loopback interface: many keep-alive connections at
// once, each sending GET after GET and reading every reply in full, on nonblocking sockets
// driven by epoll. The file server's load test and its benchmark share it.
//
// It is bounded by its own clock: the load runs for `duration`, then the replies still on their
// way get `drain` more; whatever has not come by then is counted, never waited for.

#include <chrono>
#include <cstdint>
#include <string>

namespace kit::testing {

struct HttpLoadOptions {
  std::string host = "127.0.0.1";  // an IPv4 address
  int port = 0;
  std::string path = "/";  // the request target
  int connections = 1000;
  int threads = 2;  // client threads; the connections are shared out among them
  std::chrono::milliseconds duration{10000};
  std::chrono::milliseconds drain{5000};
  // When not 0, every request asks for a random byte range of this many bytes of a file of
  // `fileSize` bytes ("Range: bytes=a-b").
  uint64_t rangeLength = 0;
  uint64_t fileSize = 0;
  // A connection stalls when one of its requests waits longer than this for the whole reply.
  std::chrono::milliseconds stallAfter{1000};
  // Each connection is closed after its reply and another opened for the next request, as a
  // client without keep-alive does (the server may not have read the close when the next
  // connection comes).
  bool newConnectionPerRequest = false;
};

struct HttpLoadResult {
  int connections = 0;  // asked for
  int connected = 0;    // connections that were established at least once
  // Connections that sent a request and never got any reply during the whole run.
  int neverAnswered = 0;
  // Connections of which at least one request waited longer than `stallAfter`.
  int stalled = 0;
  // Requests still without their reply when the drain time ran out.
  int64_t unanswered = 0;
  // Connections the server closed (or reset) while a request was on its way, refused ones
  // included: each is opened again and the request sent again, and counted here.
  int64_t closedWhileWaiting = 0;
  int64_t connectFailures = 0;   // connect() refused or failed; retried
  int64_t malformedReplies = 0;  // unparsable status line or headers, or no Content-Length
  int64_t requests = 0;
  int64_t replies = 0;
  int64_t errorReplies = 0;  // replies with a status other than 2xx
  int64_t bodyBytes = 0;
  int minRepliesPerConnection = 0;
  double seconds = 0;           // the load's length, from the first connect to the end of the drain
  double repliesPerSecond = 0;  // replies during `duration` over its length
  double bodyBytesPerSecond = 0;  // their body bytes over the same length
  // Latency of a reply (request written to last byte read), in milliseconds.
  double p50 = 0, p90 = 0, p99 = 0, p999 = 0, max = 0;
};

HttpLoadResult runHttpLoad(const HttpLoadOptions& options);

// Raises this process's soft limit on open files to at least `count` (up to the hard limit).
// False when the hard limit is lower.
bool raiseOpenFileLimit(uint64_t count);

}  // namespace kit::testing
