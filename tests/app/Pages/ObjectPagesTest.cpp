// The object hooks of the page bases, the record subscription of the
// repository views, the pictures strip's frame observer and the navigator
// lookup.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Data/RepoURLStore.h"
#include "app/Pages/Navigator.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Pages/RepoInfoVCBase.h"
#include "app/Pages/RepoPicturesCollectionVC.h"
#include "tests/support/RecordingNavigator.h"

namespace {

using foundation::AnyValue;
using foundation::URL;
using wendaro::ObjectViewControllerBase;
using wendaro::RepoInfoVCBase;
using wendaro::RepositoryInfo;
using wendaro::RepositoryInfoService;

// value() throws on text that does not parse, so a mistyped address in a test fails there and not
// in a later check.
URL url(const char* text) { return URL::withString(text).value(); }

// A class object, compared by identity.
struct Thing {
  // Shown in the hook text only. Thing has no equality of its own, so two of them with the same
  // value still differ by address.
  int value = 0;
};

// These overloads have to stand before HookRecorder: a call on a std::string, a URL or a
// RepositoryInfo finds them only by ordinary lookup from the template's definition, since those
// types belong to other namespaces.
std::string describeObject(const std::shared_ptr<Thing>& thing) { return "thing " + std::to_string(thing->value); }
std::string describeObject(const std::string& text) { return "text " + text; }
std::string describeObject(const URL& link) { return "url " + link.absoluteString(); }
std::string describeObject(const RepositoryInfo& record) { return "record " + record.url.absoluteString(); }

// Writes each hook down as text in the order it ran, so one comparison checks the number, the
// order and the object of the calls.
template <class Object>
class HookRecorder : public ObjectViewControllerBase<Object> {
 public:
  void objectDidChange(const Object& object) override { hooks.push_back("change " + describeObject(object)); }
  void objectDidClear() override { hooks.push_back("clear"); }
  std::vector<std::string> hooks;
};

template <class Object>
std::shared_ptr<HookRecorder<Object>> recorder() {
  return appkit::make<HookRecorder<Object>>();
}

// Covers the three ways objects compare here: shared pointers by instance, strings by content, and
// records, which count as changed each time they are set.
TEST(ObjectViewControllerBase, HooksRunForChangesAndClearsOnly) {
  using Hooks = std::vector<std::string>;
  auto thing = std::make_shared<Thing>(Thing{1});

  auto things = recorder<std::shared_ptr<Thing>>();
  things->setObject(std::nullopt);
  EXPECT_EQ(things->hooks, Hooks{}) << "none on nothing";
  things->setObject(thing);
  things->setObject(thing);
  EXPECT_EQ(things->hooks, Hooks{"change thing 1"}) << "the same instance again is no change";
  // Same value 1 as the first Thing but another address, so a second change hook runs.
  things->setObject(std::make_shared<Thing>(Thing{1}));
  EXPECT_EQ(things->hooks.size(), 2u) << "an equal but other instance is";
  things->setObject(std::nullopt);
  things->setObject(std::nullopt);
  EXPECT_EQ(things->hooks.back(), "clear");
  // Two changes and one clear: the second nullopt finds the page already empty and runs no hook.
  EXPECT_EQ(things->hooks.size(), 3u) << "one clear";

  auto texts = recorder<std::string>();
  texts->setObject(std::string("readme"));
  texts->setObject(std::string("readme"));
  // Editing in place runs the change hook too, with the text after the edit. The second identical
  // "readme" adds nothing, so three calls leave two entries.
  texts->modifyObject([](std::optional<std::string>& text) { *text += "!"; });
  EXPECT_EQ(texts->hooks, (Hooks{"change text readme", "change text readme!"}));

  auto records = recorder<RepositoryInfo>();
  auto record = RepositoryInfo::withURL(url("https://github.com/o/r"));
  records->setObject(record);
  records->setObject(record);
  EXPECT_EQ(records->hooks, (Hooks{"change record https://github.com/o/r", "change record https://github.com/o/r"}))
      << "a value record is never the same as another";
}

// The untyped represented object and the typed object are two ways to the same state: a URL set
// through the first is read back through both, and the hooks run as they do for setObject.
TEST(ObjectViewControllerBase, RepresentedObjectIsTheObject) {
  auto page = recorder<URL>();
  EXPECT_TRUE(page->representedObject().isNil());
  page->setRepresentedObject(AnyValue(std::make_shared<URL>(url("https://example.com/a"))));
  ASSERT_TRUE(page->object());
  EXPECT_EQ(page->object()->absoluteString(), "https://example.com/a");
  auto back = page->representedObject().object<URL>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->absoluteString(), "https://example.com/a");

  // A value of another type, or nothing, clears the page.
  page->setRepresentedObject(AnyValue(std::string("https://example.com/a")));
  // The text would parse as a URL, but a string is not converted: the page is emptied, which gives
  // the first "clear" below.
  EXPECT_FALSE(page->object());
  page->setRepresentedObject(AnyValue(std::make_shared<URL>(url("https://example.com/b"))));
  page->setRepresentedObject(AnyValue());
  EXPECT_EQ(page->hooks,
            (std::vector<std::string>{"change url https://example.com/a", "clear", "change url https://example.com/b", "clear"}));
}

// Fetches nothing: the tests drive the service's listeners themselves.
struct IdleStore : wendaro::RepoURLStore {
  void cancel(const URL&) override {}
  void fetch(const URL&) override {}
};

// One factory serves all three stores. Each call makes a new idle store, so records reach the
// listeners only when a test calls notifyListeners.
std::shared_ptr<RepositoryInfoService> idleService() {
  auto store = [](RepositoryInfoService&) { return std::make_shared<IdleStore>(); };
  return RepositoryInfoService::make({.infoStore = store, .readmeStore = store, .gitHubStore = store});
}

// Keeps the address of each record that arrives, whether set by the test or sent by the service,
// and counts the resets apart from them.
class RecordView : public RepoInfoVCBase {
 public:
  std::shared_ptr<RepositoryInfoService> service() const override { return testService; }
  void objectDidChange(const RepositoryInfo& record) override {
    // This override replaces the base's hook, so it has to call it; the view would otherwise skip
    // what the base does for a new record.
    RepoInfoVCBase::objectDidChange(record);
    shown.push_back(record.url.absoluteString());
  }
  void infoDidChange() override { ++resets; }

  std::shared_ptr<RepositoryInfoService> testService;
  std::vector<std::string> shown;
  int resets = 0;
};

// The service is set before the caller can give the view a record, as service() returns null until
// then.
std::shared_ptr<RecordView> recordView(const std::shared_ptr<RepositoryInfoService>& service) {
  auto view = appkit::make<RecordView>();
  view->testService = service;
  return view;
}

// Follows one view from record a to record b, then to none, and at last past its own end,
// notifying for both addresses on the way.
TEST(RepoInfoVCBase, FollowsTheShownRecordWithOneSubscription) {
  auto service = idleService();
  auto view = recordView(service);
  const URL a = url("https://github.com/o/a");
  const URL b = url("https://github.com/o/b");

  view->setObject(RepositoryInfo::withURL(a));
  view->setObject(RepositoryInfo::withURL(b));
  ASSERT_TRUE(view->listener());
  // Setting a and b has left two entries in shown. The view now follows b, so a notification for a
  // must leave it at two.
  service->notifyListeners(a);
  EXPECT_EQ(view->shown.size(), 2u) << "the old record's subscription is gone";
  service->notifyListeners(b);
  service->notifyListeners(b);
  EXPECT_EQ(view->shown, (std::vector<std::string>{a.absoluteString(), b.absoluteString(), b.absoluteString(),
                                                    b.absoluteString()}))
      << "each change arrives once: one subscription, renewed on each";
  EXPECT_EQ(view->representedURL()->absoluteString(), b.absoluteString());

  view->setObject(std::nullopt);
  // The two records set and the two notifications have not counted as resets; the clear is the
  // first.
  EXPECT_EQ(view->resets, 1);
  EXPECT_FALSE(view->listener());
  EXPECT_FALSE(view->representedURL());
  service->notifyListeners(b);
  EXPECT_EQ(view->shown.size(), 4u) << "a cleared view hears nothing";

  view->setObject(RepositoryInfo::withURL(a));
  // The test gives up its only strong reference, so the weak one expires only if neither the
  // service nor the listener holds the view.
  std::weak_ptr<RecordView> gone = view;
  view.reset();
  EXPECT_TRUE(gone.expired()) << "the subscription keeps nobody alive";
  // The view is gone but its last record was a: this notification has to pass without reaching it.
  service->notifyListeners(a);
}

// A listener that runs earlier in an emit may change the view that is next in turn. The view's own
// listener must then not bring the old record back.
TEST(RepoInfoVCBase, AnEarlierListenerOfTheSameEmitWins) {
  auto service = idleService();
  const URL a = url("https://github.com/o/a");
  const URL b = url("https://github.com/o/b");

  // Cleared by a listener that runs before its own in the same emit.
  auto cleared = recordView(service);
  // Added before the view gets its record, and so before the view subscribes, which puts this
  // listener first in the emit for a.
  auto clearer = service->addListener(a, false, [&](const RepositoryInfo&) { cleared->setObject(std::nullopt); });
  cleared->setObject(RepositoryInfo::withURL(a));
  service->notifyListeners(a);
  // The one entry is from setObject. The emit adds none, because the view was cleared before its
  // turn came.
  EXPECT_EQ(cleared->shown, std::vector<std::string>{a.absoluteString()});
  EXPECT_FALSE(cleared->listener()) << "not subscribed to the old record again";
  // The second half notifies for a on the same service, where this listener would run again.
  service->removeListener(clearer);

  // Given another record by an earlier listener: it keeps that one.
  auto moved = recordView(service);
  auto mover = service->addListener(a, false, [&](const RepositoryInfo&) { moved->setObject(RepositoryInfo::withURL(b)); });
  moved->setObject(RepositoryInfo::withURL(a));
  service->notifyListeners(a);
  // First a from setObject, then b from the mover. The view's own turn for a adds no third entry.
  EXPECT_EQ(moved->shown, (std::vector<std::string>{a.absoluteString(), b.absoluteString()}));
  // Left in place, the mover would set b again on the next notification for a and spoil the count
  // of three, which is a, b and the b notified below.
  service->removeListener(mover);
  service->notifyListeners(a);
  service->notifyListeners(b);
  EXPECT_EQ(moved->shown.back(), b.absoluteString());
  EXPECT_EQ(moved->shown.size(), 3u) << "subscribed to the new record only";
}

// The strip owns the observer it is given: it works while the strip lives and is removed with it.
// The inner block ends the strip's life before the last checks.
TEST(RepoPicturesCollectionVC, AFrameChangeObserverGoesWithTheStrip) {
  const std::string name = "PicturesStripTestFrameChange";
  auto center = foundation::NotificationCenter::default_();
  // Declared outside the block, since the observer's closure refers to it and the second post
  // comes after the strip is gone.
  int calls = 0;
  {
    auto strip = appkit::make<wendaro::RepoPicturesCollectionVC>();
    strip->view();
    strip->setObject(RepositoryInfo::withURL(url("https://github.com/o/pictures")));
    EXPECT_FALSE(strip->frameChangeListener()) << "the strip sets none itself";
    strip->setFrameChangeListener(center->addObserver(name, {}, nullptr, [&](const foundation::Notification&) { ++calls; }));
    center->post(name);
    EXPECT_EQ(calls, 1);
  }
  EXPECT_FALSE(center->hasObserver(name)) << "removed when the strip went";
  center->post(name);
  // Still 1: the post after the block found no observer.
  EXPECT_EQ(calls, 1);
}

// The chain is root, plain, inner, leaf from the top down, with navigators at root and inner only.
// The lookup starts at the parent, so inner finds root and not itself.
TEST(Navigator, TheNearestAncestorNeverTheControllerItself) {
  using wendaro::testing::RecordingNavigator;
  auto root = appkit::make<RecordingNavigator>();
  auto plain = appkit::make<basalt::OvViewControllerBase>();
  auto inner = appkit::make<RecordingNavigator>();
  auto leaf = appkit::make<basalt::OvViewControllerBase>();
  root->addChildViewController(plain);
  plain->addChildViewController(inner);
  inner->addChildViewController(leaf);

  // The cast gives the address of the Navigator base, the pointer type that navigatorOf returns.
  EXPECT_EQ(wendaro::navigatorOf(*leaf).get(), static_cast<wendaro::Navigator*>(inner.get()));
  EXPECT_EQ(wendaro::navigatorOf(*inner).get(), static_cast<wendaro::Navigator*>(root.get()));
  EXPECT_EQ(wendaro::navigatorOf(*plain).get(), static_cast<wendaro::Navigator*>(root.get()));
  // Root is a navigator but has no parent, so it finds none.
  EXPECT_EQ(wendaro::navigatorOf(*root), nullptr);
  auto alone = appkit::make<basalt::OvViewControllerBase>();
  EXPECT_EQ(wendaro::navigatorOf(*alone), nullptr);

  // The nearest navigator takes the call; inner records it and does not need root.
  wendaro::navigatorOf(*leaf)->showRepository(url("https://github.com/o/r"));
  EXPECT_EQ(inner->calls, std::vector<std::string>{"showRepository https://github.com/o/r"});
}

}  // namespace
