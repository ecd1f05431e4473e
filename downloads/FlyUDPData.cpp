#include "downloads/FlyUDPData.h"

#include <arpa/inet.h>

#include <cstdio>

FlyUDPData::FlyUDPData(const FlyUDPData& other)
    : udp_header_(other.udp_header_),
      address_(other.address_),
      http_port_(other.http_port_),
      tcp_port_(other.tcp_port_),
      local_time_stamp_(other.local_time_stamp()) {}

FlyUDPData& FlyUDPData::operator=(const FlyUDPData& other) {
  udp_header_ = other.udp_header_;
  address_ = other.address_;
  http_port_ = other.http_port_;
  tcp_port_ = other.tcp_port_;
  setLocal_time_stamp(other.local_time_stamp());
  return *this;
}

bool FlyUDPData::isAnnouncedBy(const std::string& senderAddress) const {
  in_addr parsed{};
  if (address_.empty() || inet_pton(AF_INET, address_.c_str(), &parsed) != 1) return false;
  // inet_pton accepts only the dotted-decimal form; the sender's text is the same form.
  char canonical[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &parsed, canonical, sizeof canonical) || address_ != canonical)
    return false;
  if (address_ != senderAddress) return false;
  auto validPort = [](int32_t port) { return port >= 1 && port <= 65535; };
  return validPort(http_port_) && validPort(tcp_port_);
}

std::string FlyUDPData::description() const {
  char line[256];
  std::snprintf(line, sizeof line, "--head %d --version %d --address ",
                static_cast<int>(udp_header_.head), static_cast<int>(udp_header_.version));
  std::string out = line + address_;
  std::snprintf(line, sizeof line, " --http_port %d --tcp_port %d -- local_time_stamp %d",
                http_port_, tcp_port_, static_cast<int>(local_time_stamp()));
  return out + line;
}
