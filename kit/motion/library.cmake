# The motion sensors: accelerometer, gyroscope and magnetometer from a still, replayed,
# scripted or desktop source.
kit_library(kit_motion motion)
target_link_libraries(kit_motion PUBLIC kit_core Threads::Threads)
