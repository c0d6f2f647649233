/*
 * Pairs a notice's name with a shared reference to its subject, so whoever holds the notification
 * keeps that object alive. Names are plain strings compared by value, and each constant's text
 * equals its own identifier. Being inline, each constant is one object across the program, however
 * many sources include it.
 */
#pragma once
// What window and application delegates are told with: the notice's name and
// the object it is about.

#include <memory>
#include <string>

#include "Platform/AppKit/NSObject.h"

namespace appkit {

struct NSNotification {
  std::string name;
  std::shared_ptr<NSObject> object;
};

inline const std::string NSWindowDidBecomeKeyNotification = "NSWindowDidBecomeKeyNotification";
inline const std::string NSWindowDidResignKeyNotification = "NSWindowDidResignKeyNotification";
inline const std::string NSWindowDidBecomeMainNotification = "NSWindowDidBecomeMainNotification";
inline const std::string NSWindowDidResignMainNotification = "NSWindowDidResignMainNotification";
inline const std::string NSWindowWillCloseNotification = "NSWindowWillCloseNotification";
inline const std::string NSWindowDidResizeNotification = "NSWindowDidResizeNotification";
inline const std::string NSApplicationDidFinishLaunchingNotification = "NSApplicationDidFinishLaunchingNotification";
inline const std::string NSApplicationWillTerminateNotification = "NSApplicationWillTerminateNotification";

}  // namespace appkit
