/*
 * Forwards blocks to the main thread's queue through one stateless loop object that is never
 * destroyed.
 */
#include "Platform/Foundation/RunLoop.h"

#include "Platform/Dispatch/MainThread.h"

namespace foundation {

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop();
  return *loop;
}

void RunLoop::perform(std::function<void()> block) { dispatch::postToMainThread(std::move(block)); }

}  // namespace foundation
