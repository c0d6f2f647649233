#include "Platform/AppKit/Peers/LayerPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/Graphics/NSImagePaintable.h"
#include "Platform/AppKit/Graphics/TextureDrawing.h"
#include "Platform/AppKit/NSImage.h"

namespace appkit {

namespace {

GdkRGBA layerRGBA(const NSColor& color, float opacity = 1) {
  NSColorComponents c = color.components();
  return GdkRGBA{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                 static_cast<float>(c.alpha) * opacity};
}

// A unit point of a layer's bounds in widget coordinates.
graphene_point_t layerUnitPoint(NSPoint p, float width, float height, bool flipped) {
  float y = static_cast<float>(flipped ? p.y : 1 - p.y);
  return GRAPHENE_POINT_INIT(static_cast<float>(p.x) * width, y * height);
}

void appendLayerGradient(GtkSnapshot* snapshot, const CAGradientLayer& gradient, const graphene_rect_t& bounds,
                    bool flipped) {
  const auto& colors = gradient.colors.get();
  if (colors.empty()) return;
  std::vector<GskColorStop> stops;
  stops.reserve(colors.size());
  for (std::size_t i = 0; i < colors.size(); ++i) {
    if (!colors[i]) continue;
    float offset = colors.size() == 1 ? 0.f : static_cast<float>(i) / static_cast<float>(colors.size() - 1);
    stops.push_back(GskColorStop{offset, layerRGBA(*colors[i])});
  }
  if (stops.empty()) return;
  if (stops.size() == 1) {
    gtk_snapshot_append_color(snapshot, &stops[0].color, &bounds);
    return;
  }
  graphene_point_t start = layerUnitPoint(gradient.startPoint, bounds.size.width, bounds.size.height, flipped);
  graphene_point_t end = layerUnitPoint(gradient.endPoint, bounds.size.width, bounds.size.height, flipped);
  if (graphene_point_equal(&start, &end)) end.y += 1;  // a zero-length gradient has no direction
  gtk_snapshot_append_linear_gradient(snapshot, &bounds, &start, &end, stops.data(), stops.size());
}

// A rounded rectangle filled with one colour, drawn as a border as wide as
// the rectangle is deep: GL renderers draw that with the program of every
// rounded border, where a colour in a rounded clip takes shaders of its own.
void appendRoundedFill(GtkSnapshot* snapshot, const GskRoundedRect& rounded, const GdkRGBA& color) {
  const float depth = std::min(rounded.bounds.size.width, rounded.bounds.size.height) / 2;
  const float widths[4] = {depth, depth, depth, depth};
  const GdkRGBA colors[4] = {color, color, color, color};
  gtk_snapshot_append_border(snapshot, &rounded, widths, colors);
}

// The rounded copies of one picture, the last drawn first, kept with the
// picture and freed with it.
struct RoundedCopies {
  struct Copy {
    int width, height;
    double radiusX, radiusY;
    GdkTexture* texture;
  };
  // A picture is shown at a few sizes at most at a time (a cell, a card, a
  // page's header); a layer that changes size leaves older copies behind.
  static constexpr std::size_t kKept = 4;
  std::vector<Copy> copies;
  RoundedCopies() = default;
  RoundedCopies(const RoundedCopies&) = delete;
  RoundedCopies& operator=(const RoundedCopies&) = delete;
  ~RoundedCopies() {
    for (const Copy& copy : copies) g_object_unref(copy.texture);
  }
};

// The picture of `source` at `width` × `height` pixels with its corners cut
// round (anti-aliased, transparent outside), `radiusX` × `radiusY` of those
// pixels; made once per size and radius and kept with the picture (the few
// last ones drawn).
TextureRef roundedCopy(GdkTexture* source, int width, int height, double radiusX, double radiusY) {
  radiusX = std::min(radiusX, width / 2.0);
  radiusY = std::min(radiusY, height / 2.0);
  static const GQuark key = g_quark_from_static_string("wendaro-rounded-copies");
  auto* kept = static_cast<RoundedCopies*>(g_object_get_qdata(G_OBJECT(source), key));
  if (!kept) {
    kept = new RoundedCopies;
    g_object_set_qdata_full(G_OBJECT(source), key, kept, +[](gpointer data) { delete static_cast<RoundedCopies*>(data); });
  }
  auto& copies = kept->copies;
  const auto same = std::find_if(copies.begin(), copies.end(), [&](const RoundedCopies::Copy& copy) {
    return copy.width == width && copy.height == height && std::abs(copy.radiusX - radiusX) < 1e-3 &&
           std::abs(copy.radiusY - radiusY) < 1e-3;
  });
  if (same != copies.end()) {
    std::rotate(copies.begin(), same, same + 1);
    return adoptTexture(GDK_TEXTURE(g_object_ref(copies.front().texture)));
  }
  const int sourceWidth = gdk_texture_get_width(source), sourceHeight = gdk_texture_get_height(source);
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sourceWidth, sourceHeight);
  cairo_surface_flush(picture);
  gdk_texture_download(source, cairo_image_surface_get_data(picture),
                       static_cast<gsize>(cairo_image_surface_get_stride(picture)));
  cairo_surface_mark_dirty(picture);
  cairo_surface_t* cut = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(cut);
  cairo_save(cr);
  cairo_scale(cr, radiusX, radiusY);
  const double w = width / radiusX, h = height / radiusY;
  cairo_new_path(cr);
  cairo_arc(cr, w - 1, 1, 1, -std::numbers::pi / 2, 0);
  cairo_arc(cr, w - 1, h - 1, 1, 0, std::numbers::pi / 2);
  cairo_arc(cr, 1, h - 1, 1, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, 1, 1, 1, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
  cairo_restore(cr);
  cairo_clip(cr);
  cairo_scale(cr, static_cast<double>(width) / sourceWidth, static_cast<double>(height) / sourceHeight);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(picture);
  cairo_surface_flush(cut);
  const int stride = cairo_image_surface_get_stride(cut);
  GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(cut), static_cast<gsize>(stride) * height);
  cairo_surface_destroy(cut);
  GdkTexture* made = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride));
  g_bytes_unref(bytes);
  if (copies.size() == RoundedCopies::kKept) {
    g_object_unref(copies.back().texture);
    copies.pop_back();
  }
  copies.insert(copies.begin(), RoundedCopies::Copy{width, height, radiusX, radiusY, GDK_TEXTURE(g_object_ref(made))});
  return adoptTexture(made);
}

// The image's picture with the layer's rounded corners cut out of it, for a
// masking layer: GL renderers draw a plain texture with a program they
// already have, where a texture in a rounded clip takes shaders of its own.
// A picture larger than the pixels it covers is cut at those (a copy the
// size of a large picture would double its memory for a small cell). None
// for an image with no plain picture (a template, a theme icon, a drawn
// image) or a radius of no pixel.
TextureRef roundedTexture(const NSImage& image, const graphene_rect_t& bounds, float radius) {
  const auto covered = displayPixels(bounds.size.width, bounds.size.height);
  if (!covered) return nullptr;
  TextureRef picture = plainTextureForImage(image, bounds.size.width, bounds.size.height);
  if (!picture) return nullptr;
  const int width = std::min(gdk_texture_get_width(picture.get()), covered->first);
  const int height = std::min(gdk_texture_get_height(picture.get()), covered->second);
  const double radiusX = radius * width / bounds.size.width;
  const double radiusY = radius * height / bounds.size.height;
  if (!(radiusX >= 0.5) || !(radiusY >= 0.5)) return nullptr;
  return roundedCopy(picture.get(), width, height, radiusX, radiusY);
}

}  // namespace

void appendLayerTree(GtkSnapshot* snapshot, CALayer& layer, const graphene_rect_t& area, double now,
                     bool parentFlipped) {
  if (layer.hidden) return;
  float opacity = layer.presentedOpacity(now);
  if (opacity <= 0 || area.size.width <= 0 || area.size.height <= 0) return;
  bool flipped = parentFlipped != layer.isGeometryFlipped();
  double angle = layer.presentedRotationZ(now);

  gtk_snapshot_save(snapshot);
  gtk_snapshot_translate(snapshot, &area.origin);
  if (angle != 0) {
    NSPoint anchor = layer.anchorPoint();
    graphene_point_t pivot = layerUnitPoint(anchor, area.size.width, area.size.height, parentFlipped);
    graphene_point_t back = GRAPHENE_POINT_INIT(-pivot.x, -pivot.y);
    gtk_snapshot_translate(snapshot, &pivot);
    // Positive angles turn counter-clockwise where y grows upwards.
    double degrees = angle * 180.0 / std::numbers::pi;
    gtk_snapshot_rotate(snapshot, static_cast<float>(parentFlipped ? degrees : -degrees));
    gtk_snapshot_translate(snapshot, &back);
  }
  if (opacity < 1) gtk_snapshot_push_opacity(snapshot, opacity);

  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, area.size.width, area.size.height);
  float radius = static_cast<float>(std::max<CGFloat>(0, layer.cornerRadius));
  GskRoundedRect rounded;
  gsk_rounded_rect_init_from_rect(&rounded, &bounds, radius);

  const auto* gradient = dynamic_cast<const CAGradientLayer*>(&layer);
  const auto& background = layer.backgroundColor.get();
  if (background && !gradient && radius > 0) {
    appendRoundedFill(snapshot, rounded, layerRGBA(*background));
  } else if (background || gradient) {
    if (radius > 0) gtk_snapshot_push_rounded_clip(snapshot, &rounded);
    if (background) {
      GdkRGBA color = layerRGBA(*background);
      gtk_snapshot_append_color(snapshot, &color, &bounds);
    }
    if (gradient) appendLayerGradient(snapshot, *gradient, bounds, flipped);
    if (radius > 0) gtk_snapshot_pop(snapshot);
  }

  // A masking layer clips each sublayer on its own to the part of the
  // rounded bounds it covers: GL renderers draw a rounded clip around a lone
  // colour node as if the colour filled the whole clip.
  bool clips = layer.masksToBounds;
  if (const auto& image = layer.contents.get()) {
    // Bitmaps as their textures, with their corners cut when the layer
    // masks; anything else (a theme icon, a drawn image) through its
    // paintable.
    TextureRef cut = clips && radius > 0 ? roundedTexture(*image, bounds, radius) : nullptr;
    TextureRef texture = cut ? nullptr : image->texture();
    GdkPaintable* paintable = cut || texture ? nullptr : paintableForImage(image);
    if (cut) {
      appendTexture(snapshot, cut.get(), bounds);
    } else if (texture || paintable) {
      if (clips && radius > 0) gtk_snapshot_push_rounded_clip(snapshot, &rounded);
      if (texture) {
        appendTexture(snapshot, texture.get(), bounds);
      } else {
        gdk_paintable_snapshot(paintable, snapshot, bounds.size.width, bounds.size.height);
        g_object_unref(paintable);
      }
      if (clips && radius > 0) gtk_snapshot_pop(snapshot);
    }
  }
  for (const auto& sub : layer.sublayers()) {
    NSRect f = sub->frame();
    float top = static_cast<float>(flipped ? f.origin.y : area.size.height - f.origin.y - f.size.height);
    graphene_rect_t subArea =
        GRAPHENE_RECT_INIT(static_cast<float>(f.origin.x), top, static_cast<float>(f.size.width),
                           static_cast<float>(f.size.height));
    if (!clips) {
      appendLayerTree(snapshot, *sub, subArea, now, flipped);
      continue;
    }
    GskRoundedRect clip = rounded;
    if (sub->presentedRotationZ(now) == 0) {
      graphene_rect_t visible;
      if (!graphene_rect_intersection(&bounds, &subArea, &visible)) continue;
      gsk_rounded_rect_init_from_rect(&clip, &visible, 0);
      // Corners of the bounds that the sublayer reaches keep their rounding.
      const graphene_point_t corners[4] = {{0, 0}, {bounds.size.width, 0}, {bounds.size.width, bounds.size.height},
                                           {0, bounds.size.height}};
      for (int i = 0; i < 4; ++i) {
        graphene_point_t c = corners[i];
        bool reaches = (i == 0 || i == 3 ? subArea.origin.x <= 0 : subArea.origin.x + subArea.size.width >= c.x) &&
                       (i < 2 ? subArea.origin.y <= 0 : subArea.origin.y + subArea.size.height >= c.y);
        if (reaches) clip.corner[i] = rounded.corner[i];
      }
    }
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    appendLayerTree(snapshot, *sub, subArea, now, flipped);
    gtk_snapshot_pop(snapshot);
  }

  if (const auto& border = layer.borderColor.get(); border && layer.borderWidth > 0) {
    // A hairline thinner than a pixel is a pixel wide and as much fainter:
    // renderers leave thinner borders out.
    float width = static_cast<float>(layer.borderWidth);
    GdkRGBA color = layerRGBA(*border, std::min(width, 1.f));
    width = std::max(width, 1.f);
    const float widths[4] = {width, width, width, width};
    const GdkRGBA colors[4] = {color, color, color, color};
    gtk_snapshot_append_border(snapshot, &rounded, widths, colors);
  }

  if (opacity < 1) gtk_snapshot_pop(snapshot);
  gtk_snapshot_restore(snapshot);
}

}  // namespace appkit
