// The cloud sync pass: how it decides between the two copies of an entry,
// its stamps, its cancellation, and that neither a deletion nor a write made
// while it runs is ever undone.

#include <gtest/gtest.h>

#include <map>

#include "Platform/Foundation/NSUbiquitousKeyValueStore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ToveCore/Accounts/AtomicKeyValueStore.h"
#include "ToveCore/Accounts/PropertyListEquality.h"
#include "ToveCore/Accounts/ToveSyncKVSAccountsOperation.h"
#include "tests/ToveCore/Accounts/ToveTestSupport.h"

namespace tove {
namespace {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Data;
using foundation::Date;
using testing::TestLog;
using Op = ToveSyncKVSAccountsOperation;

// Runs sync passes between a cache store and the cloud store and checks what both hold afterwards.
// live() and tomb() build the entries: a configuration with an optional LM stamp, and the same
// with a TS stamp that marks it deleted. WatchedStore wraps each side to count writes and to run a
// hook right after a read, which is how a test cancels or writes in the middle of a pass. Caches
// from two suites play two machines that meet in one cloud copy.
const std::string key = "kvs_accounts_org_orvane_test_alpha";
// Account ids that serve as the keys of the entries within a group.
const std::string X = "11111111-1111-4111-8111-111111111111";
const std::string Y = "22222222-2222-4222-8222-222222222222";
const std::string Z = "33333333-3333-4333-8333-333333333333";

AnyValue live(const std::string& name, std::optional<std::int64_t> lm) {
  AnyDictionary configuration{{"name", AnyValue(name)}};
  // Without a value the key is left out altogether, which is the case of an entry that has no
  // stamp.
  if (lm) configuration["LM"] = AnyValue(*lm);
  return AnyValue(configuration);
}
AnyValue tomb(const std::string& name, std::optional<std::int64_t> lm, std::int64_t ts) {
  // The deletion keeps the configuration and its old stamp: tomb("x", 100, 500) holds name "x", LM
  // 100 and TS 500. live() yields a dictionary in every case, so the result is dereferenced
  // without a check.
  AnyDictionary configuration = *live(name, lm).asDictionary();
  configuration["TS"] = AnyValue(ts);
  return AnyValue(configuration);
}

// A store that counts its writes per key and can act right after a read.
class WatchedStore : public AtomicKeyValueStore {
 public:
  explicit WatchedStore(std::shared_ptr<AtomicKeyValueStore> inner) : inner_(std::move(inner)) {}
  std::optional<std::string> string(const std::string& k) override { return inner_->string(k); }
  std::optional<AnyArray> array(const std::string& k) override { return inner_->array(k); }
  std::optional<AnyDictionary> dictionary(const std::string& k) override {
    // The value is taken before the hook runs, so the reader gets a snapshot that a write made in
    // the hook has already outdated.
    auto value = inner_->dictionary(k);
    if (afterRead) afterRead(k);
    return value;
  }
  AnyValue object(const std::string& k) override {
    AnyValue value = inner_->object(k);
    if (afterRead) afterRead(k);
    return value;
  }
  void set(const AnyValue& value, const std::string& k) override {
    ++writes[k];
    inner_->set(value, k);
  }
  void updateDictionary(const std::string& k, foundation::FunctionRef<bool(AnyDictionary&)> change) override {
    // Counts the call before the change has run, so an update that ends up altering nothing counts
    // too. A test that expects no writes therefore demands that the pass does not even call this.
    ++writes[k];
    inner_->updateDictionary(k, change);
  }
  // Goes to the inner store directly, as setGroup() does, so neither fires the hook nor counts as
  // a write. A hook can therefore use both without calling itself again. A missing group reads as
  // empty.
  AnyDictionary group() { return inner_->dictionary(key).value_or(AnyDictionary()); }
  void setGroup(const AnyDictionary& group) { inner_->set(AnyValue(group), key); }

  // Runs after dictionary() and object() only, with the key that was read; unset by default.
  std::function<void(const std::string&)> afterRead;
  std::map<std::string, int> writes;

 private:
  std::shared_ptr<AtomicKeyValueStore> inner_;
};

class SyncOperationTest : public ::testing::Test {
 protected:
  // Only the log is emptied here, not the stores, so each test first sets the groups it relies on.
  void SetUp() override { TestLog::shared().clear(); }

  std::shared_ptr<WatchedStore> cacheStore(const std::string& suite) {
    return std::make_shared<WatchedStore>(atomicKeyValueStore(foundation::UserDefaults::withSuiteName(suite)));
  }
  std::shared_ptr<Op> pass(const std::shared_ptr<WatchedStore>& cache, std::set<std::string> keys = {key}) {
    // start() does the whole pass before it returns, so callers can check didComplete and the
    // stores at once.
    auto op = Op::withKeys(std::move(keys), cache, cloud, basalt::ModuleLogger::named("AM"));
    op->start();
    return op;
  }
  std::vector<std::string> amMessages() {
    std::vector<std::string> messages;
    for (const auto& line : TestLog::shared().lines()) {
      if (line.module == "AM") messages.push_back(line.message);
    }
    return messages;
  }

  std::shared_ptr<WatchedStore> cache = cacheStore("cache.a");
  // pass() takes its cache as an argument but uses this one cloud store, so caches passed in turn
  // exchange their entries through it.
  std::shared_ptr<WatchedStore> cloud =
      std::make_shared<WatchedStore>(atomicKeyValueStore(foundation::NSUbiquitousKeyValueStore::defaultStore()));
};

TEST(PropertyListEquality, NumbersByValueEverythingElseExactly) {
  struct Case {
    AnyValue a, b;
    bool equal;
  };
  // The pairs aim at shortcuts that would go wrong. -1 and UINT64_MAX have the same 64 bits but
  // differ in value. INT64_MAX is 2^63 - 1 and the double is 2^63, so converting the integer to a
  // double would round it up and make them equal. The two spellings of é look alike but are
  // different code points. In arrays the order counts, while their numbers are still compared by
  // value.
  for (const auto& c : std::vector<Case>{
           {AnyValue(100), AnyValue::int64(100), true},
           {AnyValue(100), AnyValue::uint32(100), true},
           {AnyValue(100), AnyValue(100.0), true},
           {AnyValue(1), AnyValue(true), true},
           {AnyValue(-1), AnyValue::uint64(UINT64_MAX), false},
           {AnyValue::int64(INT64_MAX), AnyValue(9.2233720368547758e18), false},
           {AnyValue(100), AnyValue("100"), false},
           {AnyValue("é"), AnyValue("e\xCC\x81"), false},
           {AnyValue(Data::fromText("a")), AnyValue(Data::fromText("a")), true},
           {AnyValue(Date::withTimeIntervalSince1970(5)), AnyValue(Date::withTimeIntervalSince1970(5)), true},
           {AnyValue(AnyArray{AnyValue(1), AnyValue(2)}), AnyValue(AnyArray{AnyValue::int8(1), AnyValue(2.0)}), true},
           {AnyValue(AnyArray{AnyValue(1), AnyValue(2)}), AnyValue(AnyArray{AnyValue(2), AnyValue(1)}), false},
           {live("a", 1), AnyValue(AnyDictionary{{"name", AnyValue("a")}, {"LM", AnyValue::int64(1)}}), true},
           {live("a", 1), live("a", std::nullopt), false},
           {AnyValue(), AnyValue(), true},
           {AnyValue(), AnyValue(0), false},
       }) {
    EXPECT_EQ(propertyListsEqual(c.a, c.b), c.equal) << c.a.description() << " vs " << c.b.description();
    // Asked both ways round, since the answer must not depend on which side comes first.
    EXPECT_EQ(propertyListsEqual(c.b, c.a), c.equal) << c.b.description() << " vs " << c.a.description();
  }
}

TEST(SyncStamps, IntegersAndTheOneDateForm) {
  struct Case {
    AnyValue stamp;
    std::optional<std::int64_t> seconds;
  };
  // An offset is taken off to reach UTC: 12:00 at +01:00 is 11:00, so 3600 seconds less, and 12:00
  // at -02:30 is 14:30, so 9000 more. The date in 1900 checks that this year had no leap day: 31 +
  // 28 = 59 days lie before 1 March. A text must have exactly three fraction digits and either a
  // capital Z or an offset with a colon; other forms give no stamp, as do booleans and fractional
  // numbers.
  for (const auto& c : std::vector<Case>{
           {AnyValue(100), 100},
           {AnyValue::int64(-5), -5},
           {AnyValue::uint32(7), 7},
           {AnyValue(1.5), std::nullopt},
           {AnyValue(true), std::nullopt},
           {AnyValue(), std::nullopt},
           {AnyValue(""), std::nullopt},
           {AnyValue("2024-05-01T12:00:00.250Z"), 1714564800},
           {AnyValue("2024-05-01T12:00:00.250+01:00"), 1714564800 - 3600},
           {AnyValue("2024-05-01T12:00:00.999-02:30"), 1714564800 + 9000},
           {AnyValue("2024-02-29T00:00:00.000Z"), 1709164800},
           {AnyValue("1900-03-01T00:00:00.000Z"), -2203891200},
           {AnyValue("1969-12-31T23:59:59.500Z"), 0},  // the fraction is cut off toward zero
           {AnyValue("2023-02-29T00:00:00.000Z"), std::nullopt},
           {AnyValue("2024-05-01T24:00:00.000Z"), std::nullopt},
           {AnyValue("2024-05-01T12:00:00Z"), std::nullopt},
           {AnyValue("2024-05-01T12:00:00.25Z"), std::nullopt},
           {AnyValue("2024-05-01 12:00:00.250Z"), std::nullopt},
           {AnyValue("2024-05-01T12:00:00.250+0100"), std::nullopt},
           {AnyValue("2024-05-01T12:00:00.250z"), std::nullopt},
           {AnyValue("2024-05-01T12:00:00.250Z "), std::nullopt},
           {AnyValue("1714564800"), std::nullopt},
       }) {
    EXPECT_EQ(Op::lastModifiedTime(c.stamp), c.seconds) << c.stamp.description();
  }
}

TEST_F(SyncOperationTest, EqualCopiesCostNoWrite) {
  cache->setGroup({{X, live("x", 100)}, {Y, live("y", std::nullopt)}});
  // The same stamp as a double, 100.0 against 100: if the pass compared types as well as values,
  // it would see a difference and write.
  cloud->setGroup({{X, AnyValue(AnyDictionary{{"name", AnyValue("x")}, {"LM", AnyValue(100.0)}})},
                   {Y, live("y", std::nullopt)}});
  cache->writes.clear();
  cloud->writes.clear();
  // The second key exists in neither store. Two missing groups count as equal, hence the second
  // "still the same" line below.
  auto op = pass(cache, {key, "kvs_accounts_nobody"});
  EXPECT_TRUE(op->didComplete);
  EXPECT_TRUE(cache->writes.empty());
  EXPECT_TRUE(cloud->writes.empty());
  EXPECT_EQ(amMessages(), (std::vector<std::string>{"sync with KVS:", "  key is still the same:",
                                                    "  key is still the same:", "done syncing from KVS."}));
  // Looks at the lines of every module: a pass with nothing to do leaves no line above trace
  // level.
  for (const auto& line : TestLog::shared().lines()) EXPECT_EQ(line.level, basalt::LogLevel::trace);
}

// Without a deletion the larger LM wins, equal stamps keep the cache's copy, and a stamp missing
// on either side takes the cloud's. Where one side is deleted, its TS is weighed against the other
// side's LM: a deletion at 500 beats an edit at 400 but loses to one at 600. Of two deletions the
// later remains, with its own LM.
TEST_F(SyncOperationTest, DecidesEachEntry) {
  struct Case {
    const char* what;
    AnyDictionary cache, cloud;
    AnyDictionary both;  // what both copies hold afterwards
  };
  // In the case with dates, 00:02:30.999 is 150 once the fraction is cut off, which beats the
  // cloud's 149. The winning entry is copied as it is, so the stamp stays a text on both sides.
  for (const auto& c : std::vector<Case>{
           {"one side only, each way", {{X, live("cached", 1)}}, {{Y, live("clouded", 1)}},
            {{X, live("cached", 1)}, {Y, live("clouded", 1)}}},
           {"the cloud is newer", {{X, live("cache", 100)}}, {{X, live("cloud", 200)}}, {{X, live("cloud", 200)}}},
           {"the cache is newer", {{X, live("cache", 200)}}, {{X, live("cloud", 100)}}, {{X, live("cache", 200)}}},
           {"equal stamps: the cache", {{X, live("cache", 150)}}, {{X, live("cloud", 150)}}, {{X, live("cache", 150)}}},
           {"no stamp in the cloud", {{X, live("cache", 100)}}, {{X, live("cloud", std::nullopt)}},
            {{X, live("cloud", std::nullopt)}}},
           {"no stamp in the cache", {{X, live("cache", std::nullopt)}}, {{X, live("cloud", 100)}}, {{X, live("cloud", 100)}}},
           {"stamps as dates", {{X, AnyValue(AnyDictionary{{"LM", AnyValue("1970-01-01T00:02:30.999Z")}})}},
            {{X, live("cloud", 149)}}, {{X, AnyValue(AnyDictionary{{"LM", AnyValue("1970-01-01T00:02:30.999Z")}})}}},
           {"deleted here, unchanged there", {{X, tomb("x", 100, 500)}}, {{X, live("x", 100)}}, {{X, tomb("x", 100, 500)}}},
           {"deleted there, unchanged here", {{X, live("x", 100)}}, {{X, tomb("x", 100, 500)}}, {{X, tomb("x", 100, 500)}}},
           {"deleted there, no stamp here", {{X, live("x", std::nullopt)}}, {{X, tomb("x", 100, 500)}},
            {{X, tomb("x", 100, 500)}}},
           {"deleted here, edited there later", {{X, tomb("x", 100, 500)}}, {{X, live("edited", 600)}},
            {{X, live("edited", 600)}}},
           {"deleted there, edited here later", {{X, live("edited", 600)}}, {{X, tomb("x", 100, 500)}},
            {{X, live("edited", 600)}}},
           {"edited here before the deletion there", {{X, live("edited", 400)}}, {{X, tomb("x", 100, 500)}},
            {{X, tomb("x", 100, 500)}}},
           {"deleted on both sides", {{X, tomb("x", 300, 500)}}, {{X, tomb("x", 100, 400)}}, {{X, tomb("x", 300, 500)}}},
       }) {
    SCOPED_TRACE(c.what);
    // Replaces the whole group, so nothing of the previous case is left over.
    cache->setGroup(c.cache);
    cloud->setGroup(c.cloud);
    cache->writes.clear();
    cloud->writes.clear();
    auto op = pass(cache);
    EXPECT_TRUE(op->didComplete);
    EXPECT_TRUE(propertyListsEqual(cache->group(), c.both)) << AnyValue(cache->group()).description();
    EXPECT_TRUE(propertyListsEqual(cloud->group(), c.both)) << AnyValue(cloud->group()).description();
    // However many entries change, a side gets at most one write for the group. Looking up a key
    // that was not written yields 0.
    EXPECT_LE(cache->writes[key], 1);
    EXPECT_LE(cloud->writes[key], 1);
  }
}

TEST_F(SyncOperationTest, ValuesThatAreNoConfigurationsAreLeftAlone) {
  cache->setGroup({{X, AnyValue("odd")}, {Y, live("y", 1)}});
  cloud->setGroup({{X, AnyValue(7)}, {Y, live("y", 1)}});
  auto op = pass(cache);
  EXPECT_TRUE(op->didComplete);
  // The two values differ, yet neither is copied over the other, and the pass still completes.
  EXPECT_EQ(cache->group().at(X), AnyValue("odd"));
  EXPECT_EQ(cloud->group().at(X), AnyValue(7));
}

TEST_F(SyncOperationTest, CancellingBetweenReadsAndWritesWritesNothing) {
  // Each side holds an entry the other lacks, so a pass that was not cancelled would write to
  // both.
  cache->setGroup({{X, live("cache", 200)}});
  cloud->setGroup({{Y, live("cloud", 100)}});
  cache->writes.clear();
  cloud->writes.clear();
  // Built here and not with pass(), which would start the operation before the hook could be set
  // to cancel it.
  auto op = Op::withKeys({key}, cache, cloud, basalt::ModuleLogger::named("AM"));
  cache->afterRead = [&](const std::string&) { op->cancel(); };
  op->start();
  EXPECT_FALSE(op->didComplete);
  EXPECT_TRUE(cache->writes.empty());
  EXPECT_TRUE(cloud->writes.empty());
  EXPECT_EQ(cache->group().size(), 1u);
  EXPECT_EQ(cloud->group().size(), 1u);

  auto early = Op::withKeys({key}, cache, cloud, basalt::ModuleLogger::named("AM"));
  // Cancelled before it starts, the operation does not even log its opening line.
  early->cancel();
  TestLog::shared().clear();
  early->start();
  EXPECT_FALSE(early->didComplete);
  EXPECT_TRUE(amMessages().empty());
}

// Two machines' caches against one cloud copy: once a deletion is made, no
// order of passes brings the account back; an edit made after it does.
TEST_F(SyncOperationTest, ADeletionStaysDeletedWhateverOrderPassesRun) {
  for (std::string order : {"AB", "BA", "BAB", "ABAB", "BBAA"}) {
    for (bool deletedOnA : {true, false}) {
      SCOPED_TRACE(order + (deletedOnA ? " deleted on A" : " deleted on B"));
      // The suites are the same in every round, so the groups set below also wipe out what the
      // round before left.
      auto a = cacheStore("machine.a");
      auto b = cacheStore("machine.b");
      a->setGroup({{X, live("x", 100)}, {Y, live("y", 100)}});
      b->setGroup({{X, live("x", 100)}, {Y, live("y", 100)}});
      cloud->setGroup({{X, live("x", 100)}, {Y, live("y", 100)}});
      (deletedOnA ? a : b)->setGroup({{X, tomb("x", 100, 500)}, {Y, live("y", 100)}});
      for (char machine : order) {
        pass(machine == 'A' ? a : b);
        for (const auto& copy : {a, b, cloud}) {
          const auto* entry = copy->group().at(X).asDictionary();
          // Whoever holds the deletion keeps it.
          if (copy == (deletedOnA ? a : b)) {
            // Checked after each pass, because a deletion lost for a while could come back later
            // and escape the final check. The other copies may still be behind at this point.
            EXPECT_TRUE(entry->count("TS")) << machine;
          }
        }
      }
      // Every order above lets each machine run at least once, so the cloud already knows of the
      // deletion, and one more pass each is enough to bring it to both.
      pass(a);
      pass(b);
      for (const auto& copy : {a, b, cloud}) {
        EXPECT_TRUE(propertyListsEqual(copy->group().at(X), tomb("x", 100, 500)))
            << copy->group().at(X).description();
        // The entry nobody touched must come through all passes unchanged.
        EXPECT_TRUE(propertyListsEqual(copy->group().at(Y), live("y", 100)));
      }
    }
  }
}

TEST_F(SyncOperationTest, AnEditAfterTheDeletionWins) {
  for (std::string order : {"AB", "BA"}) {
    SCOPED_TRACE(order);
    auto a = cacheStore("machine.a");
    auto b = cacheStore("machine.b");
    cloud->setGroup({{X, live("x", 100)}});
    a->setGroup({{X, tomb("x", 100, 500)}});
    b->setGroup({{X, live("edited", 600)}});
    // With "AB", the deletion at 500 first replaces the cloud's 100, and then the edit at 600
    // replaces the deletion. With "BA", the edit is in the cloud first and A gives up its deletion
    // for it.
    for (char machine : order) pass(machine == 'A' ? a : b);
    pass(a);
    pass(b);
    for (const auto& copy : {a, b, cloud}) EXPECT_TRUE(propertyListsEqual(copy->group().at(X), live("edited", 600)));
  }
}

// The store writes while a pass holds its snapshot: a new account and a
// deletion. The pass applies only what it decided, onto the group as it
// stands, so neither is lost; the next pass carries both to the cloud.
TEST_F(SyncOperationTest, WritesMadeWhileAPassRunsSurvive) {
  cache->setGroup({{X, live("x", 100)}});
  // On what the pass reads, it decides to bring two entries to the cache: X, because 200 is newer
  // than 100, and Y, which the cache lacks.
  cloud->setGroup({{X, live("x, newer", 200)}, {Y, live("y", 100)}});
  bool wrote = false;
  cache->afterRead = [&](const std::string&) {
    // The hook runs after each read, so the flag limits it to one write, right after the first
    // read.
    if (wrote) return;
    wrote = true;
    AnyDictionary group = cache->group();
    group[Z] = live("z", 300);
    group[X] = tomb("x", 100, 700);
    cache->setGroup(group);
  };
  auto held = pass(cache);
  cache->afterRead = nullptr;
  EXPECT_TRUE(held->didComplete);
  AnyDictionary group = cache->group();
  EXPECT_TRUE(propertyListsEqual(group.at(Z), live("z", 300)));
  // The cloud's copy stamped 200, chosen from the old snapshot, must not replace the deletion made
  // since.
  EXPECT_TRUE(propertyListsEqual(group.at(X), tomb("x", 100, 700)));
  EXPECT_TRUE(propertyListsEqual(group.at(Y), live("y", 100)));
  // One line, for X alone: the cache still had no Y when the decision was applied, and Z was not
  // part of what the pass had decided.
  EXPECT_EQ(TestLog::shared().find("AM", "    entry changed meanwhile, left to the next pass:").size(), 1u);

  // With nothing interfering, the deletion at 700 now beats the cloud's 200, and Z goes to the
  // cloud as an entry it lacks.
  pass(cache);
  for (const auto& copy : {cache, cloud}) {
    AnyDictionary result = copy->group();
    EXPECT_TRUE(propertyListsEqual(result.at(Z), live("z", 300)));
    EXPECT_TRUE(propertyListsEqual(result.at(X), tomb("x", 100, 700)));
    EXPECT_TRUE(propertyListsEqual(result.at(Y), live("y", 100)));
  }
}

}  // namespace
}  // namespace tove
