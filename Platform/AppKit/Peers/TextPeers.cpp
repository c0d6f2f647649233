#include "Platform/AppKit/Peers/TextPeers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "Platform/AppKit/Text/NSTextAttachment.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "Platform/AppKit/Text/TextLayout.h"

// --- The paintable of a text attachment in a text view's buffer

struct WendaroAttachmentPaintable {
  GObject parent;
  std::shared_ptr<appkit::NSTextAttachment>* attachment;
  appkit::NSSize size;
};
struct WendaroAttachmentPaintableClass {
  GObjectClass parentClass;
};

namespace {
void attachmentPaintableInit(GdkPaintableInterface* iface);
}  // namespace

G_DEFINE_TYPE_WITH_CODE(WendaroAttachmentPaintable, wendaro_attachment_paintable, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, attachmentPaintableInit))

namespace {

WendaroAttachmentPaintable* asAttachmentPaintable(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, wendaro_attachment_paintable_get_type(), WendaroAttachmentPaintable);
}

int attachmentLength(double points) { return std::isfinite(points) && points > 0 ? static_cast<int>(std::ceil(points)) : 0; }

void attachmentPaintableInit(GdkPaintableInterface* iface) {
  // The cell draws into its frame, top down.
  iface->snapshot = +[](GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    WendaroAttachmentPaintable* self = asAttachmentPaintable(paintable);
    auto* cell = *self->attachment ? (*self->attachment)->drawingCell() : nullptr;
    if (!cell || !(width > 0) || !(height > 0)) return;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    cairo_t* cr = gtk_snapshot_append_cairo(GTK_SNAPSHOT(snapshot), &bounds);
    auto previous = appkit::NSGraphicsContext::currentContext();
    appkit::NSGraphicsContext::setCurrentContext(appkit::make<appkit::NSGraphicsContext>(cr, true));
    cell->drawAttachmentWithFrame(appkit::NSMakeRect(0, 0, width, height), nullptr);
    appkit::NSGraphicsContext::setCurrentContext(previous);
    cairo_destroy(cr);
  };
  iface->get_intrinsic_width = +[](GdkPaintable* paintable) {
    return attachmentLength(asAttachmentPaintable(paintable)->size.width);
  };
  iface->get_intrinsic_height = +[](GdkPaintable* paintable) {
    return attachmentLength(asAttachmentPaintable(paintable)->size.height);
  };
}

}  // namespace

static void wendaro_attachment_paintable_init(WendaroAttachmentPaintable* self) {
  self->attachment = new std::shared_ptr<appkit::NSTextAttachment>();
}

static void wendaro_attachment_paintable_class_init(WendaroAttachmentPaintableClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = +[](GObject* object) {
    delete asAttachmentPaintable(object)->attachment;
    G_OBJECT_CLASS(wendaro_attachment_paintable_parent_class)->finalize(object);
  };
}

namespace appkit {

namespace {

// The colour as the view shows it now: a system colour takes its value under
// the view's appearance.
std::optional<NSColorComponents> shownColor(const NSView& view, const std::shared_ptr<NSColor>& color) {
  if (!color) return std::nullopt;
  return view.withEffectiveAppearance([&] { return color->components(); });
}

GdkRGBA rgbaOf(const NSColorComponents& c) {
  return GdkRGBA{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue), static_cast<float>(c.alpha)};
}

// The model's font and colour as Pango attributes.
PangoAttrList* textAttributes(CGFloat size, bool bold, const std::optional<NSColorComponents>& color) {
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(pangoUnits(size)));
  if (bold) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  if (color) {
    pango_attr_list_insert(attributes, pango_attr_foreground_new(static_cast<guint16>(color->red * 65535),
                                                                 static_cast<guint16>(color->green * 65535),
                                                                 static_cast<guint16>(color->blue * 65535)));
    if (color->alpha < 1) {
      pango_attr_list_insert(attributes, pango_attr_foreground_alpha_new(static_cast<guint16>(color->alpha * 65535)));
    }
  }
  return attributes;
}

// The buffer's text, an attachment's paintable as the object replacement
// character it stands for.
std::string bufferText(GtkTextBuffer* buffer) {
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* text = gtk_text_buffer_get_slice(buffer, &start, &end, FALSE);
  std::string result(text);
  g_free(text);
  return result;
}

// The font and colours of the model are a tag over the whole buffer; typed
// text gets it too.
GtkTextTag* modelTag(GtkTextBuffer* buffer) {
  GtkTextTag* tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), "model");
  return tag ? tag : gtk_text_buffer_create_tag(buffer, "model", nullptr);
}

// The model's font on a tag (absolute size: 1 pt = 1 px).
void setTagFont(GtkTextTag* tag, const NSFont& font) {
  PangoFontDescription* description = font.newPangoDescription();
  g_object_set(tag, "font-desc", description, nullptr);
  pango_font_description_free(description);
}

void applyModelTag(GtkTextBuffer* buffer) {
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gtk_text_buffer_apply_tag(buffer, modelTag(buffer), &start, &end);
}

float xalignOf(NSTextAlignment alignment) {
  switch (alignment) {
    case NSTextAlignment::right:
      return 1;
    case NSTextAlignment::center:
      return 0.5f;
    default:
      return 0;
  }
}

GtkWidget* newFieldWidget(const NSTextField& field, FieldKind kind) {
  switch (kind) {
    case FieldKind::secure:
      return gtk_password_entry_new();
    case FieldKind::search:
      return gtk_search_entry_new();
    case FieldKind::wrapping: {
      GtkWidget* view = gtk_text_view_new();
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
      gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(view), FALSE);
      // The text wraps where the field editor's does: the line fragment
      // padding on each side (the frame's border counts towards it).
      int padding = static_cast<int>(NSTextView::lineFragmentPadding) - (field.isBezeled() ? 1 : 0);
      gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), padding);
      gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), padding);
      if (!field.isBezeled()) return view;
      GtkWidget* frame = gtk_frame_new(nullptr);
      gtk_frame_set_child(GTK_FRAME(frame), view);
      return frame;
    }
    default:
      return field.isBezeled() ? gtk_entry_new() : gtk_text_new();
  }
}

// The GTK text control of an editable field. Its signals become the field
// editor's notices: the focus arriving begins an edit, each change of the
// text is a change, Enter (activate) and the focus leaving end it.
class FieldPeer : public LeafPeer {
 public:
  FieldPeer(NSTextField& field, FieldKind kind) : LeafPeer(field, newFieldWidget(field, kind)), field_(field), kind_(kind) {
    if (kind == FieldKind::wrapping) {
      textView_ = GTK_IS_FRAME(widget()) ? gtk_frame_get_child(GTK_FRAME(widget())) : widget();
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView_));
      g_signal_connect(buffer, "changed", G_CALLBACK(+[](GtkTextBuffer*, gpointer data) {
                         static_cast<FieldPeer*>(data)->textChanged();
                       }),
                       this);
      buffer_ = buffer;
      // Enter ends the edit as in any field; a line break is typed with Alt.
      GtkEventController* keys = gtk_event_controller_key_new();
      g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
                         bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
                         if (!enter || (state & GDK_ALT_MASK)) return FALSE;
                         static_cast<FieldPeer*>(data)->field_.userPressedEnter();
                         return TRUE;
                       }),
                       this);
      gtk_widget_add_controller(textView_, keys);
    } else {
      g_signal_connect(widget(), "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) {
                         static_cast<FieldPeer*>(data)->textChanged();
                       }),
                       this);
      g_signal_connect(widget(), "activate", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<FieldPeer*>(data)->field_.userPressedEnter();
                       }),
                       this);
      if (kind == FieldKind::search) {
        g_signal_connect(widget(), "search-changed", G_CALLBACK(+[](GtkSearchEntry*, gpointer data) {
                           auto* peer = static_cast<FieldPeer*>(data);
                           if (auto* search = dynamic_cast<NSSearchField*>(&peer->field_)) search->userSearchChanged();
                         }),
                         this);
      }
      // Any model width can be allocated: the GTK minimum is small.
      gtk_editable_set_width_chars(GTK_EDITABLE(widget()), 1);
    }
    focus_ = gtk_event_controller_focus_new();
    g_signal_connect(focus_, "enter", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer data) {
                       static_cast<FieldPeer*>(data)->field_.userFocusedField();
                     }),
                     this);
    g_signal_connect(focus_, "leave", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer data) {
                       static_cast<FieldPeer*>(data)->field_.userLeftField();
                     }),
                     this);
    gtk_widget_add_controller(widget(), focus_);
  }

  ~FieldPeer() override {
    if (buffer_) g_signal_handlers_disconnect_by_data(buffer_, this);
    g_signal_handlers_disconnect_by_data(focus_, this);
  }

  std::optional<NSSize> naturalSize() const override {
    // Only the height counts (a field has no intrinsic width).
    if (kind_ == FieldKind::wrapping) {
      // GTK lays a text view out later: its height is the text's at the
      // field editor's width, as the field editor measures it.
      CGFloat border = field_.isBezeled() ? 2 : 0;
      CGFloat used = NSTextView::usedHeight(field_.stringValue(), *field_.font(), field_.frame().size.width);
      return NSSize{NSViewNoIntrinsicMetric, used + border};
    }
    // GTK's natural height at the model's width, or at its own natural
    // width before that.
    int minimum = 0, natural = 0;
    int width = static_cast<int>(field_.frame().size.width);
    if (width <= 0) gtk_widget_measure(widget(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &width, nullptr, nullptr);
    gtk_widget_measure(widget(), GTK_ORIENTATION_VERTICAL, std::max(width, minimumWidth()), &minimum, &natural, nullptr, nullptr);
    // The margins that place the text at the cell's rectangle follow the
    // field's height; they are no part of it.
    natural -= gtk_widget_get_margin_top(widget()) + gtk_widget_get_margin_bottom(widget());
    return NSSize{NSViewNoIntrinsicMetric, static_cast<CGFloat>(natural)};
  }

  // A frameless field's text keeps its place in the cell (a vertically
  // centred cell moves it) as the frame is resized; an edit's rectangle
  // follows the new bounds as it does when the edit begins.
  void frameChanged() override {
    LeafPeer::frameChanged();
    if (!GTK_IS_TEXT(widget()) || field_.bounds().size == placedFor_) return;
    placedFor_ = field_.bounds().size;
    if (auto cell = field_.cell(); cell && cell->fieldEditorFrame()) {
      auto editor = field_.currentEditor();
      cell->editWithFrame(field_.bounds(), &field_, editor.get(), &field_, nullptr);
    }
    placeAtCellRect();
  }

  // A field is named by its placeholder when nothing names it otherwise.
  std::optional<std::string> accessibleName() const override {
    if (auto name = LeafPeer::accessibleName()) return name;
    if (!field_.placeholderString().empty()) return field_.placeholderString();
    if (auto tip = field_.toolTip(); tip && !tip->empty()) return tip;
    return std::nullopt;
  }

  void update() override {
    LeafPeer::update();
    updating_ = true;
    GtkWidget* w = widget();
    gtk_widget_set_sensitive(w, field_.isEnabled());
    if (kind_ == FieldKind::wrapping) {
      // The frame around a text view leaves the focus to the text view.
      if (GTK_IS_FRAME(w)) gtk_widget_set_focusable(w, FALSE);
      if (currentText() != field_.stringValue()) {
        gtk_text_buffer_set_text(buffer_, field_.stringValue().c_str(), static_cast<int>(field_.stringValue().size()));
      }
      gtk_text_view_set_editable(GTK_TEXT_VIEW(textView_), field_.isEditable());
      gtk_text_view_set_justification(GTK_TEXT_VIEW(textView_), field_.alignment() == NSTextAlignment::right    ? GTK_JUSTIFY_RIGHT
                                                                : field_.alignment() == NSTextAlignment::center ? GTK_JUSTIFY_CENTER
                                                                                                                : GTK_JUSTIFY_LEFT);
      applyTextViewFont();
    } else {
      PangoAttrList* attributes = textAttributes(field_.fontSize(), field_.isBoldFont(), shownColor(field_, field_.textColor()));
      GtkEditable* editable = GTK_EDITABLE(w);
      if (kind_ != FieldKind::text || GTK_IS_ENTRY(w)) gtk_widget_set_focusable(w, FALSE);
      if (currentText() != field_.stringValue()) gtk_editable_set_text(editable, field_.stringValue().c_str());
      gtk_editable_set_editable(editable, field_.isEditable());
      gtk_editable_set_alignment(editable, xalignOf(field_.alignment()));
      const char* placeholder = field_.placeholderString().empty() ? nullptr : field_.placeholderString().c_str();
      if (GTK_IS_ENTRY(w)) {
        gtk_entry_set_placeholder_text(GTK_ENTRY(w), placeholder);
        gtk_entry_set_attributes(GTK_ENTRY(w), attributes);
      } else if (GTK_IS_TEXT(w)) {
        gtk_text_set_placeholder_text(GTK_TEXT(w), placeholder);
        gtk_text_set_attributes(GTK_TEXT(w), attributes);
        placeAtCellRect();
        placedFor_ = field_.bounds().size;
      } else {
        g_object_set(w, "placeholder-text", placeholder, nullptr);
      }
      pango_attr_list_unref(attributes);
    }
    updating_ = false;
  }

 private:
  std::string currentText() const {
    if (buffer_) return bufferText(buffer_);
    return gtk_editable_get_text(GTK_EDITABLE(widget()));
  }

  // A frameless field edits where its cell draws the text (the field
  // editor's rectangle while editing, else drawingRectForBounds): GTK
  // allocates the text inside margins that leave the rest of the bounds.
  void placeAtCellRect() {
    GtkWidget* w = widget();
    auto cell = field_.cell();
    NSRect bounds = field_.bounds();
    // Before its first layout the field has no size: the cell's insets are
    // taken in bounds wide enough, the vertical ones left for later.
    bool sized = bounds.size.width > 0 && bounds.size.height > 0;
    if (!sized) bounds.size = NSSize{1e4, 1e4};
    NSRect rect = bounds;
    if (cell) rect = cell->fieldEditorFrame() && sized ? *cell->fieldEditorFrame() : cell->drawingRectForBounds(bounds);
    auto margin = [](CGFloat value) { return std::max(0, static_cast<int>(std::lround(value))); };
    gtk_widget_set_margin_start(w, margin(rect.minX() - bounds.minX()));
    gtk_widget_set_margin_end(w, margin(bounds.maxX() - rect.maxX()));
    // Vertical margins only where the text's line still fits between them.
    int top = sized ? margin(rect.minY() - bounds.minY()) : 0, bottom = sized ? margin(bounds.maxY() - rect.maxY()) : 0;
    gtk_widget_set_margin_top(w, 0);
    gtk_widget_set_margin_bottom(w, 0);
    int minimum = 0, natural = 0;
    gtk_widget_measure(w, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
    if (bounds.size.height - top - bottom >= minimum) {
      gtk_widget_set_margin_top(w, top);
      gtk_widget_set_margin_bottom(w, bottom);
    }
  }

  int minimumWidth() const {
    int minimum = 0, natural = 0;
    gtk_widget_measure(widget(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    return minimum;
  }

  void textChanged() {
    if (buffer_) applyModelTag(buffer_);
    if (updating_) return;
    field_.userChangedText(currentText());
  }

  void applyTextViewFont() {
    GtkTextTag* tag = modelTag(buffer_);
    setTagFont(tag, *field_.font());
    if (auto color = shownColor(field_, field_.textColor())) {
      GdkRGBA rgba = rgbaOf(*color);
      g_object_set(tag, "foreground-rgba", &rgba, nullptr);
    } else {
      g_object_set(tag, "foreground-set", FALSE, nullptr);
    }
    applyModelTag(buffer_);
  }

  NSTextField& field_;
  FieldKind kind_;
  GtkWidget* textView_ = nullptr;
  GtkTextBuffer* buffer_ = nullptr;
  GtkEventController* focus_ = nullptr;
  // The size the text was last placed for.
  NSSize placedFor_{};
  bool updating_ = false;
};

}  // namespace

std::unique_ptr<ViewPeer> makeFieldPeer(NSTextField& field, FieldKind kind) { return std::make_unique<FieldPeer>(field, kind); }

// --- Text views

TextViewPeer::TextViewPeer(NSTextView& view) : LeafPeer(view, gtk_text_view_new()), model_(view) {
  buffer_ = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget()));
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget()), GTK_WRAP_WORD_CHAR);
  g_signal_connect(buffer_, "changed", G_CALLBACK(+[](GtkTextBuffer*, gpointer data) {
                     static_cast<TextViewPeer*>(data)->bufferChanged();
                   }),
                   this);
}

TextViewPeer::~TextViewPeer() {
  for (const ShownAttachment& shown : attachments_) g_object_unref(shown.paintable);
}

void TextViewPeer::bufferChanged() {
  applyModelTag(buffer_);
  if (updating_) return;
  model_.userChangedText(bufferText(buffer_));
  shownGeneration_ = model_.textGeneration();
  // Typed text took its neighbours' attributes in the storage.
  applyRunTags();
}

namespace {
GdkRGBA rgbaOf(const PangoColor& color, double alpha = 1) {
  return GdkRGBA{static_cast<float>(color.red / 65535.0), static_cast<float>(color.green / 65535.0),
                 static_cast<float>(color.blue / 65535.0), static_cast<float>(alpha)};
}

// The properties of a text tag that show one Pango attribute; false for
// attributes a text view cannot show (attachments).
bool setTagFromAttribute(GtkTextTag* tag, const PangoAttribute* attribute) {
  switch (attribute->klass->type) {
    case PANGO_ATTR_FONT_DESC:
      g_object_set(tag, "font-desc", reinterpret_cast<const PangoAttrFontDesc*>(attribute)->desc, nullptr);
      return true;
    case PANGO_ATTR_FOREGROUND: {
      GdkRGBA rgba = rgbaOf(reinterpret_cast<const PangoAttrColor*>(attribute)->color);
      g_object_set(tag, "foreground-rgba", &rgba, nullptr);
      return true;
    }
    case PANGO_ATTR_BACKGROUND: {
      GdkRGBA rgba = rgbaOf(reinterpret_cast<const PangoAttrColor*>(attribute)->color);
      g_object_set(tag, "background-rgba", &rgba, nullptr);
      return true;
    }
    case PANGO_ATTR_UNDERLINE:
      g_object_set(tag, "underline", reinterpret_cast<const PangoAttrInt*>(attribute)->value, nullptr);
      return true;
    case PANGO_ATTR_UNDERLINE_COLOR: {
      GdkRGBA rgba = rgbaOf(reinterpret_cast<const PangoAttrColor*>(attribute)->color);
      g_object_set(tag, "underline-rgba", &rgba, nullptr);
      return true;
    }
    case PANGO_ATTR_STRIKETHROUGH:
      g_object_set(tag, "strikethrough", reinterpret_cast<const PangoAttrInt*>(attribute)->value != 0, nullptr);
      return true;
    case PANGO_ATTR_LETTER_SPACING:
      g_object_set(tag, "letter-spacing", reinterpret_cast<const PangoAttrInt*>(attribute)->value, nullptr);
      return true;
    case PANGO_ATTR_RISE:
      g_object_set(tag, "rise", reinterpret_cast<const PangoAttrInt*>(attribute)->value, nullptr);
      return true;
    default:
      return false;
  }
}

// What a tag of the attribute shows, as a key: equal attributes share a tag.
std::string lookOf(const PangoAttribute* attribute) {
  std::string look = std::to_string(attribute->klass->type) + ' ';
  switch (attribute->klass->type) {
    case PANGO_ATTR_FONT_DESC: {
      char* text = pango_font_description_to_string(reinterpret_cast<const PangoAttrFontDesc*>(attribute)->desc);
      look += text;
      g_free(text);
      break;
    }
    case PANGO_ATTR_FOREGROUND:
    case PANGO_ATTR_BACKGROUND:
    case PANGO_ATTR_UNDERLINE_COLOR: {
      const PangoColor& c = reinterpret_cast<const PangoAttrColor*>(attribute)->color;
      look += std::to_string(c.red) + ',' + std::to_string(c.green) + ',' + std::to_string(c.blue);
      break;
    }
    default:
      look += std::to_string(reinterpret_cast<const PangoAttrInt*>(attribute)->value);
      break;
  }
  return look;
}
}  // namespace

void TextViewPeer::applyRunTags() {
  GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer_);
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer_, &start, &end);
  for (GtkTextTag* tag : runTags_) {
    gtk_text_buffer_remove_tag(buffer_, tag, &start, &end);
    gtk_text_tag_table_remove(table, tag);
  }
  runTags_.clear();
  const NSTextStorage& storage = *model_.textStorage();
  const std::string& text = storage.string();
  // The one converter of UTF-16 runs to byte offsets; tags take character
  // offsets into the buffer, which holds the model's own text.
  TextLayoutOptions options;
  options.asItStands = true;
  PangoAttrList* attributes = newPangoAttrList(storage, options);
  // A text of many runs has a few looks, and a buffer's cost grows with
  // its tags: equal attributes share one tag (an attribute that no tag can
  // show has none).
  std::unordered_map<std::string, GtkTextTag*> tags;
  // The attributes come by their starts: characters are counted on from
  // the last start, not from the text's start each time.
  std::size_t countedBytes = 0;
  long countedCharacters = 0;
  for (PangoAttribute* attribute : listedAttributes(attributes)) {
    std::size_t from = std::min<std::size_t>(attribute->start_index, text.size());
    std::size_t to = std::min<std::size_t>(attribute->end_index, text.size());
    if (from >= to) continue;
    auto [found, isNew] = tags.try_emplace(lookOf(attribute), nullptr);
    if (isNew) {
      GtkTextTag* tag = gtk_text_tag_new(nullptr);
      if (setTagFromAttribute(tag, attribute)) {
        gtk_text_tag_table_add(table, tag);
        runTags_.push_back(tag);
        found->second = tag;
      }
      // The table holds it from here.
      g_object_unref(tag);
    }
    if (!found->second) continue;
    countedCharacters += g_utf8_pointer_to_offset(text.c_str() + countedBytes, text.c_str() + from);
    countedBytes = from;
    const long length = g_utf8_pointer_to_offset(text.c_str() + from, text.c_str() + to);
    GtkTextIter a;
    GtkTextIter b;
    gtk_text_buffer_get_iter_at_offset(buffer_, &a, static_cast<int>(countedCharacters));
    gtk_text_buffer_get_iter_at_offset(buffer_, &b, static_cast<int>(countedCharacters + length));
    gtk_text_buffer_apply_tag(buffer_, found->second, &a, &b);
  }
  pango_attr_list_unref(attributes);
}

void TextViewPeer::update() {
  LeafPeer::update();
  updating_ = true;
  GtkTextView* view = GTK_TEXT_VIEW(widget());
  bool refill = !filled_ || shownGeneration_ != model_.textGeneration();
  // Paintables shown for an earlier text go with it.
  if (refill && (model_.string() != bufferText(buffer_) || !attachments_.empty())) {
    gtk_text_buffer_set_text(buffer_, model_.string().c_str(), static_cast<int>(model_.string().size()));
  }
  gtk_text_view_set_editable(view, model_.isEditable());
  gtk_text_view_set_cursor_visible(view, model_.isEditable());
  gtk_widget_set_can_target(widget(), model_.isSelectable());
  int dx = static_cast<int>(std::lround(model_.textContainerInset().width + NSTextView::lineFragmentPadding));
  int dy = static_cast<int>(std::lround(model_.textContainerInset().height));
  gtk_text_view_set_left_margin(view, dx);
  gtk_text_view_set_right_margin(view, dx);
  gtk_text_view_set_top_margin(view, dy);
  gtk_text_view_set_bottom_margin(view, dy);
  // The view's font and colours under the runs' own.
  GtkTextTag* tag = modelTag(buffer_);
  setTagFont(tag, *model_.font());
  if (auto color = shownColor(model_, model_.textColor())) {
    GdkRGBA rgba = rgbaOf(*color);
    g_object_set(tag, "foreground-rgba", &rgba, nullptr);
  } else {
    g_object_set(tag, "foreground-set", FALSE, nullptr);
  }
  if (auto color = shownColor(model_, model_.backgroundColor()); color && model_.drawsBackground()) {
    GdkRGBA rgba = rgbaOf(*color);
    g_object_set(tag, "paragraph-background-rgba", &rgba, nullptr);
  } else {
    g_object_set(tag, "paragraph-background-set", FALSE, nullptr);
  }
  applyModelTag(buffer_);
  if (refill) {
    applyRunTags();
    placeAttachments();
  }
  filled_ = true;
  shownGeneration_ = model_.textGeneration();
  updating_ = false;
}

void TextViewPeer::placeAttachments() {
  for (const ShownAttachment& shown : attachments_) g_object_unref(shown.paintable);
  attachments_.clear();
  const NSTextStorage& storage = *model_.textStorage();
  const std::string& text = storage.string();
  const foundation::NSString& units = storage.nsString();
  storage.enumerateAttributesInRange(NSRange{0, storage.length()}, 0, [&](const NSAttributes& attributes, NSRange range, bool&) {
    auto found = attributes.find(NSAttachmentAttributeName);
    if (found == attributes.end()) return;
    auto attachment = found->second.object<NSTextAttachment>();
    if (!attachment) return;
    for (std::size_t index = range.location; index < range.upperBound(); ++index) {
      std::size_t byte = byteOffsetOfIndex(units, index);
      if (byte >= text.size() || g_utf8_get_char(text.c_str() + byte) != 0xFFFC) continue;
      auto* paintable = asAttachmentPaintable(g_object_new(wendaro_attachment_paintable_get_type(), nullptr));
      *paintable->attachment = attachment;
      attachments_.push_back({GDK_PAINTABLE(paintable), index});
    }
  });
  attachmentsWidth_ = -1;
  sizeAttachments();
  // Each object replacement character of the buffer gives way to its
  // paintable (one character for one: later offsets stay).
  for (const ShownAttachment& shown : attachments_) {
    std::size_t byte = byteOffsetOfIndex(units, shown.index);
    int offset = static_cast<int>(g_utf8_pointer_to_offset(text.c_str(), text.c_str() + byte));
    GtkTextIter at;
    GtkTextIter next;
    gtk_text_buffer_get_iter_at_offset(buffer_, &at, offset);
    if (gtk_text_iter_get_paintable(&at) || gtk_text_iter_get_char(&at) != 0xFFFC) continue;
    next = at;
    gtk_text_iter_forward_char(&next);
    gtk_text_buffer_delete(buffer_, &at, &next);
    gtk_text_buffer_insert_paintable(buffer_, &at, shown.paintable);
  }
}

void TextViewPeer::sizeAttachments() {
  CGFloat width = model_.frame().size.width;
  if (attachments_.empty() || width == attachmentsWidth_) return;
  attachmentsWidth_ = width;
  // The line fragment is the text container: the view less its insets,
  // the padding included (GTK's margins are inset and padding).
  TextLayoutOptions options;
  options.width = std::max<CGFloat>(0, width - 2 * model_.textContainerInset().width);
  auto container = make<NSTextContainer>(NSSize{options.width, 0});
  container->setLineFragmentPadding(NSTextView::lineFragmentPadding);
  options.container = container.get();
  for (const ShownAttachment& shown : attachments_) {
    auto* paintable = asAttachmentPaintable(shown.paintable);
    NSSize size = attachmentCellFrame(**paintable->attachment, options, shown.index).size;
    if (size == paintable->size) continue;
    paintable->size = size;
    gdk_paintable_invalidate_size(shown.paintable);
  }
}

void TextViewPeer::frameChanged() {
  LeafPeer::frameChanged();
  sizeAttachments();
}

std::optional<CGFloat> TextViewPeer::heightForWidth(CGFloat width) const {
  int minimum = 0, natural = 0;
  gtk_widget_measure(widget(), GTK_ORIENTATION_VERTICAL, std::max(1, static_cast<int>(width)), &minimum, &natural, nullptr, nullptr);
  return static_cast<CGFloat>(natural);
}

void TextViewPeer::showSelection(NSRange range) {
  const foundation::NSString& text = model_.textStorage()->nsString();
  auto offsetOf = [&](std::size_t utf16) {
    std::size_t byte = text.utf8Offset(utf16).value_or(model_.string().size());
    return static_cast<int>(g_utf8_pointer_to_offset(model_.string().c_str(), model_.string().c_str() + byte));
  };
  GtkTextIter from;
  GtkTextIter to;
  gtk_text_buffer_get_iter_at_offset(buffer_, &from, offsetOf(range.location));
  gtk_text_buffer_get_iter_at_offset(buffer_, &to, offsetOf(range.upperBound()));
  gtk_text_buffer_select_range(buffer_, &from, &to);
}

std::optional<foundation::NSRange> TextViewPeer::bufferSelection() const {
  const std::string& text = model_.string();
  if (!filled_ || updating_ || gtk_text_buffer_get_char_count(buffer_) != static_cast<int>(g_utf8_strlen(text.c_str(), -1))) {
    return std::nullopt;
  }
  GtkTextIter from;
  GtkTextIter to;
  gtk_text_buffer_get_selection_bounds(buffer_, &from, &to);
  const foundation::NSString& units = model_.textStorage()->nsString();
  auto utf16Of = [&](const GtkTextIter& iter) {
    const char* at = g_utf8_offset_to_pointer(text.c_str(), gtk_text_iter_get_offset(&iter));
    return units.utf16Offset(static_cast<std::size_t>(at - text.c_str()));
  };
  std::size_t start = utf16Of(from), stop = utf16Of(to);
  return foundation::NSRange{start, stop - start};
}

void TextViewPeer::scrollToVisible(foundation::NSRange) {
  gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(widget()), gtk_text_buffer_get_insert(buffer_));
}

std::unique_ptr<ViewPeer> makeTextViewPeer(NSTextView& view) { return std::make_unique<TextViewPeer>(view); }

}  // namespace appkit
