#pragma once
// The folder look-ups and the removal that the account store needs of the
// platform's file manager: the user's standard folders, the shared
// container of an application group, and a removal that never follows a
// symbolic link.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"

namespace foundation {

enum class SearchPathDirectory { cachesDirectory, applicationSupportDirectory };
enum class SearchPathDomainMask { userDomainMask };

// `FileManager.urls(for:in:)`: the caches folder is $XDG_CACHE_HOME, the
// application-support folder $XDG_DATA_HOME (GLib's fallbacks under the home
// folder apply); directory URLs, nothing is created.
std::vector<URL> urlsForDirectory(SearchPathDirectory directory, SearchPathDomainMask domain);

// `FileManager.containerURL(forSecurityApplicationGroupIdentifier:)`: the
// folder "$XDG_DATA_HOME/<identifier>/", made (owner only) on first request.
// None, logged, for an identifier that is no plain file name or a folder
// that cannot be made.
std::optional<URL> containerURLForSecurityApplicationGroupIdentifier(const std::string& identifier);

class RemoveItemError : public ErrorType {
 public:
  RemoveItemError(std::string path, int code);
  const std::string& path() const { return path_; }
  int code() const { return code_; }
  // "couldNotRemoveItem(path: \"/a/b\", errno: 2)"
  std::string description() const override;

 private:
  std::string path_;
  int code_;
};

// `FileManager.removeItem(at:)`: removes a file, or a folder with everything
// in it. A symbolic link, at the top or inside, is removed itself; its
// target is never entered or touched. Throws RemoveItemError with the first
// failure (a missing item is one); what was removed before stays removed.
void removeItemAtURL(const URL& url);

// Whether anything, a dangling symbolic link included, is at the path.
bool itemExistsAtPath(const std::string& path);

}  // namespace foundation
