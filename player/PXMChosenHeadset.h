#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The headset the user has chosen, as the player needs it: whether one is chosen and its twelve
// lens numbers. The headset chooser lives in a library above the player; it installs its
// source here at start-up and calls headsetDidChange() after every saved choice, so that a
// player waiting for a headset goes on at once instead of at its next look.
//
// Every operation may be called from any thread.
class PXMChosenHeadset {
 public:
  virtual ~PXMChosenHeadset() = default;

  // Whether the user has chosen a headset (asked again and again by a waiting player).
  virtual bool haveChosedDevice() = 0;
  // The chosen headset's twelve lens numbers, in the database's column order; empty when none
  // is chosen.
  virtual std::vector<double> glassInfo() = 0;

  // The installed source; null until one is installed, which counts as "none chosen".
  static std::shared_ptr<PXMChosenHeadset> shared();
  static void setShared(std::shared_ptr<PXMChosenHeadset> source);

  // A choice was saved: waiting players look again now.
  static void headsetDidChange();

  // How often a waiting player looks again without being woken.
  static constexpr double kPollSeconds = 0.0005;

  // Waits on the calling (background) thread until a headset is chosen, then answers its lens
  // numbers; answers nullopt as soon as `cancelled` is set (see wakeWaiters).
  static std::optional<std::vector<double>> waitForGlassInfo(const std::atomic<bool>& cancelled);
  // Wakes every waiter to look at its flag and the source again.
  static void wakeWaiters();
  // How many threads wait in waitForGlassInfo now.
  static int waiterCount();
};

// A source with a fixed answer that can be changed later (tests and tools).
class PXMFixedHeadset : public PXMChosenHeadset {
 public:
  explicit PXMFixedHeadset(std::optional<std::vector<double>> glass = std::nullopt);
  bool haveChosedDevice() override;
  std::vector<double> glassInfo() override;
  // Chooses (or, with nullopt, forgets) a headset and wakes the waiting players.
  void choose(std::optional<std::vector<double>> glass);
  // Times the chosen state was asked.
  int askCount() const { return asks_.load(); }

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<double>> glass_;
  std::atomic<int> asks_{0};
};
