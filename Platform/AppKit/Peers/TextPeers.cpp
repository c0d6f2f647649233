#include "Platform/AppKit/Peers/TextPeers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "Platform/AppKit/Text/NSTextView.h"

namespace appkit {

namespace {

// The model's font and colour as Pango attributes.
PangoAttrList* textAttributes(CGFloat size, bool bold, const std::shared_ptr<NSColor>& color) {
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(static_cast<int>(size * PANGO_SCALE)));
  if (bold) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  if (color) {
    pango_attr_list_insert(attributes, pango_attr_foreground_new(static_cast<guint16>(color->red * 65535),
                                                                 static_cast<guint16>(color->green * 65535),
                                                                 static_cast<guint16>(color->blue * 65535)));
  }
  return attributes;
}

std::string bufferText(GtkTextBuffer* buffer) {
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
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

// The model's font on a tag: an absolute size (1 pt = 1 px) and a weight.
void setTagFont(GtkTextTag* tag, CGFloat size, bool bold) {
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  g_object_set(tag, "font-desc", font, nullptr);
  pango_font_description_free(font);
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

// The styles of the field peers, given to the display once: an unbezeled
// field's text keeps a label's insets (padding, inside the widget's frame).
void useFieldStyles() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  std::string css = "text.wendaro-plain-field { padding-left: " + std::to_string(static_cast<int>(NSTextField::horizontalInset)) +
                    "px; padding-right: " + std::to_string(static_cast<int>(NSTextField::horizontalInset)) + "px; }";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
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
      CGFloat used = NSTextView::usedHeight(field_.stringValue(), field_.fontSize(), field_.isBoldFont(), field_.frame().size.width);
      return NSSize{NSViewNoIntrinsicMetric, used + border};
    }
    // GTK's natural height at the model's width, or at its own natural
    // width before that.
    int minimum = 0, natural = 0;
    int width = static_cast<int>(field_.frame().size.width);
    if (width <= 0) gtk_widget_measure(widget(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &width, nullptr, nullptr);
    gtk_widget_measure(widget(), GTK_ORIENTATION_VERTICAL, std::max(width, minimumWidth()), &minimum, &natural, nullptr, nullptr);
    return NSSize{NSViewNoIntrinsicMetric, static_cast<CGFloat>(natural)};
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
      PangoAttrList* attributes = textAttributes(field_.fontSize(), field_.isBoldFont(), field_.textColor());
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
        // The text sits where the cell draws it: inside the label's insets.
        useFieldStyles();
        gtk_widget_add_css_class(w, "wendaro-plain-field");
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
    setTagFont(modelTag(buffer_), field_.fontSize(), field_.isBoldFont());
    applyModelTag(buffer_);
  }

  NSTextField& field_;
  FieldKind kind_;
  GtkWidget* textView_ = nullptr;
  GtkTextBuffer* buffer_ = nullptr;
  GtkEventController* focus_ = nullptr;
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

void TextViewPeer::bufferChanged() {
  applyModelTag(buffer_);
  if (updating_) return;
  model_.userChangedText(bufferText(buffer_));
}

void TextViewPeer::update() {
  LeafPeer::update();
  updating_ = true;
  GtkTextView* view = GTK_TEXT_VIEW(widget());
  if (model_.string() != bufferText(buffer_)) {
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
  GtkTextTag* tag = modelTag(buffer_);
  setTagFont(tag, model_.fontSize(), model_.isBoldFont());
  if (auto color = model_.textColor()) {
    GdkRGBA rgba{static_cast<float>(color->red), static_cast<float>(color->green), static_cast<float>(color->blue),
                 static_cast<float>(color->alpha)};
    g_object_set(tag, "foreground-rgba", &rgba, nullptr);
  } else {
    g_object_set(tag, "foreground-set", FALSE, nullptr);
  }
  if (auto color = model_.backgroundColor(); color && model_.drawsBackground()) {
    GdkRGBA rgba{static_cast<float>(color->red), static_cast<float>(color->green), static_cast<float>(color->blue),
                 static_cast<float>(color->alpha)};
    g_object_set(tag, "paragraph-background-rgba", &rgba, nullptr);
  } else {
    g_object_set(tag, "paragraph-background-set", FALSE, nullptr);
  }
  applyModelTag(buffer_);
  updating_ = false;
}

std::optional<CGFloat> TextViewPeer::heightForWidth(CGFloat width) const {
  int minimum = 0, natural = 0;
  gtk_widget_measure(widget(), GTK_ORIENTATION_VERTICAL, std::max(1, static_cast<int>(width)), &minimum, &natural, nullptr, nullptr);
  return static_cast<CGFloat>(natural);
}

void TextViewPeer::showSelection() {
  foundation::NSString text(model_.string());
  NSRange range = model_.selectedRange();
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

void TextViewPeer::scrollToVisible(foundation::NSRange) {
  gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(widget()), gtk_text_buffer_get_insert(buffer_));
}

std::unique_ptr<ViewPeer> makeTextViewPeer(NSTextView& view) { return std::make_unique<TextViewPeer>(view); }

}  // namespace appkit
