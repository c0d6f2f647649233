/*
 * Performs run-loop sources by posting to the main thread; the loop object itself holds no state.
 * A source is posted once it is both signalled and in some mode, whichever comes last, and fire
 * checks both again before it runs the callback. The source's mutex guards its flags, modes and
 * callback.
 */
#include "Platform/Foundation/CFRunLoop.h"

#include "Platform/Dispatch/MainThread.h"

namespace foundation {

class CFRunLoop {};

CFRunLoopRef CFRunLoopGetMain() {
  static CFRunLoop main;
  return &main;
}

CFRunLoopRef CFRunLoopGetCurrent() { return CFRunLoopGetMain(); }

CFRunLoopSourceRef CFRunLoopSourceCreate(long order, std::function<void()> perform) {
  return std::make_shared<CFRunLoopSource>(order, std::move(perform));
}

void CFRunLoopSource::postFire() {
  if (firePosted_) return;
  firePosted_ = true;
  // A weak reference keeps a waiting post from prolonging the source's life; if its owner drops it
  // first, the post does nothing.
  std::weak_ptr<CFRunLoopSource> weak = weak_from_this();
  dispatch::postToMainThread([weak] {
    if (auto strong = weak.lock()) strong->fire();
  });
}

void CFRunLoopSource::fire() {
  std::function<void()> perform;
  {
    std::lock_guard lock(mutex_);
    // Cleared before the checks, so that a later signal or add can post again. When no mode is
    // left, signalled_ stays set for the next add.
    firePosted_ = false;
    if (!valid_ || modes_.empty() || !signalled_) return;
    signalled_ = false;
    perform = perform_;
  }
  // Runs a copy with the mutex released, because the callback may signal or invalidate its own
  // source, and both lock that mutex.
  if (perform) perform();
}

void CFRunLoopAddSource(CFRunLoopRef loop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode) {
  if (!loop || !source) return;
  std::lock_guard lock(source->mutex_);
  if (!source->valid_) return;
  source->modes_.insert(mode);
  if (source->signalled_) source->postFire();
}

void CFRunLoopRemoveSource(CFRunLoopRef loop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode) {
  if (!loop || !source) return;
  std::lock_guard lock(source->mutex_);
  source->modes_.erase(mode);
}

bool CFRunLoopContainsSource(CFRunLoopRef loop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode) {
  if (!loop || !source) return false;
  std::lock_guard lock(source->mutex_);
  return source->modes_.count(mode) > 0;
}

void CFRunLoopSourceSignal(const CFRunLoopSourceRef& source) {
  if (!source) return;
  std::lock_guard lock(source->mutex_);
  if (!source->valid_) return;
  source->signalled_ = true;
  if (!source->modes_.empty()) source->postFire();
}

void CFRunLoopSourceInvalidate(const CFRunLoopSourceRef& source) {
  if (!source) return;
  std::lock_guard lock(source->mutex_);
  source->valid_ = false;
  source->modes_.clear();
  source->perform_ = nullptr;
}

}  // namespace foundation
