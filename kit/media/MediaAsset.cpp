#include "kit/media/MediaAsset.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <bit>
#include <cmath>

#include "kit/core/LazyLibraries.h"
#include "kit/core/Text.h"
#include "kit/media/MediaPlayerItem.h"

KIT_LAZY_LIBRARIES(ffmpeg);

namespace kit {

namespace {

// A decoder works through at most this many packets for one picture, so that a damaged file
// cannot keep it busy.
constexpr int kMaxPackets = 4000;

Error mediaError(int code, const std::string& what) {
  return Error{kMediaErrorDomain, code, what, {}};
}

struct Input {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* kept = nullptr;
  AVPacket* packet = nullptr;
  ~Input() {
    av_packet_free(&packet);
    av_frame_free(&kept);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

bool open(const std::string& path, Input& in, Error* error) {
  // The app opens the FFmpeg libraries on first use (cmake/LazyLink.cmake).
  std::string missing;
  if (!loadLazyLibraries(vrv_lazy_load_ffmpeg, &missing)) {
    if (error)
      *error =
          mediaError(kMediaErrorCannotOpen, "the media libraries could not be loaded: " + missing);
    return false;
  }
  if (avformat_open_input(&in.format, path.c_str(), nullptr, nullptr) < 0) {
    if (error) *error = mediaError(kMediaErrorCannotOpen, "cannot open " + path);
    return false;
  }
  if (avformat_find_stream_info(in.format, nullptr) < 0) {
    if (error) *error = mediaError(kMediaErrorCannotOpen, "no stream information in " + path);
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<MediaAsset> MediaAsset::assetWithURL(const std::string& pathOrFileURL) {
  if (pathOrFileURL.empty()) return nullptr;
  if (pathOrFileURL[0] == '/') return std::shared_ptr<MediaAsset>(new MediaAsset(pathOrFileURL));
  const std::string scheme = "file://";
  if (pathOrFileURL.compare(0, scheme.size(), scheme) != 0) return nullptr;
  std::string rest = pathOrFileURL.substr(scheme.size());
  if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
  if (rest.empty() || rest[0] != '/') return nullptr;
  auto path = percentDecode(rest);
  if (!path) return nullptr;
  return std::shared_ptr<MediaAsset>(new MediaAsset(*path));
}

std::optional<double> MediaAsset::duration() const {
  Input in;
  if (!open(path_, in, nullptr)) return std::nullopt;
  if (in.format->duration > 0 && in.format->duration != AV_NOPTS_VALUE)
    return static_cast<double>(in.format->duration) / AV_TIME_BASE;
  for (unsigned i = 0; i < in.format->nb_streams; ++i) {
    const AVStream* s = in.format->streams[i];
    if (s->duration > 0 && s->duration != AV_NOPTS_VALUE)
      return static_cast<double>(s->duration) * av_q2d(s->time_base);
  }
  return std::nullopt;
}

std::optional<MediaAsset::Frame> MediaAsset::copyImageAtTime(double seconds, Error* error) const {
  Input in;
  if (!open(path_, in, error)) return std::nullopt;
  const AVCodec* decoder = nullptr;
  int index = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (index < 0 || !decoder) {
    if (error) *error = mediaError(kMediaErrorCannotOpen, "no video in " + path_);
    return std::nullopt;
  }
  AVStream* stream = in.format->streams[index];
  in.codec = avcodec_alloc_context3(decoder);
  if (!in.codec || avcodec_parameters_to_context(in.codec, stream->codecpar) < 0 ||
      avcodec_open2(in.codec, decoder, nullptr) < 0) {
    if (error) *error = mediaError(kMediaErrorCannotOpen, "no decoder for " + path_);
    return std::nullopt;
  }
  in.frame = av_frame_alloc();
  in.kept = av_frame_alloc();
  in.packet = av_packet_alloc();
  if (!in.frame || !in.kept || !in.packet) return std::nullopt;

  const double base = av_q2d(stream->time_base);
  const int64_t target =
      base > 0 ? static_cast<int64_t>(std::floor(std::max(seconds, 0.0) / base)) : 0;
  if (target > 0) av_seek_frame(in.format, index, target, AVSEEK_FLAG_BACKWARD);

  bool haveFrame = false;
  bool reached = false;
  auto drain = [&] {
    while (avcodec_receive_frame(in.codec, in.frame) == 0) {
      int64_t pts = in.frame->best_effort_timestamp;
      // Keep the latest picture not after the target; the first one when all come after it.
      if (!haveFrame || pts == AV_NOPTS_VALUE || pts <= target) {
        av_frame_unref(in.kept);
        av_frame_move_ref(in.kept, in.frame);
        haveFrame = true;
      } else {
        av_frame_unref(in.frame);
      }
      if (pts != AV_NOPTS_VALUE && pts >= target) reached = true;
    }
  };
  for (int packets = 0; !reached && packets < kMaxPackets; ++packets) {
    int read = av_read_frame(in.format, in.packet);
    if (read < 0) {
      avcodec_send_packet(in.codec, nullptr);  // flush the pictures still inside
      drain();
      break;
    }
    if (in.packet->stream_index == index && avcodec_send_packet(in.codec, in.packet) >= 0) drain();
    av_packet_unref(in.packet);
  }
  if (!haveFrame || in.kept->width <= 0 || in.kept->height <= 0) {
    if (error) *error = mediaError(kMediaErrorCannotOpen, "no picture decoded from " + path_);
    return std::nullopt;
  }

  Frame out;
  out.width = in.kept->width;
  out.height = in.kept->height;
  out.stride = out.width * 4;
  out.argb.resize(static_cast<size_t>(out.stride) * static_cast<size_t>(out.height));
  // Native-endian ARGB32 is BGRA in memory on a little-endian machine.
  constexpr AVPixelFormat kNativeARGB =
      std::endian::native == std::endian::little ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
  SwsContext* scale =
      sws_getContext(out.width, out.height, static_cast<AVPixelFormat>(in.kept->format), out.width,
                     out.height, kNativeARGB, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scale) {
    if (error) *error = mediaError(kMediaErrorUnknown, "cannot convert the picture of " + path_);
    return std::nullopt;
  }
  uint8_t* planes[4] = {out.argb.data(), nullptr, nullptr, nullptr};
  int strides[4] = {out.stride, 0, 0, 0};
  sws_scale(scale, in.kept->data, in.kept->linesize, 0, out.height, planes, strides);
  sws_freeContext(scale);
  return out;
}

}  // namespace kit
