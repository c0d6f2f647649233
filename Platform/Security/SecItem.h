#pragma once
// Keychain items: generic passwords kept by the Secret Service (libsecret,
// default collection), reached through the platform's four item calls.
//
// Queries and attribute sets are dictionaries with the keys below. Rules the
// callers rely on: every named attribute (service, account, access group)
// must be equal; a query without synchronizable true matches only items
// without it, one with it only items with it; the match limit is one (the
// default) or all; an add whose service, account, access group and
// synchronizable equal an existing item's fails with errSecDuplicateItem.
// The calls are synchronous, safe from any thread and run one at a time.

#include <cstdint>
#include <string>

#include "Platform/Foundation/AnyValue.h"

namespace security {

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecParam = -50;
// No Secret Service could be reached (no session bus, no service on it).
inline constexpr OSStatus errSecNotAvailable = -25291;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
// The default collection is locked; it is left locked, nobody is asked.
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
// Any other failure of the Secret Service (its message goes to NSLog).
inline constexpr OSStatus errSecInternalComponent = -2070;
inline constexpr OSStatus errSecMissingEntitlement = -34018;

// Keys of queries, attribute sets and results.
inline constexpr const char* kSecClass = "class";
inline constexpr const char* kSecAttrService = "service";
inline constexpr const char* kSecAttrAccount = "account";
inline constexpr const char* kSecAttrAccessGroup = "accessGroup";
inline constexpr const char* kSecAttrAccessible = "accessible";
inline constexpr const char* kSecAttrSynchronizable = "synchronizable";
inline constexpr const char* kSecAttrLabel = "label";
inline constexpr const char* kSecValueData = "v_Data";
inline constexpr const char* kSecReturnData = "r_Data";
inline constexpr const char* kSecReturnAttributes = "r_Attributes";
inline constexpr const char* kSecMatchLimit = "m_Limit";

// Values.
inline constexpr const char* kSecClassGenericPassword = "genp";
inline constexpr const char* kSecMatchLimitOne = "m_LimitOne";
inline constexpr const char* kSecMatchLimitAll = "m_LimitAll";
inline constexpr const char* kSecAttrAccessibleAlways = "kSecAttrAccessibleAlways";
inline constexpr const char* kSecAttrAccessibleAlwaysThisDeviceOnly = "kSecAttrAccessibleAlwaysThisDeviceOnly";
inline constexpr const char* kSecAttrAccessibleWhenUnlocked = "kSecAttrAccessibleWhenUnlocked";
inline constexpr const char* kSecAttrAccessibleWhenUnlockedThisDeviceOnly =
    "kSecAttrAccessibleWhenUnlockedThisDeviceOnly";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlock = "kSecAttrAccessibleAfterFirstUnlock";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly =
    "kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly";
inline constexpr const char* kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly =
    "kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly";
// The true truth value of queries and results; never destroyed, as keychain
// calls may run on other threads while the process exits.
inline const foundation::AnyValue& kCFBooleanTrue = *new foundation::AnyValue(true);

// A result is one dictionary (limit one) or an array of them (limit all)
// with the item's class, service, account, label, accessible, access group
// and synchronizable (true; absent when the item has none), plus the secret
// under kSecValueData when kSecReturnData is true. Without
// kSecReturnAttributes a result is the secret alone (an array of them for
// limit all); with neither the result stays nil.
OSStatus SecItemCopyMatching(const foundation::AnyDictionary& query, foundation::AnyValue* result);
// Needs kSecClass and kSecValueData (Data); the label defaults to the
// service, the accessibility to kSecAttrAccessibleWhenUnlocked. No result is
// ever given.
OSStatus SecItemAdd(const foundation::AnyDictionary& attributes, foundation::AnyValue* result);
// Changes every matching item: the secret first, then the label, then the
// other attributes (synchronizable false removes the attribute).
OSStatus SecItemUpdate(const foundation::AnyDictionary& query, const foundation::AnyDictionary& attributesToUpdate);
// Deletes every matching item.
OSStatus SecItemDelete(const foundation::AnyDictionary& query);

}  // namespace security
