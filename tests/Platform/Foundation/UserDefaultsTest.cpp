// Settings shared between processes, and the notifications that announce
// their changes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/Platform/Foundation/AnyValuePrinting.h"
#include "tests/Platform/Foundation/SharedFolders.h"
#include "tests/support/TestSupport.h"

namespace foundation {
namespace {

using wendaro::testing::runTestChild;
using wendaro::testing::testHome;

// Checks that UserDefaults keeps each suite in a property list file of its own, and that
// NotificationCenter announces the changes. Most tests write through one object and read through a
// second one of the same suite, which has to get the values from the file. Where two real
// processes matter, a TEST_CHILD body is started by name with runTestChild and pointed at the
// parent's folders. Each test uses its own suite name, so that files left by one do not affect
// another. The last tests use a NotificationCenter of their own to check delivery and removal.
std::filesystem::path suiteFile(const std::string& suite) {
  return testHome() / "config" / suite / (suite + ".plist");
}

// Returns the bytes unchanged; a file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UserDefaults, TheStandardDomainOfAProgramWithoutBundleIsItsName) {
  // The fallback to the process name applies only without a bundle identifier, so this has to hold
  // for the checks below to mean anything.
  EXPECT_EQ(Bundle::main()->bundleIdentifier(), std::nullopt);
  EXPECT_EQ(UserDefaults::standardDomainName(), ProcessInfo::processInfo().processName());
  EXPECT_EQ(UserDefaults::standard()->filePath(), suiteFile(ProcessInfo::processInfo().processName()).string());
  UserDefaults::standard()->set(AnyValue("v"), "k");
  // The file is there as soon as set returns; no separate save is needed.
  EXPECT_TRUE(std::filesystem::exists(UserDefaults::standard()->filePath()));
}

TEST(UserDefaults, SuitesNeedPlainFileNames) {
  // The name becomes both a folder and a file name, so a separator or a dot name would lead out of
  // the suite's own folder. The refusal is a null pointer, which callers have to check.
  for (const char* name : {"", ".", "..", "a/b", "../escape"}) {
    EXPECT_EQ(UserDefaults::withSuiteName(name), nullptr) << name;
  }
  auto suite = UserDefaults::withSuiteName("group.example");
  ASSERT_NE(suite, nullptr);
  EXPECT_EQ(suite->domainName(), "group.example");
  // Each call makes a new object over the same file. Other tests rely on this to let two objects
  // stand for two processes.
  EXPECT_NE(suite, UserDefaults::withSuiteName("group.example"));
}

TEST(UserDefaults, ValuesPersistInTheDomainFile) {
  auto defaults = UserDefaults::withSuiteName("persist");
  AnyDictionary nested{{"list", AnyValue(AnyArray{AnyValue(1), AnyValue("two")})}};
  defaults->set(AnyValue("text"), "string");
  defaults->set(AnyValue(42), "number");
  defaults->set(AnyValue(2.5), "real");
  defaults->set(AnyValue(true), "flag");
  defaults->set(AnyValue(nested), "nested");
  defaults->set(AnyValue(AnyArray{AnyValue("a"), AnyValue("b")}), "texts");
  defaults->set(AnyValue(Data::fromText("xyz")), "bytes");

  // A second object has none of the first one's values in memory, so whatever it returns has been
  // through the file, with its type intact.
  auto again = UserDefaults::withSuiteName("persist");
  EXPECT_EQ(again->string("string"), "text");
  EXPECT_EQ(again->integer("number"), 42);
  // The typed getters convert: the number 42 reads as "42", and 2.5 reads as the integer 2.
  EXPECT_EQ(again->string("number"), "42");
  EXPECT_EQ(again->double_("real"), 2.5);
  EXPECT_EQ(again->integer("real"), 2);
  EXPECT_TRUE(again->bool_("flag"));
  EXPECT_EQ(again->dictionary("nested"), nested);
  EXPECT_EQ(again->stringArray("texts"), (std::vector<std::string>{"a", "b"}));
  // A value of the wrong shape reads as absent instead of being converted.
  EXPECT_EQ(again->stringArray("nested"), std::nullopt);
  EXPECT_EQ(again->data("bytes"), Data::fromText("xyz"));
  // A missing number cannot be told from a stored 0 with this getter; object() can tell them
  // apart.
  EXPECT_EQ(again->integer("missing"), 0);

  // Setting an empty AnyValue removes the key, just as removeObject does.
  again->set(AnyValue(), "string");
  again->removeObject("number");
  // The first object sees what the second one changed, and the key nobody touched is still there.
  EXPECT_TRUE(defaults->object("string").isNil());
  EXPECT_TRUE(defaults->object("number").isNil());
  EXPECT_EQ(defaults->object("flag"), AnyValue(true));
}

TEST(UserDefaults, TextsReadAsNumbersAndFlags) {
  auto defaults = UserDefaults::withSuiteName("texts");
  // Each row holds the text, then what it reads as an integer and as a flag. The two are judged
  // separately: "YES" is true but 0 as a number, and "-3" is a number but not true.
  const std::tuple<const char*, std::int64_t, bool> cases[] = {
      {"12", 12, true}, {"-3", -3, false}, {"YES", 0, true}, {"true", 0, true}, {"no", 0, false}, {"x", 0, false},
  };
  for (const auto& [text, number, flag] : cases) {
    defaults->set(AnyValue(text), "k");
    EXPECT_EQ(defaults->integer("k"), number) << text;
    EXPECT_EQ(defaults->bool_("k"), flag) << text;
  }
}

TEST(UserDefaults, RegisteredValuesAreTheFallbackAndStayInMemory) {
  auto defaults = UserDefaults::withSuiteName("registered");
  // Registered values are looked up only when the key has no stored value: "age" reads 3600, then
  // 60 once it is set, then 3600 again after the removal.
  defaults->register_({{"age", AnyValue(3600)}, {"url", AnyValue("https://example.org")}});
  EXPECT_EQ(defaults->integer("age"), 3600);
  defaults->set(AnyValue(60), "age");
  EXPECT_EQ(defaults->integer("age"), 60);
  defaults->removeObject("age");
  EXPECT_EQ(defaults->integer("age"), 3600);
  EXPECT_EQ(readFile(suiteFile("registered")).find("example.org"), std::string::npos);
  // Registration belongs to the one object; another of the same suite knows nothing of it.
  EXPECT_TRUE(UserDefaults::withSuiteName("registered")->object("url").isNil());
  EXPECT_EQ(defaults->dictionaryRepresentation().at("url"), AnyValue("https://example.org"));
}

TEST(UserDefaults, ValuesThatAreNoPropertyListAreRefused) {
  auto defaults = UserDefaults::withSuiteName("refused");
  defaults->set(AnyValue("kept"), "k");
  // null() is a value that a property list cannot hold, unlike the empty AnyValue() that removes a
  // key. It is refused, and the old value stays.
  defaults->set(AnyValue::null(), "k");
  // The check goes into containers: one unsuitable element refuses the whole array.
  defaults->set(AnyValue(AnyArray{AnyValue::set({})}), "k");
  EXPECT_EQ(defaults->string("k"), "kept");
}

TEST_CHILD(writeOneKeyFortyTimes) {
  // This has to come before the suite is opened, or the child would not work on the parent's file.
  wendaro::testing::useParentFolders();
  // The prefix keeps the two children's keys apart (a0 to a39, b0 to b39). It has to be in the
  // environment, since a std::string cannot be built from a null pointer.
  const char* prefix = std::getenv("KEY_PREFIX");
  auto defaults = UserDefaults::withSuiteName("shared.between.processes");
  for (int i = 0; i < 40; ++i) defaults->set(AnyValue(i), std::string(prefix) + std::to_string(i));
}

// Each set has to bring in what the other process has written meanwhile. If a writer saved just
// its own copy, keys of the other would vanish and the count would fall below 2 × 40 = 80.
TEST(UserDefaults, TwoProcessesWritingDifferentKeysKeepBoth) {
  wendaro::testing::ChildResult first, second;
  // One thread per child lets both run at the same time. Each thread fills its own result, which
  // is read only after the join.
  std::thread a([&] { first = runTestChild("writeOneKeyFortyTimes", wendaro::testing::withParentFolders({{"KEY_PREFIX", "a"}})); });
  std::thread b([&] { second = runTestChild("writeOneKeyFortyTimes", wendaro::testing::withParentFolders({{"KEY_PREFIX", "b"}})); });
  a.join();
  b.join();
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  auto contents = UserDefaults::withSuiteName("shared.between.processes")->dictionaryRepresentation();
  EXPECT_EQ(contents.size(), 80u);
  for (int i = 0; i < 40; ++i) {
    for (std::string key : {"a", "b"}) {
      key += std::to_string(i);
      EXPECT_EQ(contents[key], AnyValue(i)) << key;
    }
  }
}

TEST_CHILD(writeGreeting) {
  wendaro::testing::useParentFolders();
  UserDefaults::withSuiteName("noticed")->set(AnyValue("from the other process"), "greeting");
}

TEST(UserDefaults, AReadNoticesAnotherProcessesWrite) {
  auto defaults = UserDefaults::withSuiteName("noticed");
  defaults->set(AnyValue("before"), "greeting");
  // This read makes sure that the object has the old value before the child writes, so the last
  // check fails if a stale copy is returned.
  EXPECT_EQ(defaults->string("greeting"), "before");
  ASSERT_EQ(runTestChild("writeGreeting", wendaro::testing::withParentFolders()).exitCode, 0);
  EXPECT_EQ(defaults->string("greeting"), "from the other process");
}

TEST_CHILD(readCorruptSuite) {
  wendaro::testing::useParentFolders();
  auto defaults = UserDefaults::withSuiteName("corrupt");
  // The parent compares this output, so its form is part of the test.
  std::printf("read: %s\n", defaults->object("k").description().c_str());
  defaults->set(AnyValue("fresh"), "k");
}

TEST(UserDefaults, AFileThatDoesNotParseIsMovedAsideNotOverwritten) {
  // An ofstream creates no folders, so the suite's folder has to exist first.
  std::filesystem::create_directories(suiteFile("corrupt").parent_path());
  std::ofstream(suiteFile("corrupt")) << "<plist><dict><key>k</key><string>half";
  // The first name for the moved file is already taken, which forces the numbered one:
  // ".corrupt-1" gets the cut file, and the older one is left alone.
  std::ofstream(suiteFile("corrupt").string() + ".corrupt") << "an older one";
  // In a child, the message on standard error can be captured and checked.
  auto child = runTestChild("readCorruptSuite", wendaro::testing::withParentFolders());
  ASSERT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "read: nil\n");
  EXPECT_NE(child.err.find("does not parse"), std::string::npos) << child.err;
  EXPECT_EQ(readFile(suiteFile("corrupt").string() + ".corrupt"), "an older one");
  EXPECT_EQ(readFile(suiteFile("corrupt").string() + ".corrupt-1"), "<plist><dict><key>k</key><string>half");
  // Once the cut file was out of the way, the child's set could write a new one under the normal
  // name.
  EXPECT_EQ(UserDefaults::withSuiteName("corrupt")->string("k"), "fresh");
}

TEST(UserDefaults, AFileThatCannotBeReadIsNeverOverwritten) {
  std::filesystem::create_directories(suiteFile("unreadable"));  // a folder where the file belongs
  auto defaults = UserDefaults::withSuiteName("unreadable");
  // The write has no effect: the folder stays, and the value is not kept in memory either, so a
  // caller does not read back something that was never saved.
  defaults->set(AnyValue(1), "k");
  EXPECT_TRUE(std::filesystem::is_directory(suiteFile("unreadable")));
  EXPECT_TRUE(defaults->object("k").isNil());
}

// Whether the values came from a file: an empty domain alone cannot tell a
// file that holds nothing from one that could not be read. A file written
// by this process over one it could not read does not make it known.
TEST(UserDefaults, TheOriginTellsAFileThatCouldNotBeReadFromNone) {
  using Origin = PropertyListFile::Origin;
  // make puts whatever the row is about at the suite's file path before the suite is opened.
  struct Case {
    std::string suite;
    std::function<void(const std::filesystem::path&)> make;
    Origin origin;
  };
  const std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n  <key>k</key>\n  <string>v</string>\n"
      "</dict>\n</plist>\n";
  // Nothing there is none; whatever is there but cannot be read as a property list is unreadable.
  // The FIFO has no writer, so a plain blocking open for reading would hang on it. The lambda with
  // ASSERT_EQ has to return void, because the macro returns without a value on failure.
  for (const auto& c : std::vector<Case>{
           {"origin-none", [](const auto&) {}, Origin::none},
           {"origin-file", [&](const auto& file) { std::ofstream(file) << plist; }, Origin::file},
           {"origin-cut", [&](const auto& file) { std::ofstream(file) << plist.substr(0, plist.size() / 2); }, Origin::unreadable},
           {"origin-fifo", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, Origin::unreadable},
           {"origin-folder", [](const auto& file) { std::filesystem::create_directories(file); }, Origin::unreadable},
       }) {
    SCOPED_TRACE(c.suite);
    std::filesystem::create_directories(suiteFile(c.suite).parent_path());
    c.make(suiteFile(c.suite));
    auto defaults = UserDefaults::withSuiteName(c.suite);
    EXPECT_EQ(defaults->fileOrigin(), c.origin);
    defaults->set(AnyValue("written"), "other");
    // With no file before, the object's own write makes the origin file. After an unreadable one
    // it stays unreadable, so the caller can still tell that earlier values may have been lost.
    EXPECT_EQ(defaults->fileOrigin(), c.origin == Origin::none ? Origin::file : c.origin) << "after a write of its own";
    if (c.suite != "origin-cut") continue;
    // Another process writes a file that reads: it is known again.
    std::ofstream(suiteFile(c.suite).string() + ".new") << plist;
    // The file is written under another name and renamed over the old one, so a reader finds
    // either the old or the complete new contents, never half of them.
    std::filesystem::rename(suiteFile(c.suite).string() + ".new", suiteFile(c.suite));
    EXPECT_EQ(defaults->fileOrigin(), Origin::file);
    EXPECT_EQ(defaults->string("k"), "v");
  }
}

TEST(UserDefaults, EachChangePostsWithTheObjectAsSender) {
  // Two objects of one suite share the file but are separate senders, so a change made through
  // other must not reach an observer of defaults.
  auto defaults = UserDefaults::withSuiteName("announced");
  auto other = UserDefaults::withSuiteName("announced");
  std::vector<std::thread::id> threads;
  // Without a queue the block runs inside the post, on the posting thread. The vector therefore
  // needs no lock: the extra thread is joined before anyone else touches it.
  auto observer = NotificationCenter::default_()->addObserver(
      UserDefaults::didChangeNotification, AnyValue(defaults), nullptr,
      [&](const Notification& notification) {
        EXPECT_EQ(notification.object.object<UserDefaults>(), defaults);
        threads.push_back(std::this_thread::get_id());
      });
  defaults->set(AnyValue(1), "a");
  defaults->removeObject("a");
  other->set(AnyValue(2), "b");
  std::thread([&] { defaults->set(AnyValue(3), "c"); }).join();
  NotificationCenter::default_()->removeObserver(observer);
  defaults->set(AnyValue(4), "d");
  // Counted are the set and the removal of "a" and the set of "c". The write through other has a
  // different sender, and the last one comes after the removal of the observer.
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_EQ(threads[0], std::this_thread::get_id());
  EXPECT_NE(threads[2], std::this_thread::get_id());
}

// Writers that each change their own entries of one dictionary (two objects
// of the suite standing for two processes, several threads) lose nothing.
TEST(UserDefaults, UpdateValueChangesTheValueAsItStands) {
  auto first = UserDefaults::withSuiteName("group.update");
  auto second = UserDefaults::withSuiteName("group.update");
  // Atomic because the writer threads below post through first at the same time.
  std::atomic<int> posts = 0;
  auto observer = NotificationCenter::default_()->addObserver(
      UserDefaults::didChangeNotification, AnyValue(first), nullptr, [&](const Notification&) { ++posts; });
  // The dictionary is taken from the value handed to the block, not from an earlier read, so
  // entries added meanwhile by others are kept. A missing value starts as an empty dictionary. The
  // result is that of updateValue: true if the value was changed.
  auto addEntry = [](const std::shared_ptr<UserDefaults>& defaults, const std::string& name) {
    return defaults->updateValue("group", [&](AnyValue& value) {
      AnyDictionary group = value.asDictionary() ? *value.asDictionary() : AnyDictionary();
      group[name] = AnyValue(name);
      value = AnyValue(group);
    });
  };
  EXPECT_TRUE(addEntry(first, "a"));
  EXPECT_TRUE(addEntry(second, "b"));  // over a copy that never saw "a" being read
  EXPECT_TRUE(addEntry(first, "c"));
  EXPECT_EQ(first->dictionary("group")->size(), 3u);

  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // Odd threads write through first, even ones through second. Names such as "3.7" are unique,
      // so 8 × 10 = 80 entries join the 3 from above, which makes 83.
      for (int j = 0; j < 10; ++j) addEntry(i % 2 ? first : second, std::to_string(i) + "." + std::to_string(j));
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(UserDefaults::withSuiteName("group.update")->dictionary("group")->size(), 83u);

  // The later counts are compared with this one; the exact number of posts before it is not
  // tested.
  int before = posts.load();
  EXPECT_FALSE(addEntry(first, "a"));  // unchanged: nothing announced
  // A shared pointer to an int is no property list value, so the update is refused: false, no
  // post, and the 83 entries remain.
  EXPECT_FALSE(first->updateValue("group", [](AnyValue& value) { value = AnyValue(std::make_shared<int>(1)); }));
  EXPECT_EQ(first->dictionary("group")->size(), 83u);
  EXPECT_EQ(posts, before);
  // Leaving the value empty removes the key, which counts as a change and posts once.
  EXPECT_TRUE(first->updateValue("group", [](AnyValue& value) { value = AnyValue(); }));
  EXPECT_EQ(first->object("group"), AnyValue());
  EXPECT_EQ(posts, before + 1);
  // The block refers to the local counter, so it has to be removed before the test returns.
  NotificationCenter::default_()->removeObserver(observer);
}

TEST(NotificationCenter, DeliversByNameSenderAndQueue) {
  auto center = std::make_shared<NotificationCenter>();
  // Senders are compared by identity: the second post below carries another pointer to an equal
  // number and does not reach the observer of this one.
  auto sender = std::make_shared<int>(1);
  std::vector<std::string> seen;
  // No name and an empty sender match every post, including "b".
  auto any = center->addObserver(std::nullopt, AnyValue(), nullptr, [&](const Notification& n) { seen.push_back("any:" + n.name); });
  // at() throws if the entry is missing, so posts named "a" have to carry "v"; "b" comes without
  // it but is not delivered here.
  auto named = center->addObserver("a", AnyValue(), nullptr, [&](const Notification& n) { seen.push_back("a:" + n.userInfo.at("v").description()); });
  auto fromSender = center->addObserver("a", AnyValue(sender), nullptr, [&](const Notification&) { seen.push_back("sender"); });
  bool onMain = false;
  // With a queue the block is only enqueued by the post and runs once the main loop turns.
  auto queued = center->addObserver("a", AnyValue(), OperationQueue::main(), [&](const Notification&) { onMain = true; });
  center->post("a", AnyValue(sender), {{"v", AnyValue(1)}});
  center->post("a", AnyValue(std::make_shared<int>(1)), {{"v", AnyValue(2)}});
  center->post("b");
  // Within one post the observers are called in the order they were added: "any", then "a", then
  // "sender".
  EXPECT_EQ(seen, (std::vector<std::string>{"any:a", "a:1", "sender", "any:a", "a:2", "any:b"}));
  EXPECT_FALSE(onMain);
  EXPECT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return onMain; }));

  center->removeObserver(named);
  center->removeObserver(fromSender);
  bool late = false;
  auto removedBeforeRun = center->addObserver("c", AnyValue(), OperationQueue::main(), [&](const Notification&) { late = true; });
  center->post("c");
  // The call is already queued when the observer goes; removal has to cancel it, or it would run
  // after its owner believes it is gone.
  center->removeObserver(removedBeforeRun);
  // Runs the main loop for a while, so that a call that was still pending would get its chance to
  // run.
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(late);
}

// Once removeObserver returns, no call of the block is still running on another thread, so the
// caller may destroy what the block refers to.
TEST(NotificationCenter, RemovalWaitsForACallRunningElsewhere) {
  auto center = std::make_shared<NotificationCenter>();
  // Written on the poster thread and read here, so both have to be atomic.
  std::atomic<bool> entered{false}, finished{false};
  auto observer = center->addObserver("slow", AnyValue(), nullptr, [&](const Notification&) {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    finished = true;
  });
  std::thread poster([&] { center->post("slow"); });
  while (!entered) std::this_thread::yield();
  // The wait above makes sure that the call has begun and, with its 100 ms sleep, is still
  // running. finished can only be true here if the removal waited for its end.
  center->removeObserver(observer);
  EXPECT_TRUE(finished);
  poster.join();

  // Removing itself from inside its own call does not wait for itself.
  std::shared_ptr<NotificationObserver> self;
  int calls = 0;
  // self is captured by reference because it gets its value only after the block has been made; a
  // copy would still be null.
  self = center->addObserver("once", AnyValue(), nullptr, [&](const Notification&) {
    ++calls;
    center->removeObserver(self);
  });
  center->post("once");
  // The observer removed itself during the first post, so this one finds nobody and the count
  // stays at 1.
  center->post("once");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace foundation
