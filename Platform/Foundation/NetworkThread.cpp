#include "Platform/Foundation/NetworkThread.h"

#include <gio/gio.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace foundation::detail {

// One GSource drains a FIFO of blocks: ready while the FIFO holds blocks,
// idle otherwise; the ready time changes under the FIFO's mutex so that no
// post is missed.
struct NetworkThread::Fifo {
  struct Source {
    GSource base;
    NetworkThread* thread;
  };
  std::mutex mutex;
  std::deque<std::function<void()>> blocks;
  GSource* source = nullptr;
  std::thread::id threadId;
};

namespace {

// Set once the process exits. The first use may come then, from a worker
// still running an operation: loading GIO's modules at that moment runs
// GObject's start-up again (the dynamic loader has finalised it) and aborts.
std::mutex startMutex;
bool processExiting = false;
// Whether the network thread still loads GIO's modules (it does so first,
// so the thread that made it goes on at once); the exit waits for that.
std::condition_variable modulesLoaded;
bool loadingModules = false;
// Registered as the library starts, so it runs before the loader's own
// finalisation at exit; a start under way is finished first, and so is the
// loading of the modules.
const int exitHook = std::atexit([] { NetworkThread::closeForExit(); });

}  // namespace

NetworkThread& NetworkThread::shared() {
  static NetworkThread* thread = [] {
    std::lock_guard lock(startMutex);
    return new NetworkThread(processExiting);  // lives for the process
  }();
  return *thread;
}

void NetworkThread::closeForExit() {
  std::unique_lock lock(startMutex);
  processExiting = true;
  modulesLoaded.wait(lock, [] { return !loadingModules; });
}

NetworkThread::NetworkThread(bool closed) : fifo_(new Fifo()), context_(g_main_context_new()), closed_(closed) {
  // Nothing runs any more: posted blocks are dropped, sync returns at once.
  if (closed_) return;
  // GIO loads its modules (proxy resolvers, the settings backend, TLS) the
  // first time a default is asked for. The thread asks for them before it
  // runs anything, while the thread that made it goes on; an exit that
  // comes meanwhile waits for them (a library loaded during exit runs
  // GObject's start-up again and aborts). The maker holds startMutex.
  loadingModules = true;
  static GSourceFuncs funcs = {nullptr, nullptr,
                               [](GSource* source, GSourceFunc, gpointer) -> gboolean {
                                 reinterpret_cast<Fifo::Source*>(source)->thread->drain();
                                 return G_SOURCE_CONTINUE;
                               },
                               nullptr, nullptr, nullptr};
  fifo_->source = g_source_new(&funcs, sizeof(Fifo::Source));
  reinterpret_cast<Fifo::Source*>(fifo_->source)->thread = this;
  g_source_set_name(fifo_->source, "network-fifo");
  g_source_set_ready_time(fifo_->source, -1);
  g_source_attach(fifo_->source, context_);

  std::mutex started;
  std::condition_variable cv;
  bool running = false;
  std::thread([this, &started, &cv, &running] {
    g_main_context_push_thread_default(context_);
    {
      std::lock_guard lock(started);
      fifo_->threadId = std::this_thread::get_id();
      running = true;
    }
    cv.notify_one();
    g_proxy_resolver_get_default();
    g_tls_backend_get_default();
    {
      std::lock_guard lock(startMutex);
      loadingModules = false;
    }
    modulesLoaded.notify_all();
    GMainLoop* loop = g_main_loop_new(context_, FALSE);
    g_main_loop_run(loop);
  }).detach();
  std::unique_lock lock(started);
  cv.wait(lock, [&] { return running; });
}

void NetworkThread::post(std::function<void()> block) {
  if (closed_) return;
  std::lock_guard lock(fifo_->mutex);
  fifo_->blocks.push_back(std::move(block));
  if (fifo_->blocks.size() == 1) g_source_set_ready_time(fifo_->source, 0);
}

void NetworkThread::sync(const std::function<void()>& block) {
  if (closed_) return;
  if (isCurrent()) {
    block();
    return;
  }
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  post([&] {
    block();
    std::lock_guard lock(mutex);
    done = true;
    cv.notify_one();
  });
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return done; });
}

bool NetworkThread::isCurrent() const { return std::this_thread::get_id() == fifo_->threadId; }

// Runs the blocks posted before this dispatch began; blocks they post run in
// a later dispatch, so libsoup's own sources get their turn.
void NetworkThread::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(fifo_->mutex);
    batch.swap(fifo_->blocks);
    g_source_set_ready_time(fifo_->source, -1);
  }
  for (auto& block : batch) block();
}

}  // namespace foundation::detail
