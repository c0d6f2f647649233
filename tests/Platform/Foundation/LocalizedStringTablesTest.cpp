// Localised string tables of a bundle folder: the choice of localisation
// from the environment, the lookup rules and the table cache.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/LocalizedStringTables.h"
#include "tests/support/TestSupport.h"

using namespace foundation;
using wendaro::testing::testHome;

namespace {

// Missing parent folders are made first, so a test can name a file in a localisation folder that
// does not exist yet. An existing file is replaced whole, which lets a test change a table under a
// live instance.
void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Null removes a variable, while "" sets it to an empty value; the cases tell the two apart. All
// four are handled on each call, so nothing from the machine's own environment or an earlier case
// decides the result.
void setLocaleEnvironment(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
  auto set = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  set("LANGUAGE", language);
  set("LC_ALL", lcAll);
  set("LC_MESSAGES", lcMessages);
  set("LANG", lang);
}

// LANGUAGE is tried first, as a list. With "fr:de_AT:en" and only "de" and "en" available, "fr"
// finds nothing and "de_AT" falls back to "de", which wins before "en" is reached. Without a match
// there, LANG still counts, as the case with "fr" and "de_CH.UTF-8" shows.
TEST(LocalizedStringTables, ChoosesTheLocalisationFromTheEnvironment) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::vector<std::string> available;
    const char* chosen;
  };
  // "de" stands first, so an expected "en" cannot come from just taking the first available entry.
  const std::vector<std::string> enDe = {"de", "en"};
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, enDe, "en"},
      {nullptr, nullptr, nullptr, "de_AT.UTF-8", enDe, "de"},
      {nullptr, nullptr, nullptr, "de_AT.UTF-8", {"de", "de_AT", "en"}, "de_AT"},
      {nullptr, nullptr, nullptr, "de_AT.UTF-8@euro", {"de-AT", "en"}, "de-AT"},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", enDe, "en"},
      {nullptr, nullptr, nullptr, "C", enDe, "en"},
      {nullptr, nullptr, nullptr, "C.UTF-8", {"de", "en_US", "en"}, "en"},
      {nullptr, nullptr, nullptr, "POSIX", enDe, "en"},
      {nullptr, "de_DE.UTF-8", nullptr, "en_US.UTF-8", enDe, "de"},
      {nullptr, nullptr, "de_DE.UTF-8", "en_US.UTF-8", enDe, "de"},
      {nullptr, "", "de_DE.UTF-8", "en_US.UTF-8", enDe, "de"},
      {"fr:de_AT:en", nullptr, nullptr, "en_US.UTF-8", enDe, "de"},
      {"", nullptr, nullptr, "de_CH.UTF-8", enDe, "de"},
      {"fr", nullptr, nullptr, "de_CH.UTF-8", enDe, "de"},
      {nullptr, nullptr, nullptr, "sr_RS@latin", {"en", "sr"}, "sr"},
      // The development localisation even where the folder lacks it.
      {nullptr, nullptr, nullptr, "fr_FR", {"de"}, "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lang ? c.lang : "-"));
    setLocaleEnvironment(c.language, c.lcAll, c.lcMessages, c.lang);
    // userLanguages() takes no arguments and depends on the environment, so it has to be called
    // after the variables are set for this case.
    EXPECT_EQ(chooseLocalization(c.available, userLanguages(), "en"), c.chosen);
  }
}

// The German folder deliberately lacks the key "only.en" and the table "Service", both present in
// English, so a lookup in German shows whether English text gets through. The files are written
// again before each test.
class TablesInFolder : public ::testing::Test {
 protected:
  std::filesystem::path folder = testHome() / "Sample.resources";

  void SetUp() override {
    writeFile(folder / "en.lproj/Localizable.strings", "\"greeting\" = \"Hello\";\n\"only.en\" = \"English only\";\n");
    writeFile(folder / "en.lproj/Service.strings", "\"title\" = \"Service\";\n");
    writeFile(folder / "de.lproj/Localizable.strings", "\"greeting\" = \"Hallo\";\n");
    writeFile(folder / "de.lproj/Broken.strings", "\"a\" = \"b\";\n\"c\" = \n");
    // Not a localisation: a file with the folder's extension.
    writeFile(folder / "fr.lproj.strings", "");
  }
};

// The text in the table comes first, then the caller's value if it is not empty, then the key
// itself. An empty table name means "Localizable".
TEST_F(TablesInFolder, MissingKeysTablesAndLocalisationsGiveTheValueOrTheKey) {
  setLocaleEnvironment(nullptr, nullptr, nullptr, "de_DE.UTF-8");
  LocalizedStringTables tables(folder.string());
  EXPECT_EQ(tables.localization(), "de");
  struct Case {
    const char* key;
    const char* value;
    const char* table;
    const char* expected;
  };
  const Case cases[] = {
      {"greeting", "", "", "Hallo"},
      {"greeting", "", "Localizable", "Hallo"},
      {"greeting", "fallback", "", "Hallo"},
      // The chosen localisation only: no text of another one leaks in.
      {"only.en", "", "", "only.en"},
      {"only.en", "fallback", "", "fallback"},
      {"title", "", "Service", "title"},
      {"a", "", "Broken", "a"},
      {"greeting", "", "Missing", "greeting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "/" + c.key);
    EXPECT_EQ(tables.localizedString(c.key, c.value, c.table), c.expected);
  }
  EXPECT_EQ(tables.table("Broken"), nullptr);
  EXPECT_EQ(tables.table("Missing"), nullptr);
}

TEST_F(TablesInFolder, WithoutAUserLanguageTheDevelopmentLocalisationServes) {
  setLocaleEnvironment(nullptr, nullptr, nullptr, nullptr);
  LocalizedStringTables tables(folder.string());
  EXPECT_EQ(tables.localizedString("greeting", "", ""), "Hello");
  EXPECT_EQ(tables.localizedString("title", "", "Service"), "Service");
  // A folder that does not exist is no error for the constructor: the development localisation is
  // still reported and lookups give the key.
  LocalizedStringTables nowhere((testHome() / "no such folder").string());
  EXPECT_EQ(nowhere.localization(), "en");
  EXPECT_EQ(nowhere.localizedString("greeting", "", ""), "greeting");
}

TEST_F(TablesInFolder, EachTableIsReadOncePerInstance) {
  setLocaleEnvironment(nullptr, nullptr, nullptr, "en_GB.UTF-8");
  LocalizedStringTables tables(folder.string());
  const StringsTable* first = tables.table("Localizable");
  // Stops the test here on null, since two failed reads would otherwise compare equal below and
  // look like a cached table.
  ASSERT_NE(first, nullptr);
  writeFile(folder / "en.lproj/Localizable.strings", "\"greeting\" = \"Changed\";\n");
  writeFile(folder / "en.lproj/Late.strings", "\"late\" = \"Late\";\n");
  EXPECT_EQ(tables.table("Localizable"), first);
  EXPECT_EQ(tables.localizedString("greeting", "", ""), "Hello");
  EXPECT_EQ(tables.localizedString("late", "", "Late"), "Late");  // not read before, so read now
  // The choice of localisation is kept too.
  setLocaleEnvironment(nullptr, nullptr, nullptr, "de_DE.UTF-8");
  EXPECT_EQ(tables.localization(), "en");
  // Another instance reads the folder afresh.
  LocalizedStringTables fresh(folder.string());
  EXPECT_EQ(fresh.localizedString("greeting", "", ""), "Hallo");
}

// Runs in a child process so that its whole error output can be captured. The parent has to pass
// TABLES_FOLDER, and the locale is set before the tables are constructed.
TEST_CHILD(lookUpInBrokenTablesTwice) {
  setLocaleEnvironment(nullptr, nullptr, nullptr, "de_DE.UTF-8");
  LocalizedStringTables tables(std::getenv("TABLES_FOLDER"));
  // The second pass would log the malformed table again if its failure were not remembered.
  for (int i = 0; i < 2; ++i) {
    tables.localizedString("a", "", "Broken");
    tables.localizedString("b", "", "Missing");
  }
}

TEST_F(TablesInFolder, AMalformedTableIsLoggedOnceAndAMissingOneNotAtAll) {
  auto child = wendaro::testing::runTestChild("lookUpInBrokenTablesTwice", {{"TABLES_FOLDER", folder.string()}});
  ASSERT_EQ(child.exitCode, 0) << child.err;
  std::string path = (folder / "de.lproj/Broken.strings").string();
  // Comparing the entire output, not searching in it, is what proves both halves: a repeated
  // message or any line about "Missing" would make it differ.
  EXPECT_EQ(child.err, "Bundle: malformed strings table ignored: " + path + ":3: expected a text after '=', found the end of the file\n");
}

}  // namespace
