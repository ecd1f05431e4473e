#include "LoopbackAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <stdint.h>
#include <string.h>

// A host longer than a DNS name may be is no address of the machine.
#define KIT_HOST_MAX 255

static char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One part of an IPv4 address as the URL parser reads it: decimal, octal with a leading 0, or
// hexadecimal after "0x". False when it is no number (the host is then a name).
static bool ipv4Part(const char* part, size_t length, uint64_t* value) {
  unsigned base = 10;
  if (length >= 2 && part[0] == '0' && lowerAscii(part[1]) == 'x') {
    base = 16;
    part += 2;
    length -= 2;
  } else if (length >= 2 && part[0] == '0') {
    base = 8;
    part += 1;
    length -= 1;
  }
  uint64_t v = 0;
  for (size_t i = 0; i < length; ++i) {
    const int digit = hexValue(part[i]);
    if (digit < 0 || (unsigned)digit >= base) return false;
    v = v * base + (unsigned)digit;
    if (v > 0xffffffffu) v = 0x100000000u;  // too large for any part: kept out of range
  }
  *value = v;
  return true;
}

// An IPv4 address in any form the URL parser folds into dotted decimals ("127.1", "0x7f.1",
// "2130706433", "0177.0.0.1"): one to four numbers, the last filling the bytes left.
static bool parseIpv4(const char* host, size_t length, uint32_t* address) {
  uint64_t parts[4];
  size_t count = 0;
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && host[i] != '.') continue;
    if (count == 4 || i == start) return false;
    if (!ipv4Part(host + start, i - start, &parts[count])) return false;
    ++count;
    start = i + 1;
  }
  uint64_t value = 0;
  for (size_t i = 0; i + 1 < count; ++i) {
    if (parts[i] > 255) return false;
    value |= parts[i] << (8 * (3 - i));
  }
  const uint64_t last = parts[count - 1];
  if (last >= (UINT64_C(1) << (8 * (5 - count)))) return false;
  *address = (uint32_t)(value | last);
  return true;
}

static bool ipv4IsLoopback(uint32_t address) { return (address >> 24) == 127 || address == 0; }

static bool ipv6IsLoopback(const char* host, size_t length) {
  char text[64];
  // A zone ("%25eth0") says which interface, not which address.
  const char* zone = memchr(host, '%', length);
  if (zone) length = (size_t)(zone - host);
  if (length == 0 || length >= sizeof text) return false;
  memcpy(text, host, length);
  text[length] = '\0';
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, text, bytes) != 1) return false;
  static const unsigned char zeros[12] = {0};
  const uint32_t v4 = (uint32_t)bytes[12] << 24 | (uint32_t)bytes[13] << 16 | (uint32_t)bytes[14] << 8 | bytes[15];
  // ::, ::1, and IPv4 addresses written as IPv6 (::ffff:127.0.0.1, ::127.0.0.1).
  if (memcmp(bytes, zeros, 12) == 0) return v4 <= 1 || ipv4IsLoopback(v4);
  if (memcmp(bytes, zeros, 10) == 0 && bytes[10] == 0xff && bytes[11] == 0xff) return ipv4IsLoopback(v4);
  return false;
}

bool kit_host_is_loopback(const char* host, size_t length) {
  if (!host || length == 0) return false;
  if (host[0] == '[') {
    if (length < 2 || host[length - 1] != ']') return false;
    return ipv6IsLoopback(host + 1, length - 2);
  }
  // The name as the parser reads it: escapes decoded, in lower case, without a final dot.
  char name[KIT_HOST_MAX + 1];
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = host[i];
    if (c == '%' && i + 2 < length && hexValue(host[i + 1]) >= 0 && hexValue(host[i + 2]) >= 0) {
      c = (char)(hexValue(host[i + 1]) * 16 + hexValue(host[i + 2]));
      i += 2;
    }
    if (n == KIT_HOST_MAX) return false;
    name[n++] = lowerAscii(c);
  }
  if (n > 0 && name[n - 1] == '.') --n;
  if (n == 0) return false;
  uint32_t address = 0;
  if (parseIpv4(name, n, &address)) return ipv4IsLoopback(address);
  static const char kLocalhost[] = "localhost";
  const size_t local = sizeof kLocalhost - 1;
  if (n == local && memcmp(name, kLocalhost, local) == 0) return true;
  return n > local + 1 && name[n - local - 1] == '.' && memcmp(name + n - local, kLocalhost, local) == 0;
}

// A socket address as 16 bytes of IPv6, an IPv4 one as IPv6 writes it (::ffff:a.b.c.d); false for
// another family.
static bool asIpv6(const struct sockaddr* address, unsigned char bytes[16]) {
  if (!address) return false;
  if (address->sa_family == AF_INET) {
    const struct sockaddr_in* v4 = (const struct sockaddr_in*)address;
    memset(bytes, 0, 10);
    bytes[10] = 0xff;
    bytes[11] = 0xff;
    memcpy(bytes + 12, &v4->sin_addr.s_addr, 4);
    return true;
  }
  if (address->sa_family == AF_INET6) {
    memcpy(bytes, ((const struct sockaddr_in6*)address)->sin6_addr.s6_addr, 16);
    // An IPv4 address in the old compatible form (::a.b.c.d) connects to that IPv4 address.
    static const unsigned char zeros[12] = {0};
    if (memcmp(bytes, zeros, 12) == 0 && (bytes[12] | bytes[13] | bytes[14] | bytes[15]) != 0 &&
        !(bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0 && bytes[15] == 1)) {
      bytes[10] = 0xff;
      bytes[11] = 0xff;
    }
    return true;
  }
  return false;
}

bool kit_socket_address_is_machines(const struct sockaddr* address) {
  unsigned char bytes[16];
  if (!asIpv6(address, bytes)) return false;
  static const unsigned char zeros[16] = {0};
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // ::, ::1
  if (memcmp(bytes, zeros, 15) == 0 && bytes[15] <= 1) return true;
  if (memcmp(bytes, mapped, 12) == 0) {
    const uint32_t v4 = (uint32_t)bytes[12] << 24 | (uint32_t)bytes[13] << 16 | (uint32_t)bytes[14] << 8 | bytes[15];
    if (ipv4IsLoopback(v4)) return true;
  }
  struct ifaddrs* list = NULL;
  if (getifaddrs(&list) != 0) return true;
  bool found = false;
  for (const struct ifaddrs* i = list; i && !found; i = i->ifa_next) {
    unsigned char own[16];
    // A link-local address is compared without its zone: it is the machine's on whichever link.
    if (asIpv6(i->ifa_addr, own) && memcmp(own, bytes, 16) == 0) found = true;
  }
  freeifaddrs(list);
  return found;
}

bool kit_uri_host(const char* uri, const char** host, size_t* length) {
  if (!uri) return false;
  const char* p = uri;
  if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) return false;
  while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '+' ||
         *p == '-' || *p == '.')
    ++p;
  if (strncmp(p, "://", 3) != 0) return false;
  const char* authority = p + 3;
  const char* end = authority;
  while (*end && *end != '/' && *end != '?' && *end != '#' && *end != '\\') ++end;
  const char* start = authority;
  for (const char* at = authority; at < end; ++at)
    if (*at == '@') start = at + 1;
  const char* stop = start;
  if (stop < end && *stop == '[') {
    while (stop < end && *stop != ']') ++stop;
    if (stop < end) ++stop;
  } else {
    while (stop < end && *stop != ':') ++stop;
  }
  *host = start;
  *length = (size_t)(stop - start);
  return true;
}

bool kit_uri_is_loopback(const char* uri) {
  const char* host = NULL;
  size_t length = 0;
  return kit_uri_host(uri, &host, &length) && kit_host_is_loopback(host, length);
}

static bool same(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

bool kit_page_may_request(const char* page, const char* document, const char* request,
                          const char* redirected_from) {
  if (!kit_uri_is_loopback(request)) return true;
  // An outside server's answer that sends the request to the machine.
  if (redirected_from && !kit_uri_is_loopback(redirected_from)) return false;
  // The main frame's own request (the address being loaded, or a redirect of it) is a navigation,
  // which the view has decided: the pages the app asks for go, whoever showed what before.
  if (same(request, page) || same(redirected_from, page)) return true;
  return kit_uri_is_loopback(page) && (!document || kit_uri_is_loopback(document));
}
