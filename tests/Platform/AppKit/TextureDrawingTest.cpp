// Pictures drawn from pixels kept for the Cairo renderer look exactly as
// GTK's own texture nodes: scaled, moved, with partly transparent pixels.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <vector>

#include "Platform/AppKit/Graphics/TextureDrawing.h"

using namespace appkit;

namespace {

// 3 × 2 pixels, straight alpha: opaque, half and nearly clear colours.
GdkTexture* sampleTexture() {
  static const std::array<std::uint8_t, 24> rgba = {255, 0,   0,   255, 0,   200, 0,  128, 0,   0,   255, 16,
                                                    250, 250, 250, 255, 10,  20,  30, 200, 90,  60,  30,  64};
  GBytes* bytes = g_bytes_new_static(rgba.data(), rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(3, 2, GDK_MEMORY_R8G8B8A8, bytes, 12);
  g_bytes_unref(bytes);
  return texture;
}

std::vector<std::uint8_t> rendered(GdkTexture* texture, const graphene_rect_t& bounds, bool forCairo) {
  GskRenderer* renderer = gsk_cairo_renderer_new();
  EXPECT_TRUE(gsk_renderer_realize(renderer, nullptr, nullptr));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  graphene_point_t offset = GRAPHENE_POINT_INIT(1.5f, 2);
  gtk_snapshot_translate(snapshot, &offset);
  if (forCairo) {
    appendTexture(snapshot, texture, bounds, true);
  } else {
    gtk_snapshot_append_texture(snapshot, texture, &bounds);
  }
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  std::vector<std::uint8_t> pixels;
  if (!node) {
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
    return pixels;
  }
  const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, 24, 16);
  GdkTexture* picture = gsk_renderer_render_texture(renderer, node, &viewport);
  gsk_render_node_unref(node);
  gsk_renderer_unrealize(renderer);
  g_object_unref(renderer);
  pixels.resize(24 * 16 * 4);
  gdk_texture_download(picture, pixels.data(), 24 * 4);
  g_object_unref(picture);
  return pixels;
}

TEST(TextureDrawing, KeptCairoPixelsDrawAsGTKsTextureNode) {
  // GSK registers its node types with the first of them (without a display
  // nothing else has).
  g_type_ensure(GSK_TYPE_CONTAINER_NODE);
  GdkTexture* texture = sampleTexture();
  const struct {
    const char* what;
    graphene_rect_t bounds;
  } cases[] = {
      {"at its size", GRAPHENE_RECT_INIT(0, 0, 3, 2)},
      {"stretched and moved by fractions", GRAPHENE_RECT_INIT(2.25f, 1.5f, 17, 9.5f)},
      {"squeezed", GRAPHENE_RECT_INIT(4, 3, 2, 1)},
  };
  for (const auto& c : cases) {
    auto own = rendered(texture, c.bounds, false);
    ASSERT_FALSE(own.empty()) << c.what;
    // Twice: the second draw takes the pixels kept by the first.
    EXPECT_EQ(rendered(texture, c.bounds, true), own) << c.what;
    EXPECT_EQ(rendered(texture, c.bounds, true), own) << c.what << ", again";
  }
  // Bounds without area draw nothing.
  EXPECT_TRUE(rendered(texture, GRAPHENE_RECT_INIT(3, 3, 0, 5), true).empty());
  g_object_unref(texture);
}

}  // namespace
