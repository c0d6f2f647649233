// The account store without app groups: both suites are the standard
// defaults. Group keys, loading and merging, creating and changing
// accounts, the inactive list, the life cycle, change events and the
// reactions to the cloud store.

#include <gtest/gtest.h>

#include "Platform/Foundation/NSUbiquitousKeyValueStore.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ToveCore/Accounts/ToveAccountConfigKeys.h"
#include "tests/ToveCore/Accounts/ToveTestSupport.h"

namespace tove {
namespace {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::NSUbiquitousKeyValueStore;
using foundation::UserDefaults;
using foundation::UUID;
using testing::alphaKey;
using testing::betaKey;
using testing::EventRecorder;
using testing::settle;

using testing::alphaCloud;
using testing::betaCloud;

// Whole seconds, like the stored "LM" stamps, so that a stamp made between two calls lies between
// their results, both ends included.
std::int64_t now() { return static_cast<std::int64_t>(foundation::Date::now().timeIntervalSince1970()); }

// Plays the part of another writer: the helpers change and read the groups in the defaults
// directly, past the store, which has to notice such changes by itself.
class AccountStoreTest : public testing::AccountLayerTest {
 protected:
  std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }
  // A group that is not there reads as an empty one, so putEntry can start a new group and checks
  // need no case of their own for it.
  AnyDictionary group(const std::string& key) { return defaults()->dictionary(key).value_or(AnyDictionary()); }
  // A group is one dictionary under one key, so an entry is added by reading the group, changing
  // the copy and writing it back whole. The entry's key is a plain text, not a UUID, so that tests
  // can store malformed ones; an entry already under that text is replaced.
  void putEntry(const std::string& key, const std::string& text, AnyValue value) {
    AnyDictionary changed = group(key);
    changed[text] = std::move(value);
    defaults()->set(AnyValue(changed), key);
  }
  // The name is set last and wins over a "name" in extra, which is there for fields such as "LM",
  // "TS" or "refuse".
  static AnyValue config(const std::string& name, AnyDictionary extra = {}) {
    extra["name"] = AnyValue(name);
    return AnyValue(extra);
  }
  // A set, because the order of the accounts does not matter here. Two accounts of the same name
  // show up as one, so tests give their accounts different names.
  std::set<std::string> names() {
    std::set<std::string> found;
    for (const auto& [uuid, account] : store()->accounts) found.insert(account->name());
    return found;
  }
  std::shared_ptr<ToveAccount> named(const std::string& name) {
    for (const auto& [uuid, account] : store()->accounts) {
      if (account->name() == name) return account;
    }
    return nullptr;
  }
};

TEST_F(AccountStoreTest, GroupKeysFollowTheRegisteredKinds) {
  EXPECT_EQ(ToveAccountManager::accountsKey(ToveServiceID::github), "accounts_org_orvane_orv1_github");
  EXPECT_FALSE(store()->isRunning());
  // The map is filled by resume, not when the store is made; operations called before that find no
  // group for their kind.
  EXPECT_TRUE(store()->serviceIDToAccountKey.empty());
  store()->resume();
  EXPECT_TRUE(store()->isRunning());
  EXPECT_EQ(store()->serviceIDToAccountKey,
            (std::unordered_map<ToveServiceID, std::string>{{testing::AlphaService::serviceIdentifier(), alphaKey},
                                                            {testing::BetaService::serviceIdentifier(), betaKey}}));
  // Each registered kind has one local and one cloud group, two kinds thus two keys in each set.
  EXPECT_EQ(store()->localAccountKeys, (std::set<std::string>{alphaKey, betaKey}));
  EXPECT_EQ(store()->cloudAccountKeys, (std::set<std::string>{alphaCloud, betaCloud}));
  auto watching = log().find("AM", "Watching keys:");
  ASSERT_EQ(watching.size(), 1u);
  EXPECT_EQ(watching[0].level, basalt::LogLevel::log);
  // A single value: the local keys joined by a comma. The cloud keys are not listed in it.
  EXPECT_EQ(watching[0].values, std::vector<std::string>{alphaKey + "," + betaKey});
  EXPECT_TRUE(log().find("", "Using profile prefix:").empty());
  // Both suites are the standard defaults; the keychain has no group.
  EXPECT_EQ(store()->localDefaults, UserDefaults::standard());
  // Without an app group both suites are the same object, so what a test writes to the standard
  // defaults reaches the local and the cloud groups alike.
  EXPECT_EQ(store()->sharedDefaults, UserDefaults::standard());
  EXPECT_EQ(store()->keychain->group, std::nullopt);
  // The keychain calls back on the main queue, which is what lets password completions come on the
  // main thread.
  EXPECT_EQ(store()->keychain->cbQ, dispatch::DispatchQueue::main());
}

TEST_F(AccountStoreTest, AProfilePrefixIsReadOnceAndHidesOtherProfiles) {
  defaults()->set(AnyValue("p1_"), "ToveAccountsStorePrefix");
  // The same kind of entry under the plain and under the prefixed key; only the second may be
  // loaded.
  putEntry(alphaKey, UUID().uuidString(), config("unprefixed"));
  putEntry("p1_" + alphaKey, UUID().uuidString(), config("prefixed"));
  store()->resume();
  EXPECT_EQ(store()->localAccountKeys, (std::set<std::string>{"p1_" + alphaKey, "p1_" + betaKey}));
  // In a cloud key the prefix stands behind "kvs_", not in front of it: "kvs_", then "p1_", then
  // the local key.
  EXPECT_EQ(store()->cloudAccountKeys, (std::set<std::string>{"kvs_p1_" + alphaKey, "kvs_p1_" + betaKey}));
  EXPECT_EQ(names(), std::set<std::string>{"prefixed"});
  auto warning = log().find("", "Using profile prefix:");
  ASSERT_EQ(warning.size(), 1u);
  EXPECT_EQ(warning[0].level, basalt::LogLevel::warn);
  EXPECT_EQ(warning[0].values, std::vector<std::string>{"p1_"});

  // Changing the default and even suspending and resuming must not switch the profile: the same
  // store keeps "p1_", or its accounts would change under a running program.
  defaults()->set(AnyValue("p2_"), "ToveAccountsStorePrefix");
  store()->suspend();
  store()->resume();
  EXPECT_EQ(store()->ToveAccountsStorePrefix(), "p1_");
  EXPECT_TRUE(store()->localAccountKeys.count("p1_" + alphaKey));
}

TEST_F(AccountStoreTest, LoadingMergesTheLocalAndCloudGroups) {
  // One UUID for each case of the merge: in one group only, in both, deleted on either side, and
  // written in lower case. With the two malformed entries below that makes ten stored entries, of
  // which four accounts remain.
  UUID localOnly, cloudOnly, both, localTomb, cloudTomb, lower;
  putEntry(alphaKey, localOnly.uuidString(), config("local"));
  putEntry(alphaCloud, cloudOnly.uuidString(), config("cloud"));
  // The two copies carry different names, so the loaded name tells which of them won; neither has
  // an "LM", and the cloud copy is taken.
  putEntry(alphaKey, both.uuidString(), config("both, local copy"));
  putEntry(alphaCloud, both.uuidString(), config("both, cloud copy"));
  // "TS" marks a deleted account; the entry still has its name, but must not be loaded.
  putEntry(betaKey, localTomb.uuidString(), config("deleted here", {{"TS", AnyValue(5)}}));
  // Live in the local group, deleted in the cloud group: the cloud's tombstone has to win, or a
  // deleted account would come back on this machine.
  putEntry(betaKey, cloudTomb.uuidString(), config("live here"));
  putEntry(betaCloud, cloudTomb.uuidString(), config("deleted in the cloud", {{"TS", AnyValue(5)}}));
  // uuidString gives capitals, so the text is lowered by hand to get a key that differs from it in
  // case but names the same UUID.
  std::string lowerText = lower.uuidString();
  std::transform(lowerText.begin(), lowerText.end(), lowerText.begin(), ::tolower);
  putEntry(betaKey, lowerText, config("lower case"));
  putEntry(alphaKey, "not-a-uuid", config("bad key"));
  UUID notDictionary;
  putEntry(alphaKey, notDictionary.uuidString(), AnyValue("just text"));

  store()->resume();
  EXPECT_EQ(names(), (std::set<std::string>{"local", "cloud", "both, cloud copy", "lower case"}));
  // The entry is found under the parsed UUID, so the case of the stored text plays no part in an
  // account's identity.
  EXPECT_EQ(store()->accounts.at(lower)->uuid(), lower);
  // The local copy of an account in the cloud is gone; tombstones and bad
  // entries stay where they are.
  EXPECT_FALSE(group(alphaKey).count(both.uuidString()));
  // The live copy is removed as well, not just passed over, since the cloud group holds a
  // tombstone for it.
  EXPECT_FALSE(group(betaKey).count(cloudTomb.uuidString()));
  EXPECT_TRUE(group(betaKey).count(localTomb.uuidString()));
  EXPECT_TRUE(group(betaCloud).count(cloudTomb.uuidString()));
  // Entries that cannot be read are logged and left as they are: loading does not throw away what
  // it does not understand.
  EXPECT_TRUE(group(alphaKey).count("not-a-uuid"));
  EXPECT_TRUE(group(alphaKey).count(notDictionary.uuidString()));
  auto badKey = log().find("AM", "could not parse account UUID:");
  ASSERT_EQ(badKey.size(), 1u);
  EXPECT_EQ(badKey[0].level, basalt::LogLevel::error);
  EXPECT_EQ(badKey[0].values[0], "not-a-uuid");
  EXPECT_EQ(badKey[0].values[1], "in:");
  auto badValue = log().find("AM", "value of account");
  ASSERT_EQ(badValue.size(), 1u);
  // The line names the entry and shows the value found in place of the dictionary.
  EXPECT_EQ(badValue[0].values, (std::vector<std::string>{notDictionary.uuidString(), "is not a config-dict?", "just text"}));
}

TEST_F(AccountStoreTest, AKindThatRefusesAConfigurationIsLogged) {
  UUID refused;
  // The test kind makes no account from a configuration with "refuse" in it, which stands for a
  // kind that cannot use what is stored.
  putEntry(alphaKey, refused.uuidString(), config("refused", {{"refuse", AnyValue(true)}}));
  store()->resume();
  EXPECT_TRUE(store()->accounts.empty());
  auto lines = log().find("AM", "service type");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].values[1], "did not create account");
  EXPECT_EQ(lines[0].values[3], alphaKey);
  EXPECT_EQ(lines[0].values[5], refused.uuidString());
  // Creating goes through the same refusal and gives null, so callers have to check the result.
  // The log then holds two lines, one from the load and one from this call.
  EXPECT_EQ(store()->createAccount({{"refuse", AnyValue(1)}}, testing::AlphaService::serviceIdentifier(), true), nullptr);
  EXPECT_EQ(log().find("AM", "service type").size(), 2u);
}

TEST_F(AccountStoreTest, CreateAddAndUpdateStampTheCurrentTime) {
  store()->resume();
  EventRecorder events(store());
  // Taken before and after the two creations, so that a stamp has to fall between them.
  std::int64_t before = now();
  // The "LM" of 1 given here must not be stored: the store puts the current time in its place.
  auto cloud = store()->createAccount({{"name", AnyValue("cloudy")}, {"LM", AnyValue(1)}},
                                      testing::AlphaService::serviceIdentifier(), false);
  auto local = store()->createAccount({{"name", AnyValue("homebound")}}, testing::BetaService::serviceIdentifier(), true);
  std::int64_t after = now();
  ASSERT_TRUE(cloud && local);
  // A new account is announced as a change of the set, "none", once for each creation.
  EXPECT_EQ(events.take(), (std::vector<std::string>{"none", "none"}));
  EXPECT_EQ(store()->accounts.at(cloud->uuid()), cloud);
  // Gives nullopt for an entry without "LM", so a missing stamp fails an assertion instead of
  // throwing from at().
  auto stamp = [](const AnyDictionary& stored) { return stored.count("LM") ? stored.at("LM").numberAsInt64() : std::nullopt; };
  AnyDictionary cloudEntry = storedEntry(alphaCloud, cloud->uuid());
  ASSERT_TRUE(stamp(cloudEntry));
  EXPECT_GE(*stamp(cloudEntry), before);
  EXPECT_LE(*stamp(cloudEntry), after);
  EXPECT_EQ(cloudEntry.at("name"), AnyValue("cloudy"));
  // An account is written to one group only: the cloud account is not under the local key, and the
  // local one below is not under the cloud key.
  EXPECT_TRUE(storedEntry(alphaKey, cloud->uuid()).empty());
  EXPECT_TRUE(storedEntry(betaKey, local->uuid()).count("LM"));
  EXPECT_TRUE(storedEntry(betaCloud, local->uuid()).empty());
  EXPECT_FALSE(store()->isLocalOnly(*cloud));
  EXPECT_TRUE(store()->isLocalOnly(*local));

  // The cloud account reaches the cloud store; the store's own writes bring
  // reloads that change nothing.
  settle(store());
  EXPECT_TRUE(events.take().empty());
  // Read from the cloud store itself, not from the defaults, to see that the sync pass really
  // carried the group over.
  auto cloudGroup = NSUbiquitousKeyValueStore::defaultStore()->dictionary(alphaCloud);
  ASSERT_TRUE(cloudGroup);
  EXPECT_TRUE(cloudGroup->count(cloud->uuid().uuidString()));
  // The only account of this kind is local, so its cloud group is not made at all, not even as an
  // empty one.
  EXPECT_FALSE(NSUbiquitousKeyValueStore::defaultStore()->dictionary(betaCloud));

  // An update merges the values and stamps now, whatever "LM" it carries.
  store()->updateAccount(local, {{"name", AnyValue("renamed")}, {"LM", AnyValue(7)}, {"host", AnyValue("h")}});
  // The event still has the old name: updateAccount writes the entry and announces, but the
  // account object changes only with the reload that follows. One update therefore gives two
  // events, "homebound" now and "renamed" after settling.
  EXPECT_EQ(events.take(), std::vector<std::string>{"homebound"});
  AnyDictionary updated = storedEntry(betaKey, local->uuid());
  EXPECT_EQ(updated.at("name"), AnyValue("renamed"));
  EXPECT_EQ(updated.at("host"), AnyValue("h"));
  // The 7 passed in is replaced by the time of the update, which cannot lie before the start of
  // the test.
  EXPECT_GE(*stamp(updated), before);
  EXPECT_EQ(local->name(), "homebound");  // the reload the write brings updates the object
  settle(store());
  EXPECT_EQ(local->name(), "renamed");
  EXPECT_EQ(events.take(), std::vector<std::string>{"renamed"});

  // Without values nothing is written and nothing is said but one line.
  auto stored = group(betaKey);
  store()->updateAccount(local, {});
  // The whole group is compared, "LM" included, so an update without values must not even renew
  // the stamp.
  EXPECT_EQ(group(betaKey), stored);
  EXPECT_TRUE(events.take().empty());
  auto idle = log().find("", "called");
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_EQ(idle[0].level, basalt::LogLevel::log);
  EXPECT_EQ(idle[0].values[0], "updateAccount(_:with:)");
  EXPECT_EQ(idle[0].values[1], "w/o any changes to:");
}

TEST_F(AccountStoreTest, OperationsWithoutGroupsAreLoggedAndStoreNothing) {
  // Made by its kind and not by the store, so the store has no entry for it in any state.
  auto stranger = testing::AlphaService::make(UUID(), {{"name", AnyValue("stranger")}});
  EventRecorder events(store());
  // Not running: no group keys.
  store()->addAccount(stranger, false);
  EXPECT_EQ(log().find("AM", "got no account key for serviceID:").size(), 1u);
  store()->updateAccount(stranger, {{"name", AnyValue("x")}});
  EXPECT_EQ(log().find("", "updateAccount(_:with:) got no defaults key for account:").size(), 1u);
  // Without a group for the kind nothing is made and the result is null. The line is the same as
  // for addAccount, which brings the count to two; updateAccount logs a line of its own.
  EXPECT_EQ(store()->createAccount({}, ToveServiceID::github, true), nullptr);
  EXPECT_EQ(log().find("AM", "got no account key for serviceID:").size(), 2u);
  EXPECT_TRUE(events.take().empty());
  EXPECT_TRUE(store()->accounts.empty());
  // The failed calls must not leave a group behind either.
  EXPECT_FALSE(defaults()->object(alphaKey).asDictionary());

  // Running, but an account without stored values: logged, still announced.
  store()->resume();
  store()->updateAccount(stranger, {{"name", AnyValue("x")}});
  EXPECT_EQ(log().find("AM", "did not find values for account UUID:").size(), 1u);
  // The only event comes from the update: resuming with no accounts stored announces nothing.
  EXPECT_EQ(events.take(), std::vector<std::string>{"stranger"});
  // An update changes an entry that exists and does not make one.
  EXPECT_TRUE(storedEntry(alphaKey, stranger->uuid()).empty());
}

TEST_F(AccountStoreTest, TheInactiveListHoldsEachAccountOnce) {
  store()->resume();
  auto a = store()->createAccount({{"name", AnyValue("a")}}, testing::AlphaService::serviceIdentifier(), true);
  auto b = store()->createAccount({{"name", AnyValue("b")}}, testing::BetaService::serviceIdentifier(), true);
  settle(store());
  EventRecorder events(store());
  // An account is active unless it is on the list, so activating a new one changes nothing and is
  // not announced.
  store()->activateAccount(a);
  EXPECT_TRUE(events.take().empty());
  store()->deactivateAccount(a);
  // The second call finds the account on the list already: no second entry and no second event.
  store()->deactivateAccount(a);
  EXPECT_EQ(events.take(), std::vector<std::string>{"a"});
  EXPECT_EQ(defaults()->stringArray(ToveAccountConfigKeys::inactiveGUIDs),
            std::vector<std::string>{a->uuid().uuidString()});
  EXPECT_FALSE(store()->isActive(*a));
  EXPECT_TRUE(store()->isActive(*b));
  EXPECT_EQ(store()->activeAccounts(), std::vector<std::shared_ptr<ToveAccount>>{b});
  store()->activateAccount(a);
  EXPECT_EQ(events.take(), std::vector<std::string>{"a"});
  // Taking out the last entry leaves an empty list, not a missing one.
  EXPECT_EQ(defaults()->stringArray(ToveAccountConfigKeys::inactiveGUIDs), std::vector<std::string>{});

  // A list with anything but texts counts as absent.
  defaults()->set(AnyValue(AnyArray{AnyValue(a->uuid().uuidString()), AnyValue(42)}), ToveAccountConfigKeys::inactiveGUIDs);
  // The list names this account, but the number 42 beside it makes the whole list unreadable as
  // texts, so no account counts as inactive.
  EXPECT_TRUE(store()->isActive(*a));
  EXPECT_EQ(store()->activeAccounts().size(), 2u);
  // Since the mixed list counts as absent, the new one starts empty and replaces it: it holds b
  // alone, and the entry for a is gone.
  store()->deactivateAccount(b);
  EXPECT_EQ(defaults()->stringArray(ToveAccountConfigKeys::inactiveGUIDs),
            std::vector<std::string>{b->uuid().uuidString()});
  settle(store());
}

TEST_F(AccountStoreTest, ResumeTwiceSuspendAndResumeAgain) {
  putEntry(alphaKey, UUID().uuidString(), config("kept"));
  store()->resume();
  // The second call only warns; a single "resuming ..." line shows that the start-up did not run
  // twice, which could register the observers twice.
  store()->resume();
  auto warning = log().find("AM", "called resume on an running AM");
  ASSERT_EQ(warning.size(), 1u);
  EXPECT_EQ(warning[0].level, basalt::LogLevel::warn);
  EXPECT_EQ(log().find("AM", "resuming ...").size(), 1u);

  store()->suspend();
  EXPECT_FALSE(store()->isRunning());
  EXPECT_TRUE(store()->localAccountKeys.empty());
  EXPECT_TRUE(store()->cloudAccountKeys.empty());
  EXPECT_TRUE(store()->serviceIDToAccountKey.empty());
  // Suspending drops the group keys but keeps the loaded accounts, so they can still be shown
  // while the store is at rest.
  EXPECT_EQ(names(), std::set<std::string>{"kept"});
  EXPECT_EQ(log().find("AM", "suspending ...").size(), 1u);
  // Suspending twice is harmless and logged at info, lower than the warning for resuming twice.
  store()->suspend();
  auto inactive = log().find("AM", "called suspend on an inactive AM");
  ASSERT_EQ(inactive.size(), 1u);
  EXPECT_EQ(inactive[0].level, basalt::LogLevel::info);

  // Suspended, it no longer follows the suite.
  putEntry(alphaKey, UUID().uuidString(), config("while suspended"));
  settle(store());
  EXPECT_EQ(names(), std::set<std::string>{"kept"});

  store()->resume();
  EXPECT_TRUE(store()->isRunning());
  // The keys are built anew by each resume, one for each of the two kinds.
  EXPECT_EQ(store()->localAccountKeys.size(), 2u);
  // Resuming reads the groups again and so catches up with the entry written in the meantime.
  EXPECT_EQ(names(), (std::set<std::string>{"kept", "while suspended"}));
}

TEST_F(AccountStoreTest, ReleasingTheStoreSuspendsIt) {
  store()->resume();
  // Watches the store without keeping it alive. It can only expire if nothing the store set up in
  // resume, such as an observer or a queued block, still owns it.
  std::weak_ptr<ToveAccountManager> weak = store();
  store_.reset();
  EXPECT_TRUE(weak.expired());
  // The destructor suspends a store that is still running, as an explicit suspend would.
  EXPECT_EQ(log().find("AM", "suspending ...").size(), 1u);
  // Its observers are gone: a change of the suite reaches nobody.
  putEntry(alphaKey, UUID().uuidString(), config("late"));
  testing::drainMainQueue();
  EXPECT_EQ(log().find("AM", "defaults changed, reloading accounts ...").size(), 0u);
}

TEST_F(AccountStoreTest, ReloadEventsComeInOrder) {
  UUID first, second, gone;
  putEntry(alphaKey, first.uuidString(), config("first"));
  putEntry(alphaKey, second.uuidString(), config("second"));
  putEntry(alphaKey, gone.uuidString(), config("gone"));
  // Made before resume, so that the events of the first load are recorded too.
  EventRecorder events(store());
  store()->resume();
  // Three accounts come in with the load but are announced as one change of the set.
  EXPECT_EQ(events.take(), std::vector<std::string>{"none"});
  settle(store());
  EXPECT_TRUE(events.take().empty());

  // Another writer changes two accounts, removes one and adds one: the
  // changed accounts, then the set once.
  AnyDictionary alpha = group(alphaKey);
  alpha[first.uuidString()] = config("first, edited");
  alpha[second.uuidString()] = config("second, edited");
  alpha[UUID().uuidString()] = config("new");
  alpha.erase(gone.uuidString());
  // The count of "REPORT CHANGE:" lines below is compared with the events of this change alone, so
  // the lines of the first load have to go.
  log().clear();
  defaults()->set(AnyValue(alpha), alphaKey);
  settle(store());
  auto changes = events.take();
  // The last event is the one for the set. The order of the events before it is not fixed, so they
  // are sorted before the comparison.
  std::vector<std::string> edits(changes.begin(), changes.end() - 1);
  std::sort(edits.begin(), edits.end());
  EXPECT_EQ(edits, (std::vector<std::string>{"first, edited", "second, edited"}));
  // One account added and one removed give a single "none", and it comes after the edits: three
  // events in all.
  EXPECT_EQ(changes.back(), "none");
  EXPECT_EQ(names(), (std::set<std::string>{"first, edited", "second, edited", "new"}));
  // Each event was announced in the log before it went out.
  EXPECT_EQ(log().find("AM", "REPORT CHANGE:").size(), changes.size());
  EXPECT_FALSE(log().find("AM", "removing accounts:").empty());

  // A reload without changes says nothing.
  store()->reloadAccounts();
  EXPECT_TRUE(events.take().empty());
}

TEST_F(AccountStoreTest, CloudChangesOfOtherKeysAreIgnored) {
  store()->resume();
  settle(store());
  // Posts what the cloud store posts when another device changes it, then runs the main queue so
  // that the store has handled it before the checks.
  auto postChange = [](std::set<std::string> keys, int reason) {
    AnyArray list;
    for (const auto& key : keys) list.emplace_back(key);
    foundation::NotificationCenter::default_()->post(
        NSUbiquitousKeyValueStore::didChangeExternallyNotification, AnyValue(NSUbiquitousKeyValueStore::defaultStore()),
        {{NSUbiquitousKeyValueStore::changeReasonKey, AnyValue(reason)},
         {NSUbiquitousKeyValueStore::changedKeysKey, AnyValue(list)}});
    testing::drainMainQueue();
  };
  // The current sync pass; a change that is handled puts a new one in its place, one that is
  // ignored leaves it.
  auto pass = store()->syncOp;
  // The second key looks like an account group but belongs to no registered kind: keys are
  // compared whole and not by how they begin.
  postChange({"someone.else", "kvs_accounts_org_other"}, 0);
  EXPECT_TRUE(log().find("AM", "Handle KVS change:").empty());
  EXPECT_EQ(store()->syncOp, pass);

  // One key of the store's own among others is enough.
  postChange({"someone.else", alphaCloud}, 0);
  auto handled = log().find("AM", "Handle KVS change:");
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].level, basalt::LogLevel::info);
  EXPECT_EQ(handled[0].values[0], "serverChange");
  EXPECT_NE(store()->syncOp, pass);

  pass = store()->syncOp;
  // With reason 1 the change is handled although no key is named, so an empty list must not be
  // filtered out like a list of other programs' keys.
  postChange({}, 1);
  EXPECT_EQ(log().find("AM", "Handle KVS change:").size(), 2u);
  EXPECT_NE(store()->syncOp, pass);
}

TEST_F(AccountStoreTest, AnotherCloudAccountDropsTheCloudCache) {
  UUID mine, theirs, local;
  // Only this entry is in the cloud group; the one below is local and must outlive the change of
  // user.
  putEntry(alphaCloud, mine.uuidString(), config("mine", {{"LM", AnyValue(100)}}));
  putEntry(alphaKey, local.uuidString(), config("local"));
  store()->resume();
  settle(store());
  EXPECT_EQ(names(), (std::set<std::string>{"mine", "local"}));

  // The cloud store now belongs to another user, who has one account.
  auto cloud = NSUbiquitousKeyValueStore::defaultStore();
  cloud->set(AnyValue(AnyDictionary{{theirs.uuidString(), config("theirs", {{"LM", AnyValue(5)}})}}), alphaCloud);
  cloud->removeObject(betaCloud);
  store()->syncQueue->setSuspended(true);  // see the cache between drop and pass
  // Called directly instead of by a notification. Only alphaCloud is named as changed, yet the
  // checks below expect both cloud groups to be dropped: with another user none of the cached
  // cloud entries hold.
  store()->handleKVSChange(basalt::OvKeyValueStore::ChangeReason::accountChanged, {alphaCloud});
  EXPECT_EQ(defaults()->object(alphaCloud), AnyValue());
  EXPECT_EQ(defaults()->object(betaCloud), AnyValue());
  EXPECT_EQ(log().find("AM", "iCloud KVS account changed, drop local cloud account cache!").size(), 1u);
  // Has to come before settling, as the waiting pass cannot run while the queue is suspended.
  store()->syncQueue->setSuspended(false);
  settle(store());
  // Exactly one entry: "mine" was not merged back in from the old cache, although its "LM" of 100
  // is newer than the 5 of "theirs".
  EXPECT_EQ(group(alphaCloud).size(), 1u);
  EXPECT_TRUE(group(alphaCloud).count(theirs.uuidString()));
  EXPECT_EQ(names(), (std::set<std::string>{"theirs", "local"}));
}

TEST_F(AccountStoreTest, SharedIsMadeOnFirstUseAndCanBeSet) {
  // Clears whatever manager an earlier test may have left, so that the next call has to make one.
  ToveAccountManager::setShared(nullptr);
  auto first = ToveAccountManager::shared();
  EXPECT_EQ(ToveAccountManager::shared(), first);
  // Making the shared store does not start it; resuming is left to the program.
  EXPECT_FALSE(first->isRunning());
  auto mine = std::make_shared<ToveAccountManager>();
  ToveAccountManager::setShared(mine);
  EXPECT_EQ(ToveAccountManager::shared(), mine);
  // Takes this test's manager out again, so that later tests do not get it from shared().
  ToveAccountManager::setShared(nullptr);
}

}  // namespace
}  // namespace tove
