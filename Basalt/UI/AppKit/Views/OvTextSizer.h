#pragma once
// The shared text-measuring object: one text storage, layout manager and
// container reused for every measurement. The container starts at 0 × 0,
// which the text system reads as unlimited, so text measures on one line
// per paragraph until characterIndex sets a size.

#include <memory>
#include <optional>

#include "Platform/AppKit/Text/NSLayoutManager.h"

namespace basalt {

class OvTextSizer {
 public:
  static OvTextSizer& shared();

  std::shared_ptr<appkit::NSTextStorage> textStorage;
  std::shared_ptr<appkit::NSLayoutManager> layoutManager;
  std::shared_ptr<appkit::NSTextContainer> textContainer;

  // The bounding rectangle of the glyph range at the container's current
  // size; the zero rectangle for a length of 0 or less (nothing touched).
  appkit::NSRect boundingRect(long long location, long long length, const appkit::NSAttributedString& text);
  appkit::NSRect glyphRect(std::size_t index, const appkit::NSAttributedString& text);
  // The character at the point in a container of that size, within the tolerance.
  std::optional<std::size_t> characterIndex(const appkit::NSAttributedString& text, appkit::NSPoint point,
                                            appkit::NSSize containerSize, appkit::CGFloat tolerance);

 private:
  OvTextSizer();
  void putBackEmptyText();
};

}  // namespace basalt
