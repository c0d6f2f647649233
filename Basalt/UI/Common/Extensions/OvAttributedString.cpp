// The kit's rich-text toolbox on attributed strings: ranges, a character-set
// test, re-texting with kept attributes, line walks, a fixed-pitch test,
// attribute stripping, plain appends and the attachments of a text.

#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/NSTextAttachment.h"

namespace appkit {

namespace {

// The line starts of the lines the range touches, last first; none when the
// range starts beyond the text. The text is read through `current` each
// time, as a step may have edited it.
template <class Visit>
bool walkLineStarts(const std::function<const foundation::NSString&()>& current, NSRange range, Visit&& visit) {
  const foundation::NSString& text = current();
  // An empty text counts as one line at 0, whose first character is given as 0.
  if (text.length() == 0) {
    visit(0, 0);
    return true;
  }
  // A start right at the end of the text is allowed. The check also keeps the subtraction below
  // from wrapping round.
  if (range.location > text.length()) return false;
  range.length = std::min(range.length, text.length() - range.location);
  NSRange lines = text.lineRangeForRange(range);
  // Answers 0 past the end, as for a line that starts after a closing line feed and has no
  // characters yet.
  auto characterAt = [&](std::size_t p) -> char16_t {
    const foundation::NSString& now = current();
    return p < now.length() ? now.characterAtIndex(p) : 0;
  };
  // Going backwards keeps the smaller offsets valid when a step edits the text at its line start.
  // For "ab\ncd" and its full range, the line feed at 2 gives a visit at 3 with 'c'; the visit at
  // 0 with 'a' comes after the loop.
  for (std::size_t i = lines.upperBound(); i-- > lines.location;) {
    // A visit that answers false ends the walk, but the result is still true: it only tells that
    // the range began within the text.
    if (current().characterAtIndex(i) == u'\n' && !visit(i + 1, characterAt(i + 1))) return true;
  }
  // The first line has no line feed before it inside the range, so the loop cannot find it.
  visit(lines.location, characterAt(lines.location));
  return true;
}

}  // namespace

bool NSAttributedString::containsCharacterFromSet(const foundation::CharacterSet& set) const {
  std::size_t offset = 0;
  const std::string& text = string();
  // Goes by whole scalars, not bytes; nextScalar moves the offset on, which ends the loop. An
  // empty text gives false.
  while (offset < text.size()) {
    if (set.contains(foundation::nextScalar(text, offset))) return true;
  }
  return false;
}

std::shared_ptr<NSAttributedString> NSAttributedString::replacingText(const std::string& text, const NSAttributes& extra) {
  // With an unchanged text the receiver itself comes back and `extra` is not looked at.
  if (string() == text) return sharedAs<NSAttributedString>();
  // The attributes of the first character are spread over the whole new text, so later runs lose
  // theirs. An entry in `extra` wins over a kept one with the same key.
  NSAttributes attributes = length() > 0 ? attributesAtIndex(0) : NSAttributes{};
  for (const auto& [key, value] : extra) attributes[key] = value;
  return NSAttributedString::withString(text, attributes);
}

void NSAttributedString::ovWalkLinesIn_execute(NSRange range, const LineMessageStep& step) {
  // A mutable receiver hands its mutableString, an immutable one its string.
  auto* editable = dynamic_cast<NSMutableAttributedString*>(this);
  NSAttributedStringCharacters characters = editable ? editable->mutableString() : NSAttributedStringCharacters(*this);
  // Fetches the text anew at each call, so the walk sees what a step changed through the mutable
  // string.
  auto current = [this]() -> const foundation::NSString& { return nsString(); };
  walkLineStarts(current, range, [&](std::size_t start, char16_t first) { return step(characters, start, first); });
}

// The read-only form of the walk: the step gets the text as it is at that moment, and its answer
// of false stops the walk.
void NSAttributedString::walkLines(NSRange range, const LineStep& step) {
  ovWalkLinesIn_execute(range, [&](NSAttributedStringCharacters& text, std::size_t start, char16_t first) {
    return step(text.nsString(), start, first);
  });
}

// Answers the range of the touched lines as it is after the edits, so the step must return by how
// much it changed the length. If it puts one character before each line of "ab\ncd", the full
// range gives {0, 5 + 2}, that is {0, 7}.
NSRange NSMutableAttributedString::editLines(NSRange range, const EditingLineStep& step) {
  auto current = [this]() -> const foundation::NSString& { return nsString(); };
  if (length() == 0) return NSRange{0, static_cast<std::size_t>(step(*this, 0, 0))};
  if (range.location > length()) return NSRange{0, 0};
  NSRange clampedRange{range.location, std::min(range.length, length() - range.location)};
  // Measured before the first edit, since `added` counts from this length.
  NSRange lines = nsString().lineRangeForRange(clampedRange);
  long long added = 0;
  beginEditing();
  walkLineStarts(current, range, [&](std::size_t start, char16_t first) {
    added += step(*this, start, first);
    // The step's number is a length change, not a wish to go on, so every line start is visited.
    return true;
  });
  endEditing();
  return NSRange{lines.location, static_cast<std::size_t>(static_cast<long long>(lines.length) + added)};
}

// The initial answer stands unless a run with a font that is not fixed-pitch turns it to false; an
// empty text therefore returns it as given. Runs without a font do not count.
bool NSAttributedString::usesOnlyFixedPitchFonts(bool initialAnswer, bool skipLoneLineFeeds) const {
  bool answer = initialAnswer;
  auto manager = NSFontManager::sharedFontManager();
  enumerateAttributesInRange(fullRange(), NSAttributedStringEnumerationLongestEffectiveRangeNotRequired,
                             [&](const NSAttributes& attributes, NSRange range, bool& stop) {
                               auto it = attributes.find(NSFontAttributeName);
                               auto font = it == attributes.end() ? nullptr : it->second.object<NSFont>();
                               if (!font || (manager->traitsOfFont(*font) & NSFixedPitchFontMask)) return;
                               // Lets a line feed in a run of its own carry another font without
                               // spoiling the answer.
                               if (skipLoneLineFeeds && range.length == 1 && nsString().characterAtIndex(range.location) == u'\n') return;
                               answer = false;
                               stop = true;
                             });
  return answer;
}

std::shared_ptr<NSAttributedString> NSAttributedString::withoutColorsAndParagraphStyle() const {
  // Works on a mutable copy, so the receiver keeps its attributes; the result is an immutable copy
  // of that.
  auto copy = mutableCopy();
  copy->beginEditing();
  for (const auto& key : {NSBackgroundColorAttributeName, NSForegroundColorAttributeName, NSParagraphStyleAttributeName}) {
    copy->removeAttribute(key, copy->fullRange());
  }
  copy->endEditing();
  return copy->copy();
}

void NSMutableAttributedString::appendPlainText(const std::string& text) {
  if (text.empty()) return;
  appendAttributedString(NSAttributedString(text));
}

void NSMutableAttributedString::appendPlainTexts(const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  // One editing group around all the appends, so that they count as a single change.
  beginEditing();
  for (const auto& text : texts) {
    if (!text.empty()) appendAttributedString(NSAttributedString(text));
  }
  endEditing();
}

void NSAttributedString::enumerateAttachments(std::optional<NSRange> range, const AttachmentStep& step) const {
  // Kept outside the callback because the step sees this flag, not the enumeration's own; it is
  // copied over after each attachment.
  bool stopped = false;
  enumerateAttributesInRange(range.value_or(fullRange()), 0, [&](const NSAttributes& attributes, NSRange, bool& stop) {
    auto it = attributes.find(NSAttachmentAttributeName);
    if (it == attributes.end()) return;
    if (auto attachment = it->second.object<NSTextAttachment>()) step(attachment, stopped);
    stop = stopped;
  });
}

void NSAttributedString::enumerateAttachmentCells(std::optional<NSRange> range, const std::function<void(NSCell&)>& step) const {
  enumerateAttachments(range, [&](const std::shared_ptr<NSTextAttachment>& attachment, bool&) {
    auto cell = attachment->attachmentCell();
    // Attachments without a drawing cell, or whose cell is not an NSCell, are passed over. The
    // step has no way to end the walk early.
    if (attachment->drawingCell() && cell && cell->isKindOfClass(classOf<NSCell>())) step(static_cast<NSCell&>(*cell));
  });
}

}  // namespace appkit
