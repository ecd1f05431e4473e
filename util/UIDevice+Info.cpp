#include "util/UIDevice+Info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "util/UIDevice+HardwareModel.h"
#include "kit/core/AppFolders.h"
#include "kit/core/Clock.h"
#include "kit/core/Date.h"
#include "kit/core/Text.h"

namespace UIDevice_Info {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kLabels{{
    {"isPad", "是否是iPad"},
    {"isJailbroken", "是否越狱"},
    {"canMakePhoneCalls", "是否可以拨打电话"},
    {"machineModel", "手机类型"},
    {"machineModelName", "手机名称"},
    {"systemUptime", "系统开启时间"},
    {"ipAddressWIFI", "wifi地址"},
    {"ipAddressCell", "蜂窝网络地址"},
    {"diskSpace", "磁盘空间"},
    {"diskSpaceFree", "磁盘剩余空间"},
    {"diskSpaceUsed", "磁盘使用空间"},
    {"memoryTotal", "总内存"},
    {"memoryUsed", "使用内存"},
    {"memoryFree", "剩余内存"},
    {"memoryActive", "活跃内存"},
    {"memoryInactive", "不活跃内存"},
    {"memoryWired", "在线内存"},
    {"memoryPurgable", "清洗内存"},
    {"cpuCount", "cpu个数"},
    {"cpuUsage", "cpu使用量"},
    {"cpuUsagePerProcessor", "每个进程的cpu使用量"},
}};

constexpr const char* kNil = "(null)";

std::string flag(bool value) {
  return value ? "1" : "0";
}

// The first IPv4 address of an interface whose name starts with one of `prefixes`.
std::optional<std::string> ipv4Address(std::initializer_list<std::string_view> prefixes) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
    std::string_view name = a->ifa_name;
    for (std::string_view prefix : prefixes) {
      if (!kit::hasPrefix(name, prefix)) continue;
      char text[INET_ADDRSTRLEN] = {};
      auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
      break;
    }
  }
  freeifaddrs(list);
  return found;
}

struct Disk {
  int64_t total = -1, free = -1;
};

// While a report is being put together, its disk figures come from one reading, so that free
// and used space add up to the total even while other programs write.
thread_local std::optional<Disk> reportDisk;

struct ReportScope {
  ReportScope() { reportDisk = readDisk(); }
  ~ReportScope() { reportDisk.reset(); }
  static Disk readDisk();
};

Disk disk() {
  if (reportDisk) return *reportDisk;
  return ReportScope::readDisk();
}

Disk ReportScope::readDisk() {
  struct statvfs s {};
  std::string path = kit::AppFolders::home();
  if (statvfs(path.c_str(), &s) != 0 && statvfs("/", &s) != 0) return {};
  return {static_cast<int64_t>(s.f_blocks) * static_cast<int64_t>(s.f_frsize),
          static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize)};
}

// A field of /proc/meminfo in bytes; -1 when missing.
int64_t memoryField(std::string_view field) {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (!kit::hasPrefix(line, field) || line.size() <= field.size() || line[field.size()] != ':')
      continue;
    return kit::integerValue(std::string_view(line).substr(field.size() + 1)) * 1024;
  }
  return -1;
}

// Busy share of each processor since the system started, from /proc/stat.
std::vector<double> processorLoads() {
  std::vector<double> loads;
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    if (!kit::hasPrefix(line, "cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    uint64_t value = 0, total = 0, idle = 0;
    for (int i = 0; fields >> value; ++i) {
      if (i < 8) total += value;  // user nice system idle iowait irq softirq steal
      if (i == 3 || i == 4) idle += value;
    }
    loads.push_back(total ? static_cast<double>(total - idle) / static_cast<double>(total) : 0);
  }
  return loads;
}

std::optional<double> uptimeSeconds() {
  std::ifstream in("/proc/uptime");
  double seconds = 0;
  if (in >> seconds) return seconds;
  return std::nullopt;
}

std::string bytes(int64_t value) {
  return value < 0 ? "-1" : std::to_string(value);
}

}  // namespace

std::vector<std::string> keyPaths(const kit::Device&) {
  std::vector<std::string> paths;
  for (const auto& [path, label] : kLabels) paths.emplace_back(path);
  return paths;
}

std::string stringValueForKeyPath(const kit::Device&, const std::string& keyPath) {
  for (const auto& [path, label] : kLabels)
    if (path == keyPath) return std::string(label);
  return keyPath;
}

std::string valueForKeyPath(const kit::Device& device, const std::string& keyPath) {
  const std::string& model = device.modelIdentifier();
  if (keyPath == "isPad") return flag(kit::hasPrefix(model, "iPad"));
  if (keyPath == "isJailbroken") return flag(false);
  if (keyPath == "canMakePhoneCalls") return flag(kit::hasPrefix(model, "iPhone"));
  if (keyPath == "machineModel") return UIDevice_HardwareModel::machineModel(device);
  if (keyPath == "machineModelName") return UIDevice_HardwareModel::hardwareName(device);
  if (keyPath == "systemUptime") {
    auto up = uptimeSeconds();
    if (!up) return kNil;
    static const kit::DateFormatter utc("yyyy-MM-dd HH:mm:ss +0000", "UTC", "en_US_POSIX");
    return utc.string(kit::clock().wallTime() - *up);
  }
  if (keyPath == "ipAddressWIFI") return ipv4Address({"wl", "en0"}).value_or(kNil);
  if (keyPath == "ipAddressCell") return ipv4Address({"ww", "pdp_ip"}).value_or(kNil);
  if (keyPath == "diskSpace") return bytes(disk().total);
  if (keyPath == "diskSpaceFree") return bytes(disk().free);
  if (keyPath == "diskSpaceUsed") {
    Disk d = disk();
    return bytes(d.total < 0 || d.free < 0 ? -1 : d.total - d.free);
  }
  if (keyPath == "memoryTotal") return bytes(memoryField("MemTotal"));
  if (keyPath == "memoryUsed") {
    int64_t active = memoryField("Active"), inactive = memoryField("Inactive"),
            wired = memoryField("Unevictable");
    return bytes(active < 0 || inactive < 0 || wired < 0 ? -1 : active + inactive + wired);
  }
  if (keyPath == "memoryFree") return bytes(memoryField("MemFree"));
  if (keyPath == "memoryActive") return bytes(memoryField("Active"));
  if (keyPath == "memoryInactive") return bytes(memoryField("Inactive"));
  if (keyPath == "memoryWired") return bytes(memoryField("Unevictable"));
  if (keyPath == "memoryPurgable") return bytes(memoryField("SReclaimable"));
  if (keyPath == "cpuCount") return std::to_string(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  if (keyPath == "cpuUsage") {
    double sum = 0;
    for (double load : processorLoads()) sum += load;
    return kit::numberString(sum);
  }
  if (keyPath == "cpuUsagePerProcessor") {
    // The list form of the platform's array description.
    std::string text = "(";
    std::vector<double> loads = processorLoads();
    for (size_t i = 0; i < loads.size(); ++i)
      text += (i ? ",\n    " : "\n    ") + kit::numberString(loads[i]);
    return text + (loads.empty() ? ")" : "\n)");
  }
  return "";
}

std::string descriptionForKeyPaths(const kit::Device& device) {
  ReportScope scope;
  std::string text;
  for (const std::string& path : keyPaths(device))
    text += stringValueForKeyPath(device, path) + ": " + valueForKeyPath(device, path) + "\n";
  return text;
}

std::map<std::string, std::string> deviceInfoDict() {
  const kit::Device& device = kit::Device::current();
  ReportScope scope;
  std::map<std::string, std::string> info;
  for (const std::string& path : keyPaths(device))
    info[stringValueForKeyPath(device, path)] = valueForKeyPath(device, path);
  return info;
}

std::string deviceInfo() {
  return descriptionForKeyPaths(kit::Device::current());
}

}  // namespace UIDevice_Info
