/*
 * Keeps attributed text as two members that must agree: the text, addressed in UTF-16 units, and a
 * list of runs whose lengths add up to the text's length. Single-attribute lookup, substrings,
 * comparison and description are built on enumerateAttributesInRange, which cuts the runs to a
 * range. Attribute changes split the runs at both ends of the range, alter the runs between and
 * merge equal neighbours again. Character changes end in replace, which updates text and runs
 * together. didChange comes last, once both members match.
 */
#include "Platform/AppKit/Text/NSAttributedString.h"

#include <glib.h>

#include <algorithm>

#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSParagraphStyle, NSObject)
APPKIT_DEFINE_CLASS(NSAttributedString, NSObject)
APPKIT_DEFINE_CLASS(NSMutableAttributedString, NSAttributedString)

namespace {

void appendScalar(std::string& out, char32_t c) {
  // g_unichar_to_utf8 writes at most six bytes and no terminating zero, so the append needs the
  // count it returns.
  char bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), bytes)));
}

// UTF-8 of UTF-16 units; a lone surrogate becomes U+FFFD, so the length in
// units stays the same.
std::string utf8OfUnits(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The pair was two units and the
      // scalar counts as two again, so run lengths measured before the conversion still fit.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendScalar(out, c);
  }
  return out;
}

}  // namespace

// --- NSAttributedStringCharacters

NSAttributedStringCharacters::NSAttributedStringCharacters(const NSAttributedString& text) : text_(&text) {}

NSAttributedStringCharacters::NSAttributedStringCharacters(NSMutableAttributedString& text)
    : text_(&text), mutable_(&text) {}

const foundation::NSString& NSAttributedStringCharacters::nsString() const { return text_->nsString(); }

// Unlike the attributed string's own method, which clamps a range beyond the text, this refuses it
// and changes nothing.
bool NSAttributedStringCharacters::replaceCharactersInRange(NSRange range, std::string_view text) {
  if (!mutable_ || !nsString().contains(range)) return false;
  mutable_->replaceCharactersInRange(range, text);
  return true;
}

std::string validUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::size_t start = offset;
    char32_t c = foundation::nextScalar(text, offset);
    // A U+FFFD really present in the text takes three bytes, so one that consumed a single byte
    // marks a byte that is no UTF-8. For example 61 FF 62 becomes 61 EF BF BD 62.
    if (c == 0xFFFD && offset - start == 1) {
      appendScalar(out, c);
    } else {
      out.append(text.substr(start, offset - start));
    }
  }
  return out;
}

std::shared_ptr<NSParagraphStyle> NSParagraphStyle::defaultParagraphStyle() {
  // One instance is shared by all callers and its fields can be written, so a style that is to
  // differ must start from mutableCopy.
  static const auto style = make<NSParagraphStyle>();
  return style;
}

// Copies field by field: a field added to the class must be added here too, or copies silently
// fall back to its default.
std::shared_ptr<NSParagraphStyle> NSParagraphStyle::mutableCopy() const {
  auto copy = make<NSParagraphStyle>();
  copy->alignment = alignment;
  copy->lineBreakMode = lineBreakMode;
  copy->lineSpacing = lineSpacing;
  copy->paragraphSpacing = paragraphSpacing;
  copy->firstLineHeadIndent = firstLineHeadIndent;
  copy->headIndent = headIndent;
  return copy;
}

// --- NSAttributedString

NSAttributedString::NSAttributedString(std::string_view text, const NSAttributes& attributes) : text_(validUTF8(text)) {
  // An empty text gets no run, so attributes passed with it are not kept. The run is measured on
  // the validated text, not on the bytes passed in.
  if (text_.length() > 0) runs_.push_back(Run{text_.length(), attributes});
}

// Compares the length with the room left after the location instead of adding the two, so a huge
// length cannot wrap around. With a text of 10 units, {8, 5} becomes {8, 2} and {12, 3} becomes
// {10, 0}.
NSRange NSAttributedString::clamped(NSRange range, const char* operation) const {
  if (text_.contains(range)) return range;
  std::size_t location = std::min(range.location, length());
  std::size_t end = range.location > length() || range.length > length() - std::min(range.location, length()) ? length()
                                                                                                             : range.upperBound();
  NSRange fixed{location, end - location};
  foundation::NSLog("WARN: " + std::string(operation) + ": range " + range.description() + " lies beyond the text of length " +
                    std::to_string(length()) + "; clamped to " + fixed.description());
  return fixed;
}

// Adds up run lengths until one ends past the index: with runs of 5 and 3 units, index 6 gives the
// second run and {5, 3}. An index at or past the end gives no attributes and an empty range at the
// end.
NSAttributes NSAttributedString::attributesAtIndex(std::size_t index, NSRange* effectiveRange) const {
  std::size_t start = 0;
  for (const auto& run : runs_) {
    if (index < start + run.length) {
      if (effectiveRange) *effectiveRange = NSRange{start, run.length};
      return run.attributes;
    }
    start += run.length;
  }
  if (effectiveRange) *effectiveRange = NSRange{length(), 0};
  return {};
}

foundation::AnyValue NSAttributedString::attributeAtIndex(const NSAttributedStringKey& key, std::size_t index,
                                                          NSRange* effectiveRange) const {
  foundation::AnyValue found;
  // Kept apart from the value because nil is a valid answer with a range of its own: the stretch
  // where the attribute is absent. Other attributes do not break the range. If runs {0, 3} and {3,
  // 5} share a font but differ in underline, the font at index 4 answers {0, 8}.
  std::optional<NSRange> range;
  enumerateAttribute(key, NSRange{0, length()}, 0, [&](const foundation::AnyValue& value, NSRange r, bool& stop) {
    if (index >= r.location && index < r.upperBound()) {
      found = value;
      range = r;
      stop = true;
    }
  });
  if (effectiveRange) *effectiveRange = range.value_or(NSRange{length(), 0});
  return found;
}

void NSAttributedString::enumerateAttributesInRange(NSRange range, NSAttributedStringEnumerationOptions options,
                                                    const AttributesBlock& block) const {
  range = clamped(range, "enumerateAttributesInRange");
  // The pieces of the runs inside the range, merged when longest ranges are asked for.
  std::vector<std::pair<NSRange, const NSAttributes*>> pieces;
  std::size_t start = 0;
  for (const auto& run : runs_) {
    // Intersects the run with the range. Runs {0, 5} and {5, 5} with the range {3, 4} give the
    // pieces {3, 2} and {5, 2}; an empty range gives none, and the block is not called.
    std::size_t from = std::max(start, range.location), to = std::min(start + run.length, range.upperBound());
    if (from < to) {
      bool merge = !(options & NSAttributedStringEnumerationLongestEffectiveRangeNotRequired) && !pieces.empty() &&
                   *pieces.back().second == run.attributes;
      if (merge) {
        pieces.back().first.length += to - from;
      } else {
        pieces.push_back({NSRange{from, to - from}, &run.attributes});
      }
    }
    start += run.length;
  }
  // Reversed only after merging, so both directions report the same pieces. The pieces point at
  // attributes inside runs_, so the block must not change this string's runs during the walk.
  if (options & NSAttributedStringEnumerationReverse) std::reverse(pieces.begin(), pieces.end());
  bool stop = false;
  for (const auto& [r, attributes] : pieces) {
    block(*attributes, r, stop);
    if (stop) break;
  }
}

void NSAttributedString::enumerateAttribute(const NSAttributedStringKey& key, NSRange range,
                                            NSAttributedStringEnumerationOptions options, const AttributeBlock& block) const {
  range = clamped(range, "enumerateAttribute");
  // Holds values rather than pointers into runs_, and the caller's block runs only after the inner
  // walk has ended. A block that edits this string therefore does not disturb the walk, though the
  // ranges still describe the text as it was at the start.
  std::vector<std::pair<NSRange, foundation::AnyValue>> pieces;
  enumerateAttributesInRange(range, NSAttributedStringEnumerationLongestEffectiveRangeNotRequired,
                             [&](const NSAttributes& attributes, NSRange r, bool&) {
                               auto it = attributes.find(key);
                               foundation::AnyValue value = it == attributes.end() ? foundation::AnyValue() : it->second;
                               // Equal neighbours are merged whatever the options say, since runs
                               // often differ only in other attributes. Stretches without the key
                               // merge too, as nil values.
                               if (!pieces.empty() && pieces.back().second == value) {
                                 pieces.back().first.length += r.length;
                               } else {
                                 pieces.push_back({r, value});
                               }
                             });
  if (options & NSAttributedStringEnumerationReverse) std::reverse(pieces.begin(), pieces.end());
  bool stop = false;
  for (const auto& [r, value] : pieces) {
    block(value, r, stop);
    if (stop) break;
  }
}

std::shared_ptr<NSAttributedString> NSAttributedString::attributedSubstringFromRange(NSRange range) const {
  // Clamping comes first because substr throws when the location lies past the end. A range that
  // cuts a surrogate pair yields U+FFFD for the half, still one unit, so the copied run lengths
  // fit.
  range = clamped(range, "attributedSubstringFromRange");
  auto result = make<NSAttributedString>(
      utf8OfUnits(std::u16string_view(text_.utf16()).substr(range.location, range.length)));
  // The runs of the range replace the one plain run the text starts with.
  result->runs_.clear();
  enumerateAttributesInRange(range, NSAttributedStringEnumerationLongestEffectiveRangeNotRequired,
                             [&](const NSAttributes& attributes, NSRange r, bool&) {
                               result->runs_.push_back(Run{r.length, attributes});
                             });
  return result;
}

bool NSAttributedString::isEqualToAttributedString(const NSAttributedString& other) const {
  if (string() != other.string()) return false;
  // Compared as merged ranges, so two strings that divide the same attributes into different runs
  // are equal.
  std::vector<std::pair<NSRange, NSAttributes>> mine, theirs;
  enumerateAttributesInRange(NSRange{0, length()}, 0, [&](const NSAttributes& a, NSRange r, bool&) { mine.push_back({r, a}); });
  other.enumerateAttributesInRange(NSRange{0, other.length()}, 0,
                                   [&](const NSAttributes& a, NSRange r, bool&) { theirs.push_back({r, a}); });
  return mine == theirs;
}

std::shared_ptr<NSAttributedString> NSAttributedString::copy() const {
  auto result = make<NSAttributedString>(string());
  // Replaces the plain run made by the constructor. The text is already valid UTF-8, so it passes
  // through unchanged and the run lengths still fit.
  result->runs_ = runs_;
  return result;
}

std::shared_ptr<NSMutableAttributedString> NSAttributedString::mutableCopy() const {
  auto result = make<NSMutableAttributedString>(string());
  result->runs_ = runs_;
  return result;
}

std::string NSAttributedString::description() const {
  std::string out;
  enumerateAttributesInRange(NSRange{0, length()}, 0, [&](const NSAttributes& attributes, NSRange r, bool&) {
    out += text_.substringWithRange(r).value_or("");
    out += "{";
    for (const auto& [key, value] : attributes) out += "\n    " + key + " = " + value.description() + ";";
    out += attributes.empty() ? "}" : "\n}";
  });
  return out;
}

// --- NSMutableAttributedString

std::size_t NSMutableAttributedString::splitAt(std::size_t index) {
  // Starts from the run remembered from the last split, walking back and then forward to the run
  // holding the index. An index on a boundary lands on the run starting there and needs no split;
  // the text's end answers runs_.size().
  RunPosition at = lastPosition_;
  while (at.run > 0 && index < at.start) {
    --at.run;
    at.start -= runs_[at.run].length;
  }
  while (at.run < runs_.size() && index >= at.start + runs_[at.run].length) {
    at.start += runs_[at.run].length;
    ++at.run;
  }
  // Remembered before the insertion below, which only adds a run after this one, so its index and
  // start remain right.
  lastPosition_ = at;
  if (at.run == runs_.size() || index == at.start) return at.run;
  // The tail is measured before the head is shortened. Splitting a run that starts at 5 with
  // length 5 at index 7 leaves 2 units and a tail of 3.
  Run tail{at.start + runs_[at.run].length - index, runs_[at.run].attributes};
  runs_[at.run].length = index - at.start;
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(at.run) + 1, std::move(tail));
  return at.run + 1;
}

void NSMutableAttributedString::coalesce() {
  std::vector<Run> merged;
  for (auto& run : runs_) {
    if (run.length == 0) continue;
    if (!merged.empty() && merged.back().attributes == run.attributes) {
      merged.back().length += run.length;
    } else {
      merged.push_back(std::move(run));
    }
  }
  runs_ = std::move(merged);
  // Merging may have renumbered the runs, so the remembered position returns to the start, which
  // is right for any list, even an empty one.
  lastPosition_ = {};
}

void NSMutableAttributedString::coalesce(std::size_t first, std::size_t last, std::size_t firstStart) {
  // Only the changed runs and their two neighbours can have become equal:
  // the rest of the string keeps its runs, so an attribute change costs what
  // it touches, not the whole string.
  if (first > 0) {
    --first;
    firstStart -= runs_[first].length;
  }
  last = std::min(last + 1, runs_.size());
  // Compacts in place, with `out` as the next free slot. Take runs of 3, 4 and 3 where the middle
  // has become equal to the left: the first two merge into 7, the third moves to slot 1, and slot
  // 2 is erased.
  std::size_t out = first;
  for (std::size_t i = first; i < last; ++i) {
    if (runs_[i].length == 0) continue;
    if (out > first && runs_[out - 1].attributes == runs_[i].attributes) {
      runs_[out - 1].length += runs_[i].length;
    } else {
      if (out != i) runs_[out] = std::move(runs_[i]);
      ++out;
    }
  }
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(out), runs_.begin() + static_cast<std::ptrdiff_t>(last));
  // Run `first` kept its start, whatever merged into it.
  lastPosition_ = first < runs_.size() ? RunPosition{first, firstStart} : RunPosition{};
}

void NSMutableAttributedString::setAttributes(const NSAttributes& attributes, NSRange range) {
  range = clamped(range, "setAttributes");
  // An empty range returns before any split, and didChange is not called.
  if (range.length == 0) return;
  // The start must be split first: the later split inserts behind `first` and leaves that index
  // valid, while the opposite order could shift `last`. One run of 10 with the range {3, 4}
  // becomes 3, 4 and 3, with first 1 and last 2.
  std::size_t first = splitAt(range.location), last = splitAt(range.upperBound());
  for (std::size_t i = first; i < last; ++i) runs_[i].attributes = attributes;
  coalesce(first, last, range.location);
  didChange();
}

void NSMutableAttributedString::addAttribute(const NSAttributedStringKey& key, const foundation::AnyValue& value, NSRange range) {
  addAttributes(NSAttributes{{key, value}}, range);
}

void NSMutableAttributedString::addAttributes(const NSAttributes& attributes, NSRange range) {
  range = clamped(range, "addAttributes");
  if (range.length == 0) return;
  std::size_t first = splitAt(range.location), last = splitAt(range.upperBound());
  for (std::size_t i = first; i < last; ++i) {
    // Overwrites keys the run already has and leaves its other attributes alone, unlike
    // setAttributes.
    for (const auto& [key, value] : attributes) runs_[i].attributes[key] = value;
  }
  coalesce(first, last, range.location);
  didChange();
}

void NSMutableAttributedString::removeAttribute(const NSAttributedStringKey& key, NSRange range) {
  range = clamped(range, "removeAttribute");
  if (range.length == 0) return;
  std::size_t first = splitAt(range.location), last = splitAt(range.upperBound());
  for (std::size_t i = first; i < last; ++i) runs_[i].attributes.erase(key);
  coalesce(first, last, range.location);
  didChange();
}

// Expects a range already clamped and runs whose lengths add up to the number of units. Replacing
// {2, 2} by three units in runs of 3 and 3 splits them into 2, 1, 1 and 2, and swaps the middle
// two for the new run: 2, 3 and 2.
void NSMutableAttributedString::replace(NSRange range, const std::u16string& units, std::vector<Run> runs) {
  std::u16string all = text_.utf16();
  all.replace(range.location, range.length, units);
  std::size_t first = splitAt(range.location), last = splitAt(range.upperBound());
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first), runs_.begin() + static_cast<std::ptrdiff_t>(last));
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), runs.begin(), runs.end());
  text_ = foundation::NSString(utf8OfUnits(all));
  // The full merge also drops a run of length 0, as inserting an empty text brings, and resets the
  // split position that the erase and insert above made stale.
  coalesce();
  didChange();
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, std::string_view text) {
  range = clamped(range, "replaceCharactersInRange");
  // Stays empty when the text is empty: attributes of characters deleted earlier are not
  // remembered.
  NSAttributes inherited;
  if (range.length > 0) {
    inherited = attributesAtIndex(range.location);
  } else if (range.location > 0) {
    inherited = attributesAtIndex(range.location - 1);
  } else if (length() > 0) {
    inherited = attributesAtIndex(0);
  }
  // Makes a validated copy first, so the run length counts the units actually stored, and `text`
  // may point into this string's own characters.
  foundation::NSString inserted(validUTF8(text));
  replace(range, inserted.utf16(), {Run{inserted.length(), std::move(inherited)}});
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, const NSAttributedString& text) {
  range = clamped(range, "replaceCharactersInRange");
  // Collected in full before anything changes, so a string can be appended to or inserted into
  // itself.
  std::vector<Run> runs;
  text.enumerateAttributesInRange(NSRange{0, text.length()}, NSAttributedStringEnumerationLongestEffectiveRangeNotRequired,
                                  [&](const NSAttributes& attributes, NSRange r, bool&) { runs.push_back(Run{r.length, attributes}); });
  replace(range, text.nsString().utf16(), std::move(runs));
}

void NSMutableAttributedString::insertAttributedString(const NSAttributedString& text, std::size_t index) {
  // An index past the end is clamped, so the text is then appended.
  replaceCharactersInRange(NSRange{index, 0}, text);
}

void NSMutableAttributedString::appendAttributedString(const NSAttributedString& text) {
  replaceCharactersInRange(NSRange{length(), 0}, text);
}

void NSMutableAttributedString::deleteCharactersInRange(NSRange range) {
  range = clamped(range, "deleteCharactersInRange");
  replace(range, std::u16string(), {});
}

void NSMutableAttributedString::setAttributedString(const NSAttributedString& text) {
  replaceCharactersInRange(NSRange{0, length()}, text);
}

}  // namespace appkit
