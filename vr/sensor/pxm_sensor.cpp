#include "vr/sensor/pxm_sensor.h"

#include <memory>
#include <mutex>

#include "vr/fusion/pxm_sensor_deal_cb.h"
#include "vr/fusion/pxm_sensor_deal_eca.h"
#include "vr/fusion/pxm_sensor_deal_eca_sync.h"
#include "vr/fusion/pxm_sensor_tune.h"
#include "vr/sensor/WendSensorReader.h"

namespace {

// Start and stop, and the reader they make.
std::mutex gLifecycleMutex;
std::unique_ptr<WendSensorReader> gReader;

// The fusion object, used by the reader's queue and the render loop at once.
std::mutex gDealMutex;
std::unique_ptr<pxm_sensor_deal> gDeal;

// The tuning object: shared, so that a feed in progress keeps it while stop drops it.
std::mutex gTuneMutex;
std::shared_ptr<pxm_sensor_tune> gTune;

// Nothing turns tune mode on: readings go to the fusion object.
constexpr bool kTuneMode = false;

constexpr float kHalfSqrt2 = 0.70710677f;

}  // namespace

void pxm_sensor_frameChange(float& x, float& y, float& z, float& w) {
  const float c = kHalfSqrt2;
  float ox = (y - w) * c, oy = (z - x) * c, oz = (-x - z) * c, ow = (y + w) * c;
  x = ox;
  y = oy;
  z = oz;
  w = ow;
}

bool pxm_sensor_deal_create(int type) {
  std::lock_guard lock(gDealMutex);
  if (gDeal && gDeal->type() == type) return true;
  gDeal.reset();
  switch (type) {
    case pxm_sensor_deal_cb::kType:
      gDeal = std::make_unique<pxm_sensor_deal_cb>();
      break;
    case pxm_sensor_deal_eca_sync::kType:
      gDeal = std::make_unique<pxm_sensor_deal_eca_sync>();
      break;
    case pxm_sensor_deal_eca::kType:
      gDeal = std::make_unique<pxm_sensor_deal_eca>();
      break;
    default:
      return false;
  }
  return true;
}

void pxm_sensor_deal_destroy() {
  std::lock_guard lock(gDealMutex);
  gDeal.reset();
}

int pxm_sensor_deal_process(const pxm_sensor_sample& sample) {
  std::lock_guard lock(gDealMutex);
  if (!gDeal) return 0;
  gDeal->process(sample);
  return 1;
}

int pxm_sensor_deal_orientation(float& x, float& y, float& z, float& w, double ahead) {
  float ox, oy, oz, ow;
  {
    std::lock_guard lock(gDealMutex);
    if (!gDeal) return 0;
    gDeal->getOrientation(ahead, ox, oy, oz, ow);
  }
  pxm_sensor_frameChange(ox, oy, oz, ow);
  x = ox;
  y = oy;
  z = oz;
  w = ow;
  return 1;
}

int pxm_sensor_deal_type() {
  std::lock_guard lock(gDealMutex);
  return gDeal ? gDeal->type() : 0;
}

void pxm_sensor_tune_create() {
  auto tune = std::make_shared<pxm_sensor_tune>();
  std::lock_guard lock(gTuneMutex);
  gTune = std::move(tune);
}

void pxm_sensor_tune_destroy() {
  std::shared_ptr<pxm_sensor_tune> gone;
  std::lock_guard lock(gTuneMutex);
  gone = std::move(gTune);
}

int pxm_sensor_tune_feed(int32_t type, int64_t timestamp, float x, float y, float z) {
  std::shared_ptr<pxm_sensor_tune> tune;
  {
    std::lock_guard lock(gTuneMutex);
    tune = gTune;
  }
  if (!tune) return 0;
  // Its full callback may call anything: no lock is held here.
  tune->addSample({type, timestamp, x, y, z});
  return 1;
}

bool pxm_sensor_tune_exists() {
  std::lock_guard lock(gTuneMutex);
  return gTune != nullptr;
}

int pxm_sensor_feed(int32_t type, int64_t timestamp, float x, float y, float z) {
  if (kTuneMode) return pxm_sensor_tune_feed(type, timestamp, x, y, z);
  return pxm_sensor_deal_process({type, timestamp, x, y, z});
}

int pxm_sensor_predictedOrientation(float& x, float& y, float& z, float& w, double ahead) {
  return pxm_sensor_deal_orientation(x, y, z, w, ahead);
}

void pxm_sensor_start(int noReader) {
  std::lock_guard lock(gLifecycleMutex);
  pxm_sensor_deal_create(pxm_sensor_deal_cb::kType);
  pxm_sensor_tune_create();
  if (noReader == 0 && !gReader) {
    auto reader = std::make_unique<WendSensorReader>();
    if (reader->InitSensors(true, false, true))
      gReader = std::move(reader);
    else
      reader->stop();
  }
}

void pxm_sensor_stop() {
  std::lock_guard lock(gLifecycleMutex);
  if (gReader) {
    // Drains the reader's queue: no reading reaches the fusion object after this.
    gReader->stop();
    gReader.reset();
  }
  pxm_sensor_deal_destroy();
  pxm_sensor_tune_destroy();
}

bool pxm_sensor_hasReader() {
  std::lock_guard lock(gLifecycleMutex);
  return gReader != nullptr;
}
