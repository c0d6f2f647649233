/*
 * Keeps released connections open for reuse, grouped by path, open mode, options and logger, and
 * closes those left unused too long. connection takes a parked entry of the matching group or
 * opens a new database; release checks the handle, parks it and asks for a collector run. The
 * collector works on the dispatch queue Q and schedules itself again while entries remain. The
 * map, the counters and changes to isParked are guarded by lock_, whereas timer_ is touched only
 * on Q.
 */
#include "OvLite/OvLitePool.h"

#include <algorithm>

#include "Basalt/console/ModuleLogger.h"
#include "OvLite/HashCombine.h"

namespace ovlite {
namespace {

// Ends whatever transaction the connection holds, ignoring every failure.
void rollBackQuietly(OvLite& connection) {
  // The callers close the connection right after this, and some call it with no transaction open,
  // where a ROLLBACK fails.
  try {
    connection.rollback();
  } catch (...) {
  }
}

}  // namespace

// --- Keys, entries, counters

OvLitePool::ConfigKey OvLitePool::ConfigKey::make(const std::string& path, OvLite::OpenMode mode,
                                                  const OvLiteRuntimeOptions& options, const basalt::Logger& logger) {
  // A ModuleLogger is told apart by its address, any other logger only by its class. Two plain
  // loggers of one class therefore share parked connections.
  const void* object = dynamic_cast<const basalt::ModuleLogger*>(&logger);
  return ConfigKey{path, mode, options, object, object ? std::type_index(typeid(basalt::ModuleLogger))
                                                       : std::type_index(typeid(logger))};
}

// Equal keys must give equal hashes, so a field may be mixed in only if the key comparison looks
// at it too.
std::size_t OvLitePool::ConfigKey::hash() const {
  std::size_t seed = 0;
  detail::hashField(seed, path);
  detail::hashField(seed, static_cast<int>(mode.value()));
  detail::hashCombine(seed, options.hash());
  detail::hashField(seed, loggerObject);
  detail::hashField(seed, loggerClass);
  return seed;
}

std::string OvLitePool::PoolEntry::description() const {
  return "PoolEntry(handle: " + (handle ? handle->description() : std::string("nil")) +
         ", releaseDate: " + releaseDate.description() + ")";
}

std::string OvLitePool::PoolStats::description() const {
  return "PoolStats(reuse: " + std::to_string(reuse) + ", open: " + std::to_string(open) +
         ", full: " + std::to_string(full) + ", fail: " + std::to_string(fail) +
         ", collect: " + std::to_string(collect) + ")";
}

// --- Lifetime

const std::shared_ptr<OvLitePool>& OvLitePool::shared() {
  // The heap object is never freed, so static teardown at exit does not destroy the pool through
  // this reference.
  static const auto* pool = new std::shared_ptr<OvLitePool>(withLogger(basalt::ModuleLogger::named("POO")));
  return *pool;
}

OvLitePool::OvLitePool(std::shared_ptr<basalt::Logger> logger)
    : log(std::move(logger)),
      Q(dispatch::DispatchQueue::withLabel("org.orvane.ovlite.gc", {.qos = dispatch::QoSClass::unspecified})) {}

OvLitePool::~OvLitePool() = default;

// --- Handing out

std::shared_ptr<OvLite> OvLitePool::takeEntry(const ConfigKey& key, bool& fit, PoolEntry& entry) {
  std::lock_guard guard(lock_);
  auto it = pool_.find(key);
  if (it == pool_.end()) return nullptr;
  // Takes the entry released last, which lets the older ones reach their age limit. back() needs a
  // non-empty list, which is why a list that runs empty is erased here and in collect.
  entry = std::move(it->second.back());
  it->second.pop_back();
  if (it->second.empty()) pool_.erase(it);
  OvLite& connection = *entry.handle;
  // Tested and cleared under the lock, so no two takers get one connection.
  fit = connection.isOpen() && !connection.hasOpenTransaction() && connection.isParked;
  // Cleared for an unfit connection too, because it has left the pool and the caller is about to
  // close it.
  connection.isParked = false;
  if (fit) ++stats_.reuse;
  return entry.handle;
}

std::shared_ptr<OvLite> OvLitePool::connection(const std::string& path, OvLite::OpenMode mode,
                                               const OvLiteRuntimeOptions& options,
                                               std::shared_ptr<basalt::Logger> logger) {
  // Reads the logger, which must not be null, before it is moved into the new connection below.
  ConfigKey key = ConfigKey::make(path, mode, options, *logger);
  bool fit = false;
  PoolEntry entry;
  if (auto taken = takeEntry(key, fit, entry)) {
    if (fit) {
      // The reused connection keeps the logger it was created with; the one passed in has served
      // only for the key.
      log->trace("pool reusing entry for " + path + " " + std::string(mode.description()) + ":", entry);
      return taken;
    }
    // Only this entry is tried; older ones of the key stay parked.
    taken->close();
  }
  // Opening runs without the lock, so a slow open does not hold up other threads that use the
  // pool.
  auto created = OvLite::withPath(path, mode, options, std::move(logger));
  try {
    created->open();
  } catch (...) {
    std::lock_guard guard(lock_);
    ++stats_.fail;
    throw;
  }
  {
    std::lock_guard guard(lock_);
    ++stats_.open;
  }
  log->info("pool opened new connection to:", path, "in:", mode.description(), "\n  handle:", *created);
  return created;
}

std::shared_ptr<OvLite> OvLitePool::connection(const foundation::URL& url, bool autocreate, bool readOnly,
                                               const OvLiteRuntimeOptions& options) {
  return connection(url, OvLite::OpenMode::withAutocreate(autocreate, readOnly), options);
}

std::shared_ptr<OvLite> OvLitePool::connection(const foundation::URL& url, OvLite::OpenMode mode,
                                               const OvLiteRuntimeOptions& options) {
  return connection(url.path(), mode, options, OvLite::sqlLogger());
}

// --- Taking back

void OvLitePool::release(const std::shared_ptr<OvLite>& connection) {
  if (!connection || !connection->isOpen()) return;
  {
    // Catches a second release before the code below could roll back or close a connection that
    // sits in the pool. The test is repeated before parking, since the lock is let go in between.
    std::unique_lock guard(lock_);
    if (connection->isParked) {
      guard.unlock();
      log->warn("attempt to release parked handle:", *connection);
      return;
    }
  }
  // SQLite's own state counts too: a failed COMMIT or a BEGIN run as plain
  // SQL leaves a transaction (and its locks) the flag does not show.
  if (connection->hasOpenTransaction()) {
    log->warn("attempt to release handle w/ open TX:", *connection);
    rollBackQuietly(*connection);
    connection->close();
    return;
  }
  // In exclusive mode SQLite keeps its file lock after a transaction ends, so a parked connection
  // would go on blocking others.
  if (connection->options.lockingMode == OvLiteRuntimeOptions::LockingMode::exclusive) {
    log->log("db connection is not suitable for pool, closing:", *connection);
    rollBackQuietly(*connection);
    connection->close();
    return;
  }
  // Rebuilt from the connection's present fields, so options changed while it was lent out put it
  // in the group of the new options.
  ConfigKey key = ConfigKey::make(connection->path, connection->openMode, connection->options, *connection->log);
  PoolEntry entry{connection, OvLite::currentDate()};
  {
    std::unique_lock guard(lock_);
    if (connection->isParked) {
      guard.unlock();
      log->warn("attempt to release parked handle:", *connection);
      return;
    }
    auto& entries = pool_[key];
    // A full group keeps its entries and the newly released connection is closed instead. The lock
    // is given up first, so neither logging nor closing runs under it.
    if (entries.size() >= maxEntriesPerConfig) {
      ++stats_.full;
      guard.unlock();
      log->info("not adding entry, closing, pool is full:", *connection);
      connection->close();
      return;
    }
    entries.push_back(std::move(entry));
    connection->isParked = true;
  }
  log->trace("initiate pool collector ..");
  startCollector();
}

// --- Draining and collecting

void OvLitePool::drain() {
  // Only queues the cancellation. A collector that still runs after the map is cleared finds no
  // entries and does not schedule itself again.
  cancelCollector();
  std::vector<std::shared_ptr<OvLite>> connections;
  {
    std::lock_guard guard(lock_);
    for (auto& [key, entries] : pool_) {
      for (auto& entry : entries) {
        entry.handle->isParked = false;
        // Handles are moved out under the lock and closed after it, so other threads do not wait
        // for rollbacks and closes.
        connections.push_back(std::move(entry.handle));
      }
    }
    pool_.clear();
  }
  for (auto& connection : connections) {
    if (connection->hasOpenTransaction()) rollBackQuietly(*connection);
    connection->close();
  }
}

// The pool's own queue holds these jobs, and the pool holds its queue: a job
// holds the pool only weakly, or a pool its owners let go would stay alive,
// and with it its queue and connections, until the job ran.
void OvLitePool::cancelCollector() {
  Q->async([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    if (self->timer_) self->timer_->cancel();
    self->timer_.reset();
  });
}

void OvLitePool::startCollector() {
  Q->async([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->scheduleCollector();
  });
}

void OvLitePool::scheduleCollector() {
  // One timer is enough: collect looks at all groups, so entries parked while it is armed are
  // covered as well.
  if (timer_) return;
  std::weak_ptr<OvLitePool> weak = weak_from_this();
  timer_ = dispatch::DispatchWorkItem::make([weak] {
    if (auto pool = weak.lock()) pool->collect();
  });
  Q->asyncAfter(dispatch::DispatchTime::now() + dispatch::DispatchTimeInterval::fromSeconds(collectorInterval), timer_);
}

void OvLitePool::collect() {
  log->log("collecting connections ...");
  // Must come before scheduleCollector at the end, which returns at once while timer_ is set.
  timer_.reset();
  const foundation::Date now = OvLite::currentDate();
  std::size_t total = 0;
  PoolStats stats;
  // Dropped here, after the lock: the last reference closes the database.
  std::vector<std::shared_ptr<OvLite>> dropped;
  {
    std::lock_guard guard(lock_);
    for (auto it = pool_.begin(); it != pool_.end();) {
      auto& entries = it->second;
      for (std::size_t i = 0; i < entries.size();) {
        const PoolEntry& entry = entries[i];
        // An entry exactly at the age limit stays. One whose connection was closed elsewhere goes
        // whatever its age.
        if (now.timeIntervalSince(entry.releaseDate) > maxAgeOfEntry || !entry.handle->isOpen()) {
          // A copy, because entry refers into the vector that remove_if is about to shift. i is
          // not advanced after the erase, since the next entry has moved into its place.
          std::shared_ptr<OvLite> connection = entry.handle;
          auto removed = std::remove_if(entries.begin(), entries.end(),
                                        [&](const PoolEntry& e) { return e.handle == connection; });
          entries.erase(removed, entries.end());
          connection->isParked = false;
          dropped.push_back(std::move(connection));
          ++stats_.collect;
        } else {
          ++i;
        }
      }
      if (entries.empty()) {
        // erase returns the following group, so the loop advances exactly once on either branch.
        it = pool_.erase(it);
      } else {
        total += entries.size();
        ++it;
      }
    }
    stats = stats_;
  }
  dropped.clear();
  // With no entries left the timer stays off until the next release starts it. If groups of 2 and
  // 1 remain, the total is 3 and another run is scheduled.
  if (total == 0) {
    log->log("no connections in pool anymore " + stats.description());
  } else {
    log->log("testing pool again (#open=" + std::to_string(total) + ") " + stats.description());
    scheduleCollector();
  }
}

OvLitePool::PoolStats OvLitePool::stats() const {
  std::lock_guard guard(lock_);
  return stats_;
}

void OvLitePool::collectNowForTesting() {
  // Runs on Q because collect touches timer_, and waits for the end. Calling it from a job on Q
  // would deadlock.
  Q->sync([this] { collect(); });
}

bool OvLitePool::isCollectorArmedForTesting() {
  bool armed = false;
  // Jobs queued earlier run first, so a release made before this call on the same thread is
  // already reflected in the answer.
  Q->sync([&] { armed = timer_ != nullptr; });
  return armed;
}

}  // namespace ovlite
