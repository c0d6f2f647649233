#pragma once
// The sandbox test, text members of JSON dictionaries, the capitalisation of
// lower-case names, and the file reads and writes of the caches. The caches
// folder, the package-folder scan and the file readers are declared with
// FileManager and URL. Everything here may run on any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

// True when "APP_SANDBOX_CONTAINER_ID" is set and not empty; read once per
// process.
bool isSandboxed();

// The text under the key, trimmed of white space and line breaks at both
// ends; none when it is missing, no text, or nothing is left.
std::optional<std::string> trimmedNonEmptyString(const std::string& key, const foundation::AnyDictionary& dictionary);

// The text without white space and line breaks at both ends; none when
// nothing is left.
std::optional<std::string> trimmedNonEmpty(std::string_view text);
// Whether the bytes are UTF-8 text; unlike for GLib's check, a NUL is a
// character.
bool isUTF8(std::string_view text);

// The URL of the trimmed text; none when nothing is left or it is no valid URL.
std::optional<foundation::URL> urlOfTrimmedText(std::string_view text);

// The URL made from the trimmed text under the key; none when the value is
// missing or no text, nothing is left, or it is no valid URL. For
// dictionaries with text keys and values of one type: any-values, texts, or
// any other type (which never gives a URL).
template <class V>
std::optional<foundation::URL> urlValue(const std::string& key, const std::map<std::string, V>& dictionary) {
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return std::nullopt;
  if constexpr (std::is_same_v<V, foundation::AnyValue>) {
    const std::string* text = it->second.asString();
    return text ? urlOfTrimmedText(*text) : std::nullopt;
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    return urlOfTrimmedText(it->second);
  } else {
    return std::nullopt;
  }
}

// String.capitalizedIfLowercase: a text that equals its lower-case form gets
// its first character (with any combining marks after it) in upper case;
// every other text, the empty one and text that is no UTF-8 come back
// unchanged. "net-kit" gives "Net-kit"; "NetKit" and "42kit" stay.
std::string capitalizedIfLowercase(std::string_view text);

// A failed file operation: what was tried, on which path, and the system's
// reason.
class FileError : public foundation::ErrorType {
 public:
  enum class Case { couldNotRead, couldNotWrite, couldNotList };

  FileError(Case kind, std::string path, std::string reason)
      : kind_(kind), path_(std::move(path)), reason_(std::move(reason)) {}

  Case kind() const { return kind_; }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }
  // "couldNotWrite(path: \"/a/b\", reason: \"Permission denied\")"
  std::string description() const override;

 private:
  Case kind_;
  std::string path_;
  std::string reason_;
};

// The whole file, for every file the program did not just write itself:
// only a regular file (links followed) of at most `limit` bytes is read
// (FileManager::contentsAtPath). Anything else, a FIFO or a device, a folder
// or a larger file, is refused with one warn line that names the file and
// the reason (for a size, the limit). Throws FileError (couldNotRead).
foundation::Data readFileContents(const std::string& path,
                                  std::size_t limit = foundation::FileManager::documentReadLimit);
// The same, its warn line to `log`.
foundation::Data readFileContents(const std::string& path, std::size_t limit, basalt::Logger& log);
// The file's document read once and taken as JSON (object or array), else
// as a property list: the readers of URL::loadJSON and
// URL::loadPropertyList with their log lines ("could not load:" once,
// "invalid JSON:", "invalid plist:"). None when it is neither.
std::optional<foundation::AnyValue> loadJSONOrPropertyList(const foundation::URL& file);
// The same, with the elements of the list `pick` chooses handed to `take`
// as they are read, the lists inside them bounded
// (JSONSerialization::jsonObjectTakingList), and left out of the tree
// when the list can be read apart: `taken` then says so. Otherwise, and
// when the file is no JSON, what `take` was given is no part of the
// document. The lines go to `log`.
struct DocumentTakingList {
  foundation::AnyValue value;
  bool taken = false;
};
std::optional<DocumentTakingList> loadJSONOrPropertyList(const foundation::URL& file,
                                                         const foundation::JSONSerialization::ListPick& pick,
                                                         const foundation::JSONSerialization::ListBound& bound,
                                                         const foundation::JSONSerialization::ListKept& kept,
                                                         const foundation::JSONSerialization::BoundedElementTake& take,
                                                         basalt::Logger& log);
// The same read a piece at a time, the file never held whole, when that
// goes without a hitch: none when the file is no regular file of at most
// `documentReadLimit` bytes, cannot be read, grows past the limit, is no
// JSON, or its list cannot be read apart. Nothing is logged: the caller
// reads the file whole then (what `take` was given is no part of any
// document), and that read tells what went wrong.
std::optional<DocumentTakingList> loadJSONTakingListInPieces(const foundation::URL& file,
                                                             const foundation::JSONSerialization::ListPick& pick,
                                                             const foundation::JSONSerialization::ListBound& bound,
                                                             const foundation::JSONSerialization::ListKept& kept,
                                                             const foundation::JSONSerialization::BoundedElementTake& take);

// Replaces the file in one step (a temporary file, flushed to disk, renamed
// over it), so a failure leaves the old file as it was. Throws FileError
// (couldNotWrite).
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);
// The same for a file that can always be made again (a copy of one that
// ships with the application): the flush, which waits for the disk, is left
// to the system, unless a file with content is replaced.
void writeCopyAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace wendaro
