#pragma once
// Attributed text as Pango lays it out. newPangoAttrList is the one place
// where the UTF-16 ranges of attributed text become byte offsets into its
// UTF-8 text; every label, cell, layout manager and tool goes through it.
// (Internal to the AppKit stand-in: models include it from source files.)

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"

namespace appkit {

class NSTextAttachment;
class NSTextContainer;

struct TextLayoutOptions {
  // Width of the text's box: wrapping or truncating happen at it; 0 or less
  // means unlimited.
  CGFloat width = 0;
  bool wraps = false;
  NSLineBreakMode lineBreakMode = NSLineBreakMode::byWordWrapping;
  bool singleLine = false;
  // A wrapping layout's most lines, 0 for no limit: textLayoutSize counts
  // no lines of the layout past the limit (which a caller does not draw),
  // and the last one shown is truncated at its end when its paragraph goes
  // on (TruncatedLine).
  std::size_t maximumNumberOfLines = 0;
  NSTextAlignment alignment = NSTextAlignment::natural;
  // An attachment's cell is asked for its frame in a line of this width.
  const NSTextContainer* container = nullptr;
  // newPangoAttrList: a font for the whole text under the text's own fonts
  // (for widgets that take a list of attributes and no layout).
  const NSFont* baseFont = nullptr;
  // newPangoAttrList: offsets into the text as it stands, with nothing
  // inserted for paragraph spacing or indents (a text view's buffer holds
  // the model's own text).
  bool asItStands = false;
};

// The text Pango shows for attributed text. Pango has no room below a
// paragraph and no indent of its own per paragraph, so the shown text may
// hold more than the model's:
// - after a paragraph whose style has paragraph spacing (the last one
//   excepted), an empty line as high as the spacing;
// - at the start of a paragraph whose style has a head indent, a blank
//   shape as wide as the indent. Only the paragraph's first line is
//   indented: Pango cannot indent the lines a paragraph wraps into, which
//   start at the margin.
// A paragraph's style is the one at its first character. Text without
// either (almost all) is shown as it stands, at the cost of one look at
// its paragraph styles. The model's text never changes; offsets between
// the two go through the mapping here.
class PangoText {
 public:
  // In one-paragraph mode (line feeds are shown as glyphs) nothing is
  // inserted.
  explicit PangoText(const NSAttributedString& text, bool singleLine = false);

  // The text Pango lays out; the model's own when nothing is inserted (then
  // valid while the model text lives unchanged).
  const std::string& text() const { return inserts_.empty() ? *model_ : shown_; }
  bool insertsNothing() const { return inserts_.empty(); }

  // The shown byte offset of a byte offset of the model's text: what is
  // inserted there comes before the character (`beforeInserted`: after it,
  // for the end of a range).
  std::size_t shownOffset(std::size_t modelByte, bool beforeInserted = false) const;
  // The model's byte offset of a shown one. An inserted line reads as the
  // line feed that ends the paragraph above it, an indent as the first
  // character of its paragraph (`endOfRange`: both as the place they were
  // inserted at, for the end of a range).
  std::size_t modelOffset(std::size_t shownByte, bool endOfRange = false) const;
  // The same for UTF-16 indexes of the model (`text` is the model's).
  std::size_t byteOffsetOfIndex(const foundation::NSString& text, std::size_t index) const;
  std::size_t indexOfByteOffset(const foundation::NSString& text, std::size_t shownByte) const;
  // Calls the step with the shown ranges of a model byte range, front to
  // back: what is inserted inside it or at its ends lies outside them.
  template <class Step>
  void forEachShownRange(std::size_t modelStart, std::size_t modelEnd, Step&& step) const;

  // The inserted lines' heights and the indents' shapes, at their shown
  // offsets, front to back.
  void appendAttributes(std::vector<PangoAttribute*>& attributes) const;

 private:
  struct Insert {
    std::size_t modelByte = 0;  // where, in the model's text
    std::size_t shownByte = 0;  // where, in the shown text
    std::size_t length = 0;     // bytes inserted
    int lineHeight = 0;         // Pango units; 0 for an indent
    int indent = 0;             // Pango units; 0 for a line
  };
  const std::string* model_;
  std::string shown_;
  std::vector<Insert> inserts_;
};

template <class Step>
void PangoText::forEachShownRange(std::size_t modelStart, std::size_t modelEnd, Step&& step) const {
  std::size_t from = modelStart;
  auto at = std::upper_bound(inserts_.begin(), inserts_.end(), modelStart,
                             [](std::size_t byte, const Insert& insert) { return byte < insert.modelByte; });
  for (; at != inserts_.end() && at->modelByte < modelEnd; ++at) {
    if (at->modelByte == from) continue;
    step(shownOffset(from), shownOffset(at->modelByte, true));
    from = at->modelByte;
  }
  if (from < modelEnd) step(shownOffset(from), shownOffset(modelEnd, true));
}

// Pango's truncation for a line break mode (none for the wrapping and
// clipping modes).
PangoEllipsizeMode pangoEllipsizeMode(NSLineBreakMode mode);

// The Pango context for text measured without a display (main thread).
// Made after GTK opened a display, it has the font options and resolution
// GTK gives its widgets.
PangoContext* sharedMeasuringContext();

// The UTF-8 byte offset of a UTF-16 index; an index inside a surrogate
// pair rounds up to the pair's end, one beyond the text to the text's end.
std::size_t byteOffsetOfIndex(const foundation::NSString& text, std::size_t index);

// The frame an attachment's cell takes in a line of the options' width (the
// container's, when it has one): x and width from the cell, y the baseline's
// offset from the frame's bottom, upwards.
NSRect attachmentCellFrame(const NSTextAttachment& attachment, const TextLayoutOptions& options, std::size_t index);

// The attributes of the text with byte offsets into its shown text
// (PangoText; the model's own with `asItStands`); the caller unrefs the
// list. Attachments are laid out in the options' width. Each kind of
// attribute changes only where the text's value of it changes (runs of
// equal values are one attribute), and a run in the base font gets no font
// of its own: what Pango walks per run of glyphs stays what differs.
PangoAttrList* newPangoAttrList(const NSAttributedString& text, const TextLayoutOptions& options = {});
PangoAttrList* newPangoAttrList(const NSAttributedString& text, const PangoText& shown, const TextLayoutOptions& options);

// Sets the layout up for the text: its shown text, base font, attributes,
// wrapping, truncation and alignment (the options' or the first paragraph
// style's). Answers the shown text, for offsets into the layout.
PangoText configureTextLayout(PangoLayout* layout, const NSAttributedString& text, const NSFont& baseFont,
                              const TextLayoutOptions& options);

// The widest a layout is laid out, in points (wider widths are taken as
// this): Pango counts in ints of 1/1024 point, and a line wider than 2^31
// of them measured a few points. Half of that, so that a line broken here
// with a glyph past its end stays within.
constexpr CGFloat kWidestTextLayout = 1 << 20;

// Only what depends on the options' width (wrapping and truncating at it):
// a layout measured at another width keeps its text and attributes. A
// layout without a width that may be wider than kWidestTextLayout wraps
// there, its lines aligned within the widest of them as without a width.
void applyTextLayoutWidth(PangoLayout* layout, const TextLayoutOptions& options);

// The last line a wrapping layout shows under a line limit, when the
// paragraph it belongs to goes on past the limit: cut with "…" where it
// ends, as Pango cuts a paragraph at a limit of its lines (per paragraph;
// only the first paragraph's cut lies within the limit). Pango does that
// by walking back from the paragraph's end, through the attributes
// passed again at each step: a long paragraph of many runs took seconds.
// So layouts here wrap all their lines, and this line is laid out apart,
// from the line and the next one only (Pango keeps less of the rest than
// a line's width, so the two give what the whole rest gives). It stands
// in the layout's place from its top down.
class TruncatedLine {
 public:
  // None when the layout shows its first lines as they are.
  TruncatedLine(PangoLayout* layout, std::size_t lines);
  ~TruncatedLine();
  TruncatedLine(const TruncatedLine&) = delete;
  TruncatedLine& operator=(const TruncatedLine&) = delete;

  // A one-line layout of the truncated line, or none.
  PangoLayout* layout() const { return layout_; }
  // Where its top lies in the layout, from the layout's top (Pango units).
  int top() const { return top_; }

 private:
  PangoLayout* layout_ = nullptr;
  int top_ = 0;
};

// A size in Pango units past what an int holds.
struct TextExtent64 {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The logical size of the layout's text at the layout's width, laid out a
// piece of about `pieceBytes` bytes at a time (a piece that holds fewer
// than three lines grows): a text of millions of characters in one layout
// takes memory and time that a few lines at a time do not, and may be
// taller than Pango's units hold. Each piece starts at a line of the whole
// text, so its lines are the lines the whole text has there.
TextExtent64 measureLayoutInPieces(PangoLayout* layout, std::size_t pieceBytes);

// The size of the laid-out text in points (the logical extents, rounded up);
// with a line limit, the height of the lines within it.
NSSize textLayoutSize(PangoLayout* layout, std::size_t maximumNumberOfLines = 0);

// The height in Pango units of the layout's first lines (its whole height
// when it has no more lines than that), the last one as TruncatedLine
// shows it.
int pangoHeightOfFirstLines(PangoLayout* layout, std::size_t lines);

// A copy of the layout at `width` (Pango units, -1 for none) holding as
// much of the start of its text as its first `lines` lines take there.
// Pango breaks a text into lines from its start, so every line of a cut
// text but its last is the line the whole text has in that place: the copy
// holds at least two lines more than asked, or the whole text. A long text
// shown in a few lines is laid out that far, not to its end.
PangoLayout* newLayoutOfFirstLines(PangoLayout* layout, std::size_t lines, int width);

// The layout's width in Pango units with its paragraphs unwrapped, from as
// much of the start of its text as shows it to be at least `atLeast` wide
// (or from all of it when it is narrower); kWidestTextLayout at most.
int unwrappedLayoutWidth(PangoLayout* layout, int atLeast);

// Draws the layout with its top left at (x, y) of a top-down Cairo context;
// attachments are drawn by their cells. With a line limit the last line
// shown is drawn truncated when its paragraph goes on (lines past the
// limit are the caller's to clip).
void drawTextLayout(cairo_t* cr, PangoLayout* layout, double x, double y, std::size_t maximumNumberOfLines = 0);

// The list's attributes in its order, still the list's (valid while it
// lives unchanged).
std::vector<PangoAttribute*> listedAttributes(PangoAttrList* list);

// Points in Pango units, rounded, within what an int holds (a width of
// 1e18 points is as wide as Pango can lay out, not a negative one).
int pangoUnits(CGFloat points);

// The attribute list in text form, one attribute a line: "START END name
// value" with byte offsets (for tools and tests).
std::string describePangoAttributes(PangoAttrList* attributes);

}  // namespace appkit
