#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "downloads/FlayScreenModel.h"
#include "downloads/FlyUDPData.h"

// The fixed part of a list reply.
struct DeFlyScreenHeader {
  uint32_t head = 0;  // the magic as read
  uint8_t version = 0;
  uint16_t cmd = 0;  // the list type carried (256, 257), or 65535 for a server error
  bool operator==(const DeFlyScreenHeader&) const = default;
};

// One list reply of a PC companion, and the decoders of both fly-screen messages.
//
// The decoders read only inside the bytes given and drop (no completion) whatever does not
// fit its own length fields: a datagram shorter than 77 bytes, of a version other than 1 or
// whose address has no end inside its field or reads as no text; a reply whose entries, text
// lengths and end marker do not take exactly the bytes given, or that holds a text of 1024
// bytes or more. Texts are read up to their first NUL byte, as UTF-8 when well formed, else
// as GB 18030, else they are absent.
class DeFlyScreenData {
 public:
  using UDPCompletion = std::function<void(std::shared_ptr<FlyUDPData>)>;
  using TCPCompletion = std::function<void(std::shared_ptr<DeFlyScreenData>)>;

  // Decodes a discovery datagram (bytes past the 77th are ignored); calls `completion` at
  // most once, before it returns.
  static void updateUDPData(const uint8_t* data, uint32_t len, const UDPCompletion& completion);
  // Decodes a list reply that ends with its end marker (as FlyScreenReplyLength frames it);
  // calls `completion` at most once, before it returns. A reply of only the header and the
  // marker gives a result only when its cmd is 65535 (the server error). Neither the magic,
  // the version nor the cmd of a longer reply is checked here.
  static void updateTCPData(const uint8_t* data, uint32_t len, const TCPCompletion& completion);

  const DeFlyScreenHeader& header() const { return header_; }
  void setHeader(DeFlyScreenHeader value) { header_ = value; }
  // the version stamp of this list on the PC, compared only for equality
  uint32_t timestamp() const { return timestamp_; }
  void setTimestamp(uint32_t value) { timestamp_ = value; }
  // the entries, in reply order
  const std::vector<std::shared_ptr<FlayScreenModel>>& dataList() const { return dataList_; }
  void setDataList(std::vector<std::shared_ptr<FlayScreenModel>> value) {
    dataList_ = std::move(value);
  }

  std::string description() const;

 private:
  DeFlyScreenHeader header_;
  uint32_t timestamp_ = 0;
  std::vector<std::shared_ptr<FlayScreenModel>> dataList_;
};
