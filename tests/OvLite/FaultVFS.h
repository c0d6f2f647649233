#pragma once
// A VFS over the default one that fails a chosen read, write or sync with a
// chosen result code, registered as the default so every connection opened
// afterwards uses it.

#include <sqlite3.h>

namespace ovlite::testing {

class FaultVFS {
 public:
  enum class Operation { read, write, sync };

  // Registers the VFS as the process default (once).
  static void install();
  // From now on, the `n`-th call (from 1) of the operation fails with `code`;
  // the calls after it succeed again.
  static void failNth(Operation operation, int n, int code);
  static void disarm();
  // Whether the armed failure has happened.
  static bool fired();
};

}  // namespace ovlite::testing
