#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kit {
struct Error;
namespace net {
class FileServer;
}
}  // namespace kit

// Where downloads live and how a task's names come from its video:
//
//   Library/vd                                  the download root (also the loopback file
//                                               server's document root)
//   Library/vd/<folder name>                    one task folder per task
//   Caches/VideoDownloads/<folder name>         the legacy root, moved into the root at launch
//
// The folder name is the video's display name, or a form of it that no other name has when
// the name cannot stand as a folder name as it is (see taskFolderName); the task key is the MD5
// of the display name itself. The files of a whole-file task are named after the folder (see
// taskFileStem).
class BDWDownloadFileTools {
 public:
  BDWDownloadFileTools() = delete;

  // The download root, RQPathTool::videoDownloadPath() (made when missing).
  static std::string saveFilePath();
  // The legacy root: the Caches folder joined with "VideoDownloads".
  static std::string old_saveFilePath();

  // The extension, with its dot, of the URL's last path segment (no scheme, host, query or
  // fragment): the text after the segment's last ".", when it is 1 to 16 ASCII letters and
  // digits. Null otherwise (no URL, no such extension), and the caller's default applies.
  static constexpr size_t kMaxExtensionLength = 16;
  static std::optional<std::string> fileFormatForUrlString(const std::optional<std::string>& url);

  // The task key: the MD5 digest of the UTF-8 name, 32 lowercase hexadecimal digits.
  static std::string keyForFileName(const std::string& fileName);

  // The longest name one folder or file may have (NAME_MAX), in bytes.
  static constexpr size_t kMaxNameBytes = 255;
  // A name cut to fit ends with "~" and this many hexadecimal digits of the MD5 of the whole
  // name, so that two long names that begin alike keep folders (and files) of their own.
  static constexpr size_t kNameHashDigits = 8;

  // The name of a task's folder under the root: one for each display name, never the same for
  // two names, never hidden (so never the downloader's state folder, "." or "..") and never a
  // path of more than one name:
  // - the display name itself, when it can stand as a folder name as it is: 1 to
  //   kMaxNameBytes bytes, without "/" or NUL, starting with neither "." nor kEscapeMark;
  // - otherwise kEscapeMark and the name with every "%", "/" and NUL written as "%25", "%2F"
  //   and "%00" (".hack" is "%.hack", "狮群/狩猎" is "%狮群%2F狩猎"), when that fits;
  // - otherwise (a long name) kEscapeMark, as much of that escaped form as fits (cut between
  //   characters, never inside an escape), "%~" (which no escaped form holds) and the 32
  //   hexadecimal digits of the MD5 of the whole name: two names whose MD5 is the same are one
  //   task for the downloader anyway (its key).
  // A name that can stand as it is keeps the folder that earlier versions made for it.
  static std::string taskFolderName(const std::string& fileName);
  static constexpr char kEscapeMark = '%';
  // The folder that versions before this rule made for a name ("/" and NUL replaced by "_",
  // long names bounded by boundedName; none for "", "." and ".."), where a task stored by them
  // finds its files.
  static std::optional<std::string> legacyTaskFolderName(const std::string& fileName);
  // The display name a folder under the root stands for: the name whose task folder it is; for
  // the folder of a long name, which keeps only the start of it, that start and "…"; for a
  // folder named by the earlier rule that no name has now (a title that started with a dot),
  // the folder's own name.
  static std::string displayNameForFolder(const std::string& folderName);
  // The stem of the file names a whole-file task keeps in its folder (stem + extension, and
  // stem + extension + ".tmp" while it downloads): the folder name when those names fit in
  // kMaxNameBytes, else the folder name bounded to leave room for `suffixBytes` (the
  // extension with ".tmp"). It depends on the folder name alone, so that a finished file is
  // found again from its folder.
  static std::string taskFileStem(const std::string& folderName, size_t suffixBytes);
  // `name` when it has at most `maxBytes` bytes; otherwise as much of its start as leaves room
  // for the hash suffix (cut between UTF-8 characters), then "~" and the first
  // kNameHashDigits hexadecimal digits of the MD5 of `name` whole.
  static std::string boundedName(const std::string& name, size_t maxBytes);

  // Whether the folder at `path` holds any name, found by reading its first entries (never the
  // whole of a large folder); false for no folder (a link to one neither).
  static bool folderHoldsAnything(const std::string& path);
  // The names of at most `limit` entries of the folder at `path`, as it lists them (no "." or
  // ".."); none for no folder (a link to one neither).
  static std::vector<std::string> firstNamesIn(const std::string& path, size_t limit);

  // Whether `path` names a strict child of `root` (lexically, after normalisation): the only
  // places a task may delete.
  static bool isStrictChild(const std::string& path, const std::string& root);

  // The port of the loopback file server that finished HLS downloads play from: 54321, or the
  // free port the server took when another program holds that one (startLocalServer; tests
  // run their own server on a free port and set it here). Stored playlists always name
  // kLocalServerPort, the form they have kept from the start: the server rewrites the port in
  // what it serves (kit::net::FileServer::setRewritesLoopbackPlaylists).
  static constexpr int kLocalServerPort = 54321;
  static int localServerPort();
  static void setLocalServerPort(int port);
  // Starts `server` over `root` on 127.0.0.1:`port`, or on a free port when that one cannot be
  // had (another program holds it), serving playlists with their loopback addresses pointing
  // at the port it listens on; the play addresses then name that port (setLocalServerPort).
  // False (and the error) when it could start on neither.
  static bool startLocalServer(kit::net::FileServer& server, const std::string& root, int port,
                               kit::Error* error = nullptr);

  // Percent-encoding of one URL path segment: every byte except letters, digits and
  // "-._~!$&'()*+,;=:@" becomes %XX ("/", "?", "#", "%" and spaces included).
  static std::string encodePathSegment(const std::string& segment);
  // Percent-encoding of a URL that may already hold escapes: a "%" followed by two hex digits
  // is kept, every byte that may not stand in a URL (spaces, control bytes, non-ASCII text, a
  // lone "%") becomes %XX.
  static std::string encodeUrlKeepingEscapes(const std::string& url);
  // "file://" and the path, percent-encoded as UTF-8 ("/" stays).
  static std::string fileURLForPath(const std::string& path);
};

inline constexpr const char* kBDWOldDownloadFolderName = "VideoDownloads";
