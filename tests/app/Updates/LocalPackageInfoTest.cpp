// The tracked package: which assignments announce (and how often), the
// change count, cancel and the description.

#include <gtest/gtest.h>

#include "app/Updates/LocalPackageInfo.h"

namespace wendaro {
namespace {

using State = LocalPackageInfo::State;
using CheckError = FetchAvailablePackageUpdatesOperation::UpdateError;

// These tests drive LocalPackageInfo through setState, setPins and cancel, and watch it through
// onChangeValue. pinsOf builds pin sets with a fixed version of 1.0.0, so a changed revision alone
// is enough to make two sets unequal. Watched pairs an info with a counter of its announcements,
// which tests reset after the set-up so that just the step under test is counted. The remaining
// checks read the change count, equality and description directly.
PackagePins pinsOf(const std::vector<std::pair<std::string, std::string>>& pins) {
  PackagePins result;
  for (const auto& [name, revision] : pins) {
    result.pins.push_back({name, foundation::URL::fileURLWithPath("/repos/" + name), revision, std::nullopt, "1.0.0"});
  }
  return result;
}

// The members initialise in order of declaration: info has to exist before the handler is
// registered on it. The handler captures this, so a Watched must stay where it was built; a copy
// would share the handler that counts into the original.
struct Watched {
  std::shared_ptr<LocalPackageInfo> info = std::make_shared<LocalPackageInfo>(foundation::URL::fileURLWithPath("/p/Tool", true));
  int announcements = 0;
  std::shared_ptr<basalt::ListenerType> handle = info->onChangeValue([this](const auto& object) {
    EXPECT_EQ(object.get(), info.get());
    ++announcements;
  });
};

TEST(LocalPackageInfoTest, AssignmentsAnnounceOnlyChanges) {
  auto op1 = std::make_shared<foundation::BlockOperation>();
  auto op2 = std::make_shared<foundation::BlockOperation>();
  struct Case {
    std::string name;
    State before;
    std::optional<PackagePins> pinsBefore;
    State after;
    std::optional<PackagePins> pinsAfter;  // given to setState(_:pins:)
    int announcements;
  };
  // Pins and state count separately. "new pins, new state" moves a from revision 1 to 2 and
  // loading to upToDate, so 2; with equal pins just the state counts, so 1. In the last row an
  // empty pin set still differs from no pins.
  for (const auto& c : std::vector<Case>{
           {"cancelled again", State::cancelled(), {}, State::cancelled(), {}, 0},
           {"notResolved again", State::notResolved(), {}, State::notResolved(), {}, 0},
           {"upToDate again", State::upToDate(), {}, State::upToDate(), {}, 0},
           {"same error case", State::failed(CheckError::notResolvedYet()), {}, State::failed(CheckError::notResolvedYet()), {}, 0},
           {"other error case", State::failed(CheckError::couldNotLoadPins()), {}, State::failed(CheckError::notResolvedYet()), {}, 1},
           {"error to none", State::failed(CheckError::couldNotLoadPins()), {}, State::failed(std::nullopt), {}, 1},
           {"same operation", State::loading(op1), {}, State::loading(op1), {}, 0},
           {"new operation", State::loading(op1), {}, State::loading(op2), {}, 1},
           {"same new pins", State::updatesAvailable(pinsOf({{"a", "2"}})), {}, State::updatesAvailable(pinsOf({{"a", "2"}})), {}, 0},
           {"other new pins", State::updatesAvailable(pinsOf({{"a", "2"}})), {}, State::updatesAvailable(pinsOf({{"a", "3"}})), {}, 1},
           {"same pins, new state", State::loading(op1), pinsOf({{"a", "1"}}), State::upToDate(), pinsOf({{"a", "1"}}), 1},
           {"new pins, new state", State::loading(op1), pinsOf({{"a", "1"}}), State::upToDate(), pinsOf({{"a", "2"}}), 2},
           {"first pins, same state", State::upToDate(), {}, State::upToDate(), pinsOf({}), 1},
       }) {
    SCOPED_TRACE(c.name);
    Watched watched;
    watched.info->setState(c.before, c.pinsBefore);
    // The set-up call may announce too, so the count restarts before the assignment under test.
    watched.announcements = 0;
    watched.info->setState(c.after, c.pinsAfter);
    EXPECT_EQ(watched.announcements, c.announcements);
    EXPECT_EQ(watched.info->state(), c.after);
  }
}

TEST(LocalPackageInfoTest, PinsAnnounceBeforeTheState) {
  Watched watched;
  std::vector<std::string> seen;
  // The handler records what the object reads at the moment of each announcement. One setState
  // with both parts gives two records, the first still showing the initial notResolved but with
  // the pins in place, so a listener that reacts to the new state already finds its pins.
  auto handle = watched.info->onChangeValue([&](const auto& info) {
    seen.push_back(std::string(info->state().caseName()) + (info->pins() ? "+pins" : ""));
  });
  watched.info->setState(State::upToDate(), pinsOf({{"a", "1"}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"notResolved+pins", "upToDate+pins"}));
  // A state without pins keeps the pins.
  watched.info->setState(State::cancelled(), std::nullopt);
  EXPECT_TRUE(watched.info->pins());
}

TEST(LocalPackageInfoTest, NumberOfChanges) {
  auto info = std::make_shared<LocalPackageInfo>(foundation::URL::fileURLWithPath("/p/Tool", true));
  const PackagePins after = pinsOf({{"a", "2"}, {"b", "1"}, {"c", "1"}});
  EXPECT_EQ(info->numberOfChanges(), 0u);
  info->setState(State::updatesAvailable(after));
  EXPECT_EQ(info->numberOfChanges(), 3u) << "without pins every pin counts as added";
  // setPins leaves the state alone, so each new current set is compared with the same offered set.
  // Pin b has revision 1 on both sides and adds nothing.
  info->setPins(pinsOf({{"a", "1"}, {"b", "1"}, {"d", "1"}}));
  EXPECT_EQ(info->numberOfChanges(), 3u) << "a updated, c added, d removed";
  info->setPins(after);
  EXPECT_EQ(info->numberOfChanges(), 0u);
  // With empty current pins, a count still made against the earlier offered set would give 3, so
  // the zeros below show that these states offer nothing.
  info->setPins(pinsOf({}));
  for (auto state : {State::upToDate(), State::cancelled(), State::notResolved(), State::failed(std::nullopt)}) {
    info->setState(state);
    EXPECT_EQ(info->numberOfChanges(), 0u) << state.description();
  }
}

TEST(LocalPackageInfoTest, CancelOnlyWhileLoading) {
  Watched watched;
  watched.info->setState(State::upToDate());
  watched.announcements = 0;
  // Outside loading, cancel must neither announce nor turn upToDate into cancelled.
  watched.info->cancel();
  EXPECT_EQ(watched.announcements, 0);
  EXPECT_EQ(watched.info->state().kind(), State::Case::upToDate);

  auto op = std::make_shared<foundation::BlockOperation>();
  // The operation is never started or cancelled directly here, so its cancelled flag can come just
  // from the info passing the request on.
  watched.info->setState(State::loading(op));
  watched.announcements = 0;
  watched.info->cancel();
  EXPECT_TRUE(op->isCancelled());
  EXPECT_EQ(watched.info->state().kind(), State::Case::cancelled);
  EXPECT_EQ(watched.announcements, 1);
}

TEST(LocalPackageInfoTest, EqualityAndDescription) {
  auto a = std::make_shared<LocalPackageInfo>(foundation::URL::fileURLWithPath("/p/Tool", true));
  auto b = std::make_shared<LocalPackageInfo>(foundation::URL::fileURLWithPath("/p/Tool", true));
  // The same path without the trailing slash that the directory URLs above carry.
  auto c = std::make_shared<LocalPackageInfo>(*foundation::URL::withString("file:///p/Tool"));
  b->setState(State::upToDate());
  EXPECT_EQ(*a, *b) << "states do not matter";
  EXPECT_FALSE(*a == *c) << "the URL text does";

  EXPECT_EQ(a->description(), "<Local: Tool notResolved>");
  a->setState(State::failed(CheckError::couldNotLoadPins()), pinsOf({}));
  EXPECT_EQ(a->description(), "<Local: Tool failed(couldNotLoadPins)>") << "empty pins are left out";
  // The two sets print alike although their revisions are 2 and 1, because a pin's description
  // shows its name and version but not its revision.
  a->setState(State::updatesAvailable(pinsOf({{"a", "2"}})), pinsOf({{"a", "1"}}));
  EXPECT_EQ(a->description(),
            "<Local: Tool updatesAvailable(PackagePins(pins: [<Pin a v1.0.0>])) PackagePins(pins: [<Pin a v1.0.0>])>");
}

}  // namespace
}  // namespace wendaro
