// App-group suites and the gateway that announces their changes to the
// other processes of the maker, over a private session bus.

#include <gtest/gtest.h>

#include <chrono>

#include "Basalt/Foundation/GlobalDefaultNotificationGateway.h"
#include "Platform/Dispatch/DispatchTime.h"
#include "Platform/Foundation/DarwinNotificationCenter.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Basalt/Foundation/PrivateBus.h"
#include "tests/Platform/Foundation/SharedFolders.h"
#include "tests/support/TestSupport.h"

namespace basalt {
namespace {

using foundation::AnyValue;
using foundation::Notification;
using foundation::NotificationCenter;
using foundation::UserDefaults;
using std::chrono::milliseconds;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

// Posts the change notification by hand and stores nothing, so a test decides exactly how many
// changes the gateway sees and when.
void announceLocalChange(const std::shared_ptr<UserDefaults>& defaults) {
  NotificationCenter::default_()->post(UserDefaults::didChangeNotification, AnyValue(defaults));
}

// Opens the group's suite with the gateway listening and waits for the
// announcement of its first write, the group name's, and for the gateway's
// re-post of it as it comes back from the bus: what a test counts after it
// is its own doing.
std::shared_ptr<UserDefaults> openGroup(testing::NotificationCounter& counter, const std::string& group) {
  auto gateway = GlobalDefaultNotificationGateway::shared();
  bool reposted = false;
  // Added before the suite is opened, so the re-post cannot slip past. The empty object lets
  // notifications of every suite in, hence the group check in the handler.
  auto observer = NotificationCenter::default_()->addObserver(
      UserDefaults::didChangeNotification, AnyValue(), nullptr, [&](const Notification& notification) {
        auto emitter = notification.userInfo.find(GlobalDefaultNotificationGateway::emitterKey);
        auto defaults = notification.object.object<UserDefaults>();
        // The emitter tells the gateway's re-post from the suite's own local notification, and the
        // group name tells it from a late re-post for another group.
        if (emitter != notification.userInfo.end() && emitter->second.objectIdentity() == gateway.get() && defaults &&
            defaults->defaultGroupName() == group) {
          reposted = true;
        }
      });
  auto suite = UserDefaults::defaultsForGroup(group);
  // Waits for both events: one that was still under way on return would be counted as the test's
  // doing. EXPECT is used because ASSERT cannot return from a function with a result.
  EXPECT_TRUE(spinMainLoopUntil([&] { return counter.count(group + ".defaults.changed") > 0 && reposted; }))
      << "the group name's own write was not announced and re-posted";
  // The handler holds references to locals of this function, so it must be gone before the return.
  NotificationCenter::default_()->removeObserver(observer);
  return suite;
}

TEST(DefaultsForGroup, NoGroupGivesNothingAndSaysNothing) {
  testing::LogCapture log;
  // A missing group and an empty one are treated alike: null, not the standard defaults that a
  // name which cannot be opened gives.
  EXPECT_EQ(UserDefaults::defaultsForGroup(std::nullopt), nullptr);
  EXPECT_EQ(UserDefaults::defaultsForGroup(""), nullptr);
  EXPECT_TRUE(log.lines().empty());
}

TEST(DefaultsForGroup, OpensTheSuiteOfTheGroupMarkedWithItsName) {
  testing::usePrivateBus();
  auto suite = UserDefaults::defaultsForGroup("group.mark");
  ASSERT_NE(suite, nullptr);
  EXPECT_EQ(suite->domainName(), "group.mark");  // no team prefix in this program's bundle
  EXPECT_EQ(suite->defaultGroupName(), "group.mark");
  // Reads the mark by its key through withSuiteName, which shows that it is stored in the suite
  // and is not just an answer of defaultGroupName.
  EXPECT_EQ(UserDefaults::withSuiteName("group.mark")->string("OvDefaultGroupName"), "group.mark");
  // The whole list is compared, so no other test in this process may open this group.
  EXPECT_EQ(GlobalDefaultNotificationGateway::shared()->registeredDefaults("group.mark"),
            std::vector<std::shared_ptr<UserDefaults>>{suite});
  EXPECT_EQ(UserDefaults::standard()->defaultGroupName(), std::nullopt);
}

TEST(DefaultsForGroup, ASuiteThatCannotBeOpenedFallsBackToTheStandardDefaults) {
  testing::usePrivateBus();
  // Capturing starts after the bus is set up, so the exact comparison below sees just what the
  // lookup logs.
  testing::LogCapture log;
  EXPECT_EQ(UserDefaults::defaultsForGroup("not/a/name"), UserDefaults::standard());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"WARN:  defaults(forGroup:) did not find app-group defaults: not/a/name"});
}

TEST(DefaultsForGroup, AStoredGroupNameThatDiffersIsKeptAndReported) {
  testing::usePrivateBus();
  // The differing name has to be stored before the first defaultsForGroup, which would otherwise
  // mark the suite with its own name.
  UserDefaults::withSuiteName("group.moved")->set(AnyValue("group.other"), "OvDefaultGroupName");
  testing::LogCapture log;
  auto first = UserDefaults::defaultsForGroup("group.moved");
  auto second = UserDefaults::defaultsForGroup("group.moved");
  const std::string warning = "WARN:  OvDefaults: default name mismatch expected: group.moved set: group.other";
  std::vector<std::string> warnings;
  for (const auto& line : log.lines()) {
    // Keeps warnings alone, so lines of other levels do not disturb the comparison.
    if (line.rfind("WARN:", 0) == 0) warnings.push_back(line);
  }
  // One warning for each open: the mismatch is reported again the second time, not remembered.
  EXPECT_EQ(warnings, (std::vector<std::string>{warning, warning}));
  EXPECT_EQ(first->defaultGroupName(), "group.other");
  // Registration goes by the stored name, not the requested one, and keeps the order of opening.
  EXPECT_EQ(GlobalDefaultNotificationGateway::shared()->registeredDefaults("group.other"),
            (std::vector<std::shared_ptr<UserDefaults>>{first, second}));
}

TEST(Gateway, RegistersEveryObjectOnce) {
  testing::usePrivateBus();
  auto first = UserDefaults::defaultsForGroup("group.twice");
  auto second = UserDefaults::defaultsForGroup("group.twice");
  auto gateway = GlobalDefaultNotificationGateway::shared();
  // Opening has already registered this object, so registering it again must leave the list at two
  // entries. The object decides what a duplicate is, not the group, since both share one.
  gateway->register_(first);
  EXPECT_EQ(gateway->registeredDefaults("group.twice"), (std::vector<std::shared_ptr<UserDefaults>>{first, second}));
}

// The gateway's module logger takes the global logger of its creation: its
// lines are checked in a fresh process.
TEST_CHILD(gatewayLogLines) {
  auto gateway = GlobalDefaultNotificationGateway::shared();
  // The standard defaults have no group name, so this reaches the warning about registering
  // without one.
  gateway->register_(UserDefaults::standard());
  gateway->receiveRemoteChange(std::nullopt);
  // Well formed, but no suite of that group was opened in this process: the group is found by
  // cutting ".defaults.changed" off the name. The next name lacks that ending, so it yields no
  // group.
  gateway->receiveRemoteChange("group.nobody.defaults.changed");
  gateway->receiveRemoteChange("odd");
}

TEST(Gateway, OddRegistrationsAndNotificationsAreOnlyLogged) {
  // The trace level is needed for the expected lines that are neither warnings nor errors.
  auto child = wendaro::testing::runTestChild("gatewayLogLines", {{"LOGLEVEL", "trace"}});
  ASSERT_EQ(child.exitCode, 0) << child.err;
  // Both streams are joined, so the test depends neither on where a line is written nor on the
  // order of the lines.
  std::string all = child.out + child.err;
  for (const char* line : {
           "WARN:  GN:       attempt to register defaults w/o groupname?!",
           "ERROR: GN:       received remote notification w/o name?!",
           "GN:       received remote defaults change: group.nobody.defaults.changed group.nobody",
           "GN:       no defaults registered for remote defaults change: group.nobody.defaults.changed",
           "WARN:  GN:       received remote defaults change w/o proper name: odd",
       }) {
    EXPECT_NE(all.find(line), std::string::npos) << line << "\nin:\n" << all;
  }
}

TEST(Gateway, TenChangesOfAGroupMakeOneAnnouncement) {
  testing::NotificationCounter counter;
  auto suite = openGroup(counter, "group.burst");
  // Taken after openGroup has waited out the group name's own announcement. If that left the count
  // at 1, ten changes must bring it to 2, not 11.
  int before = counter.count("group.burst.defaults.changed");
  for (int i = 0; i < 10; ++i) announceLocalChange(suite);
  ASSERT_TRUE(spinMainLoopUntil([&] { return counter.count("group.burst.defaults.changed") > before; }));
  // Longer than the gateway's delay of 0.2 seconds, so a second announcement would have arrived by
  // the time of the count.
  spinMainLoopFor(milliseconds(500));
  EXPECT_EQ(counter.count("group.burst.defaults.changed"), before + 1);
}

TEST(Gateway, AChangeOfAnotherGroupPostponesTheCommonAnnouncement) {
  testing::NotificationCounter counter;
  // B changes 0.1 seconds after A, within A's 0.2 seconds. A machine so
  // busy that more than 0.18 seconds went by in between has not shown the
  // case: it is shown again with two new groups.
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 20) << "never changed B within A's delay";
    const std::string nameA = "group.a" + std::to_string(attempt) + ".defaults.changed";
    const std::string nameB = "group.b" + std::to_string(attempt) + ".defaults.changed";
    auto a = openGroup(counter, "group.a" + std::to_string(attempt));
    auto b = openGroup(counter, "group.b" + std::to_string(attempt));
    int beforeA = counter.count(nameA);
    int beforeB = counter.count(nameB);
    const auto changeOfA = std::chrono::steady_clock::now();
    announceLocalChange(a);
    spinMainLoopFor(milliseconds(100));
    const auto changeOfB = std::chrono::steady_clock::now();
    announceLocalChange(b);
    std::chrono::steady_clock::time_point firstArrival{};
    ASSERT_TRUE(spinMainLoopUntil([&] {
      // The default time point stands for "nothing yet". The time is taken at the first check that
      // sees either count rise, so it can be later than the arrival but not earlier.
      if (firstArrival == std::chrono::steady_clock::time_point{} &&
          (counter.count(nameA) > beforeA || counter.count(nameB) > beforeB)) {
        firstArrival = std::chrono::steady_clock::now();
      }
      return counter.count(nameA) > beforeA && counter.count(nameB) > beforeB;
    }));
    // Checked after both announcements are in, so a discarded attempt leaves none of its own to
    // arrive during the next one.
    if (changeOfB - changeOfA > milliseconds(180)) continue;
    // Both wait for 0.2 seconds after the change of B (a little slack for the clock).
    EXPECT_GE(firstArrival - changeOfB, milliseconds(190));
    spinMainLoopFor(milliseconds(400));
    EXPECT_EQ(counter.count(nameA), beforeA + 1);
    EXPECT_EQ(counter.count(nameB), beforeB + 1);
    break;
  }
}

TEST(Gateway, ChangesOfTheStandardDefaultsAreNotAnnounced) {
  testing::NotificationCounter counter;
  // Called for its effect: without a gateway in the process, silence would prove nothing.
  GlobalDefaultNotificationGateway::shared();
  UserDefaults::standard()->set(AnyValue(1), "local");
  spinMainLoopFor(milliseconds(500));
  EXPECT_EQ(counter.total(), 0);
}

TEST(Gateway, ARemoteChangeIsRepostedForEachSuiteAndNotAnnouncedAgain) {
  testing::NotificationCounter counter;
  auto first = openGroup(counter, "group.remote");
  // Opened directly, without openGroup's wait: the first open has already stored the group name.
  auto second = UserDefaults::defaultsForGroup("group.remote");
  auto gateway = GlobalDefaultNotificationGateway::shared();
  std::vector<std::shared_ptr<UserDefaults>> reposted;
  auto observer = NotificationCenter::default_()->addObserver(
      UserDefaults::didChangeNotification, AnyValue(), nullptr, [&](const Notification& notification) {
        auto emitter = notification.userInfo.find(GlobalDefaultNotificationGateway::emitterKey);
        if (emitter != notification.userInfo.end() && emitter->second.objectIdentity() == gateway.get()) {
          // Collects the objects instead of counting, so the test can tell one re-post per suite
          // from two for the same suite.
          reposted.push_back(notification.object.object<UserDefaults>());
        }
      });
  int before = counter.count("group.remote.defaults.changed");
  // Stands in for another process. The counter sees this post too, so it accounts for the one
  // extra announcement expected below; a second would be the gateway sending the change back out.
  counter.post("group.remote.defaults.changed");
  ASSERT_TRUE(spinMainLoopUntil([&] { return reposted.size() == 2; }));
  EXPECT_EQ(reposted, (std::vector<std::shared_ptr<UserDefaults>>{first, second}));
  spinMainLoopFor(milliseconds(500));
  EXPECT_EQ(counter.count("group.remote.defaults.changed"), before + 1);
  NotificationCenter::default_()->removeObserver(observer);
}

TEST_CHILD(changeSharedGroup) {
  // Parent and child must use the same folders, or the parent's suite could not read the value
  // written here.
  wendaro::testing::useParentFolders();
  auto suite = UserDefaults::defaultsForGroup("group.shared");
  bool announced = false;
  auto center = foundation::DarwinNotificationCenter::center();
  if (!center) {
    std::printf("no bus\n");
    return;
  }
  // Listening starts before the write, so the announcement cannot be missed.
  auto observer = center->addObserver(
      "group.shared.defaults.changed", [&](const std::string&) { announced = true; });
  suite->set(AnyValue("from the child"), "greeting");
  // The wait also keeps the process alive through the gateway's delay; leaving right after the
  // write would end it with the announcement still pending.
  std::printf("%s\n", spinMainLoopUntil([&] { return announced; }) ? "announced" : "silent");
}

TEST(Gateway, AnotherProcessesChangeArrivesAsALocalNotification) {
  testing::NotificationCounter counter;
  auto suite = openGroup(counter, "group.shared");
  auto gateway = GlobalDefaultNotificationGateway::shared();
  int reposts = 0;
  // Limited to this suite's notifications; the emitter key then leaves out those that no gateway
  // re-posted.
  auto observer = NotificationCenter::default_()->addObserver(
      UserDefaults::didChangeNotification, AnyValue(suite), nullptr, [&](const Notification& notification) {
        if (notification.userInfo.count(GlobalDefaultNotificationGateway::emitterKey)) ++reposts;
      });
  int before = counter.count("group.shared.defaults.changed");
  auto child = wendaro::testing::runTestChild("changeSharedGroup", wendaro::testing::withParentFolders({{"WENDARO_TEST_PRIVATE_BUS", "1"}}));
  ASSERT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "announced\n");
  ASSERT_TRUE(spinMainLoopUntil([&] { return reposts == 1; }));
  // Read through the object opened before the child ran, so it has to pick up a value written by
  // another process.
  EXPECT_EQ(suite->string("greeting"), "from the child");
  spinMainLoopFor(milliseconds(500));
  EXPECT_EQ(reposts, 1);
  // The one addition is the child's announcement; the parent's re-post must not cause another.
  EXPECT_EQ(counter.count("group.shared.defaults.changed"), before + 1);
  NotificationCenter::default_()->removeObserver(observer);
}

TEST_CHILD(gatewayWithoutBus) {
  auto gateway = GlobalDefaultNotificationGateway::shared();
  auto suite = UserDefaults::defaultsForGroup("group.alone");
  suite->set(AnyValue(1), "k");
  // Runs past the delay of 0.2 seconds, so an announcement of the write would come due while there
  // is no bus.
  spinMainLoopFor(milliseconds(300));
  std::printf("dnc %s\n", gateway->dnc ? "present" : "empty");
}

TEST(Gateway, WithoutASessionBusTheCentreStaysEmpty) {
  // Needs a process of its own: the gateway is shared within a process, and other tests here use
  // it with a working bus.
  auto child = wendaro::testing::runTestChild(
      "gatewayWithoutBus", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}, {"LOGLEVEL", std::nullopt}});
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "dnc empty\n");
  EXPECT_NE(child.err.find("failed to get distributed notification center!"), std::string::npos) << child.err;
}

}  // namespace
}  // namespace basalt
