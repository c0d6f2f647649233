// The ".strings" parser: every encoding, comment form and escape, and the
// malformed files, each reported with its line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Platform/Foundation/StringsFile.h"

using namespace foundation;

namespace {

const std::filesystem::path fixtures = STRINGS_FIXTURES_DIR;

std::vector<std::uint8_t> bytesOf(const std::string& name) {
  std::ifstream in(fixtures / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> bytesOfText(std::string_view text) { return {text.begin(), text.end()}; }

std::map<std::string, std::string> sorted(const StringsTable& table) { return {table.begin(), table.end()}; }

// The error that parsing the bytes throws; a failure when they parse.
StringsFileError errorOf(const std::vector<std::uint8_t>& bytes) {
  try {
    parseStringsFile(bytes);
  } catch (const StringsFileError& error) {
    return error;
  }
  ADD_FAILURE() << "parsed";
  return StringsFileError(0, "parsed");
}

std::map<std::string, std::string> sampleTable(std::string lineBreak) {
  return {
      {"plain", "Plain text"},
      {"unquoted_key.name-1", "Unquoted key"},
      {"escapes", "quote \" backslash \\ newline \n tab \t return \r"},
      // Only \U is a character escape; any other escaped character stands for itself.
      {"unicode", "caf\u00e9 \U0001F600 u0041"},
      {"raw", "Grüße, 東京 😀"},
      {"selfKey", "selfKey"},
      {"dup", "second"},
      {"multi", "two" + lineBreak + "lines"},
      {"tight", "packed"},
      {"after", "comments between"},
      {"empty", ""},
      {"other escape", "q'"},
      {"unquotedValue", "plain/value:1"},
  };
}

TEST(StringsFile, EveryEncodingGivesTheSameTable) {
  struct Case {
    const char* file;
    const char* lineBreak;
  };
  for (const Case& c : {Case{"sample-utf8.strings", "\n"}, Case{"sample-utf8-bom.strings", "\r\n"},
                        Case{"sample-utf16le.strings", "\n"}, Case{"sample-utf16be.strings", "\n"}}) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(sorted(parseStringsFile(bytesOf(c.file))), sampleTable(c.lineBreak));
  }
}

TEST(StringsFile, FilesWithoutEntriesGiveEmptyTables) {
  EXPECT_TRUE(parseStringsFile(bytesOf("empty.strings")).empty());
  EXPECT_TRUE(parseStringsFile(bytesOf("comments-only-utf16le.strings")).empty());
  EXPECT_TRUE(parseStringsFile(bytesOfText("\xEF\xBB\xBF")).empty());
  EXPECT_TRUE(parseStringsFile(bytesOfText("\xFF\xFE")).empty());
  EXPECT_TRUE(parseStringsFile(bytesOfText("  // to the end")).empty());
}

TEST(StringsFile, MalformedFilesAreReportedWithLineAndReason) {
  struct Case {
    const char* file;
    std::size_t line;
    const char* reason;
  };
  const Case cases[] = {
      {"bad-missing-semicolon.strings", 3, "expected ';' after the text, found '\"'"},
      {"bad-unterminated-string.strings", 2, "unterminated string"},
      {"bad-unterminated-comment.strings", 2, "unterminated comment"},
      {"bad-trailing-backslash.strings", 1, "unterminated string"},
      {"bad-utf8.strings", 2, "invalid UTF-8"},
      {"bad-utf8-overlong.strings", 1, "invalid UTF-8"},
      {"bad-utf8-surrogate.strings", 3, "invalid UTF-8"},
      {"bad-utf8-truncated.strings", 2, "invalid UTF-8"},
      {"bad-utf16-lone-surrogate.strings", 2, "invalid UTF-16 (unpaired surrogate)"},
      {"bad-utf16-odd-bytes.strings", 2, "odd number of bytes in a UTF-16 file"},
      {"bad-escape-short.strings", 2, "a \\U escape needs four hex digits"},
      {"bad-escape-lone-surrogate.strings", 1, "unpaired surrogate in a \\U escape"},
      {"bad-missing-value.strings", 1, "expected a text after '=', found ';'"},
      {"bad-stray-character.strings", 2, "expected a key, found '{'"},
      // UTF-16 needs its byte-order mark; without it its NUL bytes stop the parse.
      {"bad-utf16-without-bom.strings", 1, "expected '=' or ';' after the key, found U+0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    StringsFileError error = errorOf(bytesOf(c.file));
    EXPECT_EQ(error.line(), c.line);
    EXPECT_EQ(error.reason(), c.reason);
    EXPECT_EQ(error.describeIn("T.strings"), "T.strings:" + std::to_string(c.line) + ": " + c.reason);
  }
}

TEST(StringsFile, SmallMistakesNearTheEnd) {
  struct Case {
    std::string_view text;
    const char* reason;
  };
  const Case cases[] = {
      {"\"a\" = \"b\"", "expected ';' after the text, found the end of the file"},
      {"\"a\" =", "expected a text after '=', found the end of the file"},
      {"\"a\"", "expected '=' or ';' after the key, found the end of the file"},
      {"\"a\" = \"b\"; ;", "expected a key, found ';'"},
      {"\"a\" = \"\\U00", "a \\U escape needs four hex digits"},
      {"\"a\" = \"\\UDC00\";", "unpaired surrogate in a \\U escape"},
      {"\"a\" = \"\\UD83D\\U0041\";", "unpaired surrogate in a \\U escape"},
      {"\"a\" = \"b\"; #", "expected a key, found '#'"},
      {"\"a\" = \"b\";\xC2\xA0", "expected a key, found U+00A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(errorOf(bytesOfText(c.text)).reason(), c.reason);
  }
}

TEST(StringsFile, LargeInputsStayLinear) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "\"key" + std::to_string(i) + "\" = \"value\";\n";
  EXPECT_EQ(parseStringsFile(bytesOfText(many)).size(), 100000u);
  // Errors far into a large file still name their line.
  std::string openComment = many + "/*" + std::string(1 << 20, '*');
  EXPECT_EQ(errorOf(bytesOfText(openComment)).line(), 100001u);
}

}  // namespace
