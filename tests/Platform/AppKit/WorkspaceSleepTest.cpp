// Sleep and wake notifications of the workspace from a mock logind on a
// private bus that stands in for the system bus. Each case runs in a child
// process, so that GIO meets the private bus at its first use of the system
// bus; the child writes what happened, in order, and the parent compares.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/AppKit/NSWorkspace.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "tests/support/MockLogind.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using appkit::NSWorkspace;
using appkit::NSWorkspaceDidWakeNotification;
using appkit::NSWorkspaceWillSleepNotification;
using wendaro::testing::MockLogind;
using wendaro::testing::PrivateSystemBus;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

// What the child saw, written to standard output at the end.
std::vector<std::string> events;

void fail(const std::string& what) {
  std::fprintf(stdout, "FAILED: %s\n", what.c_str());
  std::exit(1);
}

void print() {
  for (const auto& event : events) std::fprintf(stdout, "%s\n", event.c_str());
}

// The child's error output without the bus daemon's own complaints (it
// cannot raise its descriptor limit in some sandboxes) and without GLib's
// test bus watcher naming the daemon it ends: a child that exits before the
// watcher has read that the bus was taken down gets that line.
std::string ownLines(const std::string& err) {
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(start, 12, "dbus-daemon[") != 0 && err.compare(start, 16, "cleaning up pid ") != 0) {
      kept.append(err, start, end - start);
    }
    start = end;
  }
  return kept;
}

std::shared_ptr<foundation::NotificationObserver> observe(const std::string& name, std::function<void()> block = {}) {
  return NSWorkspace::shared()->notificationCenter()->addObserver(
      name, {}, foundation::OperationQueue::main(), [name, block](const foundation::Notification& notification) {
        bool fromWorkspace = notification.object.objectIdentity() == NSWorkspace::shared().get();
        events.push_back("observed " + name + (fromWorkspace ? "" : " (not from the workspace)"));
        if (block) block();
      });
}

void record(MockLogind& logind) {
  if (!logind.error.empty()) fail(logind.error);
  logind.onInhibit = [](const MockLogind::Inhibit& call) {
    events.push_back("Inhibit " + call.what + " '" + call.who + "' " + call.mode + (call.why.empty() ? " (no reason)" : ""));
  };
}

TEST_CHILD(sleepAndWake) {
  g_set_application_name("Wendaro Test");
  PrivateSystemBus bus;
  MockLogind logind(bus.address());
  record(logind);
  auto willSleep = observe(NSWorkspaceWillSleepNotification, [&] {
    events.push_back(logind.released(0) ? "inhibitor already released" : "inhibitor still held");
  });
  auto didWake = observe(NSWorkspaceDidWakeNotification);
  if (!spinMainLoopUntil([&] { return logind.inhibits().size() == 1; })) fail("no inhibitor taken");

  logind.prepareForSleep(true);
  if (!spinMainLoopUntil([&] { return logind.released(0); })) fail("inhibitor kept over sleep");
  events.push_back("released 0");

  logind.prepareForSleep(false);
  if (!spinMainLoopUntil([&] { return logind.inhibits().size() == 2; })) fail("no inhibitor after wake");
  spinMainLoopFor(100ms);
  events.push_back(logind.released(1) ? "released 1" : "holds 1");

  // The last observer gone, the watcher lets go and hears no more.
  auto center = NSWorkspace::shared()->notificationCenter();
  center->removeObserver(willSleep);
  if (logind.released(1)) events.push_back("released 1 with an observer left");
  center->removeObserver(didWake);
  if (!spinMainLoopUntil([&] { return logind.released(1); })) fail("inhibitor kept without observers");
  events.push_back("released 1");
  logind.prepareForSleep(true);
  spinMainLoopFor(200ms);
  print();
}

TEST(WorkspaceSleep, WillSleepRunsObserversThenReleasesTheInhibitorAndWakeTakesANewOne) {
  auto child = wendaro::testing::runTestChild("sleepAndWake");
  ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
  std::string expected =
      "Inhibit sleep 'Wendaro Test' delay\n"
      "observed NSWorkspaceWillSleepNotification\n"
      "inhibitor still held\n"
      "released 0\n"
      "observed NSWorkspaceDidWakeNotification\n"
      "Inhibit sleep 'Wendaro Test' delay\n"
      "holds 1\n"
      "released 1\n";
  EXPECT_EQ(child.out, expected);
  EXPECT_EQ(ownLines(child.err), "");
}

TEST_CHILD(inhibitorOnlyWithObservers) {
  PrivateSystemBus bus;
  MockLogind logind(bus.address());
  record(logind);
  auto other = NSWorkspace::shared()->notificationCenter()->addObserver(
      std::string("NSWorkspaceDidLaunchApplicationNotification"), {}, nullptr, [](const auto&) {});
  spinMainLoopFor(300ms);
  events.push_back("without observers: " + std::to_string(logind.inhibits().size()));
  logind.prepareForSleep(true);
  spinMainLoopFor(100ms);
  auto didWake = observe(NSWorkspaceDidWakeNotification);
  if (!spinMainLoopUntil([&] { return logind.inhibits().size() == 1; })) fail("no inhibitor for a did-wake observer");
  events.push_back("with a did-wake observer: " + std::to_string(logind.inhibits().size()));
  print();
}

TEST(WorkspaceSleep, NoObserverNoInhibitor) {
  auto child = wendaro::testing::runTestChild("inhibitorOnlyWithObservers");
  ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
  const char* name = g_get_application_name();
  std::string who = name ? name : foundation::ProcessInfo::processInfo().processName();
  EXPECT_EQ(child.out, "without observers: 0\nInhibit sleep '" + who + "' delay\nwith a did-wake observer: 1\n");
}

// Without logind, or without a system bus at all: one line, no notification,
// and the observers are added and removed without waiting.
TEST_CHILD(withoutLogind) {
  std::unique_ptr<PrivateSystemBus> bus;
  if (!std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) bus = std::make_unique<PrivateSystemBus>();
  auto started = std::chrono::steady_clock::now();
  auto willSleep = observe(NSWorkspaceWillSleepNotification);
  // Time enough for the failed attempt to be reported on a busy machine.
  spinMainLoopFor(2s);
  NSWorkspace::shared()->notificationCenter()->removeObserver(willSleep);
  spinMainLoopFor(100ms);
  // A blocking call on the bus would wait out D-Bus's 25-second time-out.
  if (std::chrono::steady_clock::now() - started > 15s) fail("waited for the bus");
  print();
}

TEST(WorkspaceSleep, WithoutLogindOrSystemBusOneLineAndNoNotification) {
  struct Case {
    std::optional<std::string> systemBus;
    std::string line;
  };
  for (const auto& test : std::vector<Case>{
           {std::nullopt, "NSWorkspace: no sleep inhibitor from logind: "},
           {"unix:path=/nonexistent/wendaro-system-bus", "NSWorkspace: no sleep and wake notifications, no system bus: "},
       }) {
    SCOPED_TRACE(test.line);
    auto child = wendaro::testing::runTestChild("withoutLogind", {{"DBUS_SYSTEM_BUS_ADDRESS", test.systemBus}});
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    EXPECT_EQ(child.out, "");
    std::string err = ownLines(child.err);
    EXPECT_EQ(err.rfind(test.line, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

}  // namespace
