/*
 * Counts nested undo groups: a begin adds one to the level, an end takes one off, and the level
 * does not fall below zero.
 */
#include "Platform/AppKit/NSUndoManager.h"

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSUndoManager, NSObject)

void NSUndoManager::beginUndoGrouping() {
  APPKIT_MAIN_THREAD_ONLY();
  ++level_;
}

void NSUndoManager::endUndoGrouping() {
  APPKIT_MAIN_THREAD_ONLY();
  if (level_ == 0) {
    foundation::NSLog("NSUndoManager: endUndoGrouping without a group open");
    return;
  }
  --level_;
}

}  // namespace appkit
