#pragma once

#include <string>

namespace kit {

// Which phone this process runs as, the part of the platform's UIDevice that needs no screen:
// the model identifier (the value of the system's "hw.machine", e.g. "iPhone7,2"), the names
// and the system version. The API client reads it for its User-Agent and the phone report;
// kit::Device (kit/ui) sets the model together with the main screen's size for it.
class DeviceIdentity {
 public:
  static DeviceIdentity& current();

  const std::string& modelIdentifier() const { return model_; }
  // The identifier alone, unchecked; Device::setModelIdentifier also sizes the main screen and
  // refuses a model it has no screen for.
  void setModelIdentifier(const std::string& model) { model_ = model; }
  std::string model() const;  // "iPhone", "iPad", "iPod touch"
  const std::string& name() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  std::string systemName() const { return "iOS"; }
  const std::string& systemVersion() const { return systemVersion_; }
  void setSystemVersion(const std::string& version) { systemVersion_ = version; }

 private:
  std::string model_ = "iPhone7,2";
  std::string name_ = "iPhone";
  std::string systemVersion_ = "9.3.5";
};

}  // namespace kit
