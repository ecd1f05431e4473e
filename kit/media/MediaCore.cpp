// The media layer's shared machinery: the report queue, the audio sink and the SDL audio
// device.

#include <SDL2/SDL.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstring>

#include "kit/core/Clock.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/media/MediaInternal.h"
#include "kit/media/SystemVolume.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kit::media_detail {

namespace {

SerialQueue& reportQueue() {
  static SerialQueue* queue = new SerialQueue("kit.media.reports");  // lives for the process
  return *queue;
}

std::mutex& sdlAudioMutex() {
  static std::mutex mutex;
  return mutex;
}

// SDL ticks when SDL's audio last started: the device announcements of the start are queued
// before it.
std::atomic<int64_t> gAudioStartTicks{-1};

int startAudioSubsystem() {
  const int status = SDL_InitSubSystem(SDL_INIT_AUDIO);
  if (status == 0) gAudioStartTicks = SDL_GetTicks();
  return status;
}

// Starts SDL's audio subsystem when it is not running; false when no driver works.
bool ensureAudioSubsystem() {
  if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
  if (startAudioSubsystem() != 0) {
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
      log(LogLevel::Info, "media: no audio driver (%s); playing without sound", SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace

void report(std::function<void()> task) {
  reportQueue().async(std::move(task));
}

bool isReportThread() {
  return reportQueue().isCurrent();
}

namespace {
std::mutex gHeldMutex;
std::condition_variable gHeldReleased;
int gHeldReports = 0;
}  // namespace

void holdReports() {
  std::lock_guard lock(gHeldMutex);
  ++gHeldReports;
}

void releaseReports() {
  std::lock_guard lock(gHeldMutex);
  if (--gHeldReports == 0) gHeldReleased.notify_all();
}

void flushReports() {
  if (isReportThread()) return;
  {
    std::unique_lock lock(gHeldMutex);
    gHeldReleased.wait(lock, [] { return gHeldReports == 0; });
  }
  reportQueue().sync([] {});
}

void reportChange(const std::shared_ptr<PropertyObservers>& observers, const void* object,
                  const std::string& keyPath, std::any oldValue, std::any newValue) {
  PropertyChange change;
  change.oldValue = std::move(oldValue);
  change.newValue = std::move(newValue);
  report([observers, object, keyPath, change = std::move(change)] {
    observers->notify(object, keyPath, change);
  });
}

double seconds(int64_t pts, int num, int den) {
  if (pts == AV_NOPTS_VALUE || den == 0) return NAN;
  return double(pts) * num / den;
}

// --- Sound -------------------------------------------------------------------------------

bool selectAudioDriver(const std::string& name) {
  std::lock_guard lock(sdlAudioMutex());
  // An explicit choice beats the SDL_AUDIODRIVER environment variable (which a plain hint does
  // not); no name goes back to what the environment says.
  if (name.empty())
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  else
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, name.c_str(), SDL_HINT_OVERRIDE);
  if (SDL_WasInit(SDL_INIT_AUDIO)) {
    const char* current = SDL_GetCurrentAudioDriver();
    if (current && !name.empty() && name == current) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (startAudioSubsystem() != 0) {
    log(LogLevel::Warn, "media: audio driver \"%s\" does not start: %s", name.c_str(),
        SDL_GetError());
    return false;
  }
  return true;
}

std::string currentAudioDriver() {
  std::lock_guard lock(sdlAudioMutex());
  if (!SDL_WasInit(SDL_INIT_AUDIO)) return {};
  const char* current = SDL_GetCurrentAudioDriver();
  return current ? current : "";
}

bool isAudioStartupEvent(uint32_t timestamp) {
  const int64_t started = gAudioStartTicks.load();
  return started >= 0 && int64_t(timestamp) <= started;
}

void AudioSink::pull(float* out, int frames) {
  std::lock_guard lock(mutex);
  const size_t total = size_t(frames) * channels;
  if (!running) {
    std::fill(out, out + total, 0.0f);
    return;
  }
  callbackHost = kit::clock().now();
  callbackStart = playhead;
  haveAnchor = true;
  const double step = 1.0 / rate;
  const double tolerance = 0.02;
  // The player's volume under the system volume, the master gain of all sound.
  const float level = gain * SystemVolume::shared().volume();
  int produced = 0;
  while (produced < frames) {
    if (chunks.empty()) {
      if (!eof) break;  // underrun: the clock waits for the decoder
      const int rest = frames - produced;
      std::fill(out + size_t(produced) * channels, out + total, 0.0f);
      playhead += rest * step;
      produced = frames;
      break;
    }
    Chunk& c = chunks.front();
    const size_t available = c.samples.size() / channels - c.offset;
    const double chunkTime = c.pts + c.offset * step;
    if (chunkTime > playhead + tolerance) {
      // A gap in the sound: silence until it starts.
      const int gap = std::min(frames - produced, std::max(1, int((chunkTime - playhead) * rate)));
      std::fill(out + size_t(produced) * channels, out + size_t(produced + gap) * channels, 0.0f);
      playhead += gap * step;
      produced += gap;
      continue;
    }
    if (chunkTime < playhead - tolerance) {
      // Sound from before the play position (after a seek): skipped.
      const size_t skip =
          std::min(available, std::max<size_t>(1, size_t((playhead - chunkTime) * rate)));
      c.offset += skip;
      queuedFrames -= skip;
      if (c.offset * channels >= c.samples.size()) chunks.pop_front();
      continue;
    }
    const size_t n = std::min(available, size_t(frames - produced));
    const float* src = c.samples.data() + c.offset * channels;
    float* dst = out + size_t(produced) * channels;
    for (size_t i = 0; i < n * channels; ++i) dst[i] = std::clamp(src[i] * level, -1.0f, 1.0f);
    c.offset += n;
    queuedFrames -= n;
    produced += int(n);
    playhead += n * step;
    framesPlayed += n;
    if (c.offset * channels >= c.samples.size()) chunks.pop_front();
  }
  if (produced < frames) std::fill(out + size_t(produced) * channels, out + total, 0.0f);
  callbackEnd = playhead;
  space.notify_all();
}

double AudioSink::timeAt(double hostTime) {
  std::lock_guard lock(mutex);
  if (!running || !haveAnchor) return playhead;
  const double t = callbackStart + (hostTime - callbackHost) - latency;
  return std::clamp(t, callbackStart - latency, std::max(callbackStart, callbackEnd) - latency);
}

void AudioSink::start() {
  std::lock_guard lock(mutex);
  running = true;
  haveAnchor = false;
}

void AudioSink::stop() {
  std::lock_guard lock(mutex);
  running = false;
  haveAnchor = false;
}

void AudioSink::flush(double target, uint64_t newSerial) {
  std::lock_guard lock(mutex);
  chunks.clear();
  queuedFrames = 0;
  eof = false;
  serial = newSerial;
  playhead = target;
  haveAnchor = false;
  space.notify_all();
}

bool AudioSink::push(Chunk chunk) {
  std::unique_lock lock(mutex);
  const size_t frames = chunk.samples.size() / channels;
  space.wait(lock, [&] {
    return (abort && abort->load()) || chunk.serial != serial ||
           queuedFrames + frames <= capacityFrames || chunks.empty();
  });
  if ((abort && abort->load()) || chunk.serial != serial) return false;
  queuedFrames += frames;
  chunks.push_back(std::move(chunk));
  return true;
}

namespace {
void audioCallback(void* userdata, Uint8* stream, int len) {
  auto* sink = static_cast<AudioSink*>(userdata);
  sink->pull(reinterpret_cast<float*>(stream), len / int(sizeof(float) * sink->channels));
}
}  // namespace

bool AudioDevice::open(const std::shared_ptr<AudioSink>& sink, int rate, int channels) {
  close();
  std::lock_guard lock(sdlAudioMutex());
  if (!ensureAudioSubsystem()) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = Uint8(channels);
  want.samples = 1024;
  want.callback = audioCallback;
  want.userdata = sink.get();
  // No allowed changes: SDL converts to what the device takes.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    log(LogLevel::Info, "media: audio device does not open: %s", SDL_GetError());
    return false;
  }
  log(LogLevel::Debug, "media: audio device %u on %s: %d Hz, %d channels, format 0x%x, %d frames",
      unsigned(id), SDL_GetCurrentAudioDriver(), have.freq, int(have.channels),
      unsigned(have.format), int(have.samples));
  sink->rate = rate;
  sink->channels = channels;
  sink->latency = double(have.samples) / double(have.freq > 0 ? have.freq : rate);
  sink->capacityFrames = size_t(rate) / 2;
  id_ = id;
  sink_ = sink;
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void AudioDevice::close() {
  if (!id_) return;
  std::lock_guard lock(sdlAudioMutex());
  // Waits for a callback in progress; the sink outlives the device.
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_CloseAudioDevice(id_);
  id_ = 0;
  sink_.reset();
}

// --- Packets -----------------------------------------------------------------------------

Packet::Packet(Packet&& other) noexcept
    : packet(other.packet), serial(other.serial), end(other.end) {
  other.packet = nullptr;
}

Packet& Packet::operator=(Packet&& other) noexcept {
  if (this != &other) {
    if (packet) av_packet_free(&packet);
    packet = other.packet;
    serial = other.serial;
    end = other.end;
    other.packet = nullptr;
  }
  return *this;
}

Packet::~Packet() {
  if (packet) av_packet_free(&packet);
}

RawFrame::RawFrame(RawFrame&& other) noexcept
    : frame(other.frame), pts(other.pts), serial(other.serial) {
  other.frame = nullptr;
}

RawFrame& RawFrame::operator=(RawFrame&& other) noexcept {
  if (this != &other) {
    if (frame) av_frame_free(&frame);
    frame = other.frame;
    pts = other.pts;
    serial = other.serial;
    other.frame = nullptr;
  }
  return *this;
}

RawFrame::~RawFrame() {
  if (frame) av_frame_free(&frame);
}

}  // namespace kit::media_detail
