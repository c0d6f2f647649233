#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "Basalt/console/Streams.h"
#include "Platform/Foundation/Error.h"

namespace basalt {

// A byte stream over a standard I/O FILE handle. The standard streams are
// never closed by it; another handle is closed by `close` (not on release).
class FileOutputStream : public WritableByteStreamType, public GWritableStreamType<ByteView> {
 public:
  class Error : public foundation::ErrorType {
   public:
    enum Code { WriteFailed, Closed };
    explicit Error(Code code) : code(code) {}
    std::string description() const override { return code == WriteFailed ? "WriteFailed" : "Closed"; }
    friend bool operator==(const Error& a, const Error& b) { return a.code == b.code; }
    Code code;
  };

  explicit FileOutputStream(std::FILE* handle) : handle_(handle) {}
  static std::shared_ptr<FileOutputStream> withHandle(std::FILE* handle) {
    return std::make_shared<FileOutputStream>(handle);
  }

  std::FILE* handle() const { return handle_.load(); }
  void setHandle(std::FILE* handle) { handle_.store(handle); }
  // False for standard input, output and error; true otherwise (also without a handle).
  bool ownsHandle() const;

  void close() override;
  void flush();
  // Empty chunks are skipped; a list with no bytes at all writes nothing and
  // calls `done` at once. Throws Closed without a handle and WriteFailed when
  // a chunk is not written completely (after calling `done`).
  void write(std::span<const ByteView> chunks, const WriteCompletion& done) override;
  using GWritableStreamType<ByteView>::write;
  using WritableByteStreamType::write;

  // Keeps lines of several threads whole: the console holds the FILE lock
  // over all chunks of one line.
  class LineLock {
   public:
    explicit LineLock(std::FILE* handle);
    ~LineLock();
    LineLock(const LineLock&) = delete;
    LineLock& operator=(const LineLock&) = delete;

   private:
    std::FILE* handle_;
  };
  [[nodiscard]] LineLock lockLine() const { return LineLock(handle()); }

 private:
  std::atomic<std::FILE*> handle_;
};

}  // namespace basalt
