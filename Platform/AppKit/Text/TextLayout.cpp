#include "Platform/AppKit/Text/TextLayout.h"

#include <fribidi.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/Text/NSLayoutManager.h"
#include "Platform/AppKit/Text/NSTextAttachment.h"

namespace appkit {

namespace {

guint16 channel(CGFloat value) { return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535)); }

// The attributes of a text as Pango gets them: each kind of attribute
// changes only where the text's value of it changes, and a font the whole
// layout already has is not given again. Pango walks its attributes anew
// for every run of glyphs it makes, so what it is given per run decides
// whether a text of many runs lays out in linear time; neighbouring runs
// (of the model, or made by other attributes changing) that give equal
// attributes of a kind give one.
class AttributeRuns {
 public:
  // `underlyingFont`: the font under the text's own (the layout's, or the
  // base font attribute's); runs in it need no font of their own.
  explicit AttributeRuns(const PangoFontDescription* underlyingFont = nullptr) : underlyingFont_(underlyingFont) {}
  AttributeRuns(const AttributeRuns&) = delete;
  AttributeRuns& operator=(const AttributeRuns&) = delete;
  ~AttributeRuns() {
    for (PangoAttribute* attribute : done_) pango_attribute_destroy(attribute);
    for (auto& [type, attribute] : open_) pango_attribute_destroy(attribute);
    for (auto& [font, description] : descriptions_) pango_font_description_free(description);
  }

  // Takes the attribute over the shown byte range.
  void add(PangoAttribute* attribute, std::size_t start, std::size_t end) {
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    // Two shapes side by side are two pictures.
    if (attribute->klass->type == PANGO_ATTR_SHAPE) {
      done_.push_back(attribute);
      return;
    }
    auto open = std::find_if(open_.begin(), open_.end(), [&](const auto& o) { return o.first == attribute->klass->type; });
    if (open == open_.end()) {
      open_.emplace_back(attribute->klass->type, attribute);
      return;
    }
    if (open->second->end_index == attribute->start_index && pango_attribute_equal(open->second, attribute)) {
      open->second->end_index = attribute->end_index;
      pango_attribute_destroy(attribute);
      return;
    }
    done_.push_back(open->second);
    open->second = attribute;
  }

  // A run's font, unless it is the underlying one.
  void addFont(const NSFont& font, std::size_t start, std::size_t end) {
    largestFontSize_ = std::max(largestFontSize_, font.pointSize());
    auto& description = descriptions_[&font];
    if (!description) description = font.newPangoDescription();
    if (underlyingFont_ && pango_font_description_equal(description, underlyingFont_)) return;
    add(pango_attr_font_desc_new(description), start, end);
  }

  // The largest size of the runs' fonts, 0 without any.
  CGFloat largestFontSize() const { return largestFontSize_; }

  // Appends them to the list by their starts (what Pango inserts at the
  // list's end without looking through it); ones that start together keep
  // the order they were added in, so a later one wins.
  void moveInto(PangoAttrList* list) {
    for (auto& [type, attribute] : open_) done_.push_back(attribute);
    open_.clear();
    std::stable_sort(done_.begin(), done_.end(),
                     [](const PangoAttribute* a, const PangoAttribute* b) { return a->start_index < b->start_index; });
    for (PangoAttribute* attribute : done_) pango_attr_list_insert(list, attribute);
    done_.clear();
  }

 private:
  const PangoFontDescription* underlyingFont_;
  // The last attribute of each kind, which the next equal one lengthens (a
  // handful of kinds: a list beats a map).
  std::vector<std::pair<PangoAttrType, PangoAttribute*>> open_;
  std::vector<PangoAttribute*> done_;
  // The runs of a text share a few fonts.
  std::unordered_map<const NSFont*, PangoFontDescription*> descriptions_;
  CGFloat largestFontSize_ = 0;
};

void insertColor(AttributeRuns& list, const foundation::AnyValue& value, bool foreground, std::size_t start, std::size_t end) {
  auto color = value.object<NSColor>();
  if (!color) return;
  NSColorComponents c = color->components();
  if (foreground) {
    list.add(pango_attr_foreground_new(channel(c.red), channel(c.green), channel(c.blue)), start, end);
    if (c.alpha < 1) list.add(pango_attr_foreground_alpha_new(channel(c.alpha)), start, end);
  } else {
    list.add(pango_attr_background_new(channel(c.red), channel(c.green), channel(c.blue)), start, end);
    if (c.alpha < 1) list.add(pango_attr_background_alpha_new(channel(c.alpha)), start, end);
  }
}

std::optional<long long> number(const foundation::AnyValue& value) {
  if (auto n = value.numberAsInt64()) return *n;
  if (auto d = value.numberAsDouble()) return static_cast<long long>(*d);
  return std::nullopt;
}

// A shape's data: the attachment it stands for.
gpointer copyAttachment(gconstpointer data) {
  return new std::shared_ptr<NSTextAttachment>(*static_cast<const std::shared_ptr<NSTextAttachment>*>(data));
}
void freeAttachment(gpointer data) { delete static_cast<std::shared_ptr<NSTextAttachment>*>(data); }

// A shape over the range: Pango leaves its logical rectangle free and the
// shape renderer draws the attachment (none: nothing is drawn). The
// rectangles are relative to the baseline, y downwards.
PangoAttribute* newShape(const PangoRectangle& ink, const PangoRectangle& logical, std::shared_ptr<NSTextAttachment> attachment) {
  return attachment ? pango_attr_shape_new_with_data(&ink, &logical, new std::shared_ptr<NSTextAttachment>(std::move(attachment)),
                                                     copyAttachment, freeAttachment)
                    : pango_attr_shape_new(&ink, &logical);
}

void insertAttachment(AttributeRuns& list, const foundation::AnyValue& value, const TextLayoutOptions& options,
                      std::size_t index, std::size_t start, std::size_t end) {
  auto attachment = value.object<NSTextAttachment>();
  if (!attachment) return;
  NSRect frame = attachmentCellFrame(*attachment, options, index);
  // The cell stands on the baseline.
  PangoRectangle rect{0, pangoUnits(-frame.size.height - frame.origin.y), pangoUnits(frame.size.width),
                      pangoUnits(frame.size.height)};
  list.add(newShape(rect, rect, std::move(attachment)), start, end);
}

// What a paragraph style asks of the shown text, in Pango units.
struct ParagraphRoom {
  int spacing = 0;
  int indent = 0;
};
ParagraphRoom roomOf(const foundation::AnyValue& value) {
  auto style = value.object<NSParagraphStyle>();
  if (!style) return {};
  // The first line's indent; a hanging indent (none on the first line)
  // still shows the paragraph indented, as its first line is all Pango
  // can move.
  CGFloat indent = style->firstLineHeadIndent > 0 ? style->firstLineHeadIndent : style->headIndent;
  return ParagraphRoom{style->paragraphSpacing > 0 ? pangoUnits(style->paragraphSpacing) : 0,
                       indent > 0 ? pangoUnits(indent) : 0};
}

// The indent's stand-in: a word joiner, which lets no line break between it
// and the paragraph's first word and draws nothing when a shape is lost.
constexpr std::string_view kIndentCharacter = "\xE2\x81\xA0";

void renderShape(cairo_t* cr, PangoAttrShape* shape, gboolean doPath, gpointer) {
  if (doPath || !shape->data) return;
  const auto& attachment = *static_cast<const std::shared_ptr<NSTextAttachment>*>(shape->data);
  auto* cell = attachment ? attachment->drawingCell() : nullptr;
  if (!cell) return;
  double x = 0, y = 0;
  cairo_get_current_point(cr, &x, &y);
  NSRect frame{NSPoint{x + shape->logical_rect.x / double(PANGO_SCALE), y + shape->logical_rect.y / double(PANGO_SCALE)},
               NSSize{shape->logical_rect.width / double(PANGO_SCALE), shape->logical_rect.height / double(PANGO_SCALE)}};
  cairo_save(cr);
  auto previous = NSGraphicsContext::currentContext();
  NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(cr, true));
  cell->drawAttachmentWithFrame(frame, nullptr);
  NSGraphicsContext::setCurrentContext(previous);
  cairo_restore(cr);
}

// Pango shapes an item (a stretch of a paragraph in one font, script and
// set of attributes) whole, shapes it again from each place a line breaks
// inside a word of it to its end, and sums its width in an int: a word of
// 190,000 letters, one item, took seconds growing with the square of its
// length to wrap, and one wider than 2^31 Pango units measured a few
// points. Items end where an attribute starts or ends, so a long paragraph
// gets attributes that change nothing shown (gravity hints, which
// horizontal text ignores) over pieces no longer than this, cut where a
// line may break. The text and its line breaks stay as they are: a word
// wider than its line breaks between characters, as in a shorter item.
constexpr std::size_t kLongestItemBytes = 1024;
// A word longer than this is cut into items this long (between clusters
// of characters, never inside one: a mark shaped apart from its letter
// would stand alone), so that a line that breaks inside it shapes little
// again. (A line that ends where such an item does may end with its hyphen
// just past the width: Pango takes an item that fits without the hyphen
// its break inside a word adds. Shorter words are never cut.)
constexpr std::size_t kLongestWordItemBytes = 64;

// Where a paragraph is cut into items: byte offsets into it, front to
// back.
void cutParagraphIntoItems(std::string_view paragraph, std::vector<std::size_t>& cuts) {
  const int characters = static_cast<int>(g_utf8_strlen(paragraph.data(), static_cast<gssize>(paragraph.size())));
  std::vector<PangoLogAttr> breaks(static_cast<std::size_t>(characters) + 1);
  pango_get_log_attrs(paragraph.data(), static_cast<int>(paragraph.size()), 0, pango_language_get_default(), breaks.data(),
                      characters + 1);
  // The item's start, the last place a line may break (the word's start)
  // and the last one in the second half of the item, the last place
  // between clusters.
  std::size_t from = 0, word = 0, lineBreak = 0, cluster = 0;
  std::size_t index = 0;
  for (std::size_t byte = 0; byte < paragraph.size(); ++index) {
    if (breaks[index].is_line_break) {
      word = byte;
      if (byte > from + kLongestItemBytes / 2) lineBreak = byte;
    }
    if (breaks[index].is_cursor_position) cluster = byte;
    // Cut before the character that would make the item too long (a word
    // that ends with it, before a blank, is not too long).
    const std::size_t next = static_cast<std::size_t>(g_utf8_next_char(paragraph.data() + byte) - paragraph.data());
    std::size_t cut = 0;
    if (const std::size_t inWord = std::max(from, word);
        next - inWord > kLongestWordItemBytes && cluster > inWord && !breaks[index].is_white) {
      cut = cluster;
    } else if (next - from > kLongestItemBytes) {
      cut = lineBreak > from ? lineBreak : cluster > from ? cluster : 0;
    }
    if (cut > 0) {
      cuts.push_back(cut);
      from = cut;
    }
    byte = next;
  }
}

// Whether a paragraph may need cutting: longer than an item, or with a
// stretch longer than a word's item between blanks (most paragraphs of a
// text are neither).
bool mayCutIntoItems(std::string_view paragraph) {
  if (paragraph.size() > kLongestItemBytes) return true;
  std::size_t stretch = 0;
  for (char c : paragraph) {
    stretch = c == ' ' || c == '\t' ? 0 : stretch + 1;
    if (stretch > kLongestWordItemBytes) return true;
  }
  return false;
}

// Bounds the items of the shown text's long paragraphs and words (see
// kLongestItemBytes).
void boundItems(AttributeRuns& list, std::string_view text) {
  std::vector<std::size_t> cuts;
  bool strong = false;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string_view paragraph = text.substr(start, end - start);
    cuts.clear();
    if (paragraph.size() > kLongestWordItemBytes && mayCutIntoItems(paragraph)) cutParagraphIntoItems(paragraph, cuts);
    if (!cuts.empty()) {
      cuts.push_back(paragraph.size());
      std::size_t from = 0;
      for (std::size_t cut : cuts) {
        // Neighbours differ, so that no list joins them into one.
        list.add(pango_attr_gravity_hint_new(strong ? PANGO_GRAVITY_HINT_STRONG : PANGO_GRAVITY_HINT_NATURAL), start + from,
                 start + cut);
        strong = !strong;
        from = cut;
      }
    }
    start = end + 1;
  }
}

PangoAlignment pangoAlignment(NSTextAlignment alignment) {
  switch (alignment) {
    case NSTextAlignment::right:
      return PANGO_ALIGN_RIGHT;
    case NSTextAlignment::center:
      return PANGO_ALIGN_CENTER;
    default:
      return PANGO_ALIGN_LEFT;
  }
}

// The attributes of a run over its shown range (`index` is the run's
// first UTF-16 index).
void insertRunAttributes(AttributeRuns& list, const NSAttributes& attributes, const TextLayoutOptions& options,
                         std::size_t index, std::size_t start, std::size_t end) {
  for (const auto& [key, value] : attributes) {
    if (key == NSFontAttributeName) {
      if (auto font = value.object<NSFont>()) list.addFont(*font, start, end);
    } else if (key == NSForegroundColorAttributeName) {
      insertColor(list, value, true, start, end);
    } else if (key == NSBackgroundColorAttributeName) {
      insertColor(list, value, false, start, end);
    } else if (key == NSUnderlineStyleAttributeName) {
      if (auto style = number(value); style && *style != NSUnderlineStyleNone) {
        PangoUnderline underline = (*style & 0xFF) == NSUnderlineStyleDouble ? PANGO_UNDERLINE_DOUBLE : PANGO_UNDERLINE_SINGLE;
        list.add(pango_attr_underline_new(underline), start, end);
      }
    } else if (key == NSUnderlineColorAttributeName) {
      if (auto color = value.object<NSColor>()) {
        NSColorComponents c = color->components();
        list.add(pango_attr_underline_color_new(channel(c.red), channel(c.green), channel(c.blue)), start, end);
      }
    } else if (key == NSStrikethroughStyleAttributeName) {
      if (auto style = number(value); style && *style != NSUnderlineStyleNone) {
        list.add(pango_attr_strikethrough_new(TRUE), start, end);
      }
    } else if (key == NSKernAttributeName) {
      if (auto kern = value.numberAsDouble()) {
        list.add(pango_attr_letter_spacing_new(pangoUnits(*kern)), start, end);
      }
    } else if (key == NSBaselineOffsetAttributeName) {
      if (auto rise = value.numberAsDouble()) {
        list.add(pango_attr_rise_new(pangoUnits(*rise)), start, end);
      }
    } else if (key == NSAttachmentAttributeName) {
      insertAttachment(list, value, options, index, start, end);
    }
    // Links and paragraph styles have no attribute of Pango's: links are
    // drawn as their colour and underline say, paragraphs are the layout's
    // and the shown text's.
  }
}

}  // namespace

int pangoUnits(CGFloat points) {
  double units = points * PANGO_SCALE;
  if (std::isnan(units)) return 0;
  return static_cast<int>(std::lround(std::clamp(units, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))));
}

PangoEllipsizeMode pangoEllipsizeMode(NSLineBreakMode mode) {
  switch (mode) {
    case NSLineBreakMode::byTruncatingHead:
      return PANGO_ELLIPSIZE_START;
    case NSLineBreakMode::byTruncatingMiddle:
      return PANGO_ELLIPSIZE_MIDDLE;
    case NSLineBreakMode::byTruncatingTail:
      return PANGO_ELLIPSIZE_END;
    default:
      return PANGO_ELLIPSIZE_NONE;
  }
}

namespace {
// Pango keeps the fonts it loads per font options and resolution. Text
// measured here with GTK's (once GTK runs on a display) is measured in the
// fonts the labels GTK measures and draws use: each font is loaded once,
// not once for each kind of context, and the sizes agree with GTK's.
void takeDisplayFontSettings(PangoContext* context) {
  if (!gtk_is_initialized() || !gdk_display_get_default()) return;
  GtkWidget* probe = g_object_ref_sink(gtk_label_new(nullptr));
  PangoContext* shown = gtk_widget_get_pango_context(probe);
  if (const cairo_font_options_t* options = pango_cairo_context_get_font_options(shown)) {
    pango_cairo_context_set_font_options(context, options);
  }
  pango_cairo_context_set_resolution(context, pango_cairo_context_get_resolution(shown));
  g_object_unref(probe);
}

// The desktop's text size and font rendering can change while the program
// runs; GTK then lays its widgets' text out anew, and the text measured here
// follows. (The views measure anew an idle later, after this.)
void followDisplayFontSettings(PangoContext* context) {
  if (!gtk_is_initialized() || !gdk_display_get_default()) return;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  for (const char* signal : {"notify::gtk-xft-dpi", "notify::gtk-xft-antialias", "notify::gtk-xft-hinting",
                             "notify::gtk-xft-hintstyle", "notify::gtk-xft-rgba"}) {
    g_signal_connect(settings, signal, G_CALLBACK(+[](GtkSettings*, GParamSpec*, gpointer data) {
                       takeDisplayFontSettings(static_cast<PangoContext*>(data));
                     }),
                     context);
  }
}
}  // namespace

PangoContext* sharedMeasuringContext() {
  static PangoContext* context = [] {
    PangoContext* made = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_shape_renderer(made, renderShape, nullptr, nullptr);
    takeDisplayFontSettings(made);
    followDisplayFontSettings(made);
    return made;
  }();
  return context;
}

std::size_t byteOffsetOfIndex(const foundation::NSString& text, std::size_t index) {
  if (index >= text.length()) return text.string().size();
  if (auto offset = text.utf8Offset(index)) return *offset;
  return byteOffsetOfIndex(text, index + 1);
}

NSRect attachmentCellFrame(const NSTextAttachment& attachment, const TextLayoutOptions& options, std::size_t index) {
  auto* cell = attachment.drawingCell();
  if (!cell) return attachment.bounds();
  // The line fragment spans the container, padding included.
  CGFloat lineWidth = options.width > 0 ? options.width : 0;
  if (options.container && options.container->size().width > 0) lineWidth = options.container->size().width;
  NSRect line{NSPoint{0, 0}, NSSize{lineWidth, 0}};
  NSRect frame = cell->cellFrameForTextContainer(options.container, line, NSPoint{0, 0}, index);
  frame.origin.y = -cell->cellBaselineOffset().y;
  return frame;
}

PangoText::PangoText(const NSAttributedString& text, bool singleLine) : model_(&text.string()) {
  if (singleLine) return;
  // The runs of paragraph styles that ask for room, as byte ranges; most
  // texts have none and end here.
  struct StyleRun {
    std::size_t start, end;
    ParagraphRoom room;
  };
  std::vector<StyleRun> runs;
  const foundation::NSString& units = text.nsString();
  text.enumerateAttribute(NSParagraphStyleAttributeName, NSRange{0, text.length()},
                          NSAttributedStringEnumerationLongestEffectiveRangeNotRequired,
                          [&](const foundation::AnyValue& value, NSRange range, bool&) {
                            if (value.isNil()) return;
                            ParagraphRoom room = roomOf(value);
                            if (room.spacing == 0 && room.indent == 0) return;
                            runs.push_back(StyleRun{appkit::byteOffsetOfIndex(units, range.location),
                                                    appkit::byteOffsetOfIndex(units, range.upperBound()), room});
                          });
  if (runs.empty()) return;
  const std::string& model = *model_;
  std::size_t run = 0;
  for (std::size_t start = 0; start < model.size();) {
    std::size_t lineFeed = model.find('\n', start);
    std::size_t end = lineFeed == std::string::npos ? model.size() : lineFeed + 1;
    while (run < runs.size() && runs[run].end <= start) ++run;
    if (run < runs.size() && runs[run].start <= start) {
      const ParagraphRoom& room = runs[run].room;
      // An empty paragraph has nothing to indent.
      if (room.indent > 0 && start != lineFeed) {
        inserts_.push_back(Insert{start, 0, kIndentCharacter.size(), 0, room.indent});
      }
      if (room.spacing > 0 && end < model.size() && lineFeed != std::string::npos) {
        inserts_.push_back(Insert{end, 0, 1, room.spacing, 0});
      }
    }
    start = end;
  }
  if (inserts_.empty()) return;
  // An indent and the line above its paragraph share their model offset:
  // the line comes first.
  std::stable_sort(inserts_.begin(), inserts_.end(),
                   [](const Insert& a, const Insert& b) { return a.modelByte < b.modelByte; });
  std::size_t inserted = 0, copied = 0;
  for (const Insert& at : inserts_) inserted += at.length;
  shown_.reserve(model.size() + inserted);
  inserted = 0;
  for (Insert& at : inserts_) {
    shown_.append(model, copied, at.modelByte - copied);
    copied = at.modelByte;
    at.shownByte = at.modelByte + inserted;
    if (at.lineHeight > 0) {
      shown_.push_back('\n');
    } else {
      shown_.append(kIndentCharacter);
    }
    inserted += at.length;
  }
  shown_.append(model, copied, std::string::npos);
}

std::size_t PangoText::shownOffset(std::size_t modelByte, bool beforeInserted) const {
  if (inserts_.empty()) return modelByte;
  auto byModel = [](const Insert& a, std::size_t b) { return a.modelByte < b; };
  auto after = beforeInserted ? std::lower_bound(inserts_.begin(), inserts_.end(), modelByte, byModel)
                              : std::upper_bound(inserts_.begin(), inserts_.end(), modelByte,
                                                 [](std::size_t b, const Insert& a) { return b < a.modelByte; });
  if (after == inserts_.begin()) return modelByte;
  const Insert& last = *std::prev(after);
  return modelByte + (last.shownByte + last.length - last.modelByte);
}

std::size_t PangoText::modelOffset(std::size_t shownByte, bool endOfRange) const {
  if (inserts_.empty()) return shownByte;
  auto after = std::upper_bound(inserts_.begin(), inserts_.end(), shownByte,
                                [](std::size_t b, const Insert& a) { return b < a.shownByte; });
  if (after == inserts_.begin()) return shownByte;
  const Insert& last = *std::prev(after);
  if (shownByte < last.shownByte + last.length) return last.lineHeight > 0 && !endOfRange ? last.modelByte - 1 : last.modelByte;
  return shownByte - (last.shownByte + last.length - last.modelByte);
}

std::size_t PangoText::byteOffsetOfIndex(const foundation::NSString& text, std::size_t index) const {
  return shownOffset(appkit::byteOffsetOfIndex(text, index));
}

std::size_t PangoText::indexOfByteOffset(const foundation::NSString& text, std::size_t shownByte) const {
  return text.utf16Offset(modelOffset(shownByte));
}

void PangoText::appendAttributes(std::vector<PangoAttribute*>& attributes) const {
  for (const Insert& at : inserts_) {
    PangoAttribute* attribute = nullptr;
    if (at.lineHeight > 0) {
      attribute = pango_attr_line_height_new_absolute(at.lineHeight);
    } else {
      // Room in the line and nothing drawn.
      PangoRectangle ink{0, 0, 0, 0}, logical{0, 0, at.indent, 0};
      attribute = newShape(ink, logical, nullptr);
    }
    attribute->start_index = static_cast<guint>(at.shownByte);
    attribute->end_index = static_cast<guint>(at.shownByte + at.length);
    attributes.push_back(attribute);
  }
}

PangoAttrList* newPangoAttrList(const NSAttributedString& text, const TextLayoutOptions& options) {
  return newPangoAttrList(text, PangoText(text, options.singleLine || options.asItStands), options);
}

namespace {

// `underlyingFont`: the layout's own font, which runs in it need not repeat.
// `largestFontSize`, when given, takes the largest size of the runs' fonts.
PangoAttrList* newPangoAttrList(const NSAttributedString& text, const PangoText& shown, const TextLayoutOptions& options,
                                const PangoFontDescription* underlyingFont, CGFloat* largestFontSize = nullptr) {
  PangoAttrList* list = pango_attr_list_new();
  const foundation::NSString& units = text.nsString();
  PangoFontDescription* base = options.baseFont ? options.baseFont->newPangoDescription() : nullptr;
  {
    AttributeRuns runs(base ? base : underlyingFont);
    // First: a run's own font starting at 0 comes after it and wins.
    if (base) runs.add(pango_attr_font_desc_new(base), 0, PANGO_ATTR_INDEX_TO_TEXT_END);
    // A run keeps off what is inserted in and around it.
    text.enumerateAttributesInRange(NSRange{0, text.length()}, 0, [&](const NSAttributes& attributes, NSRange range, bool&) {
      shown.forEachShownRange(byteOffsetOfIndex(units, range.location), byteOffsetOfIndex(units, range.upperBound()),
                              [&](std::size_t start, std::size_t end) {
                                if (start < end) insertRunAttributes(runs, attributes, options, range.location, start, end);
                              });
    });
    boundItems(runs, shown.text());
    std::vector<PangoAttribute*> inserted;
    shown.appendAttributes(inserted);
    for (PangoAttribute* attribute : inserted) runs.add(attribute, attribute->start_index, attribute->end_index);
    runs.moveInto(list);
    if (largestFontSize) *largestFontSize = runs.largestFontSize();
  }
  if (base) pango_font_description_free(base);
  return list;
}

// Whether two lists hold equal attributes in the same order (as lists
// built the same way do). Pango's own comparison looks through the whole
// other list for every attribute.
bool sameAttributes(PangoAttrList* a, PangoAttrList* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  std::vector<PangoAttribute*> left = listedAttributes(a), right = listedAttributes(b);
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const PangoAttribute* p = left[i];
    const PangoAttribute* q = right[i];
    if (p->start_index != q->start_index || p->end_index != q->end_index || !pango_attribute_equal(p, q)) return false;
  }
  return true;
}

}  // namespace

PangoAttrList* newPangoAttrList(const NSAttributedString& text, const PangoText& shown, const TextLayoutOptions& options) {
  return newPangoAttrList(text, shown, options, nullptr);
}

namespace {

constexpr int kWidestLayoutUnits = static_cast<int>(kWidestTextLayout) * PANGO_SCALE;

std::size_t longestParagraphBytes(std::string_view text) {
  std::size_t longest = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  return longest;
}

// Whether a paragraph of a layout's text may be wider than the widest
// layout: its bytes at two ems each (wider than any common glyph per byte
// of its character) in the largest size of its fonts. Almost every text is
// far too short, and is laid out without a width as it stands.
// configureTextLayout notes it on the layout, from the text's own fonts.
GQuark mayOutgrowWidestQuark() {
  static const GQuark quark = g_quark_from_static_string("wendaro-may-outgrow-widest-layout");
  return quark;
}

void noteWhetherLayoutMayOutgrowWidest(PangoLayout* layout, bool may) {
  g_object_set_qdata(G_OBJECT(layout), mayOutgrowWidestQuark(), GINT_TO_POINTER(may ? 2 : 1));
}

bool mayOutgrowWidestLayout(PangoLayout* layout) {
  if (const int noted = GPOINTER_TO_INT(g_object_get_qdata(G_OBJECT(layout), mayOutgrowWidestQuark()))) return noted == 2;
  // A layout the kit did not configure: its own fonts' sizes (in Pango
  // units of points; absolute ones in device units, alike at the
  // resolutions text is measured at).
  const std::size_t longest = longestParagraphBytes(pango_layout_get_text(layout));
  if (longest == 0) return false;
  double largest = 0;
  auto take = [&](const PangoFontDescription* description) {
    if (description && (pango_font_description_get_set_fields(description) & PANGO_FONT_MASK_SIZE)) {
      largest = std::max(largest, static_cast<double>(pango_font_description_get_size(description)));
    }
  };
  take(pango_layout_get_font_description(layout));
  take(pango_context_get_font_description(pango_layout_get_context(layout)));
  for (const PangoAttribute* attribute : listedAttributes(pango_layout_get_attributes(layout))) {
    if (attribute->klass->type == PANGO_ATTR_FONT_DESC) {
      take(reinterpret_cast<const PangoAttrFontDesc*>(attribute)->desc);
    } else if (attribute->klass->type == PANGO_ATTR_SIZE || attribute->klass->type == PANGO_ATTR_ABSOLUTE_SIZE) {
      largest = std::max(largest, static_cast<double>(reinterpret_cast<const PangoAttrSize*>(attribute)->size));
    }
  }
  return static_cast<double>(longest) * 2 * largest > static_cast<double>(kWidestLayoutUnits);
}

// Whether the text has a character written right to left (a paragraph of
// it may run right to left), read without laying it out.
bool hasRightToLeftCharacter(std::string_view text) {
  for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at)) {
    // Every such character lies past U+0590.
    if (static_cast<unsigned char>(*at) >= 0xD6 && FRIBIDI_IS_RTL(fribidi_get_bidi_type(g_utf8_get_char(at)))) return true;
  }
  return false;
}

}  // namespace

PangoText configureTextLayout(PangoLayout* layout, const NSAttributedString& text, const NSFont& baseFont,
                              const TextLayoutOptions& options) {
  PangoFontDescription* description = baseFont.newPangoDescription();
  pango_layout_set_font_description(layout, description);
  // What the layout already holds is not set again: a reused layout keeps
  // its lines when measured and drawn with the same text.
  PangoText shown(text, options.singleLine);
  const std::string& units = shown.text();
  if (std::string_view(pango_layout_get_text(layout)) != units) {
    pango_layout_set_text(layout, units.c_str(), static_cast<int>(units.size()));
  }
  CGFloat largest = 0;
  PangoAttrList* attributes = newPangoAttrList(text, shown, options, description, &largest);
  PangoAttrList* held = pango_layout_get_attributes(layout);
  if (!held || !sameAttributes(held, attributes)) pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  pango_font_description_free(description);
  noteWhetherLayoutMayOutgrowWidest(layout, longestParagraphBytes(units) * 2 * std::max(largest, baseFont.pointSize()) >
                                                kWidestTextLayout);

  NSTextAlignment alignment = options.alignment;
  if (alignment == NSTextAlignment::natural && text.length() > 0) {
    if (auto style = text.attributeAtIndex(NSParagraphStyleAttributeName, 0).object<NSParagraphStyle>()) {
      alignment = style->alignment;
    }
  }
  pango_layout_set_alignment(layout, pangoAlignment(alignment));
  pango_layout_set_justify(layout, alignment == NSTextAlignment::justified);
  pango_layout_set_single_paragraph_mode(layout, options.singleLine);

  applyTextLayoutWidth(layout, options);
  return shown;
}

void applyTextLayoutWidth(PangoLayout* layout, const TextLayoutOptions& options) {
  bool limited = options.width > 0;
  PangoEllipsizeMode ellipsize = pangoEllipsizeMode(options.lineBreakMode);
  // A wrapping layout truncates only the last line it shows, and not by
  // Pango: it wraps every line (see TruncatedLine).
  pango_layout_set_ellipsize(layout, limited && !options.wraps ? ellipsize : PANGO_ELLIPSIZE_NONE);
  pango_layout_set_height(layout, -1);
  pango_layout_set_wrap(layout, options.lineBreakMode == NSLineBreakMode::byCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  if (limited && (options.wraps || ellipsize != PANGO_ELLIPSIZE_NONE)) {
    pango_layout_set_width(layout, std::min(pangoUnits(options.width), kWidestLayoutUnits));
  } else if (!mayOutgrowWidestLayout(layout)) {
    // No width, or clipped, not wrapped: one line per paragraph, however
    // wide.
    pango_layout_set_width(layout, -1);
  } else {
    // Up to the widest layout.
    pango_layout_set_width(layout, kWidestLayoutUnits);
    // Pango aligns the lines of a layout without a width within the widest
    // of them (a centred or right-to-left text): so they are aligned here.
    // Each line fits there, so the lines stay as they are.
    if (pango_layout_get_alignment(layout) == PANGO_ALIGN_LEFT && !hasRightToLeftCharacter(pango_layout_get_text(layout))) return;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    if (logical.width > 0 && logical.width < kWidestLayoutUnits) pango_layout_set_width(layout, logical.width + PANGO_SCALE);
  }
}

TruncatedLine::TruncatedLine(PangoLayout* layout, std::size_t lines) {
  if (lines == 0 || lines > static_cast<std::size_t>(INT_MAX) ||
      static_cast<std::size_t>(pango_layout_get_line_count(layout)) <= lines) {
    return;
  }
  // The line past the limit goes on with the paragraph the shown lines
  // started: the first one, truncated at its last line shown. A paragraph
  // starting further down reaches its own limit out of sight.
  GSList* line = pango_layout_get_lines_readonly(layout);
  const PangoLayoutLine* last = nullptr;
  for (std::size_t index = 0; index < lines; ++index, line = line->next) {
    last = static_cast<const PangoLayoutLine*>(line->data);
    if (index > 0 && last->is_paragraph_start) return;
  }
  const auto* next = static_cast<const PangoLayoutLine*>(line->data);
  if (next->is_paragraph_start) return;
  // What Pango truncates is the rest of the paragraph as one line; what it
  // keeps of it is less than the layout's width, which the next line's end
  // lies past: the two lines give what the whole rest gives.
  const std::size_t start = static_cast<std::size_t>(last->start_index);
  const std::size_t end = static_cast<std::size_t>(next->start_index + next->length);
  const std::string_view text(pango_layout_get_text(layout));
  std::string shown(text.substr(start, end - start));
  // The line keeps its paragraph's direction, which Pango would otherwise
  // find again from the line's own first letters.
  std::size_t shift = 0;
  if (pango_layout_get_auto_dir(layout)) {
    shown.insert(0, last->resolved_dir == PANGO_DIRECTION_RTL ? "\u200F" : "\u200E");
    shift = 3;
  }
  layout_ = pango_layout_copy(layout);
  pango_layout_set_text(layout_, shown.c_str(), static_cast<int>(shown.size()));
  PangoAttrList* attributes = pango_attr_list_new();
  for (const PangoAttribute* attribute : listedAttributes(pango_layout_get_attributes(layout))) {
    if (attribute->end_index <= start || attribute->start_index >= end) continue;
    PangoAttribute* copy = pango_attribute_copy(attribute);
    // The mark takes the line's first attributes: in another font it would
    // make the line higher.
    copy->start_index = attribute->start_index <= start ? 0 : static_cast<guint>(attribute->start_index - start + shift);
    copy->end_index = static_cast<guint>(std::min<std::size_t>(attribute->end_index, end) - start + shift);
    pango_attr_list_insert(attributes, copy);
  }
  pango_layout_set_attributes(layout_, attributes);
  pango_attr_list_unref(attributes);
  // A first line's indent belongs to the paragraph's first line.
  pango_layout_set_indent(layout_, 0);
  pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
  pango_layout_set_height(layout_, -1);
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  for (std::size_t index = 0; index + 1 < lines; ++index) pango_layout_iter_next_line(iter);
  pango_layout_iter_get_line_yrange(iter, &top_, nullptr);
  pango_layout_iter_free(iter);
}

TruncatedLine::~TruncatedLine() {
  if (layout_) g_object_unref(layout_);
}

namespace {

// Where a layout made of the start of a text begins: its first bytes, then
// four times as many while more are needed.
constexpr std::size_t kFirstTextStart = 4096;

// A layout like `layout` (its settings, not its text) at `width`, made
// property by property: pango_layout_copy would copy every attribute of
// the text, and Pango takes time for each attribute of a layout's list,
// also past its text.
PangoLayout* newLayoutLike(PangoLayout* layout, int width) {
  PangoLayout* copy = pango_layout_new(pango_layout_get_context(layout));
  pango_layout_set_font_description(copy, pango_layout_get_font_description(layout));
  pango_layout_set_wrap(copy, pango_layout_get_wrap(layout));
  pango_layout_set_indent(copy, pango_layout_get_indent(layout));
  pango_layout_set_spacing(copy, pango_layout_get_spacing(layout));
  pango_layout_set_line_spacing(copy, pango_layout_get_line_spacing(layout));
  pango_layout_set_justify(copy, pango_layout_get_justify(layout));
  pango_layout_set_justify_last_line(copy, pango_layout_get_justify_last_line(layout));
  pango_layout_set_alignment(copy, pango_layout_get_alignment(layout));
  pango_layout_set_auto_dir(copy, pango_layout_get_auto_dir(layout));
  pango_layout_set_single_paragraph_mode(copy, pango_layout_get_single_paragraph_mode(layout));
  pango_layout_set_ellipsize(copy, pango_layout_get_ellipsize(layout));
  pango_layout_set_height(copy, pango_layout_get_height(layout));
  if (PangoTabArray* tabs = pango_layout_get_tabs(layout)) {
    pango_layout_set_tabs(copy, tabs);
    pango_tab_array_free(tabs);
  }
  pango_layout_set_width(copy, width);
  return copy;
}

// The byte offset, at most `bytes`, where the character that holds byte
// `bytes` starts.
std::size_t characterStart(const char* text, std::size_t bytes) {
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return bytes;
}

// A copy of the layout at `width` with the text's first `bytes` bytes
// (fewer when that would cut a character) and the attributes that start
// within them.
PangoLayout* newLayoutOfTextStart(PangoLayout* layout, const char* text, std::size_t bytes, int width) {
  bytes = characterStart(text, bytes);
  PangoLayout* copy = newLayoutLike(layout, width);
  pango_layout_set_text(copy, text, static_cast<int>(bytes));
  if (PangoAttrList* attributes = pango_layout_get_attributes(layout)) {
    PangoAttrList* start = pango_attr_list_new();
    for (const PangoAttribute* attribute : listedAttributes(attributes)) {
      if (attribute->start_index < bytes) pango_attr_list_insert(start, pango_attribute_copy(attribute));
    }
    pango_layout_set_attributes(copy, start);
    pango_attr_list_unref(start);
  }
  return copy;
}

PangoLayout* newLayoutOfWholeText(PangoLayout* layout, int width) {
  PangoLayout* copy = pango_layout_copy(layout);
  pango_layout_set_width(copy, width);
  return copy;
}

}  // namespace

PangoLayout* newLayoutOfFirstLines(PangoLayout* layout, std::size_t lines, int width) {
  const char* text = pango_layout_get_text(layout);
  const std::size_t length = std::strlen(text);
  const std::size_t asked = std::min<std::size_t>(lines, INT_MAX);
  // At the widths text is shown at a line holds up to some 64 bytes; a
  // narrower one fewer, down to a word or a character each with no width
  // (the narrowest layout), where a start of thousands of bytes would be
  // thousands of lines.
  const std::size_t perLine = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(width, 0) / PANGO_SCALE) / 4, 4, 64);
  for (std::size_t bytes = std::max(kFirstTextStart * perLine / 64, (asked + 2) * perLine);; bytes *= 4) {
    if (bytes >= length) return newLayoutOfWholeText(layout, width);
    PangoLayout* copy = newLayoutOfTextStart(layout, text, bytes, width);
    if (static_cast<std::size_t>(pango_layout_get_line_count(copy)) >= asked + 2) return copy;
    g_object_unref(copy);
  }
}

int unwrappedLayoutWidth(PangoLayout* layout, int atLeast) {
  const char* text = pango_layout_get_text(layout);
  const std::size_t length = std::strlen(text);
  atLeast = std::min(atLeast, kWidestLayoutUnits);
  const int unlimited = mayOutgrowWidestLayout(layout) ? kWidestLayoutUnits : -1;
  for (std::size_t bytes = kFirstTextStart;; bytes *= 4) {
    const bool whole = bytes >= length;
    PangoLayout* copy = whole ? newLayoutOfWholeText(layout, unlimited) : newLayoutOfTextStart(layout, text, bytes, unlimited);
    int width = 0;
    pango_layout_get_size(copy, &width, nullptr);
    g_object_unref(copy);
    if (whole || width >= atLeast) return std::min(width, kWidestLayoutUnits);
  }
}

namespace {

// The attributes of a layout over pieces of its text, front to back: those
// a piece holds, cut to it, with offsets into it. An attribute is looked at
// when it starts and while it lasts, not for every piece.
class PieceAttributes {
 public:
  explicit PieceAttributes(PangoLayout* layout) : all_(listedAttributes(pango_layout_get_attributes(layout))) {}

  // For the piece [start, end) of the text; pieces come front to back.
  PangoAttrList* newList(std::size_t start, std::size_t end) {
    for (; next_ < all_.size() && all_[next_]->start_index < end; ++next_) open_.push_back(all_[next_]);
    std::erase_if(open_, [&](const PangoAttribute* attribute) { return attribute->end_index <= start; });
    PangoAttrList* list = pango_attr_list_new();
    for (const PangoAttribute* attribute : open_) {
      if (attribute->start_index >= end) continue;
      PangoAttribute* copy = pango_attribute_copy(attribute);
      copy->start_index = static_cast<guint>(std::max<std::size_t>(attribute->start_index, start) - start);
      copy->end_index = static_cast<guint>(std::min<std::size_t>(attribute->end_index, end) - start);
      pango_attr_list_insert(list, copy);
    }
    return list;
  }

 private:
  std::vector<PangoAttribute*> all_;  // by their starts, as a list holds them
  std::size_t next_ = 0;
  std::vector<PangoAttribute*> open_;  // started, in the list's order
};

}  // namespace

TextExtent64 measureLayoutInPieces(PangoLayout* layout, std::size_t pieceBytes) {
  const char* text = pango_layout_get_text(layout);
  const std::size_t length = std::strlen(text);
  const int width = pango_layout_get_width(layout);
  PieceAttributes attributes(layout);
  TextExtent64 extent;
  std::int64_t left = 0, right = 0;
  bool any = false;
  for (std::size_t start = 0, bytes = pieceBytes;;) {
    const bool whole = start + bytes >= length;
    const std::size_t end = whole ? length : characterStart(text, start + bytes);
    PangoLayout* piece = newLayoutLike(layout, width);
    // A piece that starts inside a paragraph starts no paragraph of it.
    if (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') pango_layout_set_indent(piece, 0);
    pango_layout_set_text(piece, text + start, static_cast<int>(end - start));
    PangoAttrList* list = attributes.newList(start, end);
    pango_layout_set_attributes(piece, list);
    pango_attr_list_unref(list);
    const int lines = pango_layout_get_line_count(piece);
    if (!whole && lines < 3) {
      g_object_unref(piece);
      bytes *= 4;
      continue;
    }
    // Pango breaks lines from the start: all but the last two lines of a
    // piece are the lines the whole text has there. The next piece starts
    // with the first line left.
    const int kept = whole ? lines : lines - 2;
    PangoRectangle logical;
    pango_layout_get_extents(piece, nullptr, &logical);
    PangoLayoutIter* iter = pango_layout_get_iter(piece);
    std::size_t next = 0;
    int bottom = logical.y + logical.height;
    for (int line = 0;; ++line) {
      if (line == kept) {
        int top = 0;
        pango_layout_iter_get_line_yrange(iter, &top, nullptr);
        bottom = top;
        next = static_cast<std::size_t>(pango_layout_iter_get_line_readonly(iter)->start_index);
        break;
      }
      PangoRectangle rect;
      pango_layout_iter_get_line_extents(iter, nullptr, &rect);
      left = any ? std::min<std::int64_t>(left, rect.x) : rect.x;
      right = any ? std::max<std::int64_t>(right, std::int64_t{rect.x} + rect.width) : std::int64_t{rect.x} + rect.width;
      any = true;
      if (!pango_layout_iter_next_line(iter)) break;
    }
    pango_layout_iter_free(iter);
    g_object_unref(piece);
    extent.height += bottom - logical.y;
    if (whole) break;
    // The next piece as long as this one (lines that took a longer piece
    // go on).
    start += next;
  }
  extent.width = any ? right - left : 0;
  return extent;
}

NSSize textLayoutSize(PangoLayout* layout, std::size_t maximumNumberOfLines) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  int height = logical.height;
  if (maximumNumberOfLines > 0) height = std::min(height, pangoHeightOfFirstLines(layout, maximumNumberOfLines));
  return NSSize{std::ceil(logical.width / double(PANGO_SCALE)), std::ceil(height / double(PANGO_SCALE))};
}

int pangoHeightOfFirstLines(PangoLayout* layout, std::size_t lines) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  if (lines == 0 || static_cast<std::size_t>(pango_layout_get_line_count(layout)) <= lines) return logical.height;
  // From the layout's top, whatever room it has above its first line.
  TruncatedLine truncated(layout, lines);
  if (truncated.layout()) {
    PangoRectangle line;
    pango_layout_get_extents(truncated.layout(), nullptr, &line);
    return truncated.top() + line.height - logical.y;
  }
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  int bottom = 0;
  for (std::size_t line = 0; line < lines; ++line) {
    int top = 0;
    pango_layout_iter_get_line_yrange(iter, &top, &bottom);
    if (!pango_layout_iter_next_line(iter)) break;
  }
  pango_layout_iter_free(iter);
  return bottom - logical.y;
}

void drawTextLayout(cairo_t* cr, PangoLayout* layout, double x, double y, std::size_t maximumNumberOfLines) {
  PangoContext* context = pango_layout_get_context(layout);
  if (!pango_cairo_context_get_shape_renderer(context, nullptr)) {
    pango_cairo_context_set_shape_renderer(context, renderShape, nullptr, nullptr);
  }
  TruncatedLine truncated(layout, maximumNumberOfLines);
  cairo_save(cr);
  if (truncated.layout()) {
    // The lines above the truncated one, then it in their place.
    double left = 0, top = 0, right = 0, bottom = 0;
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    cairo_rectangle(cr, left, top, right - left, y + truncated.top() / double(PANGO_SCALE) - top);
    cairo_clip(cr);
  }
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  if (truncated.layout()) {
    cairo_save(cr);
    cairo_move_to(cr, x, y + truncated.top() / double(PANGO_SCALE));
    pango_cairo_show_layout(cr, truncated.layout());
    cairo_restore(cr);
  }
}

std::vector<PangoAttribute*> listedAttributes(PangoAttrList* list) {
  std::vector<PangoAttribute*> attributes;
  if (!list) return attributes;
  // Filtering out nothing walks the list in place, without copies.
  pango_attr_list_filter(
      list,
      +[](PangoAttribute* attribute, gpointer data) {
        static_cast<std::vector<PangoAttribute*>*>(data)->push_back(attribute);
        return FALSE;
      },
      &attributes);
  return attributes;
}

std::string describePangoAttributes(PangoAttrList* attributes) {
  std::ostringstream out;
  GSList* list = pango_attr_list_get_attributes(attributes);
  for (GSList* item = list; item; item = item->next) {
    auto* attribute = static_cast<PangoAttribute*>(item->data);
    out << attribute->start_index << ' ' << attribute->end_index << ' ';
    switch (attribute->klass->type) {
      case PANGO_ATTR_FONT_DESC: {
        char* text = pango_font_description_to_string(reinterpret_cast<PangoAttrFontDesc*>(attribute)->desc);
        out << "font " << text;
        g_free(text);
        break;
      }
      case PANGO_ATTR_FOREGROUND:
      case PANGO_ATTR_BACKGROUND:
      case PANGO_ATTR_UNDERLINE_COLOR: {
        char* text = pango_color_to_string(&reinterpret_cast<PangoAttrColor*>(attribute)->color);
        out << (attribute->klass->type == PANGO_ATTR_FOREGROUND   ? "foreground "
                : attribute->klass->type == PANGO_ATTR_BACKGROUND ? "background "
                                                                  : "underline-color ")
            << text;
        g_free(text);
        break;
      }
      case PANGO_ATTR_UNDERLINE:
        out << "underline " << reinterpret_cast<PangoAttrInt*>(attribute)->value;
        break;
      case PANGO_ATTR_SHAPE: {
        const PangoRectangle& r = reinterpret_cast<PangoAttrShape*>(attribute)->logical_rect;
        out << "shape " << r.width / PANGO_SCALE << 'x' << r.height / PANGO_SCALE;
        break;
      }
      default: {
        char* name = g_enum_to_string(PANGO_TYPE_ATTR_TYPE, attribute->klass->type);
        out << name;
        g_free(name);
        if (auto* i = reinterpret_cast<PangoAttrInt*>(attribute); attribute->klass->type == PANGO_ATTR_FOREGROUND_ALPHA ||
                                                                   attribute->klass->type == PANGO_ATTR_LETTER_SPACING ||
                                                                   attribute->klass->type == PANGO_ATTR_RISE ||
                                                                   attribute->klass->type == PANGO_ATTR_ABSOLUTE_LINE_HEIGHT ||
                                                                   attribute->klass->type == PANGO_ATTR_STRIKETHROUGH) {
          out << ' ' << i->value;
        }
        break;
      }
    }
    out << '\n';
  }
  g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  return out.str();
}

}  // namespace appkit
