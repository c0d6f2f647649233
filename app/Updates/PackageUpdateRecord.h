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
// Undo goes through the folder itself, opened once and checked against the
// identity, so it never writes into another folder that took the path; a
// Package.resolved that is a link stays one, its target gets the bytes.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"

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
  // The folder's Package.resolved before `swift` ran; none when it had none.
  std::optional<foundation::Data> previous;
  std::string previousDigest;
  // What the update left, once `swift` ended well.
  std::optional<std::string> updatedDigest;

  bool finished() const { return updatedDigest.has_value(); }

  // The digest of a Package.resolved as a record names it: the SHA-256 of
  // its bytes in hex, "none" for a missing file.
  static std::string digest(const std::optional<foundation::Data>& bytes);

  // Where records are kept: "UpdateUndo" in the caches folder.
  static std::string keepingFolder();
  // Writes the record (a new name the first time); false after one log line
  // (also when the keeping folder is not the user's alone).
  bool store();
  // Removes the record's file; nothing when it has none.
  void discard() const;
  // Every record the keeping folder holds (none when it is not safe to
  // use); one that cannot be read is logged and left where it is.
  static std::vector<PackageUpdateRecord> storedRecords();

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
