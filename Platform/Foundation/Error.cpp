#include "Platform/Foundation/Error.h"

namespace foundation {

const char* ErrorType::what() const noexcept {
  // The text lives until the next call on this thread.
  thread_local std::string text;
  try {
    text = description();
  } catch (...) {
    text = "error";
  }
  return text.c_str();
}

std::string Error::description() const {
  if (!ptr_) return "nil";
  try {
    std::rethrow_exception(ptr_);
  } catch (const ErrorType& e) {
    return e.description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace foundation
