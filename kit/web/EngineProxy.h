#pragma once

// The web engine's one way out to the network: an HTTP proxy of the app's on the loopback
// interface, which the engine is set to send all of its traffic through (WebEngine). It resolves
// each name itself and connects only to the addresses it has judged, so that what a page asks for
// reaches the machine's own services only by the loopback spellings the web view judges per page
// (kit/core/LoopbackAddress.h), never by a name that resolves to the machine nor by an address of
// its own interfaces:
// - A request for a loopback spelling (127.0.0.0/8, localhost and its subdomains, ::1, 0.0.0.0,
//   ::) goes to the loopback interface only when what sent it is of the machine: either it names
//   an Origin of the machine (a page of the machine's, or its worker's, cross-origin requests,
//   their CORS preflights and WebSockets), or it names no Origin and carries the mark of this
//   launch (kMarkField: mark()), which the app's extension of the web processes (kit/web/process)
//   adds to the requests of the pages that may reach the machine alone, once it has judged them.
//   What the engine sends without passing there (the requests of workers, a connection opened
//   ahead) bears no mark, and what carries an outside Origin (`null` included) never goes, mark
//   or not. The mark is taken off every request before it goes on, so that no server sees it; a
//   page cannot set it on a request that names no Origin (only a CORS request carries a field of
//   its own making). An answer of the machine's varies by the mark, so that the engine's HTTP
//   cache gives it to no request without the mark. Navigations are judged by the view
//   (PageDecisions) beforehand.
// - Any other name is resolved here, and the request goes nowhere when any of its addresses is
//   the machine's (kit_socket_address_is_machines: loopback, unspecified, or an address of the
//   machine's interfaces); otherwise it goes to exactly the addresses judged, so that a name whose
//   answer changes between a check and a connection cannot slip past.
// - A tunnel (CONNECT, the engine's way to https and wss) goes nowhere on the machine, loopback
//   spellings included: what asks for it cannot be told, and the app's own servers speak plain
//   HTTP. A preconnect of a page therefore opens no connection to the machine: a plain one reaches
//   only this proxy, which connects on for a request alone, and a tunnel is refused.
// What goes nowhere is closed without an answer, as an address that does not answer would be.
//
// Each request goes out on a connection of its own ("Connection: close" both ways; a WebSocket's
// upgrade keeps its connection), one thread per connection, at most kMaxConnections at once.

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

class EngineProxy {
 public:
  struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
  };
  // Resolves a host name (an IPv6 address without its brackets) to the addresses to connect to,
  // in order; empty when it does not resolve.
  using Resolver = std::function<std::vector<Address>(const std::string& host)>;

  static constexpr int kMaxConnections = 256;

  EngineProxy();
  ~EngineProxy();  // stops
  EngineProxy(const EngineProxy&) = delete;
  EngineProxy& operator=(const EngineProxy&) = delete;

  // Listens on 127.0.0.1 on a free port; whether it does (again true once started).
  bool start();
  // Closes the listening socket and every connection, and waits for their threads.
  void stop();
  // "http://127.0.0.1:PORT", as the engine's proxy settings take it; empty before start().
  std::string uri() const;

  // The request field that marks a request of a page that may reach the machine, and its value,
  // random for each proxy made (so for each launch). Given to the web processes alone; never
  // logged, and taken off every request that goes on (the engine's HTTP cache in the home keeps
  // it beside the answers that vary by it).
  static constexpr const char* kMarkField = "Kit-Machine-Pass";
  const std::string& mark() const { return mark_; }

  // The resolver of names (null: the system's, getaddrinfo). For tests, which make a name resolve
  // to an address of their choosing.
  void setResolver(Resolver resolver);

  // The requests and tunnels refused (to the machine, or of no form this proxy takes), and those
  // sent on to a server, since start.
  uint64_t refused() const { return refused_.load(); }
  uint64_t forwarded() const { return forwarded_.load(); }

  // The one the web engine uses, started at first use (never ended: it lives for the process).
  static EngineProxy& shared();

  // The system's resolver: getaddrinfo's addresses for a TCP connection.
  static std::vector<Address> systemResolve(const std::string& host);

 private:
  void acceptLoop();
  std::vector<Address> resolve(const std::string& host) const;

  const std::string mark_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  Resolver resolver_;
  int listener_ = -1;
  int wake_ = -1;  // an eventfd, readable once stop() began: every thread's wait ends on it
  uint16_t port_ = 0;
  bool stopping_ = false;
  int running_ = 0;  // threads: the accept loop and the connections
  std::atomic<uint64_t> refused_{0};
  std::atomic<uint64_t> forwarded_{0};

  friend struct EngineProxyConnection;
};

}  // namespace kit
