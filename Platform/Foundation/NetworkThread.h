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
  static NetworkThread& shared();

  // Runs the block on the network thread, after the blocks posted before it.
  void post(std::function<void()> block);
  // Runs the block on the network thread and waits for it; inline when
  // called there.
  void sync(const std::function<void()>& block);
  bool isCurrent() const;
  GMainContext* context() const { return context_; }

 private:
  NetworkThread();
  void drain();

  struct Fifo;
  Fifo* fifo_;
  GMainContext* context_;
};

}  // namespace foundation::detail
