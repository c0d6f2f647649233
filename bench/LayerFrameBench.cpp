// One frame of layers: 20 rotating layer-backed image views and 50 bordered,
// rounded layers with a sublayer each, painted by the layer painter that the
// view peers use, beside the same render nodes appended with bare GtkSnapshot
// calls. Two pairs of one run:
//   Snapshot/Kit, Snapshot/Bare  building the frame's render nodes
//   Frame/Kit, Frame/Bare        building them and rendering them to a
//                                texture with GTK's Cairo renderer
// Goal: Kit <= 1.5 x Bare in each pair.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Basalt/UI/Common/Extensions/OvAnimations.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/Peers/LayerPainter.h"
#include "bench/DisplayBenchMain.h"
#include "bench/IsolatedHome.h"
#include "tests/support/PrivateDisplay.h"

using namespace appkit;

namespace {

// Times one animated frame built in two ways from the same geometry. layerScene makes the layers,
// their positions, a texture and a renderer once; kitNodes walks those layers through the painter,
// while bareNodes issues the snapshot calls by hand. runFrames takes either builder, times it
// alone or together with rendering, and frees each frame's nodes. The pairs stay comparable only
// while bareNodes draws what the layers describe, so a change to a size, colour or duration in
// layerScene has to be repeated there.
constexpr int rotatingCount = 20;
constexpr int layerCount = 50;
constexpr float width = 640, height = 480;

struct Placed {
  std::shared_ptr<CALayer> layer;
  graphene_rect_t area;
};

struct LayerScene {
  std::vector<std::shared_ptr<NSView>> views;  // keep the image views alive
  std::vector<Placed> placed;
  appkit::TextureRef texture;
  GskRenderer* renderer = nullptr;
};

LayerScene& layerScene() {
  // Built on the first call and never freed, so the benchmarks share one scene. runFrames calls
  // this ahead of its timed loop, which keeps the set-up out of the figures.
  static LayerScene* s = [] {
    auto* made = new LayerScene();
    std::vector<guchar> pixels(32 * 32 * 4, 0x80);
    // g_bytes_new copies the pixels and the texture holds its own reference to the bytes, so both
    // the vector and this reference can go afterwards.
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    made->texture = adoptTexture(gdk_memory_texture_new(32, 32, GDK_MEMORY_DEFAULT, bytes, 32 * 4));
    g_bytes_unref(bytes);
    auto image = NSImage::withTexture(made->texture, NSSize{32, 32});
    for (int i = 0; i < rotatingCount; ++i) {
      auto view = make<basalt::UXLayerBackedImageView>(NSRect{{0, 0}, {32, 32}});
      view->setImage(image);
      // One turn takes from 1.0 s for the first view to 2.9 s for the last; bareNodes derives its
      // angles from the same formula.
      basalt::OvViewAnimations{view}.startRotation(1 + i * 0.1, basalt::OvViewAnimations::Direction::forward);
      // Ten to a row, 40 apart: view 13 lands at x = 10 + 40 * 3 = 130, y = 10 + 40 * 1 = 50. The
      // views must be placed before the bordered layers, because bareNodes tells the two kinds
      // apart by index.
      made->placed.push_back({view->layer(), GRAPHENE_RECT_INIT(10.f + 40 * (i % 10), 10.f + 40 * (i / 10), 32, 32)});
      made->views.push_back(view);
    }
    for (int i = 0; i < layerCount; ++i) {
      auto layer = make<CALayer>();
      layer->setFrame({{0, 0}, {56, 36}});
      layer->backgroundColor = NSColor::withWhite(0.95, 1);
      layer->borderColor = make<NSColor>(0.2, 0.3, 0.8, 1);
      layer->borderWidth = 1;
      layer->cornerRadius = 6;
      layer->masksToBounds = true;
      auto inner = make<CALayer>();
      inner->setFrame({{4, 4}, {20, 10}});
      inner->backgroundColor = make<NSColor>(0.9, 0.2, 0.2, 1);
      layer->addSublayer(inner);
      made->placed.push_back({layer, GRAPHENE_RECT_INIT(10.f + 62 * (i % 10), 100.f + 42 * (i / 10), 56, 36)});
    }
    made->renderer = gsk_cairo_renderer_new();
    gsk_renderer_realize(made->renderer, nullptr, nullptr);
    return made;
  }();
  return *s;
}

GskRenderNode* kitNodes(LayerScene& s) {
  GtkSnapshot* snapshot = gtk_snapshot_new();
  // One clock reading serves the whole frame, so all layers are painted for the same instant.
  double now = CACurrentMediaTime();
  for (const auto& p : s.placed) appendLayerTree(snapshot, *p.layer, p.area, now);
  // This consumes the snapshot and hands the caller a node reference, which runFrames releases.
  return gtk_snapshot_free_to_node(snapshot);
}

// What the painter appends, written out for these two kinds of layer.
GskRenderNode* bareNodes(LayerScene& s) {
  GtkSnapshot* snapshot = gtk_snapshot_new();
  double now = CACurrentMediaTime();
  for (int i = 0; i < rotatingCount; ++i) {
    const auto& area = s.placed[static_cast<std::size_t>(i)].area;
    // The image turns once a second or so.
    float degrees = static_cast<float>(std::fmod(now * (360.0 / (1 + i * 0.1)), 360.0));
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, area.size.width, area.size.height);
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &area.origin);
    gtk_snapshot_save(snapshot);
    // Half of the 32-point image: moving by back, turning, then moving by pivot leaves the centre
    // (16, 16) in place, so the image spins about its middle.
    graphene_point_t pivot = GRAPHENE_POINT_INIT(16, 16), back = GRAPHENE_POINT_INIT(-16, -16);
    gtk_snapshot_translate(snapshot, &pivot);
    // GTK's positive angles turn clockwise on screen, so the negated angle turns counterclockwise.
    gtk_snapshot_rotate(snapshot, -degrees);
    gtk_snapshot_translate(snapshot, &back);
    gtk_snapshot_append_texture(snapshot, s.texture.get(), &bounds);
    gtk_snapshot_restore(snapshot);
    gtk_snapshot_restore(snapshot);
  }
  const GdkRGBA background{0.95f, 0.95f, 0.95f, 1}, border{0.2f, 0.3f, 0.8f, 1}, inner{0.9f, 0.2f, 0.2f, 1};
  const GdkRGBA borders[4] = {border, border, border, border};
  const float widths[4] = {1, 1, 1, 1};
  for (int i = rotatingCount; i < rotatingCount + layerCount; ++i) {
    const auto& area = s.placed[static_cast<std::size_t>(i)].area;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, area.size.width, area.size.height);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, 6);
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &area.origin);
    gtk_snapshot_push_rounded_clip(snapshot, &rounded);
    gtk_snapshot_append_color(snapshot, &background, &bounds);
    // The rounded clip can end before the sublayer is drawn: the sublayer's corner nearest the
    // outline, (4, 32), is about 2.8 from the arc's centre (6, 30), well within the radius of 6.
    gtk_snapshot_pop(snapshot);
    // The sublayer's frame has y = 4 measured from the bottom, while GTK measures from the top: 36
    // - 4 - 10 = 22.
    graphene_rect_t innerArea = GRAPHENE_RECT_INIT(4, 22, 20, 10);
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &innerArea, 0);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &innerArea.origin);
    graphene_rect_t innerBounds = GRAPHENE_RECT_INIT(0, 0, 20, 10);
    gtk_snapshot_append_color(snapshot, &inner, &innerBounds);
    gtk_snapshot_restore(snapshot);
    gtk_snapshot_pop(snapshot);
    // Appended last so that the border lies over the background and the sublayer.
    gtk_snapshot_append_border(snapshot, &rounded, widths, borders);
    gtk_snapshot_restore(snapshot);
  }
  return gtk_snapshot_free_to_node(snapshot);
}

void runFrames(benchmark::State& state, GskRenderNode* (*nodes)(LayerScene&), bool render) {
  LayerScene& s = layerScene();
  // A fixed viewport gives both builders a texture of the same size, whatever bounds their nodes
  // have.
  graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, width, height);
  for (auto _ : state) {
    GskRenderNode* node = nodes(s);
    if (render) {
      GdkTexture* texture = gsk_renderer_render_texture(s.renderer, node, &viewport);
      g_object_unref(texture);
    }
    gsk_render_node_unref(node);
  }
}

void Snapshot_Kit(benchmark::State& state) { runFrames(state, kitNodes, false); }
void Snapshot_Bare(benchmark::State& state) { runFrames(state, bareNodes, false); }
void Frame_Kit(benchmark::State& state) { runFrames(state, kitNodes, true); }
void Frame_Bare(benchmark::State& state) { runFrames(state, bareNodes, true); }
BENCHMARK(Snapshot_Kit)->Unit(benchmark::kMicrosecond);
BENCHMARK(Snapshot_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame_Kit)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame_Bare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksOnPrivateDisplay(argc, argv, "LayerFrameBench", false); }
