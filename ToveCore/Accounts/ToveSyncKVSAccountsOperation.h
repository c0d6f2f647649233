#pragma once
// One pass that makes the cloud copy of the account groups and its cache in
// the shared defaults agree, entry by entry. An entry on one side only is
// copied to the other; differing entries are decided by their stamps: a
// deletion (an entry with "TS") wins over a live entry unless that entry was
// edited after the deletion ("LM" later than "TS"); otherwise the later "LM"
// wins, the cache on equal stamps, the cloud when either stamp is missing.
//
// Each side of a key is written at most once, and only with the entries the
// pass decided, applied onto the group as it stands: an entry that changed
// since the pass read it is left for the next pass, so a write of the
// account store made meanwhile is never undone.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Basalt/Foundation/OvKeyValueStore.h"
#include "Basalt/console/Logger.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Operation.h"

namespace tove {

class ToveSyncKVSAccountsOperation : public foundation::Operation {
 public:
  static std::shared_ptr<ToveSyncKVSAccountsOperation> withKeys(std::set<std::string> keys,
                                                                std::shared_ptr<basalt::OvKeyValueStoreType> defaults,
                                                                std::shared_ptr<basalt::OvKeyValueStoreType> kvs,
                                                                std::shared_ptr<basalt::Logger> log);
  ToveSyncKVSAccountsOperation(std::set<std::string> keys, std::shared_ptr<basalt::OvKeyValueStoreType> defaults,
                               std::shared_ptr<basalt::OvKeyValueStoreType> kvs, std::shared_ptr<basalt::Logger> log);

  // Seconds since 1970 of a stamp: an integer as such; a text of the form
  // "2024-05-01T12:00:00.250Z" or with "+hh:mm"/"-hh:mm" for "Z", its whole
  // seconds (the fraction cut off); anything else none.
  static std::optional<std::int64_t> lastModifiedTime(const foundation::AnyValue& value);

  void main() override;

  const std::shared_ptr<basalt::Logger> log;
  const std::set<std::string> keys;
  const std::shared_ptr<basalt::OvKeyValueStoreType> defaults;
  const std::shared_ptr<basalt::OvKeyValueStoreType> kvs;
  // True after a pass that ran to its end.
  std::atomic<bool> didComplete{false};
};

}  // namespace tove
