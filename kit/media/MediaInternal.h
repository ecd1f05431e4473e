#pragma once

// Pieces of the media layer shared between its sources; not for use outside kit/media.

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/Error.h"
#include "kit/media/MediaPlayerItem.h"
#include "kit/media/MediaTime.h"
#include "kit/media/PixelBuffer.h"
#include "kit/media/PropertyObservers.h"
#include "kit/media/VideoOutput.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kit::media_detail {

// The media report queue: one thread on which items and players report property changes and
// post their notifications, in the order they happened.
void report(std::function<void()> task);
bool isReportThread();
// Blocks until every report decided so far has run (tests, tools; never from the report queue
// itself): those queued, and those decided under an item's lock and still on their way to the
// queue (see holdReports), whose state other threads may already see.
void flushReports();
// Marks reports as decided but not yet queued; each hold is released once they are queued.
void holdReports();
void releaseReports();

// A property change of `object` reported to `observers` on the report queue.
void reportChange(const std::shared_ptr<PropertyObservers>& observers, const void* object,
                  const std::string& keyPath, std::any oldValue, std::any newValue);

// Converts FFmpeg's time stamps; `base` is the stream's time base as num / den.
double seconds(int64_t pts, int num, int den);

// --- Sound -------------------------------------------------------------------------------

bool selectAudioDriver(const std::string& name);
std::string currentAudioDriver();
// Whether an SDL audio device event with `timestamp` (SDL ticks) came from the start of SDL's
// audio, which announces the devices present as additions.
bool isAudioStartupEvent(uint32_t timestamp);

// Decoded sound waiting for the audio device, and the clock it gives: the item time of the
// sample the device plays. Decoders push, the device's callback pulls.
struct AudioSink {
  struct Chunk {
    std::vector<float> samples;  // interleaved
    double pts = 0;
    size_t offset = 0;  // frames already taken
    uint64_t serial = 0;
  };

  int rate = 48000;
  int channels = 2;
  double latency = 0;  // seconds of sound the device holds before it is heard

  std::mutex mutex;
  std::condition_variable space;
  std::deque<Chunk> chunks;
  size_t queuedFrames = 0;
  size_t capacityFrames = 0;
  bool eof = false;
  uint64_t serial = 0;
  bool running = false;
  double playhead = 0;  // item time of the next frame the device takes
  bool haveAnchor = false;
  double callbackHost = 0, callbackStart = 0, callbackEnd = 0;
  float gain = 1.0f;
  uint64_t framesPlayed = 0;
  std::atomic<bool>* abort = nullptr;

  // Fills `out` with `frames` frames (the device's callback).
  void pull(float* out, int frames);
  double timeAt(double hostTime);
  void start();
  void stop();
  void flush(double target, uint64_t newSerial);
  // Queues decoded sound; waits while the sink is full. False when the item stops or seeks.
  bool push(Chunk chunk);
};

// An SDL audio device playing one sink. Opening fails (false) when SDL has no working driver.
class AudioDevice {
 public:
  AudioDevice() = default;
  ~AudioDevice() { close(); }
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  bool open(const std::shared_ptr<AudioSink>& sink, int rate, int channels);
  void close();
  bool isOpen() const { return id_ != 0; }

 private:
  uint32_t id_ = 0;
  std::shared_ptr<AudioSink> sink_;
};

// --- Items -------------------------------------------------------------------------------

struct Packet {
  AVPacket* packet = nullptr;  // null: end of stream
  uint64_t serial = 0;
  double end = 0;  // item time at which the packet's media ends
  Packet() = default;
  Packet(AVPacket* p, uint64_t s, double e) : packet(p), serial(s), end(e) {}
  Packet(Packet&& other) noexcept;
  Packet& operator=(Packet&& other) noexcept;
  ~Packet();
};

// A decoded frame on its way to the conversion into NV12 (null: the decoder's last was before).
struct RawFrame {
  AVFrame* frame = nullptr;
  double pts = 0;
  uint64_t serial = 0;
  RawFrame() = default;
  RawFrame(AVFrame* f, double p, uint64_t s) : frame(f), pts(p), serial(s) {}
  RawFrame(RawFrame&& other) noexcept;
  RawFrame& operator=(RawFrame&& other) noexcept;
  ~RawFrame();
};

struct QueuedFrame {
  std::shared_ptr<PixelBuffer> buffer;
  double pts = 0;
  uint64_t seq = 0;
};

}  // namespace kit::media_detail

namespace kit {

struct VideoOutput::State {
  std::mutex mutex;
  std::weak_ptr<MediaPlayerItem::Impl> item;
  std::weak_ptr<MediaPlayerItem> itemObject;
  std::weak_ptr<VideoOutput> output;
  std::weak_ptr<VideoOutputPullDelegate> delegate;

  std::shared_ptr<MediaPlayerItem::Impl> lockedItem() {
    std::lock_guard lock(mutex);
    return item.lock();
  }
};

struct MediaPlayerItem::Impl : std::enable_shared_from_this<MediaPlayerItem::Impl> {
  enum class Phase { Waiting, Running, Ended, Stopped };
  static constexpr size_t kMaxFrames = 6;
  // Decoded frames waiting for their conversion: the conversion runs beside the decoder.
  static constexpr size_t kMaxRawFrames = 3;
  // Decoded frames waiting before playback counts as likely to keep up.
  static constexpr size_t kPrerollFrames = 3;
  static constexpr size_t kMaxQueuedBytes = 64u << 20;
  static constexpr double kMaxLoadedAhead = 30.0;

  struct OutputEntry {
    uint64_t lastSeq = 0;
    bool requested = false;
    double advance = 0;
  };
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  std::string urlText;
  std::optional<std::string> location;
  const void* object = nullptr;  // the MediaPlayerItem, as reports name it
  std::shared_ptr<PropertyObservers> observers;

  mutable std::mutex mutex;
  std::condition_variable wake;    // workers wait here
  std::condition_variable exited;  // a worker finished
  std::atomic<bool> abort{false};
  bool started = false;
  std::vector<Worker> workers;

  // Published state.
  Status status = Status::Unknown;
  std::optional<Error> error;
  MediaTime duration = MediaTime::indefinite();
  bool bufferEmpty = true;
  bool keepUp = false;
  // The sound ran out just short of the loaded end (the decoder keeps its last packet back
  // until the next one comes): the clock stopped there and the buffer counts as empty.
  bool soundRanDry = false;
  double rangeStart = 0;
  double loadedEnd = 0;
  double reportedLoadedEnd = -1;
  bool demuxEof = false;
  bool readFailed = false;
  std::shared_ptr<ErrorLog> log;
  double lastLogReport = -1e9;
  bool liveWhilePaused = false;

  // Streams (set when opened; read by the decoders).
  struct StreamInfo {
    int index = -1;
    AVCodecContext* decoder = nullptr;  // owned until its decoding thread takes it
    int timeBaseNum = 1, timeBaseDen = 1;
  };
  StreamInfo video;
  StreamInfo audio;
  double startOffset = 0;  // the container's first time stamp, item time 0
  double frameDuration = 1.0 / 30;
  bool hasVideo = false;
  bool hasAudio = false;
  double endTime = -1;               // < 0: not known yet
  std::map<int, double> streamEnds;  // loaded end per decoded stream

  // Timeline.
  float rate = 0;
  float volume = 1;
  Phase phase = Phase::Waiting;
  double frozen = 0;
  double anchorHost = 0;
  std::shared_ptr<media_detail::AudioSink> sink;
  std::unique_ptr<media_detail::AudioDevice> device;

  // Seeking.
  uint64_t serial = 1;
  std::optional<double> pendingSeek;

  // Queues.
  std::deque<media_detail::Packet> videoPackets;
  std::deque<media_detail::Packet> audioPackets;
  size_t queuedBytes = 0;
  std::deque<media_detail::RawFrame> rawFrames;
  std::deque<media_detail::QueuedFrame> frames;
  uint64_t nextSeq = 1;
  uint64_t framesDecoded = 0;
  bool videoDecoded = false;  // the decoder has given its last frame (of this serial)

  std::vector<std::shared_ptr<VideoOutput>> outputs;
  std::map<VideoOutput::State*, OutputEntry> outputEntries;

  ~Impl();

  // Starts loading (once); the player calls it when it takes the item.
  void start();
  // Stops the workers, waiting at most `deadline` seconds for them.
  void shutdown(double deadline);

  double timeAt_locked(double host) const;
  double time(double host) const;
  void setRate(float newRate, double host);
  // One turn of the player's clock work; true when the item has just reached its end.
  bool tick(double host);
  void seek(double target);

  // Under the lock: recompute the buffer flags and collect their changes / collect the
  // outputs whose delegates are due.
  struct Pending {
    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
      if (held) media_detail::releaseReports();
    }
    // Adds a report; from the first one until deliver() has queued them, flushReports() waits
    // for them, so that a change seen under the lock is never missed by a flush.
    void addReport(std::function<void()> report) {
      if (!held) {
        media_detail::holdReports();
        held = true;
      }
      reports.push_back(std::move(report));
    }
    std::vector<std::function<void()>> reports;    // for the report queue, in order
    std::vector<std::function<void()>> mainCalls;  // for the main queue
    bool held = false;
  };
  void updateBuffer_locked(double host, Pending& pending);
  void checkOutputs_locked(double t, Pending& pending);
  void pruneFrames_locked(double t);
  void startRunning_locked(double host);
  bool soundClockRanDry_locked(double t) const;
  // How close to the loaded end the sound must run out to count as the media running dry
  // rather than as a slow decoder.
  static constexpr double kDryMargin = 0.25;
  void startIfReady_locked(double host, Pending& pending);
  bool isRunning() const {
    std::lock_guard lock(mutex);
    return phase == Phase::Running;
  }
  void freeze_locked(double host, Phase next);
  void setStatus_locked(Status next, std::optional<Error> err, Pending& pending);
  void addLogEvent_locked(const std::string& comment, int64_t code, Pending& pending);
  void deliver(Pending& pending);

  // Output side.
  bool hasNewFrame(VideoOutput::State* output, double t) const;
  std::shared_ptr<PixelBuffer> copyFrame(VideoOutput::State* output, double t,
                                         MediaTime* displayTime);
  void requestNotification(VideoOutput::State* output, double advance);

  void postDidPlayToEnd();
  bool spawn_locked(void (*body)(const std::shared_ptr<Impl>&));
  // A decoded frame for the outputs; waits while the queue is full. False when the item stops
  // or seeks meanwhile.
  bool pushFrame(std::shared_ptr<PixelBuffer> buffer, double pts, uint64_t frameSerial);
};

}  // namespace kit
