#pragma once
// Keeps open connections their users are done with, so the next request for
// the same file and configuration gets one that is already open. Parked
// connections are grouped by path, mode, options and logger; a group holds
// at most 8, newest last; a connection parked for more than 10 seconds is
// dropped by a collector that runs every 15 seconds on a private serial queue
// while anything is parked. A connection taken from the pool belongs to its
// taker until it is given back once with `release`.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "Basalt/console/Logger.h"
#include "OvLite/OvLite.h"
#include "OvLite/OvLiteRuntimeOptions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchWorkItem.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/URL.h"

namespace ovlite {

class OvLitePool : public std::enable_shared_from_this<OvLitePool> {
 public:
  // Connections made with one ModuleLogger object share a key; with two
  // such objects never; with loggers of any other class, one key per class.
  struct ConfigKey {
    std::string path;
    OvLite::OpenMode mode;
    OvLiteRuntimeOptions options;
    const void* loggerObject;  // the ModuleLogger, else null
    std::type_index loggerClass;

    static ConfigKey make(const std::string& path, OvLite::OpenMode mode, const OvLiteRuntimeOptions& options,
                          const basalt::Logger& logger);
    friend bool operator==(const ConfigKey&, const ConfigKey&) = default;
    std::size_t hash() const;
  };
  struct ConfigKeyHash {
    std::size_t operator()(const ConfigKey& key) const { return key.hash(); }
  };

  struct PoolEntry {
    std::shared_ptr<OvLite> handle;
    foundation::Date releaseDate;
    // "PoolEntry(handle: <OvLite: open '…'>, releaseDate: 2001-01-01 00:00:00 +0000)"
    std::string description() const;
  };

  struct PoolStats {
    std::int64_t reuse = 0;    // connections handed out again
    std::int64_t open = 0;     // connections newly opened
    std::int64_t full = 0;     // closed because their group was full
    std::int64_t fail = 0;     // opens that failed
    std::int64_t collect = 0;  // entries dropped by the collector
    // "PoolStats(reuse: 1, open: 2, full: 0, fail: 0, collect: 1)"
    std::string description() const;
    friend bool operator==(const PoolStats&, const PoolStats&) = default;
  };

  static constexpr std::size_t maxEntriesPerConfig = 8;
  static constexpr double maxAgeOfEntry = 10.0;  // seconds
  static constexpr double collectorInterval = 15.0;  // seconds

  // The process-wide pool, reporting to the module logger "POO".
  static const std::shared_ptr<OvLitePool>& shared();
  explicit OvLitePool(std::shared_ptr<basalt::Logger> logger);
  static std::shared_ptr<OvLitePool> withLogger(std::shared_ptr<basalt::Logger> logger) {
    return std::make_shared<OvLitePool>(std::move(logger));
  }
  // Parked connections are released (and so closed) without a rollback; a
  // collector run still scheduled finds no pool.
  ~OvLitePool();
  OvLitePool(const OvLitePool&) = delete;
  OvLitePool& operator=(const OvLitePool&) = delete;

  const std::shared_ptr<basalt::Logger> log;

  // An open connection: the most recently parked one of the key when it is
  // still fit (open, no transaction in SQLite either, parked), else a new one
  // opened with its runtime options. Throws the open's error.
  std::shared_ptr<OvLite> connection(const std::string& path, OvLite::OpenMode mode, const OvLiteRuntimeOptions& options,
                                     std::shared_ptr<basalt::Logger> logger);
  // The URL's path, logging on the "SQL" logger.
  std::shared_ptr<OvLite> connection(const foundation::URL& url, bool autocreate, bool readOnly,
                                     const OvLiteRuntimeOptions& options = {});
  std::shared_ptr<OvLite> connection(const foundation::URL& url, OvLite::OpenMode mode,
                                     const OvLiteRuntimeOptions& options = {});

  // Takes a connection back. A closed one is ignored; one with an open
  // transaction is rolled back and closed, as is one in exclusive locking
  // mode and one whose group is full; the rest are parked. Giving back a
  // parked connection changes nothing but a warn line.
  void release(const std::shared_ptr<OvLite>& connection);
  // Closes every parked connection (rolling back any transaction) and
  // cancels the armed collector run. Counters stay.
  void drain();

  void cancelCollector();
  void startCollector();

  // The counters, for tests and diagnostics.
  PoolStats stats() const;
  // For tests: runs a collector pass on the pool's queue and waits for it,
  // and tells whether a run is armed.
  void collectNowForTesting();
  bool isCollectorArmedForTesting();

 private:
  // Removes and answers the newest entry of the key's group, and whether it
  // is fit to hand out (its parked mark is cleared either way).
  std::shared_ptr<OvLite> takeEntry(const ConfigKey& key, bool& fit, PoolEntry& entry);
  // On Q only.
  void scheduleCollector();
  void collect();

  std::unordered_map<ConfigKey, std::vector<PoolEntry>, ConfigKeyHash> pool_;
  PoolStats stats_;
  mutable std::mutex lock_;
  const std::shared_ptr<dispatch::DispatchQueue> Q;
  // The armed collector run; touched only on Q.
  std::shared_ptr<dispatch::DispatchWorkItem> timer_;
};

}  // namespace ovlite
