#pragma once
// The GTK side of a view. A container peer (the default) is a widget that
// places its children at their views' frames and draws drawRect: through
// Cairo; leaf peers wrap a GTK control and report its natural size and
// baseline. Peers exist only while their view is in a shown window or in a
// tree hosted in a GTK container (makeHostWidget).
//
// Sizes go both ways: a container answers GTK's measuring with its frame
// size (a window's content with the window's minimum); a hosted tree
// answers with its minimum at the user-resize priority and its fitting
// size, and takes GTK's allocation as its root's frame.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Layout/Geometry.h"

namespace appkit {

class NSView;

class ViewPeer {
 public:
  // Takes ownership of the (floating or new) widget.
  ViewPeer(NSView& view, GtkWidget* widget);
  virtual ~ViewPeer();
  ViewPeer(const ViewPeer&) = delete;
  ViewPeer& operator=(const ViewPeer&) = delete;

  NSView& view() const { return view_; }
  GtkWidget* widget() const { return widget_; }

  // The view's state changed (title, hidden, alpha, ...).
  virtual void update();
  // The view's frame changed: its container places it again (a leaf whose
  // content depends on its size follows it too).
  virtual void frameChanged();
  // The view's drawing is out of date: drawRect: runs again at the next
  // snapshot.
  void needsDisplay();
  // What drawRect: drew last (a render node), kept while the view needs no
  // display and is drawn in the same place and area: a container that
  // snapshots again for a child's sake, or a page shown again, hands GTK
  // the same node, which it then knows is unchanged and does not paint
  // again. Null when there is none to reuse.
  GskRenderNode* keptDrawing(const graphene_rect_t& area, NSRect bounds, bool flipped) const;
  void keepDrawing(GskRenderNode* node, const graphene_rect_t& area, NSRect bounds, bool flipped);
  void dropDrawing();
  // The clip's widget scrolled: the views it showed only in part are drawn
  // again.
  static void redrawPartlyDrawn(GtkWidget* clip);
  // A model change in the tree of this root peer: a hosting widget
  // measures and lays the tree out again.
  void layoutRequested();
  // A leaf control's natural size, or none for containers.
  virtual std::optional<NSSize> naturalSize() const { return std::nullopt; }
  // Whether naturalSize answers at all, known without measuring (which a
  // new row's labels would otherwise pay twice).
  virtual bool hasNaturalSize() const { return false; }
  // A leaf's natural height at a given width (text that wraps), or none.
  virtual std::optional<CGFloat> naturalHeightForWidth(CGFloat width) const {
    (void)width;
    return std::nullopt;
  }
  // Whether GTK now measures the leaf other than it told the model last
  // (its style, font or scale changed under it).
  virtual bool measuredSizeChanged() const { return false; }
  // Distance of a leaf's first baseline from its top, when it has one.
  virtual std::optional<CGFloat> baselineFromTop() const { return std::nullopt; }
  // Children's widgets go into a container peer; leaves take none.
  virtual bool isContainer() const { return false; }
  // Whether Tab stops at the leaf's widget itself, never at widgets GTK
  // finds inside it: a control that moves the keyboard among its own parts
  // and hands it on when it is done (a web view, whose page does).
  virtual bool isOneTabStop() const { return false; }
  // Whether the widget draws the keyboard's focus ring itself, as GTK's
  // controls do; the window draws it on containers and on leaves that draw
  // none around themselves (a web view).
  virtual bool drawsOwnFocusRing() const { return !isContainer(); }
  // Whether the view is drawn in place of its widget (which keeps
  // measuring, input and accessibility): snapshotInPlaceOfWidget then draws
  // it in a box of the widget's size.
  virtual bool drawsInPlaceOfWidget() const { return false; }
  virtual void snapshotInPlaceOfWidget(GtkSnapshot* snapshot, int width, int height) {
    (void)snapshot;
    (void)width;
    (void)height;
  }
  virtual void insertChild(ViewPeer& child);

  // What assistive technologies call the view, in the platform's order:
  // the view's accessibility label, then what its kind shows (a control's
  // title or tool tip, a field's placeholder, a label's text, an image's
  // description). None leaves the widget unnamed.
  virtual std::optional<std::string> accessibleName() const;
  // A second line read after the name (an item's subtitle), or none.
  virtual std::optional<std::string> accessibleDescription() const;
  // The widget that carries the name and description: the peer's own, or
  // the part of it a reader meets as the control (the button inside GTK's
  // menu button).
  virtual GtkWidget* namedWidget() const { return widget_; }
  // Whether the widget is out of the accessibility tree: its view is
  // hidden or no accessibility element, or it is a helper with nothing to
  // tell (an empty label, a decorative image). GTK drops a left-out widget's children with it, so
  // only leaves and hidden views are left out.
  virtual bool leftOutOfAccessibility() const;
  // Whether a container's frame lies outside what its clip shows (a strip
  // 0 wide, a cell scrolled away): told by the container that places it.
  void setOutsideClip(bool outside);
  // Takes the widget out of its parent and keeps it (a view out for reuse).
  void detachFromParent();

  // The view that owns a peer widget, or null.
  static NSView* viewOfWidget(GtkWidget* widget);

  // Peers of a whole tree, made and released by whoever shows it.
  static void realizeTree(NSView& root);
  static void releaseTree(NSView& root);

 protected:
  // Gives the widget the name, description and visibility above; update()
  // runs it, and a peer whose name changes at other times calls it. A
  // control that GTK names itself when given a label (a button) has the
  // name told again (`retell`).
  void updateAccessibility(bool retell = false);

 private:
  NSView& view_;
  GtkWidget* widget_;
  // The name the widget was last told, so an unchanged view costs nothing.
  // Its description and whether it is left out are kept with the widget
  // itself, which may outlive the peer (a web view's engine widget is
  // wrapped again by its view's next peer): the next peer starts from what
  // the widget was told, not from a fresh widget's state.
  std::optional<std::string> toldName_;
  bool nameTold_ = false;
  bool outsideClip_ = false;
  bool refusingKeyboard_ = false;
  struct KeptDrawing {
    GskRenderNode* node = nullptr;
    graphene_rect_t area{};
    NSRect bounds{};
    bool flipped = false;
  } kept_;
};

// The container peer of plain views.
std::unique_ptr<ViewPeer> makeContainerPeer(NSView& view);
// A container peer that accessibility tools see in the role (a table's
// rows and cells).
std::unique_ptr<ViewPeer> makeContainerPeer(NSView& view, GtkAccessibleRole role);
// Whether a widget is a container peer's (or a subclass of it).
GType containerWidgetType();

// Gives a widget the tooltip (none for none or an empty text) when it has
// another. Setting one on a visible widget asks the display where the
// pointer is (two round trips); a widget not on screen yet (a new row's
// controls), which the pointer can't be over, is spared the question.
void setWidgetToolTip(GtkWidget* widget, const std::optional<std::string>& toolTip);

// The colour (GTK CSS) of the keyboard focus ring and of a toggle button
// that is on: the theme's selection colour halfway to its text colour,
// opaque, which stands out at least 3:1 from the window's backgrounds in
// the light theme (a dark blue) and in the dark one (a light blue), where
// the theme's own half-transparent ring and faint grey toggle do not.
inline constexpr char kFocusRingCssColour[] = "mix(@theme_selected_bg_color, @theme_fg_color, 0.5)";

// A widget that shows a view tree inside any GTK container (a popover, a
// scrolled window, a paned, a toolbar item): the tree becomes a hosted
// root. It measures as the tree's minimum at the user-resize priority (510)
// and its fitting size, height for width; its allocation becomes the root's
// frame and the tree is laid out. The widget makes the tree's peers and
// releases them when it goes; it holds the root weakly.
GtkWidget* makeHostWidget(const std::shared_ptr<NSView>& root);

}  // namespace appkit
