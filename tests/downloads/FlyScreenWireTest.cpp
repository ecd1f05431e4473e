// The fly-screen wire formats: the request encoder, the byte functions, the hex dump, the
// framing of replies and both decoders, with the malformed messages they must drop.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/FlyScreenFakePC.h"
#include "downloads/DeFlyScreenData.h"
#include "downloads/FlyScreenWire.h"
#include "downloads/Flyp.h"

namespace {

using fly_test::Bytes;
using fly_test::Entry;
using fly_test::Reply;

// Gives the decoded announcement, or null when the decoder drops the bytes. The callback writes to
// locals by reference, so this relies on updateUDPData calling it, if at all, before it returns.
// Counting the calls catches a decoder that reports one datagram twice, which the returned pointer
// alone would hide. An empty vector is passed as a null pointer with length 0, so the "nothing"
// case also covers null input.
std::shared_ptr<FlyUDPData> decodeUDP(const Bytes& bytes) {
  std::shared_ptr<FlyUDPData> out;
  int calls = 0;
  DeFlyScreenData::updateUDPData(bytes.empty() ? nullptr : bytes.data(),
                                 static_cast<uint32_t>(bytes.size()),
                                 [&](std::shared_ptr<FlyUDPData> pc) {
                                   ++calls;
                                   out = pc;
                                 });
  EXPECT_LE(calls, 1);
  return out;
}

// The counterpart of decodeUDP for one whole TCP reply, with the same contract: at most one call,
// made before updateTCPData returns, and null for a dropped reply. It does no framing; the bytes
// must be exactly one reply, because bytes after the end marker make the decoder drop it.
std::shared_ptr<DeFlyScreenData> decodeTCP(const Bytes& bytes) {
  std::shared_ptr<DeFlyScreenData> out;
  int calls = 0;
  DeFlyScreenData::updateTCPData(bytes.empty() ? nullptr : bytes.data(),
                                 static_cast<uint32_t>(bytes.size()),
                                 [&](std::shared_ptr<DeFlyScreenData> reply) {
                                   ++calls;
                                   out = reply;
                                 });
  EXPECT_LE(calls, 1);
  return out;
}

// Returns what Flyp prints for these bytes. Flyp writes to standard output, so the capture has to
// start before the call, and it must be fetched afterwards to end it before another capture can
// begin.
std::string dump(const char* label, const Bytes& bytes) {
  testing::internal::CaptureStdout();
  Flyp(label, bytes.data(), bytes.size());
  return testing::internal::GetCapturedStdout();
}

// "中文名.mp4" in GB 18030 (not valid UTF-8).
const std::string kGBName = "\xD6\xD0\xCE\xC4\xC3\xFB.mp4";

// Pins the 11 bytes of a request: 4 of magic, 1 of version, 2 of cmd and 4 of timestamp, the
// numbers in little-endian order. The cmd 256 is 0x0100 and goes out as 00 01, while 257 goes out
// as 01 01. The second timestamp has four different bytes, so a swapped order cannot pass
// unnoticed as it would with 0.
TEST(FlyScreenRequestTest, GoldenBytes) {
  EXPECT_EQ(FlyScreenListRequest(256, 0),
            (Bytes{0x72, 0x71, 0x76, 0x72, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(FlyScreenListRequest(257, 0x12345678),
            (Bytes{0x72, 0x71, 0x76, 0x72, 0x01, 0x01, 0x01, 0x78, 0x56, 0x34, 0x12}));
}

// The three puts take 1 + 2 + 4 = 7 bytes and fill the buffer exactly, each moving the shared
// offset on by its own width. The buffer is sized beforehand and the functions never grow it, so a
// put at offset 7 fails and leaves the offset where it was.
TEST(FlyScreenBytesTest, LittleEndianAtARunningOffsetAndNothingPastTheEnd) {
  Bytes buffer(7);
  uint32_t offset = 0;
  ASSERT_TRUE(FlyScreenBytes::putU8(buffer, 0xAB, offset));
  ASSERT_TRUE(FlyScreenBytes::putU16(buffer, 0x1234, offset));
  ASSERT_TRUE(FlyScreenBytes::putU32(buffer, 0xDEADBEEF, offset));
  EXPECT_EQ(offset, 7u);
  EXPECT_EQ(buffer, (Bytes{0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE}));
  EXPECT_FALSE(FlyScreenBytes::putU8(buffer, 1, offset));
  EXPECT_EQ(offset, 7u);

  offset = 0;
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  ASSERT_TRUE(FlyScreenBytes::getU8(buffer.data(), buffer.size(), u8, offset));
  ASSERT_TRUE(FlyScreenBytes::getU16(buffer.data(), buffer.size(), u16, offset));
  ASSERT_TRUE(FlyScreenBytes::getU32(buffer.data(), buffer.size(), u32, offset));
  EXPECT_EQ(u8, 0xAB);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(u32, 0xDEADBEEFu);

  // A field that would reach past the bytes is neither read nor skipped.
  offset = 5;
  // A value other than the one in the buffer, so that a failed read which still wrote its output
  // would show. The read needs bytes 5 to 8 and the buffer ends after byte 6.
  u32 = 7;
  EXPECT_FALSE(FlyScreenBytes::getU32(buffer.data(), buffer.size(), u32, offset));
  EXPECT_EQ(offset, 5u);
  EXPECT_EQ(u32, 7u);
  uint8_t out[3] = {};
  // Three bytes from offset 5 would end at 8, past the 7 there are. The failure leaves the offset
  // at 5, which is why the next call can still read the last two bytes, ending exactly at 7.
  EXPECT_FALSE(FlyScreenBytes::getBytes(buffer.data(), buffer.size(), out, 3, offset));
  EXPECT_TRUE(FlyScreenBytes::getBytes(buffer.data(), buffer.size(), out, 2, offset));
  // Adding 1 to this offset in 32 bits gives 0, so a bounds check on the sum would pass and read
  // far outside the buffer.
  offset = 0xFFFFFFFF;  // an offset that would wrap
  EXPECT_FALSE(FlyScreenBytes::getU8(buffer.data(), buffer.size(), u8, offset));
}

// The first line holds the label and the byte count, and is all that empty input prints. Each byte
// is followed by a space and each group by one more, also a group that is cut short, hence the two
// spaces after 05 and B0. Seventeen bytes are the shortest input that needs a second row.
TEST(FlypTest, RowsOfSixteenInGroupsOfFour) {
  EXPECT_EQ(dump("x", {1, 2, 3, 4, 5}), "x 5:\n01 02 03 04  05  \n");
  EXPECT_EQ(dump("empty", {}), "empty 0:\n");
  Bytes seventeen(17);
  for (size_t i = 0; i < seventeen.size(); ++i) seventeen[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(dump("发出", seventeen),
            "发出 17:\n"
            "A0 A1 A2 A3  A4 A5 A6 A7  A8 A9 AA AB  AC AD AE AF  \n"
            "B0  \n");
}

// One byte more than the 77 is accepted here, one byte less is dropped in the next test. The head
// is passed through unchecked, whatever its value. The description prints it as a signed 32-bit
// number: 0xCAFEBABE is 3405691582, and less 2^32 that is -889275714.
TEST(FlyUDPDecoderTest, ReadsTheDatagramFromItsFirst77Bytes) {
  Bytes bytes = fly_test::datagram("192.168.1.20", 8080, 9090, 1, 0xCAFEBABE);
  bytes.push_back(0x55);  // ignored
  auto pc = decodeUDP(bytes);
  ASSERT_TRUE(pc);
  EXPECT_EQ(pc->udp_header(), (FlyUDPHeader{0xCAFEBABE, 1}));
  EXPECT_EQ(pc->address(), "192.168.1.20");
  EXPECT_EQ(pc->http_port(), 8080);
  EXPECT_EQ(pc->tcp_port(), 9090);
  EXPECT_EQ(pc->local_time_stamp(), 0u);
  EXPECT_EQ(
      pc->description(),
      "--head -889275714 --version 1 --address 192.168.1.20 --http_port 8080 --tcp_port 9090 -- "
      "local_time_stamp 0");

  // An empty address still decodes. Refusing it is left to isAnnouncedBy, whose table below has
  // that case.
  auto empty = decodeUDP(fly_test::datagram("", 1, 2));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->address(), "");
}

// Each case must give null instead of a half-filled object. The 64 characters leave the address
// field no room for its terminating zero, so reading it as a C string would run on into the fields
// behind it. The bytes FF FF are valid neither as UTF-8 nor as GB 18030. Versions 0 and 2 enclose
// the accepted version 1.
TEST(FlyUDPDecoderTest, DropsWhatDoesNotFit) {
  Bytes noEnd = fly_test::datagram(std::string(64, '1'), 1, 2);
  Bytes undecodable = fly_test::datagram("\xFF\xFF", 1, 2);
  Bytes good = fly_test::datagram("10.0.0.2", 1, 2);
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"76 bytes", Bytes(good.begin(), good.end() - 1)},
      {"version 2", fly_test::datagram("10.0.0.2", 1, 2, 2)},
      {"version 0", fly_test::datagram("10.0.0.2", 1, 2, 0)},
      {"address without its end", noEnd},
      {"address in neither encoding", undecodable},
  };
  for (const Case& c : cases) EXPECT_FALSE(decodeUDP(c.bytes)) << c.name;
}

// The announced address must equal the sender's, be a plain dotted IPv4 address and come with both
// ports in 1 to 65535. In the refused rows, apart from the one pointing elsewhere, sender and
// address are the same text, so a match alone is not enough: leading zeros, a trailing space, a
// host name and an IPv6 address still fail. The ports are 32 bits wide, so 65536 and -1 can be
// seen as out of range instead of wrapping into it.
TEST(FlyUDPDataTest, BelievedOnlyFromTheAddressItNamesWithRealPorts) {
  struct Case {
    std::string address;
    int32_t http;
    int32_t tcp;
    std::string sender;
    bool believed;
  } cases[] = {
      {"127.0.0.1", 8080, 9090, "127.0.0.1", true},
      {"192.168.1.20", 1, 65535, "192.168.1.20", true},
      {"192.168.1.20", 8080, 9090, "192.168.1.21", false},  // pointing elsewhere
      {"", 8080, 9090, "", false},
      {"localhost", 8080, 9090, "localhost", false},
      {"::1", 8080, 9090, "::1", false},
      {"192.168.001.020", 8080, 9090, "192.168.001.020", false},
      {"192.168.1.20 ", 8080, 9090, "192.168.1.20 ", false},
      {"192.168.1.20", 0, 9090, "192.168.1.20", false},
      {"192.168.1.20", 8080, 65536, "192.168.1.20", false},
      {"192.168.1.20", -1, 9090, "192.168.1.20", false},
  };
  for (const Case& c : cases) {
    FlyUDPData pc;
    pc.setAddress(c.address);
    pc.setHttp_port(c.http);
    pc.setTcp_port(c.tcp);
    EXPECT_EQ(pc.isAnnouncedBy(c.sender), c.believed)
        << c.address << " from " << c.sender << " ports " << c.http << "/" << c.tcp;
  }
}

// The first name is built with an explicit length of 7 to keep its zero byte. Its text ends at
// that zero, as "abc", yet the decoder moves on by the full 7 bytes, or "a.mp4" would not be found
// behind it. A text that cannot be decoded becomes absent, while one of length 0 stays an empty
// string, and the description tells them apart. Each entry also carries the cmd of its reply.
TEST(FlyTCPDecoderTest, ReadsEntriesInOrderWithTheirTexts) {
  Reply reply;
  reply.cmd = 257;
  reply.timestamp = 1513000000;
  reply.entries = {Entry{1, 1, std::string("abc\0def", 7), "a.mp4"}, Entry{0, 0, kGBName, "b.mp4"},
                   Entry{1, 0, "\xFF\xFE", ""}, Entry{1, 1, "片 rvqr 名", "c rvqr.mp4"}};
  Bytes bytes = reply.bytes();
  EXPECT_EQ(FlyScreenReplyLength(bytes.data(), bytes.size()), bytes.size());
  auto data = decodeTCP(bytes);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->header(), (DeFlyScreenHeader{fly_test::kMagic, 1, 257}));
  EXPECT_EQ(data->timestamp(), 1513000000u);
  ASSERT_EQ(data->dataList().size(), 4u);
  const auto& list = data->dataList();
  EXPECT_EQ(list[0]->name(), "abc");
  EXPECT_EQ(list[0]->fileName(), "a.mp4");
  EXPECT_EQ(list[0]->alive(), 1);
  EXPECT_EQ(list[1]->name(), "中文名.mp4");
  EXPECT_EQ(list[1]->alive(), 0);
  EXPECT_EQ(list[2]->name(), std::nullopt);  // neither UTF-8 nor GB 18030: absent, entry kept
  EXPECT_EQ(list[2]->fileName(), "");
  EXPECT_EQ(list[3]->name(),
            "片 rvqr 名");  // the marker's bytes inside a name do not end the reply
  EXPECT_EQ(list[3]->fileName(), "c rvqr.mp4");
  for (const auto& entry : list) EXPECT_EQ(entry->cmd(), 257);
  EXPECT_EQ(list[2]->description(), "--alive 1 --thumb 0 -- name (null) -- fileName ");
}

// The 19 bytes are 7 of header, 4 of timestamp, 4 of count and 4 of end marker; a header-only
// reply lacks the count and has 15. Framing accepts both forms, but the decoder gives a result for
// the short one only when its cmd is 0xFFFF.
TEST(FlyTCPDecoderTest, EmptyListsAndHeaderOnlyReplies) {
  Bytes nineteen = Reply{}.bytes();
  ASSERT_EQ(nineteen.size(), 19u);
  auto empty = decodeTCP(nineteen);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->dataList().empty());

  // Header and marker only: nothing, unless it is the server's error.
  Bytes fifteen = fly_test::headerOnlyReply(256);
  EXPECT_EQ(FlyScreenReplyLength(fifteen.data(), fifteen.size()), 15u);
  EXPECT_FALSE(decodeTCP(fifteen));
  auto error = decodeTCP(fly_test::headerOnlyReply(0xFFFF, 0x11111111, 9));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->header().cmd, 0xFFFF);
  EXPECT_TRUE(error->dataList().empty());
}

// Unlike the UDP decoder, which drops a version other than 1, this one hands over an unexpected
// magic, version or cmd as it came. A caller has to check the header itself before using the list.
TEST(FlyTCPDecoderTest, LeavesMagicVersionAndCmdToTheClient) {
  Reply odd;
  odd.magic = 0x01020304;
  odd.version = 7;
  odd.cmd = 300;
  auto data = decodeTCP(odd.bytes());
  ASSERT_TRUE(data);
  EXPECT_EQ(data->header(), (DeFlyScreenHeader{0x01020304, 7, 300}));
}

// Each broken reply differs from one well-formed reply in a single respect, so a case fails for
// the reason in its name.
TEST(FlyTCPDecoderTest, DropsRepliesThatDoNotFitTheirLengths) {
  Reply one;
  one.entries = {Entry{1, 1, "name", "file.mp4"}};
  Bytes good = one.bytes();

  Reply longCount = one;
  longCount.count = 2;
  Reply hugeCount = one;
  hugeCount.count = 0xFFFFFFFF;
  Reply wrongMarker = one;
  // As long as the real marker and made of the same letters in another order, so only comparing
  // the bytes can tell them apart.
  wrongMarker.marker = "rqvr";
  Reply noMarker = one;
  noMarker.marker = "";
  Reply longName = one;
  longName.entries[0].name = std::string(1024, 'n');
  Reply longFileName = one;
  longFileName.entries[0].fileName = std::string(1200, 'f');
  Bytes nameRunsPast = good;
  // Offset 17 is the low byte of the first name's length: 11 bytes of header and timestamp, 4 of
  // count, then one each for alive and thumb.
  nameRunsPast[17] = 0x50;  // name length 80 with 4 bytes behind it
  Bytes trailing = good;
  trailing.push_back('x');
  // As long as a header-only reply, but its last four bytes are the count, not the marker.
  Bytes fifteenWithoutMarker = Bytes(good.begin(), good.begin() + 15);

  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"short of a header", Bytes(good.begin(), good.begin() + 10)},
      {"header and count without marker", fifteenWithoutMarker},
      {"count longer than the entries", longCount.bytes()},
      {"count of 2^32 - 1", hugeCount.bytes()},
      {"name length past the end", nameRunsPast},
      {"a name of 1024 bytes", longName.bytes()},
      {"a file name of 1200 bytes", longFileName.bytes()},
      {"wrong end marker", wrongMarker.bytes()},
      {"no end marker", noMarker.bytes()},
      {"bytes after the marker", trailing},
      {"cut in the middle of an entry", Bytes(good.begin(), good.begin() + 22)},
  };
  for (const Case& c : cases) EXPECT_FALSE(decodeTCP(c.bytes)) << c.name;

  // The longest texts that are taken: 1023 bytes.
  Reply longest = one;
  // One byte below the 1024 refused above. That this reply decodes also shows that the shape the
  // broken cases start from is sound.
  longest.entries[0].name = std::string(1023, 'n');
  auto data = decodeTCP(longest.bytes());
  ASSERT_TRUE(data);
  EXPECT_EQ(data->dataList()[0]->name()->size(), 1023u);
}

// The marker's letters stand in a name and again at the very end of the last file name. Searching
// for them would end the reply early; the length fields do not. A result of 0 means that more
// bytes are needed, and each shorter prefix must give it, including the one that stops right after
// that file name.
TEST(FlyScreenReplyLengthTest, FramesByLengthFieldsAsBytesArrive) {
  Reply reply;
  reply.entries = {Entry{1, 1, "rvqr", "x.mp4"}, Entry{1, 0, "two", "rvqr"}};
  Bytes bytes = reply.bytes();
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_EQ(FlyScreenReplyLength(bytes.data(), cut), 0u) << "after " << cut << " bytes";
  EXPECT_EQ(FlyScreenReplyLength(bytes.data(), bytes.size()), bytes.size());

  // The next reply's bytes behind it are not part of it.
  Bytes two = bytes;
  Bytes next = fly_test::headerOnlyReply(256);
  two.insert(two.end(), next.begin(), next.end());
  EXPECT_EQ(FlyScreenReplyLength(two.data(), two.size()), bytes.size());

  // A count that claims more entries than could ever come needs more bytes, never more work
  // than the bytes at hand.
  Reply liar;
  // Only the count is false; no entry follows it. Framing answers 0 and keeps waiting, whereas the
  // decoder, which expects a complete reply, drops such a count.
  liar.count = 0xFFFFFFFF;
  Bytes lie = liar.bytes();
  EXPECT_EQ(FlyScreenReplyLength(lie.data(), lie.size()), 0u);
}

}  // namespace
