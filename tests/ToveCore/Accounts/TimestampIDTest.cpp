// Timestamp identifiers: layout, texts, order, predecessor, the clamping of
// input outside the layout, and the process-wide counter under threads.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>
#include <unordered_set>
#include <vector>

#include "ToveCore/Accounts/ToveTimestampID.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::Date;
using tove::ToveTimestampID;

// Pins down an identifier that packs whole seconds since 1970 above a 24-bit sequence in one
// non-negative 64-bit integer, so comparing identifiers compares seconds first and sequence
// second. The tests build values from seconds, a packed integer or a date, then read them back as
// numbers and texts. A date given without a sequence draws on a counter shared by the whole
// process, which fills the low byte under the local marker 0xFEFE00. Because earlier tests may
// have moved that counter, those in this process compare its values only relatively; the absolute
// start is checked in a child process.
constexpr std::uint64_t exampleSeconds = 1263896100;  // 2010-01-19T10:15:00Z

TEST(TimestampID, ExampleLayoutAndTexts) {
  auto id = ToveTimestampID::withSeconds(exampleSeconds, 42);
  EXPECT_EQ(id, ToveTimestampID::example);
  // The packed value is seconds * 2^24 + sequence: 1263896100 * 16777216 = 21204657871257600, plus
  // 42.
  EXPECT_EQ(id.packed(), 21204657871257642);
  EXPECT_EQ(id.seconds(), exampleSeconds);
  EXPECT_EQ(id.sequence(), 42u);
  EXPECT_FALSE(id.isLocal());
  EXPECT_EQ(id.stringValue(), "1263896100.000042");
  EXPECT_EQ(id.dateString(), "2010-01-19T10:15:00|000042");
  EXPECT_EQ(id.description(), "2010-01-19T10:15:00|000042");
  EXPECT_EQ(id.date(), Date::withTimeIntervalSince1970(1263896100));
  EXPECT_EQ(ToveTimestampID::withPacked(id.packed()), id);
  // The fraction of a second is dropped, not rounded: .99 still gives second 1263896100.
  EXPECT_EQ(ToveTimestampID::withDate(Date::withTimeIntervalSince1970(1263896100.99), 42), id);
  EXPECT_EQ(std::hash<ToveTimestampID>()(id), std::hash<std::int64_t>()(id.packed()));
}

TEST(TimestampID, Texts) {
  struct Case {
    std::uint64_t seconds;
    std::uint32_t sequence;
    const char* stringValue;
    const char* dateString;
  };
  // Six digits is a minimum width, not a limit: 0 is padded to 000000, while 1234567 and 16777215
  // keep all their digits. In the last row 0xFEFE07 is 16711175; stringValue stays decimal, and
  // only dateString switches to hexadecimal for a marked sequence.
  for (const auto& test : std::vector<Case>{
           {0, 0, "0.000000", "1970-01-01T00:00:00|000000"},
           {exampleSeconds, 1234567, "1263896100.1234567", "2010-01-19T10:15:00|1234567"},
           {exampleSeconds, 0xFFFFFF, "1263896100.16777215", "2010-01-19T10:15:00|16777215"},
           // Not made here, but carrying the marker: shown as a local one.
           {exampleSeconds, 0xFEFE07, "1263896100.16711175", "2010-01-19T10:15:00|FEFE07"},
       }) {
    auto id = ToveTimestampID::withSeconds(test.seconds, test.sequence);
    EXPECT_EQ(id.stringValue(), test.stringValue);
    EXPECT_EQ(id.dateString(), test.dateString);
  }
}

// Runs in its own process, where nothing has drawn on the counter yet, so the first two sequences
// are predictable. Both calls use the same date, which leaves the counter as the only difference
// between them.
TEST_CHILD(firstLocalIdentifiers) {
  auto date = Date::withTimeIntervalSince1970(1263896100.9);
  auto first = ToveTimestampID::withDate(date);
  auto second = ToveTimestampID::withDate(date);
  std::printf("%s %s %llu %d\n", first.description().c_str(), second.description().c_str(),
              static_cast<unsigned long long>(first.seconds()), first.isLocal());
}

TEST(TimestampID, LocalIdentifiersCountFromZeroInAProcess) {
  // The name must match the TEST_CHILD above, since the child body is looked up by this string.
  auto child = wendaro::testing::runTestChild("firstLocalIdentifiers");
  ASSERT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.out, "NEW:2010-01-19T10:15:00|FEFE00 NEW:2010-01-19T10:15:00|FEFE01 1263896100 1\n");
}

TEST(TimestampID, CounterWrapsAfter256) {
  auto date = Date::withTimeIntervalSince1970(double(exampleSeconds));
  auto first = ToveTimestampID::withDate(date);
  // With the call that made first, these 255 calls use up all 256 low-byte values, so the next
  // call has to return first again.
  for (int i = 0; i < 255; ++i) EXPECT_NE(ToveTimestampID::withDate(date), first);
  EXPECT_EQ(ToveTimestampID::withDate(date), first);
  // The counter runs on across seconds.
  auto next = ToveTimestampID::withDate(date.addingTimeInterval(1));
  // The call above handed out first's value again, so this one is a step further. The mask covers
  // the wrap: if first ended in 0xFF, next ends in 0x00.
  EXPECT_EQ(next.sequence() & 0xFF, (first.sequence() + 1) & 0xFF);
  EXPECT_EQ(next.sequence() & 0xFFFF00, ToveTimestampID::localMarker);
}

TEST(TimestampID, OrderAndIntervals) {
  auto s = exampleSeconds;
  auto local = ToveTimestampID::withDate(Date::withTimeIntervalSince1970(double(s)));
  EXPECT_LT(ToveTimestampID::withSeconds(s, 1), ToveTimestampID::withSeconds(s, 2));
  EXPECT_LT(ToveTimestampID::withSeconds(s, 256), local);
  // 0xFEFDFF and 0xFEFF00 lie directly below and above the local range 0xFEFE00 to 0xFEFEFF, so
  // both checks hold wherever the counter stands.
  EXPECT_LT(ToveTimestampID::withSeconds(s, 0xFEFDFF), local);
  EXPECT_LT(local, ToveTimestampID::withSeconds(s, 0xFEFF00));
  EXPECT_LT(local, ToveTimestampID::withSeconds(s + 1, 0));
  EXPECT_GT(ToveTimestampID::withSeconds(s, 0), ToveTimestampID::withSeconds(s - 1, 0xFFFFFF));
  // Intervals count seconds only; sequences 5 and 0xFFFFFF within one second are 0 apart.
  EXPECT_EQ(ToveTimestampID::withSeconds(s, 5).timeIntervalSince(ToveTimestampID::withSeconds(s, 0xFFFFFF)), 0.0);
  EXPECT_EQ(ToveTimestampID::withSeconds(s, 5).timeIntervalSince(ToveTimestampID::withSeconds(s + 90, 0)), -90.0);
  EXPECT_EQ(ToveTimestampID::withSeconds(s + 90, 0).timeIntervalSince(ToveTimestampID::withSeconds(s, 7)), 90.0);
}

TEST(TimestampID, Predecessor) {
  struct Case {
    ToveTimestampID id;
    ToveTimestampID expected;
  };
  auto s = exampleSeconds;
  // The predecessor is the packed value less one. At sequence 0 this borrows from the seconds and
  // leaves 0xFFFFFF, the highest sequence of the second before.
  for (const auto& test : std::vector<Case>{
           {ToveTimestampID::withSeconds(s, 1), ToveTimestampID::withSeconds(s, 0)},
           {ToveTimestampID::withSeconds(s, 0), ToveTimestampID::withSeconds(s - 1, 0xFFFFFF)},
           {ToveTimestampID::withSeconds(s, 0xFEFE00), ToveTimestampID::withSeconds(s, 0xFEFDFF)},
           {ToveTimestampID::withSeconds(1, 0), ToveTimestampID::withSeconds(0, 0xFFFFFF)},
           // Outside the layout: the predecessor of 0 is 0.
           {ToveTimestampID::withSeconds(0, 0), ToveTimestampID::withSeconds(0, 0)},
       }) {
    SCOPED_TRACE(test.id.stringValue());
    EXPECT_EQ(test.id.predecessor(), test.expected);
  }
  // Stepping down from the first local sequence, 0xFEFE00, gives 0xFEFDFF, which no longer carries
  // the marker.
  EXPECT_FALSE(ToveTimestampID::withSeconds(s, 0xFEFE00).predecessor().isLocal());
}

// Input outside the layout is clamped, never wrapped into another second or
// a negative value.
TEST(TimestampID, OutOfDomainInputIsClamped) {
  // The largest value of 39 bits, 2^39 - 1; with the 24 sequence bits that makes 63, leaving the
  // sign bit clear.
  constexpr auto maxSeconds = ToveTimestampID::maxSeconds;
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    ToveTimestampID id;
    std::uint64_t seconds;
    std::uint32_t sequence;
  };
  // Seconds and sequence are clamped independently, so an excess in one leaves the other as given.
  // Dates pass an explicit sequence of 1, which keeps the shared counter out of the expected
  // values; not-a-number counts as 0 seconds.
  for (const auto& test : std::vector<Case>{
           {"negative packed", ToveTimestampID::withPacked(-1), 0, 0},
           {"lowest packed", ToveTimestampID::withPacked(std::numeric_limits<std::int64_t>::min()), 0, 0},
           {"seconds of 2^39", ToveTimestampID::withSeconds(maxSeconds + 1, 3), maxSeconds, 3},
           {"largest seconds", ToveTimestampID::withSeconds(~std::uint64_t(0), 3), maxSeconds, 3},
           {"sequence of 2^24", ToveTimestampID::withSeconds(7, 0x1000000), 7, 0xFFFFFF},
           {"largest sequence", ToveTimestampID::withSeconds(7, ~std::uint32_t(0)), 7, 0xFFFFFF},
           {"half a second before 1970", ToveTimestampID::withDate(Date::withTimeIntervalSince1970(-0.5), 1), 0, 1},
           {"a day before 1970", ToveTimestampID::withDate(Date::withTimeIntervalSince1970(-86400), 1), 0, 1},
           {"not a number", ToveTimestampID::withDate(Date::withTimeIntervalSince1970(std::nan("")), 1), 0, 1},
           {"minus infinity", ToveTimestampID::withDate(Date::withTimeIntervalSince1970(-infinity), 1), 0, 1},
           {"infinity", ToveTimestampID::withDate(Date::withTimeIntervalSince1970(infinity), 1), maxSeconds, 1},
           {"2^64 seconds", ToveTimestampID::withDate(Date::withTimeIntervalSince1970(18446744073709551616.0), 1),
            maxSeconds, 1},
       }) {
    SCOPED_TRACE(test.what);
    EXPECT_GE(test.id.packed(), 0);
    EXPECT_EQ(test.id.seconds(), test.seconds);
    EXPECT_EQ(test.id.sequence(), test.sequence);
  }
  // The counter-based form clamps the seconds too and still sets the local marker.
  auto latest = ToveTimestampID::withDate(Date::withTimeIntervalSince1970(infinity));
  EXPECT_TRUE(latest.isLocal());
  EXPECT_EQ(latest.seconds(), maxSeconds);
  EXPECT_FALSE(ToveTimestampID::withSeconds(maxSeconds, 0).dateString().empty());
}

// Eight threads share the counter: over whole rounds of 256, every counter
// value is handed out exactly as often as any other, so no thread got a
// value another got in the same round.
TEST(TimestampID, ThreadsNeverShareACounterValueWithinARound) {
  constexpr int threads = 8;
  constexpr int rounds = 40;
  // 256 * 40 / 8 = 1280 calls per thread, 10240 in all. The total must stay a whole multiple of
  // 256; otherwise the counts would depend on where the counter started.
  constexpr int perThread = 256 * rounds / threads;
  std::vector<std::vector<std::uint32_t>> taken(threads);
  std::vector<std::thread> workers;
  auto date = Date::withTimeIntervalSince1970(double(exampleSeconds));
  for (int t = 0; t < threads; ++t) {
    // Captures t by value because the loop changes it while workers run. Each worker appends only
    // to its own inner vector, and the outer one is sized beforehand, so the counter is the only
    // contended state.
    workers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) taken[t].push_back(ToveTimestampID::withDate(date).sequence());
    });
  }
  // All workers must be done before their vectors are read below.
  for (auto& worker : workers) worker.join();
  std::array<int, 256> counts{};
  for (const auto& values : taken) {
    for (auto sequence : values) {
      ASSERT_EQ(sequence & 0xFFFF00, ToveTimestampID::localMarker);
      ++counts[sequence & 0xFF];
    }
  }
  // 10240 calls over 256 values give 40 each; a value handed out twice by a race would push
  // another below 40.
  for (int value = 0; value < 256; ++value) EXPECT_EQ(counts[value], rounds) << value;
}

}  // namespace
