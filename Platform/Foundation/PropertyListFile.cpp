/*
 * Keeps a cached dictionary in step with a property-list file. Reads go through refresh, which
 * compares stamps, parses the file when they differ and hands the result to adopt, the one place
 * that replaces the cache. A change runs the same refresh under the file lock, edits a copy,
 * writes it and adopts it. The mutex keeps threads sharing one object apart and is taken by the
 * public methods, so the private ones expect it to be held; the file lock does the same between
 * processes.
 */
#include "Platform/Foundation/PropertyListFile.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/PropertyListSerialization.h"

namespace foundation {

namespace {

// Holds the advisory lock of a property-list file for its lifetime.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    // The lock sits on a file of its own because each write replaces the property list: a lock on
    // the list itself would stay with the replaced file. Close-on-exec keeps a program started
    // meanwhile from inheriting the descriptor and prolonging the lock.
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      // A signal may interrupt the wait; only other errors give up, and held() then tells the
      // caller.
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

PropertyListFile::PropertyListFile(std::string path) : path_(std::move(path)) {}

PropertyListFile::Stamp PropertyListFile::currentStamp() const {
  struct stat info {};
  // A failed stat gives the empty stamp, the same one refresh stores for a missing file, so a file
  // that stays missing is not looked for again.
  if (::stat(path_.c_str(), &info) != 0) return Stamp{};
  return Stamp{true,
               info.st_dev,
               info.st_ino,
               info.st_size,
               info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
               info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec};
}

PropertyListFile::ReadResult PropertyListFile::readFile(AnyDictionary& contents, std::string& problem) const {
  Data bytes;
  try {
    // A settings file too large or of the wrong kind is unreadable, and so
    // never overwritten.
    bytes = FileManager::default_().contentsAtPath(path_, FileManager::documentReadLimit);
  } catch (const FileManagerError& error) {
    problem = error.message();
    // Only a missing file may count as an empty dictionary; with any other error update must stop
    // before it writes.
    return error.code() == ENOENT ? ReadResult::missing : ReadResult::unreadable;
  }
  ReadResult result = ReadResult::ok;
  try {
    AnyValue value = PropertyListSerialization::propertyList(bytes);
    if (const auto* dictionary = value.asDictionary()) {
      contents = *dictionary;
    } else {
      problem = "no dictionary at the top";
      result = ReadResult::corrupt;
    }
  } catch (const PropertyListSerializationError& parseError) {
    problem = parseError.description();
    result = ReadResult::corrupt;
  }
  return result;
}

void PropertyListFile::adopt(AnyDictionary contents, const Stamp& stamp, std::set<std::string>* changedKeys) {
  // The first load has nothing to compare with and reports no keys. Later, going from {a, b} to
  // {a, c} with a unchanged, the first loop reports c and the second b.
  if (changedKeys && loaded_) {
    for (const auto& [key, value] : contents) {
      auto old = cache_.find(key);
      if (old == cache_.end() || !(old->second == value)) changedKeys->insert(key);
    }
    for (const auto& [key, value] : cache_) {
      if (!contents.count(key)) changedKeys->insert(key);
    }
  }
  cache_ = std::move(contents);
  stamp_ = stamp;
  loaded_ = true;
}

// Called only with the file lock held. Earlier set-aside files are kept by trying ".corrupt", then
// ".corrupt-1", ".corrupt-2" and so on.
void PropertyListFile::moveAside() {
  std::string target = path_ + ".corrupt";
  for (int n = 1; g_file_test(target.c_str(), G_FILE_TEST_EXISTS) && n < 1000; ++n) {
    target = path_ + ".corrupt-" + std::to_string(n);
  }
  if (g_rename(path_.c_str(), target.c_str()) == 0) {
    NSLog("PropertyListFile: moved unreadable " + path_ + " aside to " + target);
  } else {
    NSLog("PropertyListFile: could not move unreadable " + path_ + " aside: " + std::strerror(errno));
  }
}

bool PropertyListFile::refresh(std::set<std::string>* changedKeys, bool locked) {
  // Taken before the read: if the file is replaced in between, the stored stamp is the older one
  // and the next call reads again. Taken afterwards, old contents could be paired with the new
  // stamp and pass as current.
  Stamp stamp = currentStamp();
  if (loaded_ && stamp == stamp_) return true;
  AnyDictionary contents;
  std::string problem;
  ReadResult result = readFile(contents, problem);
  if (result == ReadResult::corrupt && !locked) {
    // Another process may be replacing the file right now: look again under
    // the lock before moving anything aside.
    FileLock lock(path_);
    if (!lock.held()) {
      NSLog("PropertyListFile: could not lock " + path_);
      return false;
    }
    // The second pass takes a new stamp and reads again. It must not lock once more, since flock
    // on a second descriptor would wait for the first even within one process; update passes true
    // for the same reason.
    return refresh(changedKeys, true);
  }
  switch (result) {
    case ReadResult::ok:
      adopt(std::move(contents), stamp, changedKeys);
      origin_ = Origin::file;
      return true;
    case ReadResult::missing:
      adopt({}, Stamp{}, changedKeys);
      origin_ = Origin::none;
      return true;
    case ReadResult::unreadable:
      if (!(stamp == reportedStamp_)) NSLog("PropertyListFile: could not read " + path_ + ": " + problem);
      // The cache and stamp_ stay as they were, so this file is not taken for loaded and a later
      // call tries it again.
      reportedStamp_ = stamp;
      origin_ = Origin::unreadable;
      return false;
    case ReadResult::corrupt:
      NSLog("PropertyListFile: " + path_ + " does not parse: " + problem);
      moveAside();
      // The stamp is taken anew, because moving the file aside changed what is at the path.
      adopt({}, currentStamp(), changedKeys);
      origin_ = Origin::unreadable;
      return true;
  }
  return false;
}

AnyDictionary PropertyListFile::contents(std::set<std::string>* changedKeys) {
  std::lock_guard lock(mutex_);
  refresh(changedKeys, false);
  return cache_;
}

AnyValue PropertyListFile::value(const std::string& key, std::set<std::string>* changedKeys) {
  std::lock_guard lock(mutex_);
  refresh(changedKeys, false);
  auto it = cache_.find(key);
  return it == cache_.end() ? AnyValue() : it->second;
}

bool PropertyListFile::update(const std::function<void(AnyDictionary&)>& change, std::set<std::string>* changedKeys) {
  std::lock_guard lock(mutex_);
  std::string folder = std::filesystem::path(path_).parent_path().string();
  // The lock file lies in the same folder, so the folder must exist before the lock can be taken.
  if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    NSLog("PropertyListFile: could not create " + folder + ": " + std::strerror(errno));
    return false;
  }
  FileLock fileLock(path_);
  if (!fileLock.held()) {
    NSLog("PropertyListFile: could not lock " + path_);
    return false;
  }
  if (!refresh(changedKeys, true)) return false;
  // Working on a copy leaves the cache as it was when serializing or writing fails.
  AnyDictionary next = cache_;
  // Runs with the mutex and the file lock held, so it must not call back into this object: the
  // mutex is not recursive.
  change(next);
  Data data;
  try {
    data = PropertyListSerialization::data(AnyValue(next), PropertyListSerialization::PropertyListFormat::xml);
  } catch (const PropertyListSerializationError& error) {
    NSLog("PropertyListFile: could not write " + path_ + ": " + error.description());
    return false;
  }
  GError* error = nullptr;
  if (!g_file_set_contents_full(path_.c_str(), reinterpret_cast<const gchar*>(data.data()),
                                static_cast<gssize>(data.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    NSLog("PropertyListFile: could not write " + path_ + ": " + (error ? error->message : "unknown error"));
    g_clear_error(&error);
    return false;
  }
  // No keys are reported for the caller's own change; those of other processes were gathered by
  // refresh above. The new stamp spares the next call from reading back what was just written.
  adopt(std::move(next), currentStamp(), nullptr);
  // What this process wrote over a file it could not read does not make
  // that file's contents known.
  if (origin_ == Origin::none) origin_ = Origin::file;
  return true;
}

PropertyListFile::Origin PropertyListFile::origin() {
  std::lock_guard lock(mutex_);
  refresh(nullptr, false);
  return origin_;
}

}  // namespace foundation
