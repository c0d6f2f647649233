/*
 * Pins down who is called, and in which order, when an event is emitted to a set of listeners that
 * may change during the emit. Most tests read one log of "name:value" entries, so a single
 * comparison covers order, repetition and omission. Later tests cover delivery through a dispatch
 * queue, where nothing may be checked until the queue has run, and observable objects that only
 * supply the set their inherited methods work on.
 */
#include <gtest/gtest.h>

#include <variant>

#include "Basalt/Foundation/ChangeObservableObject.h"
#include "Basalt/Foundation/EventListenerSet.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "tests/support/TestSupport.h"

namespace basalt {
namespace {

using Calls = std::vector<std::string>;

// A set of ints whose listeners record "name:value".
struct Recorder {
  EventListenerSet<int> set;
  Calls calls;
  std::shared_ptr<CallbackListener<int>> on(const std::string& name, std::function<void(int)> also = nullptr) {
    // The listener captures `this`, so a Recorder must stay where it was created while its set can
    // still emit. The call is logged before `also` runs, which puts an outer call ahead of those
    // it triggers.
    return set.on([this, name, also](const int& v) {
      calls.push_back(name + ":" + std::to_string(v));
      if (also) also(v);
    });
  }
  std::shared_ptr<CallbackListener<int>> once(const std::string& name, std::function<void(int)> also = nullptr) {
    return set.addOnce([this, name, also](const int& v) {
      calls.push_back(name + ":" + std::to_string(v));
      if (also) also(v);
    });
  }
};

TEST(EventListenerSet, OnceListenersFirstThenPermanentOnesInOrder) {
  Recorder r;
  r.set.emit(0);
  EXPECT_TRUE(r.calls.empty());
  // A and B are used up by the first emit, so the second reaches only C and D.
  r.once("A");
  r.once("B");
  r.on("C");
  r.on("D");
  r.set.emit(1);
  r.set.emit(2);
  EXPECT_EQ(r.calls, (Calls{"A:1", "B:1", "C:1", "D:1", "C:2", "D:2"}));
}

TEST(EventListenerSet, SubscriptionsDuringAnEmit) {
  {
    // A permanent listener subscribed by a once-listener is called in the same emit, last.
    Recorder r;
    // E is subscribed while the once-listeners run, before the permanent ones are called, and so
    // still gets value 1.
    r.once("A", [&](int) { r.on("E"); });
    r.on("C");
    r.set.emit(1);
    EXPECT_EQ(r.calls, (Calls{"A:1", "C:1", "E:1"}));
  }
  {
    // A permanent listener subscribed by a permanent one starts with the next emit.
    Recorder r;
    // Without the flag, C would subscribe another N at every emit.
    bool added = false;
    r.on("C", [&](int) {
      if (!added) r.on("N");
      added = true;
    });
    r.set.emit(1);
    r.set.emit(2);
    EXPECT_EQ(r.calls, (Calls{"C:1", "C:2", "N:2"}));
  }
  {
    // A once-listener subscribed by a once-listener waits for the next emit.
    Recorder r;
    // B joins while A is being called, so it misses value 1, gets 2 and is gone by 3.
    r.once("A", [&](int) { r.once("B"); });
    r.set.emit(1);
    r.set.emit(2);
    r.set.emit(3);
    EXPECT_EQ(r.calls, (Calls{"A:1", "B:2"}));
  }
}

TEST(EventListenerSet, RemovalDuringAnEmitTakesEffectAfterIt) {
  Recorder r;
  // Declared ahead of the first listener, which captures it by reference and sees the pointer
  // assigned afterwards. The second emit removes the same listener again, which changes nothing.
  std::shared_ptr<CallbackListener<int>> later;
  r.on("first", [&](int) { r.set.remove(later); });
  later = r.on("later");
  r.set.emit(1);
  r.set.emit(2);
  EXPECT_EQ(r.calls, (Calls{"first:1", "later:1", "first:2"}));
}

TEST(EventListenerSet, NestedEmitsCompleteBeforeTheOuterOneGoesOn) {
  Recorder r;
  r.on("A", [&](int v) {
    // The guard ends the recursion. Emit 1 logs A:1, then the inner emit runs O, A and B with 2,
    // and only then does B get 1.
    if (v == 1) {
      r.once("O");
      r.set.emit(2);
    }
  });
  r.on("B");
  r.set.emit(1);
  EXPECT_EQ(r.calls, (Calls{"A:1", "O:2", "A:2", "B:2", "B:1"}));
}

TEST(EventListenerSet, RemovesOneEntryByIdentity) {
  Recorder r;
  auto listener = r.on("L");
  // The same listener now has two entries and is called twice for 1. Removing it takes away one
  // entry, so it is called once for 2.
  r.set.add(listener, false);
  r.set.emit(1);
  r.set.remove(listener);
  r.set.emit(2);
  r.set.remove(nullptr);
  EventListenerSet<int> other;
  // Neither null nor a listener that belongs to another set disturbs the remaining entry, which
  // still receives 3.
  r.set.remove(other.on([](const int&) {}));
  r.set.emit(3);
  EXPECT_EQ(r.calls, (Calls{"L:1", "L:1", "L:2", "L:3"}));
  auto onceListener = r.once("O");
  r.set.remove(onceListener);
  r.set.emit(4);
  EXPECT_EQ(r.calls.back(), "L:4");
}

TEST(EventListenerSet, AddCallbackSeesEveryAdd) {
  int added = 0;
  // The callback refers to the set it is being passed to. That works because it runs only when a
  // listener is added, after construction is complete.
  EventListenerSet<int> set([&](EventListenerSet<int>& s, const EventListenerSet<int>::ListenerPtr& listener) {
    EXPECT_EQ(&s, &set);
    EXPECT_NE(listener, nullptr);
    ++added;
  });
  set.on([](const int&) {});
  set.addOnce([](const int&) {});
  EXPECT_EQ(added, 2);
}

TEST(EventListenerSet, Descriptions) {
  const std::string name = "basalt::EventListenerSet<int>";
  const std::string listener = "basalt::CallbackListener<int>";
  EventListenerSet<int> set;
  // A lone listener is described by its type, while a mixture is given as counts. The trailing
  // [add] appears when the set has an add callback.
  EXPECT_EQ(set.description(), "<" + name + " EMPTY>");
  auto permanent = set.on([](const int&) {});
  EXPECT_EQ(set.description(), "<" + name + " single-listener=" + listener + ">");
  set.addOnce([](const int&) {});
  EXPECT_EQ(set.description(), "<" + name + " listeners=#1 once=#1>");
  set.remove(permanent);
  EXPECT_EQ(set.description(), "<" + name + " single-once=" + listener + ">");
  EventListenerSet<int> withAdd([](EventListenerSet<int>&, const EventListenerSet<int>::ListenerPtr&) {});
  EXPECT_EQ(withAdd.description(), "<" + name + " EMPTY [add]>");
}

TEST(EventListenerSet, QueueBoundListenersDeliverLaterOnTheirQueue) {
  EventListenerSet<std::string> set;
  std::vector<std::string> got;
  // Emitting only schedules the call. The main queue gets no chance to run before the loop is spun
  // below, so `got` is still empty right after the emit.
  set.onQueue(dispatch::DispatchQueue::main(), [&](const std::string& v) { got.push_back(v); });
  set.addOnceOnQueue(dispatch::DispatchQueue::main(), [&](const std::string& v) { got.push_back("once " + v); });
  {
    std::string value = "a";
    set.emit(value);
    // The listeners must have kept their own copy of the value, since the variable is changed and
    // then destroyed before they run.
    value = "changed";
  }
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<std::string>{"once a", "a"}));
}

TEST(AsyncEventListenerSet, MutatesAndDeliversOnItsQueueInCallOrder) {
  auto queue = dispatch::DispatchQueue::withLabel("test.listeners");
  auto set = std::make_shared<AsyncEventListenerSet<int>>(queue);
  std::vector<int> got;
  std::vector<std::string> labels;
  // The two vectors have no lock: the listener writes them on the queue, and the test reads them
  // only after the semaphore has been signalled there.
  auto listener = std::make_shared<CallbackListener<int>>([&](const int& v) {
    got.push_back(v);
    labels.push_back(dispatch::DispatchQueue::current() ? dispatch::DispatchQueue::current()->label() : "");
  });
  set->add(listener, false);
  set->emit(1);
  set->remove(listener);
  set->emit(2);
  set->remove(nullptr);
  // This block is queued behind the two emits and the removal, so once it has run they are
  // finished. Value 2 was emitted after the removal and is therefore not recorded.
  dispatch::DispatchSemaphore done(0);
  queue->async([&] { done.signal(); });
  done.wait();
  EXPECT_EQ(got, std::vector<int>{1});
  EXPECT_EQ(labels, std::vector<std::string>{"test.listeners"});
  EXPECT_EQ(set->description(), "<basalt::AsyncEventListenerSet<int> EMPTY Q=<DispatchQueue: test.listeners>>");
}

// Supplies nothing but the set; subscribing, removing and emitting come from the base class and
// reach it through `listeners()`. The empty monostate payload makes this a bare signal.
struct Catalog : ChangeObservableObject<std::monostate> {
  EventListenerSet<std::monostate> changes;
  EventListenerSet<std::monostate>& listeners() override { return changes; }
};

// Passes itself as the event value, which takes a shared_ptr to the object. An instance therefore
// has to be owned by a shared_ptr before it emits, as with make_shared below.
struct Package : ChangeObservableObject<std::shared_ptr<Package>>, std::enable_shared_from_this<Package> {
  EventListenerSet<std::shared_ptr<Package>> changes;
  EventListenerSet<std::shared_ptr<Package>>& listeners() override { return changes; }
};

TEST(ChangeObservableObject, DefaultsEmitThroughTheSet) {
  Catalog catalog;
  int signals = 0;
  auto handle = catalog.onChange([&](const std::monostate&) { ++signals; });
  catalog.emitSignal();
  catalog.removeListener(handle);
  catalog.emitSignal();
  EXPECT_EQ(signals, 1);
  EXPECT_TRUE(catalog.changes.listeners().empty());

  auto package = std::make_shared<Package>();
  std::shared_ptr<Package> seen;
  package->onChangeValue([&](const std::shared_ptr<Package>& p) { seen = p; });
  package->emitSelf();
  EXPECT_EQ(seen, package);
}

TEST(ListenerDeathTest, UnavailableUsesStopTheProgram) {
  // The expected text is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(Listener<int>().emit(1), "subclassResponsibility: emit\\(_:\\)");
  EXPECT_DEATH(CallbackListener<int>(nullptr), "needs a callback");
  EXPECT_DEATH(AsyncEventListenerSet<int>(std::shared_ptr<dispatch::DispatchQueue>()), "needs a queue");
  // These checks are made at compile time, so a default constructor added by mistake stops the
  // build instead of failing a test.
  static_assert(!std::is_default_constructible_v<CallbackListener<int>>);
  static_assert(!std::is_default_constructible_v<QueueBoundListener<int>>);
  static_assert(!std::is_default_constructible_v<AsyncEventListenerSet<int>>);
}

}  // namespace
}  // namespace basalt
