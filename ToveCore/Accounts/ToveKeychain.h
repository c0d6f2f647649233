#pragma once
// Account passwords as generic-password keychain items. Each operation comes
// in a synchronous, throwing form and in an asynchronous form that runs the
// synchronous one on the private serial queue `Q`, in submission order, and
// hands the outcome to its callback: on the call's queue, else on `cbQ`,
// else directly on `Q` before the next queued operation starts.
//
// Passwords go to the keychain and nowhere else: no log line, no error
// description and no other store ever carries one.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/console/ModuleLogger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Security/SecItem.h"

namespace tove {

class ToveKeychain : public std::enable_shared_from_this<ToveKeychain> {
 public:
  class KeychainError : public foundation::ErrorType {
   public:
    enum class Case {
      other,
      notFound,
      unexpectedResult,
      unexpectedResultData,
      invalidPasswordString,
      failedToDeleteForUpdate,
      notImplemented,
    };

    // A status of the platform call that has no case of its own.
    static KeychainError other(security::OSStatus status);
    // An error of another kind, caught by an asynchronous form.
    static KeychainError other(foundation::Error error);
    static KeychainError notFound() { return KeychainError(Case::notFound); }
    static KeychainError unexpectedResult() { return KeychainError(Case::unexpectedResult); }
    static KeychainError unexpectedResultData() { return KeychainError(Case::unexpectedResultData); }
    static KeychainError invalidPasswordString() { return KeychainError(Case::invalidPasswordString); }
    static KeychainError failedToDeleteForUpdate() { return KeychainError(Case::failedToDeleteForUpdate); }
    static KeychainError notImplemented() { return KeychainError(Case::notImplemented); }

    Case kind() const { return kind_; }
    const std::optional<security::OSStatus>& status() const { return status_; }
    const std::optional<foundation::Error>& error() const { return error_; }
    // "notFound", "other(status: -25300)", "other(error: …)".
    std::string description() const override;

   private:
    explicit KeychainError(Case kind) : kind_(kind) {}
    Case kind_;
    std::optional<security::OSStatus> status_;
    std::optional<foundation::Error> error_;
  };

  // The item's accessibility (kSecAttrAccessible).
  struct Accessibility {
    enum class Case { always, whenUnlocked, afterFirstUnlock, whenPasscodeSetThisDeviceOnly };
    Case kind;
    bool thisDeviceOnly = false;  // not used by whenPasscodeSetThisDeviceOnly

    static Accessibility always(bool thisDeviceOnly) { return {Case::always, thisDeviceOnly}; }
    static Accessibility whenUnlocked(bool thisDeviceOnly) { return {Case::whenUnlocked, thisDeviceOnly}; }
    static Accessibility afterFirstUnlock(bool thisDeviceOnly) { return {Case::afterFirstUnlock, thisDeviceOnly}; }
    static Accessibility whenPasscodeSetThisDeviceOnly() { return {Case::whenPasscodeSetThisDeviceOnly}; }
    // The platform constant of the case.
    std::string attributeValue() const;
  };

  // What setPassword stores.
  struct PasswordItem {
    std::string password;
    std::string account;
    std::string service;
    std::optional<std::string> label = std::nullopt;  // else the service
    std::optional<bool> synchronizable = std::nullopt;
    std::optional<Accessibility> accessibility = std::nullopt;  // else always
  };

  using Queue = std::shared_ptr<dispatch::DispatchQueue>;
  using ErrorCallback = std::function<void(const std::optional<KeychainError>& error)>;
  using PasswordCallback =
      std::function<void(const std::optional<KeychainError>& error, const std::optional<std::string>& password)>;
  using AccountsCallback = std::function<void(const std::optional<KeychainError>& error,
                                              const std::optional<std::vector<std::string>>& accounts)>;

  // Items of an instance with a group carry the access group "team
  // identifier prefix + group".
  static std::shared_ptr<ToveKeychain> make(std::optional<std::string> group = std::nullopt, Queue cbQ = nullptr);
  ToveKeychain(std::optional<std::string> group, Queue cbQ);

  const Queue Q;
  const std::shared_ptr<basalt::ModuleLogger> log;
  const std::optional<std::string> group;
  const Queue cbQ;

  foundation::AnyDictionary makeQuery(const std::string& service) const;
  foundation::AnyDictionary makeAccountQuery(const std::string& account, const std::string& service) const;
  foundation::AnyDictionary fetchItem(const std::string& account, const std::string& service,
                                      std::optional<bool> synchronizable) const;
  foundation::AnyDictionary fetchAllItems(const std::string& service) const;

  // Synchronous forms; they throw KeychainError.
  std::vector<std::string> listAccounts(const std::string& service) const;
  std::string getPassword(const std::string& account, const std::string& service,
                          std::optional<bool> synchronizable) const;
  // An existing item is replaced in one step: its secret first, then its
  // label and attributes; when that fails the old item stays as it was.
  void setPassword(const PasswordItem& item) const;
  void deletePassword(const std::string& account, const std::string& service, std::optional<bool> synchronizable) const;

  // Asynchronous forms.
  void listAccounts(std::string service, Queue queue, AccountsCallback callback);
  void getPassword(std::string account, std::string service, std::optional<bool> synchronizable, Queue queue,
                   PasswordCallback callback);
  void setPassword(PasswordItem item, Queue queue, ErrorCallback callback);
  void deletePassword(std::string account, std::string service, std::optional<bool> synchronizable, Queue queue,
                      ErrorCallback callback);

 private:
  std::string accessGroup() const;
  foundation::AnyDictionary copyItem(const foundation::AnyDictionary& query) const;
  [[noreturn]] void failedToStore(const PasswordItem& item, security::OSStatus status) const;
  // Runs `work` on Q and hands its error to `deliver` on the callback queue.
  void submit(const Queue& queue, std::function<void()> work,
              std::function<void(const std::optional<KeychainError>&)> deliver);
};

}  // namespace tove
