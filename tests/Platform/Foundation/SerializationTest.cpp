// The JSON and property-list readers and writers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "tests/Platform/Foundation/AnyValuePrinting.h"

namespace foundation {
namespace {

using Format = PropertyListSerialization::PropertyListFormat;

// The copies are plain repetition, so the depth of the text is `depth` plus whatever `inner` adds:
// nested(2, "[", "]") gives "[[]]", and nested(511, "{\"a\":", "}", "[]") is 512 levels deep.
std::string nested(int depth, const char* open, const char* close, const char* inner = "") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// The text is copied into a string of its own before the temporary that data() returns goes away,
// so callers may keep the result.
std::string jsonText(const AnyValue& value, JSONWritingOptions options = {}) {
  return std::string(JSONSerialization::data(value, options).textView());
}

// Runs the whole-text reader and hands back the kind of the error it throws. Exceptions of another
// type are not caught here and fail the calling test.
JSONSerializationError::Case readError(std::string_view text, JSONReadingOptions options = {}) {
  try {
    JSONSerialization::jsonObject(text, options);
  } catch (const JSONSerializationError& error) {
    return error.kind();
  }
  // A read that succeeds is recorded as a failure at once, so the value returned below just
  // satisfies the signature and cannot make a test pass. The excerpt is cut to 60 characters
  // because some texts are a million bytes long.
  ADD_FAILURE() << "no error for " << text.substr(0, 60);
  return JSONSerializationError::Case::invalidValue;
}

// The text read in pieces of at most `size` bytes, through the reader that
// never holds it whole.
std::optional<JSONSerialization::TreeWithoutList> readInPieces(std::string_view text, std::size_t size,
                                                               const JSONSerialization::ListPick& pick,
                                                               const JSONSerialization::BoundedElementTake& take) {
  // The read position lives here and the reader's callback advances it by reference, so it must
  // outlive the call below.
  std::size_t offset = 0;
  return JSONSerialization::jsonObjectTakingList(
      [&](std::uint8_t* buffer, std::size_t capacity) {
        // The smallest of three limits: the piece size under test, the room in the reader's buffer
        // and the bytes still unread. Seven bytes in pieces of three come as 3, 3 and 1, and after
        // that a count of 0 marks the end of the text.
        const std::size_t count = std::min({size, capacity, text.size() - offset});
        std::memcpy(buffer, text.data() + offset, count);
        offset += count;
        return count;
      },
      pick, [](const std::string*) { return SIZE_MAX; }, [](const std::string*, std::size_t) {}, take);
}

TEST(JSONSerialization, ReadsEveryKind) {
  // The raw strings pass the backslash escapes on undecoded, so it is the JSON reader that has to
  // decode them.
  AnyValue value = JSONSerialization::jsonObject(
      R"({"int": -3, "big": 18446744073709551615, "real": 1.5, "whole": 2.0, "t": true, "n": null,)"
      R"( "s": "\u00e9\ud83d\ude00/", "a": [1, [2]], "o": {}})");
  EXPECT_EQ(value["int"], AnyValue(-3));
  // This is 2^64 - 1, too large for a signed 64-bit integer, so the reader has to fall back to an
  // unsigned one instead of rounding it to a double.
  EXPECT_EQ(value["big"], AnyValue(18446744073709551615ULL));
  EXPECT_EQ(value["real"], AnyValue(1.5));
  EXPECT_EQ(value["whole"], AnyValue(2.0));
  EXPECT_EQ(value["t"], AnyValue(true));
  EXPECT_TRUE(value["n"].isNull());
  EXPECT_EQ(value["s"], AnyValue("\xC3\xA9\xF0\x9F\x98\x80/"));
  EXPECT_EQ(value["a"], AnyValue(AnyArray{AnyValue(1), AnyValue(AnyArray{AnyValue(2)})}));
  EXPECT_EQ(value["o"], AnyValue(AnyDictionary{}));
}

TEST(JSONSerialization, RejectsBadInputWithItsReason) {
  using Case = JSONSerializationError::Case;
  EXPECT_EQ(readError("{\"a\": }"), Case::invalidJSON);
  EXPECT_EQ(readError(""), Case::invalidJSON);
  // A complete value followed by more text is refused, so the reader must look beyond the end of
  // the first value.
  EXPECT_EQ(readError("[1] x"), Case::invalidJSON);
  // The byte FF cannot occur in UTF-8, so a string holding it makes the whole text invalid.
  EXPECT_EQ(readError("[\"\xFF\"]"), Case::invalidJSON);
  EXPECT_EQ(readError("\"text\""), Case::fragmentNotAllowed);
  EXPECT_EQ(JSONSerialization::jsonObject("\"text\"", {.fragmentsAllowed = true}), AnyValue("text"));
}

TEST(JSONSerialization, NestingBeyond512LevelsIsAParseError) {
  EXPECT_NO_THROW(JSONSerialization::jsonObject(nested(512, "[", "]")));
  // Here 511 objects surround one empty array, which makes exactly 512 levels; objects and arrays
  // count towards the same limit.
  EXPECT_NO_THROW(JSONSerialization::jsonObject(nested(511, "{\"a\":", "}", "[]")));
  EXPECT_EQ(readError(nested(513, "[", "]")), JSONSerializationError::Case::nestingTooDeep);
  // Deep enough to overflow any recursive reader; also unterminated.
  EXPECT_EQ(readError(std::string(1'000'000, '[')), JSONSerializationError::Case::nestingTooDeep);
}

// A list read apart: the tree without its elements, then the elements one by
// one; put back together they are the whole tree, else nothing is left out.
TEST(JSONSerialization, ReadsAListApartFromTheTree) {
  // The top-level list, or the "list" member of the top-level object.
  const auto pick = [](int level, const std::string* key) {
    return level == 1 || (level == 2 && key && *key == "list");
  };
  // `leftOut` tells whether the picked list can be read apart. `name` is more than a label: the
  // check on the read in pieces compares it with "no list picked", so renaming that case changes
  // what is expected.
  struct Case {
    const char* name;
    std::string text;
    bool leftOut;
  };
  // Reading apart takes a picked list that holds nothing but objects and whose key is not
  // repeated. With two "list" members, elements already handed on could not be put back to give
  // the tree that the ordinary reader makes.
  const Case cases[] = {
      {"top-level list", R"([{"a": [1, {"b": []}]}, {}, {"list": [{}]}])", true},
      {"member list, with members before and after", R"({"x": 1, "list": [{"a": 2}, {"c": "d"}], "y": {"list": [3]}})", true},
      {"empty list", R"({"list": []})", true},
      {"no list picked", R"({"other": [{"a": 1}]})", false},
      {"an element that is no object", R"({"list": [{"a": 1}, 2, {"b": 3}]})", false},
      {"a list element", R"([{"a": 1}, [{"b": 2}]])", false},
      {"replaced by a later member", R"({"list": [{"a": 1}], "list": 5})", false},
      {"two lists picked", R"({"list": [{"a": 1}], "list": [{"b": 2}]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This is a view into c.text, not a copy; the case table keeps the bytes alive for all the
    // reads below.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
    // The ordinary reader's tree is the yardstick for the reads that follow.
    const AnyValue whole = JSONSerialization::jsonObject(c.text);
    const auto read = JSONSerialization::jsonObjectWithoutList(bytes, pick);
    EXPECT_EQ(read.leftOut, c.leftOut);
    // In one read: the same tree, and the same elements handed on.
    AnyArray taken;
    // A bound of SIZE_MAX for each key means that no list inside an element is cut, so the
    // elements must arrive complete.
    const auto oneRead = JSONSerialization::jsonObjectTakingList(
        bytes, pick, [](const std::string*) { return SIZE_MAX; }, [](const std::string*, std::size_t) {},
        [&](AnyValue element, const JSONSerialization::ListCuts&) {
          // This holds in the cases that cannot be read apart too: an element that is no object
          // must not reach the callback, even where the list as a whole is given up.
          EXPECT_TRUE(element.asDictionary()) << element.description();
          taken.push_back(std::move(element));
        });
    EXPECT_EQ(oneRead.leftOut, c.leftOut);
    EXPECT_EQ(oneRead.value, read.value);
    // And in pieces of three bytes; a list that cannot be read apart asks
    // for the whole text.
    AnyArray takenInPieces;
    const auto inPieces = readInPieces(c.text, 3, pick, [&](AnyValue element, const JSONSerialization::ListCuts&) {
      takenInPieces.push_back(std::move(element));
    });
    // An empty result is expected where a list was picked but turned out not to be readable apart.
    // When nothing was picked the tree is already complete, so there is a result although leftOut
    // is false.
    ASSERT_EQ(inPieces.has_value(), c.leftOut || std::string_view(c.name) == "no list picked");
    if (inPieces) {
      EXPECT_EQ(inPieces->value, read.value);
      EXPECT_EQ(inPieces->leftOut, c.leftOut);
      EXPECT_EQ(takenInPieces, taken);
    }
    // With nothing left out the tree must already equal the ordinary one, and there are no
    // elements to put back.
    if (!c.leftOut) {
      EXPECT_EQ(read.value, whole);
      continue;
    }
    AnyArray elements;
    // The elements are read once more by the function that hands on nothing else, so three
    // independent routes must agree on the elements and on their count.
    JSONSerialization::forEachListElement(bytes, pick, [&](AnyValue element) { elements.push_back(std::move(element)); });
    EXPECT_EQ(read.elements, elements.size());
    EXPECT_EQ(oneRead.elements, elements.size());
    EXPECT_EQ(taken, elements);
    AnyValue rebuilt = read.value;
    // The list left out stays in the tree as an empty array. When that is the top level, the
    // elements replace the whole value; otherwise they go back under "list".
    if (rebuilt.asArray()) {
      EXPECT_TRUE(rebuilt.asArray()->empty());
      rebuilt = AnyValue(elements);
    } else {
      EXPECT_EQ(rebuilt["list"], AnyValue(AnyArray{}));
      rebuilt.mutableDictionary()["list"] = AnyValue(elements);
    }
    EXPECT_EQ(rebuilt, whole);
  }
}

// Lists inside the elements can be bounded: each keeps the elements its
// bound allows, in order, and the cut ones are told with the count they
// left out; whatever lies past the bound is read but never made.
TEST(JSONSerialization, BoundedListsInsideTheElementsKeepTheirFirstElements) {
  const auto pick = [](int level, const std::string*) { return level == 1; };
  // Two elements of "keep" lists; other lists are whole.
  const auto bound = [](const std::string* key) { return key && *key == "keep" ? std::size_t{2} : SIZE_MAX; };
  // Four "keep" lists test the bound of two from both sides: the first has five elements, the one
  // in "in" exactly two, ["a"] one, and the one in "deep" four. Cuts are therefore due for the
  // first and the last.
  const std::string text =
      R"([{"keep": [1, "two", {"three": [3]}, [4, [5]], null], "other": [1, 2, 3], "in": {"keep": [[6], 7]}},)"
      R"( {"keep": ["a"], "deep": [{"keep": [true, false, "x", "y"]}]}])";
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::vector<std::string> seen;
  const auto describe = [&](AnyValue element, const JSONSerialization::ListCuts& cuts) {
    std::string cutText;
    for (const auto& [list, count] : cuts) {
      // Each cut names a list the element holds.
      const AnyValue* holder = nullptr;
      // These are the places where the text has a "keep" list. Neither element has all three, so
      // the lookups also run through absent members and must yield a value there that matches no
      // cut.
      for (const AnyValue* candidate : {&element["keep"], &element["in"]["keep"], &element["deep"][0]["keep"]}) {
        if (candidate->asArray() == list) holder = candidate;
      }
      // If no place matched, "<elsewhere>" ends up in the text, and the comparison with the
      // expected strings fails and shows it.
      cutText += " cut " + (holder ? holder->description() : std::string("<elsewhere>")) + " by " + std::to_string(count);
    }
    seen.push_back(element.description() + cutText);
  };
  // The counts are what was dropped: five less two is 3, four less two is 2. The list [[6], 7]
  // just meets the bound and reports no cut. Keys stand in the order description() prints them,
  // not in that of the JSON text.
  const std::vector<std::string> expected{
      R"(["in": ["keep": [[6], 7]], "keep": [1, "two"], "other": [1, 2, 3]] cut [1, "two"] by 3)",
      R"(["deep": [["keep": [true, false]]], "keep": ["a"]] cut [true, false] by 2)",
  };
  JSONSerialization::forEachListElement(bytes, pick, bound, describe);
  EXPECT_EQ(seen, expected);
  // The same in the read that keeps the tree.
  seen.clear();
  const auto read = JSONSerialization::jsonObjectTakingList(bytes, pick, bound, [](const std::string*, std::size_t) {}, describe);
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(read.leftOut);
  EXPECT_EQ(read.value, AnyValue(AnyArray{}));
  // A text that is no JSON past the bound fails all the same.
  const std::string broken = R"([{"keep": [1, 2, 3, }]}])";
  EXPECT_THROW(JSONSerialization::forEachListElement(std::span(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size()),
                                                     pick, bound, [](AnyValue, const JSONSerialization::ListCuts&) {}),
               JSONSerializationError);
}

TEST(JSONSerialization, AListReadApartFailsAsTheWholeTextDoes) {
  const auto pick = [](int level, const std::string*) { return level == 1; };
  // In turn: an error after a good element, text after the list, 513 levels made of the outer list
  // and 512 more, and a million open brackets. The last two also hold an element that is no
  // object, yet the error must win over giving up on reading apart.
  const std::string texts[] = {R"([{"a": 1}, {"b": ])", R"([{"a": 1}] x)", "[{}, " + nested(512, "[", "]") + "]",
                               std::string(1'000'000, '[')};
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The kind is taken from the ordinary reader instead of being written down, so the ways of
    // reading cannot drift apart unnoticed.
    const JSONSerializationError::Case expected = readError(text);
    try {
      JSONSerialization::jsonObjectWithoutList(bytes, pick);
      ADD_FAILURE() << "no error";
    } catch (const JSONSerializationError& error) {
      EXPECT_EQ(error.kind(), expected);
    }
    try {
      JSONSerialization::jsonObjectTakingList(
          bytes, pick, [](const std::string*) { return SIZE_MAX; }, [](const std::string*, std::size_t) {},
          [](AnyValue, const JSONSerialization::ListCuts&) {});
      ADD_FAILURE() << "no error in one read";
    } catch (const JSONSerializationError& error) {
      EXPECT_EQ(error.kind(), expected);
    }
    try {
      // Pieces of at most 1000 bytes make the million brackets arrive over many calls, while the
      // shorter texts can fit into one or two.
      readInPieces(text, 1000, pick, [](AnyValue, const JSONSerialization::ListCuts&) {});
      ADD_FAILURE() << "no error in pieces";
    } catch (const JSONSerializationError& error) {
      EXPECT_EQ(error.kind(), expected);
    }
  }
  // What the piece reader throws ends the read.
  struct Broken {};
  EXPECT_THROW(JSONSerialization::jsonObjectTakingList(
                   [](std::uint8_t*, std::size_t) -> std::size_t { throw Broken{}; }, pick,
                   [](const std::string*) { return SIZE_MAX; }, [](const std::string*, std::size_t) {},
                   [](AnyValue, const JSONSerialization::ListCuts&) {}),
               Broken);
  // The levels inside the elements left out count towards the limit: 512
  // levels are read.
  const std::string deepest = "[" + nested(510, "{\"a\":", "}", "[]") + "]";
  EXPECT_TRUE(JSONSerialization::jsonObjectWithoutList(
                  std::span(reinterpret_cast<const std::uint8_t*>(deepest.data()), deepest.size()), pick)
                  .leftOut);
}

TEST(JSONSerialization, WritesWithTheRequestedOptions) {
  // The dictionary is written with "b" first, yet the expected texts start with "a/", both with
  // sortedKeys and without it.
  AnyValue value(AnyDictionary{{"b", AnyValue(AnyArray{AnyValue(1), AnyValue(0.5)})}, {"a/", AnyValue("x/y")}});
  EXPECT_EQ(jsonText(value), R"({"a\/":"x\/y","b":[1,0.5]})");
  EXPECT_EQ(jsonText(value, {.sortedKeys = true, .withoutEscapingSlashes = true}), R"({"a/":"x/y","b":[1,0.5]})");
  // Pretty printing indents by two spaces a level and puts a space on both sides of the colon;
  // slashes are still escaped, since that is a separate option.
  EXPECT_EQ(jsonText(value, {.prettyPrinted = true}),
            "{\n  \"a\\/\" : \"x\\/y\",\n  \"b\" : [\n    1,\n    0.5\n  ]\n}");
  EXPECT_EQ(jsonText(AnyValue(AnyArray{AnyValue("q\"\\\n\x01"), AnyValue::null(), AnyValue(false), AnyValue(2.0)})),
            R"(["q\"\\\n\u0001",null,false,2])");
  EXPECT_EQ(jsonText(AnyValue(AnyArray{AnyValue(AnyArray{}), AnyValue(AnyDictionary{})}), {.prettyPrinted = true}),
            "[\n  [],\n  {}\n]");
  EXPECT_EQ(jsonText(AnyValue(7), {.fragmentsAllowed = true}), "7");
  // Negative zero stays a double; "-0" would read back as the integer 0.
  EXPECT_EQ(jsonText(AnyValue(AnyArray{AnyValue(-0.0), AnyValue(0.0), AnyValue(-2.0)})), "[-0.0,0,-2]");
}

TEST(JSONSerialization, RefusesWhatJSONCannotHold) {
  // Apart from the first, the values are wrapped in an array, so that they are refused for their
  // content and not for being fragments.
  const AnyValue refused[] = {
      AnyValue(7),  // a fragment without the option
      AnyValue(AnyArray{AnyValue(std::numeric_limits<double>::quiet_NaN())}),
      AnyValue(AnyArray{AnyValue(std::numeric_limits<double>::infinity())}),
      AnyValue(AnyArray{AnyValue(Date())}),
      AnyValue(AnyArray{AnyValue(Data::fromText("x"))}),
      AnyValue(AnyArray{AnyValue::set({AnyValue(1)})}),
      AnyValue(AnyArray{AnyValue(std::make_shared<int>(1))}),
  };
  for (const auto& value : refused) {
    EXPECT_THROW(JSONSerialization::data(value), JSONSerializationError) << value.description();
    // The check made beforehand has to agree with the writer, or a caller who relies on it would
    // still meet an exception.
    EXPECT_FALSE(JSONSerialization::isValidJSONObject(value));
  }
  AnyValue deep(AnyArray{});
  // The empty array is one level and the loop wraps it 512 times, which gives 513 levels, one more
  // than the limit.
  for (int i = 0; i < 512; ++i) deep = AnyValue(AnyArray{deep});
  EXPECT_THROW(JSONSerialization::data(deep), JSONSerializationError);
}

TEST(JSONSerialization, AppendsElementsOneAtATime) {
  std::string out = "[";
  // The last argument is the depth at which the value will stand: the bracket already in `out` is
  // one open level the writer cannot know about.
  JSONSerialization::append(out, AnyValue(AnyDictionary{{"a", AnyValue("x/y")}}), {}, 1);
  out += ',';
  // A bare number is accepted here without fragmentsAllowed, although data() refuses it, because
  // an appended value is part of a larger text.
  JSONSerialization::append(out, AnyValue(7));
  EXPECT_EQ(out, R"([{"a":"x\/y"},7)");
  // A refused value leaves what was written before untouched.
  EXPECT_THROW(JSONSerialization::append(out, AnyValue(AnyArray{AnyValue(1), AnyValue(Date())})), JSONSerializationError);
  EXPECT_EQ(out, R"([{"a":"x\/y"},7)");
  // The depth counts towards the nesting limit.
  EXPECT_THROW(JSONSerialization::append(out, AnyValue(AnyArray{}), {}, 512), JSONSerializationError);
  EXPECT_NO_THROW(JSONSerialization::append(out, AnyValue(AnyArray{}), {}, 511));
}

TEST(JSONSerialization, WhatItWritesReadsBackTheSame) {
  // The integer is the smallest of 64 bits, spelled as a subtraction because its magnitude does
  // not fit a signed literal. 0.1 comes back equal only if enough digits are written.
  AnyValue value(AnyDictionary{
      {"text", AnyValue("a \"b\" / \xE2\x82\xAC \x7F")},
      {"numbers", AnyValue(AnyArray{AnyValue(-9223372036854775807LL - 1), AnyValue(0.1), AnyValue(1e300)})},
      {"flags", AnyValue(AnyArray{AnyValue(true), AnyValue::null()})},
  });
  EXPECT_EQ(JSONSerialization::jsonObject(JSONSerialization::data(value)), value);
  EXPECT_EQ(JSONSerialization::jsonObject(JSONSerialization::data(value, {.prettyPrinted = true})), value);
}

// Builds an equal value afresh on each call, so a test can compare what it read with a second
// call. The large integer is 2^53 + 1, which a double cannot hold, so a detour through doubles
// would show; the text has the characters XML must escape, and the data has bytes that are no
// text.
AnyValue sampleList() {
  return AnyValue(AnyDictionary{
      {"text", AnyValue("h\xC3\xA9llo <&> \xF0\x9F\x98\x80")},
      {"int", AnyValue(-42)},
      {"large", AnyValue(9007199254740993LL)},
      {"real", AnyValue(0.25)},
      {"flag", AnyValue(true)},
      {"date", AnyValue(Date::withTimeIntervalSinceReferenceDate(86400))},
      {"data", AnyValue(Data(std::vector<std::uint8_t>{0, 1, 254, 255}))},
      {"list", AnyValue(AnyArray{AnyValue(AnyDictionary{}), AnyValue(AnyArray{}), AnyValue("")})},
  });
}

TEST(PropertyListSerialization, XMLAndBinaryListsRoundTrip) {
  for (Format format : {Format::xml, Format::binary}) {
    Data data = PropertyListSerialization::data(sampleList(), format);
    // The reader works out the format from the data and reports it here; the caller does not say
    // which one to expect.
    Format found{};
    EXPECT_EQ(PropertyListSerialization::propertyList(data, &found), sampleList());
    EXPECT_EQ(found, format);
  }
  // XML dates have whole seconds; binary ones keep the fraction.
  AnyValue fraction(AnyArray{AnyValue(Date::withTimeIntervalSinceReferenceDate(-86400.25)),
                             AnyValue(Date::withTimeIntervalSinceReferenceDate(-0.5)),
                             AnyValue(Date::withTimeIntervalSinceReferenceDate(0.5))});
  EXPECT_EQ(PropertyListSerialization::propertyList(PropertyListSerialization::data(fraction, Format::binary)), fraction);
}

TEST(PropertyListSerialization, RefusesValuesAListCannotHold) {
  // The strings with a zero byte are given their length, as a plain literal would end at that
  // byte. The array holding an empty value shows that the check also goes into containers, and the
  // dictionary that it covers keys.
  const AnyValue refused[] = {
      AnyValue(),
      AnyValue::null(),
      AnyValue::set({AnyValue(1)}),
      AnyValue(std::make_shared<int>(1)),
      AnyValue(std::string("a\0b", 3)),
      AnyValue(AnyDictionary{{std::string("k\0", 2), AnyValue(1)}}),
      AnyValue(18446744073709551615ULL),
      AnyValue(Date::withTimeIntervalSinceReferenceDate(1e12)),
      AnyValue(AnyArray{AnyValue()}),
  };
  for (const auto& value : refused) {
    EXPECT_THROW(PropertyListSerialization::data(value, Format::xml), PropertyListSerializationError)
        << value.description();
    EXPECT_FALSE(PropertyListSerialization::isValidPropertyList(value));
  }
}

// The counterpart of readError for property lists: it gives the kind of the error, and a list that
// reads without one is recorded as a failure.
PropertyListSerializationError::Case plistError(const std::string& text) {
  try {
    PropertyListSerialization::propertyList(Data::fromText(text));
  } catch (const PropertyListSerializationError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no error for " << text.substr(0, 80);
  return PropertyListSerializationError::Case::invalidValue;
}

// The plist element around the body does not count as a level, so a body of 512 arrays is still
// accepted.
std::string xmlList(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

TEST(PropertyListSerialization, XMLNestingBeyond512LevelsFailsBeforeParsing) {
  using Case = PropertyListSerializationError::Case;
  EXPECT_NO_THROW(PropertyListSerialization::propertyList(Data::fromText(xmlList(nested(512, "<array>", "</array>")))));
  EXPECT_EQ(plistError(xmlList(nested(513, "<array>", "</array>"))), Case::nestingTooDeep);
  EXPECT_EQ(plistError(xmlList(nested(100'000, "<dict><key>k</key>", "</dict>"))), Case::nestingTooDeep);
  // Closing tags hidden in comments do not make the measure fall.
  EXPECT_EQ(plistError(xmlList(nested(600, "<array><!-- </array> -->", "</array>"))), Case::nestingTooDeep);
  // The same trap with character data: the closing tag within the CDATA section is text, not
  // markup.
  EXPECT_EQ(plistError(xmlList(nested(600, "<array><![CDATA[</array>]]>", "</array>"))), Case::nestingTooDeep);
  EXPECT_EQ(plistError(xmlList("<dict><key>a</key>")), Case::invalidPropertyList);
  EXPECT_EQ(plistError("not a list"), Case::invalidPropertyList);
}

// A binary list built object by object: each entry is one encoded object,
// the last one the top object; references are two bytes wide.
std::string binaryList(const std::vector<std::string>& objects) {
  std::string data = "bplist00";
  std::vector<std::size_t> offsets;
  for (const auto& object : objects) {
    // The offset is taken before the object is appended, so it marks the object's first byte; the
    // first is always 8, just after the header.
    offsets.push_back(data.size());
    data += object;
  }
  std::size_t table = data.size();
  // Offsets are four bytes, highest byte first; each cast keeps the low eight bits of the shifted
  // value.
  for (std::size_t offset : offsets) {
    data += static_cast<char>(offset >> 24);
    data += static_cast<char>(offset >> 16);
    data += static_cast<char>(offset >> 8);
    data += static_cast<char>(offset);
  }
  auto be64 = [](std::uint64_t value) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
    return bytes;
  };
  // Six zero bytes, two sizes and three numbers of eight bytes make up the 32 bytes of the
  // trailer. The sizes must match the widths written for the table above and by reference().
  data += std::string(6, '\0');
  data += static_cast<char>(4);  // offset size
  data += static_cast<char>(2);  // reference size
  // The order is fixed by the format: the number of objects, the index of the top object, then the
  // offset of the table.
  data += be64(objects.size()) + be64(objects.size() - 1) + be64(table);
  return data;
}

// Two bytes, high byte first, so indices go up to 65535; the longest chain below has 60,001
// objects and still fits.
std::string reference(std::size_t index) { return {static_cast<char>(index >> 8), static_cast<char>(index)}; }

TEST(PropertyListSerialization, BinaryListsAreMeasuredBeforeParsing) {
  using Case = PropertyListSerializationError::Case;
  // Object 0 is the integer, and the array at each level refers to the object just before it, so
  // the last one is the top. chain(3, 1) reads as [[[1]]]; the integer is not a level.
  auto chain = [](std::size_t depth, int refsPerLevel) {
    std::vector<std::string> objects{std::string("\x10\x01", 2)};  // the integer 1
    for (std::size_t level = 1; level <= depth; ++level) {
      // The high half of the marker byte says array and the low half holds the count, so
      // refsPerLevel must stay below 15, the value that announces a longer count.
      std::string array(1, static_cast<char>(0xA0 | refsPerLevel));
      for (int r = 0; r < refsPerLevel; ++r) array += reference(level - 1);
      objects.push_back(array);
    }
    return binaryList(objects);
  };
  EXPECT_EQ(PropertyListSerialization::propertyList(Data::fromText(chain(3, 1))),
            AnyValue(AnyArray{AnyValue(AnyArray{AnyValue(AnyArray{AnyValue(1)})})}));
  EXPECT_NO_THROW(PropertyListSerialization::propertyList(Data::fromText(chain(512, 1))));
  EXPECT_EQ(plistError(chain(513, 1)), Case::nestingTooDeep);
  // The depth that crashes the library's recursive parser.
  EXPECT_EQ(plistError(chain(60'000, 1)), Case::nestingTooDeep);
  // Each level refers twice to the one below: 2^40 objects once expanded.
  EXPECT_EQ(plistError(chain(40, 2)), Case::invalidPropertyList);
  // An array that contains itself.
  EXPECT_EQ(plistError(binaryList({std::string("\xA1", 1) + reference(0)})), Case::invalidPropertyList);
  // A dictionary whose key is no text.
  EXPECT_EQ(plistError(binaryList({std::string("\x10\x01", 2), std::string("\xD1", 1) + reference(0) + reference(0)})),
            Case::invalidPropertyList);
  // The same dictionary with the one-character string "k" as object 0 is valid: sharing one object
  // as key and value is no cycle.
  EXPECT_EQ(PropertyListSerialization::propertyList(Data::fromText(binaryList(
                {std::string("\x51k", 2), std::string("\xD1", 1) + reference(0) + reference(0)}))),
            AnyValue(AnyDictionary{{"k", AnyValue("k")}}));
  // A reference beyond the object table, and a truncated trailer.
  EXPECT_EQ(plistError(binaryList({std::string("\xA1", 1) + reference(9)})), Case::invalidPropertyList);
  // The full text has 60 bytes: 8 of header, 8 of objects, 12 of table and 32 of trailer. The
  // first 30 cannot even hold a trailer.
  EXPECT_EQ(plistError(chain(2, 1).substr(0, 30)), Case::invalidPropertyList);
}

struct Sample {
  std::string name;
  std::optional<double> score;
  std::vector<Date> seen;

  // A missing score is still written, as a null entry, so the dictionary has all three keys.
  AnyValue encoded() const {
    return AnyValue(AnyDictionary{{"name", encode(name)}, {"score", encode(score)}, {"seen", encode(seen)}});
  }
  static Sample decoded(const AnyValue& coded) {
    const auto* container = coded.asDictionary();
    if (!container) throw DecodingError::typeMismatch("Dictionary", coded);
    // Braces evaluate their entries from left to right, so with several bad entries the error is
    // about the name first.
    return Sample{decode<std::string>(*container, "name"), decode<std::optional<double>>(*container, "score"),
                  decode<std::vector<Date>>(*container, "seen")};
  }
};

TEST(Coding, CodesDatesAsSecondsAndRejectsMissingOrMalformedEntries) {
  Sample sample{"x", std::nullopt, {Date::withTimeIntervalSinceReferenceDate(1.5)}};
  AnyValue coded = encode(sample);
  // A date becomes a plain number of seconds since the reference date, which lets the coded value
  // go through JSON, where a Date itself is refused.
  EXPECT_EQ(coded["seen"], AnyValue(AnyArray{AnyValue(1.5)}));
  EXPECT_TRUE(coded["score"].isNull());
  Sample back = decode<Sample>(JSONSerialization::jsonObject(JSONSerialization::data(coded)));
  EXPECT_EQ(back.name, "x");
  EXPECT_EQ(back.seen.at(0), sample.seen[0]);

  // Gives the decoding error's text, or "decoded" when there is none, so success and failure can
  // be checked in the same way. A JSON error is not caught and would fail the test.
  auto failure = [](const char* json) {
    try {
      decode<Sample>(JSONSerialization::jsonObject(json));
    } catch (const DecodingError& error) {
      return error.description();
    }
    return std::string("decoded");
  };
  EXPECT_EQ(failure(R"({"seen": []})"), "keyNotFound(\"name\")");
  EXPECT_EQ(failure(R"({"name": 1, "seen": []})"), "typeMismatch(\"String, found Int\")");
  EXPECT_EQ(failure(R"({"name": "x", "seen": ["2001"]})"), "typeMismatch(\"Double, found String\")");
  // The score is absent here and decoding still succeeds, since an optional entry need not be
  // present; the integer 0 is accepted as a date's seconds.
  EXPECT_EQ(failure(R"({"name": "x", "seen": [0]})"), "decoded");
}

}  // namespace
}  // namespace foundation
