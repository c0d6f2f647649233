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
// ends, when its row's removal is final, and at start when no tracked
// folder is its own.
//
// Undo goes through the folder itself, opened once and checked against the
// identity, so it never writes into another folder that took the path; a
// Package.resolved that is a link stays one, its target gets the bytes.

#include <sys/types.h>

#include <cstddef>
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

  bool finished() const { return updatedDigest.has_value(); }

  // The digest of a Package.resolved as a record names it: the SHA-256 of
  // its bytes in hex, "none" for a missing file.
  static std::string digest(const std::optional<foundation::Data>& bytes);

  // Where records are kept: "UpdateUndo" in the caches folder.
  static std::string keepingFolder();
  // The most a record's file may hold: a Package.resolved at its read
  // bound, in base64 as records of earlier versions keep it, and a line.
  static constexpr std::size_t recordReadLimit = PackagePins::fileReadLimit / 3 * 4 + 64 * 1024;
  // Writes the record (a new name the first time); false after one log line
  // (also when the keeping folder is not the user's alone).
  bool store();
  // Removes the record's file; nothing when it has none.
  void discard() const;
  // The previous bytes, from memory or read from the record's file and
  // checked against their digest; none when the folder had no file.
  // Throws the reason on failure.
  std::optional<foundation::Data> previousBytes() const;

  // What the keeping folder holds, as a start finds it: the records, read
  // without their previous bytes, and what was not read. A file that is no
  // record (it does not parse) and one over recordReadLimit are removed;
  // one that cannot be read now (a permission, a failing disk) and what is
  // named like a record but is no regular file are left where they are.
  // Nothing when the folder is missing or not safe to use.
  struct Stored {
    std::vector<PackageUpdateRecord> records;
    std::size_t unparsable = 0;
    std::size_t tooLarge = 0;
    std::size_t unreadable = 0;
    std::size_t notFiles = 0;
    // Why the first one that could not be read could not.
    std::string readError;
  };
  static Stored readStored();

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
