/*
 * Holds the helpers for working with libcurl: process-wide set-up, translation of result codes,
 * and the reading of header lines. globalInit is the only one with lasting state, a once flag; the
 * others depend on their arguments alone. parseHeaderLine splits at the first colon and copies
 * both trimmed halves, so its result outlives the buffer it was read from.
 */
#include "kit/net/CurlSupport.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "kit/core/Dispatch.h"
#include "kit/net/HttpClient.h"

namespace kit::net::curl {

void globalInit() {
  // Threads that arrive during the first call wait in call_once until the set-up has finished, so
  // none returns to a half-initialized library.
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The TLS library may have been set up just now, with an exit handler of its own: the
    // end of the workers (a download's transfer among them) runs before it.
    kit::endWorkersBeforeExitHandlers();
  });
}

// The texts are string literals: callers may keep the pointer and must not free it. CURLE_OK has
// no case and would come out as kNetUnknown, so pass failures only.
Failure describe(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return {kNetTimedOut, "The request timed out"};
    case CURLE_COULDNT_CONNECT:
      return {kNetCannotConnect, "Could not connect to the server"};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {kNetCannotFindHost, "The server's host name could not be found"};
    case CURLE_TOO_MANY_REDIRECTS:
      return {kNetTooManyRedirects, "Too many redirects"};
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    // A body that ends short of its announced length counts as a lost connection.
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return {kNetConnectionLost, "The network connection was lost"};
    case CURLE_UNSUPPORTED_PROTOCOL:
      return {kNetUnsupportedURL, "Unsupported URL"};
    case CURLE_URL_MALFORMAT:
      return {kNetBadURL, "Bad URL"};
    case CURLE_WEIRD_SERVER_REPLY:
      return {kNetBadServerResponse, "The server's reply is not HTTP"};
    // Kept apart from the TLS failures below, so that a caller can tell an untrusted certificate
    // from a failed handshake.
    case CURLE_PEER_FAILED_VERIFICATION:
      return {kNetServerCertificateUntrusted, "The server's certificate is not trusted"};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return {kNetSecureConnectionFailed, "A secure connection could not be made"};
    case CURLE_WRITE_ERROR:
      return {kNetCannotWriteToFile, "The downloaded file could not be written"};
    case CURLE_ABORTED_BY_CALLBACK:
      return {kNetCancelled, "cancelled"};
    default:
      return {kNetUnknown, "Network error"};
  }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which bytes above 127 have where char
           // is signed; hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

namespace {
// Returns a view into the same memory. Line ends are stripped only at the back, where libcurl
// leaves them.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}
}  // namespace

std::optional<std::pair<std::string, std::string>> parseHeaderLine(std::string_view line) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return std::pair{std::string(trim(line.substr(0, colon))),
                   std::string(trim(line.substr(colon + 1)))};
}

}  // namespace kit::net::curl
