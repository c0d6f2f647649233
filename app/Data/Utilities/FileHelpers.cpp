/*
 * Reads, parses and writes files for the data layer, and holds small text helpers and the URL and
 * FileManager members built on them. Whole-file reads go through readFileContents, which turns a
 * file manager's refusal into a FileError; loadFile turns that into a log line and an empty
 * result, and the parsers do the same for malformed content. The read in pieces opens the file
 * itself and logs nothing. Writes go through setContents and report failure by throwing. The
 * sandbox test shapes the caches folder, and scanFolder finds the folders that hold a package
 * manifest.
 */
#include "app/Data/Utilities/FileHelpers.h"

#include <glib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Basalt/Foundation/StringExtensions.h"
#include "Basalt/console/Logger.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/NSString.h"
#include "Platform/Foundation/PropertyListSerialization.h"

namespace wendaro {

using foundation::AnyValue;
using foundation::CharacterSet;
using foundation::Data;
using foundation::URL;

namespace {

std::string_view caseName(FileError::Case kind) {
  switch (kind) {
    case FileError::Case::couldNotRead: return "couldNotRead";
    case FileError::Case::couldNotWrite: return "couldNotWrite";
    case FileError::Case::couldNotList: return "couldNotList";
  }
  return "unknown";
}

// Takes the pointer by reference, so that clearing frees the error and leaves the caller's pointer
// null. The message is copied first because it is freed along with the error.
std::string takeMessage(GError*& error) {
  std::string message = error ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

// The file's bytes, or none after the line "could not load:".
std::optional<Data> loadFile(const URL& url, std::size_t limit, basalt::Logger& log) {
  try {
    return readFileContents(url.fileSystemRepresentation(), limit, log);
  } catch (const FileError&) {
    log.error("could not load:", url.path());
    return std::nullopt;
  }
}

std::optional<AnyValue> parsePropertyList(const Data& bytes, const URL& url, basalt::Logger& log) {
  try {
    return foundation::PropertyListSerialization::propertyList(bytes);
  } catch (const foundation::PropertyListSerializationError& error) {
    log.error("invalid plist:", error, "\n  path:", url.path());
    return std::nullopt;
  }
}

std::optional<AnyValue> parseJSON(const Data& bytes, const URL& url) {
  try {
    return foundation::JSONSerialization::jsonObject(bytes);
  } catch (const foundation::JSONSerializationError&) {
    basalt::console::error("invalid JSON:", url.path());
    return std::nullopt;
  }
}

// stat follows links, so a link to a folder counts as one; a path that cannot be examined, such as
// a dangling link, does not.
bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "Package.swift", "package@swift-5.9.swift", "PACKAGE.SWIFT" and the like.
bool isManifestName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = g_ascii_tolower(c);
  return lower.starts_with("package") && lower.ends_with(".swift");
}

// A folder with a manifest is its own single result, and its subfolders are then not looked at.
// Otherwise a recursive scan goes down one level only: with "a/Package.swift" and
// "b/c/Package.swift" below the folder, "a" is found and "b/c" is not. The results keep the order
// of the directory listing, which is not sorted.
std::vector<URL> scanFolder(const URL& folder, bool recursive) {
  std::vector<URL> entries;
  const std::string path = folder.fileSystemRepresentation();
  std::error_code error;
  // The error_code forms of the constructor and of increment report failure in `error` instead of
  // throwing, so an unreadable folder does not end the caller's whole scan.
  std::filesystem::directory_iterator it(path, error);
  if (error) {
    basalt::console::error("could not read directory:", FileError(FileError::Case::couldNotList, path, error.message()),
                           "  path:", path);
    return {};
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    entries.push_back(folder.appendingPathComponent(it->path().filename().string()));
  }
  // A failed increment makes the iterator equal to the end, so the loop stops as if it were done
  // and only this check tells the two apart. The partial listing is dropped, since a manifest
  // could be among the names not seen.
  if (error) {
    basalt::console::error("could not read directory:", FileError(FileError::Case::couldNotList, path, error.message()),
                           "  path:", path);
    return {};
  }
  for (const URL& entry : entries) {
    if (isManifestName(entry.lastPathComponent())) return {folder};
  }
  if (!recursive) return {};
  std::vector<URL> found;
  for (const URL& entry : entries) {
    if (!isDirectory(entry.fileSystemRepresentation())) continue;
    // Passing false is what keeps the scan to one level, and so also keeps links that lead back up
    // from causing endless recursion.
    for (URL& package : scanFolder(entry, false)) found.push_back(std::move(package));
  }
  return found;
}

}  // namespace

std::string FileError::description() const {
  return std::string(caseName(kind_)) + "(path: " + foundation::quoted(path_) + ", reason: " + foundation::quoted(reason_) + ")";
}

Data readFileContents(const std::string& path, std::size_t limit) {
  // Held for the call: the global logger may be replaced meanwhile.
  auto log = basalt::globalLogger();
  return readFileContents(path, limit, *log);
}

Data readFileContents(const std::string& path, std::size_t limit, basalt::Logger& log) {
  using Refusal = foundation::FileManagerError::Case;
  try {
    return foundation::FileManager::default_().contentsAtPath(path, limit);
  } catch (const foundation::FileManagerError& error) {
    // Only the refusals by rule are logged here. Other failures, such as a missing file, travel in
    // the exception alone and are left to the caller to report.
    if (error.kind() == Refusal::notARegularFile || error.kind() == Refusal::tooLarge) {
      log.warn("refused to read:", path, error.message());
    }
    throw FileError(FileError::Case::couldNotRead, path, error.message());
  }
}

std::optional<AnyValue> loadJSONOrPropertyList(const URL& file) {
  auto log = basalt::globalLogger();
  auto bytes = loadFile(file, foundation::FileManager::documentReadLimit, *log);
  if (!bytes) return std::nullopt;
  // JSON is tried first, so a file that is a property list leaves an "invalid JSON:" line before
  // it is read with success. Both parsers work on the same bytes, and the file is not read twice.
  if (auto document = parseJSON(*bytes, file)) return document;
  return parsePropertyList(*bytes, file, *log);
}

std::optional<DocumentTakingList> loadJSONOrPropertyList(const URL& file, const foundation::JSONSerialization::ListPick& pick,
                                                         const foundation::JSONSerialization::ListBound& bound,
                                                         const foundation::JSONSerialization::ListKept& kept,
                                                         const foundation::JSONSerialization::BoundedElementTake& take,
                                                         basalt::Logger& log) {
  auto bytes = loadFile(file, foundation::FileManager::documentReadLimit, log);
  if (!bytes) return std::nullopt;
  try {
    auto read = foundation::JSONSerialization::jsonObjectTakingList(*bytes, pick, bound, kept, take);
    // `leftOut` becomes `taken`: when it is true the list's elements went to `take` and are absent
    // from the tree, so the caller must join the two.
    return DocumentTakingList{std::move(read.value), read.leftOut};
  } catch (const foundation::JSONSerializationError&) {
    log.error("invalid JSON:", file.path());
  }
  auto document = parsePropertyList(*bytes, file, log);
  if (!document) return std::nullopt;
  // False tells the caller to discard what `take` may have received before the JSON turned out to
  // be malformed; this tree comes from a separate parse.
  return DocumentTakingList{std::move(*document), false};
}

namespace {
// Ends a read in pieces that the whole read is to tell about.
struct ReadInPiecesFailed {};
}  // namespace

std::optional<DocumentTakingList> loadJSONTakingListInPieces(const URL& file, const foundation::JSONSerialization::ListPick& pick,
                                                   const foundation::JSONSerialization::ListBound& bound,
                                                   const foundation::JSONSerialization::ListKept& kept,
                                                   const foundation::JSONSerialization::BoundedElementTake& take) {
  const std::string path = file.fileSystemRepresentation();
  if (path.empty()) return std::nullopt;
  // As FileManager::contentsAtPath opens a file; what it would refuse is
  // left to it.
  struct stat info;
  // Checked before opening, because merely opening a device can have an effect on it.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // O_NONBLOCK keeps the open from waiting for a writer should the path have become a FIFO since
  // the check, O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps
  // the descriptor out of programs started meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on each way out from here on, including an exception thrown by one of
  // the callbacks.
  struct Closing {
    int fd;
    ~Closing() { ::close(fd); }
  } closing{fd};
  // Asked again of the open descriptor, since the path may have come to name something else
  // between stat and open. The size used below is therefore that of the file being read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const std::size_t limit = foundation::FileManager::documentReadLimit;
  if (static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) > limit) return std::nullopt;
  std::size_t used = 0;
  // Feeds the parser, with 0 meaning the end of the file. `used` is at most `limit` on entry, so
  // the subtraction cannot wrap. With a limit of 10 and 8 bytes used, at most 3 are asked for;
  // getting all 3 makes 11 and ends the read.
  const auto read = [&](std::uint8_t* buffer, std::size_t capacity) -> std::size_t {
    for (;;) {
      // One byte past the limit tells a file that grew past it.
      const ssize_t count = ::read(fd, buffer, std::min(capacity, limit + 1 - used));
      // A signal can interrupt a read before it has delivered anything; that is no failure, so the
      // read is tried again.
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) throw ReadInPiecesFailed{};
      used += static_cast<std::size_t>(count);
      if (used > limit) throw ReadInPiecesFailed{};
      return static_cast<std::size_t>(count);
    }
  };
  try {
    auto tree = foundation::JSONSerialization::jsonObjectTakingList(read, pick, bound, kept, take);
    if (!tree) return std::nullopt;
    // Both failures caught below end in the empty result at the bottom. Other exceptions, such as
    // one thrown by a callback, pass through to the caller.
    return DocumentTakingList{std::move(tree->value), tree->leftOut};
  } catch (const ReadInPiecesFailed&) {
  } catch (const foundation::JSONSerializationError&) {
  }
  return std::nullopt;
}

namespace {
// The mode 0666 is for a newly made file and is narrowed by the process's umask. GLib is given the
// length, so the bytes may contain NULs.
void setContents(const std::string& path, std::span<const std::uint8_t> bytes, GFileSetContentsFlags flags) {
  GError* error = nullptr;
  if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()), static_cast<gssize>(bytes.size()),
                                flags, 0666, &error)) {
    throw FileError(FileError::Case::couldNotWrite, path, takeMessage(error));
  }
}
}  // namespace

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  setContents(path, bytes, G_FILE_SET_CONTENTS_CONSISTENT);
}

void writeCopyAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  setContents(path, bytes, static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_ONLY_EXISTING));
}

bool isSandboxed() {
  // A local static is initialised once even when several threads arrive together, so the
  // environment is read a single time and later changes to it go unnoticed.
  static const bool sandboxed = [] {
    const char* container = std::getenv("APP_SANDBOX_CONTAINER_ID");
    return container && *container;
  }();
  return sandboxed;
}

std::optional<std::string> trimmedNonEmpty(std::string_view text) {
  // Most texts have nothing to trim: a visible ASCII character at each end
  // is neither white space nor a line break, nor part of a longer character.
  auto visible = [](char c) { return c > ' ' && c < 0x7f; };
  // A one-character text passes with the same byte as front and back. A text that begins or ends
  // with a non-ASCII character takes the slower way, because Unicode has white space of its own.
  if (!text.empty() && visible(text.front()) && visible(text.back())) return std::string(text);
  const CharacterSet& blanks = CharacterSet::whitespacesAndNewlines();
  std::string trimmed = basalt::trimmingLeading(basalt::trimmingTrailing(text, blanks), blanks);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool isUTF8(std::string_view text) {
  while (!text.empty()) {
    // GLib's check refuses a NUL, so the text is validated in the runs between them: "a", NUL, "b"
    // is checked as "a" and then "b". A NUL is a whole character in UTF-8, so cutting there splits
    // no other. A text that ends in one leaves nothing over and counts as valid.
    std::size_t nul = text.find('\0');
    std::string_view run = text.substr(0, nul);
    if (!g_utf8_validate_len(run.data(), static_cast<gssize>(run.size()), nullptr)) return false;
    if (nul == std::string_view::npos) break;
    text.remove_prefix(nul + 1);
  }
  return true;
}

std::optional<URL> urlOfTrimmedText(std::string_view text) {
  auto trimmed = trimmedNonEmpty(text);
  if (!trimmed) return std::nullopt;
  return URL::withString(*trimmed);
}

std::optional<std::string> trimmedNonEmptyString(const std::string& key, const foundation::AnyDictionary& dictionary) {
  auto it = dictionary.find(key);
  if (it == dictionary.end()) return std::nullopt;
  const std::string* text = it->second.asString();
  if (!text) return std::nullopt;
  return trimmedNonEmpty(*text);
}

std::string capitalizedIfLowercase(std::string_view text) {
  // The case functions below need valid UTF-8. This check also fails on a NUL inside the text, so
  // such a text comes back unchanged.
  if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
  gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  bool isLower = text == lower;
  g_free(lower);
  if (!isLower) return std::string(text);
  // The first character: its first scalar and the combining marks after it.
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* next = g_utf8_next_char(begin);
  while (next < end && g_unichar_ismark(g_utf8_get_char(next))) next = g_utf8_next_char(next);
  // Only the bytes from `begin` to `next` are converted and the rest is appended as it was. The
  // result is built anew because upper case can differ in length: "ßeta" gives "SSeta".
  gchar* upper = g_utf8_strup(begin, next - begin);
  std::string result = upper;
  g_free(upper);
  result.append(next, end);
  return result;
}

}  // namespace wendaro

namespace foundation {

// XDG_CACHE_HOME counts only when it is an absolute path; otherwise ".cache" in HOME is used, and
// "/tmp" itself when HOME is unset or empty. With HOME as "/home/me" and no sandbox the result is
// "/home/me/.cache" followed by the application's name. In a sandbox the name is not added. The
// folder is not created here.
URL FileManager::cachesFolderURL() const {
  std::string caches;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/') {
    caches = xdg;
  } else if (home && *home) {
    caches = (std::filesystem::path(home) / ".cache").string();
  } else {
    return URL::fileURLWithPath("/tmp", true);
  }
  URL folder = URL::fileURLWithPath(caches, true);
  if (wendaro::isSandboxed()) return folder;
  return folder.appendingPathComponent(Bundle::ApplicationInfo::main().appName);
}

std::vector<URL> FileManager::packageFolders(const URL& folder, bool recursive) const {
  return wendaro::scanFolder(folder, recursive);
}

std::optional<AnyValue> URL::loadPropertyList() const { return loadPropertyList(FileManager::documentReadLimit); }

std::optional<AnyValue> URL::loadPropertyList(std::size_t limit) const {
  // Held for the call, so that both the read and the parse log to the same logger even if the
  // global one is replaced in between.
  auto log = basalt::globalLogger();
  auto bytes = wendaro::loadFile(*this, limit, *log);
  if (!bytes) return std::nullopt;
  return wendaro::parsePropertyList(*bytes, *this, *log);
}

std::optional<AnyValue> URL::loadJSON() const { return loadJSON(FileManager::documentReadLimit); }

std::optional<AnyValue> URL::loadJSON(std::size_t limit) const {
  auto log = basalt::globalLogger();
  auto bytes = wendaro::loadFile(*this, limit, *log);
  if (!bytes) return std::nullopt;
  return wendaro::parseJSON(*bytes, *this);
}

}  // namespace foundation
