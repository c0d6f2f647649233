#pragma once
// The logging interface. Every convenience funnels into `primaryLog`, which
// receives the message as a callable (run only when the line passes the
// level test) and the values as references described only then.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "Basalt/console/LogLevel.h"
#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/FunctionRef.h"

namespace basalt {

using LogMessage = foundation::FunctionRef<std::string()>;

// One value of a log line: a reference to the caller's value, described on
// demand. Absent values (an empty optional, a null pointer, nullptr) are
// written as "<nil>". Only valid during the call it is passed to.
class LogValue {
 public:
  LogValue(std::nullptr_t) {}
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, LogValue>)
  LogValue(const T& value) {
    // A character array is a literal of the program: its line breaks are
    // the program's own layout of the line.
    literal_ = std::is_array_v<T>;
    if constexpr (foundation::IsOptional<T>::value) {
      if (value) bind(*value);
    } else if constexpr (foundation::IsSmartPointer<T>::value || (std::is_pointer_v<T> && !foundation::TextLike<T>)) {
      if (value) bind(*value);
    } else {
      bind(value);
    }
  }

  static LogValue absent() { return LogValue(nullptr); }
  bool isAbsent() const { return object_ == nullptr; }
  // The value's textual description (a text its own content), "<nil>" when absent.
  std::string text() const { return object_ ? describe_(object_) : std::string("<nil>"); }

  // Whether the value is a literal of the program (a character array).
  bool isLiteral() const { return literal_; }

  // The most of a value that a written log line shows: 4 KiB.
  static constexpr std::size_t lineLimit = 4096;
  // The text as a line shows it: a longer one is cut at `lineLimit` bytes
  // (at a character boundary), followed by "… (N bytes)" with its whole
  // size; a value that is no literal shows its line breaks escaped, so
  // whatever text it carries (a reply, a document, a file name) the line
  // stays one line.
  std::string lineText() const;
  static std::string cutForLine(std::string text);
  // "\n" for each line feed and "\r" for each carriage return.
  static std::string escapingLineBreaks(std::string text);

 private:
  template <class U>
  void bind(const U& value) {
    object_ = std::addressof(value);
    describe_ = [](const void* object) { return foundation::describe(*static_cast<const U*>(object)); };
  }

  const void* object_ = nullptr;
  std::string (*describe_)(const void*) = nullptr;
  bool literal_ = false;
};

class Logger {
 public:
  virtual ~Logger() = default;

  virtual LogLevel logLevel() const = 0;
  virtual void primaryLog(LogLevel level, LogMessage message, std::span<const LogValue> values) = 0;
  virtual std::string description() const;

  // The message is a text or a callable returning one; values of any type
  // with a textual description follow.
  template <class M, class... V>
  void error(M&& message, const V&... values) {
    emit(LogLevel::error, message, values...);
  }
  template <class M, class... V>
  void warn(M&& message, const V&... values) {
    emit(LogLevel::warn, message, values...);
  }
  template <class M, class... V>
  void log(M&& message, const V&... values) {
    emit(LogLevel::log, message, values...);
  }
  template <class M, class... V>
  void info(M&& message, const V&... values) {
    emit(LogLevel::info, message, values...);
  }
  template <class M, class... V>
  void trace(M&& message, const V&... values) {
    emit(LogLevel::trace, message, values...);
  }
  // At level `log`, the value's description as the message ("<nil>" when absent).
  void logValue(LogValue value);

  // A message that is no literal (a character array) shows its line breaks
  // escaped, as values do.
  template <class M, class... V>
  void emit(LogLevel level, M& message, const V&... values) {
    std::array<LogValue, sizeof...(V)> list{LogValue(values)...};
    if constexpr (std::is_array_v<std::remove_reference_t<M>>) {
      auto text = [&message] { return std::string(std::string_view(message)); };
      primaryLog(level, text, list);
    } else if constexpr (foundation::TextLike<M>) {
      auto text = [&message] { return LogValue::escapingLineBreaks(std::string(std::string_view(message))); };
      primaryLog(level, text, list);
    } else {
      auto text = [&message] { return LogValue::escapingLineBreaks(std::string(message())); };
      primaryLog(level, text, list);
    }
  }
};

// The process-wide logger, made on first use: a Console2 over standard output
// and standard error at `defaultLogLevel`. It can be replaced.
std::shared_ptr<Logger> globalLogger();
void setGlobalLogger(std::shared_ptr<Logger> logger);

// "LOGLEVEL", lower-cased and parsed by LogLevel::fromString; read once.
LogLevel defaultLogLevel();

// Logging through the current global logger.
namespace console {
template <class M, class... V>
void error(M&& message, const V&... values) {
  globalLogger()->emit(LogLevel::error, message, values...);
}
template <class M, class... V>
void warn(M&& message, const V&... values) {
  globalLogger()->emit(LogLevel::warn, message, values...);
}
template <class M, class... V>
void log(M&& message, const V&... values) {
  globalLogger()->emit(LogLevel::log, message, values...);
}
template <class M, class... V>
void info(M&& message, const V&... values) {
  globalLogger()->emit(LogLevel::info, message, values...);
}
template <class M, class... V>
void trace(M&& message, const V&... values) {
  globalLogger()->emit(LogLevel::trace, message, values...);
}
void dump(LogValue value);
}  // namespace console

}  // namespace basalt
