#pragma once
// What an Update in a tracked folder keeps on disk before `swift` changes
// anything there, so that a crash or a kill cannot lose the folder's
// previous Package.resolved: the previous bytes (or that there were none),
// their digest, the folder's identity and, once `swift` ended well, the
// digest of what it left. One file per update, written atomically into a
// folder of the program's own, "UpdateUndo" in the caches folder, which is
// used only while it is a folder of the user's alone (mode 0700): the
// caches folder may be the shared temporary folder.
//
// A record's file starts with one line of what a start needs to know of
// it (a JSON object), and the previous bytes follow as they were: a start
// reads the line alone, and Undo the bytes when it needs them. Records of
// earlier versions (one JSON document, the bytes in base64) still read.
//
// A record lives as long as the Undo of its row: it goes when the Undo
// ends and when its row's removal is final. One that no row can take at
// start (no tracked folder is its own, or another record of the folder is
// older) or whose previous file cannot be read back is set aside, into
// "set-aside" in the keeping folder, and removed 30 days later: nothing is
// deleted on a guess. A start that could not read the settings changes no
// record at all, and a record of another format (a later version's) stays.
//
// Undo goes through the folder itself, opened once and checked against the
// identity, so it never writes into another folder that took the path; a
// Package.resolved that is a link stays one, its target gets the bytes.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"
#include "app/Updates/PackagePins.h"

namespace wendaro {

// A folder as the file system knows it, whatever path leads to it.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;

  // The folder the path names now (links followed); none when it names no
  // folder.
  static std::optional<FolderIdentity> of(const std::string& path);
};

struct PackageUpdateRecord {
  // The record's file name in the keeping folder.
  std::string name;
  // The tracked folder's URL text, its path and its identity.
  std::string url;
  std::string path;
  FolderIdentity folder;
  // The folder's Package.resolved before `swift` ran (none when it had
  // none), while the record holds it: one made in this run does. One read
  // from disk holds its digest alone (`previousOnDisk`); Undo reads the
  // bytes from the record's file when it needs them.
  std::optional<foundation::Data> previous;
  bool previousOnDisk = false;
  std::string previousDigest;
  // What the update left, once `swift` ended well.
  std::optional<std::string> updatedDigest;
  // Of a record read from disk: its file's modification time (nanoseconds
  // since the epoch), the time of its update.
  std::int64_t modified = 0;

  bool finished() const { return updatedDigest.has_value(); }

  // The digest of a Package.resolved as a record names it: the SHA-256 of
  // its bytes in hex, "none" for a missing file.
  static std::string digest(const std::optional<foundation::Data>& bytes);

  // Where records are kept: "UpdateUndo" in the caches folder.
  static std::string keepingFolder();
  // Where records are set aside: "set-aside" in the keeping folder, under
  // the same rules (the user's alone, mode 0700). A record set aside is
  // never offered again, and goes once `setAsideKept` has passed since.
  static std::string setAsideFolder();
  static constexpr std::chrono::hours setAsideKept{24 * 30};
  // A run whose caches folder could not be used keeps its caches in a
  // private folder that goes with the run: a record kept there would not
  // reach the next start after a crash, so such a run updates no folder.
  static void setCachesFolderPrivate(bool isPrivate = true);
  static bool cachesFolderPrivate();
  // The most a record's file may hold: a Package.resolved at its read
  // bound, in base64 as records of earlier versions keep it, and a line.
  static constexpr std::size_t recordReadLimit = PackagePins::fileReadLimit / 3 * 4 + 64 * 1024;
  // Writes the record (a new name the first time); false after one log line
  // (also when the keeping folder is not the user's alone).
  bool store();
  // Removes the record's file; nothing when it has none.
  void discard() const;
  // Moves the record's file into the set-aside folder, its time stamped
  // now (the 30 days count from the move). Its new path; none after a log
  // line.
  std::optional<std::string> setAside() const;
  // Removes what was set aside more than `setAsideKept` ago; the number
  // removed.
  static std::size_t removeExpiredSetAside();

  // Why the previous bytes can never be read back: the record's file is
  // gone, or its bytes are cut short or do not match their digest.
  struct Damaged {
    std::string reason;
    bool gone = false;
  };
  // The previous bytes, from memory or read from the record's file and
  // checked against their digest; none when the folder had no file.
  // Throws Damaged, or the reason as text when the record cannot be read
  // now (a permission, a failing disk).
  std::optional<foundation::Data> previousBytes() const;

  // What the keeping folder holds, as a start finds it: the records, read
  // without their previous bytes, and what was not read. With `tidy`, a
  // file that is no record (it does not parse) and one over
  // recordReadLimit are removed; without, nothing is. One of another
  // format (its line names a format of a later version), one that cannot
  // be read now (a permission, a failing disk) and what is named like a
  // record but is no regular file are left where they are. Nothing when
  // the folder is missing or not safe to use.
  struct Stored {
    std::vector<PackageUpdateRecord> records;
    std::size_t unparsable = 0;
    std::size_t tooLarge = 0;
    std::size_t otherFormat = 0;
    std::size_t unreadable = 0;
    std::size_t notFiles = 0;
    // Why the first one that could not be read could not.
    std::string readError;
  };
  static Stored readStored(bool tidy = true);

  // Undo: how the folder's Package.resolved compares with the record.
  enum class Undo {
    // The previous bytes are back (or the file gone, when there was none).
    putBack,
    // The file held the previous bytes already: nothing written.
    unchanged,
    // After a finished update, the file no longer holds what it left.
    changedSince,
    // The path names another folder or none.
    folderMovedOrRemoved,
    // Reading or writing failed (logged).
    failed,
    // The previous bytes can never be read back (logged): nothing was
    // written, and the record is set aside.
    recordDamaged,
  };
  // After a finished update, puts the previous bytes back only when the
  // file still holds what the update left. After one that did not finish,
  // puts them back unless the file holds them already, with one log line
  // giving both digests.
  Undo undo() const;

  // The folder's Package.resolved (a link followed, as `swift` follows
  // it), read through the folder at the path when it is the folder of the
  // identity: its bytes, none when there is no file. `folderMoved` when the
  // path names another folder or none; `failed` after a log line.
  struct Read {
    std::optional<foundation::Data> bytes;
    bool folderMoved = false;
    bool failed = false;
  };
  static Read readResolved(const std::string& path, const FolderIdentity& folder);
};

}  // namespace wendaro
