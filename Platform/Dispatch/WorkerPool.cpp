#include "Platform/Dispatch/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace dispatch {
namespace {
thread_local bool isWorkerThread = false;
constexpr auto idleExitDelay = std::chrono::seconds(20);
}  // namespace

struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable available;
  std::deque<std::function<void()>> blocks;
  int threads = 0;
  int idle = 0;
  int blocked = 0;
  // Idle workers already signalled but not yet awake: each submission wakes
  // at most one more worker than there are blocks waiting for one.
  int waking = 0;
  int base = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  int cap = base + 64;
  // Set when the process exits: blocks that have not started never start,
  // since the exit handlers are taking apart what they might use. Written
  // under the mutex, read also without it.
  std::atomic<bool> stopped{false};

  // Called with the mutex held: starts a worker when queued blocks outnumber
  // idle workers and fewer than `base` workers are runnable.
  void spawnIfNeeded() {
    if (stopped || static_cast<int>(blocks.size()) <= idle) return;
    if (threads - blocked >= base || threads >= cap) return;
    ++threads;
    std::thread([this] { run(); }).detach();
  }

  void run() {
    isWorkerThread = true;
    std::unique_lock lock(mutex);
    for (;;) {
      while (blocks.empty() && !stopped) {
        ++idle;
        bool woke =
            available.wait_for(lock, idleExitDelay, [this] { return !blocks.empty() || waking > 0 || stopped; });
        --idle;
        if (waking > 0) --waking;
        if (!woke && threads > base) {
          --threads;
          return;
        }
      }
      if (stopped) {
        --threads;
        return;
      }
      auto block = std::move(blocks.front());
      blocks.pop_front();
      lock.unlock();
      block();
      block = nullptr;  // release captures outside the lock
      lock.lock();
    }
  }
};

WorkerPool::WorkerPool() : state_(new State()) {
  std::atexit([] { shared().stop(); });
}

void WorkerPool::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }
  state_->available.notify_all();
}

bool WorkerPool::isStopped() const { return state_->stopped.load(); }

WorkerPool& WorkerPool::shared() {
  static WorkerPool* pool = new WorkerPool();  // lives for the process
  return *pool;
}

void WorkerPool::submit(std::function<void()> block) {
  bool wake = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->blocks.push_back(std::move(block));
    if (state_->idle > state_->waking && static_cast<int>(state_->blocks.size()) > state_->waking) {
      ++state_->waking;
      wake = true;
    }
    state_->spawnIfNeeded();
  }
  // Signalled after the unlock, so the woken worker does not block on the mutex.
  if (wake) state_->available.notify_one();
}

int WorkerPool::threadCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

WorkerPool::BlockingScope::BlockingScope() : active_(isWorkerThread) {
  if (!active_) return;
  auto& s = *shared().state_;
  std::lock_guard lock(s.mutex);
  ++s.blocked;
  s.spawnIfNeeded();
}

WorkerPool::BlockingScope::~BlockingScope() {
  if (!active_) return;
  auto& s = *shared().state_;
  std::lock_guard lock(s.mutex);
  --s.blocked;
}

}  // namespace dispatch
