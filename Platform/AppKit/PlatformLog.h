#pragma once
// The platform's own log (what AppKit writes with NSLog): one line on
// standard error, "<date> <program>[<pid>] <message>". Layout conflicts and
// view-tree warnings go here, whatever the log level.

#include <string_view>

namespace appkit {

void platformLog(std::string_view message);

}  // namespace appkit
