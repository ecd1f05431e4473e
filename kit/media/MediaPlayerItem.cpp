#include "kit/media/MediaPlayerItem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kit/core/Clock.h"
#include "kit/core/Date.h"
#include "kit/core/Dispatch.h"
#include "kit/core/LazyLibraries.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Text.h"
#include "kit/media/MediaInternal.h"
#include "kit/media/VideoOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

KIT_LAZY_LIBRARIES(ffmpeg);

namespace kit {

using media_detail::AudioSink;
using media_detail::Packet;
using media_detail::QueuedFrame;

namespace {

constexpr double kFrameTolerance = 0.001;  // a frame is due this much before its time
constexpr double kLoadedReportStep = 0.25;
constexpr double kErrorLogReportGap = 0.5;
constexpr int kReadRetries = 3;

// FFmpeg's own messages go to our log at debug level; the media layer logs what matters.
void ffmpegLog(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_WARNING || logLevel() > LogLevel::Debug) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  if (n) log(LogLevel::Debug, "ffmpeg: %s", line);
}

// Once, with the first item; the app opens the FFmpeg libraries here (cmake/LazyLink.cmake).
// False, with the loader's message in `why`, when they cannot be opened: items then fail to
// load instead of calling into them.
bool setUpFFmpeg(std::string* why = nullptr) {
  static std::string missing;
  static const bool ready = [] {
    if (!loadLazyLibraries(vrv_lazy_load_ffmpeg, &missing)) {
      log(LogLevel::Error, "media: the FFmpeg libraries could not be loaded: %s", missing.c_str());
      return false;
    }
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(ffmpegLog);
    avformat_network_init();
    return true;
  }();
  if (!ready && why) *why = missing;
  return ready;
}

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

Error mediaError(int code, const std::string& what) {
  int64_t kind = kMediaErrorUnknown;
  if (code == AVERROR(ENOENT) || code == AVERROR_HTTP_NOT_FOUND || code == AVERROR_HTTP_FORBIDDEN ||
      code == AVERROR_HTTP_UNAUTHORIZED || code == AVERROR_HTTP_BAD_REQUEST ||
      code == AVERROR_HTTP_OTHER_4XX)
    kind = kMediaErrorFileNotFound;
  else if (code == AVERROR_INVALIDDATA || code == AVERROR_DECODER_NOT_FOUND ||
           code == AVERROR_DEMUXER_NOT_FOUND || code == AVERROR_STREAM_NOT_FOUND)
    kind = kMediaErrorCannotOpen;
  else if (code == AVERROR(ECONNREFUSED) || code == AVERROR(ECONNRESET) ||
           code == AVERROR(ETIMEDOUT) || code == AVERROR(EIO) || code == AVERROR(EPIPE) ||
           code == AVERROR_HTTP_SERVER_ERROR)
    kind = kMediaErrorNetwork;
  return Error{kMediaErrorDomain, kind, what + ": " + errorText(code), {}};
}

int interruptCallback(void* opaque) {
  return static_cast<MediaPlayerItem::Impl*>(opaque)->abort.load() ? 1 : 0;
}

bool isNetworkLocation(const std::string& location) {
  return location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// A frame whose planes belong to the decoder: the pixel buffer keeps a reference to it and,
// where the chroma had to be interleaved, that plane.
struct DecodedFrame {
  AVFrame* frame = nullptr;
  void* chroma = nullptr;
  ~DecodedFrame() {
    av_frame_free(&frame);
    std::free(chroma);
  }
};

AVPixelFormat withoutFullRangeAlias(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      fullRange = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      fullRange = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      fullRange = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      fullRange = true;
      return AV_PIX_FMT_YUV440P;
    default:
      return format;
  }
}

// Full-range 8-bit samples to video range: luma 0..255 to 16..235, chroma 0..255 to 16..240.
struct RangeTables {
  uint8_t luma[256];
  uint8_t chroma[256];
  RangeTables() {
    for (int v = 0; v < 256; ++v) {
      luma[v] = uint8_t(std::lround(16 + v * 219.0 / 255.0));
      chroma[v] = uint8_t(std::clamp(std::lround(128 + (v - 128) * 224.0 / 255.0), 16L, 240L));
    }
  }
};
const RangeTables& rangeTables() {
  static const RangeTables tables;
  return tables;
}

// Turns a decoded frame into an NV12 video-range buffer. Video-range NV12 frames are shared
// as they are; video-range 4:2:0 planar frames keep their luma plane and get their chroma
// interleaved; full-range 4:2:0 planar frames are rescaled into planes of their own; other
// layouts and depths go through swscale (and then the range tables when they are full-range
// YUV, which swscale's unscaled paths leave as they are).
std::shared_ptr<PixelBuffer> toPixelBuffer(AVFrame* frame, SwsContext*& sws, double pts) {
  const int w = frame->width, h = frame->height;
  if (w <= 0 || h <= 0) return nullptr;
  bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat format = withoutFullRangeAlias(AVPixelFormat(frame->format), fullRange);
  const MediaTime time = MediaTime::withSeconds(pts, 90000);
  const int pairs = w / 2, rows = h / 2;

  if (!fullRange && format == AV_PIX_FMT_NV12) {
    auto owner = std::make_shared<DecodedFrame>();
    owner->frame = av_frame_clone(frame);
    if (!owner->frame) return nullptr;
    return std::make_shared<PixelBuffer>(w, h, owner->frame->data[0], owner->frame->linesize[0],
                                         owner->frame->data[1], owner->frame->linesize[1], owner,
                                         time);
  }
  if (!fullRange && format == AV_PIX_FMT_YUV420P) {
    auto owner = std::make_shared<DecodedFrame>();
    const int stride = ((2 * std::max(pairs, 1)) + 31) & ~31;
    owner->chroma = std::aligned_alloc(32, size_t(stride) * std::max(rows, 1));
    owner->frame = av_frame_clone(frame);
    if (!owner->chroma || !owner->frame) return nullptr;
    auto* chroma = static_cast<uint8_t*>(owner->chroma);
    for (int y = 0; y < rows; ++y) {
      const uint8_t* u = frame->data[1] + size_t(y) * frame->linesize[1];
      const uint8_t* v = frame->data[2] + size_t(y) * frame->linesize[2];
      uint8_t* dst = chroma + size_t(y) * stride;
      for (int x = 0; x < pairs; ++x) {
        dst[2 * x] = u[x];
        dst[2 * x + 1] = v[x];
      }
    }
    return std::make_shared<PixelBuffer>(w, h, owner->frame->data[0], owner->frame->linesize[0],
                                         chroma, stride, owner, time);
  }
  auto buffer = PixelBuffer::allocate(w, h, time);
  if (!buffer) return nullptr;
  uint8_t* luma = buffer->mutablePlane(0);
  uint8_t* chroma = buffer->mutablePlane(1);
  const int lumaStride = buffer->bytesPerRowOfPlane(0),
            chromaStride = buffer->bytesPerRowOfPlane(1);
  const RangeTables& tables = rangeTables();
  if (format == AV_PIX_FMT_YUV420P) {  // full range
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = frame->data[0] + size_t(y) * frame->linesize[0];
      uint8_t* dst = luma + size_t(y) * lumaStride;
      for (int x = 0; x < w; ++x) dst[x] = tables.luma[src[x]];
    }
    for (int y = 0; y < rows; ++y) {
      const uint8_t* u = frame->data[1] + size_t(y) * frame->linesize[1];
      const uint8_t* v = frame->data[2] + size_t(y) * frame->linesize[2];
      uint8_t* dst = chroma + size_t(y) * chromaStride;
      for (int x = 0; x < pairs; ++x) {
        dst[2 * x] = tables.chroma[u[x]];
        dst[2 * x + 1] = tables.chroma[v[x]];
      }
    }
    return buffer;
  }
  sws = sws_getCachedContext(sws, w, h, format, w, h, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr,
                             nullptr, nullptr);
  if (!sws) return nullptr;
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  const bool rgb = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
  const int colorspace = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
  const int* coefficients = sws_getCoefficients(colorspace);
  sws_setColorspaceDetails(sws, coefficients, fullRange || rgb ? 1 : 0, coefficients, 0, 0, 1 << 16,
                           1 << 16);
  uint8_t* planes[4] = {luma, chroma, nullptr, nullptr};
  int strides[4] = {lumaStride, chromaStride, 0, 0};
  sws_scale(sws, frame->data, frame->linesize, 0, h, planes, strides);
  if (fullRange && !rgb) {
    for (int y = 0; y < h; ++y)
      for (uint8_t *p = luma + size_t(y) * lumaStride, *end = p + w; p < end; ++p)
        *p = tables.luma[*p];
    for (int y = 0; y < rows; ++y)
      for (uint8_t *p = chroma + size_t(y) * chromaStride, *end = p + 2 * pairs; p < end; ++p)
        *p = tables.chroma[*p];
  }
  return buffer;
}

AVCodecContext* openDecoder(AVStream* stream, bool video) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  context->pkt_timebase = stream->time_base;
  if (video) {
    context->thread_count = 0;  // one per core
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  } else {
    context->thread_count = 1;
  }
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

void demuxMain(const std::shared_ptr<MediaPlayerItem::Impl>& self);
void videoMain(const std::shared_ptr<MediaPlayerItem::Impl>& self);
void convertMain(const std::shared_ptr<MediaPlayerItem::Impl>& self);
void audioMain(const std::shared_ptr<MediaPlayerItem::Impl>& self);

}  // namespace

// --- ErrorLog ----------------------------------------------------------------------------

std::string ErrorLog::extendedLogData() const {
  std::string text =
      "#Version: 1.0\n#Software: vrvideo media\n#Fields: date time uri status domain comment\n";
  for (const auto& e : events) {
    static const DateFormatter formatter("yyyy-MM-dd HH:mm:ss", "UTC");
    text += formatter.string(e.date);
    text += ' ';
    text += e.uri.empty() ? "-" : e.uri;
    text += ' ' + std::to_string(e.statusCode) + ' ' + (e.domain.empty() ? "-" : e.domain) + " \"" +
            e.comment + "\"\n";
  }
  return text;
}

// --- MediaPlayerItem -----------------------------------------------------------------------

std::shared_ptr<MediaPlayerItem> MediaPlayerItem::create(const std::string& urlText) {
  setUpFFmpeg();
  std::shared_ptr<MediaPlayerItem> item(new MediaPlayerItem());
  item->impl_ = std::make_shared<Impl>();
  item->impl_->urlText = urlText;
  item->impl_->location = locationForURLText(urlText);
  item->impl_->object = item.get();
  item->impl_->observers = item->observers();
  return item;
}

MediaPlayerItem::~MediaPlayerItem() {
  if (!impl_) return;
  std::vector<std::shared_ptr<VideoOutput>> outputs;
  {
    std::lock_guard lock(impl_->mutex);
    outputs.swap(impl_->outputs);
    impl_->outputEntries.clear();
  }
  for (auto& output : outputs) {
    std::lock_guard lock(output->state()->mutex);
    output->state()->item.reset();
    output->state()->itemObject.reset();
  }
  impl_->shutdown(kShutdownDeadline);
}

const std::string& MediaPlayerItem::urlText() const {
  return impl_->urlText;
}

std::optional<std::string> MediaPlayerItem::locationForURLText(const std::string& text) {
  if (text.empty()) return std::nullopt;
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7F || std::strchr("\"<>\\^`{|}", c)) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '%' &&
        (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0))
      return std::nullopt;
  if (text[0] == '/') {
    auto path = percentDecode(text);
    if (!path) return std::nullopt;
    return "file:" + *path;
  }
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::string scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char& c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
    c = char(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string rest = text.substr(colon + 1);
  if (scheme == "file") {
    if (rest.rfind("//", 0) == 0) {
      const size_t slash = rest.find('/', 2);
      const std::string host =
          rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
      if (!host.empty() && host != "localhost") return std::nullopt;
      rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    const size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.resize(end);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    auto path = percentDecode(rest);
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return "file:" + *path;
  }
  if (scheme == "http" || scheme == "https") {
    if (rest.rfind("//", 0) != 0) return std::nullopt;
    const size_t hostEnd = rest.find_first_of("/?#", 2);
    std::string authority =
        rest.substr(2, hostEnd == std::string::npos ? std::string::npos : hostEnd - 2);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    if (authority.empty() || authority[0] == ':') return std::nullopt;
    // Bytes outside ASCII are taken as UTF-8 and escaped for the wire.
    return scheme + ":" + percentEncode(rest, PercentAllowed::AsciiAllowed);
  }
  return std::nullopt;
}

MediaPlayerItem::Status MediaPlayerItem::status() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->status;
}

std::optional<Error> MediaPlayerItem::error() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->error;
}

MediaTime MediaPlayerItem::duration() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->duration;
}

MediaTime MediaPlayerItem::currentTime() const {
  return timeForHostTime(kit::clock().now());
}

MediaTime MediaPlayerItem::timeForHostTime(double hostTime) const {
  return MediaTime::withSeconds(impl_->time(hostTime), 90000);
}

std::optional<MediaTime> MediaPlayerItem::audioTimeForHostTime(double hostTime) const {
  std::shared_ptr<AudioSink> sink;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->device || !impl_->device->isOpen()) return std::nullopt;
    sink = impl_->sink;
  }
  return MediaTime::withSeconds(sink->timeAt(hostTime), 90000);
}

bool MediaPlayerItem::isPlaybackBufferEmpty() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->bufferEmpty;
}

bool MediaPlayerItem::isPlaybackLikelyToKeepUp() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->keepUp;
}

std::vector<MediaTimeRange> MediaPlayerItem::loadedTimeRanges() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->status != Status::ReadyToPlay || impl_->loadedEnd <= impl_->rangeStart) return {};
  return {{MediaTime::withSeconds(impl_->rangeStart, 1000),
           MediaTime::withSeconds(impl_->loadedEnd - impl_->rangeStart, 1000)}};
}

MediaPlayerItem::DecodeStatistics MediaPlayerItem::decodeStatistics() const {
  std::lock_guard lock(impl_->mutex);
  return {impl_->framesDecoded, impl_->videoDecoded};
}

std::shared_ptr<const ErrorLog> MediaPlayerItem::errorLog() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

void MediaPlayerItem::seekToTime(MediaTime time) {
  if (!time.isNumeric()) return;
  impl_->seek(time.seconds());
}

bool MediaPlayerItem::canUseNetworkResourcesForLiveStreamingWhilePaused() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->liveWhilePaused;
}

void MediaPlayerItem::setCanUseNetworkResourcesForLiveStreamingWhilePaused(bool can) {
  std::lock_guard lock(impl_->mutex);
  impl_->liveWhilePaused = can;
}

void MediaPlayerItem::addOutput(const std::shared_ptr<VideoOutput>& output) {
  if (!output) return;
  {
    std::lock_guard lock(impl_->mutex);
    if (std::find(impl_->outputs.begin(), impl_->outputs.end(), output) != impl_->outputs.end())
      return;
    impl_->outputs.push_back(output);
    impl_->outputEntries[output->state().get()] = {};
  }
  std::lock_guard lock(output->state()->mutex);
  output->state()->item = impl_;
  output->state()->itemObject = weak_from_this();
}

void MediaPlayerItem::removeOutput(const std::shared_ptr<VideoOutput>& output) {
  if (!output) return;
  {
    std::lock_guard lock(impl_->mutex);
    auto it = std::find(impl_->outputs.begin(), impl_->outputs.end(), output);
    if (it == impl_->outputs.end()) return;
    impl_->outputs.erase(it);
    impl_->outputEntries.erase(output->state().get());
  }
  std::lock_guard lock(output->state()->mutex);
  output->state()->item.reset();
  output->state()->itemObject.reset();
}

std::vector<std::shared_ptr<VideoOutput>> MediaPlayerItem::outputs() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->outputs;
}

// --- Impl: life cycle ----------------------------------------------------------------------

MediaPlayerItem::Impl::~Impl() {
  avcodec_free_context(&video.decoder);
  avcodec_free_context(&audio.decoder);
}

bool MediaPlayerItem::Impl::spawn_locked(void (*body)(const std::shared_ptr<Impl>&)) {
  if (abort) return false;
  Worker worker;
  worker.done = std::make_shared<std::atomic<bool>>(false);
  worker.thread = std::thread([self = shared_from_this(), done = worker.done, body] {
    body(self);
    done->store(true);
    std::lock_guard lock(self->mutex);
    self->exited.notify_all();
  });
  workers.push_back(std::move(worker));
  return true;
}

void MediaPlayerItem::Impl::start() {
  Pending pending;
  {
    std::lock_guard lock(mutex);
    if (started || abort) return;
    started = true;
    if (!location) {
      setStatus_locked(
          Status::Failed,
          Error{kMediaErrorDomain, kMediaErrorBadURL, "unsupported URL: " + urlText, {}}, pending);
    } else {
      spawn_locked(demuxMain);
    }
  }
  deliver(pending);
}

void MediaPlayerItem::Impl::shutdown(double deadline) {
  std::vector<Worker> stopping;
  std::unique_ptr<media_detail::AudioDevice> closing;
  {
    std::lock_guard lock(mutex);
    abort = true;
    phase = Phase::Stopped;
    stopping.swap(workers);
    closing = std::move(device);
  }
  wake.notify_all();
  if (sink) {
    std::lock_guard lock(sink->mutex);
    sink->running = false;
    sink->space.notify_all();
  }
  if (closing) closing->close();
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(deadline);
  {
    std::unique_lock lock(mutex);
    exited.wait_until(lock, until, [&] {
      return std::all_of(stopping.begin(), stopping.end(),
                         [](const Worker& w) { return w.done->load(); });
    });
  }
  for (auto& w : stopping) {
    if (w.done->load()) {
      w.thread.join();
    } else {
      // Still inside a network call; the interrupt callback ends it and the thread then
      // lets go of what it holds.
      kit::log(LogLevel::Info, "media: a worker of %s is still busy after %.0f ms; left to finish",
               urlText.c_str(), deadline * 1000);
      w.thread.detach();
    }
  }
}

// --- Impl: clock ---------------------------------------------------------------------------

double MediaPlayerItem::Impl::timeAt_locked(double host) const {
  if (phase != Phase::Running) return frozen;
  double t =
      sink && device && device->isOpen() ? sink->timeAt(host) : frozen + (host - anchorHost) * rate;
  t = std::max(t, frozen);
  if (!demuxEof) t = std::min(t, std::max(loadedEnd, frozen));
  if (endTime >= 0) t = std::min(t, std::max(endTime, frozen));
  return t;
}

double MediaPlayerItem::Impl::time(double host) const {
  std::lock_guard lock(mutex);
  return timeAt_locked(host);
}

// Whether the sound that sets the clock has all been played while the loaded media is about
// to end: the clock then stands a little before the loaded end and would never reach it.
bool MediaPlayerItem::Impl::soundClockRanDry_locked(double t) const {
  if (!sink || !device || !device->isOpen() || loadedEnd - t > kDryMargin) return false;
  std::lock_guard lock(sink->mutex);
  return sink->running && sink->haveAnchor && sink->queuedFrames == 0 &&
         t >= sink->playhead - sink->latency - 1e-3;
}

void MediaPlayerItem::Impl::startRunning_locked(double host) {
  soundRanDry = false;
  phase = Phase::Running;
  anchorHost = host;
  if (sink && device && device->isOpen()) sink->start();
}

void MediaPlayerItem::Impl::startIfReady_locked(double host, Pending& pending) {
  if (phase != Phase::Waiting || rate <= 0 || status != Status::ReadyToPlay || abort) return;
  updateBuffer_locked(host, pending);
  // Loaded far enough ahead, and the first frames decoded, so that the pictures start with
  // the clock instead of catching up with it.
  const bool prerolled = !hasVideo || videoDecoded || frames.size() >= kPrerollFrames;
  if (keepUp && prerolled) startRunning_locked(host);
}

void MediaPlayerItem::Impl::freeze_locked(double host, Phase next) {
  frozen = timeAt_locked(host);
  phase = next;
  if (sink) sink->stop();
}

void MediaPlayerItem::Impl::setRate(float newRate, double host) {
  Pending pending;
  {
    std::lock_guard lock(mutex);
    if (phase == Phase::Running && newRate > 0 && newRate != rate) {
      // A new speed counts from now.
      frozen = timeAt_locked(host);
      anchorHost = host;
    }
    if (newRate <= 0 && phase == Phase::Running) freeze_locked(host, Phase::Waiting);
    rate = newRate;
    updateBuffer_locked(host, pending);
    if (phase == Phase::Waiting) startIfReady_locked(host, pending);
  }
  wake.notify_all();
  deliver(pending);
}

bool MediaPlayerItem::Impl::tick(double host) {
  bool ended = false;
  Pending pending;
  {
    std::lock_guard lock(mutex);
    if (status == Status::ReadyToPlay && !abort) {
      if (rate > 0) {
        if (phase == Phase::Waiting) {
          startIfReady_locked(host, pending);
        } else if (phase == Phase::Running) {
          const double t = timeAt_locked(host);
          if (demuxEof && endTime >= 0 && t >= endTime - 1e-6) {
            frozen = std::max(endTime, frozen);
            phase = Phase::Ended;
            if (sink) sink->stop();
            ended = true;
          } else if (!demuxEof && t >= loadedEnd - 1e-6) {
            freeze_locked(host, Phase::Waiting);  // the loaded media ran out
          } else if (!demuxEof && soundClockRanDry_locked(t)) {
            freeze_locked(host, Phase::Waiting);
            soundRanDry = true;
          }
        }
      } else if (phase == Phase::Running) {
        freeze_locked(host, Phase::Waiting);
      }
    }
    updateBuffer_locked(host, pending);
    const double t = timeAt_locked(host);
    pruneFrames_locked(t);
    checkOutputs_locked(t, pending);
  }
  wake.notify_all();
  deliver(pending);
  return ended;
}

void MediaPlayerItem::Impl::seek(double target) {
  if (!std::isfinite(target)) return;
  Pending pending;
  {
    std::lock_guard lock(mutex);
    if (abort) return;
    target = std::max(0.0, target);
    if (duration.isNumeric()) target = std::min(target, duration.seconds());
    ++serial;
    pendingSeek = target;
    videoPackets.clear();
    audioPackets.clear();
    queuedBytes = 0;
    rawFrames.clear();
    frames.clear();
    videoDecoded = false;
    if (sink) sink->flush(target, serial);
    frozen = target;
    if (phase == Phase::Running || phase == Phase::Ended) {
      phase = Phase::Waiting;
      if (sink) sink->stop();
    }
    rangeStart = loadedEnd = target;
    soundRanDry = false;
    for (auto& [index, end] : streamEnds) end = target;
    demuxEof = false;
    readFailed = false;
    reportedLoadedEnd = -1;
    updateBuffer_locked(kit::clock().now(), pending);
  }
  wake.notify_all();
  deliver(pending);
}

// --- Impl: reports -------------------------------------------------------------------------

void MediaPlayerItem::Impl::deliver(Pending& pending) {
  if (!pending.reports.empty()) {
    media_detail::report([reports = std::move(pending.reports)] {
      for (auto& r : reports) r();
    });
  }
  pending.reports.clear();
  if (pending.held) {
    pending.held = false;
    media_detail::releaseReports();
  }
  for (auto& call : pending.mainCalls) dispatchMain(std::move(call));
  pending.mainCalls.clear();
}

namespace {
std::function<void()> changeReport(const std::shared_ptr<PropertyObservers>& observers,
                                   const void* object, const char* keyPath, std::any oldValue,
                                   std::any newValue) {
  PropertyChange change;
  change.oldValue = std::move(oldValue);
  change.newValue = std::move(newValue);
  return [observers, object, keyPath, change = std::move(change)] {
    observers->notify(object, keyPath, change);
  };
}
}  // namespace

void MediaPlayerItem::Impl::setStatus_locked(Status next, std::optional<Error> err,
                                             Pending& pending) {
  if (err) error = std::move(err);
  if (next == status) return;
  const Status old = status;
  status = next;
  pending.addReport(
      changeReport(observers, object, kPlayerItemStatusKey, int64_t(old), int64_t(next)));
}

void MediaPlayerItem::Impl::updateBuffer_locked(double host, Pending& pending) {
  bool empty = bufferEmpty, up = keepUp;
  if (status == Status::ReadyToPlay) {
    const double t = timeAt_locked(host);
    empty = !demuxEof && (loadedEnd - t <= 1e-3 || soundRanDry);
    up = !readFailed && (demuxEof || loadedEnd - t >= kKeepUpAhead);
  } else if (status == Status::Failed) {
    empty = true;
    up = false;
  }
  if (empty != bufferEmpty) {
    pending.addReport(
        changeReport(observers, object, kPlayerItemBufferEmptyKey, bufferEmpty, empty));
    bufferEmpty = empty;
  }
  if (up != keepUp) {
    pending.addReport(
        changeReport(observers, object, kPlayerItemLikelyToKeepUpKey, keepUp, up));
    keepUp = up;
  }
}

void MediaPlayerItem::Impl::addLogEvent_locked(const std::string& comment, int64_t code,
                                               Pending& pending) {
  auto next = log ? std::make_shared<ErrorLog>(*log) : std::make_shared<ErrorLog>();
  ErrorLogEvent event;
  event.date = kit::clock().wallTime();
  event.uri = urlText;
  event.statusCode = code;
  event.domain = kMediaErrorDomain;
  event.comment = comment;
  next->events.push_back(std::move(event));
  log = std::move(next);
  const double now = kit::clock().now();
  // A damaged stream can fail on every packet; its reports are spaced out.
  if (now - lastLogReport < kErrorLogReportGap) return;
  lastLogReport = now;
  pending.addReport([object = object] {
    NotificationCenter::defaultCenter().post(kPlayerItemNewErrorLogEntryNotification, object);
  });
}

void MediaPlayerItem::Impl::postDidPlayToEnd() {
  media_detail::report([object = object] {
    NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification, object);
  });
}

// --- Impl: frames --------------------------------------------------------------------------

void MediaPlayerItem::Impl::pruneFrames_locked(double t) {
  // The newest frame that is due stays (it is what shows now); the ones before it are gone.
  while (frames.size() >= 2 && frames[1].pts <= t + kFrameTolerance) frames.pop_front();
}

void MediaPlayerItem::Impl::checkOutputs_locked(double t, Pending& pending) {
  for (auto& [state, entry] : outputEntries) {
    if (!entry.requested) continue;
    const double horizon = t + entry.advance + kFrameTolerance;
    const bool due =
        std::any_of(frames.begin(), frames.end(), [&, &entry = entry](const QueuedFrame& f) {
          return f.pts <= horizon && f.seq > entry.lastSeq;
        });
    if (!due) continue;
    entry.requested = false;
    std::weak_ptr<VideoOutput> output;
    {
      std::lock_guard lock(state->mutex);
      output = state->output;
    }
    pending.mainCalls.push_back([output] {
      auto strong = output.lock();
      if (!strong) return;
      if (auto delegate = strong->delegate()) delegate->outputMediaDataWillChange(*strong);
    });
  }
}

bool MediaPlayerItem::Impl::pushFrame(std::shared_ptr<PixelBuffer> buffer, double pts,
                                      uint64_t frameSerial) {
  Pending pending;
  {
    std::unique_lock lock(mutex);
    double t = 0;
    for (;;) {
      if (abort || frameSerial != serial) return false;
      t = timeAt_locked(kit::clock().now());
      pruneFrames_locked(t);
      if (frames.size() < kMaxFrames) break;
      wake.wait(lock);
    }
    ++framesDecoded;
    QueuedFrame frame{std::move(buffer), pts, nextSeq++};
    auto at = std::upper_bound(frames.begin(), frames.end(), pts,
                               [](double p, const QueuedFrame& f) { return p < f.pts; });
    frames.insert(at, std::move(frame));
    pruneFrames_locked(t);
    checkOutputs_locked(t, pending);
    if (phase == Phase::Waiting) startIfReady_locked(kit::clock().now(), pending);
  }
  deliver(pending);
  return true;
}

bool MediaPlayerItem::Impl::hasNewFrame(VideoOutput::State* output, double t) const {
  std::lock_guard lock(mutex);
  auto entry = outputEntries.find(output);
  if (entry == outputEntries.end()) return false;
  const QueuedFrame* newest = nullptr;
  for (const auto& f : frames) {
    if (f.pts > t + kFrameTolerance) break;
    newest = &f;
  }
  return newest && newest->seq > entry->second.lastSeq;
}

std::shared_ptr<PixelBuffer> MediaPlayerItem::Impl::copyFrame(VideoOutput::State* output, double t,
                                                              MediaTime* displayTime) {
  std::lock_guard lock(mutex);
  auto entry = outputEntries.find(output);
  if (entry == outputEntries.end()) return nullptr;
  const QueuedFrame* newest = nullptr;
  for (const auto& f : frames) {
    if (f.pts > t + kFrameTolerance) break;
    newest = &f;
  }
  if (!newest || newest->seq <= entry->second.lastSeq) return nullptr;
  entry->second.lastSeq = newest->seq;
  if (displayTime) *displayTime = MediaTime::withSeconds(newest->pts, 90000);
  auto buffer = newest->buffer;
  wake.notify_all();
  return buffer;
}

void MediaPlayerItem::Impl::requestNotification(VideoOutput::State* output, double advance) {
  Pending pending;
  {
    std::lock_guard lock(mutex);
    auto entry = outputEntries.find(output);
    if (entry == outputEntries.end()) return;
    entry->second.requested = true;
    entry->second.advance = std::max(0.0, advance);
    checkOutputs_locked(timeAt_locked(kit::clock().now()), pending);
  }
  deliver(pending);
}

// --- Workers -------------------------------------------------------------------------------

namespace {

using Impl = MediaPlayerItem::Impl;

// Waits `seconds` of real time on the item's condition, or less when it stops or seeks.
void pause(const std::shared_ptr<Impl>& self, double seconds) {
  std::unique_lock lock(self->mutex);
  self->wake.wait_for(lock, std::chrono::duration<double>(seconds),
                      [&] { return self->abort.load() || self->pendingSeek.has_value(); });
}

void failOpening(const std::shared_ptr<Impl>& self, const Error& error) {
  Impl::Pending pending;
  {
    std::lock_guard lock(self->mutex);
    if (self->abort) return;
    self->setStatus_locked(MediaPlayerItem::Status::Failed, error, pending);
    self->updateBuffer_locked(kit::clock().now(), pending);
  }
  log(LogLevel::Info, "media: %s does not play: %s", self->urlText.c_str(), error.message.c_str());
  self->deliver(pending);
}

// Recomputes the loaded end from the streams' ends and reports the loaded range when it grew
// enough (or loading is complete).
void updateLoaded_locked(Impl& self, Impl::Pending& pending) {
  double end = std::numeric_limits<double>::infinity();
  for (auto& [index, streamEnd] : self.streamEnds) end = std::min(end, streamEnd);
  if (!std::isfinite(end)) end = self.rangeStart;
  if (self.demuxEof && self.endTime >= 0) end = std::max(end, self.endTime);
  self.loadedEnd = std::max(self.loadedEnd, end);
  const bool complete = self.demuxEof;
  if (self.loadedEnd > self.rangeStart &&
      (self.loadedEnd - self.reportedLoadedEnd >= kLoadedReportStep ||
       (complete && self.loadedEnd != self.reportedLoadedEnd))) {
    std::vector<MediaTimeRange> old;
    if (self.reportedLoadedEnd > self.rangeStart)
      old.push_back({MediaTime::withSeconds(self.rangeStart, 1000),
                     MediaTime::withSeconds(self.reportedLoadedEnd - self.rangeStart, 1000)});
    std::vector<MediaTimeRange> now{
        {MediaTime::withSeconds(self.rangeStart, 1000),
         MediaTime::withSeconds(self.loadedEnd - self.rangeStart, 1000)}};
    self.reportedLoadedEnd = self.loadedEnd;
    pending.addReport(changeReport(self.observers, self.object,
                                           kPlayerItemLoadedTimeRangesKey, std::move(old),
                                           std::move(now)));
  }
  // More loaded media can be what a waiting item needs to start: the decoder may be waiting
  // for room with enough frames queued already, and then nothing else would start it before
  // the next tick.
  const double now = kit::clock().now();
  self.updateBuffer_locked(now, pending);
  if (self.phase == Impl::Phase::Waiting) self.startIfReady_locked(now, pending);
}

void demuxMain(const std::shared_ptr<Impl>& self) {
  const std::string& location = *self->location;
  const bool network = isNetworkLocation(location);
  std::string missing;
  if (!setUpFFmpeg(&missing))
    return failOpening(self, Error{kMediaErrorDomain,
                                   kMediaErrorUnknown,
                                   "the media libraries could not be loaded: " + missing,
                                   {}});

  AVFormatContext* format = avformat_alloc_context();
  if (!format)
    return failOpening(self, Error{kMediaErrorDomain, kMediaErrorUnknown, "out of memory", {}});
  format->interrupt_callback.callback = interruptCallback;
  format->interrupt_callback.opaque = self.get();
  AVDictionary* options = nullptr;
  if (network) {
    // A dead connection fails a read after this long (microseconds) instead of hanging.
    av_dict_set(&options, "rw_timeout", "15000000", 0);
    av_dict_set(&options, "reconnect", "1", 0);
    av_dict_set(&options, "reconnect_on_network_error", "1", 0);
    av_dict_set(&options, "reconnect_delay_max", "2", 0);
    // Start after a short look at a stream rather than after seconds of it.
    av_dict_set(&options, "analyzeduration", "1000000", 0);
    av_dict_set(&options, "probesize", "1000000", 0);
  }
  int ret = avformat_open_input(&format, location.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (ret < 0) {
    if (!self->abort) failOpening(self, mediaError(ret, "cannot open " + self->urlText));
    return;
  }
  ret = avformat_find_stream_info(format, nullptr);
  if (ret < 0) {
    avformat_close_input(&format);
    if (!self->abort) failOpening(self, mediaError(ret, "cannot read " + self->urlText));
    return;
  }

  const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audioIndex =
      av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
  AVCodecContext* videoDecoder =
      videoIndex >= 0 ? openDecoder(format->streams[videoIndex], true) : nullptr;
  AVCodecContext* audioDecoder =
      audioIndex >= 0 ? openDecoder(format->streams[audioIndex], false) : nullptr;
  if (!videoDecoder && !audioDecoder) {
    avcodec_free_context(&videoDecoder);
    avcodec_free_context(&audioDecoder);
    avformat_close_input(&format);
    return failOpening(
        self, mediaError(AVERROR_STREAM_NOT_FOUND, "nothing playable in " + self->urlText));
  }
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (int(i) != videoIndex && int(i) != audioIndex) format->streams[i]->discard = AVDISCARD_ALL;

  // Sound goes to a device of its own; without one the item plays silently on the host clock.
  std::shared_ptr<AudioSink> sink;
  std::unique_ptr<media_detail::AudioDevice> device;
  if (audioDecoder) {
    sink = std::make_shared<AudioSink>();
    sink->abort = &self->abort;
    device = std::make_unique<media_detail::AudioDevice>();
    const int channels = std::clamp(audioDecoder->ch_layout.nb_channels, 1, 2);
    if (!device->open(sink, audioDecoder->sample_rate > 0 ? audioDecoder->sample_rate : 48000,
                      channels)) {
      device.reset();
      sink.reset();
      avcodec_free_context(&audioDecoder);
    }
  }

  const double startOffset =
      format->start_time != AV_NOPTS_VALUE ? double(format->start_time) / AV_TIME_BASE : 0.0;
  double durationSeconds = format->duration != AV_NOPTS_VALUE && format->duration > 0
                               ? double(format->duration) / AV_TIME_BASE
                               : -1.0;

  Impl::Pending pending;
  {
    std::lock_guard lock(self->mutex);
    if (self->abort) {
      avcodec_free_context(&videoDecoder);
      avcodec_free_context(&audioDecoder);
      avformat_close_input(&format);
      return;  // the device closes with its owner here
    }
    self->startOffset = startOffset;
    if (videoDecoder) {
      AVStream* st = format->streams[videoIndex];
      self->video = {videoIndex, videoDecoder, st->time_base.num, st->time_base.den};
      self->hasVideo = true;
      const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
      if (rate.num > 0 && rate.den > 0) self->frameDuration = double(rate.den) / rate.num;
      self->streamEnds[videoIndex] = self->rangeStart;
    }
    if (audioDecoder) {
      AVStream* st = format->streams[audioIndex];
      self->audio = {audioIndex, audioDecoder, st->time_base.num, st->time_base.den};
      self->hasAudio = true;
      self->streamEnds[audioIndex] = self->rangeStart;
      sink->flush(self->frozen, self->serial);
      sink->gain = self->volume;
      self->sink = sink;
      self->device = std::move(device);
    }
    if (durationSeconds > 0) {
      self->duration = MediaTime::withSeconds(durationSeconds, 90000);
      self->endTime = durationSeconds;
      pending.addReport(changeReport(self->observers, self->object, kPlayerItemDurationKey,
                                             MediaTime::indefinite(), self->duration));
    }
    if (self->pendingSeek && self->endTime >= 0 && *self->pendingSeek > self->endTime) {
      self->pendingSeek = self->endTime;
      self->frozen = self->endTime;
    }
    if (self->hasVideo) {
      self->spawn_locked(videoMain);
      self->spawn_locked(convertMain);
    }
    if (self->hasAudio) self->spawn_locked(audioMain);
    self->setStatus_locked(MediaPlayerItem::Status::ReadyToPlay, std::nullopt, pending);
    self->updateBuffer_locked(kit::clock().now(), pending);
  }
  self->deliver(pending);

  AVPacket* packet = av_packet_alloc();
  int failures = 0;
  while (!self->abort) {
    uint64_t readSerial = 0;
    std::optional<double> seekTo;
    {
      std::unique_lock lock(self->mutex);
      auto full = [&] {
        if (self->hasVideo && self->videoPackets.empty()) return false;
        if (self->hasAudio && self->audioPackets.empty()) return false;
        return self->queuedBytes > Impl::kMaxQueuedBytes ||
               self->loadedEnd - self->timeAt_locked(kit::clock().now()) > Impl::kMaxLoadedAhead;
      };
      self->wake.wait(lock, [&] {
        return self->abort.load() || self->pendingSeek.has_value() ||
               (!self->demuxEof && !self->readFailed && !full());
      });
      if (self->abort) break;
      if (self->pendingSeek) {
        seekTo = self->pendingSeek;
        self->pendingSeek.reset();
      }
      readSerial = self->serial;
    }
    if (seekTo) {
      const int64_t ts = std::llround((*seekTo + startOffset) * AV_TIME_BASE);
      ret = avformat_seek_file(format, -1, INT64_MIN, ts, ts, 0);
      if (ret < 0) ret = avformat_seek_file(format, -1, INT64_MIN, ts, INT64_MAX, 0);
      if (ret < 0 && !self->abort)
        log(LogLevel::Info, "media: seek to %.3f in %s failed: %s", *seekTo, self->urlText.c_str(),
            errorText(ret).c_str());
      failures = 0;
      continue;
    }

    ret = av_read_frame(format, packet);
    if (self->abort) break;
    if (ret == AVERROR(EAGAIN)) {
      pause(self, 0.01);
      continue;
    }
    if (ret == AVERROR_EOF ||
        (ret < 0 && format->pb && avio_feof(format->pb) && !format->pb->error)) {
      Impl::Pending eofPending;
      {
        std::lock_guard lock(self->mutex);
        if (readSerial != self->serial) continue;
        self->demuxEof = true;
        if (self->endTime < 0) {
          double end = self->rangeStart;
          for (auto& [index, streamEnd] : self->streamEnds) end = std::max(end, streamEnd);
          self->endTime = end;
          self->duration = MediaTime::withSeconds(end, 90000);
        }
        if (self->hasVideo) self->videoPackets.emplace_back(nullptr, self->serial, self->endTime);
        if (self->hasAudio) self->audioPackets.emplace_back(nullptr, self->serial, self->endTime);
        updateLoaded_locked(*self, eofPending);
      }
      self->wake.notify_all();
      self->deliver(eofPending);
      continue;
    }
    if (ret < 0) {
      // The connection broke off or the file could not be read: logged, tried again after a
      // moment, and after a few failures in a row the item gives up before its end.
      ++failures;
      Impl::Pending errorPending;
      const Error error = mediaError(ret, "reading " + self->urlText);
      {
        std::lock_guard lock(self->mutex);
        self->addLogEvent_locked(error.message, ret, errorPending);
        if (failures >= kReadRetries) {
          self->readFailed = true;
          self->updateBuffer_locked(kit::clock().now(), errorPending);
          errorPending.addReport([object = self->object, error] {
            NotificationCenter::defaultCenter().post(
                kPlayerItemFailedToPlayToEndTimeNotification, object,
                {{kPlayerItemFailedToPlayToEndTimeErrorKey, error}});
          });
        }
      }
      self->deliver(errorPending);
      if (failures < kReadRetries) pause(self, 0.3);
      continue;
    }
    failures = 0;

    const int index = packet->stream_index;
    const bool isVideo = index == self->video.index && self->hasVideo;
    const bool isAudio = index == self->audio.index && self->hasAudio;
    if (!isVideo && !isAudio) {
      av_packet_unref(packet);
      continue;
    }
    const auto& info = isVideo ? self->video : self->audio;
    int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    double end = NAN;
    if (stamp != AV_NOPTS_VALUE)
      end = media_detail::seconds(stamp + std::max<int64_t>(packet->duration, 0), info.timeBaseNum,
                                  info.timeBaseDen) -
            startOffset;
    AVPacket* owned = av_packet_alloc();
    av_packet_move_ref(owned, packet);
    Impl::Pending packetPending;
    {
      std::lock_guard lock(self->mutex);
      if (readSerial != self->serial) {
        av_packet_free(&owned);
        continue;
      }
      self->queuedBytes += size_t(owned->size);
      (isVideo ? self->videoPackets : self->audioPackets).emplace_back(owned, readSerial, end);
      if (std::isfinite(end)) {
        double& streamEnd = self->streamEnds[index];
        streamEnd = std::max(streamEnd, end);
      }
      updateLoaded_locked(*self, packetPending);
    }
    self->wake.notify_all();
    self->deliver(packetPending);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
}

// Takes the next packet of a stream's queue; null when the item stops.
std::optional<Packet> nextPacket(const std::shared_ptr<Impl>& self, bool video) {
  std::unique_lock lock(self->mutex);
  auto& queue = video ? self->videoPackets : self->audioPackets;
  self->wake.wait(lock, [&] { return self->abort.load() || !queue.empty(); });
  if (self->abort) return std::nullopt;
  Packet packet = std::move(queue.front());
  queue.pop_front();
  if (packet.packet) self->queuedBytes -= std::min(self->queuedBytes, size_t(packet.packet->size));
  lock.unlock();
  self->wake.notify_all();
  return packet;
}

void noteDecodeError(const std::shared_ptr<Impl>& self, int code, bool video) {
  Impl::Pending pending;
  {
    std::lock_guard lock(self->mutex);
    if (self->abort) return;
    self->addLogEvent_locked(
        std::string(video ? "video" : "audio") + " decoding: " + errorText(code), code, pending);
  }
  self->deliver(pending);
}

// Hands a decoded frame (or the end marker) to the conversion; waits while it is behind.
// False when the item stops or seeks meanwhile.
bool pushRaw(const std::shared_ptr<Impl>& self, media_detail::RawFrame raw) {
  {
    std::unique_lock lock(self->mutex);
    self->wake.wait(lock, [&] {
      return self->abort.load() || raw.serial != self->serial ||
             self->rawFrames.size() < Impl::kMaxRawFrames;
    });
    if (self->abort || raw.serial != self->serial) return false;
    self->rawFrames.push_back(std::move(raw));
  }
  self->wake.notify_all();
  return true;
}

void videoMain(const std::shared_ptr<Impl>& self) {
  AVCodecContext* decoder = nullptr;
  int tbNum = 1, tbDen = 1;
  double startOffset = 0, frameDuration = 1.0 / 30;
  {
    std::lock_guard lock(self->mutex);
    decoder = std::exchange(self->video.decoder, nullptr);
    tbNum = self->video.timeBaseNum;
    tbDen = self->video.timeBaseDen;
    startOffset = self->startOffset;
    frameDuration = self->frameDuration;
  }
  if (!decoder) return;
  AVFrame* frame = av_frame_alloc();
  uint64_t decoderSerial = 0;
  double lastPts = NAN;
  while (!self->abort) {
    auto packet = nextPacket(self, true);
    if (!packet) break;
    if (packet->serial != decoderSerial) {
      if (decoderSerial != 0) avcodec_flush_buffers(decoder);
      decoderSerial = packet->serial;
      lastPts = NAN;
    }
    int ret = avcodec_send_packet(decoder, packet->packet);
    bool resend = ret == AVERROR(EAGAIN);
    if (ret < 0 && !resend && ret != AVERROR_EOF) noteDecodeError(self, ret, true);
    for (;;) {
      ret = avcodec_receive_frame(decoder, frame);
      if (ret == AVERROR(EAGAIN) && resend) {
        resend = false;
        if (avcodec_send_packet(decoder, packet->packet) == 0) continue;
      }
      if (ret < 0) {
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) noteDecodeError(self, ret, true);
        break;
      }
      double pts = media_detail::seconds(frame->best_effort_timestamp, tbNum, tbDen) - startOffset;
      if (!std::isfinite(pts)) pts = std::isfinite(lastPts) ? lastPts + frameDuration : 0.0;
      lastPts = pts;
      AVFrame* decoded = av_frame_clone(frame);
      av_frame_unref(frame);
      if (!decoded) continue;
      if (!pushRaw(self, media_detail::RawFrame(decoded, pts, decoderSerial))) break;
    }
    if (!packet->packet) pushRaw(self, media_detail::RawFrame(nullptr, 0, decoderSerial));
  }
  av_frame_free(&frame);
  avcodec_free_context(&decoder);
}

// Turns decoded frames into NV12 pixel buffers for the outputs, beside the decoder.
void convertMain(const std::shared_ptr<Impl>& self) {
  SwsContext* sws = nullptr;
  while (!self->abort) {
    media_detail::RawFrame raw;
    {
      std::unique_lock lock(self->mutex);
      self->wake.wait(lock, [&] { return self->abort.load() || !self->rawFrames.empty(); });
      if (self->abort) break;
      raw = std::move(self->rawFrames.front());
      self->rawFrames.pop_front();
    }
    self->wake.notify_all();
    if (!raw.frame) {
      Impl::Pending pending;
      {
        std::lock_guard lock(self->mutex);
        if (self->serial == raw.serial) {
          self->videoDecoded = true;
          if (self->phase == Impl::Phase::Waiting)
            self->startIfReady_locked(kit::clock().now(), pending);
        }
      }
      self->deliver(pending);
      continue;
    }
    auto buffer = toPixelBuffer(raw.frame, sws, raw.pts);
    if (buffer) self->pushFrame(std::move(buffer), raw.pts, raw.serial);
  }
  sws_freeContext(sws);
}

void audioMain(const std::shared_ptr<Impl>& self) {
  AVCodecContext* decoder = nullptr;
  std::shared_ptr<AudioSink> sink;
  int tbNum = 1, tbDen = 1;
  double startOffset = 0;
  {
    std::lock_guard lock(self->mutex);
    decoder = std::exchange(self->audio.decoder, nullptr);
    sink = self->sink;
    tbNum = self->audio.timeBaseNum;
    tbDen = self->audio.timeBaseDen;
    startOffset = self->startOffset;
  }
  if (!decoder || !sink) {
    avcodec_free_context(&decoder);
    return;
  }
  AVFrame* frame = av_frame_alloc();
  SwrContext* swr = nullptr;
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, sink->channels);
  uint64_t decoderSerial = 0;
  double nextPts = NAN;
  std::vector<float> converted;
  while (!self->abort) {
    auto packet = nextPacket(self, false);
    if (!packet) break;
    if (packet->serial != decoderSerial) {
      if (decoderSerial != 0) avcodec_flush_buffers(decoder);
      decoderSerial = packet->serial;
      nextPts = NAN;
    }
    int ret = avcodec_send_packet(decoder, packet->packet);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) noteDecodeError(self, ret, false);
    bool stopped = false;
    while ((ret = avcodec_receive_frame(decoder, frame)) >= 0) {
      if (!swr) {
        if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, sink->rate, &frame->ch_layout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(swr) < 0) {
          swr_free(&swr);
          av_frame_unref(frame);
          continue;
        }
      }
      double pts = media_detail::seconds(frame->best_effort_timestamp, tbNum, tbDen) - startOffset;
      if (!std::isfinite(pts)) pts = std::isfinite(nextPts) ? nextPts : 0.0;
      const int capacity = swr_get_out_samples(swr, frame->nb_samples);
      converted.resize(size_t(std::max(capacity, 0)) * sink->channels);
      uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
      const int n = swr_convert(
          swr, out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      const double frameSeconds = double(frame->nb_samples) / std::max(frame->sample_rate, 1);
      av_frame_unref(frame);
      nextPts = pts + frameSeconds;
      if (n <= 0) continue;
      AudioSink::Chunk chunk;
      chunk.samples.assign(converted.begin(), converted.begin() + size_t(n) * sink->channels);
      chunk.pts = pts;
      chunk.serial = decoderSerial;
      if (!sink->push(std::move(chunk)) && self->abort) {
        stopped = true;
        break;
      }
    }
    if (stopped) break;
    if (!packet->packet) {
      std::lock_guard lock(sink->mutex);
      if (sink->serial == decoderSerial) sink->eof = true;
    }
  }
  av_channel_layout_uninit(&outLayout);
  swr_free(&swr);
  av_frame_free(&frame);
  avcodec_free_context(&decoder);
}

}  // namespace

}  // namespace kit
