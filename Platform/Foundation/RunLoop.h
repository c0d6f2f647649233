#pragma once

#include <functional>

namespace foundation {

// The main thread's run loop: the default GMainContext. Blocks performed on it
// join the main thread's FIFO, in order with DispatchQueue.main and
// OperationQueue.main.
class RunLoop {
 public:
  static RunLoop& main();
  void perform(std::function<void()> block);

 private:
  RunLoop() = default;
};

}  // namespace foundation
