/*
 * Checks that each of the shop record's three text properties is filled from the JSON key of its
 * name.
 */
#include "records/RQDeviceShopModel.h"

#include <gtest/gtest.h>

#include "kit/testing/RecordMapping.h"

namespace {

TEST(RQDeviceShopModelTest, FieldsAreFilledFromTheirOwnNames) {
  using M = RQDeviceShopModel;
  kit::testing::expectTextProperties<M>(
      {{"shop_name", &M::shop_name}, {"shop_url", &M::shop_url}, {"shop_img", &M::shop_img}});
}

}  // namespace
