#pragma once
// Credentials for an authentication challenge: a user and a password, kept
// for the session or not at all. Descriptions and log lines never show the
// password.

#include <memory>
#include <string>

#include "Platform/Foundation/URL.h"

namespace foundation {

class URLCredential {
 public:
  enum class Persistence { none = 0, forSession = 1, permanent = 2, synchronizable = 3 };

  URLCredential(std::string user, std::string password, Persistence persistence)
      : user_(std::move(user)), password_(std::move(password)), persistence_(persistence) {}
  static std::shared_ptr<URLCredential> withUser(std::string user, std::string password, Persistence persistence) {
    return std::make_shared<URLCredential>(std::move(user), std::move(password), persistence);
  }

  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  bool hasPassword() const { return !password_.empty(); }
  Persistence persistence() const { return persistence_; }

  // "<URLCredential: user: alice, persistence: forSession>"
  std::string description() const;

 private:
  std::string user_;
  std::string password_;
  Persistence persistence_;
};

// The URL's absolute text with the password of its user information (if
// any) replaced by "<redacted>": the form in which URLs go into log lines.
std::string redactingPassword(const URL& url);

}  // namespace foundation
