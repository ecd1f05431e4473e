#pragma once

// The network side of the download tasks, over kit::net::FileTransfer: header-only probes, the
// playlist fetch and the resumable transfer of one URL into one open file. Everything here
// blocks the calling thread (the download queue's) until the transfer is done. Results carry
// libcurl's result numbers (`curlCode`), which the tasks report as they are.
//
// A transfer keeps the soundness rules of a resumed download:
// - a partial file is resumed only from the same version of the remote file it was taken
//   from: the version (a strong ETag, else the Last-Modified date, and the whole length) is
//   kept from the reply that began the file, the resumed request carries "If-Range" with the
//   tag or the date, and the reply's own tag, date and length must agree with it. A partial
//   file without a version to check against, or whose version no longer agrees, is
//   downloaded again from byte 0 (the file is emptied only once a 200 reply arrives);
// - bytes are written only for a 200 reply or a 206 reply whose Content-Range starts where
//   the file ends; a 200 reply to a resumed request (a changed file, or a server that ignores
//   Range) empties the file and starts it again from 0; any other reply (an error page, a
//   range that does not fit) is not written at all;
// - a 416 reply whose "bytes */N" equals the file's length, of the same version, means the
//   file is already whole;
// - a file is complete only when the remote length is known and equals the local length.
//
// What no rule can see, each time for a change that keeps the file's length: a server that
// sends neither a strong ETag nor a Last-Modified date (a weak tag counts as none; the length
// is all there is to compare); a server that keeps its tag and date across a change; a
// change within the same second as the date kept, on a server that only sends dates; a
// server that ignores If-Range and leaves tag and date out of its 206 replies. A date
// compared with the partial file's own time (when no date was kept) trusts the two clocks to
// agree.
//
// Connections are kept in the transfers' pool for the process, so the probe and the transfer
// of a segment and the segments after it reuse one connection to the server.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class BDWDownloadTransfer {
 public:
  BDWDownloadTransfer() = delete;

  static constexpr long kConnectTimeout = 15;  // seconds, every request
  static constexpr long kProbeTimeout = 30;    // seconds, a whole probe or playlist fetch
  // A transfer slower than 1 byte per second for 5 seconds is aborted.
  static constexpr long kLowSpeedLimit = 1;
  static constexpr long kLowSpeedTime = 5;
  // The User-Agent header's value.
  static constexpr const char* kUserAgent =
      "Mozilla/5.0 (Macintosh; U; Intel Mac OS X 10_6_8; en-us) AppleWebKit/534.50 (KHTML, "
      "like Gecko) Version/5.1 Safari/534.50";
  // The result number of a request that was never attempted.
  static constexpr int kNotAttempted = 92;

  // Polled while a request runs (at least once a second); true ends it at once.
  using AbortCheck = std::function<bool()>;

  // One version of a remote file, as a reply describes it.
  struct Validator {
    // The entity tag as sent. Kept with a partial file only when strong: a weak tag ("W/...")
    // does not promise the same bytes and never goes into If-Range.
    std::optional<std::string> eTag;
    std::optional<std::string> lastModified;  // the Last-Modified value as sent
    int64_t length = -1;                      // the whole file's length; -1 unknown

    bool empty() const { return !eTag && !lastModified && length < 0; }
    bool operator==(const Validator&) const = default;
    // The If-Range value of a resumed request: the strong tag, else the date.
    std::optional<std::string> ifRange() const;
  };
  // Whether `now` (what a reply says of the remote file: its tag of any strength, date and
  // whole length) shows the version `stored` was taken from. Something must be compared and
  // agree (the strong tag, the date or the length), and nothing may differ. When `stored`
  // has no date but the reply gives one, a date later than `partialModified` (the partial
  // file's last write, seconds since 1970) is a change as well.
  static bool sameVersion(const Validator& stored, const Validator& now,
                          std::optional<int64_t> partialModified = std::nullopt);

  struct ProbeResult {
    int curlCode = 0;
    long status = 0;             // 0 when no reply arrived
    int64_t contentLength = -1;  // of a 2xx reply; -1 when unknown
    bool aborted = false;
    Validator version;  // of a 2xx reply: its tag (weak ones too), date and length
  };
  // A header-only request (HEAD), redirects followed.
  static ProbeResult probe(const std::string& url, const AbortCheck& shouldAbort);

  struct FetchResult {
    int curlCode = 0;
    long status = 0;
    std::string body;
    std::string effectiveUrl;  // after redirects: the base of relative references
    bool aborted = false;
  };
  // A GET of a small text (a playlist): at most `maxBytes` of body.
  static FetchResult fetch(const std::string& url, const AbortCheck& shouldAbort,
                           size_t maxBytes = 16 * 1024 * 1024);

  struct Hooks {
    // Runs under the shared download lock before each chunk is written (the chunk is then
    // written under the same hold): false refuses the chunk and ends the transfer.
    std::function<bool()> mayReceive;
    // Ends the transfer at once (pause, cancel) without waiting for the next chunk.
    AbortCheck shouldAbort;
    // This transfer's progress: the bytes that were on disk when it began (0 after a
    // restart), the bytes received and expected (0 when unknown) by this transfer, and
    // libcurl's average speed in bytes per second.
    std::function<void(int64_t offset, int64_t received, int64_t expected, double speed)> progress;
    // The version the file holds from now on, called under the shared download lock once a
    // reply is accepted and before any of its bytes is written.
    std::function<void(const Validator& version)> accepted;
  };

  struct Result {
    int curlCode = 0;           // libcurl's result
    long status = 0;            // the final reply's status, 0 when none arrived
    bool shortWrite = false;    // the file took fewer bytes than were received
    bool refused = false;       // the reply was not written (status or range)
    bool complete = false;      // the file's length equals the known remote length
    int64_t remoteLength = -1;  // the whole file's length, when known
    int64_t fileLength = 0;     // the file's length afterwards
    bool restarted = false;     // what was on disk was dropped and the file began again at 0
    Validator version;          // of the file's bytes, once a reply was accepted
  };
  // Transfers `url` into `fd` (opened for appending) from the file's current length, when
  // `stored` (the version the bytes on disk were taken from) allows it, else from 0.
  // `knownLength` is the remote length a probe found (-1 when unknown), used when the reply
  // does not state it.
  static Result run(const std::string& url, int fd, int64_t knownLength, const Validator& stored,
                    const Hooks& hooks);
};
