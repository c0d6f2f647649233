#include "Platform/Dispatch/MainThread.h"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>

namespace dispatch {
namespace {

const std::thread::id mainThreadId = std::this_thread::get_id();

// One GSource on the default context drains a FIFO of blocks. It is ready
// while the FIFO holds blocks (ready time 0) and idle otherwise (-1); the
// ready time is changed under the FIFO's mutex so that no post is missed.
class MainFifo {
 public:
  static MainFifo& shared() {
    static MainFifo* fifo = new MainFifo();  // lives for the process
    return *fifo;
  }

  void post(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    blocks_.push_back(std::move(block));
    if (blocks_.size() == 1) g_source_set_ready_time(source_, 0);
  }

 private:
  struct Source {
    GSource base;
    MainFifo* fifo;
  };

  MainFifo() {
    static GSourceFuncs funcs = {nullptr, nullptr, &MainFifo::dispatchSource, nullptr, nullptr, nullptr};
    source_ = g_source_new(&funcs, sizeof(Source));
    reinterpret_cast<Source*>(source_)->fifo = this;
    g_source_set_name(source_, "main-fifo");
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_ready_time(source_, -1);
    g_source_attach(source_, g_main_context_default());
  }

  static gboolean dispatchSource(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<Source*>(source)->fifo->drain();
    return G_SOURCE_CONTINUE;
  }

  // Runs the blocks that were posted before this dispatch began; blocks they
  // post run in a later dispatch, so other sources get their turn.
  void drain() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(blocks_);
      g_source_set_ready_time(source_, -1);
    }
    while (!batch.empty()) {
      auto block = std::move(batch.front());
      batch.pop_front();
      block();
    }
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> blocks_;
  GSource* source_ = nullptr;
};

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == mainThreadId; }

void postToMainThread(std::function<void()> block) { MainFifo::shared().post(std::move(block)); }

}  // namespace dispatch
