/*
 * Wraps SQLite's default VFS so that a chosen read, write or sync fails with a chosen code.
 * install registers the wrapper as the new default, and files opened from then on go through its
 * functions, which forward to the base VFS. failNth fills one plan shared by all open files, and
 * the read, write and sync functions consult it before forwarding. Databases must therefore be
 * opened after install, while faults can be armed and disarmed at any time later.
 */
#include "tests/OvLite/FaultVFS.h"

#include <atomic>
#include <cstring>
#include <new>

namespace ovlite::testing {
namespace {

struct Plan {
  // Holds an Operation as a number; -1 matches none, so nothing is injected.
  std::atomic<int> operation{-1};
  std::atomic<int> remaining{0};
  std::atomic<int> code{SQLITE_OK};
  std::atomic<bool> fired{false};
};
Plan plan;

sqlite3_vfs* base = nullptr;

// Our file: the base VFS's file follows it in the same allocation.
struct FaultFile {
  // Must stay the first member: SQLite passes a pointer to it, and outer casts that back to the
  // whole struct.
  sqlite3_file file;
  sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* outer(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file); }

int injected(FaultVFS::Operation operation) {
  if (plan.operation.load() != static_cast<int>(operation)) return SQLITE_OK;
  // fetch_sub returns the old value, so the fault fires on the call that sees 1. With n = 3 the
  // calls see 3, 2 and 1, and the third fails. Later calls see 0 or less and pass.
  if (plan.remaining.fetch_sub(1) != 1) return SQLITE_OK;
  plan.fired = true;
  return plan.code.load();
}

int xClose(sqlite3_file* file) { return outer(file)->inner()->pMethods->xClose(outer(file)->inner()); }
int xRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = injected(FaultVFS::Operation::read)) return rc;
  return outer(file)->inner()->pMethods->xRead(outer(file)->inner(), buffer, amount, offset);
}
int xWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = injected(FaultVFS::Operation::write)) return rc;
  return outer(file)->inner()->pMethods->xWrite(outer(file)->inner(), buffer, amount, offset);
}
int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
  return outer(file)->inner()->pMethods->xTruncate(outer(file)->inner(), size);
}
int xSync(sqlite3_file* file, int flags) {
  if (int rc = injected(FaultVFS::Operation::sync)) return rc;
  return outer(file)->inner()->pMethods->xSync(outer(file)->inner(), flags);
}
int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return outer(file)->inner()->pMethods->xFileSize(outer(file)->inner(), size);
}
int xLock(sqlite3_file* file, int level) { return outer(file)->inner()->pMethods->xLock(outer(file)->inner(), level); }
int xUnlock(sqlite3_file* file, int level) {
  return outer(file)->inner()->pMethods->xUnlock(outer(file)->inner(), level);
}
int xCheckReservedLock(sqlite3_file* file, int* out) {
  return outer(file)->inner()->pMethods->xCheckReservedLock(outer(file)->inner(), out);
}
int xFileControl(sqlite3_file* file, int op, void* arg) {
  return outer(file)->inner()->pMethods->xFileControl(outer(file)->inner(), op, arg);
}
int xSectorSize(sqlite3_file* file) { return outer(file)->inner()->pMethods->xSectorSize(outer(file)->inner()); }
int xDeviceCharacteristics(sqlite3_file* file) {
  return outer(file)->inner()->pMethods->xDeviceCharacteristics(outer(file)->inner());
}
int xShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return outer(file)->inner()->pMethods->xShmMap(outer(file)->inner(), region, size, extend, out);
}
int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return outer(file)->inner()->pMethods->xShmLock(outer(file)->inner(), offset, n, flags);
}
void xShmBarrier(sqlite3_file* file) { outer(file)->inner()->pMethods->xShmBarrier(outer(file)->inner()); }
int xShmUnmap(sqlite3_file* file, int deleteFlag) {
  return outer(file)->inner()->pMethods->xShmUnmap(outer(file)->inner(), deleteFlag);
}

// Version 2: no memory-mapped I/O, so every read goes through xRead.
const sqlite3_io_methods methods = {2,        xClose,          xRead,       xWrite,         xTruncate,
                                    xSync,    xFileSize,       xLock,       xUnlock,        xCheckReservedLock,
                                    xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                    xShmBarrier, xShmUnmap,    nullptr,     nullptr};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* fault = outer(file);
  // Clears our part only; the base file behind it is set up by the base xOpen.
  std::memset(file, 0, sizeof(FaultFile));
  int rc = base->xOpen(base, name, fault->inner(), flags, outFlags);
  // The base file is closed by our xClose only when it was opened.
  file->pMethods = fault->inner()->pMethods ? &methods : nullptr;
  return rc;
}

sqlite3_vfs vfs;

}  // namespace

void FaultVFS::install() {
  // The static initializer runs once, however often install is called. A second run would find our
  // own VFS as the default and make it its own base.
  static bool installed = [] {
    base = sqlite3_vfs_find(nullptr);
    // The copy keeps the base functions for everything but opening, such as deleting files.
    vfs = *base;
    vfs.zName = "fault";
    // SQLite allocates this many bytes per file, so it must cover our struct and the base file
    // behind it.
    vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + base->szOsFile;
    vfs.xOpen = xOpen;
    vfs.pNext = nullptr;
    return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
  }();
  (void)installed;
}

void FaultVFS::failNth(Operation operation, int n, int code) {
  plan.fired = false;
  plan.code = code;
  plan.remaining = n;
  // Stored last, because it arms the plan: count and code must already be in place when an
  // operation matches.
  plan.operation = static_cast<int>(operation);
}

// Leaves the fired flag alone, so fired can still be asked afterwards; failNth resets it.
void FaultVFS::disarm() { plan.operation = -1; }

bool FaultVFS::fired() { return plan.fired.load(); }

}  // namespace ovlite::testing
