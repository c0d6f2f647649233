#pragma once
// A dictionary kept in one XML property-list file that several processes
// share (the user defaults domains and the cloud key-value store).
//
// Reads look at the file's stamp and re-read it when another process has
// replaced it. A change takes an advisory lock (flock on "<file>.lock"),
// re-reads the file, applies the change and replaces the file atomically, so
// two processes never drop each other's keys. A file that does not parse is
// logged and moved aside (".corrupt") before anything is written; a file
// that cannot be read is never overwritten. Whether the contents came from
// a file that was read, from no file, or from one that could not be read
// is told apart: an empty dictionary alone cannot say.

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>

#include "Platform/Foundation/AnyValue.h"

namespace foundation {

class PropertyListFile {
 public:
  explicit PropertyListFile(std::string path);

  const std::string& path() const { return path_; }

  // The current contents. `changedKeys`, when given, receives the keys whose
  // values differ from the contents seen before (changes by other processes).
  AnyDictionary contents(std::set<std::string>* changedKeys = nullptr);
  AnyValue value(const std::string& key, std::set<std::string>* changedKeys = nullptr);

  // Applies `change` to the current contents and writes them. False (and
  // logged) when the file could not be read or written; nothing changed then.
  bool update(const std::function<void(AnyDictionary&)>& change, std::set<std::string>* changedKeys = nullptr);

  // Where the current contents came from: a file that was read, no file,
  // or a file that could not be read (no regular file, no permission, or
  // one that did not parse and was moved aside). After the last, what the
  // file held is not known: the contents are empty, or hold only what this
  // process wrote since, until another process writes a file that reads.
  enum class Origin { file, none, unreadable };
  Origin origin();

 private:
  struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;
    long long changed = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  enum class ReadResult { ok, missing, unreadable, corrupt };

  Stamp currentStamp() const;
  ReadResult readFile(AnyDictionary& contents, std::string& problem) const;
  // Re-reads the file when its stamp changed. With `locked` the caller holds
  // the file lock, and a corrupt file is moved aside at once.
  bool refresh(std::set<std::string>* changedKeys, bool locked);
  void moveAside();
  void adopt(AnyDictionary contents, const Stamp& stamp, std::set<std::string>* changedKeys);

  std::string path_;
  std::mutex mutex_;
  AnyDictionary cache_;
  Stamp stamp_;
  Stamp reportedStamp_;  // of the last unreadable file logged, against repeats
  bool loaded_ = false;
  Origin origin_ = Origin::none;
};

}  // namespace foundation
