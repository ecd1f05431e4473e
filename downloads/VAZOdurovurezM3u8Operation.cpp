/*
 * Turns a remote HLS media playlist into a folder of numbered segment files and a local playlist
 * that addresses them over loopback HTTP. A run parses the remote text into a waiting queue,
 * strikes off the segments already on disk, downloads the rest one by one from the front of the
 * queue, and puts the local playlist in place before the state becomes finished. The parsed
 * playlist and the queue are guarded by listMutex_, state changes by BDWDownloadLock(); where the
 * code here nests the two, the download lock is taken first. The later functions work from the
 * folder alone: they recognise segments by file name, check that a playlist's segments are
 * present, and readdress playlists after a folder change.
 */
#include "downloads/VAZOdurovurezM3u8Operation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "downloads/BDWDownloadFileTools.h"
#include "downloads/BDWDownloadTransfer.h"
#include "downloads/NSFileManager+FileManager.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Dispatch.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/net/FileTransfer.h"

namespace {

constexpr std::string_view kExtinf = "#EXTINF:";

// substr() clamps its count, so a text shorter than the prefix compares unequal instead of being
// read past its end.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The playlist's lines without their line ends; a text ending in a line feed gives a last,
// empty line, so that joining them with "\n" gives the text back (less carriage returns).
std::vector<std::string> linesOf(std::string text) {
  while (startsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
  // Leading byte order marks are gone by now; left in, they would keep a first-line tag from
  // matching its prefix. Example: "a\r\nb\n" gives "a", "b" and "", and an empty text gives one
  // empty line.
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Joins the half-open range [from, to). The separator stands only between lines, so the result has
// no line feed of its own at the end, and an empty range gives an empty string.
std::string joinLines(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

// Strips spaces and tabs only; carriage returns at a line's end are already dropped by linesOf().
// A blank line comes back empty, which isUriLine() relies on.
std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// A URI line: neither blank nor a tag or comment.
bool isUriLine(const std::string& line) {
  std::string text = trimmed(line);
  return !text.empty() && text[0] != '#';
}

// The lines [from, to) that are no URI lines, joined with "\n".
std::string joinLinesWithoutUris(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::vector<std::string> kept;
  for (size_t i = from; i < to; ++i)
    if (!isUriLine(lines[i])) kept.push_back(lines[i]);
  return joinLines(kept, 0, kept.size());
}

// A resolved segment address as the transfers may fetch it: http or https, a host of
// printable ASCII only (libcurl hands back decoded escapes of a host as raw bytes, so a
// control byte, a space, a non-ASCII letter or a "%" there means an address that must not be
// fetched), and every byte of the rest that may not stand in a URL percent-encoded.
std::optional<std::string> fetchableUrl(const std::string& url) {
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return std::nullopt;
  std::string scheme = url.substr(0, schemeEnd);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  size_t authorityStart = schemeEnd + 3;
  // The authority ends at the first "/", "?" or "#". With none of them the whole remainder is
  // authority, and the part encoded at the end is empty.
  size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
  auto at = authority.rfind('@');
  std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  if (host.empty()) return std::nullopt;
  for (unsigned char c : host)
    if (c <= 0x20 || c >= 0x7F || c == '%') return std::nullopt;
  return url.substr(0, authorityEnd) +
         BDWDownloadFileTools::encodeUrlKeepingEscapes(url.substr(authorityEnd));
}

kit::Error playlistError(int64_t code, const char* message) {
  return kit::Error{kBDWDownloadErrorDomain, code, message, {}};
}

// Index 7 gives "id7.ts", without padding. The download loop, the local playlist and the disk
// checks share this form, so a change here would leave segments from earlier runs unrecognised.
std::string segmentFileName(int64_t index) {
  return std::string(VAZOdurovurezM3u8Operation::kSegmentPrefix) + std::to_string(index) + ".ts";
}

// The number of a file named like a segment ("id<N>.ts", N of 1 to 18 digits, leading zeros
// included); null for any other name.
std::optional<int64_t> segmentNumberOf(std::string_view name) {
  if (!startsWith(name, VAZOdurovurezM3u8Operation::kSegmentPrefix) || !name.ends_with(".ts"))
    return std::nullopt;
  // The prefix and the suffix have no character in common, so a name that passed both tests is
  // long enough for both removals. "id.ts" leaves nothing and is refused below.
  name.remove_prefix(std::string_view(VAZOdurovurezM3u8Operation::kSegmentPrefix).size());
  name.remove_suffix(3);
  // With at most 18 digits the largest number is 999999999999999999, which fits int64_t, so the
  // sum below cannot overflow. "id007.ts" gives 7; a caller that needs the exact name compares it
  // with segmentFileName().
  if (name.empty() || name.size() > 18 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int64_t number = 0;
  for (char c : name) number = number * 10 + (c - '0');
  return number;
}

}  // namespace

std::optional<VAZOdurovurezM3u8Operation::Playlist> VAZOdurovurezM3u8Operation::parsePlaylist(
    const std::string& text, const std::string& baseUrl, kit::Error* error) {
  // The error is written only on failure, and the caller may pass null for it.
  auto failWith = [&](int64_t code, const char* message) -> std::optional<Playlist> {
    if (error) *error = playlistError(code, message);
    return std::nullopt;
  };
  // The whole text is searched for variant tags before anything else, so a master playlist is
  // reported as such even when it would also fail as a media playlist.
  std::vector<std::string> lines = linesOf(text);
  for (const std::string& line : lines)
    if (startsWith(line, "#EXT-X-STREAM-INF") || startsWith(line, "#EXT-X-I-FRAME-STREAM-INF"))
      return failWith(kBDWDownloadErrorMasterPlaylist, kBDWDownloadMasterPlaylistMessage);

  // A URI line that no "#EXTINF:" announces is no segment: it is dropped, from the segments
  // and from the header and footer that go into the local playlist alike.
  Playlist playlist;
  // lines.size() stands for "not found", as no valid index can equal it.
  size_t first = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (startsWith(lines[i], kExtinf)) {
      first = i;
      break;
    }
  if (first == lines.size())
    return failWith(kBDWDownloadErrorNoSegments, kBDWDownloadNoSegmentsMessage);
  // joinLines() ends without a line feed; the one added here makes the first segment tag start on
  // its own line. When the text opens with "#EXTINF:" the header stays empty.
  if (first > 0) playlist.header = joinLinesWithoutUris(lines, 0, first) + "\n";

  // Holds a duration that still waits for its URI. It is an optional and not a plain number
  // because zero is a duration too: "#EXTINF:0," must still announce a segment.
  std::optional<double> duration;
  size_t lastUri = first;
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (startsWith(line, kExtinf)) {
      if (duration) return failWith(kBDWDownloadErrorBadPlaylist, kBDWDownloadBadPlaylistMessage);
      // "#EXTINF:10.5,title" gives "10.5"; without a comma find() returns npos and the whole rest
      // is taken. strtof() stops at the first character that is no part of a number and gives 0
      // when there is no number at all.
      std::string value = line.substr(kExtinf.size());
      value = value.substr(0, value.find(','));
      duration = double(std::strtof(value.c_str(), nullptr));
      continue;
    }
    if (!isUriLine(line)) continue;  // other tags between segments are dropped
    if (!duration) continue;         // a stray URI line
    auto resolved =
        kit::net::resolveURL(baseUrl, BDWDownloadFileTools::encodeUrlKeepingEscapes(trimmed(line)));
    // Checked after resolving, because a line may bring its own scheme and host or inherit them
    // from the base. One refused address fails the whole playlist, so no numbering with a gap is
    // ever returned.
    auto url = resolved ? fetchableUrl(*resolved) : std::nullopt;
    if (!url) return failWith(kBDWDownloadErrorBadSegmentUrl, kBDWDownloadBadSegmentUrlMessage);
    // The index is the vector's size before the insertion, so segments count 0, 1, 2 in playlist
    // order. File names and local playlist lines depend on index and position being equal.
    playlist.segments.push_back(std::make_shared<VAZOdurovurezM3u8SegmentInfo>(
        int64_t(playlist.segments.size()), *duration, *url));
    // Uses up the announcement: a second URI line after the same "#EXTINF:" counts as stray and is
    // dropped.
    duration.reset();
    lastUri = i;
  }
  // Catches a text that ends between a tag and its URI. Past this point there is at least one
  // segment, since the first "#EXTINF:" either got its URI or failed the parse.
  if (duration) return failWith(kBDWDownloadErrorBadPlaylist, kBDWDownloadBadPlaylistMessage);

  // Lines between the last segment and the next line starting with "#" are left out. A text with
  // no such line, for example one without "#EXT-X-ENDLIST", gives an empty footer.
  for (size_t i = lastUri + 1; i < lines.size(); ++i)
    if (startsWith(lines[i], "#")) {
      playlist.footer = joinLinesWithoutUris(lines, i, lines.size());
      break;
    }
  return playlist;
}

std::string VAZOdurovurezM3u8Operation::localPlaylistText(const Playlist& playlist,
                                                          const std::string& folderName, int port) {
  std::string base = "http://127.0.0.1:" + std::to_string(port) + "/" +
                     BDWDownloadFileTools::encodePathSegment(folderName) + "/";
  std::string text = playlist.header;
  for (size_t i = 0; i < playlist.segments.size(); ++i) {
    // A value that came from strtof() prints with "%f" in at most 47 characters; tag, comma, line
    // feed and terminating zero bring that to 58, so 64 bytes hold it untruncated.
    char extinf[64];
    std::snprintf(extinf, sizeof extinf, "#EXTINF:%f,\n", playlist.segments[i]->duration());
    text += extinf;
    text += base + segmentFileName(int64_t(i)) + "\n";
  }
  return text + playlist.footer;
}

std::shared_ptr<VAZOdurovurezM3u8Operation> VAZOdurovurezM3u8Operation::initWithUrlStr(
    const std::optional<std::string>& url, const std::optional<std::string>& fileName,
    double fileSize, const std::optional<std::string>& placeHolder, ProgressBlock progress,
    CompletionBlock completion) {
  // The constructor is private, which rules out std::make_shared. The base method must be called
  // by its qualified name below, because the static function of the same name hides it.
  std::shared_ptr<VAZOdurovurezM3u8Operation> task(new VAZOdurovurezM3u8Operation());
  task->BDWDownloadOperation::initWithUrlStr(url, fileName, fileSize, placeHolder,
                                             std::move(progress), std::move(completion));
  return task;
}

// A descriptor of -1 means no segment file is open; the download loop resets it after closing, so
// it is not closed a second time here.
VAZOdurovurezM3u8Operation::~VAZOdurovurezM3u8Operation() {
  if (fd_ >= 0) ::close(fd_);
}

BDWDownloadOperation::Ptr VAZOdurovurezM3u8Operation::newTaskOfSameKind(
    const std::optional<std::string>& url, const std::optional<std::string>& fileName,
    double fileSize, const std::optional<std::string>& placeHolder, ProgressBlock progress,
    CompletionBlock completion) const {
  return initWithUrlStr(url, fileName, fileSize, placeHolder, std::move(progress),
                        std::move(completion));
}

// The body

void VAZOdurovurezM3u8Operation::main() {
  ts_downlad_flag = 0;
  // A failed analysis has already posted its error, and one stopped by a cancel or pause posts
  // none. So only the state is set here, with no further report.
  if (!analyseVideoUrl(urlStr())) {
    std::lock_guard lock(BDWDownloadLock());
    setState(kBDWDownloadStatePaused);
    return;
  }
  curlError_ = false;
  if (isCancelled()) return;
  // False means each segment of the playlist is already on disk: the task finishes without ever
  // entering the executing state.
  if (!checkLocalDownloadState()) {
    finish();
    return;
  }
  ts_downlad_flag |= 1;
  {
    std::lock_guard lock(BDWDownloadLock());
    // Asked again under the lock, since the folder scan takes time and a task cancelled meanwhile
    // must not be turned to executing.
    if (isCancelled()) return;
    setState(kBDWDownloadStateExecuting);
  }
  startDownloadM3u8Video();
  // A loop left because the task stopped executing, without a cancel, still gets its playlist
  // written, so that the folder describes the download when it is taken up again.
  if (!isCancelled()) {
    std::lock_guard lock(BDWDownloadLock());
    createLocalM3U8File();
  }
  ts_downlad_flag = 0;
}

bool VAZOdurovurezM3u8Operation::analyseVideoUrl(const std::optional<std::string>& url) {
  // A missing address becomes an empty string and fails the next test like any address without
  // "m3u8". The test accepts the word anywhere in the address, the query included.
  std::string escaped = url ? BDWDownloadFileTools::encodeUrlKeepingEscapes(*url) : "";
  if (escaped.find("m3u8") == std::string::npos) {
    postCompletion(std::nullopt, downloadError(kBDWDownloadErrorNotM3u8));
    return false;
  }
  auto fetched =
      BDWDownloadTransfer::fetch(escaped, [this] { return isCancelled() || isPaused(); });
  // A transfer that was stopped on purpose is no failure, so this comes before the checks that
  // report one.
  if (isCancelled() || fetched.aborted) return false;
  // The curl code is looked at before the HTTP status, because a transfer that failed on the way
  // may have no status worth reading.
  if (fetched.curlCode != 0) {
    char message[64];
    std::snprintf(message, sizeof message, "error Code CURLcode = %d", fetched.curlCode);
    postCompletion(std::nullopt, downloadError(fetched.curlCode, message));
    return false;
  }
  if (fetched.status < 200 || fetched.status >= 300) {
    postCompletion(std::nullopt,
                   downloadError(kBDWDownloadErrorNotFound, kBDWDownloadNotFoundMessage));
    return false;
  }
  kit::Error error;
  // The base is the transfer's effective address and not the task's own, so relative segment lines
  // still resolve correctly after a redirect.
  auto playlist = parsePlaylist(fetched.body, fetched.effectiveUrl, &error);
  if (!playlist) {
    postCompletion(std::nullopt, error);
    return false;
  }
  {
    // Queue, count and playlist change together under the lock, so a reader of the queue and the
    // playlist sees one and the same parse. The move comes last because the two lines before it
    // still read the local playlist.
    std::lock_guard lock(listMutex_);
    waiting_.assign(playlist->segments.begin(), playlist->segments.end());
    totalTsCount_ = int64_t(playlist->segments.size());
    playlist_ = std::move(playlist);
  }
  // Called after the scope above has ended: it locks listMutex_ itself, and a std::mutex must not
  // be locked twice by one thread.
  createLocalM3U8File();
  return true;
}

bool VAZOdurovurezM3u8Operation::checkLocalDownloadState() {
  currentDownloadTsIndex_ = 0;
  std::set<int64_t> present;
  NSFileManager_FileManager::enumratePath(
      localFullPath(), 0, {{NSFileManager_FileManager::kFileManagerEnumrateTypeKey, "ts"}},
      [&](const std::optional<std::string>&, const std::optional<std::string>& name,
          const std::optional<kit::Error>&) {
        auto number = name ? segmentNumberOf(*name) : std::nullopt;
        // Only the exact name of a segment counts ("id7.ts", not "id07.ts" or "id7.x.ts").
        if (number && *name == segmentFileName(*number)) present.insert(*number);
      });
  // Files are matched against the queue, so a segment file beyond the playlist's end is not
  // counted. With five segments and id0, id1 and id3 on disk, the queue keeps 2 and 4, the count
  // becomes 3 and the result is true.
  std::lock_guard lock(listMutex_);
  int64_t found = 0;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (present.count((*it)->index())) {
      it = waiting_.erase(it);
      ++found;
    } else {
      ++it;
    }
  }
  // Despite its name this is the number of segments done, not the position of the next one; with
  // gaps on disk the two differ.
  currentDownloadTsIndex_ = found;
  return !waiting_.empty();
}

bool VAZOdurovurezM3u8Operation::checkNetworkFileIsExit(const std::optional<std::string>& url) {
  if (!url) return false;
  auto probe = BDWDownloadTransfer::probe(*url, [this] { return shouldStopTransfer(); });
  // A probe cut short by a cancel says nothing about the file, so the answer is no.
  if (isCancelled()) return false;
  // No reply at all lets the transfer fail on its own; a server that does not answer
  // header-only requests (405, 501) may still serve the segment.
  return probe.status < 400 || probe.status == 405 || probe.status == 501;
}

void VAZOdurovurezM3u8Operation::startDownloadM3u8Video() {
  // Each way out of the loop below is a break, not a return, so the matching call with false after
  // it is always reached.
  showNetworkActivity(true);
  std::string folder = localFullPath();
  while (ts_downlad_flag & 1) {
    if (!isExecuting() || isCancelled()) break;
    SegmentPtr segment;
    {
      std::lock_guard lock(listMutex_);
      // The segment is only looked at here. It leaves the queue once its file has its final name,
      // so a failed or interrupted one is still at the front.
      if (!waiting_.empty()) segment = waiting_.front();
    }
    // An empty queue is the normal end of the loop: finish() places the playlist and reports
    // success.
    if (!segment) {
      ts_downlad_flag &= ~1;
      finish();
      break;
    }
    std::string finalPath = folder + "/" + segmentFileName(segment->index());
    std::string tempPath = finalPath + ".tmp";
    kit::Error openError;
    {
      std::lock_guard lock(BDWDownloadLock());
      fd_ = openPartialFile(tempPath, &openError);
    }
    if (fd_ < 0) {
      ts_downlad_flag &= ~1;
      // A file that cannot be opened after a cancel is not reported as an error.
      if (!isCancelled()) fail(localFileError(openError));
      break;
    }
    // Resetting the descriptor to -1 matters as much as closing it: the mayReceive hook refuses
    // data by it, and the destructor would otherwise close a number that may by then belong to
    // another file.
    auto closeFile = [this] {
      std::lock_guard lock(BDWDownloadLock());
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
    };

    // Applies the same status rule as checkNetworkFileIsExit(), but keeps the whole probe, because
    // its content length is handed to the transfer below.
    auto probe = BDWDownloadTransfer::probe(segment->url().value_or(""),
                                            [this] { return shouldStopTransfer(); });
    if (isCancelled()) {
      closeFile();
      break;
    }
    if (!(probe.status < 400 || probe.status == 405 || probe.status == 501)) {
      closeFile();
      ts_downlad_flag &= ~1;
      fail(downloadError(kBDWDownloadErrorNotFound, kBDWDownloadNotFoundMessage));
      break;
    }

    std::string file = segmentFileName(segment->index());
    BDWDownloadTransfer::Hooks hooks;
    // The version is stored under the segment's final name, the key with which validatorFor()
    // looks it up when a later run resumes the partial file.
    hooks.accepted = [this, file](const BDWDownloadTransfer::Validator& version) {
      setValidator(file, version);
    };
    hooks.mayReceive = [this] { return fd_ >= 0 && mayReceiveData(); };
    hooks.shouldAbort = [this] { return shouldStopTransfer(); };
    hooks.progress = [this](int64_t, int64_t received, int64_t expected, double speed) {
      // An unknown length would divide by zero below. A segment received in full is skipped too,
      // as it enters the progress through currentDownloadTsIndex_ once it is in place.
      if (expected == 0 || received == 0 || expected == received) return;
      int64_t total = totalTsCount();
      int64_t done = std::min(currentDownloadTsIndex(), total);
      postSpeed(speed);
      if (total > 0) {
        // With 10 segments, 3 of them done and half of the fourth received, this gives (3 + 0.5) /
        // 10 = 0.35.
        setCompletionPercent((double(done) + double(received) / double(expected)) / double(total));
        postProgress();
      }
    };
    // A partial segment is resumed only from the version it was taken from; one that cannot be
    // checked (left by an earlier run without a kept version) is downloaded again.
    auto result = BDWDownloadTransfer::run(segment->url().value_or(""), fd_, probe.contentLength,
                                           validatorFor(file), hooks);
    // Closed on success and failure alike, and before the rename below gives the file its final
    // name.
    closeFile();
    // Records only whether the latest transfer ended in a short write; other curl failures do not
    // set it.
    curlError_ = result.shortWrite;
    // A curl code of 0 is not enough: the transfer must also count the segment as complete,
    // because a file under its final name is taken as whole by later runs.
    if (result.curlCode == 0 && result.complete) {
      std::lock_guard lock(BDWDownloadLock());
      if (!kit::FileManager::moveFileIntoPlace(tempPath, finalPath)) {
        ts_downlad_flag &= ~1;
        // fail() locks BDWDownloadLock() again while it is held here, so that lock has to allow
        // re-entry by the same thread. finish() depends on the same.
        fail(downloadError(kBDWDownloadErrorLocalFile, kBDWDownloadPathMessage));
        break;
      }
      // Count and queue move on only after the rename succeeded, so neither runs ahead of what is
      // on disk.
      ++currentDownloadTsIndex_;
      std::lock_guard list(listMutex_);
      if (!waiting_.empty()) waiting_.pop_front();
      continue;
    }
    ts_downlad_flag &= ~1;
    fail(transferError(result.curlCode, result.refused && result.status >= 400, result.shortWrite));
    break;
  }
  showNetworkActivity(false);
}

void VAZOdurovurezM3u8Operation::finish() {
  std::string playlist = localFullPath() + "/" + kLocalPlaylistName;
  {
    std::lock_guard lock(BDWDownloadLock());
    // The playlist is in place before the task says it is finished: a state archive saved at
    // any moment (and a process that dies after it) never holds a finished task whose play
    // address answers nothing.
    if (!placeLocalPlaylist()) {
      fail(downloadError(kBDWDownloadErrorLocalFile, kBDWDownloadPathMessage));
      return;
    }
    cancel();
    setState(kBDWDownloadStateFinished);
    setCompletionPercent(1.0);
  }
  // Success is posted after the lock's scope has ended, when playlist, state and percentage are
  // already final.
  postCompletion(BDWDownloadFileTools::fileURLForPath(playlist), std::nullopt);
}

void VAZOdurovurezM3u8Operation::fail(kit::Error error) {
  // The order is cancel, then state, then report, so whoever receives the error finds the task
  // already paused.
  cancel();
  {
    std::lock_guard lock(BDWDownloadLock());
    setState(kBDWDownloadStatePaused);
  }
  postCompletion(std::nullopt, std::move(error));
}

bool VAZOdurovurezM3u8Operation::parsed() const {
  std::lock_guard lock(listMutex_);
  return playlist_.has_value();
}

void VAZOdurovurezM3u8Operation::createLocalM3U8File() {
  // A finished task gets the playlist under its final name; until then the text goes to the name
  // kept aside, so an unfinished folder does not look playable.
  if (isCompletion()) {
    placeLocalPlaylist();
    return;
  }
  // The text is built under the list lock but written after its release, so readers of the segment
  // lists do not wait for the disk. Without a parsed playlist nothing is written and a file kept
  // aside earlier stays.
  std::string text;
  {
    std::lock_guard lock(listMutex_);
    if (!playlist_) return;
    text = localPlaylistText(*playlist_, folderName().value_or(""),
                             BDWDownloadFileTools::kLocalServerPort);
  }
  kit::FileManager::writeFileAtomically(localFullPath() + "/" + kLocalPlaylistTempName, text);
}

bool VAZOdurovurezM3u8Operation::placeLocalPlaylist() {
  std::string folder = localFullPath();
  std::string temp = folder + "/" + kLocalPlaylistTempName;
  std::string final = folder + "/" + kLocalPlaylistName;
  bool isFolder = false;
  // Three cases: a playlist kept aside replaces the final one; with neither on disk the text is
  // written from the parsed playlist; an existing final one with nothing kept aside is left as it
  // is. If nothing was parsed in the second case, the answer is false.
  if (kit::FileManager::fileExists(temp, &isFolder) && !isFolder) {
    if (!kit::FileManager::moveFileIntoPlace(temp, final)) return false;
  } else if (!kit::FileManager::fileExists(final)) {
    std::string text;
    {
      std::lock_guard lock(listMutex_);
      if (!playlist_) return false;
      text = localPlaylistText(*playlist_, folderName().value_or(""),
                               BDWDownloadFileTools::kLocalServerPort);
    }
    if (!kit::FileManager::writeFileAtomically(final, text)) return false;
  }
  // What a whole task no longer needs: the partial segments of earlier runs.
  for (const std::string& name : kit::FileManager::contentsOfDirectory(folder))
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
      kit::FileManager::removeItem(folder + "/" + name);
  // Asked once more because the existence test above is also satisfied by a folder of that name,
  // which is no playlist.
  return kit::FileManager::fileExists(final, &isFolder) && !isFolder;
}

bool VAZOdurovurezM3u8Operation::repairFinishedFiles() {
  std::string folder = localFullPath();
  std::string temp = folder + "/" + kLocalPlaylistTempName;
  std::string final = folder + "/" + kLocalPlaylistName;
  bool isFolder = false;
  // A playlist already in place needs no repair; a folder under its name counts as not repairable.
  if (kit::FileManager::fileExists(final, &isFolder)) return !isFolder;
  // An emptied or missing folder is a deleted download, which the play address tells as such.
  if (!BDWDownloadFileTools::folderHoldsAnything(folder)) return true;
  // A finish that died before its playlist was in place: the playlist kept aside is put in
  // place when every segment it names is on disk.
  if (!keptPlaylistIsWhole(folder) || !kit::FileManager::moveFileIntoPlace(temp, final))
    return false;
  kit::log(kit::LogLevel::Warn, "download: the playlist of a finished HLS task was put in place");
  return true;
}

bool VAZOdurovurezM3u8Operation::keptPlaylistIsWhole(const std::string& folder) {
  return playlistIsWhole(folder, kLocalPlaylistTempName);
}

bool VAZOdurovurezM3u8Operation::playlistIsWhole(const std::string& folder,
                                                 const std::string& playlistName) {
  const std::string path = folder + "/" + playlistName;
  bool isFolder = false;
  if (!kit::FileManager::fileExists(path, &isFolder) || isFolder) return false;
  // A playlist names a few thousand segments at most: a file past 16 MB is none of ours.
  auto text = kit::FileManager::readBoundedText(path, 16 * 1024 * 1024);
  if (!text) return false;
  int64_t count = 0;
  for (const std::string& line : linesOf(*text)) {
    if (!isUriLine(line)) continue;
    // The count is both the expected number and the result: the third URI line must end in
    // "/id2.ts". The slash belongs to the comparison, so a longer file name that merely ends in
    // "id2.ts" does not match.
    std::string name = segmentFileName(count++);
    std::string uri = trimmed(line);
    bool isDir = false;
    bool named = uri.size() > name.size() && uri.ends_with("/" + name);
    if (!named || !kit::FileManager::fileExists(folder + "/" + name, &isDir) || isDir) return false;
  }
  // A playlist without URI lines names nothing and is not whole, although no check in the loop
  // failed.
  return count > 0;
}

bool VAZOdurovurezM3u8Operation::filesAreWholeOnDisk() const {
  const std::string folder = localFullPath();
  return playlistIsWhole(folder, kLocalPlaylistName) || keptPlaylistIsWhole(folder);
}

int64_t VAZOdurovurezM3u8Operation::bytesOfFilesOnDisk() const {
  // One pass over the folder as it lists itself, whatever else it holds; it ends early when the
  // process ends.
  const int fd = ::open(localFullPath().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  // On success the stream owns the descriptor and closedir() closes it with the stream; only a
  // failed fdopendir() leaves it to be closed by hand.
  DIR* folder = ::fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return 0;
  }
  int64_t bytes = 0;
  size_t seen = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (++seen % 256 == 0 && kit::workersEnding()) break;
    // "id3.ts" and "id3.ts.tmp" both count. The view points into the directory entry, which is
    // valid only until the next readdir().
    std::string_view segment(entry->d_name);
    if (segment.ends_with(".tmp")) segment.remove_suffix(4);
    struct stat info {};
    // The name is tested first, so other files cost no stat call. Links are not followed and only
    // regular files add their size.
    if (segmentNumberOf(segment) &&
        ::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode))
      bytes += int64_t(info.st_size);
  }
  ::closedir(folder);
  // After an early end this is the sum so far, not the folder's full size.
  return bytes;
}

bool VAZOdurovurezM3u8Operation::isOwnFile(const std::string& file, const std::string&) const {
  if (file == kLocalPlaylistName || file == kLocalPlaylistTempName) return true;
  std::string_view segment(file);
  // One ".tmp" is removed, not several: "id7.ts.tmp" is the task's own, "id7.ts.tmp.tmp" is not.
  // Leading zeros are accepted here, unlike in checkLocalDownloadState().
  if (segment.ends_with(".tmp")) segment.remove_suffix(4);
  return segmentNumberOf(segment).has_value();
}

void VAZOdurovurezM3u8Operation::renameFilesFrom(const std::string& oldFolderName) {
  (void)oldFolderName;  // the segment lines are known by their form, whatever folder they name
  const std::string folder = localFullPath();
  // The task must already carry its new folder name when this runs: both the path and the
  // rewritten lines are taken from it.
  const std::string segmentBase = BDWDownloadFileTools::encodePathSegment(*folderName()) + "/";
  for (const char* name : {kLocalPlaylistName, kLocalPlaylistTempName}) {
    const std::string path = folder + "/" + name;
    bool isFolder = false;
    if (!kit::FileManager::fileExists(path, &isFolder) || isFolder) continue;
    auto text = kit::FileManager::readBoundedText(path, 16 * 1024 * 1024);
    // A playlist that cannot be read within the limit is left untouched, and the other one is
    // still handled.
    if (!text) continue;
    // A segment line: "http://127.0.0.1:<port>/<folder>/id<N>.ts", the folder of the old name.
    constexpr std::string_view kLoopback = "http://127.0.0.1:";
    std::vector<std::string> lines = linesOf(*text);
    bool changed = false;
    for (std::string& line : lines) {
      const std::string uri = trimmed(line);
      if (!isUriLine(line) || !startsWith(uri, kLoopback)) continue;
      const size_t pathStart = uri.find('/', kLoopback.size());
      const size_t lastSlash = uri.rfind('/');
      if (pathStart == std::string::npos || lastSlash <= pathStart) continue;
      const std::string file = uri.substr(lastSlash + 1);
      if (!startsWith(file, kSegmentPrefix) || !file.ends_with(".ts")) continue;
      line = uri.substr(0, pathStart + 1) + segmentBase + file;
      changed = true;
    }
    // An unchanged playlist is not rewritten. The last empty line from linesOf() brings back the
    // closing line feed when the lines are joined.
    if (changed) kit::FileManager::writeFileAtomically(path, joinLines(lines, 0, lines.size()));
  }
}

std::optional<std::string> VAZOdurovurezM3u8Operation::locaPlayUrlStrWithError(
    std::optional<kit::Error>* error) const {
  if (!isCompletion()) {
    if (error)
      *error = downloadError(kBDWDownloadErrorLocalFile, "m3u8 " + fileName().value_or("(null)") +
                                                             " 任务本身未完成\n" + description());
    return std::nullopt;
  }
  std::string folder = localFullPath();
  // The folder name is tested here as well, because the address below dereferences it.
  if (!BDWDownloadFileTools::folderHoldsAnything(folder) || !folderName()) {
    if (error)
      *error = downloadError(kBDWDownloadErrorLocalFile,
                             "本地文件被删除,--记录保存路径" + folder + "，记录文件夹路径 " +
                                 filePath() + ",实际跟路径" + kit::AppFolders::home() + "\n " +
                                 description());
    return std::nullopt;
  }
  // Takes the port the server has now, whereas the playlist files are written with the constant
  // kLocalServerPort.
  return "http://127.0.0.1:" + std::to_string(BDWDownloadFileTools::localServerPort()) + "/" +
         BDWDownloadFileTools::encodePathSegment(*folderName()) + "/" + kLocalPlaylistName;
}

std::vector<VAZOdurovurezM3u8Operation::SegmentPtr> VAZOdurovurezM3u8Operation::segmentInfoList()
    const {
  std::lock_guard lock(listMutex_);
  // Returns a copy of the list, so the caller may walk it without the lock, though the segment
  // objects are shared. Before a successful parse it is empty.
  return playlist_ ? playlist_->segments : std::vector<SegmentPtr>{};
}

std::vector<VAZOdurovurezM3u8Operation::SegmentPtr>
VAZOdurovurezM3u8Operation::waitingDownloadArray() const {
  std::lock_guard lock(listMutex_);
  // A snapshot: the download loop may shorten the queue right after the lock is released.
  return {waiting_.begin(), waiting_.end()};
}

std::optional<std::string> VAZOdurovurezM3u8Operation::header() const {
  std::lock_guard lock(listMutex_);
  // Null means nothing has been parsed yet; an empty string means the playlist has no header.
  if (!playlist_) return std::nullopt;
  return playlist_->header;
}

std::optional<std::string> VAZOdurovurezM3u8Operation::footer() const {
  std::lock_guard lock(listMutex_);
  if (!playlist_) return std::nullopt;
  return playlist_->footer;
}
