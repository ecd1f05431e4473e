#pragma once

// The user's own avatar beside a comment field (the all-comments head strip and the comment
// input row): the local copy "head.jpg" that the account settings write, when it is such a
// picture (RQPathTool::headImage), else the account's avatar address through the image loader,
// else the placeholder.

namespace kit {
class ImageView;
}  // namespace kit

namespace PXMCommentAvatar {

inline constexpr const char* kPlaceholderImageName = "about_portrait";

// When the view loads: a logged-in user gets the local copy, or the account's address with the
// placeholder until the picture arrives; a logged-out user the placeholder. With
// `testAvatarAddress` (after "PXMUserHeadImageResetNotifaction") the first test is whether the
// current account has an avatar address instead of whether the user is logged in.
void showUserAvatar(kit::ImageView& view, bool testAvatarAddress);

}  // namespace PXMCommentAvatar
