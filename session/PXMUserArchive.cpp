/*
 * Keeps the user's records as keyed-archive plists in one private folder. A write makes the
 * folder, encodes the record through a coder under its class name and stores it as a binary plist;
 * a read asks for the same class name and hands back a coder.
 */
#include "session/PXMUserArchive.h"

#include "kit/core/AppFolders.h"
#include "kit/core/FileManager.h"
#include "kit/core/Plist.h"

namespace {
constexpr unsigned kFolderMode = 0700;
constexpr unsigned kFileMode = 0600;
}  // namespace

std::string PXMUserArchive::folderPath() {
  return kit::AppFolders::library() + "/" + kPXMUserFolderName;
}

std::string PXMUserArchive::accountPath() {
  return folderPath() + "/" + kPXMAccountFileName;
}

std::string PXMUserArchive::registerPath() {
  return folderPath() + "/" + kPXMRegisterFileName;
}

bool PXMUserArchive::ensureFolder() {
  const std::string folder = folderPath();
  if (!kit::FileManager::createDirectory(folder, true)) return false;
  // Done for an existing folder too, so a wider mode is narrowed at the next write.
  kit::FileManager::setPermissions(folder, kFolderMode);
  return true;
}

bool PXMUserArchive::write(const kit::Codable& record, const std::string& className,
                           const std::string& path) {
  if (!ensureFolder()) return false;
  kit::Coder coder(className);
  record.encode(coder);
  return kit::writePlist(coder.toValue(), path, kit::PlistFormat::Binary, kFileMode);
}

std::optional<kit::Coder> PXMUserArchive::read(const std::string& path,
                                               const std::string& className) {
  return kit::unarchiveStoreFile(path, className, "user archive");
}
