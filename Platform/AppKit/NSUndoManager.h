#pragma once
// The undo manager, as far as the kit uses it: nested undo groups. It
// records no undo actions.

#include "Platform/AppKit/NSObject.h"

namespace appkit {

class NSUndoManager : public NSObject {
  APPKIT_CLASS(NSUndoManager, NSObject)

  void beginUndoGrouping();
  // Closes the innermost group; an end without a begin is refused with a
  // log line (AppKit raises).
  void endUndoGrouping();
  // How many groups are open.
  int groupingLevel() const { return level_; }

 private:
  int level_ = 0;
};

}  // namespace appkit
