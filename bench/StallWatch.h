#pragma once
// The main loop's stalls, as a user meets them: a timer of 1 ms at high
// priority notes the gaps between its turns while it runs, the longest and
// the sum of those over `longStall` (a stall that runs past the end counts
// whole). With the helpers that run the loop for a while, or until it has
// turned for a second without a gap over 50 ms. Main thread only.

#include <glib.h>

#include <algorithm>
#include <chrono>

namespace bench {

class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto longStall = std::chrono::milliseconds(100);

  StallWatch() = default;
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;
  ~StallWatch() {
    if (source_) g_source_remove(source_);
  }

  void start() {
    longest_ = stalled_ = {};
    last_ = Clock::now();
    source_ = g_timeout_add_full(
        G_PRIORITY_HIGH, 1,
        +[](gpointer data) -> gboolean {
          static_cast<StallWatch*>(data)->note();
          return G_SOURCE_CONTINUE;
        },
        this, nullptr);
  }
  void stop() {
    if (!source_) return;
    note();
    g_source_remove(source_);
    source_ = 0;
  }
  Clock::duration longest() const { return longest_; }
  double longestSeconds() const { return std::chrono::duration<double>(longest_).count(); }
  double stalledSeconds() const { return std::chrono::duration<double>(stalled_).count(); }

 private:
  void note() {
    const auto now = Clock::now();
    const auto gap = now - last_;
    longest_ = std::max(longest_, gap);
    if (gap > longStall) stalled_ += gap;
    last_ = now;
  }

  guint source_ = 0;
  Clock::time_point last_;
  Clock::duration longest_{};
  Clock::duration stalled_{};
};

// Runs the main loop for the time.
inline void spinFor(StallWatch::Clock::duration time) {
  const auto until = StallWatch::Clock::now() + time;
  guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (StallWatch::Clock::now() < until) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
}

// Runs the loop until it has turned for a second without a gap over
// 50 ms (at most a minute): what came before is done.
inline void waitUntilQuiet() {
  using namespace std::chrono_literals;
  const auto giveUp = StallWatch::Clock::now() + 60s;
  while (StallWatch::Clock::now() < giveUp) {
    StallWatch watch;
    watch.start();
    spinFor(1s);
    watch.stop();
    if (watch.longest() < 50ms) return;
  }
}

}  // namespace bench
