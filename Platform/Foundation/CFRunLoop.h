#pragma once
// The Core Foundation run loop, as far as run-loop sources go: a source added
// to a run loop performs on that loop's thread after it was signalled. Only
// the main thread has a run loop here (the default GMainContext), so every
// thread's current run loop is the main one. Modes are names; a source runs
// while it is added in at least one of them.

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace foundation {

using CFRunLoopMode = std::string;
inline const CFRunLoopMode kCFRunLoopDefaultMode = "kCFRunLoopDefaultMode";
inline const CFRunLoopMode kCFRunLoopCommonModes = "kCFRunLoopCommonModes";

class CFRunLoop;
using CFRunLoopRef = CFRunLoop*;

class CFRunLoopSource : public std::enable_shared_from_this<CFRunLoopSource> {
 public:
  CFRunLoopSource(long order, std::function<void()> perform) : order_(order), perform_(std::move(perform)) {}
  long order() const { return order_; }

 private:
  friend void CFRunLoopAddSource(CFRunLoopRef, const std::shared_ptr<CFRunLoopSource>&, const CFRunLoopMode&);
  friend void CFRunLoopRemoveSource(CFRunLoopRef, const std::shared_ptr<CFRunLoopSource>&, const CFRunLoopMode&);
  friend bool CFRunLoopContainsSource(CFRunLoopRef, const std::shared_ptr<CFRunLoopSource>&, const CFRunLoopMode&);
  friend void CFRunLoopSourceSignal(const std::shared_ptr<CFRunLoopSource>&);
  friend void CFRunLoopSourceInvalidate(const std::shared_ptr<CFRunLoopSource>&);
  void fire();
  // Posts one perform for the pending signal; called with the mutex held.
  void postFire();

  const long order_;
  std::mutex mutex_;
  std::function<void()> perform_;
  std::set<CFRunLoopMode> modes_;
  bool signalled_ = false;
  bool firePosted_ = false;
  bool valid_ = true;
};
using CFRunLoopSourceRef = std::shared_ptr<CFRunLoopSource>;

CFRunLoopRef CFRunLoopGetMain();
CFRunLoopRef CFRunLoopGetCurrent();

// A source made by its owner (a dynamic store, ...); `perform` runs on the
// main thread once per signal, coalescing signals that come before it ran.
CFRunLoopSourceRef CFRunLoopSourceCreate(long order, std::function<void()> perform);
void CFRunLoopAddSource(CFRunLoopRef loop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode);
void CFRunLoopRemoveSource(CFRunLoopRef loop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode);
bool CFRunLoopContainsSource(CFRunLoopRef loop, const CFRunLoopSourceRef& source, const CFRunLoopMode& mode);
// Safe from any thread. A source that is not added anywhere stays signalled
// and performs once it is added.
void CFRunLoopSourceSignal(const CFRunLoopSourceRef& source);
// The source never performs again.
void CFRunLoopSourceInvalidate(const CFRunLoopSourceRef& source);

}  // namespace foundation
