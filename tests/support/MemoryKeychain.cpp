/*
 * Holds keychain items in a vector and, once installed as the process's backend, answers searches
 * and writes on them with status codes. Calls on an instance take its one mutex, then ask a
 * private check whether to refuse before they touch the items. Writes use a stricter check that
 * also counts them and spends the one-time failure. Searches compare attributes, while update and
 * remove go by item id.
 */
#include "tests/support/MemoryKeychain.h"

#include <algorithm>

namespace wendaro::testing {

using namespace security;

std::shared_ptr<MemoryKeychain> MemoryKeychain::install() {
  auto keychain = std::make_shared<MemoryKeychain>();
  setKeychainBackend(keychain);
  return keychain;
}

void MemoryKeychain::uninstall() { setKeychainBackend(nullptr); }

void MemoryKeychain::setUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

void MemoryKeychain::setLocked(bool locked) {
  std::lock_guard lock(mutex_);
  locked_ = locked;
}

void MemoryKeychain::failNextWrite(OSStatus status) {
  std::lock_guard lock(mutex_);
  failNext_ = status;
}

std::vector<KeychainItem> MemoryKeychain::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

int MemoryKeychain::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

// The caller must already hold the mutex, which is not recursive. Unavailable wins when both flags
// are set.
std::optional<OSStatus> MemoryKeychain::refusal() const {
  if (unavailable_) return errSecNotAvailable;
  if (locked_) return errSecInteractionNotAllowed;
  return std::nullopt;
}

// A refused call is not counted and leaves the armed failure in place for the first write after
// the refusal ends. A write that spends the failure is counted, and so is one that then finds no
// item.
std::optional<OSStatus> MemoryKeychain::writeRefusal() {
  if (auto status = refusal()) return status;
  ++writes_;
  return std::exchange(failNext_, std::nullopt);
}

OSStatus MemoryKeychain::search(const KeychainAttributes& match, bool withSecrets, std::vector<KeychainItem>& found) {
  std::lock_guard lock(mutex_);
  found.clear();
  if (auto status = refusal()) return *status;
  for (const auto& item : items_) {
    // An empty match accepts every item, and extra attributes on an item do not matter.
    bool matches = std::all_of(match.begin(), match.end(), [&](const auto& wanted) {
      auto it = item.attributes.find(wanted.first);
      return it != item.attributes.end() && it->second == wanted.second;
    });
    if (!matches) continue;
    found.push_back(item);
    // Drops the secret from the copy only; the stored item keeps it.
    if (!withSecrets) found.back().secret.reset();
  }
  return errSecSuccess;
}

OSStatus MemoryKeychain::create(const KeychainAttributes& attributes, const std::string& label,
                                const foundation::Data& secret) {
  std::lock_guard lock(mutex_);
  if (auto status = writeRefusal()) return *status;
  // Equal attributes still make a separate item. Ids run item1, item2 and are not reused after a
  // removal.
  items_.push_back({.id = "item" + std::to_string(nextID_++), .attributes = attributes, .label = label, .secret = secret});
  return errSecSuccess;
}

OSStatus MemoryKeychain::update(const KeychainItem& found, const std::optional<foundation::Data>& secret,
                                const std::optional<std::string>& label,
                                const std::optional<KeychainAttributes>& attributes) {
  std::lock_guard lock(mutex_);
  if (auto status = writeRefusal()) return *status;
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item.id == found.id; });
  if (it == items_.end()) return errSecItemNotFound;
  if (secret) it->secret = *secret;
  if (label) it->label = *label;
  // Replaces the whole set, so attributes missing from the new one are gone.
  if (attributes) it->attributes = *attributes;
  return errSecSuccess;
}

OSStatus MemoryKeychain::remove(const KeychainItem& found) {
  std::lock_guard lock(mutex_);
  if (auto status = writeRefusal()) return *status;
  auto erased = std::erase_if(items_, [&](const auto& item) { return item.id == found.id; });
  return erased ? errSecSuccess : errSecItemNotFound;
}

}  // namespace wendaro::testing
