#pragma once
// The one pool of worker threads behind the global concurrent queues.

#include <functional>

namespace dispatch {

// Runs blocks on worker threads. The pool keeps as many runnable workers as
// the machine has cores (at least two) and grows, up to a cap, while workers
// wait in a BlockingScope, so blocked work cannot starve queued work. Workers
// above the core count leave after a while without work.
//
// When the process exits the pool stops: no block starts after that, and
// blocks submitted later are kept but never run. Blocks already running go on
// while the exit handlers run, so what they use must outlive those handlers:
// process-wide objects are made with `new` and never destroyed.
class WorkerPool {
 public:
  static WorkerPool& shared();

  void submit(std::function<void()> block);

  int threadCount() const;
  // True once the process exits: queues that run several blocks in one turn
  // start no further block then.
  bool isStopped() const;

  // Marks the calling worker as blocked for its lifetime (a semaphore wait, a
  // wait for an operation); does nothing on threads that are not workers.
  class BlockingScope {
   public:
    BlockingScope();
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;

   private:
    bool active_;
  };

 private:
  WorkerPool();
  // Run by the exit handler the pool registers when it is made.
  void stop();
  struct State;
  State* state_;
};

}  // namespace dispatch
