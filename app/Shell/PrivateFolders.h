#pragma once
// Folders the libraries cannot use, replaced for the run by private ones.
//
// The caches folder: GLib hands the user's caches folder to every library
// of the process, and the web engine's sandbox launcher binds folders inside
// it (the font cache's) into each web process's sandbox: when the caches
// folder is a file, a link to a file or to itself, or a folder the user
// cannot enter, that bind fails, the first web process never starts and the
// program ends.
//
// The runtime folder: without a usable $XDG_RUNTIME_DIR, GLib puts the
// runtime folder in the caches folder, where the web engine's sandbox
// writes its D-Bus proxy's sockets and information: on a full caches disk
// the proxy never starts and the program ends.
//
// So before GTK and the web engine start, such a folder is replaced, for
// this run, by a private one in the temporary folder, removed when the
// program ends.

#include <optional>
#include <string>

namespace wendaro {

// The caches folder GLib gives the libraries: $XDG_CACHE_HOME when it is set
// and not empty (taken as it stands), else ".cache" in the home folder.
std::string librariesCachesFolder();

// Why nothing can be kept in `folder`: it is no folder ("Not a directory"),
// its path cannot be followed ("Too many levels of symbolic links",
// "Permission denied"), or it is a folder the user cannot enter. None when
// it is a folder the user can enter, or when it does not exist yet (it is
// made when a library first writes there).
std::optional<std::string> cachesFolderUnusableReason(const std::string& folder);

// At program start, before GTK, the web engine and any thread: a caches
// folder that is a link to a folder not made yet gets that folder (with
// its missing parents), as the libraries would make a missing caches
// folder; when the libraries' caches folder cannot be used, or that folder
// cannot be made, makes a private folder (only the user can enter it) in
// the temporary folder, points XDG_CACHE_HOME at it and says so in one warn
// line; the folder is removed when the process exits. Answers the private
// folder, none when the caches folder was kept (or no private folder could
// be made, which is logged).
std::optional<std::string> usePrivateCachesFolderWhenUnusable();

// Why $XDG_RUNTIME_DIR (`folder`, none when unset) is no runtime folder:
// "not set", "not an absolute path", no folder (the reason of the failed
// look-up, or "Not a directory"), "not the user's", or a folder the user
// cannot write and enter. None for a usable one.
std::optional<std::string> runtimeFolderUnusableReason(const std::optional<std::string>& folder);

// At program start, before GTK, the web engine and any thread: when
// $XDG_RUNTIME_DIR is no runtime folder, makes a private one (only the user
// can enter it) in the temporary folder, points XDG_RUNTIME_DIR at it and
// says so in one warn line; the folder is removed when the process exits.
// The session bus and the Wayland display that were found through the old
// folder are named by their full paths first, so they keep working. Answers
// the private folder, none when the runtime folder was kept (or no private
// folder could be made, which is logged).
std::optional<std::string> usePrivateRuntimeFolderWhenUnusable();

}  // namespace wendaro
