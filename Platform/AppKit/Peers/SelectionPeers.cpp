#include "Platform/AppKit/Peers/SelectionPeers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/AppKit/Controls/NSColorWell.h"
#include "Platform/AppKit/Controls/NSImageView.h"
#include "Platform/AppKit/Controls/NSPopUpButton.h"
#include "Platform/AppKit/Controls/NSSegmentedControl.h"
#include "Platform/AppKit/Controls/NSSlider.h"
#include "Platform/AppKit/Graphics/NSImagePaintable.h"
#include "Platform/AppKit/Peers/ControlPeers.h"
#include "Platform/AppKit/Peers/MenuPeer.h"

namespace appkit {

void quietButtonChild(GtkWidget* button) {
  GtkWidget* child = GTK_IS_BUTTON(button) ? gtk_button_get_child(GTK_BUTTON(button)) : nullptr;
  if (child && !GTK_IS_LABEL(child)) gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void setAccessibleLabel(GtkWidget* widget, const std::string& title, const std::optional<std::string>& toolTip) {
  const std::string* label = !title.empty() ? &title : toolTip && !toolTip->empty() ? &*toolTip : nullptr;
  if (label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label->c_str(), -1);
  } else {
    gtk_accessible_reset_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL);
  }
}

namespace {

// --- Segmented control: a linked box of toggle buttons, one per segment.

class SegmentedPeer : public LeafPeer {
 public:
  explicit SegmentedPeer(NSSegmentedControl& control)
      : LeafPeer(control, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)), control_(control) {
    gtk_widget_add_css_class(widget(), "linked");
    gtk_widget_add_css_class(widget(), "wendaro-segments");
    installSegmentStyle(widget());
  }

  // The model gives every segment its width: GTK's padding must not make
  // a segment wider than that.
  static void installSegmentStyle(GtkWidget* widget) {
    static GdkDisplay* installedOn = nullptr;
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (installedOn == display) return;
    installedOn = display;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, ".wendaro-segments > button { padding-left: 0; padding-right: 0; min-width: 0; }", -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }

  void update() override {
    LeafPeer::update();
    updating_ = true;
    auto count = static_cast<std::size_t>(control_.segmentCount());
    while (buttons_.size() > count) {
      gtk_box_remove(GTK_BOX(widget()), buttons_.back());
      buttons_.pop_back();
    }
    while (buttons_.size() < count) {
      GtkWidget* button = gtk_toggle_button_new();
      g_object_set_data(G_OBJECT(button), "wendaro-segment", GINT_TO_POINTER(static_cast<int>(buttons_.size())));
      g_signal_connect(button, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer data) {
                         auto* peer = static_cast<SegmentedPeer*>(data);
                         if (peer->updating_) return;
                         long segment = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(b), "wendaro-segment"));
                         peer->control_.clickSegment(segment);
                         // The model decides what is selected (a momentary
                         // click ends unselected).
                         peer->update();
                       }),
                       this);
      gtk_box_append(GTK_BOX(widget()), button);
      buttons_.push_back(button);
    }
    gtk_widget_set_sensitive(widget(), control_.isEnabled());
    for (std::size_t i = 0; i < count; ++i) {
      long segment = static_cast<long>(i);
      GtkWidget* button = buttons_[i];
      auto image = control_.imageForSegment(segment);
      std::string label = control_.labelForSegment(segment);
      GtkWidget* child = nullptr;
      if (image) child = imageWidgetForImage(image);
      if (!child && !label.empty()) child = gtk_label_new(label.c_str());
      gtk_button_set_child(GTK_BUTTON(button), child);
      gtk_widget_set_size_request(button, static_cast<int>(std::lround(control_.layoutWidthForSegment(segment))), -1);
      gtk_widget_set_sensitive(button, control_.isEnabledForSegment(segment));
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), control_.isSelectedForSegment(segment));
      auto tip = control_.toolTipForSegment(segment);
      setWidgetToolTip(button, tip);
      auto named = control_.accessibilityLabelForSegment(segment);
      setAccessibleLabel(button, label, named ? named : tip);
      quietButtonChild(button);
      // A segment that shows nothing (the filler at the end of a bar) is
      // no control to a reader.
      bool empty = !child && (!named || named->empty()) && (!tip || tip->empty());
      gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_HIDDEN, empty ? TRUE : FALSE, -1);
    }
    updating_ = false;
  }

  const std::vector<GtkWidget*>& buttons() const { return buttons_; }

 private:
  NSSegmentedControl& control_;
  std::vector<GtkWidget*> buttons_;
  bool updating_ = false;
};

// --- Pop-up button: a menu button whose popover shows the menu's model.
//
// The popover makes a row widget for every item the moment its model
// changes, so the model follows the menu only while the popover shows and
// as it opens: a closed pop-up of hundreds of items whose items are rebuilt
// often costs next to nothing.

class PopUpPeer : public LeafPeer {
 public:
  explicit PopUpPeer(NSPopUpButton& button) : LeafPeer(button, makeMenuButton()), button_(button) {
    // A pop-up that chooses one of its items is a combo box to a reader,
    // named for what it chooses; its value is the text it shows (GTK 4.8
    // gives no other control than a range a value of its own). The role
    // can be set only until GTK realizes the button. A pull-down menu
    // stays a button.
    if (!button.pullsDown()) {
      g_object_set(menuButtonToggle(widget()), "accessible-role", GTK_ACCESSIBLE_ROLE_COMBO_BOX, nullptr);
    }
    std::weak_ptr<NSPopUpButton> weak = button.sharedAs<NSPopUpButton>();
    model_.setChooser([weak](const std::shared_ptr<NSMenuItem>& item) {
      if (auto b = weak.lock()) b->chooseItem(item);
    });
    gtk_widget_insert_action_group(widget(), "popup", model_.actions());
    popover_ = gtk_popover_menu_new_from_model(model_.model());
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(widget()), popover_);
    gtk_menu_button_set_create_popup_func(
        GTK_MENU_BUTTON(widget()), +[](GtkMenuButton*, gpointer data) { static_cast<PopUpPeer*>(data)->buildMenu(); }, this,
        nullptr);
  }
  ~PopUpPeer() override { gtk_menu_button_set_create_popup_func(GTK_MENU_BUTTON(widget()), nullptr, nullptr, nullptr); }

  void update() override {
    LeafPeer::update();
    gtk_widget_set_sensitive(widget(), button_.isEnabled());
    if (gtk_widget_get_visible(popover_)) buildMenu();
    std::string title = button_.displayedTitle();
    gtk_menu_button_set_label(GTK_MENU_BUTTON(widget()), title.c_str());
    movePaddingToChild(menuButtonToggle(widget()));
    quietArrows(widget());
    setWidgetToolTip(widget(), button_.toolTip());
    // The inner button takes the keyboard (the menu button hands it on) and
    // carries the name alone: GTK also labels it by the title it shows,
    // which a reader would hear after the name.
    gtk_widget_set_focusable(widget(), FALSE);
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(namedWidget()), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    updateAccessibility(true);
    auto menu = button_.menu();
    nameMenuPopover(popover_, menu && !menu->title().empty() ? menu->title() : accessibleName().value_or(""));
  }

  // The button inside GTK's menu button is the control a reader meets.
  GtkWidget* namedWidget() const override { return menuButtonToggle(widget()); }

  // Named by the item it shows, or its tool tip.
  std::optional<std::string> accessibleName() const override {
    if (auto name = LeafPeer::accessibleName()) return name;
    std::string title = button_.displayedTitle();
    if (!title.empty()) return title;
    if (auto tip = button_.toolTip(); tip && !tip->empty()) return tip;
    return std::nullopt;
  }

 private:
  // The arrow beside the title is drawing, part of the button: no object
  // of its own to assistive technologies.
  static void quietArrows(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_POPOVER(child)) continue;
      if (g_strcmp0(gtk_widget_get_css_name(child), "arrow") == 0) {
        gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
      }
      quietArrows(child);
    }
  }

  // Brings the model up to date with the menu, when it changed.
  void buildMenu() {
    auto menu = button_.menu();
    if (menu.get() == builtFor_ && menu->generation() == generation_) return;
    builtFor_ = menu.get();
    generation_ = menu->generation();
    model_.rebuild(menu.get(), "popup");
    for (const auto& row : model_.imageRows()) gtk_popover_menu_add_child(GTK_POPOVER_MENU(popover_), row.widget, row.id.c_str());
  }

  NSPopUpButton& button_;
  MenuModel model_;
  GtkWidget* popover_;
  const NSMenu* builtFor_ = nullptr;
  std::uint64_t generation_ = 0;
};

// --- Slider: a GtkScale over the model's range.

class SliderPeer : public LeafPeer {
 public:
  explicit SliderPeer(NSSlider& slider)
      : LeafPeer(slider, gtk_scale_new(slider.isVertical() ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, nullptr)),
        slider_(slider) {
    gtk_scale_set_draw_value(GTK_SCALE(widget()), FALSE);
    if (slider.isVertical()) gtk_range_set_inverted(GTK_RANGE(widget()), TRUE);
    g_signal_connect(widget(), "value-changed", G_CALLBACK(+[](GtkRange* range, gpointer data) {
                       auto* peer = static_cast<SliderPeer*>(data);
                       if (peer->updating_) return;
                       peer->slider_.userMovedTo(gtk_range_get_value(range));
                     }),
                     this);
  }

  void update() override {
    LeafPeer::update();
    updating_ = true;
    gtk_widget_set_sensitive(widget(), slider_.isEnabled());
    double span = slider_.maxValue() - slider_.minValue();
    gtk_range_set_range(GTK_RANGE(widget()), slider_.minValue(), slider_.maxValue() + (span > 0 ? 0 : 1e-9));
    gtk_range_set_value(GTK_RANGE(widget()), slider_.doubleValue());
    setWidgetToolTip(widget(), slider_.toolTip());
    setAccessibleLabel(widget(), slider_.stringValue(), slider_.toolTip());
    updating_ = false;
  }

 private:
  NSSlider& slider_;
  bool updating_ = false;
};

// --- Colour well: a GtkColorButton.

class ColorWellPeer : public LeafPeer {
 public:
  explicit ColorWellPeer(NSColorWell& well) : LeafPeer(well, gtk_color_button_new()), well_(well) {
    g_signal_connect(widget(), "color-set", G_CALLBACK(+[](GtkColorButton* b, gpointer data) {
                       GdkRGBA rgba;
                       gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(b), &rgba);
                       static_cast<ColorWellPeer*>(data)->well_.userPicked(
                           NSColor::withRed(rgba.red, rgba.green, rgba.blue, rgba.alpha));
                     }),
                     this);
  }

  std::optional<NSSize> naturalSize() const override { return std::nullopt; }
  bool hasNaturalSize() const override { return false; }

  void update() override {
    LeafPeer::update();
    gtk_widget_set_sensitive(widget(), well_.isEnabled());
    NSColorComponents c = well_.color()->components();
    GdkRGBA rgba{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue), static_cast<float>(c.alpha)};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(widget()), &rgba);
    setAccessibleLabel(widget(), "", well_.toolTip());
  }

 private:
  NSColorWell& well_;
};

// --- Image view: a picture in a box that covers the frame; the picture
// sits in it by the alignment.

class ImageViewPeer : public LeafPeer {
 public:
  explicit ImageViewPeer(NSImageView& view)
      : LeafPeer(view, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)), view_(view), picture_(gtk_picture_new()) {
    gtk_widget_set_hexpand(picture_, TRUE);
    gtk_widget_set_vexpand(picture_, TRUE);
    gtk_picture_set_can_shrink(GTK_PICTURE(picture_), TRUE);
    // A helper of the box, which carries the view's name: an unnamed
    // picture is not what a reader should stop at.
    gtk_accessible_update_state(GTK_ACCESSIBLE(picture_), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(GTK_BOX(widget()), picture_);
  }

  std::optional<NSSize> naturalSize() const override { return std::nullopt; }
  bool hasNaturalSize() const override { return false; }

  // Described by its accessibility label, else its tool tip.
  std::optional<std::string> accessibleName() const override {
    if (auto name = LeafPeer::accessibleName()) return name;
    if (auto tip = view_.toolTip(); tip && !tip->empty()) return tip;
    return std::nullopt;
  }

  void update() override {
    LeafPeer::update();
    auto image = view_.image();
    if (image.get() != shown_) {
      shown_ = image.get();
      // GtkPicture hands its paintable no colours: a template takes the
      // picture's foreground colour through a tinting paintable.
      GdkPaintable* paintable = paintableForImage(image);
      GdkPaintable* shown = paintableInWidgetColor(paintable, picture_);
      gtk_picture_set_paintable(GTK_PICTURE(picture_), shown);
      if (shown) g_object_unref(shown);
      if (paintable) g_object_unref(paintable);
    }
    GtkContentFit fit = GTK_CONTENT_FIT_SCALE_DOWN;
    switch (view_.imageScaling()) {
      case NSImageScaling::proportionallyDown:
        fit = GTK_CONTENT_FIT_SCALE_DOWN;
        break;
      case NSImageScaling::axesIndependently:
        fit = GTK_CONTENT_FIT_FILL;
        break;
      case NSImageScaling::none:
        // Natural size, clipped by the frame.
        fit = GTK_CONTENT_FIT_SCALE_DOWN;
        break;
      case NSImageScaling::proportionallyUpOrDown:
        fit = GTK_CONTENT_FIT_CONTAIN;
        break;
    }
    gtk_picture_set_content_fit(GTK_PICTURE(picture_), fit);
    GtkAlign h = GTK_ALIGN_CENTER, v = GTK_ALIGN_CENTER;
    switch (view_.imageAlignment()) {
      case NSImageAlignment::top: v = GTK_ALIGN_START; break;
      case NSImageAlignment::topLeft: v = GTK_ALIGN_START; h = GTK_ALIGN_START; break;
      case NSImageAlignment::topRight: v = GTK_ALIGN_START; h = GTK_ALIGN_END; break;
      case NSImageAlignment::left: h = GTK_ALIGN_START; break;
      case NSImageAlignment::bottom: v = GTK_ALIGN_END; break;
      case NSImageAlignment::bottomLeft: v = GTK_ALIGN_END; h = GTK_ALIGN_START; break;
      case NSImageAlignment::bottomRight: v = GTK_ALIGN_END; h = GTK_ALIGN_END; break;
      case NSImageAlignment::right: h = GTK_ALIGN_END; break;
      case NSImageAlignment::center: break;
    }
    // Scaled to fill both ways, the picture takes the whole frame.
    bool fills = view_.imageScaling() == NSImageScaling::axesIndependently;
    gtk_widget_set_halign(picture_, fills ? GTK_ALIGN_FILL : h);
    gtk_widget_set_valign(picture_, fills ? GTK_ALIGN_FILL : v);
    gtk_widget_set_hexpand(picture_, fills);
    gtk_widget_set_vexpand(picture_, fills);
    setWidgetToolTip(widget(), view_.toolTip());
  }

 private:
  NSImageView& view_;
  GtkWidget* picture_;
  const NSImage* shown_ = nullptr;
};

}  // namespace

std::unique_ptr<ViewPeer> makeSegmentedPeer(NSSegmentedControl& control) { return std::make_unique<SegmentedPeer>(control); }
std::unique_ptr<ViewPeer> makePopUpPeer(NSPopUpButton& button) { return std::make_unique<PopUpPeer>(button); }
std::unique_ptr<ViewPeer> makeSliderPeer(NSSlider& slider) { return std::make_unique<SliderPeer>(slider); }
std::unique_ptr<ViewPeer> makeColorWellPeer(NSColorWell& well) { return std::make_unique<ColorWellPeer>(well); }
std::unique_ptr<ViewPeer> makeImageViewPeer(NSImageView& view) { return std::make_unique<ImageViewPeer>(view); }

}  // namespace appkit
