#pragma once
// A caches folder that is no folder at all. GLib hands the user's caches
// folder to every library of the process, and the web engine's sandbox
// launcher binds folders inside it (the font cache's) into each web
// process's sandbox: when the caches folder is a file, a link to a file or
// to itself, or a folder the user cannot enter, that bind fails, the first
// web process never starts and the program ends. So before GTK and the web
// engine start, such a caches folder is replaced, for this run, by a private
// one in the temporary folder, removed when the program ends.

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

// At program start, before GTK, the web engine and any thread: when the
// libraries' caches folder cannot be used, makes a private folder (only the
// user can enter it) in the temporary folder, points XDG_CACHE_HOME at it
// and says so in one warn line; the folder is removed when the process
// exits. Answers the private folder, none when the caches folder was kept
// (or no private folder could be made, which is logged).
std::optional<std::string> usePrivateCachesFolderWhenUnusable();

}  // namespace wendaro
