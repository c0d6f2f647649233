#pragma once
// The file operations the program needs of the platform's file manager, over
// POSIX. Paths are file-system paths; failures throw FileManagerError with
// the errno value and its text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"

namespace foundation {

enum class SearchPathDirectory { cachesDirectory, applicationSupportDirectory, itemReplacementDirectory };
enum class SearchPathDomainMask { userDomainMask };

class FileManagerError : public ErrorType {
 public:
  enum class Case {
    couldNotCreateDirectory,
    couldNotRemoveItem,
    couldNotCopyItem,
    couldNotRead,
    notARegularFile,
    tooLarge,
    // A copy stopped at its bound (the message names it and the sizes).
    copyBound,
    // A copy stopped because it was asked to.
    cancelled,
  };

  FileManagerError(Case kind, std::string path, int code);
  // A refusal that is no system error (code 0), with its reason.
  FileManagerError(Case kind, std::string path, std::string message);

  Case kind() const { return kind_; }
  const std::string& path() const { return path_; }
  // The errno value and its text (strerror); 0 and the reason of a refusal.
  int code() const { return code_; }
  const std::string& message() const { return message_; }
  // "couldNotRemoveItem(path: \"/a/b\", errno: 2, message: \"No such file or directory\")";
  // without the errno part for a refusal. The path as displayPath shows it.
  std::string description() const override;

 private:
  Case kind_;
  std::string path_;
  int code_;
  std::string message_;
};

class FileManager {
 public:
  // The most a document (a catalog, a cache, a README, the settings) may
  // hold when it is read from a file: 64 MiB.
  static constexpr std::size_t documentReadLimit = std::size_t(64) << 20;

  // The process-wide manager; it holds no state.
  static FileManager& default_();

  // The bytes of a file this program did not just write itself: a regular
  // file (symbolic links followed) of at most `limit` bytes. Anything else is
  // refused without waiting for it (a FIFO without a writer, a device, a
  // folder: notARegularFile), and so is a file that holds or grows past the
  // limit (tooLarge; the message names the limit). Other failures throw
  // couldNotRead with the errno value.
  Data contentsAtPath(const std::string& path, std::size_t limit) const;
  // "64 MiB", "16 KiB", "100 bytes": a limit as the refusals name it.
  static std::string sizeText(std::size_t bytes);

  // The last component of a path as text a person can read: file names are
  // bytes, and each byte that is no UTF-8 shows as U+FFFD.
  std::string displayNameAtPath(const std::string& path) const;
  // A whole path shown the same way (for messages and logs).
  static std::string displayPath(std::string_view path);

  // Whether an item exists at the path; a symbolic link counts when its
  // target exists.
  bool fileExistsAtPath(const std::string& path) const;
  // Whether the path names a file (not a folder), links followed, that this
  // process may execute.
  bool isExecutableFileAtPath(const std::string& path) const;
  // Whether this process may read the item at the path (a file or a
  // folder), links followed.
  bool isReadableFileAtPath(const std::string& path) const;
  // Creates the folder; with intermediates, also the missing folders above
  // it, and an existing folder is no failure.
  void createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories) const;
  // Removes a file, a link or a folder with everything inside.
  void removeItemAtPath(const std::string& path) const;
  // The same, as `rm -rf` removes (links are removed, never followed), for
  // a folder that is wholly the caller's: a folder inside that cannot be
  // entered or emptied as its permission bits stand gets them for its owner
  // first. `shouldStop` is asked between items; true stops the removal,
  // what is left stays, and false is returned. Failures throw
  // couldNotRemoveItem.
  bool removeItemAtPath(const std::string& path, const std::function<bool()>& shouldStop) const;
  // Receives an item left out of a copy: the path it was reached by, and why.
  using LeftOutHandler = std::function<void(const std::string& path, const std::string& reason)>;

  // What a copy may cost, and what it leaves out on purpose.
  struct CopyOptions {
    LeftOutHandler leftOut;
    // Whether the item at a position of the copy (its names below the
    // copy's top) is copied; one that is not is left out with everything in
    // it, unreported. None: everything.
    std::function<bool(const std::vector<std::string>& position)> includes;
    // The most the copy may allocate on the file system it writes to, in
    // bytes of allocated blocks (st_blocks: holes and reflinked data cost
    // nothing). None: no limit.
    std::optional<std::uint64_t> allocationLimit;
    // Never leaves the file system it writes to with less free than
    // freeSpaceFloor of its size.
    bool keepsFreeSpace = false;
    // Asked between items and between chunks of a file; true stops the copy
    // (cancelled).
    std::function<bool()> shouldStop;
    // Asked when the copy would leave less than the floor free: waits for
    // what may give space back (a removal under way) and answers true to
    // have the free space read again, or false at once when nothing can
    // (the copy then stops at its bound). `shouldStop` is asked after it.
    std::function<bool()> waitForSpace;
  };
  struct CopyResult {
    // Bytes of blocks the copy allocated, and bytes of files it shares with
    // their originals (reflinks), which it did not allocate.
    std::uint64_t allocatedBytes = 0;
    std::uint64_t clonedBytes = 0;
    // Files for which a reflink was asked for. Once a pair of file systems
    // refuses reflinks as unsupported, it is not asked again in that copy.
    std::uint64_t reflinkAttempts = 0;
  };
  // The most data one step of a file's copy moves, and so the most written
  // between two looks at `shouldStop` and the bounds.
  static constexpr std::uint64_t copyChunkSize = std::uint64_t(16) << 20;
  // The free space a bounded copy leaves on a file system of the given
  // size: 10 % of it, at most 1 GiB.
  static std::uint64_t freeSpaceFloor(std::uint64_t fileSystemSize);
  // A bounded copy reads the free space again before it allocates more than
  // the margin above the floor it read last, and at least after this much.
  static constexpr std::uint64_t freeSpaceRereadInterval = std::uint64_t(64) << 20;

  // Copies a file or a folder with everything inside to a path that must
  // not exist yet, so that nothing in the copy leads out of it: a tool that
  // writes anywhere in the copy never reaches the original or anything else.
  // A link at `source` is followed. Inside, a link that leads to a place
  // inside the folder (loops included) is made anew as a relative link to
  // that place in the copy; a link that leads outside becomes a copy of the
  // regular file or folder it leads to, and one to anything else outside
  // (nothing, a device, a FIFO, a socket), a link loop and a folder that
  // would hold itself are left out and reported to `leftOut`. Files and
  // folders keep their permission bits; sockets, FIFOs and devices inside
  // are skipped. Each file is shared with its original where the file
  // system can (a reflink: btrfs, XFS), else its data is copied extent by
  // extent in chunks of at most `copyChunkSize`, so its holes stay holes
  // (a file whose blocks cover its size has none, and is copied whole).
  // A failure throws couldNotCopyItem with the path that failed, copyBound
  // (the message names the bound passed and the sizes) or cancelled, both
  // with `source`; what was copied so far stays in place.
  CopyResult copyItemAtPath(const std::string& source, const std::string& destination, const CopyOptions& options) const;
  void copyItemAtPath(const std::string& source, const std::string& destination,
                      const LeftOutHandler& leftOut = {}) const;

  // The user's folders: caches is $XDG_CACHE_HOME, application support
  // $XDG_DATA_HOME (GLib's fallbacks under the home folder apply); directory
  // URLs, nothing is created.
  std::vector<URL> urlsForDirectory(SearchPathDirectory directory, SearchPathDomainMask domain) const;
  // The folder as urlsForDirectory gives it, made when `create` is set. For
  // itemReplacementDirectory a new, empty folder only this user can enter
  // (always made), on the file system of `appropriateFor`: in the user's
  // caches folder or else the temporary folder when one of them lies on
  // that file system, else beside `appropriateFor` (hidden). Its name
  // records its owner: "<program>-item-replacement-<process ID>-<start
  // time>-XXXXXX". Throws couldNotCreateDirectory.
  URL urlForDirectory(SearchPathDirectory directory, SearchPathDomainMask domain, const std::optional<URL>& appropriateFor,
                      bool create) const;
  // The item-replacement folders that earlier runs of this program left
  // behind: in the places urlForDirectory makes them (the caches and the
  // temporary folder, and beside each of `items`), this user's, whose
  // recorded owner no longer runs. Folders of a run that still runs, or
  // without a recorded owner, are not among them.
  std::vector<URL> abandonedItemReplacementDirectories(const std::vector<URL>& items) const;
  // The shared folder of an application group, "$XDG_DATA_HOME/<identifier>/",
  // made (owner only) on first request. None, logged, for an identifier that
  // is no plain file name or a folder that cannot be made.
  std::optional<URL> containerURLForSecurityApplicationGroupIdentifier(const std::string& identifier) const;

  // Defined in app/Data/Utilities/FileHelpers.cpp
  // The application's caches folder: "$XDG_CACHE_HOME" when that is an
  // absolute path, else "$HOME/.cache" (read at every call, so a changed
  // environment counts), plus the application's name; sandboxed, that folder
  // itself. Without either variable, "/tmp" and no application name. Not
  // created here: each writer creates the folders it writes into.
  URL cachesFolderURL() const;
  // The folder itself when one of its entries is a package manifest
  // ("package…" with the extension "swift", any letter case); else, when
  // recursive, the package folders among its subfolders (one level down, in
  // listing order). A folder that cannot be listed logs "could not read
  // directory:" and contributes nothing.
  std::vector<URL> packageFolders(const URL& folder, bool recursive) const;
};

}  // namespace foundation
