/*
 * Checks how a list of strings is kept in user defaults as an array of dictionaries, with the two
 * closures built by `names` translating between them. Each test stores under a key of its own,
 * since the standard defaults are shared by the whole process and one test's list would otherwise
 * reach the next. Results are read back either from the defaults directly or through a second
 * source built on the same key, which shows what would survive a restart.
 */
#include <gtest/gtest.h>

#include "Basalt/Foundation/OvDefaultsArrayDataSource.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/Platform/Foundation/AnyValuePrinting.h"

namespace basalt {
namespace {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::UserDefaults;
using Source = OvDefaultsArrayDataSource<std::string>;

// Names stored as {"name": …}; the name "skip" is never stored.
Source::Init names(std::string key, std::optional<std::vector<std::string>> defaults = std::nullopt) {
  return Source::Init{
      .arrayKey = std::move(key),
      .defaultsGroup = std::nullopt,
      .load = [](const AnyDictionary& entry) -> std::optional<std::string> {
        // A missing name and a name that is not text both give nullopt, and such an entry is left
        // out of the loaded list.
        auto it = entry.find("name");
        if (it == entry.end() || !it->second.asString()) return std::nullopt;
        return *it->second.asString();
      },
      .save = [](const std::string& name) -> std::optional<AnyDictionary> {
        if (name == "skip") return std::nullopt;
        return AnyDictionary{{"name", AnyValue(name)}};
      },
      .defaultObjects = std::move(defaults),
  };
}

AnyValue entry(const char* name) { return AnyValue(AnyDictionary{{"name", AnyValue(name)}}); }

// The observer holds a reference to the local counter, so it has to be removed before the function
// returns.
int writesDuring(const std::function<void()>& body) {
  int writes = 0;
  auto observer = foundation::NotificationCenter::default_()->addObserver(
      UserDefaults::didChangeNotification, AnyValue(), nullptr, [&](const foundation::Notification&) { ++writes; });
  body();
  foundation::NotificationCenter::default_()->removeObserver(observer);
  return writes;
}

TEST(OvDefaultsArrayDataSource, LoadsTheStoredDictionariesAndWritesNothing) {
  // Of these four elements the text is no dictionary and the last dictionary has no name, so only
  // "a" and "b" are loaded.
  UserDefaults::standard()->set(AnyValue(AnyArray{entry("a"), AnyValue("text"), entry("b"), AnyValue(AnyDictionary{})}),
                                "loaded");
  std::unique_ptr<Source> source;
  EXPECT_EQ(writesDuring([&] { source = std::make_unique<Source>(names("loaded")); }), 0);
  EXPECT_EQ(source->objects(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(source->isLoading());
}

TEST(OvDefaultsArrayDataSource, WritesEveryChange) {
  Source source(names("written"));
  int changes = 0;
  source.onChange([&](OvArrayController<std::string>&) { ++changes; });
  source.insert("x", 0);
  // The unsaved name still takes index 1 in memory, so "y" goes to index 2 and the move below
  // turns x, skip, y into y, x, skip.
  source.insert("skip", 1);
  source.insert("y", 2);
  EXPECT_EQ(UserDefaults::standard()->array("written"), (AnyArray{entry("x"), entry("y")}));
  source.move(2, 0);
  EXPECT_EQ(Source(names("written")).objects(), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(changes, 4);

  // A removal made while loading stays in memory: the stored array still has both names, even
  // after loading is switched off.
  source.setLoading(true);
  source.removeAt(0);
  source.setLoading(false);
  EXPECT_EQ(UserDefaults::standard()->array("written"), (AnyArray{entry("y"), entry("x")}));
}

TEST(OvDefaultsArrayDataSource, AnEmptiedListIsWrittenSoRemovedObjectsStayRemoved) {
  {
    Source source(names("emptied", std::vector<std::string>{"default"}));
    EXPECT_EQ(source.objects(), std::vector<std::string>{"default"});
    source.insert("mine", 1);
    source.removeObjects(0);
    EXPECT_TRUE(source.objects().empty());
  }
  // The key holds an empty array instead of being absent, and that is what keeps the default from
  // coming back in the second source.
  EXPECT_EQ(UserDefaults::standard()->array("emptied"), AnyArray{});
  Source again(names("emptied", std::vector<std::string>{"default"}));
  EXPECT_TRUE(again.objects().empty());
}

TEST(OvDefaultsArrayDataSource, DefaultObjectsShowUntilSomethingIsStored) {
  Source source(names("defaults", std::vector<std::string>{"one", "skip", "two"}));
  EXPECT_EQ(source.objects(), (std::vector<std::string>{"one", "two"}));
  // Showing the defaults must not store them, so the domain itself has nothing under the key.
  EXPECT_TRUE(UserDefaults::withSuiteName(UserDefaults::standardDomainName())->object("defaults").isNil());
}

TEST(OvDefaultsArrayDataSource, AGroupsSuiteHoldsTheList) {
  auto init = names("grouped");
  init.defaultsGroup = "group.lists";
  Source source(std::move(init));
  source.insert("g", 0);
  EXPECT_EQ(UserDefaults::withSuiteName("group.lists")->array("grouped"), AnyArray{entry("g")});
  EXPECT_TRUE(UserDefaults::standard()->object("grouped").isNil());
}

}  // namespace
}  // namespace basalt
