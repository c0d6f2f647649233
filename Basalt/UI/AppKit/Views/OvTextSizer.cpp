/*
 * Measures text by loading it into one shared storage, asking the layout manager, then putting the
 * empty text back so the measured string is not kept. The three text objects are wired together
 * once, in the constructor, and every measurement goes through them, so two must not overlap. A
 * container size given to characterIndex stays in force for later measurements. The layout manager
 * method at the end turns a point into a character index, or nothing when the point lies past the
 * last character.
 */
#include "Basalt/UI/AppKit/Views/OvTextSizer.h"

namespace basalt {

using appkit::NSRange;
using appkit::NSRect;

namespace {
const appkit::NSAttributedString& sharedEmptyText() {
  static const auto empty = appkit::make<appkit::NSAttributedString>("");
  return *empty;
}
}  // namespace

OvTextSizer& OvTextSizer::shared() {
  // Made on first use and never deleted, so no destructor runs at exit.
  static OvTextSizer* sizer = new OvTextSizer();
  return *sizer;
}

OvTextSizer::OvTextSizer()
    : textStorage(appkit::make<appkit::NSTextStorage>()),
      layoutManager(appkit::make<appkit::NSLayoutManager>()),
      textContainer(appkit::make<appkit::NSTextContainer>(appkit::NSSize{0, 0})) {
  textStorage->addLayoutManager(layoutManager);
  layoutManager->addTextContainer(textContainer);
}

void OvTextSizer::putBackEmptyText() { textStorage->setAttributedString(sharedEmptyText()); }

NSRect OvTextSizer::boundingRect(long long location, long long length, const appkit::NSAttributedString& text) {
  if (length <= 0) return appkit::NSZeroRect;
  textStorage->setAttributedString(text);
  // Only the start is clamped: location -3 with length 5 asks for glyphs 0 to 4.
  NSRect rect = layoutManager->boundingRectForGlyphRange(
      NSRange{static_cast<std::size_t>(std::max(0LL, location)), static_cast<std::size_t>(length)}, *textContainer);
  putBackEmptyText();
  return rect;
}

NSRect OvTextSizer::glyphRect(std::size_t index, const appkit::NSAttributedString& text) {
  textStorage->setAttributedString(text);
  NSRect rect = layoutManager->boundingRectForGlyphRange(NSRange{index, 1}, *textContainer);
  putBackEmptyText();
  return rect;
}

std::optional<std::size_t> OvTextSizer::characterIndex(const appkit::NSAttributedString& text, appkit::NSPoint point,
                                                       appkit::NSSize containerSize, appkit::CGFloat tolerance) {
  textStorage->setAttributedString(text);
  textContainer->setSize(containerSize);
  auto index = layoutManager->characterIndexAtPoint(point, *textContainer, tolerance);
  putBackEmptyText();
  return index;
}

}  // namespace basalt

namespace appkit {

std::optional<std::size_t> NSLayoutManager::characterIndexAtPoint(NSPoint point, const NSTextContainer& container,
                                                                  CGFloat tolerance) const {
  std::size_t i = characterIndexForPoint(point, container);
  if (i == NSRange::notFound) return std::nullopt;
  if (auto storage = textStorage()) {
    std::size_t n = storage->length();
    if (i >= n) return std::nullopt;
    // With 5 characters, index 3 is returned untested, while index 4 goes on to the edge test.
    if (i + 1 < n) return i;
  }
  // Only the last character is tested against its right edge.
  NSRect last = boundingRectForGlyphRange(NSRange{i, 1}, container);
  // If the last glyph starts at 40 and is 8 wide, a tolerance of 2 accepts x up to 50.
  if (point.x > last.origin.x + last.size.width + tolerance) return std::nullopt;
  return i;
}

}  // namespace appkit
