#pragma once
// Attributed text: a text with attribute runs over UTF-16 ranges, as the
// platform's strings address it. The text is kept as valid UTF-8 (bytes
// that are no UTF-8 become U+FFFD, one per byte, as foundation::NSString
// counts them). Attribute values are any-values: fonts, colours, paragraph
// styles, attachments and URLs as objects, underline styles as numbers,
// links as URLs or texts.
//
// A range beyond the text is clamped to it with a warn line: attributes are
// often computed from another copy of the text, and a stale range must not
// take the program down.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSObject.h"
#include "Platform/AppKit/Text/TextTypes.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/NSString.h"

namespace appkit {

using foundation::NSRange;
using NSAttributedStringKey = std::string;
using NSAttributes = std::map<NSAttributedStringKey, foundation::AnyValue>;

inline const NSAttributedStringKey NSFontAttributeName = "NSFont";
inline const NSAttributedStringKey NSForegroundColorAttributeName = "NSColor";
inline const NSAttributedStringKey NSBackgroundColorAttributeName = "NSBackgroundColor";
inline const NSAttributedStringKey NSUnderlineStyleAttributeName = "NSUnderline";
inline const NSAttributedStringKey NSUnderlineColorAttributeName = "NSUnderlineColor";
inline const NSAttributedStringKey NSStrikethroughStyleAttributeName = "NSStrikethrough";
inline const NSAttributedStringKey NSLinkAttributeName = "NSLink";
inline const NSAttributedStringKey NSParagraphStyleAttributeName = "NSParagraphStyle";
inline const NSAttributedStringKey NSAttachmentAttributeName = "NSAttachment";
inline const NSAttributedStringKey NSKernAttributeName = "NSKern";
inline const NSAttributedStringKey NSBaselineOffsetAttributeName = "NSBaselineOffset";

// Underline and strike-through styles (numbers).
inline constexpr int NSUnderlineStyleNone = 0;
inline constexpr int NSUnderlineStyleSingle = 1;
inline constexpr int NSUnderlineStyleThick = 2;
inline constexpr int NSUnderlineStyleDouble = 9;

// The character an attachment stands on.
inline constexpr char16_t NSAttachmentCharacter = 0xFFFC;

using NSAttributedStringEnumerationOptions = unsigned;
inline constexpr NSAttributedStringEnumerationOptions NSAttributedStringEnumerationReverse = 1u << 1;
inline constexpr NSAttributedStringEnumerationOptions NSAttributedStringEnumerationLongestEffectiveRangeNotRequired = 1u << 20;

// Alignment and line breaking of paragraphs.
class NSParagraphStyle : public NSObject {
  APPKIT_CLASS(NSParagraphStyle, NSObject)

  NSParagraphStyle() = default;
  static std::shared_ptr<NSParagraphStyle> defaultParagraphStyle();

  NSTextAlignment alignment = NSTextAlignment::natural;
  NSLineBreakMode lineBreakMode = NSLineBreakMode::byWordWrapping;
  CGFloat lineSpacing = 0;
  // Room below the paragraph.
  CGFloat paragraphSpacing = 0;
  // Indents from the leading edge: of the first line, and of the others.
  CGFloat firstLineHeadIndent = 0;
  CGFloat headIndent = 0;

  // A new style with the same values, to change.
  std::shared_ptr<NSParagraphStyle> mutableCopy() const;
};

class NSAttributedString;
class NSMutableAttributedString;
class NSTextAttachment;
class NSCell;

// An attributed string's characters as a string: its `string`, or a
// mutable one's `mutableString`, through which the characters are edited
// in place (new characters take the attributes replaceCharactersInRange
// gives them). It reads the characters as they are at each call, and lives
// no longer than its attributed string.
class NSAttributedStringCharacters {
 public:
  explicit NSAttributedStringCharacters(const NSAttributedString& text);
  explicit NSAttributedStringCharacters(NSMutableAttributedString& text);

  const foundation::NSString& nsString() const;
  const std::string& string() const { return nsString().string(); }
  std::size_t length() const { return nsString().length(); }
  char16_t characterAtIndex(std::size_t index) const { return nsString().characterAtIndex(index); }

  // Only a mutable string's characters change; the others' answer false
  // and stay as they are.
  bool isMutable() const { return mutable_ != nullptr; }
  bool replaceCharactersInRange(NSRange range, std::string_view text);
  bool insertString(std::string_view text, std::size_t index) { return replaceCharactersInRange(NSRange{index, 0}, text); }
  bool deleteCharactersInRange(NSRange range) { return replaceCharactersInRange(range, {}); }

 private:
  const NSAttributedString* text_;
  NSMutableAttributedString* mutable_ = nullptr;
};

class NSAttributedString : public NSObject {
  APPKIT_CLASS(NSAttributedString, NSObject)

  NSAttributedString() : NSAttributedString(std::string_view()) {}
  explicit NSAttributedString(std::string_view text, const NSAttributes& attributes = {});
  static std::shared_ptr<NSAttributedString> withString(std::string_view text, const NSAttributes& attributes = {}) {
    return make<NSAttributedString>(text, attributes);
  }

  // The plain text (valid UTF-8) and its UTF-16 view.
  const std::string& string() const { return text_.string(); }
  const foundation::NSString& nsString() const { return text_; }
  // In UTF-16 code units.
  std::size_t length() const { return text_.length(); }

  // The attributes at the index (which must lie inside the text) and the
  // range of the run they hold over.
  NSAttributes attributesAtIndex(std::size_t index, NSRange* effectiveRange = nullptr) const;
  // One attribute at the index (nil when absent), and the range over which
  // it stays the same.
  foundation::AnyValue attributeAtIndex(const NSAttributedStringKey& key, std::size_t index,
                                        NSRange* effectiveRange = nullptr) const;

  // Walks the runs within the range, front to back (or back to front with
  // the reverse option); with longest ranges (the default) neighbouring runs
  // of equal attributes are merged. The block may set `stop`.
  using AttributesBlock = std::function<void(const NSAttributes& attributes, NSRange range, bool& stop)>;
  void enumerateAttributesInRange(NSRange range, NSAttributedStringEnumerationOptions options,
                                  const AttributesBlock& block) const;
  // The same for one attribute (nil where absent).
  using AttributeBlock = std::function<void(const foundation::AnyValue& value, NSRange range, bool& stop)>;
  void enumerateAttribute(const NSAttributedStringKey& key, NSRange range, NSAttributedStringEnumerationOptions options,
                          const AttributeBlock& block) const;

  std::shared_ptr<NSAttributedString> attributedSubstringFromRange(NSRange range) const;
  bool isEqualToAttributedString(const NSAttributedString& other) const;
  std::shared_ptr<NSAttributedString> copy() const;
  std::shared_ptr<NSMutableAttributedString> mutableCopy() const;

  std::string description() const override;

  // --- Defined in Basalt/UI/Common/Extensions/OvAttributedString.cpp
  NSRange fullRange() const { return NSRange{0, length()}; }
  NSRange endRange() const { return NSRange{length(), 0}; }
  // Whether any Unicode scalar of the text is in the set.
  bool containsCharacterFromSet(const foundation::CharacterSet& set) const;
  // The receiver when its text is the new text; else the new text with the
  // receiver's first attributes plus (replaced by) the extra ones.
  std::shared_ptr<NSAttributedString> replacingText(const std::string& text, const NSAttributes& extraAttributes = {});
  // ovWalkLinesIn:execute: calls the step for every line start of the
  // lines the range touches, from the last to the first (the start after a
  // final line feed included), with the first character there (0 at the
  // end of the text); an empty text gives one call with 0 and 0. The step
  // answers false to stop. It is handed the receiver's characters: a
  // mutable receiver's mutableString, which the step may edit at its own
  // line start (the text is read again after every step, and the starts
  // still to come lie before it).
  using LineMessageStep = std::function<bool(NSAttributedStringCharacters& text, std::size_t lineStart, char16_t first)>;
  void ovWalkLinesIn_execute(NSRange range, const LineMessageStep& step);
  // The same walk with the characters as a string (sent as
  // ovWalkLinesIn:execute:, so a mutable receiver walks its mutableString).
  using LineStep = std::function<bool(const foundation::NSString& text, std::size_t lineStart, char16_t first)>;
  void walkLines(NSRange range, const LineStep& step);
  // True when every run's font is fixed-pitch (runs without a font pass);
  // with the flag, a lone line feed in another font passes too.
  bool usesOnlyFixedPitchFonts(bool initialAnswer, bool skipLoneLineFeeds) const;
  std::shared_ptr<NSAttributedString> withoutColorsAndParagraphStyle() const;
  // The attachments of the range (the whole text when none), front to back.
  using AttachmentStep = std::function<void(const std::shared_ptr<NSTextAttachment>& attachment, bool& stop)>;
  void enumerateAttachments(std::optional<NSRange> range, const AttachmentStep& step) const;
  template <class T>
  void enumerateAttachmentsOfType(std::optional<NSRange> range,
                                  const std::function<void(const std::shared_ptr<T>&, bool& stop)>& step) const {
    enumerateAttachments(range, [&](const std::shared_ptr<NSTextAttachment>& attachment, bool& stop) {
      if (auto typed = std::dynamic_pointer_cast<T>(attachment)) step(typed, stop);
    });
  }
  // The cells of the attachments that have one which is both an attachment
  // cell and an NSCell.
  void enumerateAttachmentCells(std::optional<NSRange> range, const std::function<void(NSCell& cell)>& step) const;

 protected:
  struct Run {
    std::size_t length;
    NSAttributes attributes;
  };
  // The range clamped to the text; a range that was not inside it is logged.
  NSRange clamped(NSRange range, const char* operation) const;

  foundation::NSString text_;
  // Runs in text order; their lengths add up to the text's length.
  std::vector<Run> runs_;
};

class NSMutableAttributedString : public NSAttributedString {
  APPKIT_CLASS(NSMutableAttributedString, NSAttributedString)

  using NSAttributedString::NSAttributedString;
  static std::shared_ptr<NSMutableAttributedString> withString(std::string_view text, const NSAttributes& attributes = {}) {
    return make<NSMutableAttributedString>(text, attributes);
  }
  // initWithHTML:options:documentAttributes: — the text of an HTML page
  // (UTF-8 data), as Platform/AppKit/HTML/HTMLTextReader.h reads it, with
  // fonts (the page's family and size, bold and italic traits), link URLs
  // (a target that is no URL stays as text) in the link colour, underlined,
  // and paragraph styles (spacing, indents). Nothing is fetched and no script runs. None for a page that
  // nests too deep. No options are known; no document attributes are given.
  // Defined in NSAttributedStringHTML.cpp.
  static std::shared_ptr<NSMutableAttributedString> withHTML(std::string_view data, const NSAttributes& options = {},
                                                              NSAttributes* documentAttributes = nullptr);

  void setAttributes(const NSAttributes& attributes, NSRange range);
  void addAttribute(const NSAttributedStringKey& key, const foundation::AnyValue& value, NSRange range);
  void addAttributes(const NSAttributes& attributes, NSRange range);
  void removeAttribute(const NSAttributedStringKey& key, NSRange range);

  // New plain characters take the attributes of the first character they
  // replace; in an empty range those of the character before (or after, at
  // the start).
  void replaceCharactersInRange(NSRange range, std::string_view text);
  void replaceCharactersInRange(NSRange range, const NSAttributedString& text);
  void insertAttributedString(const NSAttributedString& text, std::size_t index);
  void appendAttributedString(const NSAttributedString& text);
  void deleteCharactersInRange(NSRange range);
  void setAttributedString(const NSAttributedString& text);
  // The characters, to read and edit in place.
  NSAttributedStringCharacters mutableString() { return NSAttributedStringCharacters(*this); }

  // Bracket a group of changes; nothing is deferred, the depth is kept for
  // whoever observes the string.
  virtual void beginEditing() { ++editingDepth_; }
  virtual void endEditing() {
    if (editingDepth_ > 0) --editingDepth_;
  }
  int editingDepth() const { return editingDepth_; }

  // --- Defined in Basalt/UI/Common/Extensions/OvAttributedString.cpp
  // Walks the lines like walkLines inside one beginEditing/endEditing; each
  // step answers how many characters it inserted (negative: removed) at its
  // line start. Answers the line range lengthened by the sum.
  using EditingLineStep = std::function<long long(NSMutableAttributedString& text, std::size_t lineStart, char16_t first)>;
  NSRange editLines(NSRange range, const EditingLineStep& step);
  void appendPlainText(const std::string& text);
  void appendPlainTexts(const std::vector<std::string>& texts);

 protected:
  // After every change of characters or attributes.
  virtual void didChange() {}

 private:
  // A run boundary at the index; answers the index of the run starting there.
  std::size_t splitAt(std::size_t index);
  void coalesce();
  // Merges equal neighbours among the runs [first, last) and the run on
  // each side of them; `firstStart` is where run `first` starts.
  void coalesce(std::size_t first, std::size_t last, std::size_t firstStart);
  void replace(NSRange range, const std::u16string& units, std::vector<Run> runs);

  // A run and where it starts (the end of the text past the last run).
  // Edits go through the text front to back (a run at a time, as fonts are
  // fixed or runs laid on) or back to front: a split looks for its run from
  // where the last one was, so such a walk costs what it edits, not the
  // runs before it each time. Every change of the runs leaves it on a run
  // whose start it knows.
  struct RunPosition {
    std::size_t run = 0;
    std::size_t start = 0;
  };
  RunPosition lastPosition_;

  int editingDepth_ = 0;
};

// The text with every byte that is no UTF-8 replaced by U+FFFD.
std::string validUTF8(std::string_view text);

}  // namespace appkit
