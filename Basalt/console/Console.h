#pragma once
// Console loggers: levelled lines to byte streams.

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "Basalt/console/Logger.h"
#include "Basalt/console/Streams.h"

namespace basalt {

class ConsoleBase : public Logger {
 public:
  explicit ConsoleBase(LogLevel logLevel) : logLevel_(logLevel.value()) {}

  LogLevel logLevel() const override { return static_cast<LogLevel::Value>(logLevel_.load(std::memory_order_relaxed)); }
  void setLogLevel(LogLevel level) { logLevel_.store(level.value(), std::memory_order_relaxed); }
  // The base emits nothing.
  void primaryLog(LogLevel, LogMessage, std::span<const LogValue>) override {}
  // "<ConsoleLog: log error>": the level, then the error-stream level when it differs.
  std::string description() const override;

  // Lines at this level or more severe go to the error stream (Console2).
  const LogLevel stderrLogLevel = LogLevel::error;

 protected:
  // Writes one line as separate chunks: prefix, message, then " " and each
  // value's text, then "\n", and flushes a stream that buffers: a file or
  // a pipe gets each line whole as it happens, so a program that is killed
  // leaves its last lines behind. Throws what the stream throws.
  template <class S>
  static void writeLine(S& stream, LogLevel level, const std::string& message, std::span<const LogValue> values);
  // Reports a failed line write on standard output; the logger stays usable.
  static void reportWriteFailure(const std::exception_ptr& error);

 private:
  std::atomic<std::int8_t> logLevel_;
};

namespace detail {
inline ByteView bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
template <class S>
auto lockLineIfSupported(S& stream) {
  if constexpr (requires { stream.lockLine(); }) {
    return stream.lockLine();
  } else {
    return 0;
  }
}
template <class S>
void flushIfSupported(S& stream) {
  if constexpr (requires { stream.flush(); }) stream.flush();
}
}  // namespace detail

template <class S>
void ConsoleBase::writeLine(S& stream, LogLevel level, const std::string& message, std::span<const LogValue> values) {
  static constexpr std::uint8_t separator[] = {' '};
  static constexpr std::uint8_t newline[] = {'\n'};
  GWritableStreamType<ByteView>& out = stream;
  [[maybe_unused]] auto lineLock = detail::lockLineIfSupported(stream);
  if (auto prefix = level.linePrefixBytes(); !prefix.empty()) out.write(prefix);
  out.write(detail::bytesOf(message));
  for (const LogValue& value : values) {
    out.write(ByteView(separator));
    std::string text = value.lineText();
    out.write(detail::bytesOf(text));
  }
  out.write(ByteView(newline));
  detail::flushIfSupported(stream);
}

// Writes every line to one stream.
template <class S>
class Console : public ConsoleBase {
 public:
  Console(std::shared_ptr<S> stdout, LogLevel logLevel) : ConsoleBase(logLevel), stdout(std::move(stdout)) {}

  void primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) override {
    if (logLevel() < level) return;
    std::string text = message();
    try {
      writeLine(*stdout, level, text, values);
    } catch (...) {
      reportWriteFailure(std::current_exception());
    }
  }

  const std::shared_ptr<S> stdout;
};

// Writes lines at `stderrLogLevel` or more severe to `stderr`, others to `stdout`.
template <class Out, class Err = Out>
class Console2 : public ConsoleBase {
 public:
  Console2(std::shared_ptr<Out> stdout, std::shared_ptr<Err> stderr, LogLevel logLevel)
      : ConsoleBase(logLevel), stdout(std::move(stdout)), stderr(std::move(stderr)) {}

  void primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) override {
    if (logLevel() < level) return;
    std::string text = message();
    try {
      if (stderrLogLevel < level) {
        writeLine(*stdout, level, text, values);
      } else {
        writeLine(*stderr, level, text, values);
      }
    } catch (...) {
      reportWriteFailure(std::current_exception());
    }
  }

  const std::shared_ptr<Out> stdout;
  const std::shared_ptr<Err> stderr;
};

}  // namespace basalt
