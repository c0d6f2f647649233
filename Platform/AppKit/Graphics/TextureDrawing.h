#pragma once
// Pictures drawn into GTK snapshots at the least cost for the renderer.
//
// GTK's Cairo renderer draws a texture node by converting the texture's
// pixels into a new Cairo image, pixel by pixel, at every frame that draws
// it, even where the frame's changed area misses it: a page of pictures
// costs milliseconds a frame. Under that renderer a picture is drawn from
// Cairo pixels converted once and kept with the texture; other renderers
// (GL) keep their own copy of a texture and get the texture node.

#include <gtk/gtk.h>

namespace appkit {

// Whether the program's windows draw with GTK's Cairo renderer, as read from
// the first window that is realized (GTK picks one kind of renderer for
// all windows of a display); false until a window is.
bool drawsWithCairo();

// Draws the texture scaled into `bounds`, as gtk_snapshot_append_texture
// does and with the same pixels.
void appendTexture(GtkSnapshot* snapshot, GdkTexture* texture, const graphene_rect_t& bounds);
// The same for the renderer named (for a snapshot rendered off the screen).
void appendTexture(GtkSnapshot* snapshot, GdkTexture* texture, const graphene_rect_t& bounds, bool forCairo);

}  // namespace appkit
