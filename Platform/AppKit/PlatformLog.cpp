/*
 * Composes the whole line in memory, then passes it to standard error in a single call.
 */
#include "Platform/AppKit/PlatformLog.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace appkit {

void platformLog(std::string_view message) {
  GDateTime* now = g_date_time_new_now_local();
  gchar* stamp = g_date_time_format(now, "%Y-%m-%d %H:%M:%S.%f");
  // %f prints microseconds; 23 characters (10 date, 1 space, 12 time) stop at milliseconds:
  // 03:04:05.678901 becomes 03:04:05.678.
  std::string when = stamp ? std::string(stamp).substr(0, 23) : std::string();
  g_free(stamp);
  g_date_time_unref(now);
  const char* program = g_get_prgname();
  std::string line = when + " " + (program ? program : "wendaro") + "[" + std::to_string(getpid()) + "] " +
                     std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace appkit
