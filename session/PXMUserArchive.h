#pragma once

#include <optional>
#include <string>

#include "kit/core/KeyedArchive.h"

// Where the user's two records live and how they are written: the folder ".rqvr_user" in the
// app's Library folder (private to the app, never shown as a document), holding
// ".account.plist" (the logged-in user) and ".register.plist" (the last registration).
//
// The records hold the server's password token and access token, so the folder is made with
// mode 0700 and the files are written atomically with mode 0600. Main thread only, like the
// login state.
class PXMUserArchive {
 public:
  PXMUserArchive() = delete;

  static std::string folderPath();
  static std::string accountPath();
  static std::string registerPath();

  // Makes the folder (with its parents) when the path is missing or is not a folder, and
  // narrows its mode to 0700. False when it cannot be made.
  static bool ensureFolder();

  // Writes the record as a keyed archive at `path` (one of the two files), making the folder
  // first. False when the folder or the file could not be written; the previous file stays.
  static bool write(const kit::Codable& record, const std::string& className,
                    const std::string& path);

  // The archived record's coder (an archive of `className`); nullopt for a missing, empty or
  // unreadable file. A file that is there but cannot be read as that record is kept beside it
  // (kit::unarchiveStoreFile) with a warning: the user may be logged out, but the next save
  // does not destroy it.
  static std::optional<kit::Coder> read(const std::string& path, const std::string& className);
};

inline constexpr const char* kPXMUserFolderName = ".rqvr_user";
inline constexpr const char* kPXMAccountFileName = ".account.plist";
inline constexpr const char* kPXMRegisterFileName = ".register.plist";
