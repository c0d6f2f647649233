/*
 * Finds the byte offset at which the first so many reader-visible characters of a UTF-8 text end,
 * in one forward pass. Each code point is classed into a kind, which is weighed against the
 * previous kind and a little carried state to decide whether a new character starts there. In both
 * the classification and the joining rules the first match wins, so the order of the tests
 * matters.
 */
#include "app/Updates/GraphemeClusters.h"

#include <glib.h>

namespace wendaro {
namespace {

enum class Kind { other, cr, lf, control, extend, zwj, spacingMark, regionalIndicator, pictographic, l, v, t, lv, lvt };

// Regional indicators and the modifiers U+1F3FB to U+1F3FF are cut out of the wide range, as they
// join by rules of their own.
bool isPictographic(gunichar c) {
  if (c < 0xA9) return false;
  if (c >= 0x1F000 && c <= 0x1FAFF) return !(c >= 0x1F1E6 && c <= 0x1F1FF) && !(c >= 0x1F3FB && c <= 0x1F3FF);
  if (c >= 0x1FC00 && c <= 0x1FFFD) return true;
  if (c >= 0x2600 && c <= 0x27BF) return true;
  switch (c) {
    case 0xA9: case 0xAE: case 0x203C: case 0x2049: case 0x2122: case 0x2139: case 0x2328: case 0x23CF:
    case 0x24C2: case 0x25B6: case 0x25C0: case 0x2934: case 0x2935: case 0x2B50: case 0x2B55: case 0x3030:
    case 0x303D: case 0x3297: case 0x3299:
      return true;
    default:
      break;
  }
  return (c >= 0x2194 && c <= 0x2199) || (c >= 0x21A9 && c <= 0x21AA) || (c >= 0x231A && c <= 0x231B) ||
         (c >= 0x23E9 && c <= 0x23F3) || (c >= 0x23F8 && c <= 0x23FA) || (c >= 0x25AA && c <= 0x25AB) ||
         (c >= 0x25FB && c <= 0x25FE) || (c >= 0x2B05 && c <= 0x2B07) || (c >= 0x2B1B && c <= 0x2B1C);
}

Kind kindOf(gunichar c) {
  if (c == '\r') return Kind::cr;
  if (c == '\n') return Kind::lf;
  // Must come before the category switch: the joiner's category is format, which would make it a
  // control and break joined sequences. The same holds for U+200C and the tag characters below.
  if (c == 0x200D) return Kind::zwj;
  if (c == 0x200C || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F)) return Kind::extend;
  if (c >= 0x1F1E6 && c <= 0x1F1FF) return Kind::regionalIndicator;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C)) return Kind::l;
  if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6)) return Kind::v;
  if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB)) return Kind::t;
  // Precomposed syllables come in blocks of 28, the first of each without a trailing consonant:
  // U+AC00 leaves 0 and is lv, U+AC01 leaves 1 and is lvt.
  if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? Kind::lv : Kind::lvt;
  switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
      return Kind::control;
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
      return Kind::extend;
    case G_UNICODE_SPACING_MARK:
      return Kind::spacingMark;
    default:
      return isPictographic(c) ? Kind::pictographic : Kind::other;
  }
}

bool isControl(Kind kind) { return kind == Kind::control || kind == Kind::cr || kind == Kind::lf; }

}  // namespace

std::size_t graphemeClusterPrefixLength(std::string_view text, std::size_t count) {
  if (count == 0) return 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* position = begin;
  std::size_t clusters = 0;
  Kind previous = Kind::other;
  bool first = true;
  // A pictograph followed by extenders so far, and whether a joiner ended it.
  bool pictographicRun = false;
  bool joinedPictograph = false;
  std::size_t regionalIndicators = 0;
  while (position < end) {
    const gunichar c = g_utf8_get_char(position);
    const Kind kind = kindOf(c);
    bool boundary = true;
    if (first) {
      boundary = true;
    } else if (previous == Kind::cr && kind == Kind::lf) {
      boundary = false;
    } else if (isControl(previous) || isControl(kind)) {
      // Tested before the extender rule, so a combining mark after a line break starts a character
      // of its own.
      boundary = true;
    } else if (previous == Kind::l && (kind == Kind::l || kind == Kind::v || kind == Kind::lv || kind == Kind::lvt)) {
      boundary = false;
    } else if ((previous == Kind::lv || previous == Kind::v) && (kind == Kind::v || kind == Kind::t)) {
      boundary = false;
    } else if ((previous == Kind::lvt || previous == Kind::t) && kind == Kind::t) {
      boundary = false;
    } else if (kind == Kind::extend || kind == Kind::zwj || kind == Kind::spacingMark) {
      boundary = false;
    } else if (previous == Kind::zwj && joinedPictograph && kind == Kind::pictographic) {
      boundary = false;
    } else if (previous == Kind::regionalIndicator && kind == Kind::regionalIndicator && regionalIndicators % 2 == 1) {
      boundary = false;
    }
    if (boundary) {
      // Checked only when a further character starts, so marks trailing the last counted one are
      // kept. For "a", CR, LF, "b" and count 2, the "b" is the third start and the result is 3.
      if (clusters == count) return static_cast<std::size_t>(position - begin);
      ++clusters;
    }
    first = false;

    if (kind == Kind::pictographic) {
      pictographicRun = true;
      joinedPictograph = false;
    } else if (kind == Kind::extend) {
      joinedPictograph = false;
    } else if (kind == Kind::zwj) {
      // Clearing the run makes a second joiner in a row drop the join.
      joinedPictograph = pictographicRun;
      pictographicRun = false;
    } else {
      pictographicRun = false;
      joinedPictograph = false;
    }
    // With four indicators in a row the second sees 1 and joins, the third sees 2 and starts anew,
    // the fourth sees 3 and joins: two flags.
    regionalIndicators = kind == Kind::regionalIndicator ? regionalIndicators + 1 : 0;
    previous = kind;
    position = g_utf8_next_char(position);
  }
  return text.size();
}

}  // namespace wendaro
