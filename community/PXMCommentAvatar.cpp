#include "community/PXMCommentAvatar.h"

#include <memory>
#include <string>

#include "api/transport/RQPathTool.h"
#include "session/PXMUserAccount.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/render/Image.h"
#include "kit/services/ImageViewLoading.h"
#include "kit/ui/ImageView.h"

namespace PXMCommentAvatar {

void showUserAvatar(kit::ImageView& view, bool testAvatarAddress) {
  auto placeholder = kit::Image::named(kPlaceholderImageName);
  PXMUserAccountViewModel& state = PXMUserAccountViewModel::shareUserAccount();
  std::shared_ptr<PXMUserAccount> account = state.account();
  const std::string address = account && account->avatar() ? *account->avatar() : "";
  const bool first = testAvatarAddress ? !address.empty() : state.isUserLogin();
  if (!first) {
    kit::cancelImageLoad(view);
    view.setImage(placeholder);
    return;
  }
  // Decoded at the size the view shows it.
  const kit::ImageTargetSize target = kit::imageTargetSize(view);
  if (auto image = RQPathTool::headImage(target.pixels, target.mode)) {
    kit::cancelImageLoad(view);
    view.setImage(image);
    return;
  }
  kit::setImageWithURLOrPlaceholder(view, address, placeholder);
}

}  // namespace PXMCommentAvatar
