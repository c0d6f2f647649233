#include "Platform/AppKit/Peers/LabelWidget.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/AppKit/Text/TextLayout.h"

namespace {

using AttrListPtr = std::unique_ptr<PangoAttrList, decltype(&pango_attr_list_unref)>;

// Attributes that only colour the text: they never move a glyph.
bool onlyColours(const PangoAttribute* attribute) {
  switch (attribute->klass->type) {
    case PANGO_ATTR_FOREGROUND:
    case PANGO_ATTR_BACKGROUND:
    case PANGO_ATTR_UNDERLINE_COLOR:
    case PANGO_ATTR_STRIKETHROUGH_COLOR:
    case PANGO_ATTR_OVERLINE_COLOR:
    case PANGO_ATTR_FOREGROUND_ALPHA:
    case PANGO_ATTR_BACKGROUND_ALPHA:
      return true;
    default:
      return false;
  }
}

// The attributes that lay text out, in the list's order (still the list's).
std::vector<PangoAttribute*> layingOut(PangoAttrList* list) {
  std::vector<PangoAttribute*> kept = appkit::listedAttributes(list);
  std::erase_if(kept, [](const PangoAttribute* attribute) { return onlyColours(attribute); });
  return kept;
}

// Whether two lists lay text out alike. Lists built the same way hold their
// attributes in the same order; lists that merely hold them in another
// order count as different, which costs a measurement, never a wrong size.
bool layOutAlike(PangoAttrList* a, PangoAttrList* b) {
  if (a == b) return true;
  std::vector<PangoAttribute*> l = layingOut(a), r = layingOut(b);
  if (l.size() != r.size()) return false;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (l[i]->start_index != r[i]->start_index || l[i]->end_index != r[i]->end_index || !pango_attribute_equal(l[i], r[i])) {
      return false;
    }
  }
  return true;
}

std::string tabsText(PangoLayout* layout) {
  PangoTabArray* tabs = pango_layout_get_tabs(layout);
  if (!tabs) return {};
  char* text = pango_tab_array_to_string(tabs);
  std::string copy = text ? text : "";
  g_free(text);
  pango_tab_array_free(tabs);
  return copy;
}

// What a label's text is laid out from: GtkLabel's measuring answers the
// same for the same inputs, whichever widget asks.
struct LabelInputs {
  std::string text;
  AttrListPtr attributes{nullptr, pango_attr_list_unref};
  std::string font, language, tabs;
  PangoFontMap* fontMap = nullptr;
  PangoDirection direction = PANGO_DIRECTION_LTR;
  double resolution = 0;
  unsigned long fontOptions = 0;
  int settings[10]{};
  float xalign = 0;

  static LabelInputs of(GtkLabel* label, int lineLimit) {
    LabelInputs inputs;
    PangoLayout* layout = gtk_label_get_layout(label);
    inputs.text = pango_layout_get_text(layout);
    if (PangoAttrList* attributes = pango_layout_get_attributes(layout)) inputs.attributes.reset(pango_attr_list_copy(attributes));
    inputs.tabs = tabsText(layout);
    PangoContext* context = pango_layout_get_context(layout);
    const PangoFontDescription* font = pango_layout_get_font_description(layout);
    if (!font) font = pango_context_get_font_description(context);
    if (font) {
      char* text = pango_font_description_to_string(font);
      inputs.font = text;
      g_free(text);
    }
    if (PangoLanguage* language = pango_context_get_language(context)) inputs.language = pango_language_to_string(language);
    inputs.fontMap = pango_context_get_font_map(context);
    inputs.direction = pango_context_get_base_dir(context);
    inputs.resolution = pango_cairo_context_get_resolution(context);
    if (const cairo_font_options_t* options = pango_cairo_context_get_font_options(context)) {
      inputs.fontOptions = cairo_font_options_hash(options);
    }
    inputs.settings[0] = gtk_label_get_wrap(label);
    inputs.settings[1] = gtk_label_get_wrap_mode(label);
    inputs.settings[2] = gtk_label_get_natural_wrap_mode(label);
    inputs.settings[3] = gtk_label_get_ellipsize(label);
    inputs.settings[4] = lineLimit;
    inputs.settings[5] = gtk_label_get_single_line_mode(label);
    inputs.settings[6] = gtk_label_get_width_chars(label);
    inputs.settings[7] = gtk_label_get_max_width_chars(label);
    inputs.settings[8] = gtk_label_get_justify(label);
    inputs.settings[9] = pango_context_get_round_glyph_positions(context);
    inputs.xalign = gtk_label_get_xalign(label);
    return inputs;
  }

  // Of everything but the attributes, which equal texts mostly share.
  std::size_t hash() const {
    std::size_t h = std::hash<std::string>{}(text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(font));
    mix(reinterpret_cast<std::size_t>(fontMap));
    mix(fontOptions);
    mix(static_cast<std::size_t>(resolution * 64));
    for (int setting : settings) mix(static_cast<std::size_t>(setting));
    return h;
  }

  bool operator==(const LabelInputs& other) const {
    return text == other.text && font == other.font && language == other.language && tabs == other.tabs &&
           fontMap == other.fontMap && direction == other.direction && resolution == other.resolution &&
           fontOptions == other.fontOptions && std::equal(std::begin(settings), std::end(settings), std::begin(other.settings)) &&
           xalign == other.xalign && layOutAlike(attributes.get(), other.attributes.get());
  }
};

// GtkLabel's answers for one set of inputs.
struct Measured {
  struct Entry {
    GtkOrientation orientation;
    int forSize;
    int minimum, natural, minimumBaseline, naturalBaseline;
  };
  explicit Measured(LabelInputs i) : inputs(std::move(i)), hash(inputs.hash()) {}
  LabelInputs inputs;
  std::size_t hash;
  // A wrapping label is asked at a few widths (the smallest, its natural
  // one, the model's guess and the allocation's).
  static constexpr std::size_t kept = 8;
  std::vector<Entry> entries;
};

// The inputs measured lately, shared by the labels that show them: rows and
// items made again (a reloaded table, a new results page) show the texts
// their predecessors showed.
class MeasuredStore {
 public:
  std::shared_ptr<Measured> find(LabelInputs inputs) {
    auto made = std::make_shared<Measured>(std::move(inputs));
    auto it = byHash_.find(made->hash);
    if (it != byHash_.end() && it->second->inputs == made->inputs) return it->second;
    if (it != byHash_.end()) {
      it->second = made;
    } else {
      byHash_.emplace(made->hash, made);
      order_.push_back(made->hash);
    }
    while (order_.size() > limit) {
      byHash_.erase(order_.front());
      order_.pop_front();
    }
    return made;
  }

  void clear() {
    byHash_.clear();
    order_.clear();
  }

 private:
  static constexpr std::size_t limit = 2048;
  std::unordered_map<std::size_t, std::shared_ptr<Measured>> byHash_;
  std::deque<std::size_t> order_;
};

MeasuredStore& measuredStore() {
  static MeasuredStore* store = new MeasuredStore();
  return *store;
}

// A widget's view of the store.
struct LabelMeasurements {
  std::shared_ptr<Measured> measured;
  // Something changed that may or may not lay the text out differently.
  bool recheck = true;
  // The most lines it shows, 0 for no limit.
  int lineLimit = 0;
  // Where the cursor goes when the label is given the keyboard other than
  // by Tab (a character offset), or -1.
  int refocusOffset = -1;
  // Tab (GTK's focus movement) is giving it the keyboard.
  bool focusMoving = false;
  // Told when Tab or a grab may have moved the cursor.
  void (*cursorMoved)(GtkWidget*, gpointer) = nullptr;
  gpointer cursorMovedData = nullptr;
};

GtkWidgetClass* labelParentClass = nullptr;
// Where the measurements' pointer sits in the instance, past GtkLabel's
// own (whose size only its type knows).
gsize measurementsOffset = 0;

LabelMeasurements*& measurementsOf(gpointer instance) {
  return *reinterpret_cast<LabelMeasurements**>(static_cast<char*>(instance) + measurementsOffset);
}

void copyOut(const Measured::Entry& e, int* minimum, int* natural, int* minimumBaseline, int* naturalBaseline) {
  *minimum = e.minimum;
  *natural = e.natural;
  if (minimumBaseline) *minimumBaseline = e.minimumBaseline;
  if (naturalBaseline) *naturalBaseline = e.naturalBaseline;
}

// The most lines a wrapping label shows in all; 0 for no limit.
int lineLimit(GtkLabel* label) { return gtk_label_get_wrap(label) ? measurementsOf(label)->lineLimit : 0; }

// A limited label's height at a width, as GtkLabel measures a wrapping
// label (its layout's height and first baseline at that width), of its
// first lines only. The label's own layout when it is laid out that wide;
// else the start of its text that those lines take (GtkLabel would lay its
// whole text out anew).
Measured::Entry limitedHeightForWidth(GtkLabel* label, int limit, int width) {
  PangoLayout* own = gtk_label_get_layout(label);
  PangoLayout* layout = pango_layout_get_width(own) == appkit::pangoUnits(width)
                            ? PANGO_LAYOUT(g_object_ref(own))
                            : appkit::newLayoutOfFirstLines(own, static_cast<std::size_t>(limit), appkit::pangoUnits(width));
  const int height = (appkit::pangoHeightOfFirstLines(layout, static_cast<std::size_t>(limit)) + PANGO_SCALE - 1) / PANGO_SCALE;
  int fullHeight = 0;
  pango_layout_get_pixel_size(layout, nullptr, &fullHeight);
  const int baseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
  g_object_unref(layout);
  const int shown = std::min(height, fullHeight);
  return Measured::Entry{GTK_ORIENTATION_VERTICAL, width, shown, shown, baseline, baseline};
}

// Wider than any screen: a natural width past it is told as far as it.
constexpr int kWiderThanAnyScreen = 100000;

// A limited label's widths, as GtkLabel measures a wrapping label without
// a width in characters: the minimum with a line at every break (here
// over the lines it shows that narrow), the natural one with its
// paragraphs unwrapped (laid out until it is wider than any screen). Both
// from the start of the text; GtkLabel lays out the whole text twice.
Measured::Entry limitedWidth(GtkLabel* label, int limit) {
  PangoLayout* own = gtk_label_get_layout(label);
  PangoLayout* narrowest = appkit::newLayoutOfFirstLines(own, static_cast<std::size_t>(limit), 0);
  int minimum = 0;
  pango_layout_get_size(narrowest, &minimum, nullptr);
  g_object_unref(narrowest);
  const int natural = std::max(minimum, appkit::unwrappedLayoutWidth(own, appkit::pangoUnits(kWiderThanAnyScreen)));
  const int minimumPixels = PANGO_PIXELS_CEIL(minimum), naturalPixels = PANGO_PIXELS_CEIL(natural);
  return Measured::Entry{GTK_ORIENTATION_HORIZONTAL, -1, minimumPixels, naturalPixels, -1, -1};
}

// The height in pixels of a limited label's first lines as it is laid out.
int heightOfFirstLines(GtkLabel* label, int limit) {
  return (appkit::pangoHeightOfFirstLines(gtk_label_get_layout(label), static_cast<std::size_t>(limit)) + PANGO_SCALE - 1) /
         PANGO_SCALE;
}

void measuringLabelMeasure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
                           int* minimumBaseline, int* naturalBaseline) {
  LabelMeasurements& m = *measurementsOf(widget);
  if (m.recheck || !m.measured) {
    m.recheck = false;
    LabelInputs now = LabelInputs::of(GTK_LABEL(widget), m.lineLimit);
    if (!m.measured || !(m.measured->inputs == now)) m.measured = measuredStore().find(std::move(now));
  }
  Measured& measured = *m.measured;
  for (const auto& e : measured.entries) {
    if (e.orientation == orientation && e.forSize == forSize) {
      copyOut(e, minimum, natural, minimumBaseline, naturalBaseline);
      return;
    }
  }
  Measured::Entry e{orientation, forSize, 0, 0, -1, -1};
  GtkLabel* label = GTK_LABEL(widget);
  const int limit = lineLimit(label);
  if (limit > 0 && orientation == GTK_ORIENTATION_VERTICAL && forSize >= 0) {
    e = limitedHeightForWidth(label, limit, forSize);
  } else if (limit > 0 && orientation == GTK_ORIENTATION_HORIZONTAL && forSize < 0 && gtk_label_get_width_chars(label) < 0 &&
             gtk_label_get_max_width_chars(label) < 0) {
    e = limitedWidth(label, limit);
    e.forSize = forSize;
  } else {
    labelParentClass->measure(widget, orientation, forSize, &e.minimum, &e.natural, &e.minimumBaseline, &e.naturalBaseline);
  }
  copyOut(e, minimum, natural, minimumBaseline, naturalBaseline);
  if (measured.entries.size() == Measured::kept) measured.entries.erase(measured.entries.begin());
  measured.entries.push_back(e);
}

void recheckLater(GtkWidget* widget) { measurementsOf(widget)->recheck = true; }

// Whether a paragraph of the layout wraps into more lines than the limit.
bool cutsAParagraph(PangoLayout* layout, int limit) {
  int lines = 0;
  for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
    lines = static_cast<const PangoLayoutLine*>(line->data)->is_paragraph_start ? 1 : lines + 1;
    if (lines > limit) return true;
  }
  return false;
}

// Lines past a label's limit are not drawn, and the last one shown is
// truncated when its paragraph goes on.
void measuringLabelSnapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  GtkLabel* label = GTK_LABEL(widget);
  int limit = lineLimit(label);
  PangoLayout* layout = gtk_label_get_layout(label);
  if (limit <= 0 || pango_layout_get_line_count(layout) <= limit) {
    labelParentClass->snapshot(widget, snapshot);
    return;
  }
  int x = 0, y = 0;
  gtk_label_get_layout_offsets(label, &x, &y);
  const appkit::TruncatedLine truncated(layout, static_cast<std::size_t>(limit));
  const float shownHeight = truncated.layout() ? static_cast<float>(truncated.top()) / PANGO_SCALE
                                               : static_cast<float>(heightOfFirstLines(label, limit));
  // GtkLabel moves its layout by the extents of all its lines. Cut by
  // paragraphs, as GTK cuts them with a number of lines, a cut paragraph's
  // last line (ending with "…") spans the layout's width: the lines stand
  // where Pango places them, and so they stand here.
  const int dx = truncated.layout() || cutsAParagraph(layout, limit) ? -x : 0;
  constexpr float beyond = 1e5f;
  graphene_rect_t shown = GRAPHENE_RECT_INIT(-beyond, -beyond, gtk_widget_get_width(widget) + 2 * beyond,
                                             beyond + static_cast<float>(y) + shownHeight);
  gtk_snapshot_push_clip(snapshot, &shown);
  gtk_snapshot_save(snapshot);
  graphene_point_t moved = GRAPHENE_POINT_INIT(static_cast<float>(dx), 0);
  gtk_snapshot_translate(snapshot, &moved);
  labelParentClass->snapshot(widget, snapshot);
  gtk_snapshot_restore(snapshot);
  gtk_snapshot_pop(snapshot);
  // In the label's colours, as GtkLabel draws its layout (a selection on
  // this line is not shown).
  if (truncated.layout()) {
    gtk_snapshot_render_layout(snapshot, gtk_widget_get_style_context(widget), x + dx,
                               y + static_cast<double>(truncated.top()) / PANGO_SCALE, truncated.layout());
  }
}

void measuringLabelCssChanged(GtkWidget* widget, GtkCssStyleChange* change) {
  labelParentClass->css_changed(widget, change);
  recheckLater(widget);
}

void measuringLabelDirectionChanged(GtkWidget* widget, GtkTextDirection previous) {
  labelParentClass->direction_changed(widget, previous);
  recheckLater(widget);
}

// Fonts installed or removed lay the same inputs out anew: every label
// hears of it.
void measuringLabelSystemSettingChanged(GtkWidget* widget, GtkSystemSetting setting) {
  labelParentClass->system_setting_changed(widget, setting);
  if (setting == GTK_SYSTEM_SETTING_FONT_CONFIG) {
    measuredStore().clear();
    measurementsOf(widget)->measured.reset();
  }
  recheckLater(widget);
}

void measuringLabelRoot(GtkWidget* widget) {
  labelParentClass->root(widget);
  recheckLater(widget);
}

// GtkLabel takes the keyboard only to select its text or to move between
// links of its own markup. A label the model lets take the keyboard without
// either (a line that opens a link) takes it as a plain widget does.
bool focusesAsPlainWidget(GtkWidget* widget) {
  return gtk_widget_get_focusable(widget) && !gtk_label_get_selectable(GTK_LABEL(widget));
}

GtkWidgetClass* plainWidgetClass() { return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET)); }

gboolean measuringLabelGrabFocus(GtkWidget* widget) {
  if (focusesAsPlainWidget(widget)) return plainWidgetClass()->grab_focus(widget);
  const LabelMeasurements& m = *measurementsOf(widget);
  const bool given = !m.focusMoving && !gtk_widget_has_focus(widget);
  if (!labelParentClass->grab_focus(widget)) return FALSE;
  // Given back (a page over it closed): the cursor goes where it was.
  if (given && m.refocusOffset >= 0) gtk_label_select_region(GTK_LABEL(widget), m.refocusOffset, m.refocusOffset);
  if (m.cursorMoved) m.cursorMoved(widget, m.cursorMovedData);
  return TRUE;
}

gboolean measuringLabelFocus(GtkWidget* widget, GtkDirectionType direction) {
  if (focusesAsPlainWidget(widget)) return plainWidgetClass()->focus(widget, direction);
  LabelMeasurements& m = *measurementsOf(widget);
  m.focusMoving = true;
  gboolean moved = labelParentClass->focus(widget, direction);
  m.focusMoving = false;
  // GTK moves the cursor from link to link without a word of it.
  if (moved && m.cursorMoved) m.cursorMoved(widget, m.cursorMovedData);
  return moved;
}

void measuringLabelFinalize(GObject* object) {
  delete measurementsOf(object);
  measurementsOf(object) = nullptr;
  G_OBJECT_CLASS(labelParentClass)->finalize(object);
}

void measuringLabelClassInit(gpointer cls, gpointer) {
  labelParentClass = GTK_WIDGET_CLASS(g_type_class_peek_parent(cls));
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(cls);
  widgetClass->measure = measuringLabelMeasure;
  widgetClass->snapshot = measuringLabelSnapshot;
  widgetClass->css_changed = measuringLabelCssChanged;
  widgetClass->direction_changed = measuringLabelDirectionChanged;
  widgetClass->root = measuringLabelRoot;
  widgetClass->system_setting_changed = measuringLabelSystemSettingChanged;
  widgetClass->grab_focus = measuringLabelGrabFocus;
  widgetClass->focus = measuringLabelFocus;
  G_OBJECT_CLASS(cls)->finalize = measuringLabelFinalize;
}

void measuringLabelInit(GTypeInstance* instance, gpointer) {
  measurementsOf(instance) = new LabelMeasurements();
  // Any property of the label (its text, attributes, wrapping) or of the
  // widget (its scale factor) may have changed how the text lays out.
  g_signal_connect(instance, "notify", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer) { recheckLater(GTK_WIDGET(object)); }),
                   nullptr);
}

GType measuringLabelType() {
  static const GType type = [] {
    GTypeQuery label;
    g_type_query(GTK_TYPE_LABEL, &label);
    measurementsOffset = (label.instance_size + alignof(LabelMeasurements*) - 1) / alignof(LabelMeasurements*) *
                         alignof(LabelMeasurements*);
    return g_type_register_static_simple(GTK_TYPE_LABEL, "WendaroMeasuringLabel", label.class_size,
                                         measuringLabelClassInit,
                                         static_cast<guint>(measurementsOffset + sizeof(LabelMeasurements*)),
                                         measuringLabelInit, static_cast<GTypeFlags>(0));
  }();
  return type;
}

}  // namespace

namespace appkit {

GtkWidget* newMeasuringLabel(GtkAccessibleRole role) {
  return GTK_WIDGET(g_object_new(measuringLabelType(), "accessible-role", role, nullptr));
}

void setLabelLineLimit(GtkWidget* widget, int lines) {
  if (!G_TYPE_CHECK_INSTANCE_TYPE(widget, measuringLabelType())) return;
  LabelMeasurements& m = *measurementsOf(widget);
  lines = std::max(lines, 0);
  if (m.lineLimit == lines) return;
  m.lineLimit = lines;
  m.recheck = true;
  gtk_widget_queue_resize(widget);
}

void setLabelRefocusOffset(GtkWidget* widget, int characterOffset) {
  if (!G_TYPE_CHECK_INSTANCE_TYPE(widget, measuringLabelType())) return;
  measurementsOf(widget)->refocusOffset = characterOffset;
}

void setLabelCursorMoved(GtkWidget* widget, void (*moved)(GtkWidget*, gpointer), gpointer data) {
  if (!G_TYPE_CHECK_INSTANCE_TYPE(widget, measuringLabelType())) return;
  measurementsOf(widget)->cursorMoved = moved;
  measurementsOf(widget)->cursorMovedData = data;
}

void recheckLabelMeasurements(GtkWidget* widget) {
  if (!G_TYPE_CHECK_INSTANCE_TYPE(widget, measuringLabelType())) return;
  measurementsOf(widget)->recheck = true;
}

}  // namespace appkit
