// Random identifiers: their form, their parsing and their order.

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "Platform/Foundation/UUID.h"

namespace foundation {
namespace {

// Checks that a UUID's text form, its parser and its comparisons agree with each other. Generated
// values are written out, inspected character by character and parsed back, and fixed texts show
// what the parser accepts. Values built from given bytes then make equality, order and hashing
// predictable.
TEST(UUID, RandomOnesAreVersionFourInUpperCase) {
  std::set<std::string> texts;
  for (int i = 0; i < 200; ++i) {
    UUID uuid;
    std::string text = uuid.uuidString();
    ASSERT_EQ(text.size(), 36u);
    // The digit groups are 8-4-4-4-12 long, which puts the hyphens at these positions.
    for (std::size_t at : {8, 13, 18, 23}) EXPECT_EQ(text[at], '-') << text;
    // The third group starts with the version digit.
    EXPECT_EQ(text[14], '4') << text;
    // The fourth group starts with the variant: its top two bits are 10, which leaves 8, 9, A or
    // B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
    EXPECT_EQ(UUID::withUUIDString(text), uuid);
    EXPECT_EQ(uuid.description(), text);
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 200u);
}

TEST(UUID, ParsesOnlyTheHyphenatedFormInEitherCase) {
  auto upper = UUID::withUUIDString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  ASSERT_TRUE(upper);
  EXPECT_EQ(UUID::withUUIDString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), upper);
  EXPECT_EQ(UUID::withUUIDString("e621E1F8-c36c-495A-93fc-0C247A3E6E5F"), upper);
  EXPECT_EQ(upper->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // Near misses: several keep the length of 36 but have a wrong digit, a shifted hyphen or a
  // leading space, so a length check alone would not do.
  for (const char* text : {
           "",
           "E621E1F8C36C495A93FC0C247A3E6E5F",
           "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
           "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
           "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",
           "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
           "E621E1F8C-36C-495A-93FC-0C247A3E6E5F",
           " E621E1F8-C36C-495A-93FC-0C247A3E6E5",
           "E621E1F8-C36C-495A-93FC-0C247A3E6E+F",
       }) {
    EXPECT_EQ(UUID::withUUIDString(text), std::nullopt) << text;
  }
  // The explicit length makes the NUL a 37th character; read as a C string, the text would be
  // valid.
  EXPECT_EQ(UUID::withUUIDString(std::string_view("E621E1F8-C36C-495A-93FC-0C247A3E6E5F\0", 37)), std::nullopt);
}

TEST(UUID, EqualityHashAndOrderFollowTheBytes) {
  // The bytes not given are zero, so the two differ in the second byte alone.
  UUID low(UUID::Bytes{0, 1});
  UUID high(UUID::Bytes{0, 2});
  EXPECT_LT(low, high);
  EXPECT_EQ(low, UUID(UUID::Bytes{0, 1}));
  EXPECT_EQ(low.hash(), UUID(UUID::Bytes{0, 1}).hash());
  EXPECT_EQ(low.uuidString(), "00010000-0000-0000-0000-000000000000");
  std::unordered_set<UUID> set{low, high, UUID(UUID::Bytes{0, 1})};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace foundation
