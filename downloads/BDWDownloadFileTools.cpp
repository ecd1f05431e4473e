/*
 * Works out the names, paths and URL forms that downloads use, and starts the loopback server they
 * play from. A display name becomes a folder name in taskFolderName and comes back in
 * displayNameForFolder; both depend on the same marks and escapes, so a change to one side has to
 * be matched on the other. File names inside a folder derive from the folder name alone. The port
 * is the shared mutable state: startLocalServer records it after a successful start, and
 * localServerPort reads it.
 */
#include "downloads/BDWDownloadFileTools.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string_view>

#include "api/transport/RQPathTool.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Error.h"
#include "kit/core/Log.h"
#include "kit/core/ResetHooks.h"
#include "kit/core/Text.h"
#include "kit/crypto/Md5.h"
#include "kit/net/FileServer.h"

namespace {

// Atomic, so that one thread can set the port while another reads it. It holds the default until
// setLocalServerPort is called.
std::atomic<int> gLocalServerPort{BDWDownloadFileTools::kLocalServerPort};

// Upper case matters: unescaped accepts "%2F" but not "%2f", so other digits would make new folder
// names unreadable to displayNameForFolder.
constexpr char kHex[] = "0123456789ABCDEF";

// Plain ASCII ranges, whatever the locale: bytes of 0x80 and above are refused, so UTF-8 text gets
// escaped and cannot pass as an extension.
bool isAsciiAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// For "/" (0x2F) the high half gives "2" and the low half "F". The unsigned parameter keeps bytes
// from 0x80 up from giving a negative index.
void appendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

std::string BDWDownloadFileTools::saveFilePath() {
  return RQPathTool::videoDownloadPath();
}

std::string BDWDownloadFileTools::old_saveFilePath() {
  return kit::AppFolders::caches() + "/" + kBDWOldDownloadFolderName;
}

std::optional<std::string> BDWDownloadFileTools::fileFormatForUrlString(
    const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  std::string_view rest(*url);
  rest = rest.substr(0, rest.find_first_of("?#"));
  // Past the scheme and the host: dots there belong to neither the path nor its last segment.
  auto scheme = rest.find("://");
  // A "/" before "://" means the match lies inside a path and is no scheme. Removing scheme + 1
  // characters leaves the "//", so the next step drops the host for "//host/path" addresses too.
  if (scheme != std::string_view::npos &&
      rest.substr(0, scheme).find('/') == std::string_view::npos)
    rest.remove_prefix(scheme + 1);
  if (rest.starts_with("//")) {
    auto path = rest.find('/', 2);
    rest = path == std::string_view::npos ? std::string_view() : rest.substr(path);
  }
  std::string_view segment = rest.substr(rest.rfind('/') + 1);  // all of it when there is none
  auto dot = segment.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view extension = segment.substr(dot + 1);
  if (extension.empty() || extension.size() > kMaxExtensionLength) return std::nullopt;
  for (char c : extension)
    if (!isAsciiAlnum(static_cast<unsigned char>(c))) return std::nullopt;
  return "." + std::string(extension);
}

std::string BDWDownloadFileTools::keyForFileName(const std::string& fileName) {
  return kit::crypto::md5Hex(fileName);
}

namespace {

// What follows the escape mark in the folder of a long name, before the name's digest: never
// in an escaped name, where every "%" starts an escape of two hexadecimal digits.
constexpr std::string_view kDigestMark = "%~";
constexpr size_t kDigestDigits = 32;

// A leading "%" is refused although a folder may have one: the name "%.hack" would otherwise share
// the folder of ".hack".
bool standsAsItIs(const std::string& name) {
  return !name.empty() && name.size() <= BDWDownloadFileTools::kMaxNameBytes &&
         name.front() != '.' && name.front() != BDWDownloadFileTools::kEscapeMark &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The escape of one byte of a name, or the byte as it is.
std::string escapedByte(char c) {
  // "%" is escaped as well, which keeps the form reversible: ".a/b" gives "%.a%2Fb", while
  // ".a%2Fb" gives "%.a%252Fb".
  if (c != '%' && c != '/' && c != '\0') return std::string(1, c);
  std::string out;
  appendEscaped(out, static_cast<unsigned char>(c));
  return out;
}

// The escaped form of a name after the mark; nullopt for text that is none (an escape of
// another byte, "%" without two digits).
std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two bytes must follow the "%": in "a%2" it stands at 1, and 1 + 2 reaches the size of 3, so
    // the text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    std::string_view escape = text.substr(i, 3);
    if (escape == "%25")
      out += '%';
    else if (escape == "%2F")
      out += '/';
    else if (escape == "%00")
      out += '\0';
    else
      return std::nullopt;
    // Moves to the escape's last digit; the loop's own step then goes past it.
    i += 2;
  }
  return out;
}

}  // namespace

std::string BDWDownloadFileTools::taskFolderName(const std::string& fileName) {
  if (standsAsItIs(fileName)) return fileName;
  std::string escaped(1, kEscapeMark);
  for (char c : fileName) escaped += escapedByte(c);
  if (escaped.size() <= kMaxNameBytes) return escaped;
  // As much of the escaped name as leaves room for the digest, whole characters only.
  const size_t room = kMaxNameBytes - kDigestMark.size() - kDigestDigits;
  // The room is 255 - 2 - 32 = 221 bytes, and the mark placed here counts towards it, so the
  // finished name never exceeds 255.
  std::string bounded(1, kEscapeMark);
  const std::string_view name(fileName);
  size_t at = 0;
  while (at < name.size()) {
    // One character of UTF-8 (a byte that starts none stands alone).
    const auto lead = static_cast<unsigned char>(name[at]);
    // A lead byte of 0xE7 gives 3, a plain letter 1. Bytes from 0xF8 up fall into the three-byte
    // case here, which the next line corrects.
    size_t length = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xF8) length = 1;
    // A name that ends inside a character must not be read past its end.
    length = std::min(length, name.size() - at);
    std::string piece;
    for (char c : name.substr(at, length)) piece += escapedByte(c);
    // The piece is tested whole, so neither a character nor an escape is split. Stopping at the
    // first that does not fit keeps the result a true beginning of the name.
    if (bounded.size() + piece.size() > room) break;
    bounded += piece;
    at += length;
  }
  bounded += kDigestMark;
  bounded += kit::crypto::md5Hex(fileName);
  return bounded;
}

// Not reversible: "a/b" and "a_b" both give "a_b", so a caller has to settle which task owns the
// folder.
std::optional<std::string> BDWDownloadFileTools::legacyTaskFolderName(const std::string& fileName) {
  if (fileName.empty() || fileName == "." || fileName == "..") return std::nullopt;
  std::string name = fileName;
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  return boundedName(name, kMaxNameBytes);
}

std::string BDWDownloadFileTools::displayNameForFolder(const std::string& folderName) {
  if (folderName.empty() || folderName.front() != kEscapeMark) return folderName;
  std::string_view rest = std::string_view(folderName).substr(1);
  const size_t digest = rest.find(kDigestMark);
  if (digest != std::string_view::npos) {
    auto start = unescaped(rest.substr(0, digest));
    // The length must be exact, mark and 32 digits with nothing after them; any other folder is
    // shown under its own name.
    if (start && rest.size() == digest + kDigestMark.size() + kDigestDigits) return *start + "…";
    return folderName;
  }
  auto name = unescaped(rest);
  // The round trip rejects folders this rule would not make: "%abc" unescapes to "abc", whose
  // folder is "abc", so "%abc" stays as it is.
  if (name && taskFolderName(*name) == folderName) return *name;
  return folderName;
}

// A suffix of 8 bytes (".mp4.tmp") leaves 247 for the stem. The cap of 127 keeps at least 128
// bytes and stops the unsigned subtraction from wrapping.
std::string BDWDownloadFileTools::taskFileStem(const std::string& folderName, size_t suffixBytes) {
  return boundedName(folderName, kMaxNameBytes - std::min(suffixBytes, kMaxNameBytes / 2));
}

std::string BDWDownloadFileTools::boundedName(const std::string& name, size_t maxBytes) {
  if (name.size() <= maxBytes) return name;
  // For a limit of 255 the room is 246, and "~" with 8 digits fills the rest. The test keeps tiny
  // limits from wrapping below zero.
  const size_t room = maxBytes > kNameHashDigits + 1 ? maxBytes - kNameHashDigits - 1 : 0;
  std::string bounded = name.substr(0, kit::utf8PrefixLength(name, room));
  bounded += '~';
  bounded += kit::crypto::md5Hex(name).substr(0, kNameHashDigits);
  return bounded;
}

bool BDWDownloadFileTools::isStrictChild(const std::string& path, const std::string& root) {
  namespace fs = std::filesystem;
  if (path.empty() || root.empty()) return false;
  fs::path child = fs::path(path).lexically_normal();
  fs::path parent = fs::path(root).lexically_normal();
  // A trailing slash leaves an empty last part after normalisation; dropping it makes "/r/vd/a/"
  // and "/r/vd/a" compare alike.
  if (!child.has_filename()) child = child.parent_path();
  if (!parent.has_filename()) parent = parent.parent_path();
  std::string name = child.filename().string();
  if (name.empty() || name == "." || name == "..") return false;
  // With the root "/r/vd", "/r/vd/../x" becomes "../x" and the root itself ".", both refused
  // below; "/r/vd/a/b" passes, so deeper descendants count as children. Links are not resolved.
  fs::path relative = child.lexically_relative(parent);
  if (relative.empty() || relative.is_absolute()) return false;
  auto first = *relative.begin();
  return first != ".." && first != ".";
}

int BDWDownloadFileTools::localServerPort() {
  return gLocalServerPort.load();
}

void BDWDownloadFileTools::setLocalServerPort(int port) {
  // The static registers the hook once, at the first call, however often the port is set; a reset
  // then brings the default back.
  static const bool hooked = kit::registerResetHook(
      "BDWDownloadFileTools.localServerPort", kit::ResetStage::Settings,
      [] { gLocalServerPort.store(BDWDownloadFileTools::kLocalServerPort); });
  (void)hooked;
  gLocalServerPort.store(port);
}

std::vector<std::string> BDWDownloadFileTools::firstNamesIn(const std::string& path, size_t limit) {
  std::vector<std::string> names;
  // O_NOFOLLOW fails on a link and O_DIRECTORY on a plain file, so both end as an empty list.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return names;
  // On success the stream owns the descriptor and closedir closes it; only the failure branch
  // closes it by hand.
  DIR* folder = ::fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return names;
  }
  // The limit counts kept names, so "." and ".." do not use it up: with a limit of 1 an empty
  // folder still gives none.
  while (names.size() < limit) {
    const dirent* entry = ::readdir(folder);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(folder);
  return names;
}

bool BDWDownloadFileTools::folderHoldsAnything(const std::string& path) { return !firstNamesIn(path, 1).empty(); }

bool BDWDownloadFileTools::startLocalServer(kit::net::FileServer& server, const std::string& root,
                                            int port, kit::Error* error) {
  server.setDocumentRoot(root);
  server.setRewritesLoopbackPlaylists(true);
  server.setPort(port);
  bool started = server.start(error);
  // Port 0 already asked for a free port, so a second attempt is made only after a fixed one
  // failed.
  if (!started && port != 0) {
    kit::log(kit::LogLevel::Warn,
             "the file server of the downloads cannot listen on port %d; it takes a free one",
             port);
    server.setPort(0);
    started = server.start(error);
  }
  // The port is read back from the server because the system chooses it after a fallback. When
  // both starts fail, the recorded port stays as it was.
  if (started) setLocalServerPort(server.listeningPort());
  return started;
}

// A "%" is always escaped here, unlike in encodeUrlKeepingEscapes: the folder "%.hack" becomes
// "%25.hack", which decodes to the real folder name.
std::string BDWDownloadFileTools::encodePathSegment(const std::string& segment) {
  static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:@";
  std::string out;
  out.reserve(segment.size());
  for (unsigned char c : segment) {
    if (isAsciiAlnum(c) || kAllowed.find(char(c)) != std::string_view::npos)
      out += char(c);
    else
      appendEscaped(out, c);
  }
  return out;
}

std::string BDWDownloadFileTools::encodeUrlKeepingEscapes(const std::string& url) {
  // Everything a URL may hold as it is: unreserved, reserved (general and sub-delimiters).
  static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
  std::string out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    // Only the "%" is copied; its digits follow as ordinary characters. "a%20b c%" becomes
    // "a%20b%20c%25", and encoding that again changes nothing.
    if (c == '%' && i + 2 < url.size() && isHexDigit(url[i + 1]) && isHexDigit(url[i + 2]))
      out += char(c);
    else if (isAsciiAlnum(c) || (c != '%' && kAllowed.find(char(c)) != std::string_view::npos))
      out += char(c);
    else
      appendEscaped(out, c);
  }
  return out;
}

std::string BDWDownloadFileTools::fileURLForPath(const std::string& path) {
  return "file://" + kit::percentEncode(path, kit::PercentAllowed::URLPathAllowed);
}
