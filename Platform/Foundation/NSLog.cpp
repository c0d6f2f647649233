#include "Platform/Foundation/NSLog.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace foundation {

void NSLog(std::string_view message) {
  // One write per line keeps lines whole also against other processes that
  // share the stream (pipes take writes up to PIPE_BUF atomically); the mutex
  // keeps longer lines of this process apart.
  static std::mutex mutex;
  std::string line;
  line.reserve(message.size() + 1);
  line.append(message);
  line.push_back('\n');
  std::lock_guard lock(mutex);
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace foundation
