#include "Platform/AppKit/Peers/ControlPeers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "Platform/AppKit/Graphics/NSImagePaintable.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSProgressIndicator.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Peers/LabelWidget.h"
#include "Platform/AppKit/Peers/SelectionPeers.h"
#include "Platform/AppKit/Text/TextLayout.h"
#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

std::optional<NSSize> LeafPeer::naturalSize() const {
  int minimum = 0, natural = 0, minBaseline = -1, natBaseline = -1;
  gtk_widget_measure(widget(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, &minBaseline, &natBaseline);
  int width = natural;
  gtk_widget_measure(widget(), GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, &minBaseline, &natBaseline);
  reportedSize_ = NSSize{static_cast<double>(width), static_cast<double>(natural)};
  return reportedSize_;
}

bool LeafPeer::measuredSizeChanged() const {
  if (reportedSize_) {
    NSSize before = *reportedSize_;
    if (naturalSize() != before) return true;
  }
  if (reportedHeight_) {
    auto [width, before] = *reportedHeight_;
    if (naturalHeightForWidth(width) != before) return true;
  }
  return false;
}

std::optional<CGFloat> LeafPeer::naturalHeightForWidth(CGFloat width) const {
  int minimum = 0, natural = 0, minBaseline = -1, natBaseline = -1;
  gtk_widget_measure(widget(), GTK_ORIENTATION_VERTICAL, std::max(0, static_cast<int>(std::floor(width))), &minimum,
                     &natural, &minBaseline, &natBaseline);
  reportedHeight_ = std::pair(width, static_cast<CGFloat>(natural));
  return static_cast<CGFloat>(natural);
}

std::optional<CGFloat> LeafPeer::baselineFromTop() const {
  int minimum = 0, natural = 0, minBaseline = -1, natBaseline = -1;
  gtk_widget_measure(widget(), GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, &minBaseline, &natBaseline);
  if (natBaseline < 0) return std::nullopt;
  return static_cast<CGFloat>(natBaseline);
}

namespace {

// A button's action runs while the input that pressed it is the
// application's current event, so an action that needs one (a menu popped
// up for the event) has it. GTK does not hand "clicked" its event: a click
// and Space or Enter on the focused button both come as a release without
// a window location (menus then open at the button's centre).
void clickWithCurrentEvent(NSButton& button, NSEventType type) {
  auto app = NSApplication::shared();
  if (app->currentEvent()) {
    button.performClick(nullptr);
    return;
  }
  NSEvent event;
  event.type = type;
  event.clickCount = type == NSEventType::leftMouseUp ? 1 : 0;
  event.timestamp = static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
  app->setCurrentEvent(event);
  button.performClick(nullptr);
  app->setCurrentEvent(std::nullopt);
}

// Adds a style of the kit's buttons to the widget's display, the first
// time one of them is made.
void addDisplayStyleOnce(bool& added, GtkWidget* widget, const char* rules) {
  if (added) return;
  added = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rules, -1);
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(widget), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// Disclosure buttons sit in a row's height: no frame, padding or minimum
// size, small text (an outline group row's show/hide button). With no
// background of their own they take their row's text colour in either
// state: the theme's colour for a checked button is meant for the checked
// background it no longer has, and read 1.04:1 on the row.
void addDisclosureStyle(GtkWidget* widget) {
  static bool added = false;
  addDisplayStyleOnce(added, widget,
                      "button.wendaro-disclosure { padding: 0; min-width: 0; min-height: 0; border: none;"
                      " box-shadow: none; background: none; font-size: smaller; }"
                      " button.wendaro-disclosure, button.wendaro-disclosure:checked { color: inherit; }");
}

// An unbordered button whose image is scaled gives the image its whole
// frame, as the model's button does.
constexpr char kFramelessImageClass[] = "wendaro-frameless-image";
void addFramelessImageStyle(GtkWidget* widget) {
  static bool added = false;
  addDisplayStyleOnce(added, widget, "button.wendaro-frameless-image { padding: 0; min-width: 0; min-height: 0; }");
}

// A push-on/push-off button that is on: filled with the focus ring's
// colour, its text in the window's base colour, so the on state stands out
// from the off state and the page (GTK's flat toggle shows a faint grey,
// hardly unlike off). Its focus ring, in that colour too, stands out from
// the page as every ring does; a band of the base colour inside the ring
// sets it off from the fill. (One provider: GTK weighs the selectors'
// specificity only within a provider.)
constexpr char kToggleClass[] = "wendaro-toggle";
void addToggleStyle(GtkWidget* widget) {
  static bool added = false;
  const std::string rule = std::string("button.wendaro-toggle:checked { background-color: ") + kFocusRingCssColour +
                           "; background-image: none; box-shadow: none; color: @theme_base_color; }"
                           "button.wendaro-toggle:checked:focus:focus-visible { outline-color: " +
                           kFocusRingCssColour + "; box-shadow: inset 0 0 0 4px @theme_base_color; }";
  addDisplayStyleOnce(added, widget, rule.c_str());
}

// A button whose padding its child holds (movePaddingToChild): a text
// button of 90x34 was reported as 56x24. The child takes the theme's
// minimum content size too. The frame line stays on the button's own
// node: its colours follow the theme's states, which nothing else can
// borrow.
constexpr char kPaddingOnChildClass[] = "wendaro-padding-on-child";
void addPaddingOnChildStyle(GtkWidget* widget) {
  static bool added = false;
  addDisplayStyleOnce(added, widget, "button.wendaro-padding-on-child { padding: 0; min-width: 0; min-height: 0; }");
}

// A button of the small control size: as high as its text and a little
// room, not the theme's full button (a count's badge in a list's row). Its
// padding goes to its child as any button's does (the rule gives way to
// the padding-on-child one, which would lose to it on specificity).
constexpr char kSmallButtonClass[] = "wendaro-small";
void addSmallButtonStyle(GtkWidget* widget) {
  static bool added = false;
  addDisplayStyleOnce(added, widget,
                      "button.wendaro-small { min-height: 0; min-width: 0; }"
                      " button.wendaro-small:not(.wendaro-padding-on-child) { padding: 1px 6px; }"
                      " button.pill.wendaro-small:not(.wendaro-padding-on-child) { padding: 1px 7px; }");
}

GtkContentFit contentFitFor(NSImageScaling scaling) {
  switch (scaling) {
    case NSImageScaling::axesIndependently: return GTK_CONTENT_FIT_FILL;
    case NSImageScaling::proportionallyUpOrDown: return GTK_CONTENT_FIT_CONTAIN;
    case NSImageScaling::proportionallyDown:
    case NSImageScaling::none: break;
  }
  return GTK_CONTENT_FIT_SCALE_DOWN;
}

std::string cssClassFor(const NSButton& button) {
  switch (button.bezelStyle()) {
    case NSBezelStyle::inline_:
    case NSBezelStyle::recessed:
      return "pill";
    case NSBezelStyle::circular:
      return "circular";
    case NSBezelStyle::disclosure:
      return "wendaro-disclosure";
    default:
      return "";
  }
}

class ButtonPeer : public LeafPeer {
 public:
  explicit ButtonPeer(NSButton& button)
      : LeafPeer(button, newWidget(button)), button_(button) {
    if (isCheck(button)) {
      g_signal_connect(widget(), "toggled", G_CALLBACK(+[](GtkCheckButton* w, gpointer data) {
                         auto* peer = static_cast<ButtonPeer*>(data);
                         bool on = gtk_check_button_get_active(w);
                         if (peer->updating_ || on == (peer->button_.state() == NSControlStateValueOn)) return;
                         peer->button_.performClick(nullptr);
                       }),
                       this);
    } else {
      g_signal_connect(widget(), "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         clickWithCurrentEvent(static_cast<ButtonPeer*>(data)->button_, NSEventType::leftMouseUp);
                       }),
                       this);
    }
    shortcuts_ = gtk_shortcut_controller_new();
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(shortcuts_), GTK_SHORTCUT_SCOPE_MANAGED);
    gtk_widget_add_controller(widget(), shortcuts_);
  }

  ~ButtonPeer() override { clearShortcuts(); }

  static bool isCheck(const NSButton& button) {
    return NSButton::peerKindOf(button.buttonType()) == NSButton::PeerKind::check;
  }

  // A toggle's click flips the widget's state first; the model's own click
  // then flips its state the same way, and update() keeps them equal.
  static GtkWidget* newWidget(const NSButton& button) {
    switch (NSButton::peerKindOf(button.buttonType())) {
      case NSButton::PeerKind::check: return gtk_check_button_new();
      case NSButton::PeerKind::toggle: return gtk_toggle_button_new();
      case NSButton::PeerKind::push: break;
    }
    return gtk_button_new();
  }

  // An image-only button is named by the title it does not draw, or its
  // tool tip.
  std::optional<std::string> accessibleName() const override {
    if (auto name = LeafPeer::accessibleName()) return name;
    if (!button_.title().empty()) return button_.title();
    if (auto tip = button_.toolTip(); tip && !tip->empty()) return tip;
    return std::nullopt;
  }

  void update() override {
    LeafPeer::update();
    updating_ = true;
    gtk_widget_set_sensitive(widget(), button_.isEnabled());
    gtk_widget_set_opacity(widget(), button_.isTransparent() ? 0.0 : std::clamp(button_.alphaValue(), 0.0, 1.0));
    bool imageOnly = button_.imagePosition() == NSCellImagePosition::imageOnly;
    auto image = button_.image();
    // A scaled image is a picture that fits the button's content box (the
    // whole frame without a border); one at its own size is an icon.
    bool scaled = image && (imageOnly || button_.title().empty()) && button_.imageScaling() != NSImageScaling::none &&
                  !isCheck(button_);

    if (isCheck(button_)) {
      gtk_check_button_set_label(GTK_CHECK_BUTTON(widget()), button_.title().c_str());
      gtk_check_button_set_active(GTK_CHECK_BUTTON(widget()), button_.state() == NSControlStateValueOn);
      gtk_check_button_set_inconsistent(GTK_CHECK_BUTTON(widget()), button_.state() == NSControlStateValueMixed);
    } else if (button_.bezelStyle() == NSBezelStyle::disclosure && !image && button_.title().empty()) {
      // The triangle: pointing at the row when closed, down when open.
      shownImage_.reset();
      gtk_button_set_icon_name(GTK_BUTTON(widget()),
                               button_.state() == NSControlStateValueOn ? "pan-down-symbolic" : "pan-end-symbolic");
    } else if (scaled) {
      if (shownImage_ != image || !shownPicture_) {
        GdkPaintable* paintable = paintableForImage(image);
        GtkWidget* picture = gtk_picture_new();
        GdkPaintable* tinted = paintableInWidgetColor(paintable, picture);
        gtk_picture_set_paintable(GTK_PICTURE(picture), tinted);
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        if (tinted) g_object_unref(tinted);
        if (paintable) g_object_unref(paintable);
        gtk_button_set_child(GTK_BUTTON(widget()), picture);
        shownImage_ = image;
        shownPicture_ = picture;
      }
      gtk_picture_set_content_fit(GTK_PICTURE(shownPicture_), contentFitFor(button_.imageScaling()));
    } else if (image && image->iconName() && (imageOnly || button_.title().empty())) {
      shownImage_.reset();
      shownPicture_ = nullptr;
      gtk_button_set_icon_name(GTK_BUTTON(widget()), image->iconName()->c_str());
    } else if (image && (imageOnly || button_.title().empty())) {
      // Other images (drawn ones at the display's scale) through a
      // paintable; the child is made again only for another image.
      if (shownImage_ != image || shownPicture_) {
        shownPicture_ = nullptr;
        if (GtkWidget* child = imageWidgetForImage(image)) {
          gtk_button_set_child(GTK_BUTTON(widget()), child);
          shownImage_ = image;
        } else {
          shownImage_.reset();
          gtk_button_set_label(GTK_BUTTON(widget()), button_.title().c_str());
        }
      }
    } else {
      shownImage_.reset();
      shownPicture_ = nullptr;
      gtk_button_set_label(GTK_BUTTON(widget()), button_.title().c_str());
    }
    // GTK's own look of a button showing an image (which a child of ours
    // does not get by itself), with no room around it without a border.
    if (scaled) gtk_widget_add_css_class(widget(), "image-button");
    bool frameless = scaled && !button_.isBordered();
    if (frameless) addFramelessImageStyle(widget());
    if (frameless) {
      gtk_widget_add_css_class(widget(), kFramelessImageClass);
    } else {
      gtk_widget_remove_css_class(widget(), kFramelessImageClass);
    }
    if (GTK_IS_TOGGLE_BUTTON(widget())) {
      addToggleStyle(widget());
      gtk_widget_add_css_class(widget(), kToggleClass);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget()), button_.state() == NSControlStateValueOn);
    }
    // A button without a frame is GTK's flat style: the frame shows while
    // the pointer is inside, and while a toggle is on.
    if (!isCheck(button_)) {
      gtk_button_set_has_frame(GTK_BUTTON(widget()),
                               button_.isBordered() && !button_.showsBorderOnlyWhileMouseInside());
    }
    // A new bezel style replaces the old one's class.
    std::string css = cssClassFor(button_);
    if (css != cssClass_) {
      if (!cssClass_.empty()) gtk_widget_remove_css_class(widget(), cssClass_.c_str());
      if (css == "wendaro-disclosure") addDisclosureStyle(widget());
      if (!css.empty()) gtk_widget_add_css_class(widget(), css.c_str());
      cssClass_ = css;
    }
    const bool small = button_.controlSize() == NSControlSize::small || button_.controlSize() == NSControlSize::mini;
    if (small) {
      addSmallButtonStyle(widget());
      gtk_widget_add_css_class(widget(), kSmallButtonClass);
    } else {
      gtk_widget_remove_css_class(widget(), kSmallButtonClass);
    }
    if (!isCheck(button_)) movePaddingToChild(widget());
    // One that refuses the keyboard is no stop of Tab, nor takes it when
    // clicked.
    if (button_.refusesFirstResponder() != refusingKeyboard_) {
      refusingKeyboard_ = button_.refusesFirstResponder();
      gtk_widget_set_focusable(widget(), !refusingKeyboard_);
      gtk_widget_set_focus_on_click(widget(), !refusingKeyboard_);
    }
    updateShortcut();
    // GTK names a button by the label it was given: the name is told again.
    updateAccessibility(true);
    quietButtonChild(widget());
    updating_ = false;
  }

 private:
  void updateShortcut() {
    std::pair keyEquivalent{button_.keyEquivalent(), button_.keyEquivalentModifierMask()};
    if (shortcutFor_ == keyEquivalent) return;
    shortcutFor_ = keyEquivalent;
    clearShortcuts();
    if (keyEquivalent.first.empty()) return;
    if (auto accelerator = acceleratorForKeyEquivalent(keyEquivalent.first, keyEquivalent.second)) {
      if (GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accelerator->c_str())) {
        GtkShortcutAction* action = gtk_callback_action_new(
            +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
              clickWithCurrentEvent(static_cast<ButtonPeer*>(data)->button_, NSEventType::keyDown);
              return TRUE;
            },
            this, nullptr);
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts_), gtk_shortcut_new(trigger, action));
      }
    }
  }

  void clearShortcuts() {
    while (auto* old = static_cast<GtkShortcut*>(g_list_model_get_item(G_LIST_MODEL(shortcuts_), 0))) {
      gtk_shortcut_controller_remove_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts_), old);
      g_object_unref(old);
    }
  }

  NSButton& button_;
  GtkEventController* shortcuts_;
  std::string cssClass_;
  bool refusingKeyboard_ = false;
  // The image the button's child shows, when it shows one through a paintable,
  // and the child when it is a picture scaling it (owned by the button).
  std::shared_ptr<NSImage> shownImage_;
  GtkWidget* shownPicture_ = nullptr;
  std::optional<std::pair<std::string, NSEventModifierFlags>> shortcutFor_;
  bool updating_ = false;
};

// Text insets as CSS classes of padding ("wendaro-inset-2-2-0": leading,
// trailing, vertical), made once per inset on the display.
void setInsetClass(GtkWidget* widget, int leading, int trailing, int vertical) {
  static std::set<std::tuple<int, int, int>> made;
  std::string name = "wendaro-inset-" + std::to_string(leading) + "-" + std::to_string(trailing) + "-" + std::to_string(vertical);
  if (made.insert({leading, trailing, vertical}).second) {
    GtkCssProvider* css = gtk_css_provider_new();
    std::string rule = "label." + name + " { padding: " + std::to_string(vertical) + "px " + std::to_string(trailing) + "px " +
                       std::to_string(vertical) + "px " + std::to_string(leading) + "px; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1);
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(widget), GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }
  if (gtk_widget_has_css_class(widget, name.c_str())) return;
  char** classes = gtk_widget_get_css_classes(widget);
  for (char** c = classes; c && *c; ++c) {
    if (g_str_has_prefix(*c, "wendaro-inset-")) gtk_widget_remove_css_class(widget, *c);
  }
  g_strfreev(classes);
  gtk_widget_add_css_class(widget, name.c_str());
}

// A label's shown text with lines and indents inserted for its paragraphs,
// and the model's: a copy of the selection takes the model's text.
struct LabelShownText {
  std::string model;
  std::string shown;
  PangoText offsets;
};
constexpr char kLabelShownTextKey[] = "wendaro-label-shown-text";

void copyModelSelection(GtkLabel* label, gpointer) {
  auto* held = static_cast<const LabelShownText*>(g_object_get_data(G_OBJECT(label), kLabelShownTextKey));
  int start = 0, end = 0;
  const char* shown = gtk_label_get_text(label);
  // Else GTK copies its own text.
  if (!held || held->shown != shown || !gtk_label_get_selection_bounds(label, &start, &end)) return;
  std::size_t from = held->offsets.modelOffset(static_cast<std::size_t>(g_utf8_offset_to_pointer(shown, start) - shown));
  std::size_t to = held->offsets.modelOffset(static_cast<std::size_t>(g_utf8_offset_to_pointer(shown, end) - shown), true);
  from = std::min(from, held->model.size());
  std::string copied = held->model.substr(from, to > from ? to - from : 0);
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(label)), copied.c_str());
  g_signal_stop_emission_by_name(label, "copy-clipboard");
}

void keepModelTextForCopy(GtkLabel* label, const NSAttributedString& text, const PangoText& shown) {
  if (shown.insertsNothing()) {
    if (g_object_get_data(G_OBJECT(label), kLabelShownTextKey)) g_object_set_data(G_OBJECT(label), kLabelShownTextKey, nullptr);
    return;
  }
  if (!g_signal_handler_find(label, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(copyModelSelection), nullptr)) {
    g_signal_connect(label, "copy-clipboard", G_CALLBACK(copyModelSelection), nullptr);
  }
  g_object_set_data_full(G_OBJECT(label), kLabelShownTextKey, new LabelShownText{text.string(), shown.text(), shown},
                         [](gpointer data) { delete static_cast<LabelShownText*>(data); });
}

class LabelPeer : public LeafPeer {
 public:
  explicit LabelPeer(NSTextField& field)
      : LeafPeer(field, newMeasuringLabel(field.accessibilityRole() == NSAccessibilityLinkRole ? GTK_ACCESSIBLE_ROLE_LINK
                                                                                                 : GTK_ACCESSIBLE_ROLE_LABEL)),
        field_(field) {
    // A selectable text the keyboard enters (by Tab, or given back after
    // a page went) selects nothing: the selection is the user's own.
    static bool selectsNothingOnFocus = false;
    if (!selectsNothingOnFocus) {
      selectsNothingOnFocus = true;
      g_object_set(gtk_widget_get_settings(widget()), "gtk-label-select-on-focus", FALSE, nullptr);
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget()), GTK_ACCESSIBLE_PROPERTY_READ_ONLY, !field.isEditable(), -1);
    if (field.accessibilityRole() == NSAccessibilityLinkRole) gtk_widget_add_css_class(widget(), "wendaro-link");
    if (field.takesClicksBeforeSelection()) installModelClicks();
    if (field.linksAreKeyStops()) installLinkKeys();
  }

  ~LabelPeer() override {
    if (!linkFocus_) return;
    g_signal_handlers_disconnect_by_data(linkFocus_, this);
    setLabelCursorMoved(widget(), nullptr, nullptr);
  }

  // Read as its text; a label that shows none is left out.
  std::optional<std::string> accessibleName() const override {
    if (auto name = LeafPeer::accessibleName()) return name;
    if (shownText_.empty()) return std::nullopt;
    return shownText_;
  }
  bool leftOutOfAccessibility() const override {
    return LeafPeer::leftOutOfAccessibility() || (!accessibleName() && !field_.isEditable());
  }
  // GTK gives a label's links no accessible objects of their own: the
  // link the keyboard is on is read as the label's description.
  std::optional<std::string> accessibleDescription() const override {
    if (const ShownLink* link = focusedLink()) return "Link: " + link->text;
    return LeafPeer::accessibleDescription();
  }

  void update() override {
    LeafPeer::update();
    GtkLabel* label = GTK_LABEL(widget());
    auto text = field_.displayedAttributedString();
    auto cell = field_.cell();
    // The text as Pango shows it (with room for paragraph spacing and
    // indents); the attributes' offsets are into it.
    const PangoText shown(*text, field_.usesSingleLineMode());
    showText(*text, shown);
    shownText_ = text->string();
    keepModelTextForCopy(label, *text, shown);
    gtk_label_set_selectable(label, field_.isSelectable());
    // A selectable label that shows no text is no stop of Tab: there is
    // nothing to read or select, and nothing shows where the keyboard is.
    // (GTK asks a selectable label to take the keyboard even when it cannot,
    // and the label says it did: only one that cannot be asked moves on.)
    if (field_.isSelectable() && !field_.isEditable()) gtk_widget_set_can_focus(widget(), !shown.text().empty());
    bool wraps = field_.wraps() && !field_.usesSingleLineMode();
    gtk_label_set_wrap(label, wraps);
    gtk_label_set_single_line_mode(label, field_.usesSingleLineMode());
    gtk_label_set_wrap_mode(label, field_.lineBreakMode() == NSLineBreakMode::byCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    PangoEllipsizeMode ellipsize = pangoEllipsizeMode(field_.lineBreakMode());
    // A wrapping label wraps (GTK ellipsizes no last line of a wrapped text
    // without a number of lines); with a line limit the measuring label
    // counts and shows no more lines, the last one truncated where its
    // paragraph goes on.
    const std::size_t lineLimit = wraps ? field_.maximumNumberOfLines() : 0;
    setLabelLineLimit(widget(), static_cast<int>(std::min<std::size_t>(lineLimit, INT_MAX)));
    gtk_label_set_ellipsize(label, wraps ? PANGO_ELLIPSIZE_NONE : ellipsize);
    float xalign = 0;
    gtk_label_set_justify(label, GTK_JUSTIFY_LEFT);
    switch (field_.alignment()) {
      case NSTextAlignment::right:
        xalign = 1;
        gtk_label_set_justify(label, GTK_JUSTIFY_RIGHT);
        break;
      case NSTextAlignment::center:
        xalign = 0.5f;
        gtk_label_set_justify(label, GTK_JUSTIFY_CENTER);
        break;
      default:
        break;
    }
    gtk_label_set_xalign(label, xalign);
    placeText(cell.get());
    TextLayoutOptions options;
    auto font = field_.font();
    options.baseFont = font.get();
    // System colours take their values under the label's own appearance.
    PangoAttrList* attributes = field_.withEffectiveAppearance([&] { return newPangoAttrList(*text, shown, options); });
    gtk_label_set_attributes(label, attributes);
    pango_attr_list_unref(attributes);
    hasAttachments_ = false;
    text->enumerateAttributesInRange(NSRange{0, text->length()}, 0, [&](const NSAttributes& runAttributes, NSRange, bool& stop) {
      if (runAttributes.count(NSAttachmentAttributeName)) hasAttachments_ = stop = true;
    });
    if (hasAttachments_) gtk_widget_queue_draw(widget());
    keyboardLinkChanged();
    updateAccessibility();
  }

  // GtkLabel leaves the room of attachments blank: a label that holds any
  // is drawn by its cell, with our own Cairo text (the GtkLabel still
  // measures it, takes input and speaks to accessibility).
  bool drawsInPlaceOfWidget() const override { return hasAttachments_ && field_.cell(); }
  void snapshotInPlaceOfWidget(GtkSnapshot* snapshot, int width, int height) override {
    auto cell = field_.cell();
    if (!cell || width <= 0 || height <= 0) return;
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &area);
    auto previous = NSGraphicsContext::currentContext();
    NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(cr, true));
    cell->drawWithFrame(NSMakeRect(0, 0, width, height), &field_);
    NSGraphicsContext::setCurrentContext(previous);
    cairo_destroy(cr);
  }

 private:
  // A capture-phase click gesture runs before GtkLabel's own: the model's
  // mouseDown: decides, and a press it keeps (not left to the selection) is
  // claimed, so the label never sees it and its release goes to mouseUp:.
  void installModelClicks() {
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* g, int presses, double x, double y, gpointer data) {
                       auto* peer = static_cast<LabelPeer*>(data);
                       NSTextField& field = peer->field_;
                       auto keep = field.sharedAs<NSTextField>();
                       field.takeClickLeftToSelection();
                       peer->deliverClick(GTK_EVENT_CONTROLLER(g), NSEventType::leftMouseDown, presses, x, y);
                       gtk_gesture_set_state(GTK_GESTURE(g), field.takeClickLeftToSelection() ? GTK_EVENT_SEQUENCE_DENIED
                                                                                             : GTK_EVENT_SEQUENCE_CLAIMED);
                     }),
                     this);
    g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick* g, int presses, double x, double y, gpointer data) {
                       auto* peer = static_cast<LabelPeer*>(data);
                       auto keep = peer->field_.sharedAs<NSTextField>();
                       peer->deliverClick(GTK_EVENT_CONTROLLER(g), NSEventType::leftMouseUp, presses, x, y);
                     }),
                     this);
    gtk_widget_add_controller(widget(), GTK_EVENT_CONTROLLER(click));
  }

  // The click as an event (in the window's coordinates) to the model, as
  // the application's current event meanwhile.
  void deliverClick(GtkEventController* controller, NSEventType type, int presses, double x, double y) {
    NSRect bounds = field_.bounds();
    NSPoint local{bounds.origin.x + x, field_.isFlipped() ? bounds.origin.y + y : bounds.origin.y + bounds.size.height - y};
    NSEvent event;
    event.type = type;
    event.locationInWindow = field_.convertPointToView(local, nullptr);
    event.clickCount = presses;
    event.window = field_.window();
    if (GdkEvent* source = gtk_event_controller_get_current_event(controller)) {
      event.device = gdk_event_get_device(source);
      event.timestamp = gdk_event_get_time(source) / 1000.0;
    }
    auto app = NSApplication::shared();
    app->setCurrentEvent(event);
    if (type == NSEventType::leftMouseDown) field_.mouseDown(event);
    else field_.mouseUp(event);
    app->setCurrentEvent(std::nullopt);
  }

  // The text sits where the cell draws it: the cell's insets are the
  // label's padding (inside its allocation, so the peer covers the model
  // frame and GTK's measure includes them), a cell that keeps its text off
  // one side (room for a badge over the label's end) pads that side more,
  // and a cell that moves the text down within a taller frame sets the
  // vertical alignment.
  void placeText(NSCell* cell) {
    GtkWidget* w = widget();
    NSRect bounds = field_.bounds();
    NSRect plain = cell ? cell->NSCell::drawingRectForBounds(NSMakeRect(0, 0, 1000, 1000)) : NSMakeRect(0, 0, 1000, 1000);
    int leading = static_cast<int>(plain.origin.x), trailing = leading;
    // Probed in a frame taller than any text, so the alignment holds at any
    // height the frame later takes. Only a cell that moves the text
    // measures it for that; one that keeps it at its insets is spared
    // measuring a long text, which costs as much as laying it out.
    float yalign = 0;
    if (cell) {
      constexpr CGFloat tallerThanAnyText = 1e7;
      NSRect probe = NSMakeRect(0, 0, std::max<CGFloat>(bounds.size.width, 100), tallerThanAnyText);
      NSRect unaligned = cell->NSCell::drawingRectForBounds(probe);
      NSRect aligned = cell->drawingRectForBounds(probe);
      CGFloat spare = unaligned.size.height - aligned.size.height;
      if (spare > 0) yalign = static_cast<float>(std::clamp((aligned.origin.y - unaligned.origin.y) / spare, 0.0, 1.0));
      leading = std::max(leading, static_cast<int>(std::lround(aligned.minX() - probe.minX())));
      trailing = std::max(trailing, static_cast<int>(std::lround(probe.maxX() - aligned.maxX())));
    }
    setInsetClass(w, leading, trailing, static_cast<int>(plain.origin.y));
    gtk_label_set_yalign(GTK_LABEL(w), yalign);
  }

  // A link of the text as GTK's label holds it: a Tab stop of its own.
  struct ShownLink {
    std::size_t index = 0;  // the model's index of its first character
    int start = 0, end = 0;  // the shown text's characters
    std::string text;
  };

  // The text, with the model's links as the label's own where the keyboard
  // reaches them (GTK moves Tab through a label's markup links). Set only
  // when it changes: new markup puts the keyboard back on no link.
  void showText(const NSAttributedString& text, const PangoText& shown) {
    GtkLabel* label = GTK_LABEL(widget());
    std::string markup;
    std::vector<ShownLink> links;
    if (field_.linksAreKeyStops()) markup = linkMarkup(text, shown, links);
    if (markup.empty()) {
      links.clear();
      if (!shownMarkup_.empty() || shown.text() != gtk_label_get_text(label)) gtk_label_set_text(label, shown.text().c_str());
      shownMarkup_.clear();
    } else if (markup != shownMarkup_) {
      gtk_label_set_markup(label, markup.c_str());
      shownMarkup_ = std::move(markup);
    }
    links_ = std::move(links);
  }

  // The shown text as markup with a link for each run of the model's that
  // has a URL, or nothing when there is none (or the text makes no markup
  // GTK takes).
  static std::string linkMarkup(const NSAttributedString& text, const PangoText& shown, std::vector<ShownLink>& links) {
    const std::string& shownText = shown.text();
    const foundation::NSString& units = text.nsString();
    struct Run {
      std::size_t from, to;  // shown bytes
      std::string uri;
      ShownLink link;
    };
    std::vector<Run> runs;
    // Character offsets are counted on from the one before: the runs come
    // front to back.
    std::size_t countedBytes = 0, countedCharacters = 0;
    auto characterOffset = [&](std::size_t byte) {
      if (byte < countedBytes) {
        countedBytes = 0;
        countedCharacters = 0;
      }
      countedCharacters += static_cast<std::size_t>(
          g_utf8_strlen(shownText.c_str() + countedBytes, static_cast<gssize>(byte - countedBytes)));
      countedBytes = byte;
      return static_cast<int>(countedCharacters);
    };
    text.enumerateAttribute(NSLinkAttributeName, NSRange{0, text.length()}, 0,
                            [&](const foundation::AnyValue& value, NSRange range, bool&) {
                              std::string uri;
                              if (auto url = value.object<foundation::URL>()) {
                                uri = url->absoluteString();
                              } else if (const std::string* string = value.asString()) {
                                uri = *string;
                              }
                              if (uri.empty() || range.length == 0) return;
                              std::size_t from = shown.byteOffsetOfIndex(units, range.location);
                              std::size_t to = shown.byteOffsetOfIndex(units, range.location + range.length);
                              if (to <= from || to > shownText.size()) return;
                              Run run{from, to, uri, {}};
                              run.link.index = range.location;
                              run.link.start = characterOffset(from);
                              run.link.end = characterOffset(to);
                              run.link.text = shownText.substr(from, to - from);
                              runs.push_back(std::move(run));
                            });
    if (runs.empty()) return {};
    auto escaped = [](const std::string& piece) {
      char* e = g_markup_escape_text(piece.data(), static_cast<gssize>(piece.size()));
      std::string out = e;
      g_free(e);
      return out;
    };
    std::string markup, plain;
    std::size_t at = 0;
    for (const Run& run : runs) {
      if (run.from < at) continue;
      const std::string before = escaped(shownText.substr(at, run.from - at)), inside = escaped(shownText.substr(run.from, run.to - run.from));
      markup += before + "<a href=\"" + escaped(run.uri) + "\">" + inside + "</a>";
      plain += before + inside;
      at = run.to;
      links.push_back(run.link);
    }
    markup += escaped(shownText.substr(at));
    plain += escaped(shownText.substr(at));
    // Text that makes no markup (a control character) is shown plain, its
    // links left to the mouse. (Pango knows no links: GTK takes them out
    // first.)
    if (!pango_parse_markup(plain.c_str(), static_cast<int>(plain.size()), 0, nullptr, nullptr, nullptr, nullptr)) {
      links.clear();
      return {};
    }
    return markup;
  }

  // Return on a link (GTK's activate-current-link) opens it through the
  // model; GTK never opens a link itself (a click on one is the model's).
  void installLinkKeys() {
    GtkWidget* w = widget();
    g_signal_connect(w, "activate-current-link", G_CALLBACK(+[](GtkLabel*, gpointer data) {
                       static_cast<LabelPeer*>(data)->activatingByKeys_ = true;
                     }),
                     this);
    g_signal_connect_after(w, "activate-current-link", G_CALLBACK(+[](GtkLabel*, gpointer data) {
                             static_cast<LabelPeer*>(data)->activatingByKeys_ = false;
                           }),
                           this);
    g_signal_connect(w, "activate-link", G_CALLBACK(+[](GtkLabel*, const char*, gpointer data) -> gboolean {
                       auto* peer = static_cast<LabelPeer*>(data);
                       if (!std::exchange(peer->activatingByKeys_, false)) return TRUE;
                       if (const ShownLink* link = peer->focusedLink()) {
                         auto keep = peer->field_.sharedAs<NSTextField>();
                         peer->field_.keyboardActivatedLink(link->index);
                       }
                       return TRUE;
                     }),
                     this);
    setLabelCursorMoved(w, +[](GtkWidget*, gpointer data) { static_cast<LabelPeer*>(data)->keyboardLinkChanged(); }, this);
    linkFocus_ = gtk_event_controller_focus_new();
    g_signal_connect(linkFocus_, "leave", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer data) {
                       static_cast<LabelPeer*>(data)->keyboardLinkChanged();
                     }),
                     this);
    gtk_widget_add_controller(w, linkFocus_);
  }

  // The link the keyboard is on: the label has the keyboard and its cursor
  // (no selection) at a link's start.
  const ShownLink* focusedLink() const {
    if (links_.empty() || !gtk_widget_is_focus(widget())) return nullptr;
    int start = 0, end = 0;
    if (gtk_label_get_selection_bounds(GTK_LABEL(widget()), &start, &end) && start != end) return nullptr;
    for (const ShownLink& link : links_) {
      if (start >= link.start && start < link.end) return &link;
    }
    return nullptr;
  }

  // The keyboard moved on or off a link: the model and a reader hear of it,
  // and a label given the keyboard back returns to the link. While the label
  // has no keyboard the model keeps the last link.
  void keyboardLinkChanged() {
    if (!field_.linksAreKeyStops()) return;
    if (gtk_widget_is_focus(widget())) {
      const ShownLink* link = focusedLink();
      field_.userMovedKeyboardToLink(link ? std::optional<std::size_t>(link->index) : std::nullopt);
    }
    int refocus = -1;
    if (const auto& index = field_.keyboardLink()) {
      for (const ShownLink& link : links_) {
        if (link.index == *index) refocus = link.start;
      }
    }
    setLabelRefocusOffset(widget(), refocus);
    updateAccessibility();
  }

  NSTextField& field_;
  // The text shown, as a reader hears it.
  std::string shownText_;
  bool hasAttachments_ = false;
  // The markup last given, empty for plain text.
  std::string shownMarkup_;
  std::vector<ShownLink> links_;
  GtkEventController* linkFocus_ = nullptr;
  // Return is opening the focused link (not a click on one).
  bool activatingByKeys_ = false;
};

class ProgressPeer : public LeafPeer {
 public:
  explicit ProgressPeer(NSProgressIndicator& indicator)
      : LeafPeer(indicator, indicator.style() == NSProgressIndicatorStyle::spinning ? gtk_spinner_new()
                                                                                    : gtk_progress_bar_new()),
        indicator_(indicator) {}

  ~ProgressPeer() override { stopPulsing(); }

  // Without a label of its own, an indicator is read as what it shows
  // (GTK would call it by its type's name).
  std::optional<std::string> accessibleName() const override {
    if (auto name = LeafPeer::accessibleName()) return name;
    return indicator_.style() == NSProgressIndicatorStyle::spinning ? "Busy" : "Progress";
  }
  // Stopped and not displayed then, it shows nothing and says nothing.
  bool leftOutOfAccessibility() const override {
    return LeafPeer::leftOutOfAccessibility() || !(indicator_.isRunning() || indicator_.isDisplayedWhenStopped());
  }

  // Its size is the model's (a spinner's natural size is its theme's).
  std::optional<NSSize> naturalSize() const override { return std::nullopt; }
  bool hasNaturalSize() const override { return false; }

  void update() override {
    LeafPeer::update();
    bool shown = indicator_.isRunning() || indicator_.isDisplayedWhenStopped();
    if (!shown) gtk_widget_set_opacity(widget(), 0);
    if (GTK_IS_SPINNER(widget())) {
      gtk_spinner_set_spinning(GTK_SPINNER(widget()), indicator_.isRunning());
      return;
    }
    // An indeterminate bar pulses while it runs, paced by the frame clock.
    if (indicator_.isIndeterminate()) {
      if (indicator_.isRunning()) {
        startPulsing();
      } else {
        stopPulsing();
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget()), 0);
      }
      return;
    }
    stopPulsing();
    double span = indicator_.maxValue() - indicator_.minValue();
    double fraction = span > 0 ? (indicator_.doubleValue() - indicator_.minValue()) / span : 0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget()), std::clamp(fraction, 0.0, 1.0));
  }

 private:
  void startPulsing() {
    if (tick_) return;
    gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(widget()), 0.05);
    tick_ = gtk_widget_add_tick_callback(
        widget(),
        +[](GtkWidget* w, GdkFrameClock* clock, gpointer data) -> gboolean {
          auto* peer = static_cast<ProgressPeer*>(data);
          gint64 now = gdk_frame_clock_get_frame_time(clock);
          // About ten steps a second, whatever the frame rate.
          if (now - peer->lastPulse_ >= 100000) {
            peer->lastPulse_ = now;
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(w));
          }
          return G_SOURCE_CONTINUE;
        },
        this, nullptr);
  }

  void stopPulsing() {
    if (!tick_) return;
    gtk_widget_remove_tick_callback(widget(), tick_);
    tick_ = 0;
  }

  NSProgressIndicator& indicator_;
  guint tick_ = 0;
  gint64 lastPulse_ = 0;
};

}  // namespace

void movePaddingToChild(GtkWidget* button) {
  GtkWidget* child = gtk_button_get_child(GTK_BUTTON(button));
  // Measured as the theme has it: no class of ours, the child as it is.
  gtk_widget_remove_css_class(button, kPaddingOnChildClass);
  if (!child) return;
  gtk_widget_set_size_request(child, -1, -1);
  gtk_widget_set_margin_start(child, 0);
  gtk_widget_set_margin_end(child, 0);
  gtk_widget_set_margin_top(child, 0);
  gtk_widget_set_margin_bottom(child, 0);
  GtkStyleContext* style = gtk_widget_get_style_context(button);
  GtkBorder padding{}, border{}, margin{};
  gtk_style_context_get_padding(style, &padding);
  if (padding.left == 0 && padding.right == 0 && padding.top == 0 && padding.bottom == 0) return;
  gtk_style_context_get_border(style, &border);
  gtk_style_context_get_margin(style, &margin);
  int buttonWidth = 0, buttonHeight = 0, childWidth = 0, childHeight = 0;
  gtk_widget_measure(button, GTK_ORIENTATION_HORIZONTAL, -1, &buttonWidth, nullptr, nullptr, nullptr);
  gtk_widget_measure(button, GTK_ORIENTATION_VERTICAL, -1, &buttonHeight, nullptr, nullptr, nullptr);
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &childWidth, nullptr, nullptr, nullptr);
  gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &childHeight, nullptr, nullptr, nullptr);
  // The content box's least size: the theme's minimum where that is more
  // than the child needs (a child that needs more grows as before).
  const int contentWidth = buttonWidth - margin.left - margin.right - border.left - border.right - padding.left - padding.right;
  const int contentHeight = buttonHeight - margin.top - margin.bottom - border.top - border.bottom - padding.top - padding.bottom;
  gtk_widget_set_size_request(child, contentWidth > childWidth ? contentWidth : -1, contentHeight > childHeight ? contentHeight : -1);
  gtk_widget_set_margin_start(child, padding.left);
  gtk_widget_set_margin_end(child, padding.right);
  gtk_widget_set_margin_top(child, padding.top);
  gtk_widget_set_margin_bottom(child, padding.bottom);
  addPaddingOnChildStyle(button);
  gtk_widget_add_css_class(button, kPaddingOnChildClass);
}

std::optional<std::string> acceleratorForKeyEquivalent(const std::string& key, NSEventModifierFlags modifiers) {
  auto refuse = [&](const std::string& why) -> std::optional<std::string> {
    foundation::NSLog("WARN: key equivalent " + foundation::quoted(key) + " " + why + "; it is not available as a shortcut");
    return std::nullopt;
  };
  if (key.empty()) return std::nullopt;
  if (modifiers & NSEventModifierFlagControl) return refuse("asks for Control, which has no Linux form beside Command");
  gunichar c = g_utf8_get_char_validated(key.c_str(), static_cast<gssize>(key.size()));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || g_utf8_strlen(key.c_str(), -1) != 1) {
    return refuse("is not one character");
  }
  // An upper-case letter is the letter with Shift.
  if (g_unichar_isupper(c)) {
    c = g_unichar_tolower(c);
    modifiers |= NSEventModifierFlagShift;
  }
  std::string text;
  if (modifiers & NSEventModifierFlagCommand) text += "<Control>";
  if (modifiers & NSEventModifierFlagOption) text += "<Alt>";
  if (modifiers & NSEventModifierFlagShift) text += "<Shift>";
  switch (c) {
    case '\r':
      return text + "Return";
    case 0x1b:
      return text + "Escape";
    case '\t':
      return text + "Tab";
    case 0x7f:
    case '\b':
      return text + "BackSpace";
    case 0xF700:
      return text + "Up";
    case 0xF701:
      return text + "Down";
    case 0xF702:
      return text + "Left";
    case 0xF703:
      return text + "Right";
    default:
      break;
  }
  // F1 to F35.
  if (c >= 0xF704 && c <= 0xF726) return text + "F" + std::to_string(c - 0xF704 + 1);
  const char* name = gdk_keyval_name(gdk_unicode_to_keyval(c));
  if (!name || c < 0x20) return refuse("has no key name");
  return text + name;
}

std::unique_ptr<ViewPeer> makeButtonPeer(NSButton& button) { return std::make_unique<ButtonPeer>(button); }
std::unique_ptr<ViewPeer> makeLabelPeer(NSTextField& field) { return std::make_unique<LabelPeer>(field); }
std::unique_ptr<ViewPeer> makeProgressPeer(NSProgressIndicator& indicator) {
  return std::make_unique<ProgressPeer>(indicator);
}

}  // namespace appkit
