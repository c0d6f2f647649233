#pragma once
// The store behind the item calls of SecItem.h: the Secret Service unless a
// test installs another. A backend only finds, creates, changes and removes
// items; the matching rules and statuses of the item calls are made once,
// above it.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Data.h"
#include "Platform/Security/SecItem.h"

namespace security {

// Attribute names: "service", "account", "accessGroup", "accessible" and
// "synchronizable" (only ever "true", and only on items that have it).
using KeychainAttributes = std::map<std::string, std::string>;

struct KeychainItem {
  std::string id{};  // the backend's name of the item
  std::shared_ptr<void> handle{};  // the backend's object of the item, if it keeps one
  KeychainAttributes attributes{};
  std::string label{};
  std::optional<foundation::Data> secret{};  // only when asked for
};

class KeychainBackend {
 public:
  virtual ~KeychainBackend() = default;
  // Every item whose attributes include all of `match` (equal values). The
  // items found are what `update` and `remove` take.
  virtual OSStatus search(const KeychainAttributes& match, bool withSecrets, std::vector<KeychainItem>& found) = 0;
  virtual OSStatus create(const KeychainAttributes& attributes, const std::string& label,
                          const foundation::Data& secret) = 0;
  // Writes what is given: the secret first, then the label, then the
  // attributes (replacing all of them).
  virtual OSStatus update(const KeychainItem& item, const std::optional<foundation::Data>& secret,
                          const std::optional<std::string>& label,
                          const std::optional<KeychainAttributes>& attributes) = 0;
  virtual OSStatus remove(const KeychainItem& item) = 0;
};

// The Secret Service over libsecret: one schema of ours, the default
// collection, never a prompt.
std::shared_ptr<KeychainBackend> secretServiceBackend();

// Internal, for tests: the backend the item calls use; none puts the Secret
// Service back. Never a store of plain files: without a Secret Service the
// calls fail.
std::shared_ptr<KeychainBackend> keychainBackend();
void setKeychainBackend(std::shared_ptr<KeychainBackend> backend);

}  // namespace security
