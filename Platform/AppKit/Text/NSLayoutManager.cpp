/*
 * Turns a text storage's attributed text into one cached PangoLayout and answers geometry
 * questions from it: bounding and used rectangles, hit tests, line rectangles and drawing. Edits
 * to the storage and changes to a container's size or padding only clear a validity flag; the next
 * query that needs the layout rebuilds it through ensureLayout. Storage owns its layout managers
 * and managers own their containers, while the links back are weak, so no cycle keeps them alive.
 * Positions cross three scales on the way: UTF-16 indexes of the model, UTF-8 byte offsets of the
 * layout's text, and Pango units against points.
 */
#include "Platform/AppKit/Text/NSLayoutManager.h"

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/TextLayout.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTextContainer, NSObject)
APPKIT_DEFINE_CLASS(NSTextStorage, NSMutableAttributedString)
APPKIT_DEFINE_CLASS(NSLayoutManager, NSObject)

namespace {
double points(int pangoUnits) { return pangoUnits / static_cast<double>(PANGO_SCALE); }

// Pango lays a text out in time that grows with the square of its
// paragraphs, and a long text in one layout takes much memory: a text
// longer than this is measured a piece at a time (measureLayoutInPieces).
constexpr std::size_t measuredPieceBytes = 16 * 1024;

// The padding comes off both sides: a container 200 wide with padding 5 wraps at 190. One narrower
// than its padding, say 8, would give -2, so the width is held at 1. With no container or a width
// of 0, options.width keeps its default.
TextLayoutOptions layoutOptionsFor(const NSTextContainer* container) {
  TextLayoutOptions options;
  options.container = container;
  options.wraps = true;
  if (container && container->size().width > 0) {
    options.width = std::max<CGFloat>(1, container->size().width - 2 * container->lineFragmentPadding());
  }
  return options;
}

// Text without a font of its own is drawn in the platform's default.
const NSFont& defaultTextFont() {
  // Built on the first call and kept for the life of the process, so a later change of the
  // desktop's font does not reach it.
  static const auto font = make<NSFont>(desktopFontFamily(), 12, 5, false);
  return *font;
}
}  // namespace

void NSTextContainer::setSize(NSSize size) {
  size_ = size;
  if (auto manager = layoutManager()) manager->invalidateLayout();
}

void NSTextContainer::setLineFragmentPadding(CGFloat padding) {
  lineFragmentPadding_ = padding;
  if (auto manager = layoutManager()) manager->invalidateLayout();
}

void NSTextStorage::addLayoutManager(const std::shared_ptr<NSLayoutManager>& manager) {
  // A manager already in the list is ignored, so a change invalidates it once and one removal
  // detaches it fully.
  if (!manager || std::find(layoutManagers_.begin(), layoutManagers_.end(), manager) != layoutManagers_.end()) return;
  layoutManagers_.push_back(manager);
  manager->setTextStorage(sharedAs<NSTextStorage>());
}

void NSTextStorage::removeLayoutManager(const std::shared_ptr<NSLayoutManager>& manager) {
  auto it = std::find(layoutManagers_.begin(), layoutManagers_.end(), manager);
  // The manager is detached before the erase, because the list may hold the last strong reference
  // to it.
  if (it == layoutManagers_.end()) return;
  (*it)->setTextStorage(nullptr);
  layoutManagers_.erase(it);
}

void NSTextStorage::didChange() {
  // Nothing is laid out here, so a run of edits costs one layout at the next query.
  for (auto& manager : layoutManagers_) manager->invalidateLayout();
}

NSLayoutManager::NSLayoutManager() = default;

NSLayoutManager::~NSLayoutManager() {
  // The layout is this object's own reference from pango_layout_new; it stays null if no query
  // ever needed it.
  if (layout_) g_object_unref(layout_);
}

void NSLayoutManager::setTextStorage(const std::shared_ptr<NSTextStorage>& storage) {
  textStorage_ = storage;
  invalidateLayout();
}

void NSLayoutManager::addTextContainer(const std::shared_ptr<NSTextContainer>& container) {
  if (!container) return;
  containers_.push_back(container);
  container->setLayoutManager(sharedAs<NSLayoutManager>());
  invalidateLayout();
}

void NSLayoutManager::invalidateLayout() { valid_ = false; }

std::size_t NSLayoutManager::numberOfGlyphs() const {
  auto storage = textStorage();
  return storage ? storage->length() : 0;
}

void NSLayoutManager::ensureLayout() const {
  // The PangoLayout object outlives invalidation and is configured again in place; only the flag
  // decides whether its contents are current.
  if (valid_ && layout_) return;
  if (!layout_) layout_ = pango_layout_new(sharedMeasuringContext());
  auto storage = textStorage();
  static const auto empty = make<NSAttributedString>();
  const NSAttributedString& text = storage ? *storage : *empty;
  // shown_ must be replaced together with the layout's contents, since it translates offsets
  // between the storage's text and exactly this layout's text.
  shown_ = std::make_unique<PangoText>(
      configureTextLayout(layout_, text, defaultTextFont(), layoutOptionsFor(containers_.empty() ? nullptr : containers_.front().get())));
  valid_ = true;
}

NSRect NSLayoutManager::usedRectInPieces(const NSTextStorage& storage, const NSTextContainer& container) const {
  // The text and its attributes, laid out a piece at a time.
  PangoLayout* whole = pango_layout_new(sharedMeasuringContext());
  configureTextLayout(whole, storage, defaultTextFont(), layoutOptionsFor(containers_.empty() ? nullptr : containers_.front().get()));
  // Works on a temporary layout and leaves layout_ and valid_ alone, so asking again measures
  // again until another query has built the real layout.
  const TextExtent64 extent = measureLayoutInPieces(whole, measuredPieceBytes);
  g_object_unref(whole);
  CGFloat padding = container.lineFragmentPadding();
  return NSMakeRect(0, 0, std::ceil(extent.width / double(PANGO_SCALE)) + 2 * padding, std::ceil(extent.height / double(PANGO_SCALE)));
}

PangoLayout* NSLayoutManager::pangoLayout() const {
  ensureLayout();
  return layout_;
}

NSRect NSLayoutManager::boundingRectForGlyphRange(NSRange range, const NSTextContainer& container) const {
  auto storage = textStorage();
  if (!storage || range.length == 0) return NSZeroRect;
  // The location is clamped first so that the unsigned subtraction below cannot wrap. With 10
  // characters, {8, 5} becomes {8, 2}, and {12, 3} becomes {10, 0}, which yields the zero
  // rectangle.
  range.location = std::min(range.location, storage->length());
  range.length = std::min(range.length, storage->length() - range.location);
  if (range.length == 0) return NSZeroRect;
  ensureLayout();
  const foundation::NSString& text = storage->nsString();
  int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  // The model's characters, where the layout shows them (what is inserted
  // between them for paragraphs is no glyph of the range).
  std::size_t start = byteOffsetOfIndex(text, range.location), end = byteOffsetOfIndex(text, range.upperBound());
  for (std::size_t byte = start; byte < end;) {
    PangoRectangle r;
    pango_layout_index_to_pos(layout_, static_cast<int>(shown_->shownOffset(byte)), &r);
    // Pango gives right-to-left characters a negative width, with x at their right edge: x 5000
    // and width -1000 cover 4000 to 5000.
    int x0 = std::min(r.x, r.x + r.width), x1 = std::max(r.x, r.x + r.width);
    minX = std::min(minX, x0);
    maxX = std::max(maxX, x1);
    minY = std::min(minY, r.y);
    maxY = std::max(maxY, r.y + r.height);
    // Steps over a whole UTF-8 character, so the offset never lands inside a multi-byte sequence.
    byte = static_cast<std::size_t>(g_utf8_next_char(text.string().c_str() + byte) - text.string().c_str());
  }
  CGFloat padding = container.lineFragmentPadding();
  return NSMakeRect(points(minX) + padding, points(minY), points(maxX - minX), points(maxY - minY));
}

NSRect NSLayoutManager::usedRectForTextContainer(const NSTextContainer& container) const {
  // Piecewise measuring is only for a long text whose layout is stale; a valid layout already
  // knows its extents.
  if (auto storage = textStorage(); storage && !valid_ && storage->string().size() > measuredPieceBytes) {
    return usedRectInPieces(*storage, container);
  }
  ensureLayout();
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  CGFloat padding = container.lineFragmentPadding();
  return NSMakeRect(0, 0, std::ceil(points(logical.width)) + 2 * padding, std::ceil(points(logical.height)));
}

std::size_t NSLayoutManager::characterIndexForPoint(NSPoint point, const NSTextContainer& container,
                                                    CGFloat* fraction) const {
  auto storage = textStorage();
  if (!storage || storage->length() == 0) return NSRange::notFound;
  ensureLayout();
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(layout_, pangoUnits(point.x - container.lineFragmentPadding()), pangoUnits(point.y), &index, &trailing);
  const foundation::NSString& text = storage->nsString();
  std::size_t character = shown_->indexOfByteOffset(text, static_cast<std::size_t>(index));
  // A hit past the end of the text counts as its last character; the text is known not to be empty
  // here.
  if (character >= text.length()) character = text.length() - 1;
  if (fraction) {
    PangoRectangle r;
    pango_layout_index_to_pos(layout_, index, &r);
    // Kept in Pango units to match r. The division also holds for right-to-left text, where both
    // terms are negative: r.x 5000, width -1000 and x 4250 give 0.75.
    double x = (point.x - container.lineFragmentPadding()) * PANGO_SCALE;
    *fraction = r.width != 0 ? std::clamp((x - r.x) / r.width, 0.0, 1.0) : 0.0;
  }
  return character;
}

NSRect NSLayoutManager::lineFragmentRectForGlyphAtIndex(std::size_t index) const {
  auto storage = textStorage();
  ensureLayout();
  int line = 0;
  std::size_t byte = storage ? shown_->byteOffsetOfIndex(storage->nsString(), index) : 0;
  pango_layout_index_to_line_x(layout_, static_cast<int>(byte), FALSE, &line, nullptr);
  PangoLayoutIter* iter = pango_layout_get_iter(layout_);
  for (int i = 0; i < line && pango_layout_iter_next_line(iter); ++i) {
  }
  int top = 0, bottom = 0;
  pango_layout_iter_get_line_yrange(iter, &top, &bottom);
  pango_layout_iter_free(iter);
  CGFloat width = 0;
  if (!containers_.empty()) {
    const NSTextContainer& container = *containers_.front();
    // A container of unlimited width has no width of its own to report, so the line gets that of
    // the used area.
    width = container.size().width > 0 ? container.size().width : usedRectForTextContainer(container).size.width;
  }
  return NSMakeRect(0, points(top), width, points(bottom - top));
}

void NSLayoutManager::drawGlyphsForGlyphRange(NSRange range, NSPoint origin) const {
  auto storage = textStorage();
  auto context = NSGraphicsContext::currentContext();
  if (!storage || range.length == 0 || !context || !context->cgContext()) return;
  range.location = std::min(range.location, storage->length());
  range.length = std::min(range.length, storage->length() - range.location);
  if (range.length == 0) return;
  cairo_t* cr = context->cgContext();
  // This call also brings layout_ up to date, which the direct use of it below relies on.
  NSRect first = lineFragmentRectForGlyphAtIndex(range.location);
  // upperBound() is one past the range and could already lie on the next line, hence the -1.
  NSRect last = lineFragmentRectForGlyphAtIndex(range.upperBound() - 1);
  NSRect used = usedRectForTextContainer(*containers_.front());
  CGFloat padding = containers_.front()->lineFragmentPadding();
  cairo_save(cr);
  // With origin.y 20 and a used height of 100, y maps to 140 - y: the top at 20 lands on 120 and
  // the bottom at 120 on 20, so the text keeps its place.
  if (!context->isFlipped()) {
    // Text runs top-down: the used area is turned upside down onto itself.
    cairo_translate(cr, 0, 2 * origin.y + used.size.height);
    cairo_scale(cr, 1, -1);
  }
  // The whole layout is drawn below, and this clip limits it to the lines from the first to the
  // last glyph of the range. It spans full lines, so neighbours of the range on those lines are
  // painted too.
  cairo_rectangle(cr, origin.x, origin.y + first.origin.y, std::max(used.size.width, first.size.width),
                  last.maxY() - first.origin.y);
  cairo_clip(cr);
  NSColorComponents c = NSColor::textColor()->components();
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  drawTextLayout(cr, layout_, origin.x + padding, origin.y);
  cairo_restore(cr);
}

}  // namespace appkit
