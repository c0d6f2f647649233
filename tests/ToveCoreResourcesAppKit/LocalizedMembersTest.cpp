// The Localized members: every key, table and copy of the member table, the
// shipped tables, and the lifecycle cases (replacing the bundle, copies,
// settable members, formatting functions). Members compute once per
// process, so each case runs in a child process of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <latch>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/LoadedLibrary.h"
#include "Platform/Foundation/StringsFile.h"
#include "ToveCoreResourcesAppKit/ToveCoreResourcesAppKit.h"
#include "tests/ToveCoreResourcesAppKit/BundleFixture.h"
#include "tests/support/TestSupport.h"

using namespace tove::testing;
using wendaro::testing::ChildResult;
using wendaro::testing::runTestChild;
using wendaro::testing::testHome;

namespace {

// The English localisation, whatever the caller's locale.
std::map<std::string, std::optional<std::string>> childEnvironment(
    std::map<std::string, std::optional<std::string>> more = {}) {
  // These assignments come after the caller's entries, so they win over a value in more for the
  // same variable. LANGUAGE, LC_ALL and LC_MESSAGES have to go because they take precedence over
  // LANG when the message language is chosen; setting LANG alone would leave the result to the
  // caller's shell.
  more["LANGUAGE"] = std::nullopt;
  more["LC_ALL"] = std::nullopt;
  more["LC_MESSAGES"] = std::nullopt;
  more["LANG"] = "C.UTF-8";
  return more;
}

// An unset variable leaves the bundle as it is. That is how a child comes to read the framework's
// own tables: everyMemberWith(std::nullopt) passes no BUNDLE.
void useBundleFromEnvironment(const char* variable) {
  if (const char* folder = std::getenv(variable)) useBundle(folder);
}

// ---- The member table, run against generated and shipped bundles.

TEST_CHILD(printEveryMember) {
  // The bundle has to be in place before the first read, because a member keeps the text of its
  // first use. Texts go out in quoted form, so an empty text is still visible as a pair of quotes.
  useBundleFromEnvironment("BUNDLE");
  for (const auto& row : memberRows()) std::cout << row.name << "\t" << foundation::quoted(row.read()) << "\n";
}

// Runs printEveryMember in a child and reads its output back into a map from member name to text.
// The texts stay in quoted form, so callers compare them with foundation::quoted(...) and not with
// the plain text.
std::map<std::string, std::string> everyMemberWith(std::optional<std::filesystem::path> bundle) {
  std::map<std::string, std::optional<std::string>> environment;
  if (bundle) environment["BUNDLE"] = bundle->string();
  ChildResult child = runTestChild("printEveryMember", childEnvironment(environment));
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.err, "");
  std::map<std::string, std::string> values;
  std::istringstream lines(child.out);
  for (std::string line; std::getline(lines, line);) {
    // The split is at the first tab, so a later tab would stay in the text. On a line without a
    // tab, tab + 1 wraps round to 0 and the whole line becomes both name and value; such a stray
    // entry then shows up in the size check below.
    auto tab = line.find('\t');
    values[line.substr(0, tab)] = line.substr(tab + 1);
  }
  // The map holds one entry per distinct name, so this fails when a row is missing from the output
  // and also when two rows share a name.
  EXPECT_EQ(values.size(), memberRows().size());
  return values;
}

// Pins the size of the table the other cases loop over; a row lost from it would otherwise just go
// untested. The set counts distinct names, so a new row that repeats a name does not raise the
// count. Adding or removing a member means changing the numbers here.
TEST(LocalizedMembers, TheTableHasEveryMember) {
  std::size_t copies = 0;
  std::set<std::string> names;
  for (const auto& row : memberRows()) {
    names.insert(row.name);
    if (row.alias) {
      ++copies;
      // A copy has to lead to a row with a key of its own, because the cases below build their
      // expected text from that key.
      EXPECT_NE(lookupSource(row).key, nullptr);
    }
  }
  EXPECT_EQ(names.size(), 239u);
  EXPECT_EQ(copies, 33u);
}

// The folder exists but holds no tables, so a lookup falls back to the key itself. For a copy the
// expected key is that of its source row, which lookupSource finds.
TEST(LocalizedMembers, WithoutTablesEveryMemberYieldsTheKeyItReads) {
  auto folder = testHome() / "Empty.resources";
  std::filesystem::create_directories(folder);
  auto values = everyMemberWith(folder);
  for (const auto& row : memberRows()) {
    // Indexing the map with a name the child did not print gives an empty string, which differs
    // from a quoted key, so a missing member fails here as well.
    EXPECT_EQ(values[row.name], foundation::quoted(lookupSource(row).key)) << row.name;
  }
}

// Each text in the generated bundle names its own table and key, such as
// Localizable|Button.cancel. A member that reads the right key from the wrong table therefore
// fails too, which the case without tables cannot show.
TEST(LocalizedMembers, EveryMemberReadsItsKeyInItsTable) {
  auto folder = testHome() / "Tagged.resources";
  writeBundle(folder, everyKeyTagged(""));
  auto values = everyMemberWith(folder);
  for (const auto& row : memberRows()) {
    const MemberRow& source = lookupSource(row);
    EXPECT_EQ(values[row.name], foundation::quoted(tableFileName(source.table) + "|" + source.key)) << row.name;
  }
}

// ---- The tables shipped in the framework's bundle.

TEST(ShippedTables, HoldExactlyTheKeysTheFrameworkReads) {
  const std::filesystem::path folder = std::filesystem::path(TOVE_BUNDLE_DIR) / "en.lproj";
  // Only the table names and keys of this set are used; the tagged texts play no part in the
  // comparison.
  Tables expected = everyKeyTagged("");
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.insert(entry.path().filename().string());
  std::set<std::string> expectedFiles;
  for (const auto& [table, keys] : expected) expectedFiles.insert(table + ".strings");
  // The comparison works in both directions: a table that is not shipped fails, and so does an
  // additional file of any kind in en.lproj.
  EXPECT_EQ(files, expectedFiles);
  std::size_t total = 0;
  for (const auto& [table, keys] : expected) {
    SCOPED_TRACE(table);
    std::ifstream in(folder / (table + ".strings"), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto parsed = foundation::parseStringsFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    std::set<std::string> parsedKeys, expectedKeys;
    for (const auto& [key, text] : parsed) parsedKeys.insert(key);
    for (const auto& [key, text] : keys) expectedKeys.insert(key);
    // Comparing whole sets catches a key the framework reads but the table lacks, and also a
    // leftover key that nothing reads.
    EXPECT_EQ(parsedKeys, expectedKeys);
    total += parsedKeys.size();
  }
  // Keys are counted per table, so one that stands in two tables, as nameLabel does in
  // SlackService and GitLabService, counts twice.
  EXPECT_EQ(total, 213u);
}

// A lookup that finds nothing yields the key, so a text equal to its key means a missing entry.
// The second check catches an entry that is there but empty.
TEST(ShippedTables, NoMemberYieldsItsKey) {
  auto values = everyMemberWith(std::nullopt);
  for (const auto& row : memberRows()) {
    EXPECT_NE(values[row.name], foundation::quoted(lookupSource(row).key)) << row.name;
    EXPECT_NE(values[row.name], "\"\"") << row.name;
  }
}

// The arguments are markers that can be found again in the printed text. The order of the lines
// has to match the order of the markers in EachFormatTextHasItsFunctionsConversions, which pairs
// them by position.
TEST_CHILD(printFormatsWithMarkers) {
  std::cout << Localized::AccountManager::RemoveAlert::title("<type>", "<name>") << "\n"
            << Localized::Compose::Placeholder::channel("<channel>") << "\n"
            << Localized::Compose::Placeholder::other("<other>") << "\n"
            << Localized::Compose::Placeholder::im("<im>") << "\n"
            << Localized::Compose::Placeholder::mpim("<mpim>") << "\n"
            << Localized::Compose::broadcast("<to>") << "\n"
            << Localized::HomeMatic::RunStatus::multipleRunning(987654321) << "\n"
            << Localized::HomeMatic::RunStatus::runtimeInfo("<info>") << "\n";
}

TEST(ShippedTables, EachFormatTextHasItsFunctionsConversions) {
  ChildResult child = runTestChild("printFormatsWithMarkers", childEnvironment());
  ASSERT_EQ(child.exitCode, 0) << child.err;
  EXPECT_EQ(child.err, "");  // nothing was left unmatched
  std::vector<std::vector<std::string>> markers = {{"<type>", "<name>"}, {"<channel>"}, {"<other>"}, {"<im>"},
                                                   {"<mpim>"},           {"<to>"},      {"987654321"}, {"<info>"}};
  std::istringstream lines(child.out);
  for (const auto& expected : markers) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    SCOPED_TRACE(line);
    // A percent sign left in the line would mean a conversion the function did not fill.
    EXPECT_EQ(line.find('%'), std::string::npos);
    for (const auto& marker : expected) {
      auto first = line.find(marker);
      EXPECT_NE(first, std::string::npos) << marker;
      // The marker may appear once only. If it was not found at all, first + 1 wraps to 0 and this
      // search finds nothing either, so only the check above reports it.
      EXPECT_EQ(line.find(marker, first + 1), std::string::npos) << marker;
    }
  }
}

// Prints the bundle the framework uses by itself, then the resources folder worked out from the
// library that holds Localized::Buttons::cancel. No bundle is set first, as that would hide the
// default.
TEST_CHILD(printDefaultBundle) {
  std::cout << foundation::Bundle::toveCoreResources()->bundlePath() << "\n"
            << foundation::resourcesFolderOfLibrary(
                   foundation::loadedObjectPath(reinterpret_cast<const void*>(&Localized::Buttons::cancel)).value_or(""))
            << "\n";
}

TEST(ShippedTables, TheDefaultBundleIsTheFrameworksOwn) {
  ChildResult child = runTestChild("printDefaultBundle", childEnvironment());
  ASSERT_EQ(child.exitCode, 0) << child.err;
  // The canonical form resolves symbolic links and dot segments in the configured path, so the
  // printed paths are expected in that form.
  std::string expected = std::filesystem::canonical(TOVE_BUNDLE_DIR).string();
  EXPECT_EQ(child.out, expected + "\n" + expected + "\n");
}

// ---- Lifecycle cases: each child replaces the bundle as the case needs and
// prints one line per observation.

void print(const std::string& text) { std::cout << text << "\n"; }

// cancel() is read under A and again under B and keeps the text from A; add() is first read under
// B and takes its text from there.
TEST_CHILD(replaceAfterFirstUse) {
  useBundleFromEnvironment("A");
  print(Localized::Buttons::cancel());
  useBundleFromEnvironment("B");
  print(Localized::Buttons::cancel());
  print(Localized::Buttons::add());
}

// The callback receives the shared pointer by reference and assigns a new bundle to it. add() is
// read for the first time afterwards and shows B, while cancel() still shows A.
TEST_CHILD(replaceByModifying) {
  useBundleFromEnvironment("A");
  print(Localized::Buttons::cancel());
  foundation::Bundle::modifyToveCoreResources(
      [](std::shared_ptr<foundation::Bundle>& bundle) { bundle = foundation::Bundle::withPath(std::getenv("B")); });
  print(Localized::Buttons::add());
  print(Localized::Buttons::cancel());
}

TEST_CHILD(copyAfterReplacement) {
  useBundleFromEnvironment("A");
  // Read only to store the text from A; nothing is printed. confirm() is a copy of this member and
  // so prints the text from A below, although B is in place by then. The sources of the other
  // copies have not been read yet, so those come from B.
  Localized::Buttons::delete_();
  useBundleFromEnvironment("B");
  print(Localized::Message::DeleteConfirmation::confirm());
  print(Localized::Message::DeleteConfirmation::cancel());
  print(Localized::GitLab::Create::name1());
  print(Localized::GitLab::nameLabel1());
  print(Localized::HomeMatic::Edit::name1());
}

TEST_CHILD(writeSettableMembers) {
  useBundleFromEnvironment("A");
  // The write comes before the first read and must not be overwritten by a lookup when Error() is
  // read next.
  Localized::setError("written before any read");
  print(Localized::Error());
  // A reference, not a copy: printing it after setTitle shows the new title only if the setter
  // writes into the same string.
  const std::string& title = Localized::Preferences::title();
  Localized::Preferences::setTitle("new title");
  print(title);
  // The callback is handed the text from the table, even though the member was not read before,
  // and appends to it.
  Localized::AccountManager::RemoveAlert::modifyMessage([](std::string& text) { text += " (changed)"; });
  print(Localized::AccountManager::RemoveAlert::message());
}

// Unlike the plain members, these functions keep nothing from an earlier call: the same call gives
// the format from A first and the one from B after the replacement.
TEST_CHILD(formatAcrossReplacement) {
  useBundleFromEnvironment("A");
  print(Localized::AccountManager::RemoveAlert::title("GitHub", "work"));
  print(Localized::HomeMatic::RunStatus::multipleRunning(3));
  useBundleFromEnvironment("B");
  print(Localized::AccountManager::RemoveAlert::title("GitHub", "work"));
  print(Localized::HomeMatic::RunStatus::multipleRunning(-3));
  print(Localized::Compose::Placeholder::mpim("team"));
}

// No recipient and an empty one both give the plain broadcast text. The last call passes a
// placeholder as the name, which must come out as it is and not be filled in again.
TEST_CHILD(broadcasts) {
  useBundleFromEnvironment("A");
  print(Localized::Compose::broadcast(std::nullopt));
  print(Localized::Compose::broadcast(""));
  print(Localized::Compose::broadcast("Ann"));
  print(Localized::Compose::broadcast(std::string("%@")));
}

// Runs against a bundle without entries. The key then serves as the format and, having no
// conversions, is printed unchanged while the argument is dropped.
TEST_CHILD(formatsWithoutKeys) {
  useBundleFromEnvironment("A");
  print(Localized::AccountManager::RemoveAlert::title("GitHub", "work"));
  print(Localized::Compose::Placeholder::channel("general"));
  print(Localized::HomeMatic::RunStatus::multipleRunning(3));
  print(Localized::HomeMatic::RunStatus::runtimeInfo("2 s"));
  print(Localized::Compose::broadcast("Ann"));
}

// Starts from the full set of tagged texts and lays the overrides on top, so a scenario spells out
// only the texts it cares about and other keys still tell which bundle they came from.
Tables tagged(const std::string& tag, const Tables& overrides) {
  Tables tables = everyKeyTagged(tag);
  for (const auto& [table, entries] : overrides) {
    for (const auto& [key, text] : entries) tables[table][key] = text;
  }
  return tables;
}

Tables broadcastPattern(const std::string& pattern) {
  return tagged("", {{"Localizable", {{"Compose.broadcast", "to the channel"}, {"Compose.broadcastPattern", pattern}}}});
}

// One run of a child: name labels a failure, child is the TEST_CHILD to start, and expected is its
// whole output, line by line.
struct Scenario {
  const char* name;
  const char* child;
  std::map<std::string, Tables> bundles;  // environment variable -> bundle
  const char* expected;
};

TEST(LocalizedMembers, LifecycleCases) {
  // In the formatting scenario, “%2$@” (%1$@) takes its arguments by position, so GitHub and work
  // come out as “work” (GitHub). With -3, %d is filled and the following %u stays as text, and
  // mpim fills only the first of two %@. broadcast(to:) differs: "to %@ and %@" with Ann gives "to
  // Ann and Ann".
  const Scenario scenarios[] = {
      {"a member keeps the text of its first use", "replaceAfterFirstUse",
       {{"A", everyKeyTagged("A:")}, {"B", everyKeyTagged("B:")}},
       "A:Localizable|Button.cancel\nA:Localizable|Button.cancel\nB:Localizable|Button.add\n"},
      {"modifying the bundle in place replaces it", "replaceByModifying",
       {{"A", everyKeyTagged("A:")}, {"B", everyKeyTagged("B:")}},
       "A:Localizable|Button.cancel\nB:Localizable|Button.add\nA:Localizable|Button.cancel\n"},
      {"a copy takes its source's stored text; copies cross tables", "copyAfterReplacement",
       {{"A", everyKeyTagged("A:")}, {"B", everyKeyTagged("B:")}},
       "A:Localizable|Button.delete\nB:Localizable|Button.cancel\nB:SlackService|nameLabel\n"
       "B:GitLabService|nameLabel\nB:SlackService|nameLabel\n"},
      {"settable members are written in place", "writeSettableMembers", {{"A", everyKeyTagged("A:")}},
       "written before any read\nnew title\nA:Localizable|AccountManager.removeAlert.message (changed)\n"},
      {"formatting functions use the bundle current at each call", "formatAcrossReplacement",
       {{"A", tagged("A:", {{"Localizable", {{"AccountManager.removeAlert.title", "Remove %@ account “%@”?"}}},
                            {"HomeMaticService", {{"RunStatus.runningCount", "%ld running"}}}})},
        {"B", tagged("B:", {{"Localizable", {{"AccountManager.removeAlert.title", "“%2$@” (%1$@) entfernen?"},
                                             {"Compose.Placeholder.mpim", "An %@ und %@"}}},
                            {"HomeMaticService", {{"RunStatus.runningCount", "%d laufen, %u ohne Vorzeichen"}}}})}},
       "Remove GitHub account “work”?\n3 running\n“work” (GitHub) entfernen?\n"
       "-3 laufen, %u ohne Vorzeichen\nAn team und %@\n"},
      {"broadcast(to:) with two placeholders", "broadcasts", {{"A", broadcastPattern("to %@ and %@")}},
       "to the channel\nto the channel\nto Ann and Ann\nto %@ and %@\n"},
      {"broadcast(to:) with one placeholder", "broadcasts", {{"A", broadcastPattern("to %@ only")}},
       "to the channel\nto the channel\nto Ann only\nto %@ only\n"},
      {"broadcast(to:) without a placeholder", "broadcasts", {{"A", broadcastPattern("to everyone")}},
       "to the channel\nto the channel\nto everyone\nto everyone\n"},
      {"formatting functions without their keys", "formatsWithoutKeys", {{"A", {}}},
       "AccountManager.removeAlert.title\nCompose.Placeholder.channel\nRunStatus.runningCount\n"
       "RunStatus.runtimeInfo\nCompose.broadcastPattern\n"},
  };
  int index = 0;
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    std::map<std::string, std::optional<std::string>> environment;
    for (const auto& [variable, tables] : scenario.bundles) {
      // The index and the variable give each bundle its own folder, such as scenario0A and
      // scenario0B, so tables written for one scenario cannot be read by the next.
      auto folder = testHome() / ("scenario" + std::to_string(index) + variable);
      std::filesystem::create_directories(folder);
      writeBundle(folder, tables);
      environment[variable] = folder.string();
    }
    ++index;
    ChildResult child = runTestChild(scenario.child, childEnvironment(environment));
    EXPECT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, scenario.expected);
  }
}

// ---- The first use from many threads, and writes of no bundle.

// A bundle that counts its lookups and makes each one take a while, so that
// threads arriving together meet the first use still running.
class CountingBundle : public foundation::Bundle {
 public:
  using Bundle::Bundle;
  std::string localizedStringForKey(std::string_view key, std::string_view value,
                                    std::string_view table) const override {
    // Counted before the pause, so a second thread that starts a lookup while the first still
    // sleeps is seen.
    lookups.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Bundle::localizedStringForKey(key, value, table);
  }
  // Mutable because the lookup is a const method, atomic because several threads may be inside it
  // at once.
  mutable std::atomic<int> lookups{0};
};

TEST_CHILD(eightThreadsReadOneMember) {
  auto bundle = std::make_shared<CountingBundle>(std::getenv("A"));
  foundation::Bundle::setToveCoreResources(bundle);
  constexpr int threads = 8;
  // The count equals the number of threads, so no reader goes on until the last one has arrived.
  std::latch start(threads);
  std::vector<const std::string*> seen(threads);
  std::vector<std::thread> readers;
  for (int i = 0; i < threads; ++i) {
    readers.emplace_back([&, i] {
      start.arrive_and_wait();
      // Stores the address, not the text, to show later that the readers got the same string
      // object. Each thread writes only its own element, so the vector needs no lock.
      seen[i] = &Localized::Buttons::cancel();
    });
  }
  // The joins have to come before seen and the counter are read.
  for (auto& reader : readers) reader.join();
  std::cout << "lookups " << bundle->lookups << "\n";
  for (const std::string* text : seen) std::cout << (text == seen[0]) << " " << *text << "\n";
}

TEST(LocalizedMembers, EightThreadsAtTheFirstUseShareOneLookup) {
  auto folder = testHome() / "Counted.resources";
  writeBundle(folder, everyKeyTagged(""));
  ChildResult child = runTestChild("eightThreadsReadOneMember", childEnvironment({{"A", folder.string()}}));
  ASSERT_EQ(child.exitCode, 0) << child.err;
  // The leading 1 on each reader's line is the result of comparing its address with that of the
  // first reader.
  std::string expected = "lookups 1\n";
  for (int i = 0; i < 8; ++i) expected += "1 Localizable|Button.cancel\n";
  EXPECT_EQ(child.out, expected);
}

TEST_CHILD(setNoBundle) { foundation::Bundle::setToveCoreResources(nullptr); }
TEST_CHILD(modifyToNoBundle) {
  foundation::Bundle::modifyToveCoreResources([](std::shared_ptr<foundation::Bundle>& bundle) { bundle.reset(); });
}

// Setting a null bundle and resetting it inside the modify callback must both abort with the same
// message, so the bundle is also checked once the callback has changed it.
TEST(LocalizedMembers, WritingNoBundleStopsTheProgram) {
  for (const char* name : {"setNoBundle", "modifyToNoBundle"}) {
    SCOPED_TRACE(name);
    ChildResult child = runTestChild(name, childEnvironment());
    EXPECT_EQ(child.signal, SIGABRT);
    EXPECT_NE(child.err.find("Bundle.toveCoreResources cannot be set to no bundle"), std::string::npos) << child.err;
  }
}

}  // namespace
