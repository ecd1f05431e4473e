/*
 * Holds the details of a download and archives the part that identifies the video. encode and
 * initWithCoder must agree on the same three keys; copy() runs through both, while mutableCopy()
 * assigns the same three fields directly. The URL, name, file size and image therefore stay behind
 * in either kind of copy.
 */
#include "records/RQDownloadModel.h"

#include <cmath>
#include <limits>

#include "kit/core/Text.h"

RQDownloadModel::RQDownloadModel(std::optional<std::string> download_url,
                                 std::optional<std::string> name, double fileSize,
                                 std::optional<std::string> img,
                                 std::optional<std::string> video_id,
                                 std::optional<std::string> cate_id, int32_t video_type)
    : download_url_(std::move(download_url)),
      name_(std::move(name)),
      fileSize_(fileSize),
      img_(std::move(img)),
      video_id_(std::move(video_id)),
      cate_id_(std::move(cate_id)),
      video_type_(video_type) {}

std::shared_ptr<RQDownloadModel> RQDownloadModel::downloadModelWithDownload_url(
    std::optional<std::string> download_url, std::optional<std::string> name, double fileSize,
    std::optional<std::string> img, std::optional<std::string> video_id,
    std::optional<std::string> cate_id, int32_t video_type) {
  return std::make_shared<RQDownloadModel>(std::move(download_url), std::move(name), fileSize,
                                           std::move(img), std::move(video_id), std::move(cate_id),
                                           video_type);
}

// A field added here must also be read in initWithCoder, or it is lost on restore and in copy().
void RQDownloadModel::encode(kit::Coder& coder) const {
  coder.encodeString(kVideoIdKey, video_id_);
  coder.encodeString(kCateIdKey, cate_id_);
  coder.encodeInt(kVideoTypeKey, video_type_);
}

namespace {

// The integer value of an archived object the way the platform's number and text objects give
// it; values outside the 32-bit range are clamped rather than wrapped.
int32_t int32Value(const kit::Value& value) {
  // Stays 0 when the value is none of the kinds tested below.
  double number = 0;
  if (value.isInteger())
    number = double(value.asInt());
  else if (value.isReal())
    number = value.asDouble();
  else if (value.isBool())
    number = value.asBool() ? 1 : 0;
  else if (value.isString())
    number = double(kit::integerValue(value.asString()));
  // NaN and infinity have no integer value, and the range checks below would let NaN through to
  // the cast.
  if (!std::isfinite(number)) return 0;
  number = std::trunc(number);
  // Converting an out-of-range double to int32_t is undefined behaviour, so the limits are applied
  // before the cast: 5000000000 gives 2147483647, while 3.9 was already cut to 3.
  if (number > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (number < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(number);
}

}  // namespace

std::shared_ptr<RQDownloadModel> RQDownloadModel::initWithCoder(const kit::Coder& coder) {
  if (coder.className() != kClassName) return nullptr;
  auto model = std::make_shared<RQDownloadModel>();
  model->video_id_ = coder.decodeString(kVideoIdKey);
  model->cate_id_ = coder.decodeString(kCateIdKey);
  // Read as a general value so that a number or a text is accepted; without the key, video_type_
  // keeps its default 0.
  if (auto value = coder.decodeValue(kVideoTypeKey)) model->video_type_ = int32Value(*value);
  return model;
}

std::shared_ptr<RQDownloadModel> RQDownloadModel::copy() const {
  kit::Coder coder(kClassName);
  encode(coder);
  // The coder is rebuilt from its archived value, so the copy holds just what a restored record
  // would; if rebuilding fails, the result is null.
  auto round = kit::Coder::fromValue(coder.toValue());
  return round ? initWithCoder(*round) : nullptr;
}

std::shared_ptr<RQDownloadModel> RQDownloadModel::mutableCopy() const {
  auto model = std::make_shared<RQDownloadModel>();
  model->video_id_ = video_id_;
  model->cate_id_ = cate_id_;
  model->video_type_ = video_type_;
  return model;
}
