// Throughput of the main-thread FIFO and of operation queues, each beside
// the platform facility it stands on, so their ratio can be read in one run.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <atomic>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/OperationQueue.h"

namespace {

void drainMainContextUntil(const std::atomic<long>& counter, long target) {
  while (counter.load(std::memory_order_relaxed) < target) g_main_context_iteration(nullptr, TRUE);
}

// N empty blocks posted to DispatchQueue.main, then drained.
void main_queue_post(benchmark::State& state) {
  const long n = state.range(0);
  std::atomic<long> ran{0};
  long expected = 0;
  auto main = dispatch::DispatchQueue::main();
  for (auto _ : state) {
    for (long i = 0; i < n; ++i) main->async([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
    expected += n;
    drainMainContextUntil(ran, expected);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The same N blocks through raw g_idle_add.
void main_queue_post_g_idle_add(benchmark::State& state) {
  const long n = state.range(0);
  std::atomic<long> ran{0};
  long expected = 0;
  for (auto _ : state) {
    for (long i = 0; i < n; ++i) {
      g_idle_add(
          [](gpointer data) -> gboolean {
            static_cast<std::atomic<long>*>(data)->fetch_add(1, std::memory_order_relaxed);
            return G_SOURCE_REMOVE;
          },
          &ran);
    }
    expected += n;
    drainMainContextUntil(ran, expected);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// N empty block operations through an operation queue of width 4.
void operation_queue_empty(benchmark::State& state) {
  const long n = state.range(0);
  auto queue = foundation::OperationQueue::make();
  queue->setMaxConcurrentOperationCount(4);
  for (auto _ : state) {
    for (long i = 0; i < n; ++i) queue->addOperation([] {});
    queue->waitUntilAllOperationsAreFinished();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// N empty blocks on a global dispatch queue.
void operation_queue_empty_dispatch_global(benchmark::State& state) {
  const long n = state.range(0);
  auto global = dispatch::DispatchQueue::global();
  for (auto _ : state) {
    std::atomic<long> left{n};
    dispatch::DispatchSemaphore done(0);
    for (long i = 0; i < n; ++i) {
      global->async([&] {
        if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) done.signal();
      });
    }
    done.wait();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(main_queue_post)->Arg(10000)->UseRealTime();
BENCHMARK(main_queue_post_g_idle_add)->Arg(10000)->UseRealTime();
BENCHMARK(operation_queue_empty)->Arg(10000)->UseRealTime();
BENCHMARK(operation_queue_empty_dispatch_global)->Arg(10000)->UseRealTime();

BENCHMARK_MAIN();
