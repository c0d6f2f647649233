#pragma once
// The GTK side of menus. A menu tree becomes a GMenu whose sections are the
// runs of items between separators, with submenus nested and one action
// per item in an action group. GtkModelButton shows no icon beside a title,
// so an item with an image is a custom row of its own.
//
// A context menu is a GtkPopoverMenu on the view's widget. The main menu is
// one model and one action group for the whole application: the shell
// places the model, every window has the actions ("mainmenu.") and shortcut
// controllers for the key equivalents. The editing keys (the clipboard's,
// undo's, select all's, keys without Ctrl or Alt) act in the bubble phase,
// so a focused text control and the responder chain see them first (Ctrl+C
// copies in a field, it does not reach the Copy item); the window's own
// keys (Back, Reload, Find, Quit ...) act in the capture phase, wherever
// the keyboard is, a web view's page included.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"

namespace appkit {

class NSMenu;
class NSMenuItem;
class NSView;

class MenuModel {
 public:
  MenuModel();
  ~MenuModel();
  MenuModel(const MenuModel&) = delete;
  MenuModel& operator=(const MenuModel&) = delete;

  // Builds the model and actions of the menu again, in place (whoever shows
  // the model keeps it); none empties them. Action names are "<group>.item<N>".
  // When only items' enabled states changed, the model stays as it is and
  // the actions follow: an open popover keeps its rows, its focus and its
  // submenus' pages (GtkPopoverMenu would add a removed submenu's page again
  // beside the old one).
  void rebuild(NSMenu* menu, const std::string& group);
  GMenuModel* model() const { return G_MENU_MODEL(root_); }
  // What choosing an item does; by default the item's menu validates it
  // and sends its action (a pop-up button selects the item instead).
  using Chooser = std::function<void(const std::shared_ptr<NSMenuItem>&)>;
  void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }
  GActionGroup* actions() const { return G_ACTION_GROUP(actions_); }

  // The custom rows of items with an image: the id the model names and the
  // row's widget (owned by the model until a popover takes it).
  struct ImageRow {
    std::string id;
    GtkWidget* widget;
  };
  const std::vector<ImageRow>& imageRows() const { return imageRows_; }

 private:
  void fill(NSMenu& menu, GMenu* into, const std::string& group);

  GMenu* root_;
  GSimpleActionGroup* actions_;
  // What the model shows of the menu, but for enabled states.
  std::string structure_;
  std::vector<std::string> actionNames_;
  // The item of each action, in the order of actionNames_.
  std::vector<std::weak_ptr<NSMenuItem>> actionItems_;
  std::vector<ImageRow> imageRows_;
  Chooser chooser_;
  int next_ = 0;
};

// A menu open as a context menu over a view, or attached to a view whose
// menu it is (a button's).
class MenuPresentation {
 public:
  // Opens the menu at the point (the view's own coordinates).
  MenuPresentation(NSMenu& menu, NSView& view, NSPoint point);
  // Opens the menu as GTK's menu buttons open theirs: below the view,
  // pointing at it, centred on it; inside the view's window where it fits
  // (aligned with the view's edge on the side where centring would leave
  // the window, above the view when only there it fits).
  MenuPresentation(NSMenu& menu, NSView& view);
  ~MenuPresentation();
  MenuPresentation(const MenuPresentation&) = delete;
  MenuPresentation& operator=(const MenuPresentation&) = delete;

  GtkWidget* popover() const { return popover_; }
  void close();

 private:
  MenuPresentation(NSMenu& menu, NSView& view, const NSPoint* point);
  // Where an attached menu goes in the window of its view's widget.
  void placeAttached();

  MenuModel model_;
  std::weak_ptr<NSMenu> menu_;
  GtkWidget* popover_;
  GtkWidget* parent_;
  guint idle_ = 0;
};

// Names a menu's popover for assistive technologies, which would otherwise
// read out its type's name; an empty title leaves it as it is. Its parts
// are told too: the scrolled window inside takes no keyboard of its own
// (its items do) and its scroll bars are named.
void nameMenuPopover(GtkWidget* popover, const std::string& title);

// GTK's menu button is a button holding a button (the one that takes the
// keyboard) and its popover: a reader would meet two buttons of one name,
// one inside the other. The button this makes is no button itself to
// assistive technologies, only the group of the inner one and the popover;
// the inner one carries the name.
GtkWidget* makeMenuButton();
// The inner button of a menu button, which carries its name.
GtkWidget* menuButtonToggle(GtkWidget* menuButton);
// Names the inner button alone: GTK also labels it by what it shows (its
// title, its picture), which a reader would hear after the name. Run it
// again after changing what the button shows.
void nameMenuButton(GtkWidget* menuButton, const std::string& name);

// The application's main menu for the shell to place.
GMenuModel* mainMenuModel();
// The main menu (or one of its items) changed, or another menu became it.
void mainMenuChanged();
// Validates every item of the main menu, as it opens.
void validateMainMenu();
// Gives a window widget the main menu's actions and key equivalents.
void installMainMenu(GtkWidget* window);
// The main menu's key equivalents for a widget of its own: an open menu
// holds the keyboard, and the keys it leaves stop there instead of going on
// to the window. Such a key closes the menu, then acts.
void installKeyEquivalents(GtkWidget* widget);

}  // namespace appkit
