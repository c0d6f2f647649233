#include "Platform/AppKit/Peers/MenuPeer.h"

#include <cmath>
#include <cstdint>

#include "Platform/AppKit/Graphics/NSImagePaintable.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSMenu.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Peers/ControlPeers.h"
#include "Platform/AppKit/Peers/ScrollPeers.h"
#include "Platform/AppKit/Peers/ViewPeer.h"

namespace appkit {

namespace {

using WeakItem = std::weak_ptr<NSMenuItem>;

// An item's action in a model: the item, and the model's chooser when set.
struct ItemAction {
  WeakItem item;
  MenuModel::Chooser chooser;
};
void deleteItemAction(gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }

// Chosen in a menu: the item's menu sends its action (validated again, a
// target may have changed its mind since the menu opened).
void itemChosen(const std::shared_ptr<NSMenuItem>& item) {
  auto menu = item->menu();
  if (!menu) return;
  menu->update();
  menu->performActionForItem(item);
}

std::string acceleratorOf(const NSMenuItem& item) {
  if (item.keyEquivalent().empty()) return {};
  return acceleratorForKeyEquivalent(item.keyEquivalent(), item.keyEquivalentModifierMask()).value_or("");
}

constexpr int kMenuIconSize = 16;
// The height of the arrow of a popover that points at its widget.
constexpr int kPopoverArrowHeight = 12;

// A row for an item with an image: icon, title and key equivalent, which
// activates the item's action and closes its popover.
GtkWidget* makeImageRow(const NSMenuItem& item, const std::string& actionName) {
  GtkWidget* button = GTK_WIDGET(g_object_new(GTK_TYPE_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_MENU_ITEM, nullptr));
  gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
  gtk_widget_add_css_class(button, "flat");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  // A template picture takes the menu's text colour, as a theme's
  // symbolic icon does: one tint in every row, light or dark.
  GtkWidget* icon = nullptr;
  if (GdkPaintable* paintable = paintableForImage(item.image())) {
    icon = gtk_image_new_from_paintable(paintable);
    g_object_unref(paintable);
  }
  if (icon) {
    // One size for every row, whatever an image's own (a picture file's is
    // not known before it is drawn): the titles line up, as in the
    // desktop's menus.
    gtk_image_set_pixel_size(GTK_IMAGE(icon), kMenuIconSize);
    // Drawing beside the title, which names the row.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(GTK_BOX(box), icon);
  }
  GtkWidget* title = gtk_label_new(item.title().c_str());
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_widget_set_hexpand(title, TRUE);
  gtk_box_append(GTK_BOX(box), title);
  if (std::string accel = acceleratorOf(item); !accel.empty()) {
    guint key = 0;
    GdkModifierType mods{};
    if (gtk_accelerator_parse(accel.c_str(), &key, &mods)) {
      char* text = gtk_accelerator_get_label(key, mods);
      GtkWidget* shortcut = gtk_label_new(text);
      g_free(text);
      gtk_widget_add_css_class(shortcut, "dim-label");
      gtk_box_append(GTK_BOX(box), shortcut);
    }
  }
  gtk_button_set_child(GTK_BUTTON(button), box);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, item.title().c_str(), -1);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), actionName.c_str());
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer) {
                     if (GtkWidget* popover = gtk_widget_get_ancestor(GTK_WIDGET(b), GTK_TYPE_POPOVER)) {
                       gtk_popover_popdown(GTK_POPOVER(popover));
                     }
                   }),
                   nullptr);
  return g_object_ref_sink(button);
}

// What a model made of the menu shows, but for the items' enabled states.
void describeStructure(const NSMenu& menu, std::string& out) {
  auto address = [](const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); };
  for (const auto& item : menu.itemArray()) {
    if (item->isHidden()) continue;
    if (item->isSeparatorItem()) {
      out += "-\n";
      continue;
    }
    // The item itself too: the actions speak of it.
    out += address(item.get()) + "\t" + item->title() + "\t" + acceleratorOf(*item) + "\t" +
           (item->state() != 0 ? "on" : "off") + "\t" + address(item->image().get());
    if (auto submenu = item->submenu()) {
      out += "{\n";
      describeStructure(*submenu, out);
      out += "}";
    }
    out += "\n";
  }
}

}  // namespace

// --- The model

MenuModel::MenuModel() : root_(g_menu_new()), actions_(g_simple_action_group_new()) {}

MenuModel::~MenuModel() {
  rebuild(nullptr, "");
  g_object_unref(root_);
  g_object_unref(actions_);
}

void MenuModel::rebuild(NSMenu* menu, const std::string& group) {
  std::string structure;
  if (menu) {
    structure = group + "\n";
    describeStructure(*menu, structure);
    if (structure == structure_) {
      for (std::size_t i = 0; i < actionNames_.size(); ++i) {
        auto item = actionItems_[i].lock();
        GAction* action = g_action_map_lookup_action(G_ACTION_MAP(actions_), actionNames_[i].c_str());
        if (item && G_IS_SIMPLE_ACTION(action)) g_simple_action_set_enabled(G_SIMPLE_ACTION(action), item->isEnabled());
      }
      return;
    }
  }
  structure_ = std::move(structure);
  for (const auto& name : actionNames_) g_action_map_remove_action(G_ACTION_MAP(actions_), name.c_str());
  actionNames_.clear();
  actionItems_.clear();
  for (auto& row : imageRows_) g_object_unref(row.widget);
  imageRows_.clear();
  g_menu_remove_all(root_);
  if (menu) fill(*menu, root_, group);
}

void MenuModel::fill(NSMenu& menu, GMenu* into, const std::string& group) {
  // Separators start sections; a menu without any is one section.
  GMenu* section = g_menu_new();
  auto closeSection = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(into, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const auto& item : menu.itemArray()) {
    if (item->isHidden()) continue;
    if (item->isSeparatorItem()) {
      closeSection();
      continue;
    }
    if (auto submenu = item->submenu()) {
      GMenu* sub = g_menu_new();
      fill(*submenu, sub, group);
      g_menu_append_submenu(section, item->title().c_str(), G_MENU_MODEL(sub));
      g_object_unref(sub);
      continue;
    }
    std::string name = "item" + std::to_string(next_++);
    std::string full = group + "." + name;
    GSimpleAction* action;
    if (item->state() != 0) {
      // A boolean state shows a check mark (mixed shows as on).
      action = g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(TRUE));
    } else {
      action = g_simple_action_new(name.c_str(), nullptr);
    }
    g_simple_action_set_enabled(action, item->isEnabled());
    g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                            auto* target = static_cast<ItemAction*>(data);
                            auto chosen = target->item.lock();
                            if (!chosen) return;
                            if (target->chooser) {
                              target->chooser(chosen);
                            } else {
                              itemChosen(chosen);
                            }
                          }),
                          new ItemAction{item, chooser_}, deleteItemAction, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(actions_), G_ACTION(action));
    g_object_unref(action);
    actionNames_.push_back(name);
    actionItems_.push_back(item);

    GMenuItem* entry = g_menu_item_new(item->title().c_str(), full.c_str());
    if (std::string accel = acceleratorOf(*item); !accel.empty()) {
      g_menu_item_set_attribute(entry, "accel", "s", accel.c_str());
    }
    if (item->image()) {
      std::string id = "row-" + name;
      g_menu_item_set_attribute(entry, "custom", "s", id.c_str());
      imageRows_.push_back({id, makeImageRow(*item, full)});
    }
    g_menu_append_item(section, entry);
    g_object_unref(entry);
  }
  closeSection();
  g_object_unref(section);
}

// --- Context menus

MenuPresentation::MenuPresentation(NSMenu& menu, NSView& view, NSPoint point) : MenuPresentation(menu, view, &point) {}

MenuPresentation::MenuPresentation(NSMenu& menu, NSView& view) : MenuPresentation(menu, view, nullptr) {}

MenuPresentation::MenuPresentation(NSMenu& menu, NSView& view, const NSPoint* point)
    : menu_(menu.sharedAs<NSMenu>()), parent_(view.peer()->widget()) {
  // Not "menu": GtkPopoverMenu has class actions under that prefix.
  model_.rebuild(&menu, "contextmenu");
  popover_ = GTK_WIDGET(g_object_ref_sink(gtk_popover_menu_new_from_model(model_.model())));
  nameMenuPopover(popover_, menu.title());
  gtk_widget_insert_action_group(popover_, "contextmenu", model_.actions());
  for (const auto& row : model_.imageRows()) gtk_popover_menu_add_child(GTK_POPOVER_MENU(popover_), row.widget, row.id.c_str());
  installKeyEquivalents(popover_);
  gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_BOTTOM);
  if (point) {
    gtk_popover_set_has_arrow(GTK_POPOVER(popover_), FALSE);
    gtk_widget_set_halign(popover_, GTK_ALIGN_START);
    NSRect bounds = view.bounds();
    double top = view.isFlipped() ? point->y - bounds.origin.y : bounds.size.height - (point->y - bounds.origin.y);
    GdkRectangle at{static_cast<int>(std::lround(point->x - bounds.origin.x)), static_cast<int>(std::lround(top)), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &at);
  }
  gtk_widget_set_parent(popover_, parent_);
  if (!point) placeAttached();
  // Closing comes before the chosen item's action: the model stays until
  // the main loop is idle again.
  g_signal_connect(popover_, "closed", G_CALLBACK(+[](GtkPopover*, gpointer data) {
                     auto* self = static_cast<MenuPresentation*>(data);
                     if (self->idle_) return;
                     self->idle_ = g_idle_add(
                         +[](gpointer d) -> gboolean {
                           auto* p = static_cast<MenuPresentation*>(d);
                           p->idle_ = 0;
                           if (auto owner = p->menu_.lock(); owner && owner->presentation_.get() == p) {
                             owner->presentation_.reset();
                           }
                           return G_SOURCE_REMOVE;
                         },
                         self);
                   }),
                   this);
  // The view's widget going away closes the menu; when it is destroyed (its
  // window closed) the popover leaves it first, and the presentation no
  // longer speaks of it.
  g_signal_connect(parent_, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<MenuPresentation*>(data)->close();
                   }),
                   this);
  g_signal_connect(parent_, "destroy", G_CALLBACK(+[](GtkWidget* parent, gpointer data) {
                     auto* self = static_cast<MenuPresentation*>(data);
                     self->close();
                     if (gtk_widget_get_parent(self->popover_) == parent) gtk_widget_unparent(self->popover_);
                     g_signal_handlers_disconnect_by_data(parent, self);
                     self->parent_ = nullptr;
                   }),
                   this);
  gtk_popover_popup(GTK_POPOVER(popover_));
}

void MenuPresentation::placeAttached() {
  // Pointing at the whole widget, with the arrow (the popover's defaults).
  gtk_widget_set_halign(popover_, GTK_ALIGN_CENTER);
  GtkWidget* window = GTK_WIDGET(gtk_widget_get_root(parent_));
  graphene_rect_t at;
  if (!window || !gtk_widget_compute_bounds(parent_, window, &at)) return;
  // The menu's box as it will show: a hidden popover measures nothing,
  // its box (its first child, around the menu) does. The arrow comes on top.
  GtkWidget* box = gtk_widget_get_first_child(popover_);
  if (!box) return;
  int width = 0, height = 0;
  gtk_widget_measure(box, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
  gtk_widget_measure(box, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
  height += kPopoverArrowHeight;
  const double windowWidth = gtk_widget_get_width(window), windowHeight = gtk_widget_get_height(window);
  const double left = at.origin.x, right = at.origin.x + at.size.width;
  const double centre = left + at.size.width / 2;
  // Start and end are mirrored right to left.
  const bool rtl = gtk_widget_get_direction(popover_) == GTK_TEXT_DIR_RTL;
  if (centre + width / 2.0 > windowWidth && right - width >= 0) {
    gtk_widget_set_halign(popover_, rtl ? GTK_ALIGN_START : GTK_ALIGN_END);
  } else if (centre - width / 2.0 < 0 && left + width <= windowWidth) {
    gtk_widget_set_halign(popover_, rtl ? GTK_ALIGN_END : GTK_ALIGN_START);
  }
  const double below = windowHeight - (at.origin.y + at.size.height), above = at.origin.y;
  if (height > below && height <= above) gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_TOP);
}

MenuPresentation::~MenuPresentation() {
  if (idle_) g_source_remove(idle_);
  g_signal_handlers_disconnect_by_data(popover_, this);
  if (parent_) g_signal_handlers_disconnect_by_data(parent_, this);
  if (gtk_widget_get_visible(popover_)) gtk_popover_popdown(GTK_POPOVER(popover_));
  if (gtk_widget_get_parent(popover_)) gtk_widget_unparent(popover_);
  g_object_unref(popover_);
}

void MenuPresentation::close() {
  if (gtk_widget_get_visible(popover_)) gtk_popover_popdown(GTK_POPOVER(popover_));
}

// --- The main menu

namespace {

struct MainMenu {
  MenuModel model;
  // The key equivalents, shared by the shortcut controllers of all windows:
  // the window's own keys, and the editing keys a focused control may act
  // on first.
  GListStore* windowKeys = g_list_store_new(GTK_TYPE_SHORTCUT);
  GListStore* editingKeys = g_list_store_new(GTK_TYPE_SHORTCUT);
};

MainMenu& mainMenu() {
  static MainMenu* menu = new MainMenu();
  return *menu;
}

bool mainMenuMade = false;

constexpr const char* kWindowKeysName = "wendaro-window-keys";

// Keys a focused control (a field's text, a list, a web view's page) may
// act on itself before the menu does: the clipboard's, undo's and select
// all's, and keys typed without Ctrl or Alt but for the function keys.
bool isEditingKey(guint keyval, GdkModifierType modifiers) {
  if (!(modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK))) return keyval < GDK_KEY_F1 || keyval > GDK_KEY_F35;
  if (modifiers & GDK_ALT_MASK) return false;
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_a:
    case GDK_KEY_c:
    case GDK_KEY_v:
    case GDK_KEY_x:
    case GDK_KEY_y:
    case GDK_KEY_z:
    case GDK_KEY_Insert:
      return true;
    default:
      return false;
  }
}

// The menu a key was typed in when one is open: keys typed there travel
// up through the widget that opened it to the window.
GtkPopover* menuTypedIn(GtkWidget* window) {
  auto* controller = static_cast<GtkEventController*>(g_object_get_data(G_OBJECT(window), kWindowKeysName));
  GdkEvent* event = controller ? gtk_event_controller_get_current_event(controller) : nullptr;
  GdkSurface* surface = event ? gdk_event_get_surface(event) : nullptr;
  GtkNative* native = surface ? gtk_native_get_for_surface(surface) : nullptr;
  return native && GTK_IS_POPOVER(native) ? GTK_POPOVER(native) : nullptr;
}

void addShortcuts(NSMenu& menu, GListStore* windowKeys, GListStore* editingKeys) {
  for (const auto& item : menu.itemArray()) {
    if (auto submenu = item->submenu()) {
      addShortcuts(*submenu, windowKeys, editingKeys);
      continue;
    }
    if (item->isSeparatorItem() || item->keyEquivalent().empty()) continue;
    std::string accel = acceleratorOf(*item);
    if (accel.empty()) continue;
    guint keyval = 0;
    GdkModifierType modifiers{};
    if (!gtk_accelerator_parse(accel.c_str(), &keyval, &modifiers)) continue;
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str());
    if (!trigger) continue;
    // Only an enabled item takes the key; a disabled one lets it go on.
    // Typed in an open menu, the key closes it before the action runs,
    // unless the item keeps open menus.
    GtkShortcutAction* action = gtk_callback_action_new(
        +[](GtkWidget* widget, GVariant*, gpointer data) -> gboolean {
          auto item = static_cast<WeakItem*>(data)->lock();
          auto owner = item ? item->menu() : nullptr;
          if (!owner) return FALSE;
          owner->update();
          if (!item->isEnabled()) return FALSE;
          GtkPopover* open = GTK_IS_POPOVER(widget) ? GTK_POPOVER(widget) : menuTypedIn(widget);
          if (open && !item->keepsOpenMenus()) gtk_popover_popdown(open);
          return owner->performActionForItem(item);
        },
        new WeakItem(item), +[](gpointer data) { delete static_cast<WeakItem*>(data); });
    GtkShortcut* shortcut = gtk_shortcut_new(trigger, action);
    g_list_store_append(isEditingKey(keyval, modifiers) ? editingKeys : windowKeys, shortcut);
    g_object_unref(shortcut);
  }
}

GtkEventController* addKeysController(GtkWidget* widget, GListStore* keys, GtkPropagationPhase phase, const char* name) {
  GtkEventController* controller = gtk_shortcut_controller_new_for_model(G_LIST_MODEL(keys));
  gtk_event_controller_set_propagation_phase(controller, phase);
  gtk_event_controller_set_name(controller, name);
  gtk_widget_add_controller(widget, controller);
  return controller;
}

}  // namespace

GMenuModel* mainMenuModel() {
  if (!mainMenuMade) mainMenuChanged();
  return mainMenu().model.model();
}

void mainMenuChanged() {
  if (!NSApplication::hasDisplay()) return;
  mainMenuMade = true;
  MainMenu& m = mainMenu();
  auto menu = NSApplication::shared()->mainMenu();
  m.model.rebuild(menu.get(), "mainmenu");
  g_list_store_remove_all(m.windowKeys);
  g_list_store_remove_all(m.editingKeys);
  if (menu) addShortcuts(*menu, m.windowKeys, m.editingKeys);
}

void validateMainMenu() {
  auto menu = NSApplication::shared()->mainMenu();
  if (!menu) return;
  // Submenus open inside the popover without a notice of their own.
  std::vector<NSMenu*> pending{menu.get()};
  while (!pending.empty()) {
    NSMenu* m = pending.back();
    pending.pop_back();
    m->update();
    for (const auto& item : m->itemArray()) {
      if (auto submenu = item->submenu()) pending.push_back(submenu.get());
    }
  }
}

namespace {
// The scrolled windows GTK's popover menu holds its pages in.
void tidyMenuParts(GtkWidget* parent) {
  for (GtkWidget* child = gtk_widget_get_first_child(parent); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_SCROLLED_WINDOW(child)) {
      gtk_widget_set_focusable(child, FALSE);
      nameScrollBars(GTK_SCROLLED_WINDOW(child));
      continue;
    }
    tidyMenuParts(child);
  }
}
}  // namespace

void nameMenuPopover(GtkWidget* popover, const std::string& title) {
  static const GQuark tidied = g_quark_from_static_string("wendaro-menu-parts-told");
  if (!g_object_get_qdata(G_OBJECT(popover), tidied)) {
    tidyMenuParts(popover);
    g_object_set_qdata(G_OBJECT(popover), tidied, GINT_TO_POINTER(1));
  }
  if (title.empty()) return;
  gtk_accessible_update_property(GTK_ACCESSIBLE(popover), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
}

GtkWidget* makeMenuButton() {
  return GTK_WIDGET(g_object_new(GTK_TYPE_MENU_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr));
}

void nameMenuButton(GtkWidget* menuButton, const std::string& name) {
  GtkAccessible* inner = GTK_ACCESSIBLE(menuButtonToggle(menuButton));
  gtk_accessible_reset_relation(inner, GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  gtk_accessible_update_property(inner, GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

GtkWidget* menuButtonToggle(GtkWidget* menuButton) {
  for (GtkWidget* child = gtk_widget_get_first_child(menuButton); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_TOGGLE_BUTTON(child)) return child;
  }
  return menuButton;
}

void installKeyEquivalents(GtkWidget* widget) {
  if (!mainMenuMade) mainMenuChanged();
  addKeysController(widget, mainMenu().windowKeys, GTK_PHASE_BUBBLE, "wendaro-key-equivalents");
  addKeysController(widget, mainMenu().editingKeys, GTK_PHASE_BUBBLE, "wendaro-key-equivalents");
}

void installMainMenu(GtkWidget* window) {
  if (!mainMenuMade) mainMenuChanged();
  gtk_widget_insert_action_group(window, "mainmenu", mainMenu().model.actions());
  // The window's keys act on their way down, before whatever has the
  // keyboard sees them (a web view's page would keep them); the editing
  // keys on their way back up, after a focused control and the responder
  // chain declined them.
  GtkEventController* windowKeys = addKeysController(window, mainMenu().windowKeys, GTK_PHASE_CAPTURE, kWindowKeysName);
  g_object_set_data(G_OBJECT(window), kWindowKeysName, windowKeys);
  addKeysController(window, mainMenu().editingKeys, GTK_PHASE_BUBBLE, "wendaro-key-equivalents");
}

}  // namespace appkit
