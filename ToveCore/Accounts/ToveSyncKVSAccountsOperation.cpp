/*
 * Reconciles the account groups of two key-value stores, one key at a time. For each key, main()
 * reads both groups, sorts the differing entries into a list of writes per side, and hands each
 * list to apply(). Conflicts are decided by cloudWins(), which compares stamps read by
 * lastModifiedTime() and, for texts, parseStamp(). Every write carries the value seen at reading
 * time, so apply() can tell whether the entry has changed since.
 */
#include "ToveCore/Accounts/ToveSyncKVSAccountsOperation.h"

#include <vector>

#include "ToveCore/Accounts/AtomicKeyValueStore.h"
#include "ToveCore/Accounts/PropertyListEquality.h"
#include "ToveCore/Accounts/ToveAccountConfigKeys.h"

namespace tove {

using foundation::AnyDictionary;
using foundation::AnyValue;

namespace {

// An entry the pass decided to write, with the value it saw there before
// (nil: absent).
struct Write {
  std::string uuid;
  AnyValue value;
  AnyValue seen;
};

// Returns a reference, so a missing key needs a nil that outlives the call. A found entry is valid
// only as long as the dictionary is.
const AnyValue& entry(const AnyDictionary& dictionary, const std::string& key) {
  static const AnyValue& nil = *new AnyValue();  // lives for the process
  auto it = dictionary.find(key);
  return it == dictionary.end() ? nil : it->second;
}

// Digits at `text[at]`..`text[at + count)`; none when any is no digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  // There is no bounds check here; parseStamp fixes the length of the text before it asks for
  // digits.
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  year -= month <= 2;
  // Subtracting 399 makes the division round down for negative years: year -1 belongs to era -1,
  // not 0.
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  std::int64_t yearOfEra = year - era * 400;
  std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 the year becomes 1969, era 4, year of era 369, day of year 306 and day of era
  // 135080; 584388 + 135080 - 719468 gives 0.
  return era * 146097 + dayOfEra - 719468;
}

// The month must be 1 to 12, as it indexes the table. February has 29 days in 2000 but 28 in 1900.
int daysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// "yyyy-MM-dd'T'HH:mm:ss.SSS" followed by "Z" or "±hh:mm".
std::optional<std::int64_t> parseStamp(std::string_view text) {
  // 24 characters for the "Z" form, 29 for an offset. Every fixed position read below relies on
  // this check.
  if (text.size() != 24 && text.size() != 29) return std::nullopt;
  auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  auto millis = digits(text, 20, 3);
  if (!year || !month || !day || !hour || !minute || !second || !millis) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != '.') {
    return std::nullopt;
  }
  // The month is checked before daysInMonth uses it as an index. A leap second, written as 60, is
  // refused.
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 ||
      *second > 59) {
    return std::nullopt;
  }
  std::int64_t offset = 0;
  if (text.size() == 24) {
    if (text[23] != 'Z') return std::nullopt;
  } else {
    auto offsetHours = digits(text, 24, 2), offsetMinutes = digits(text, 27, 2);
    if ((text[23] != '+' && text[23] != '-') || text[26] != ':' || !offsetHours || !offsetMinutes ||
        *offsetHours > 23 || *offsetMinutes > 59) {
      return std::nullopt;
    }
    offset = (*offsetHours * 3600 + *offsetMinutes * 60) * (text[23] == '-' ? -1 : 1);
  }
  // The offset is subtracted to get to UTC: 12:00 at "+02:00" has the offset 7200 and becomes
  // 10:00.
  std::int64_t seconds = daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
  std::int64_t milliseconds = seconds * 1000 + *millis;
  // Before 1970 this differs from rounding down: 1969-12-31T23:59:59.250Z is -750 milliseconds and
  // gives 0, not -1.
  return milliseconds / 1000;  // toward zero, as the fraction is cut off
}

// The presence of the key is enough; a deletion whose stamp can't be read still counts as one.
bool isTombstone(const AnyDictionary& configuration) { return configuration.count(ToveAccountConfigKeys::tombstone) > 0; }

// Whether the cloud's value of an entry on both sides beats the cache's.
bool cloudWins(const AnyDictionary& cloud, const AnyDictionary& cache) {
  const std::string lm = ToveAccountConfigKeys::lastModified;
  if (isTombstone(cloud) != isTombstone(cache)) {
    // A deletion reaching the other copy must not lose to that copy's
    // unchanged entry, or the account comes back; only a later edit beats it.
    const AnyDictionary& tombstone = isTombstone(cloud) ? cloud : cache;
    const AnyDictionary& live = isTombstone(cloud) ? cache : cloud;
    auto deleted = ToveSyncKVSAccountsOperation::lastModifiedTime(entry(tombstone, ToveAccountConfigKeys::tombstone));
    auto edited = ToveSyncKVSAccountsOperation::lastModifiedTime(entry(live, lm));
    // With a deletion at 100, an edit at 100 loses and one at 101 wins. If either stamp is
    // unreadable, the deletion stands.
    bool liveWins = deleted && edited && *edited > *deleted;
    // Translates the result from live against deleted to cloud against cache.
    return isTombstone(cloud) ? !liveWins : liveWins;
  }
  auto cloudLM = ToveSyncKVSAccountsOperation::lastModifiedTime(entry(cloud, lm));
  auto cacheLM = ToveSyncKVSAccountsOperation::lastModifiedTime(entry(cache, lm));
  return !cloudLM || !cacheLM || *cacheLM < *cloudLM;
}

// Applies the decided entries onto the group as it stands; an entry that is
// no longer what the pass saw is left alone.
void apply(basalt::OvKeyValueStoreType& store, const std::string& key, const std::vector<Write>& writes,
           basalt::Logger& log) {
  // Works on the group handed in by updateDictionary, not on the copy main() read, so entries
  // outside the write list stay as they are. The result tells whether anything was altered.
  updateDictionary(store, key, [&](AnyDictionary& group) {
    bool changed = false;
    for (const auto& write : writes) {
      auto it = group.find(write.uuid);
      // An absent entry matches only if it was absent at reading time too; one deleted or added
      // since then counts as changed.
      bool unchanged = it == group.end() ? write.seen.isNil() : propertyListsEqual(it->second, write.seen);
      if (!unchanged) {
        log.trace("    entry changed meanwhile, left to the next pass:", write.uuid);
        continue;
      }
      group.insert_or_assign(write.uuid, write.value);
      changed = true;
    }
    return changed;
  });
}

}  // namespace

std::shared_ptr<ToveSyncKVSAccountsOperation> ToveSyncKVSAccountsOperation::withKeys(
    std::set<std::string> keys, std::shared_ptr<basalt::OvKeyValueStoreType> defaults,
    std::shared_ptr<basalt::OvKeyValueStoreType> kvs, std::shared_ptr<basalt::Logger> log) {
  return std::make_shared<ToveSyncKVSAccountsOperation>(std::move(keys), std::move(defaults), std::move(kvs),
                                                        std::move(log));
}

ToveSyncKVSAccountsOperation::ToveSyncKVSAccountsOperation(std::set<std::string> keys,
                                                           std::shared_ptr<basalt::OvKeyValueStoreType> defaults,
                                                           std::shared_ptr<basalt::OvKeyValueStoreType> kvs,
                                                           std::shared_ptr<basalt::Logger> log)
    : log(std::move(log)), keys(std::move(keys)), defaults(std::move(defaults)), kvs(std::move(kvs)) {}

std::optional<std::int64_t> ToveSyncKVSAccountsOperation::lastModifiedTime(const AnyValue& value) {
  if (auto number = value.signedInteger()) return *number;
  // An unsigned number above INT64_MAX has no signed form and ends up as no stamp.
  if (auto number = value.unsignedInteger(); number && *number <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(*number);
  }
  if (const auto* text = value.asString(); text && !text->empty()) return parseStamp(*text);
  return std::nullopt;
}

// Cancellation is checked between steps. A cancelled pass keeps the keys it has already written
// and leaves didComplete false.
void ToveSyncKVSAccountsOperation::main() {
  if (isCancelled()) return;
  log->trace("sync with KVS:", keys);
  static const AnyDictionary& empty = *new AnyDictionary();  // lives for the process
  for (const auto& key : keys) {
    if (isCancelled()) return;
    AnyValue cloudValue = dictionaryValue(*kvs, key);
    AnyValue cacheValue = dictionaryValue(*defaults, key);
    if (isCancelled()) return;
    // Relies on dictionaryValue giving either nil or a dictionary. Both references point into the
    // two local values or the shared empty dictionary, so those values must stay alive for the
    // whole round.
    const AnyDictionary& cloud = cloudValue.isNil() ? empty : *cloudValue.asDictionary();
    const AnyDictionary& cache = cacheValue.isNil() ? empty : *cacheValue.asDictionary();
    if (propertyListsEqual(cloud, cache)) {
      log->trace("  key is still the same:", key);
      continue;
    }
    log->trace("  key", key, "changed.");
    // These merged copies serve only the log; the stores receive the write lists.
    AnyDictionary newCloud = cloud;
    AnyDictionary newCache = cache;
    std::vector<Write> cloudWrites;
    std::vector<Write> cacheWrites;
    auto toCache = [&](const std::string& uuid, const AnyValue& value, const AnyValue& seen) {
      newCache.insert_or_assign(uuid, value);
      cacheWrites.push_back({uuid, value, seen});
    };
    auto toCloud = [&](const std::string& uuid, const AnyValue& value, const AnyValue& seen) {
      newCloud.insert_or_assign(uuid, value);
      cloudWrites.push_back({uuid, value, seen});
    };
    // With a and b in the cloud and b and c in the cache, this loop copies a to the cache; the
    // next one copies c to the cloud and decides b.
    for (const auto& [uuid, value] : cloud) {
      if (!cache.count(uuid)) toCache(uuid, value, AnyValue());
    }
    for (const auto& [uuid, value] : cache) {
      auto other = cloud.find(uuid);
      if (other == cloud.end()) {
        toCloud(uuid, value, AnyValue());
        continue;
      }
      const AnyValue& cloudEntry = other->second;
      const auto* cloudConfiguration = cloudEntry.asDictionary();
      const auto* cacheConfiguration = value.asDictionary();
      // An entry that is not a dictionary on either side has no stamps to compare and is left
      // alone on both.
      if (!cloudConfiguration || !cacheConfiguration || propertyListsEqual(*cloudConfiguration, *cacheConfiguration)) {
        continue;
      }
      if (cloudWins(*cloudConfiguration, *cacheConfiguration)) {
        // The last argument is the losing value on the side to be written, which apply() expects
        // to find there still.
        toCache(uuid, cloudEntry, value);
      } else {
        toCloud(uuid, value, cloudEntry);
      }
    }
    // Last chance to cancel for this key: from here on both sides get their writes without another
    // check in between.
    if (isCancelled()) return;
    log->trace("  key", key, "changed, push values ...");
    if (!cacheWrites.empty()) {
      log->trace("    set new value in cache:", newCache);
      apply(*defaults, key, cacheWrites, *log);
    }
    if (!cloudWrites.empty()) {
      log->trace("    set new value in KVS:", newCloud);
      apply(*kvs, key, cloudWrites, *log);
    }
  }
  log->trace("done syncing from KVS.");
  // Reached also when no key differed, but not when one of the checks above saw a cancellation.
  didComplete = true;
}

}  // namespace tove
