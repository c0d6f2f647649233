#pragma once
// Checks of a shown view tree for the ui tests: peers against model frames,
// and a screenshot of a window for build/tests/artifacts/.

#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Text/TextLayout.h"
#include "tests/support/FrameWait.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {

// The views of the tree, the root first.
inline std::vector<appkit::NSView*> viewsOfTree(appkit::NSView& root) {
  std::vector<appkit::NSView*> all;
  std::vector<appkit::NSView*> stack{&root};
  while (!stack.empty()) {
    appkit::NSView* view = stack.back();
    stack.pop_back();
    all.push_back(view);
    for (auto& s : view->subviews()) stack.push_back(s.get());
  }
  return all;
}

// Every view with a peer: its bounds in the root's peer against its model
// frame in the root's top-left coordinates, with 1 px of slack. Empty when
// all agree and at least `atLeast` peers were checked.
inline std::string misplacedPeers(appkit::NSView& content, int atLeast) {
  std::ostringstream out;
  GtkWidget* root = content.peer()->widget();
  int checked = 0;
  for (appkit::NSView* view : viewsOfTree(content)) {
    if (view == &content) continue;
    // A hidden view is not on screen: its widget keeps whatever GTK last
    // gave it (nothing, when it was never shown), and one hidden since its
    // window showed has none yet. It counts, unmeasured.
    if (view->isHiddenOrHasHiddenAncestor()) {
      ++checked;
      continue;
    }
    if (!view->peer()) continue;
    // A leaf peer takes no children: the model subviews of a leaf (a web
    // view's overlay) have widgets that are never placed.
    auto superview = view->superview();
    if (superview && superview->peer() && !superview->peer()->isContainer()) continue;
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(view->peer()->widget(), root, &b)) {
      out << view->identifier().value_or("?") << ": no bounds\n";
      continue;
    }
    // A widget that its style animates has bounds that follow the
    // animation: a spinning GtkSpinner turns about its centre (a CSS
    // transform), so its bounds grow and shrink with the angle. Its place is
    // the centre of those bounds and its size that of its own box (its
    // bounds in its own coordinates, untransformed), at every moment of the
    // turn; for any other widget both are its bounds.
    GtkWidget* w = view->peer()->widget();
    graphene_rect_t own;
    if (gtk_widget_compute_bounds(w, w, &own)) {
      b.origin.x += (b.size.width - own.size.width) / 2;
      b.origin.y += (b.size.height - own.size.height) / 2;
      b.size = own.size;
    }
    // The frame is the widget's allocation, margins included (a label's
    // text sits inside its cell's insets).
    b.origin.x -= static_cast<float>(gtk_widget_get_margin_start(w));
    b.origin.y -= static_cast<float>(gtk_widget_get_margin_top(w));
    b.size.width += static_cast<float>(gtk_widget_get_margin_start(w) + gtk_widget_get_margin_end(w));
    b.size.height += static_cast<float>(gtk_widget_get_margin_top(w) + gtk_widget_get_margin_bottom(w));
    appkit::NSRect expected = view->frameInRootTopLeft();
    ++checked;
    if (std::abs(b.origin.x - expected.origin.x) > 1 || std::abs(b.origin.y - expected.origin.y) > 1 ||
        std::abs(b.size.width - expected.size.width) > 1 || std::abs(b.size.height - expected.size.height) > 1) {
      out << view->identifier().value_or(view->className()) << ": peer " << b.origin.x << "," << b.origin.y << " "
          << b.size.width << "x" << b.size.height << ", model " << expected.description() << "\n";
    }
  }
  if (checked < atLeast) out << "only " << checked << " peers checked\n";
  return out.str();
}

// Where GTK draws a character of the label: its rectangle in the label
// widget's coordinates (the index is a byte offset into the label's text).
inline graphene_rect_t characterInLabel(GtkWidget* widget, int index) {
  GtkLabel* label = GTK_LABEL(widget);
  int dx = 0, dy = 0;
  gtk_label_get_layout_offsets(label, &dx, &dy);
  PangoRectangle r;
  pango_layout_index_to_pos(gtk_label_get_layout(label), index, &r);
  return GRAPHENE_RECT_INIT(static_cast<float>(dx + r.x / PANGO_SCALE), static_cast<float>(dy + r.y / PANGO_SCALE),
                            static_cast<float>(r.width / PANGO_SCALE), static_cast<float>(r.height / PANGO_SCALE));
}

// The same for a character of the field's own text (a UTF-16 index), where
// the label shows it: after the lines and indents its paragraphs add.
inline graphene_rect_t characterInLabel(const appkit::NSTextField& field, std::size_t index) {
  auto text = field.displayedAttributedString();
  appkit::PangoText shown(*text, field.usesSingleLineMode());
  return characterInLabel(field.peer()->widget(), static_cast<int>(shown.byteOffsetOfIndex(text->nsString(), index)));
}

// Renders the widget as GTK draws it now (after a frame painted since the
// call, when it is on the screen); null when it draws nothing. A widget
// shown a moment ago may not have drawn its first frame yet (its snapshot is
// empty until it has): this waits up to 3 s (scaled by waitScale()) for one.
// With a scale, the texture has that many pixels a point, its origin at the
// widget's. The caller unrefs the texture.
inline GdkTexture* renderWidget(GtkWidget* widget, int scale = 1) {
  if (gtk_widget_get_mapped(widget)) paintFrame(widget);
  auto renderNow = [widget, scale]() -> GdkTexture* {
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    if (scale != 1) gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GdkTexture* texture = nullptr;
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) {
      graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width * scale), static_cast<float>(height * scale));
      GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
      if (renderer) texture = gsk_renderer_render_texture(renderer, node, scale != 1 ? &viewport : nullptr);
      gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return texture;
  };
  GdkTexture* texture = renderNow();
  const gint64 deadline = g_get_monotonic_time() + scaledTimeout(std::chrono::seconds(3)).count() * 1000;
  while (!texture && g_get_monotonic_time() < deadline) {
    // Drained up to the deadline only: a source that is always ready again
    // when its turn comes (the 5 ms tick of a spinMainLoopUntil around this,
    // on a slow build or a busy machine) would keep the loop going forever.
    while (g_get_monotonic_time() < deadline && g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
    texture = renderNow();
  }
  return texture;
}

// The widget's pixels as GTK draws it; none (0 x 0) when it never drew.
inline TexturePixels renderedPixels(GtkWidget* widget) {
  GdkTexture* texture = renderWidget(widget);
  TexturePixels pixels(texture);
  if (texture) g_object_unref(texture);
  return pixels;
}

// Renders the window as GTK draws it into a PNG file.
inline void saveScreenshot(GtkWidget* window, const std::filesystem::path& file) {
  if (GdkTexture* texture = renderWidget(window)) {
    std::filesystem::create_directories(file.parent_path());
    gdk_texture_save_to_png(texture, file.c_str());
    g_object_unref(texture);
  }
}

}  // namespace wendaro::testing
