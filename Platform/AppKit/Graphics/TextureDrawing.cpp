#include "Platform/AppKit/Graphics/TextureDrawing.h"

namespace appkit {

namespace {

// The texture's pixels as a Cairo image, made at the first draw and kept
// with the texture (which never changes); null when Cairo cannot hold them.
cairo_surface_t* keptCairoPixels(GdkTexture* texture) {
  static const GQuark key = g_quark_from_static_string("wendaro-cairo-pixels");
  if (auto* kept = static_cast<cairo_surface_t*>(g_object_get_qdata(G_OBJECT(texture), key))) return kept;
  const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  // GDK's default memory layout is Cairo's ARGB32.
  gdk_texture_download(texture, cairo_image_surface_get_data(surface),
                       static_cast<gsize>(cairo_image_surface_get_stride(surface)));
  cairo_surface_mark_dirty(surface);
  g_object_set_qdata_full(G_OBJECT(texture), key, surface, reinterpret_cast<GDestroyNotify>(cairo_surface_destroy));
  return surface;
}

}  // namespace

bool drawsWithCairo() {
  static int cairo = -1;
  if (cairo >= 0) return cairo != 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* at = windows; at; at = at->next) {
    GtkWidget* window = GTK_WIDGET(at->data);
    GskRenderer* renderer = gtk_widget_get_realized(window) ? gtk_native_get_renderer(GTK_NATIVE(window)) : nullptr;
    if (!renderer) continue;
    cairo = GSK_IS_CAIRO_RENDERER(renderer) ? 1 : 0;
    break;
  }
  g_list_free(windows);
  return cairo == 1;
}

void appendTexture(GtkSnapshot* snapshot, GdkTexture* texture, const graphene_rect_t& bounds) {
  appendTexture(snapshot, texture, bounds, drawsWithCairo());
}

void appendTexture(GtkSnapshot* snapshot, GdkTexture* texture, const graphene_rect_t& bounds, bool forCairo) {
  if (!texture || !(bounds.size.width > 0) || !(bounds.size.height > 0)) return;
  cairo_surface_t* pixels = forCairo ? keptCairoPixels(texture) : nullptr;
  if (!pixels) {
    gtk_snapshot_append_texture(snapshot, texture, &bounds);
    return;
  }
  // As GTK's Cairo renderer draws a texture node: the picture stretched
  // over the bounds, its edge pixels carried on to their edges.
  cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, gdk_texture_get_width(texture) / bounds.size.width,
                          gdk_texture_get_height(texture) / bounds.size.height);
  cairo_matrix_translate(&matrix, -bounds.origin.x, -bounds.origin.y);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  // The context is clipped to the bounds: a fill of them would smooth the
  // edges twice.
  cairo_paint(cr);
  cairo_destroy(cr);
}

}  // namespace appkit
