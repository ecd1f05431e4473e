#pragma once

// The folder listing under its second name: the same operation as NSFileManager+FileManager.
#include "downloads/NSFileManager+FileManager.h"

namespace NSFileManager_BDWFileManager {
using NSFileManager_FileManager::EnumrateBlock;
using NSFileManager_FileManager::enumratePath;
using NSFileManager_FileManager::kFileManagerEnumratePrefixKey;
using NSFileManager_FileManager::kFileManagerEnumrateTypeKey;
}  // namespace NSFileManager_BDWFileManager
