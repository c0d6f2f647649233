#pragma once
// What a URL session's tasks share (internal): the configuration, the
// delegate queue, and the per-host connection slots kept by the network
// thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URLSessionConfiguration.h"

namespace foundation {

class URLSessionDataTask;

namespace detail {

struct SessionCore {
  // Never changed after the session is made.
  std::shared_ptr<const URLSessionConfiguration> configuration;
  std::shared_ptr<OperationQueue> delegateQueue;
  // The shared session takes the shared URL cache of the moment.
  bool usesCurrentSharedCache = false;
  std::atomic<std::uint64_t> nextTaskIdentifier{1};

  // Network thread only: by "scheme://host:port", the tasks that hold a
  // connection and the tasks waiting for one.
  struct Host {
    int running = 0;
    std::deque<std::shared_ptr<URLSessionDataTask>> waiting;
  };
  std::map<std::string, Host> hosts;
};

}  // namespace detail
}  // namespace foundation
