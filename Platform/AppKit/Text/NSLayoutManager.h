#pragma once
// The text system: a text storage (attributed text that tells its layout
// managers of every change), a layout manager that lays it out with one
// PangoLayout, and text containers that give the width and height of the
// area. Glyph indexes are character indexes (UTF-16): Pango shapes, the
// model never sees glyphs. A container dimension of 0 means unlimited.
//
// The container's lineFragmentPadding (5 by default) is applied by the
// layout manager: lines are laid out 2 × padding narrower than the
// container and start at x = padding.

#include <memory>
#include <optional>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSObject.h"
#include "Platform/AppKit/Text/NSAttributedString.h"

typedef struct _PangoLayout PangoLayout;

namespace appkit {

class NSLayoutManager;
class PangoText;

class NSTextContainer : public NSObject {
  APPKIT_CLASS(NSTextContainer, NSObject)

  NSTextContainer() = default;
  explicit NSTextContainer(NSSize size) : size_(size) {}

  NSSize size() const { return size_; }
  void setSize(NSSize size);
  CGFloat lineFragmentPadding() const { return lineFragmentPadding_; }
  void setLineFragmentPadding(CGFloat padding);
  std::shared_ptr<NSLayoutManager> layoutManager() const { return layoutManager_.lock(); }
  void setLayoutManager(const std::shared_ptr<NSLayoutManager>& manager) { layoutManager_ = manager; }

 private:
  NSSize size_{0, 0};
  CGFloat lineFragmentPadding_ = 5;
  std::weak_ptr<NSLayoutManager> layoutManager_;
};

class NSTextStorage : public NSMutableAttributedString {
  APPKIT_CLASS(NSTextStorage, NSMutableAttributedString)

  using NSMutableAttributedString::NSMutableAttributedString;

  const std::vector<std::shared_ptr<NSLayoutManager>>& layoutManagers() const { return layoutManagers_; }
  void addLayoutManager(const std::shared_ptr<NSLayoutManager>& manager);
  void removeLayoutManager(const std::shared_ptr<NSLayoutManager>& manager);

 protected:
  void didChange() override;

 private:
  std::vector<std::shared_ptr<NSLayoutManager>> layoutManagers_;
};

class NSLayoutManager : public NSObject {
  APPKIT_CLASS(NSLayoutManager, NSObject)

  NSLayoutManager();
  ~NSLayoutManager() override;

  std::shared_ptr<NSTextStorage> textStorage() const { return textStorage_.lock(); }
  const std::vector<std::shared_ptr<NSTextContainer>>& textContainers() const { return containers_; }
  // Only the first container is laid out into.
  void addTextContainer(const std::shared_ptr<NSTextContainer>& container);

  // The layout is made again at the next question.
  void invalidateLayout();
  std::size_t numberOfGlyphs() const;

  // The rectangle (container coordinates, y down) that the glyphs of the
  // range cover; the zero rectangle for an empty range.
  NSRect boundingRectForGlyphRange(NSRange range, const NSTextContainer& container) const;
  // The area the laid-out text uses, padding included.
  NSRect usedRectForTextContainer(const NSTextContainer& container) const;
  // The character under (or nearest to) the point; the fraction of the way
  // to the next insertion point when asked. NSNotFound for an empty text.
  std::size_t characterIndexForPoint(NSPoint point, const NSTextContainer& container,
                                     CGFloat* fractionOfDistanceBetweenInsertionPoints = nullptr) const;
  // The line fragment that holds the glyph (its full width in the container).
  NSRect lineFragmentRectForGlyphAtIndex(std::size_t index) const;

  // Draws the lines that hold the glyph range into the current graphics
  // context, the container's top left at the origin; attachments are drawn
  // by their cells. Text stands upright in a non-flipped context too.
  void drawGlyphsForGlyphRange(NSRange range, NSPoint origin) const;

  // The PangoLayout of the first container (for drawing and tools).
  PangoLayout* pangoLayout() const;

  // --- Defined in Basalt/UI/AppKit/Views/OvTextSizer.cpp
  // The character at the point, or none beyond the last character's right
  // edge plus the tolerance.
  std::optional<std::size_t> characterIndexAtPoint(NSPoint point, const NSTextContainer& container, CGFloat tolerance) const;

 private:
  friend class NSTextStorage;
  void setTextStorage(const std::shared_ptr<NSTextStorage>& storage);
  void ensureLayout() const;
  // The used area of a long text, measured a few lines at a time.
  NSRect usedRectInPieces(const NSTextStorage& storage, const NSTextContainer& container) const;

  std::weak_ptr<NSTextStorage> textStorage_;
  std::vector<std::shared_ptr<NSTextContainer>> containers_;
  mutable PangoLayout* layout_ = nullptr;
  // The layout's text: the storage's with room for paragraph spacing and
  // indents, and offsets between the two.
  mutable std::unique_ptr<PangoText> shown_;
  mutable bool valid_ = false;
};

}  // namespace appkit
