/*
 * Checks that the factory for a comment target keeps the type and ids it is given and starts the
 * page number at 0, which the setter can then change.
 */
#include "records/PXMSendCommentModel.h"

#include <gtest/gtest.h>

namespace {

TEST(PXMSendCommentModelTest, ATargetStartsOnPageZero) {
  auto target =
      PXMSendCommentModel::commentModelWith(PXMSendCommentModel::kTypeArticle, "5", "301");
  EXPECT_EQ(target->type(), 3);
  EXPECT_EQ(target->cate_id(), "5");
  EXPECT_EQ(target->item_id(), "301");
  EXPECT_EQ(target->pageNum(), 0);
  target->setPageNum(2);
  EXPECT_EQ(target->pageNum(), 2);
  // Ids are kept as given, missing ones included.
  auto bare =
      PXMSendCommentModel::commentModelWith(PXMSendCommentModel::kTypeDevice, std::nullopt, "");
  EXPECT_EQ(bare->type(), 5);
  EXPECT_EQ(bare->cate_id(), std::nullopt);
  EXPECT_EQ(bare->item_id(), "");
}

}  // namespace
