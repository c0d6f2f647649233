/*
 * Checks how catalog documents become sections, content nodes and repository records, and which
 * log lines the reading leaves behind. The tests start with single JSON objects given to
 * withDocument, go on to the bounds on list length, section size and nesting, and then read whole
 * documents as JSON and as property lists. Many results are compared through description() and the
 * exact log text, so a change of wording in either shows up here. A RecordingLogger has to be
 * installed before the parsing it observes, and testing::lines also takes the lines out, so a
 * later call sees only what was logged since.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "app/Data/CatalogRepositoryInfo.h"
#include "app/Data/CatalogSection.h"
#include "app/Data/CatalogService.h"
#include "tests/Basalt/Foundation/RecordingLogger.h"
#include "tests/app/Data/CatalogTestSupport.h"

namespace wendaro {
namespace {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Data;
using foundation::URL;
using testing::RecordingLogger;

// The section made from the object, or "dropped".
std::string parsed(const std::string& json) {
  // The text must hold a JSON object. The parsed value is a temporary that lives to the end of
  // this statement, which is long enough for the dictionary it owns to be read.
  auto section = CatalogSection::withDocument(*testing::json(json).asDictionary());
  return section ? section->description() : "dropped";
}

// Runs a table of small documents and compares the resulting section and the complete log. At
// section level, the type is matched without regard to letter case, an unknown type drops the
// section, and a type that is not text counts as content. A content section without a usable node
// is dropped together with its subsections, whereas an updates section may be empty. One element
// that is not an object voids a whole content or subsections array.
TEST(CatalogDocument, SectionsAndNodes) {
  // A node under test sits in an updates section, which needs no content,
  // so that the section shows what became of the node.
  auto inUpdates = [](const std::string& node) {
    // The argument goes between the brackets as it stands, so several nodes separated by commas
    // work too.
    return R"({"title": "S", "type": "update-overview", "content": [)" + node + "]}";
  };
  struct Case {
    const char* name;
    std::string object;
    std::string section;
    std::vector<std::string> log;  // "{node}" stands for the node's description
    // Needed only where an expected log line contains {node}; the default lets the other cases
    // leave it out.
    std::string node = {};
  };
  // Two of the three texts are valid URLs, hence #2 in the descriptions expected for it.
  const std::string list2 = R"(["https://github.com/a/one.git", "not a url", "https://github.com/b/two"])";
  // `count` texts, all addresses but the sixth.
  auto addresses = [](int count) {
    // Used for the bound of 1,000 entries per list. The cut counts entries before invalid ones are
    // removed: of 1,001 entries the first 1,000 are looked at, one of them is no URL, and so the
    // list holds 999 while the log says 1 was left out. With 5,000 entries it again holds 999, and
    // 4,000 are left out. Exactly 1,000 entries log nothing.
    std::string texts = "[";
    for (int i = 0; i < count; ++i) {
      if (i > 0) texts += ", ";
      // The entry at index 5 is no URL; a count of 5 or less would contain valid addresses only.
      texts += i == 5 ? std::string(R"("not a url")") : "\"https://github.com/o/r" + std::to_string(i) + "\"";
    }
    return texts + "]";
  };
  // Node types, unlike section types, must match in letter case. rows takes whole numbers only:
  // "3", 2.5 and true all give 1. A number among the addresses voids the list, while a text that
  // is no URL is merely left out; past the first 1,000 entries even a number does no harm, as it
  // is not looked at. In a small list a needle, even an empty one, wins over repositories. The log
  // shortens a title of 50 letters to 40 and an ellipsis, while the description keeps it whole.
  const Case cases[] = {
      {"type in another letter case, updates without content", R"({"title": "U", "type": "Update-Overview"})",
       "<Section: \"U\" EMPTY>", {}},
      {"explicit content type in capitals", R"({"title": "C", "type": "CONTENT", "content": [{"type": "search"}]})",
       "<Section: \"C\" <SmallList: <Query/> rows=1>>", {}},
      {"unknown section type", R"({"title": "X", "type": "chapter", "content": [{"type": "search"}]})", "dropped",
       {"WARN skipping unknown section type: chapter"}},
      {"section type of another kind counts as content",
       R"({"title": "C", "type": 7, "image": 5, "content": [{"type": "search"}]})",
       "<Section: \"C\" <SmallList: <Query/> rows=1>>", {}},
      {"all nodes rejected: the section and its subsections go",
       R"({"title": "Empty", "content": [{"type": "text"}], "subsections": [{"title": "Sub", "content": [{"type": "search"}]}]})",
       "dropped", {"WARN empty text section, missing 'value'", "ERROR catalog section w/o content: Empty"}},
      {"one non-object element: no nodes at all", R"({"title": "Mixed", "content": [{"type": "search"}, 3]})", "dropped",
       {"ERROR catalog section w/o content: Mixed"}},
      {"no title", R"({"content": [{"type": "search"}]})", "dropped", {}},
      {"numeric title", R"({"title": 12, "content": [{"type": "search"}]})", "dropped", {}},
      {"subsections of another kind are none",
       R"({"title": "P", "image": "ImP", "content": [{"type": "search"}], "subsections": [{"title": "A", "content": [{"type": "search"}]}, "B"]})",
       "<Section: \"P\" image=ImP <SmallList: <Query/> rows=1>>", {}},
      {"subsections in order, dropped ones left out",
       R"({"title": "P", "content": [{"type": "search"}], "subsections": [{"title": "A", "content": [{"type": "search"}]}, {"title": "B"}, {"title": "C", "type": "update-overview"}]})",
       "<Section: \"P\" <SmallList: <Query/> rows=1> sub=\"A\", \"C\">", {"ERROR catalog section w/o content: B"}},
      {"search without needle", inUpdates(R"({"type": "search"})"), "<Section: \"S\" <SmallList: <Query/> rows=1>>", {}},
      {"search with needle, rows and title", inUpdates(R"({"type": "search", "needle": "json", "rows": 3, "title": "T"})"),
       "<Section: \"S\" <SmallList: <Query \"json\"> rows=3 title=\"T\">>", {}},
      {"rows as text", inUpdates(R"({"type": "search", "rows": "3"})"), "<Section: \"S\" <SmallList: <Query/> rows=1>>", {}},
      {"rows as fraction", inUpdates(R"({"type": "search", "rows": 2.5})"), "<Section: \"S\" <SmallList: <Query/> rows=1>>", {}},
      {"rows as flag", inUpdates(R"({"type": "search", "rows": true})"), "<Section: \"S\" <SmallList: <Query/> rows=1>>", {}},
      {"type in another letter case", inUpdates(R"({"type": "Small-List", "needle": "x"})"), "<Section: \"S\" EMPTY>",
       {"WARN unsupported content node: Small-List {node}"}, R"({"type": "Small-List", "needle": "x"})"},
      {"node without type", inUpdates(R"({"title": "T"})"), "<Section: \"S\" EMPTY>", {"ERROR content node w/o type: {node}"},
       R"({"title": "T"})"},
      {"list keeps valid URLs in order", inUpdates(R"({"type": "list", "rows": 2, "repositories": )" + list2 + "}"),
       "<Section: \"S\" <SmallList: <List: #2> rows=2>>", {}},
      {"list with a number among its texts", inUpdates(R"({"type": "list", "repositories": ["https://github.com/a/b", 1]})"),
       "<Section: \"S\" EMPTY>", {"WARN list content is missing repos: list {node}"},
       R"({"type": "list", "repositories": ["https://github.com/a/b", 1]})"},
      {"list without valid URLs", inUpdates(R"({"type": "list", "repositories": ["bad url"]})"), "<Section: \"S\" EMPTY>",
       {"WARN list content repos w/ invalid URLs: list {node}"}, R"({"type": "list", "repositories": ["bad url"]})"},
      {"empty list", inUpdates(R"({"type": "list", "repositories": []})"), "<Section: \"S\" EMPTY>",
       {"WARN list content repos w/ invalid URLs: list {node}"}, R"({"type": "list", "repositories": []})"},
      {"list of 1,000 entries, one no URL", inUpdates(R"({"type": "list", "repositories": )" + addresses(1000) + "}"),
       "<Section: \"S\" <SmallList: <List: #999> rows=1>>", {}},
      {"list of 1,001 entries", inUpdates(R"({"type": "list", "title": "Many", "repositories": )" + addresses(1001) + "}"),
       "<Section: \"S\" <SmallList: <List: #999> rows=1 title=\"Many\">>",
       {"WARN catalog list cut to 1000 repositories: \"list\" node \"Many\" (1 more left out)"}},
      {"an entry past the first 1,000 is not looked at",
       inUpdates(R"({"type": "list", "repositories": )" + addresses(1000).substr(0, addresses(1000).size() - 1) + ", 7]}"),
       "<Section: \"S\" <SmallList: <List: #999> rows=1>>",
       {"WARN catalog list cut to 1000 repositories: \"list\" node (1 more left out)"}},
      {"small list of 5,000 entries, a long title",
       inUpdates(R"({"type": "small-list", "title": ")" + std::string(50, 'T') + R"(", "repositories": )" + addresses(5000) + "}"),
       "<Section: \"S\" <SmallList: <List: #999> rows=1 title=\"" + std::string(50, 'T') + "\">>",
       {"WARN catalog list cut to 1000 repositories: \"small-list\" node \"" + std::string(40, 'T') +
        "\u2026\" (4000 more left out)"}},
      {"untitled snapshot list of 1,500 entries", inUpdates(R"({"type": "snapshot-list", "repositories": )" + addresses(1500) + "}"),
       "<Section: \"S\" <SnapshotList: <List: #999>>>",
       {"WARN catalog list cut to 1000 repositories: \"snapshot-list\" node (500 more left out)"}},
      {"titles with line breaks are one line",
       R"({"title": "Two\nlines\r\nthen\u2028more\u0085and\fmore", "content": [{"type": "text", "value": "v", "title": "A\rB"}]})",
       "<Section: \"Two lines then more and more\" <Text: v title=\"A B\">>", {}},
      {"small list: the needle wins",
       inUpdates(R"({"type": "small-list", "needle": "", "repositories": ["https://github.com/a/b"], "rows": 4})"),
       "<Section: \"S\" <SmallList: <Query/> rows=4>>", {}},
      {"small list of repositories", inUpdates(R"({"type": "small-list", "title": "T", "repositories": )" + list2 + "}"),
       "<Section: \"S\" <SmallList: <List: #2> rows=1 title=\"T\">>", {}},
      {"small list without valid URLs logs twice", inUpdates(R"({"type": "small-list", "repositories": ["bad url"]})"),
       "<Section: \"S\" EMPTY>",
       {"WARN list content repos w/ invalid URLs: {node}", "WARN unsupported datasource in small-list: small-list {node}"},
       R"({"type": "small-list", "repositories": ["bad url"]})"},
      {"snapshot list keeps no rows", inUpdates(R"({"type": "snapshot-list", "needle": "ui", "rows": 5})"),
       "<Section: \"S\" <SnapshotList: <Query \"ui\">>>", {}},
      {"snapshot list without source", inUpdates(R"({"type": "snapshot-list"})"), "<Section: \"S\" EMPTY>",
       {"WARN unsupported datasource in snapshot-list: snapshot-list {node}"}, R"({"type": "snapshot-list"})"},
      {"text", inUpdates(R"({"type": "text", "value": "**hi**", "title": "T"})"),
       "<Section: \"S\" <Text: **hi** title=\"T\">>", {}},
      {"empty text", inUpdates(R"({"type": "text", "value": ""})"), "<Section: \"S\" EMPTY>",
       {"WARN empty text section, missing 'value'"}},
      {"several nodes", inUpdates(R"({"type": "search"}, {"type": "text", "value": "a"})"),
       "<Section: \"S\" <SmallList: <Query/> rows=1>,<Text: a>>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, and before the parsing, so lines from one case cannot turn up in
    // the next.
    RecordingLogger::Installed logger;
    EXPECT_EQ(parsed(c.object), c.section);
    std::vector<std::string> expected;
    for (std::string line : c.log) {
      // Only the first {node} in a line is replaced; 6 is the length of that marker.
      if (auto at = line.find("{node}"); at != std::string::npos) {
        // The node's text is parsed again and described, so the expectation follows the
        // description format and not the spacing of the JSON in the table.
        line.replace(at, 6, testing::json(c.node).description());
      }
      expected.push_back(line);
    }
    // The whole list is compared, in order. A case with an empty log therefore also demands that
    // nothing was logged.
    EXPECT_EQ(testing::lines(logger), expected);
  }
}

// ".../owner/repo/" is the repository ".../owner/repo": its record is the
// one the package index's answer reaches. Only a trailing "/" of a path
// below the host goes.
TEST(CatalogDocument, ListAddressesLoseATrailingSlash) {
  // The five addresses cover one trailing slash, two of them (both go), a bare host (its slash
  // stays), a slash followed by a query (stays, as the address does not end there) and an address
  // without one.
  auto section = CatalogSection::withDocument(*testing::json(R"({"title": "S", "content": [{"type": "list", "repositories": [
      "https://github.com/a/b/", "https://github.com/a/c//", "https://github.com/", "https://github.com/a/d/?tab=x",
      "https://github.com/a/e"]}]})").asDictionary());
  ASSERT_TRUE(section);
  std::vector<std::string> read;
  for (const auto& url : section->content().at(0).dataSource().urls()) read.push_back(url.absoluteString());
  EXPECT_EQ(read, (std::vector<std::string>{"https://github.com/a/b", "https://github.com/a/c", "https://github.com/",
                                            "https://github.com/a/d/?tab=x", "https://github.com/a/e"}));
  // The repository key ignores letter case and the .git ending, so the shortened address must have
  // the same key as A/B.git. With the slash left on, the two might be taken for different
  // repositories.
  EXPECT_EQ(section->content().at(0).dataSource().urls().front().repositoryKey(),
            foundation::URL::withString("https://github.com/A/B.git")->repositoryKey());
}

// A section's list blocks hold at most 10,000 addresses together: the
// block that reaches the bound keeps what it has room for, the list blocks
// after it are left out (a text stays), and one line says how many.
TEST(CatalogDocument, ASectionHoldsAtMostTenThousandAddresses) {
  // Eighteen lists of 600 make 10,800 addresses. The first sixteen use 9,600, so the seventeenth
  // has room for 400 and loses 200, and the eighteenth loses its 600, which gives the 800 in the
  // log line. Each list stays below the bound of 1,000 for a single list, so that cut does not
  // interfere.
  std::string nodes;
  for (int block = 0; block < 18; ++block) {
    std::string addresses;
    for (int i = 0; i < 600; ++i) {
      addresses += std::string(i ? ", " : "") + "\"https://github.com/o/b" + std::to_string(block) + "-" + std::to_string(i) + "\"";
    }
    // Each block ends with a comma because the search and the text node always follow.
    nodes += R"({"type": "list", "title": "L)" + std::to_string(block) + R"(", "repositories": [)" + addresses + "]}, ";
  }
  // The search has no addresses of its own but comes after the bound is reached, so it is left out
  // and counted as a list. The text behind it has to survive.
  nodes += R"({"type": "search", "needle": "x"}, {"type": "text", "value": "The end."})";
  RecordingLogger::Installed logger;
  auto section = CatalogSection::withDocument(*testing::json(R"({"title": "Big", "content": [)" + nodes + "]}").asDictionary());
  ASSERT_TRUE(section);
  const auto& content = section->content();
  ASSERT_EQ(content.size(), 18u) << "17 lists and the text";
  // Index 15 is the last list that fits completely.
  EXPECT_EQ(content[15].dataSource().urls().size(), 600u);
  EXPECT_EQ(content[16].dataSource().urls().size(), 400u) << "the list that reaches the bound";
  // Addresses are kept from the front: the last one kept has index 399, which makes 400.
  EXPECT_EQ(content[16].dataSource().urls().back().absoluteString(), "https://github.com/o/b16-399");
  EXPECT_EQ(content[17].kind(), CatalogContent::Case::text);
  EXPECT_EQ(section->listsLeftOut(), 2u) << "the last list and the search";
  EXPECT_EQ(testing::lines(logger),
            std::vector<std::string>{"WARN catalog section cut to 10000 repositories: section \"Big\" (2 lists and 800 repositories left out)"});
  // The count is part of what the section is.
  const auto text = std::vector<CatalogContent>{CatalogContent::text("t", std::nullopt)};
  // The two sections differ only in the last argument, the number of lists left out, and must not
  // be equal.
  EXPECT_FALSE(CatalogSection(CatalogSection::SectionType::content, "S", std::nullopt, text, {}, 1) ==
               CatalogSection(CatalogSection::SectionType::content, "S", std::nullopt, text, {}, 2));
}

// Compares one section with variants that each differ from it in a single respect, then with one
// written differently that means the same.
TEST(CatalogDocument, SectionEquality) {
  auto a = CatalogSection::withDocument(*testing::json(R"({"title": "A", "image": "I", "content": [{"type": "search"}],
      "subsections": [{"title": "B", "content": [{"type": "list", "repositories": ["https://github.com/a/b"]}]}]})")
                                            .asDictionary());
  ASSERT_TRUE(a);
  // In order, these change the image, the rows, the node title, the address in the subsection, the
  // presence of subsections, the section type and the kind of list. The address variant adds only
  // .git: section equality compares the addresses themselves and is stricter than the repository
  // key, under which the two forms are one repository.
  const char* differing[] = {
      R"({"title": "A", "content": [{"type": "search"}], "subsections": [{"title": "B", "content": [{"type": "list", "repositories": ["https://github.com/a/b"]}]}]})",
      R"({"title": "A", "image": "I", "content": [{"type": "search", "rows": 2}], "subsections": [{"title": "B", "content": [{"type": "list", "repositories": ["https://github.com/a/b"]}]}]})",
      R"({"title": "A", "image": "I", "content": [{"type": "search", "title": "t"}], "subsections": [{"title": "B", "content": [{"type": "list", "repositories": ["https://github.com/a/b"]}]}]})",
      R"({"title": "A", "image": "I", "content": [{"type": "search"}], "subsections": [{"title": "B", "content": [{"type": "list", "repositories": ["https://github.com/a/b.git"]}]}]})",
      R"({"title": "A", "image": "I", "content": [{"type": "search"}]})",
      R"({"title": "A", "image": "I", "type": "update-overview", "content": [{"type": "search"}], "subsections": [{"title": "B", "content": [{"type": "list", "repositories": ["https://github.com/a/b"]}]}]})",
      R"({"title": "A", "image": "I", "content": [{"type": "snapshot-list", "needle": ""}], "subsections": [{"title": "B", "content": [{"type": "list", "repositories": ["https://github.com/a/b"]}]}]})",
  };
  for (const char* text : differing) {
    auto other = CatalogSection::withDocument(*testing::json(text).asDictionary());
    // Stops the test if a variant fails to parse, since the next line dereferences it.
    ASSERT_TRUE(other) << text;
    EXPECT_FALSE(*a == *other) << text;
  }
  // A small-list with an empty needle gives the same content as a search without one, and a
  // small-list of repositories the same as a list. Equality looks at what was read, not at the
  // type name in the document.
  auto same = CatalogSection::withDocument(*testing::json(R"({"title": "A", "image": "I", "content": [{"type": "small-list", "needle": ""}],
      "subsections": [{"title": "B", "content": [{"type": "small-list", "repositories": ["https://github.com/a/b"]}]}]})")
                                               .asDictionary());
  EXPECT_TRUE(*a == *same);
  // a and same are separate objects, so this holds only if the sections behind the pointers are
  // compared. The next check shows that the lengths count too.
  EXPECT_TRUE(sectionsEqual({a, same}, {same, a}));
  EXPECT_FALSE(sectionsEqual({a}, {a, a}));
  // The description gives subsections by title only, so a difference inside B would not show in
  // it.
  EXPECT_EQ(a->description(), "<Section: \"A\" image=I <SmallList: <Query/> rows=1> sub=\"B\">");
}

// A chain of sections, each the only subsection of the one before.
std::string nestedSections(int levels) {
  // Writes the opening part of every level first and then the matching closing brackets. For two
  // levels, L1 holds L2, and L2 ends with an empty subsections array.
  std::string text;
  for (int level = 1; level <= levels; ++level) {
    text += R"({"title": "L)" + std::to_string(level) + R"(", "content": [{"type": "search"}], "subsections": [)";
  }
  for (int level = 1; level <= levels; ++level) text += "]}";
  return text;
}

TEST(CatalogDocument, SectionsNestedTooDeepAreDropped) {
  RecordingLogger::Installed logger;
  // One level more than allowed: L65 is dropped with a warning, while the 64 sections above it
  // stay.
  auto top = CatalogSection::withDocument(*testing::json(nestedSections(65)).asDictionary());
  ASSERT_TRUE(top);
  int depth = 0;
  // Follows the first subsection down from the top and counts until a section has none.
  for (auto section = top; section; section = section->subsections().empty() ? nullptr : section->subsections().front()) {
    ++depth;
  }
  EXPECT_EQ(depth, CatalogSection::maximumNestingDepth);
  EXPECT_EQ(testing::lines(logger), std::vector<std::string>{"WARN catalog section nested too deep: L65"});

  // Exactly 64 levels must read without a warning and equal the chain that was cut to that depth,
  // so the cut leaves no trace in the sections kept. The log is empty here because the check above
  // has already taken out the warning for L65.
  auto full = CatalogSection::withDocument(*testing::json(nestedSections(64)).asDictionary());
  EXPECT_TRUE(sectionsEqual({top}, {full}));
  EXPECT_TRUE(testing::lines(logger).empty());
}

// The same document is read from an XML property list, a binary one and JSON, and has to give
// equal sections each time. parseCatalogData is handed only the bytes, so it has to find out the
// form by itself.
TEST(CatalogDocument, ReadersInEveryForm) {
  const AnyValue document = testing::json(R"({"sidebar": [{"title": "A", "image": "ImA", "content": [{"type": "search", "needle": "x", "rows": 2}],
      "subsections": [{"title": "B", "content": [{"type": "text", "value": "t"}]}]}, {"title": "U", "type": "update-overview"}],
      "icons": {"https://github.com/a/b.git": "https://img.example/b.png"}})");
  // If the document or its sidebar is missing, this records the failure where it applies and
  // returns no sections, so the comparison that follows fails instead of following a null pointer.
  auto sectionsOf = [](const std::optional<AnyValue>& value) {
    EXPECT_TRUE(value && CatalogService::isCatalogDocument(*value));
    const AnyArray* sidebar = value ? (*value)["sidebar"].asArray() : nullptr;
    return sidebar ? CatalogSection::sectionsWithDocuments(*sidebar) : CatalogSections{};
  };
  CatalogSections expected = sectionsOf(document);
  // Without this check, two empty lists of sections would compare equal below and the test would
  // pass without having read anything.
  ASSERT_EQ(expected.size(), 2u);
  for (auto format : {foundation::PropertyListSerialization::PropertyListFormat::xml,
                      foundation::PropertyListSerialization::PropertyListFormat::binary}) {
    Data body = foundation::PropertyListSerialization::data(document, format);
    EXPECT_TRUE(sectionsEqual(sectionsOf(CatalogService::parseCatalogData(body)), expected));
  }
  // JSON goes the same way from bytes as the property lists, whereas expected was made directly
  // from the value.
  EXPECT_TRUE(sectionsEqual(sectionsOf(CatalogService::parseCatalogData(foundation::JSONSerialization::data(document))), expected));

  // Nesting far beyond the readers' limits is no document, not a crash.
  std::string deepJSON(100'000, '[');
  // Closes as many arrays as were opened, so the text is well formed and only its depth can be the
  // reason for refusing it.
  deepJSON.append(100'000, ']');
  EXPECT_FALSE(CatalogService::parseCatalogData(Data::fromText(deepJSON)));
  EXPECT_FALSE(CatalogService::parseCatalogData(testing::deepBinaryPropertyList(100'000)));
  // Just within the limit, both read.
  std::string json512(512, '[');
  json512.append(512, ']');
  // Nested arrays are no catalog, yet they are accepted here: parseCatalogData only reads the
  // form. Whether the value is a catalog document is asked separately, through isCatalogDocument,
  // as sectionsOf does.
  EXPECT_TRUE(CatalogService::parseCatalogData(Data::fromText(json512)));
  EXPECT_TRUE(CatalogService::parseCatalogData(testing::deepBinaryPropertyList(511)));
  // Neither form, or a fragment.
  for (const char* text : {"", "<html><body>Not Found</body></html>", "42", "\"text\"", "{\"sidebar\": [}"}) {
    EXPECT_FALSE(CatalogService::parseCatalogData(Data::fromText(text))) << text;
  }
}

// Checks the repository records: first the fields read and their defaults, then the addresses that
// are refused, and last what equality takes into account.
TEST(CatalogDocument, RepositoryDocuments) {
  // The members after object are the expected values; the last four lists hold addresses as text,
  // in the order they are expected.
  struct Case {
    const char* name;
    std::string object;
    std::string description, defaultBranch;
    std::vector<std::string> branches, tags, direct, indirect, consumers, sameVendor;
  };
  // Without a branches key, or with a value of the wrong kind in it, the branches become just
  // master; an empty array that was given stays empty. Owner and name missing from the document
  // come from the URL, with .git removed and the first letter raised: someone/net-kit.git gives
  // Someone/Net-kit, while a given nm stays as it is. In a dependency list a number voids the
  // whole list, but a text that is no URL is only skipped, and a repeated address keeps its first
  // place.
  const Case cases[] = {
      {"branches only", R"({"url": "https://github.com/o/r.git", "branches": ["main", "dev"]})", "<CRI: O/R https://github.com/o/r.git>",
       "main", {"main", "dev"}, {}, {}, {}, {}, {}},
      {"neither branch key", R"({"url": "https://github.com/o/r.git"})", "<CRI: O/R https://github.com/o/r.git>", "master",
       {"master"}, {}, {}, {}, {}, {}},
      {"owner and name from the URL", R"({"url": "https://github.com/someone/net-kit.git"})",
       "<CRI: Someone/Net-kit https://github.com/someone/net-kit.git>", "master", {"master"}, {}, {}, {}, {}, {}},
      {"given fields",
       R"({"url": "https://github.com/o/r", "org": "Org", "name": "nm", "default-branch": "dev", "branches": [], "tags": ["1.0", "2.0"]})",
       "<CRI: Org/nm https://github.com/o/r>", "dev", {}, {"1.0", "2.0"}, {}, {}, {}, {}},
      {"wrong kinds take defaults",
       R"({"url": "https://github.com/o/r", "org": 1, "default-branch": ["x"], "branches": ["main", 2], "tags": "1.0", "direct-deps": "https://github.com/a/b", "consumers": ["https://github.com/a/b", 3]})",
       "<CRI: O/R https://github.com/o/r>", "master", {"master"}, {}, {}, {}, {}, {}},
      {"dependency lists in document order, repeats once, non-URLs left out",
       R"({"url": "https://github.com/o/r", "direct-deps": ["https://github.com/z/z", "https://github.com/a/a", "https://github.com/z/z", "bad url"],
           "indirect-deps": ["https://github.com/i/i"], "consumers": ["https://github.com/c/c", "https://github.com/c/c"], "same-vendor": ["https://github.com/o/s"]})",
       "<CRI: O/R https://github.com/o/r>", "master", {"master"}, {}, {"https://github.com/z/z", "https://github.com/a/a"},
       {"https://github.com/i/i"}, {"https://github.com/c/c"}, {"https://github.com/o/s"}},
  };
  // Keeps the order and any repeats, so the comparisons below also check that the lists are in
  // document order and hold an address once.
  auto texts = [](const std::vector<URL>& urls) {
    std::vector<std::string> list;
    for (const auto& url : urls) list.push_back(url.absoluteString());
    return list;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = CatalogRepositoryInfo::withDocument(*testing::json(c.object).asDictionary());
    // Ends the whole test if a record is missing, because the checks below dereference it.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->description(), c.description);
    EXPECT_EQ(info->defaultBranch, c.defaultBranch);
    EXPECT_EQ(info->branches, c.branches);
    EXPECT_EQ(info->tags, c.tags);
    EXPECT_EQ(texts(info->directDependencies), c.direct);
    EXPECT_EQ(texts(info->indirectDependencies), c.indirect);
    EXPECT_EQ(texts(info->consumers), c.consumers);
    EXPECT_EQ(texts(info->sameVendor), c.sameVendor);
  }

  // Installed only now, so what the cases above may have logged is not part of the lines compared
  // here.
  RecordingLogger::Installed logger;
  for (const char* rejected : {R"({"name": "x"})", R"({"url": 5})", R"({"url": "not a url"})", R"({"url": ""})"}) {
    EXPECT_FALSE(CatalogRepositoryInfo::withDocument(*testing::json(rejected).asDictionary())) << rejected;
    // Each refused document must log exactly one line. That works with a single logger for the
    // loop because reading the lines also removes them. A missing url, a number, a text that is no
    // URL and an empty text get the same message.
    EXPECT_EQ(testing::lines(logger), std::vector<std::string>{"ERROR invalid URL in JSON: " + testing::json(rejected).description()});
  }

  // Equality leaves out who uses a package and what else its vendor has: base and otherUsers
  // differ in both consumers and same-vendor and are still equal. A difference in tags or in
  // indirect dependencies does count.
  auto base = CatalogRepositoryInfo::withDocument(
      *testing::json(R"({"url": "https://github.com/o/r", "consumers": ["https://github.com/c/c"]})").asDictionary());
  auto otherUsers = CatalogRepositoryInfo::withDocument(
      *testing::json(R"({"url": "https://github.com/o/r", "same-vendor": ["https://github.com/o/s"]})").asDictionary());
  auto otherTags = CatalogRepositoryInfo::withDocument(*testing::json(R"({"url": "https://github.com/o/r", "tags": ["1"]})").asDictionary());
  auto otherIndirect = CatalogRepositoryInfo::withDocument(
      *testing::json(R"({"url": "https://github.com/o/r", "indirect-deps": ["https://github.com/c/c"]})").asDictionary());
  EXPECT_TRUE(*base == *otherUsers);
  EXPECT_FALSE(*base == *otherTags);
  EXPECT_FALSE(*base == *otherIndirect);
}

}  // namespace
}  // namespace wendaro
