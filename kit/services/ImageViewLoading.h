#pragma once

// Remote images in image views, for list rows and pages: one load per view at a time. Each
// picture is decoded at the size the view shows it (its bounds in pixels of the screen, for its
// content mode), and loaded again when the view changes size, at its new size once that size
// has held still (kImageViewSizeSettleSeconds): a view stretched frame after frame (a live pull,
// a stretch that moves its frame) shows the picture it has meanwhile, drawn to its bounds,
// instead of having the picture decoded at every size it passes through.

#include <memory>
#include <optional>
#include <string>

#include "kit/services/RemoteImageLoader.h"

namespace kit {

class Image;
class ImageView;
class View;

// How long (clock time) a view that had a size and got another keeps it before its picture is
// asked for at that size. A view's first size (one bound before its layout pass) is taken at
// once.
inline constexpr double kImageViewSizeSettleSeconds = 0.25;

// The pixels `view` shows a picture at: its bounds at the screen's scale, to cover them
// (ScaleToFill, ScaleAspectFill) or fit inside them (ScaleAspectFit); the full picture for the
// modes that draw it at its own size. A view of no size yet asks for no more than fits the
// screen. For what loads pictures for a view through RemoteImageLoader itself.
ImageTargetSize imageTargetSize(const View& view);

// Shows the image of `url` in `view` through the shared RemoteImageLoader. An image in the
// loader's memory decoded for the view's size (any, for a view of no size yet) is shown before
// this returns; otherwise `placeholder` (which may be null) is shown at once and the image
// replaces it when it arrives. A failure keeps the placeholder.
// A new load on the view drops the earlier one: its late result never lands and its
// completion never runs; so does the view's end. `completion` (may be empty) runs on the main
// queue, never inside this call. Main thread only.
void setImageWithURL(ImageView& view, const std::string& url,
                     std::shared_ptr<const Image> placeholder = nullptr,
                     RemoteImageCompletion completion = {});
// The same with `options` (see ImageLoadOption). RefreshCached shows a copy in memory at once
// and the server's different image when it arrives; DelayPlaceholder leaves the view as it is
// until the load ends, and shows `placeholder` only if it ends without an image.
void setImageWithURL(ImageView& view, const std::string& url,
                     std::shared_ptr<const Image> placeholder, ImageLoadOptions options,
                     RemoteImageCompletion completion = {});
// Drops the view's load, if any, leaving what it shows (for a row whose record has no URL).
void cancelImageLoad(ImageView& view);
// The binding of a row or header whose record may have no picture: with a URL, as
// setImageWithURL; with none or an empty one, the view's load is dropped (a late picture of
// the record the view showed before never lands) and `placeholder` shows at once.
void setImageWithURLOrPlaceholder(ImageView& view, const std::optional<std::string>& url,
                                  std::shared_ptr<const Image> placeholder);

}  // namespace kit
