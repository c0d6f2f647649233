#pragma once
// A keychain kept in memory, for tests: installed as the backend of the
// platform's item calls, it answers them with the statuses of the Secret
// Service, and can be made unavailable, locked, or to fail its next write.
// Only tests link it; the program never stores secrets anywhere but the
// Secret Service.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/Security/KeychainBackend.h"

namespace wendaro::testing {

class MemoryKeychain : public security::KeychainBackend {
 public:
  // A fresh keychain, installed as the backend until `uninstall` or the
  // next `install`.
  static std::shared_ptr<MemoryKeychain> install();
  static void uninstall();

  // Every call answers errSecNotAvailable (no Secret Service).
  void setUnavailable(bool unavailable);
  // Every call answers errSecInteractionNotAllowed (collection locked).
  void setLocked(bool locked);
  // The next create, update or remove answers `status` and changes nothing.
  void failNextWrite(security::OSStatus status);

  // Every item with its secret, in the order created.
  std::vector<security::KeychainItem> items() const;
  // Counts of the calls that reached the keychain.
  int writes() const;

  security::OSStatus search(const security::KeychainAttributes& match, bool withSecrets,
                            std::vector<security::KeychainItem>& found) override;
  security::OSStatus create(const security::KeychainAttributes& attributes, const std::string& label,
                            const foundation::Data& secret) override;
  security::OSStatus update(const security::KeychainItem& item, const std::optional<foundation::Data>& secret,
                            const std::optional<std::string>& label,
                            const std::optional<security::KeychainAttributes>& attributes) override;
  security::OSStatus remove(const security::KeychainItem& item) override;

 private:
  std::optional<security::OSStatus> refusal() const;
  std::optional<security::OSStatus> writeRefusal();

  mutable std::mutex mutex_;
  std::vector<security::KeychainItem> items_;
  int nextID_ = 1;
  int writes_ = 0;
  bool unavailable_ = false;
  bool locked_ = false;
  std::optional<security::OSStatus> failNext_;
};

}  // namespace wendaro::testing
