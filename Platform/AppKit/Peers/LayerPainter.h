#pragma once
// Paints a layer tree into a GTK snapshot: what a layer-backed view's peer
// appends behind the view's own drawing.

#include <gtk/gtk.h>

namespace appkit {

class CALayer;

// Appends `layer` (its presented look at media time `now`) and its sublayers
// with the layer's bounds at `area`, in widget coordinates (y downwards).
// `parentFlipped` tells whether the coordinates the layer lives in grow
// downwards (a root layer of a view: false).
void appendLayerTree(GtkSnapshot* snapshot, CALayer& layer, const graphene_rect_t& area, double now,
                     bool parentFlipped = false);

}  // namespace appkit
