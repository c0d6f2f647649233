#pragma once
// The network thread of the URL-loading stand-ins (internal). One thread with
// its own GMainContext, started on first use, owns every libsoup object:
// sessions, messages, caches and the cookie jar are only touched there. It
// never waits for the main thread, so URL loading goes on while the main
// thread is blocked.

#include <functional>

#include <glib.h>

namespace foundation::detail {

class NetworkThread {
 public:
  // Made on first use. A first use after the process began to exit makes
  // a closed thread: nothing is started and nothing posted runs.
  static NetworkThread& shared();
  // The process exits (an exit handler calls it; tests call it in a child).
  static void closeForExit();

  // Runs the block on the network thread, after the blocks posted before it.
  void post(std::function<void()> block);
  // Runs the block on the network thread and waits for it; inline when
  // called there. Closed: returns without running it.
  void sync(const std::function<void()>& block);
  bool isCurrent() const;
  GMainContext* context() const { return context_; }

 private:
  explicit NetworkThread(bool closed);
  void drain();

  struct Fifo;
  Fifo* fifo_;
  GMainContext* context_;
  bool closed_;
};

}  // namespace foundation::detail
