// Start-up operations: the one-time phone report, the server switches, the version check, the
// launch advertisement list and the glasses database.


#include "api/facade/PXMDBToNetManager.h"
#include "api/facade/PXMDBToNetManagerShared.h"
#include "api/facade/PXMDeviceDBModel.h"
#include "api/facade/PXMErrorMessageForError.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQPathTool.h"
#include "kit/core/Bundle.h"
#include "kit/core/DeviceIdentity.h"
#include "kit/core/FileManager.h"
#include "kit/core/JsonValue.h"
#include "kit/core/Log.h"
#include "kit/core/UserDefaults.h"
#include "kit/services/SQLiteDatabase.h"

using namespace PXMFacade;

namespace {

constexpr int64_t kPOST = PXMNetworkTools::kPOST;
constexpr int64_t kGET = PXMNetworkTools::kGET;
constexpr const char* kVersionCheckPath = "rozeroza/app/checkapk";
constexpr const char* kVersionCheckPackField = "pack";
constexpr const char* kVersionCheckPackValue = "ios.plist";
constexpr const char* kPhoneBrand = "Apple";
// The download lies beside the installed database (same folder, so the final move is one
// rename) until it has been checked.
constexpr const char* kGlassDownloadSuffix = ".download";

void call(const PXMSuccessCompletion& completion, bool success,
          std::optional<std::string> message) {
  if (completion) completion(success, std::move(message));
}

void removeQuietly(const std::string& path) {
  kit::FileManager::removeTree(path);
}

// Puts the checked download in place of the installed database in one rename, so that a reader
// sees the old file or the new one (what is there and no file is moved aside).
bool replaceInstalledDatabase(const std::string& download, const std::string& installed) {
  return kit::FileManager::moveFileIntoPlace(download, installed);
}

void installGlassDatabase(std::shared_ptr<PXMDeviceDBModel> record,
                          PXMSuccessCompletion completion) {
  const std::string installed = RQPathTool::glassDataPath();
  const std::string download = installed + kGlassDownloadSuffix;
  PXMNetworkTools::shareNeworTools().requestDatabaseMethod(
      record->url, download,
      [record, completion, installed, download](bool moved, std::string,
                                                std::optional<kit::Error> error) {
        if (!moved) {
          removeQuietly(download);
          removeQuietly(download + ".tmp");
          call(completion, false, PXMErrorMessageForError(error));
          return;
        }
        if (!kit::SQLiteDatabase::isDatabaseWithTable(download, kPXMGlassInfoTable)) {
          kit::log(kit::LogLevel::Warn,
                   "api: the downloaded glasses database is not usable; the installed one stays");
          removeQuietly(download);
          call(completion, false, std::string(kPXMBadReplyDataText));
          return;
        }
        if (!replaceInstalledDatabase(download, installed)) {
          removeQuietly(download);
          call(completion, false, std::string(kPXMNetworkErrorText));
          return;
        }
        call(completion, true, std::nullopt);
        record->saveTimeStamp();
      });
}

}  // namespace

nlohmann::json PXMPhoneInfoParameters() {
  auto& device = kit::DeviceIdentity::current();
  return json{
      {"imei", RMUUid::getUUid()}, {"os_version", device.systemVersion()},
      {"brand", kPhoneBrand},      {"model", device.model()},
      {kSystemKey, kSystemValue},  {"app_version_code", kit::Bundle::main().shortVersion()}};
}

void PXMDBToNetManager::upLoadPhoneInfo() {
  if (kit::UserDefaults::standard().objectForKey(kDefaultsPhoneInfoStatusKey)) return;
  json info = PXMPhoneInfoParameters();
  send(false, kPOST, "game/phone-info", info,
       [info](std::shared_ptr<PXMServerModel>, std::optional<kit::Error> error) {
         if (error) return;  // sent again at the next launch
         auto& defaults = kit::UserDefaults::standard();
         defaults.setObject(kDefaultsPhoneInfoStatusKey, kit::fromJson(info).value_or(kit::Value()));
         defaults.synchronize();
       });
}

void PXMDBToNetManager::getSwitchValue(PXMResultCompletion completion) {
  send(false, kGET, "rozeroza/app/last_version_code", json::object(),
       resultHandler(std::move(completion), false));
}

void PXMDBToNetManager::getVersionInfo(PXMResultCompletion completion) {
  PXMNetworkTools::noEntryNetworkTool().POST(
      kVersionCheckPath, {{kVersionCheckPackField, kVersionCheckPackValue}},
      [completion](const json* reply, std::optional<kit::Error> error) {
        if (!completion) return;
        if (error) {
          completion(nullptr, error);
          return;
        }
        if (!reply || reply->is_null()) return;
        completion(std::make_shared<const json>(json::array({*reply})), std::nullopt);
      });
}

void PXMDBToNetManager::adStartPageCompletion(PXMResultCompletion completion) {
  send(false, kPOST, "rozeroza/start_page", json{{kSystemKey, kSystemValue}},
       resultHandler(std::move(completion), false));
}

void PXMDBToNetManager::myGlassDataBase(PXMSuccessCompletion completion) {
  send(false, kPOST, "conf/glass-db", json{{kSystemKey, kSystemValue}},
       [completion](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
         if (error) {
           call(completion, false, PXMErrorMessageForError(error));
           return;
         }
         auto record = PXMDeviceDBModel::fromJson(firstElementOf(reply));
         auto installedStamp = PXMDeviceDBModel::currentTimeStampStr();
         if (installedStamp && record->create_time && *installedStamp == *record->create_time) {
           call(completion, true, std::nullopt);
           return;
         }
         // A reply that names no file leaves the installed database as it is.
         if (!record->url || record->url->empty()) {
           call(completion, false, std::string(kPXMBadReplyDataText));
           return;
         }
         installGlassDatabase(record, completion);
       });
}
