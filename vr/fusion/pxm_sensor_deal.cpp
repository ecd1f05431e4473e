#include "vr/fusion/pxm_sensor_deal.h"

void pxm_sensor_deal::setVectors(const Triple& first, const Triple& second, const Triple& third) {
  vectorA_.set(first[0], first[1], first[2]);
  vectorB_.set(third[0], third[1], third[2]);
  vectorC_.set(second[0], second[1], second[2]);
}
