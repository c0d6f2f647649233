#pragma once
// The file operations the program needs of the platform's file manager, over
// POSIX. Paths are file-system paths; failures throw FileManagerError with
// the errno value and its text.

#include <string>

#include "Platform/Foundation/Error.h"

namespace foundation {

class FileManagerError : public ErrorType {
 public:
  enum class Case { couldNotCreateDirectory, couldNotRemoveItem };

  FileManagerError(Case kind, std::string path, int code);

  Case kind() const { return kind_; }
  const std::string& path() const { return path_; }
  // The errno value and its text (strerror).
  int code() const { return code_; }
  const std::string& message() const { return message_; }
  // "couldNotRemoveItem(path: \"/a/b\", errno: 2, message: \"No such file or directory\")"
  std::string description() const override;

 private:
  Case kind_;
  std::string path_;
  int code_;
  std::string message_;
};

class FileManager {
 public:
  // The process-wide manager; it holds no state.
  static FileManager& default_();

  // Whether an item exists at the path; a symbolic link counts when its
  // target exists.
  bool fileExistsAtPath(const std::string& path) const;
  // Creates the folder; with intermediates, also the missing folders above
  // it, and an existing folder is no failure.
  void createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories) const;
  // Removes a file, a link or a folder with everything inside.
  void removeItemAtPath(const std::string& path) const;
};

}  // namespace foundation
