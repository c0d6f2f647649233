#include "Platform/AppKit/Peers/LayerPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/Graphics/NSImagePaintable.h"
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
  if (const auto& background = layer.backgroundColor.get(); background || gradient) {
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
    // Bitmaps as their textures; anything else (a theme icon, a drawn
    // image) through its paintable.
    TextureRef texture = image->texture();
    GdkPaintable* paintable = texture ? nullptr : paintableForImage(image);
    if (texture || paintable) {
      if (clips && radius > 0) gtk_snapshot_push_rounded_clip(snapshot, &rounded);
      if (texture) {
        gtk_snapshot_append_texture(snapshot, texture.get(), &bounds);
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
