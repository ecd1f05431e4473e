#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

// The fixed part of a discovery datagram: `head` as sent (never examined) and the version.
struct FlyUDPHeader {
  uint32_t head = 0;
  uint8_t version = 0;
  bool operator==(const FlyUDPHeader&) const = default;
};

// One PC companion as its discovery datagram announces it: where its list service and its
// HTTP file server listen, and when the phone last heard it.
class FlyUDPData {
 public:
  FlyUDPData() = default;
  FlyUDPData(const FlyUDPData& other);
  FlyUDPData& operator=(const FlyUDPData& other);

  const FlyUDPHeader& udp_header() const { return udp_header_; }
  void setUdp_header(FlyUDPHeader value) { udp_header_ = value; }
  // the PC's IPv4 address, as the datagram gives it; the key of the table of PCs
  const std::string& address() const { return address_; }
  void setAddress(std::string value) { address_ = std::move(value); }
  // port of the PC's HTTP file server (videos and thumbnails)
  int32_t http_port() const { return http_port_; }
  void setHttp_port(int32_t value) { http_port_ = value; }
  // port of the PC's list service
  int32_t tcp_port() const { return tcp_port_; }
  void setTcp_port(int32_t value) { tcp_port_ = value; }
  // whole seconds since 1970 of the latest datagram from this PC; 0 from the decoder. The
  // fly-screen client refreshes it on its socket thread while screens hold the record.
  uint32_t local_time_stamp() const { return local_time_stamp_.load(std::memory_order_relaxed); }
  void setLocal_time_stamp(uint32_t value) {
    local_time_stamp_.store(value, std::memory_order_relaxed);
  }

  // Whether the phone may believe the datagram: the address it names is an IPv4 literal in
  // its plain dotted form equal to the address the datagram came from, and both ports are
  // 1 to 65535. Anything else could point the phone at a host of someone else's choosing.
  bool isAnnouncedBy(const std::string& senderAddress) const;

  std::string description() const;

 private:
  FlyUDPHeader udp_header_;
  std::string address_;
  int32_t http_port_ = 0;
  int32_t tcp_port_ = 0;
  std::atomic<uint32_t> local_time_stamp_{0};
};
