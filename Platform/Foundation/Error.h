#pragma once
// Errors. The project's error enumerations derive from ErrorType and are
// thrown as exceptions; `Error` holds any thrown error as a value, so it can
// be stored (an operation's first failure) and passed on.

#include <exception>
#include <string>
#include <type_traits>
#include <concepts>

namespace foundation {

class ErrorType : public std::exception {
 public:
  // The text logs show for the error, in the style "caseName" or
  // "caseName(payload)".
  virtual std::string description() const = 0;
  const char* what() const noexcept override;
};

class Error {
 public:
  explicit Error(std::exception_ptr ptr) : ptr_(std::move(ptr)) {}
  template <class E>
    requires(!std::same_as<std::decay_t<E>, Error> && std::derived_from<std::decay_t<E>, std::exception>)
  Error(E&& error) : ptr_(std::make_exception_ptr(std::forward<E>(error))) {}

  // The exception being handled; call it inside a catch block.
  static Error current() { return Error(std::current_exception()); }

  [[noreturn]] void raise() const { std::rethrow_exception(ptr_); }

  // The error as the given type, or null when it is another kind. The pointer
  // stays valid while this value (or a copy of it) lives.
  template <class E>
  const E* as() const {
    try {
      std::rethrow_exception(ptr_);
    } catch (const E& e) {
      return &e;
    } catch (...) {
      return nullptr;
    }
  }
  template <class E>
  bool is() const {
    return as<E>() != nullptr;
  }

  std::string description() const;
  const std::exception_ptr& exceptionPtr() const { return ptr_; }

  // Identity: copies of one thrown error are equal.
  friend bool operator==(const Error& a, const Error& b) { return a.ptr_ == b.ptr_; }

 private:
  std::exception_ptr ptr_;
};

}  // namespace foundation
