#pragma once

#include <cstdint>

#include "vr/sensor/pxm_sensor_sample.h"

// Head tracking for the renderer: the one sensor reader, the one fusion object and the one
// tuning object of the process, reached through flat functions. Start, stop and the
// orientation run on the main thread, the feed on the reader's queue; the fusion object is
// used under a lock, and stopping drains the reader before the fusion object goes.
// Functions answering int give 1 when they acted and 0 when their object was missing.

// Makes the fusion object (type 4) and a tuning object, then (when noReader is 0 and there is
// none) a reader on the accelerometer and the gyroscope; a reader whose sensors fail to start
// is dropped again.
void pxm_sensor_start(int noReader);
// Stops and deletes the reader, then the fusion and the tuning objects.
void pxm_sensor_stop();
int pxm_sensor_feed(int32_t type, int64_t timestamp, float x, float y, float z);
// The head orientation `ahead` seconds from now, as the renderer's quaternion.
int pxm_sensor_predictedOrientation(float& x, float& y, float& z, float& w, double ahead);
bool pxm_sensor_hasReader();

// The fusion object: type 4 pxm_sensor_deal_cb, 2 pxm_sensor_deal_eca_sync, 1
// pxm_sensor_deal_eca. True when one of that type exists afterwards.
bool pxm_sensor_deal_create(int type);
void pxm_sensor_deal_destroy();
int pxm_sensor_deal_process(const pxm_sensor_sample& sample);
// The fusion object's orientation turned into the renderer's frame.
int pxm_sensor_deal_orientation(float& x, float& y, float& z, float& w, double ahead);
// The type of the fusion object, 0 when there is none.
int pxm_sensor_deal_type();

void pxm_sensor_tune_create();
void pxm_sensor_tune_destroy();
int pxm_sensor_tune_feed(int32_t type, int64_t timestamp, float x, float y, float z);
bool pxm_sensor_tune_exists();

// From the fusion's frame (z up, the phone's axes) to the renderer's: a quarter turn about x,
// so that the not-ready (0, 0, 0, 1) becomes (-0.70710677, 0, 0, 0.70710677).
void pxm_sensor_frameChange(float& x, float& y, float& z, float& w);
