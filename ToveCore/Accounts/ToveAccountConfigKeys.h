#pragma once
// Keys of the account store's stored state.

namespace tove::ToveAccountConfigKeys {

// Turns a local group key into the key of its cloud mirror.
inline constexpr const char* cloudKeyPrefix = "kvs_";
// The application's list of deactivated accounts (UUID texts).
inline constexpr const char* inactiveGUIDs = "org.orvane.tove1.inactiveGUIDs";
// In a configuration: the last create, add or update, whole seconds since 1970.
inline constexpr const char* lastModified = "LM";
// In a configuration: the deletion time; the entry is a tombstone.
inline constexpr const char* tombstone = "TS";

}  // namespace tove::ToveAccountConfigKeys
