#include "Platform/Dispatch/DispatchQueue.h"

#include <glib.h>

#include <array>
#include <thread>

#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Dispatch/WorkerPool.h"

namespace dispatch {
namespace {

thread_local DispatchQueue* currentQueue = nullptr;

// Marks the queue whose block the thread runs, restoring the outer one after.
class CurrentQueueScope {
 public:
  explicit CurrentQueueScope(DispatchQueue* q) : saved_(currentQueue) { currentQueue = q; }
  ~CurrentQueueScope() { currentQueue = saved_; }

 private:
  DispatchQueue* saved_;
};

// Delayed blocks of queues other than the main queue wait on one timer thread
// that iterates its own GMainContext.
GMainContext* timerContext() {
  static GMainContext* context = [] {
    GMainContext* ctx = g_main_context_new();
    std::thread([ctx] {
      g_main_context_push_thread_default(ctx);
      GMainLoop* loop = g_main_loop_new(ctx, FALSE);
      g_main_loop_run(loop);
    }).detach();
    return ctx;
  }();
  return context;
}

gboolean fireDelayed(gpointer data) {
  auto* fire = static_cast<std::function<void()>*>(data);
  (*fire)();
  return G_SOURCE_REMOVE;
}

void deleteDelayed(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Blocks a serial queue runs in one turn before it lets others have the thread.
constexpr int serialBatch = 64;

}  // namespace

DispatchQueue::DispatchQueue(Kind kind, std::string label, QoSClass qos, std::shared_ptr<DispatchQueue> target)
    : kind_(kind), label_(std::move(label)), qos_(qos), target_(std::move(target)) {}

const std::shared_ptr<DispatchQueue>& DispatchQueue::main() {
  static const auto* queue =
      new std::shared_ptr<DispatchQueue>(std::make_shared<DispatchQueue>(Kind::main, "main-thread", QoSClass::userInteractive, nullptr));
  return *queue;
}

const std::shared_ptr<DispatchQueue>& DispatchQueue::global(QoSClass qos) {
  static const auto* queues = [] {
    auto* all = new std::array<std::shared_ptr<DispatchQueue>, 6>();
    const char* labels[] = {"global.background", "global.utility", "global.default",
                            "global.user-initiated", "global.user-interactive", "global.unspecified"};
    for (int i = 0; i < 6; ++i) {
      (*all)[i] = std::make_shared<DispatchQueue>(Kind::global, labels[i], static_cast<QoSClass>(i), nullptr);
    }
    return all;
  }();
  return (*queues)[static_cast<int>(qos)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::withLabel(std::string label, Options options) {
  auto target = options.target ? options.target : global(QoSClass::default_);
  auto kind = options.attributes.concurrent ? Kind::concurrent : Kind::serial;
  return std::make_shared<DispatchQueue>(kind, std::move(label), options.qos, std::move(target));
}

std::shared_ptr<DispatchQueue> DispatchQueue::withLabel(std::string label) { return withLabel(std::move(label), Options{}); }

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
  return currentQueue ? currentQueue->shared_from_this() : nullptr;
}

void DispatchQueue::enqueue(std::function<void()> block) {
  switch (kind_) {
    case Kind::main:
      postToMainThread([this, block = std::move(block)] {
        CurrentQueueScope scope(this);
        block();
      });
      return;
    case Kind::global:
      WorkerPool::shared().submit([this, block = std::move(block)] {
        CurrentQueueScope scope(this);
        block();
      });
      return;
    case Kind::concurrent:
      target_->enqueue([self = shared_from_this(), block = std::move(block)] {
        CurrentQueueScope scope(self.get());
        block();
      });
      return;
    case Kind::serial: {
      {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(block));
        if (draining_) return;
        draining_ = true;
      }
      target_->enqueue([self = shared_from_this()] { self->drainSerial(); });
      return;
    }
  }
}

void DispatchQueue::drainSerial() {
  CurrentQueueScope scope(this);
  for (int i = 0; i < serialBatch; ++i) {
    // The process exits: what is pending stays unrun, as the pool's own
    // queue does (the queue is not marked idle, so nothing queues it again).
    if (WorkerPool::shared().isStopped()) return;
    std::function<void()> block;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) {
        draining_ = false;
        return;
      }
      block = std::move(pending_.front());
      pending_.pop_front();
    }
    block();
  }
  // More is queued: continue in a later turn of the target queue.
  target_->enqueue([self = shared_from_this()] { self->drainSerial(); });
}

void DispatchQueue::async(std::function<void()> block) { enqueue(std::move(block)); }

void DispatchQueue::async(const std::shared_ptr<DispatchWorkItem>& item) {
  enqueue([item] { item->perform(); });
}

void DispatchQueue::sync(const std::function<void()>& block) {
  DispatchSemaphore done(0);
  enqueue([&] {
    block();
    done.signal();
  });
  done.wait();
}

void DispatchQueue::asyncAfter(DispatchTime deadline, std::function<void()> block) {
  startTimer(deadline, std::move(block));
}

std::function<void()> DispatchQueue::startTimer(DispatchTime deadline, std::function<void()> block) {
  if (deadline.isDistantFuture()) return {};
  std::uint64_t waitNs = deadline.nanosecondsFromNow();
  if (waitNs == 0) {
    enqueue(std::move(block));
    return {};
  }
  // Round up to whole milliseconds so the block never runs early.
  auto waitMs = static_cast<guint>(std::min<std::uint64_t>((waitNs + 999'999) / 1'000'000, G_MAXUINT));
  auto* fire = new std::function<void()>([self = shared_from_this(), block = std::move(block)]() mutable {
    self->enqueue(std::move(block));
  });
  GSource* source = g_timeout_source_new(waitMs);
  g_source_set_callback(source, fireDelayed, fire, deleteDelayed);
  g_source_attach(source, kind_ == Kind::main ? g_main_context_default() : timerContext());
  // Destroying a source that already fired changes nothing.
  std::shared_ptr<GSource> held(source, g_source_unref);
  return [held] { g_source_destroy(held.get()); };
}

void DispatchQueue::asyncAfter(DispatchTime deadline, const std::shared_ptr<DispatchWorkItem>& item) {
  if (item->isCancelled()) return;
  // The timer holds the item only until it fires or the item is cancelled.
  if (auto stop = startTimer(deadline, [item] { item->perform(); })) item->onCancel(std::move(stop));
}

}  // namespace dispatch
