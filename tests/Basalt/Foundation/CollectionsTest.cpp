/*
 * Checks the list helpers, the sorted array and the array controller on small lists with
 * hand-written results. The free functions are tried first: moving, filtering, comparing by
 * identity and keying. The sorted array and the controller follow, with the controller's change
 * callback and a counting subclass showing when it announces a change and when it rebuilds its
 * arranged view. A death test closes with indices beyond the end.
 */
#include <gtest/gtest.h>

#include "Basalt/Foundation/ArrayExtensions.h"
#include "Basalt/Foundation/OvArrayController.h"
#include "Basalt/Foundation/OvSortedArray.h"

namespace basalt {
namespace {

using Letters = std::vector<std::string>;

// The target index counts positions before the element is taken out. Moving 1 to 3 in a, b, c, d
// puts b before d and gives a, c, b, d; a target of 4, the size, means the end. Moving 2 to 3
// leaves the order alone yet returns true, since only equal indices count as no move.
TEST(MoveElement, InsertsBeforeTheTargetOfTheListAsItWas) {
  struct Case {
    std::size_t from, to;
    Letters result;
    bool moved;
  };
  const Case cases[] = {
      {1, 3, {"a", "c", "b", "d"}, true},
      {3, 0, {"d", "a", "b", "c"}, true},
      {0, 4, {"b", "c", "d", "a"}, true},
      {0, 2, {"b", "a", "c", "d"}, true},
      {2, 2, {"a", "b", "c", "d"}, false},
      {2, 3, {"a", "b", "c", "d"}, true},
  };
  for (const auto& c : cases) {
    Letters letters{"a", "b", "c", "d"};
    EXPECT_EQ(moveElement(letters, c.from, c.to), c.moved) << c.from << "->" << c.to;
    EXPECT_EQ(letters, c.result) << c.from << "->" << c.to;
  }
}

TEST(ArrayExtensions, SelectAndRemoveByPredicate) {
  std::vector<int> numbers{1, 2, 3, 4, 5};
  int calls = 0;
  removeElements(numbers, [&](int n) {
    ++calls;
    return n % 2 == 0;
  });
  EXPECT_EQ(numbers, (std::vector<int>{1, 3, 5}));
  // One call for each of the five elements: a predicate with side effects must not be run twice on
  // the same element.
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(indexesOfElements(numbers, [](int n) { return n > 1; }), (IndexSet{1, 2}));
  // The set is given as 2, 0, but the elements come in ascending index order.
  EXPECT_EQ(elementsAtIndexes(numbers, IndexSet{2, 0}), (std::vector<int>{1, 5}));
}

TEST(ArrayExtensions, SetDifferences) {
  // The old set comes first: 4 is only in the second set and so counts as added, 1 only in the
  // first and so as removed.
  auto [added, kept, removed] = differences(std::set<int>{1, 2, 3}, std::set<int>{2, 3, 4});
  EXPECT_EQ(added, std::set<int>{4});
  EXPECT_EQ(kept, (std::set<int>{2, 3}));
  EXPECT_EQ(removed, std::set<int>{1});
}

TEST(ArrayExtensions, IdenticalObjectsAreFoundByIdentityNotEquality) {
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(1);
  auto c = std::make_shared<int>(2);
  std::vector<std::shared_ptr<int>> list{a, b, c, a};
  // The fresh pointer to 1 matches neither a nor b although the values are equal. The object a is
  // also at index 3, but only its first position is reported, while the removal below takes out
  // both.
  EXPECT_EQ(indexesOfIdenticalObjects(list, std::vector{c, a, std::make_shared<int>(1)}), (IndexSet{0, 2}));
  removeIdenticalObjects(list, std::vector{a});
  EXPECT_EQ(list, (std::vector{b, c}));

  std::vector<foundation::AnyValue> values{foundation::AnyValue(1), foundation::AnyValue(b)};
  // A plain number has no identity, so the equal AnyValue(1) stays and only the one holding the
  // shared pointer goes.
  removeIdenticalObjects(values, std::vector{foundation::AnyValue(1), foundation::AnyValue(b)});
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], foundation::AnyValue(1));
}

TEST(ArrayExtensions, DictionaryKeepingFirst) {
  Letters words{"apple", "avocado", "", "banana"};
  // An element without a key is skipped, and avocado loses to apple because the first element for
  // a key wins.
  auto byLetter = dictionaryKeepingFirst(words, [](const std::string& word) -> std::optional<char> {
    if (word.empty()) return std::nullopt;
    return word.front();
  });
  EXPECT_EQ(byLetter.size(), 2u);
  EXPECT_EQ(byLetter.at('a'), "apple");
  EXPECT_EQ(byLetter.at('b'), "banana");
}

TEST(OvSortedArray, KeepsOrderAndInsertsAfterEqualElements) {
  OvSortedArray<int> numbers(std::vector<int>{3, 1, 2});
  EXPECT_EQ(numbers.storage, (std::vector<int>{1, 2, 3}));
  using Entry = std::pair<int, std::string>;
  // The order looks at the number only, so "new" ties with "old" and has to land behind it.
  OvSortedArray<Entry> entries({{2, "old"}, {1, "x"}}, [](const Entry& a, const Entry& b) { return a.first < b.first; });
  entries.insert({2, "new"});
  EXPECT_EQ(entries.storage, (std::vector<Entry>{{1, "x"}, {2, "old"}, {2, "new"}}));
  OvSortedArray<int> copy = numbers;
  copy.insert(0);
  EXPECT_EQ(numbers.size(), 3u);
  EXPECT_EQ(copy[0], 0);
}

// Counts how often the arranged view is built.
struct CountingController : OvArrayController<std::string> {
  using OvArrayController::OvArrayController;
  int rearranged = 0;
  void rearrangeObjects() override {
    ++rearranged;
    OvArrayController::rearrangeObjects();
  }
};

TEST(OvArrayController, ArrangesLazilyAndAnnouncesEveryChange) {
  CountingController controller(Letters{"a", "b", "c"});
  int changes = 0;
  controller.onChange([&](OvArrayController<std::string>&) { ++changes; });
  controller.arrangedObjects();
  controller.arrangedObjects();
  // Two reads cost one build; the view is kept until a change makes it stale.
  EXPECT_EQ(controller.rearranged, 1);

  EXPECT_FALSE(controller.move(1, 1));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(controller.move(0, 2));
  EXPECT_EQ(controller.objects(), (Letters{"b", "a", "c"}));
  EXPECT_EQ(controller[0], "b");
  EXPECT_EQ(controller.rearranged, 2);

  // The argument is the index from which objects are removed, not a count. The list has three
  // objects, so 3 removes nothing and announces nothing.
  controller.removeObjects(3);
  EXPECT_EQ(changes, 2);
  controller.insert("z", 3);
  controller.replace(0, "y");
  controller.removeAt(1);
  // From b, a, c the three edits give b, a, c, z, then y, a, c, z, then y, c, z.
  EXPECT_EQ(controller.objects(), (Letters{"y", "c", "z"}));
  controller.removeObjects(1);
  EXPECT_EQ(controller.objects(), Letters{"y"});
  EXPECT_EQ(controller.count(), 1u);
  // Two changes so far, three edits and the removal from index 1 on make six.
  EXPECT_EQ(changes, 6);
}

TEST(OvArrayControllerDeathTest, IndicesOutOfRangeStopTheProgram) {
  OvArrayController<int> controller(std::vector<int>{1});
  EXPECT_DEATH(controller.removeAt(1), "out of range");
  // Inserting at the size would append; with one object, 2 is the first index past that. Each
  // death statement runs in a child process, so the controller here keeps its one object.
  EXPECT_DEATH(controller.insert(2, 2), "out of range");
  EXPECT_DEATH(controller[1], "out of range");
}

}  // namespace
}  // namespace basalt
