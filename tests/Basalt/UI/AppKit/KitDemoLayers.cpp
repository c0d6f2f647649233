/*
 * Builds a fixed 320 x 120 group of layer-drawn samples, placed by frames and not by constraints.
 * Each sample goes through a small helper that sets its frame and identifier and adds it to the
 * group, then is styled in place. The picture for the rotating image is painted in memory, so no
 * image file is needed.
 */
#include "tests/Basalt/UI/AppKit/KitDemoLayers.h"

#include <gdk/gdk.h>

#include <vector>

#include "Basalt/UI/AppKit/Views/OvCVIFrame.h"
#include "Basalt/UI/AppKit/Views/OvWindowDraggingView.h"
#include "Basalt/UI/Common/Extensions/OvAnimations.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSTextField.h"

using namespace appkit;

namespace wendaro::testing {

namespace {

// A 32 x 32 arrow-like picture: a blue square with a red bar along its top.
std::shared_ptr<NSImage> turningPicture() {
  constexpr int size = 32;
  std::vector<guchar> pixels(size * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Four bytes a pixel, row by row: x = 2, y = 1 starts at (32 + 2) * 4 = 136.
      guchar* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
      // Covers rows 0 to 7 and columns 4 to 27, leaving 4 columns free on each side. Being at one
      // edge only, it shows which way the picture is turned.
      bool bar = y < 8 && x >= 4 && x < 28;
      p[0] = bar ? 0x20 : 0xd0;  // B G R A
      p[1] = 0x20;
      p[2] = bar ? 0xe0 : 0x30;
      p[3] = 0xff;
    }
  }
  // g_bytes_new copies the pixels, so the vector may go when this function returns. The texture
  // holds its own reference to the bytes, so ours is dropped below.
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  auto texture = adoptTexture(gdk_memory_texture_new(size, size, GDK_MEMORY_B8G8R8A8, bytes, size * 4));
  g_bytes_unref(bytes);
  return NSImage::withTexture(texture, NSSize{size, size});
}

// Returns the view with its own type, so callers can go on to setters that NSView lacks.
template <class T>
std::shared_ptr<T> placed(const std::shared_ptr<NSView>& group, std::shared_ptr<T> view, NSRect frame,
                          const std::string& identifier) {
  view->setFrame(frame);
  view->setIdentifier(identifier);
  group->addSubview(view);
  return view;
}

}  // namespace

std::shared_ptr<NSView> makeLayersGroup() {
  auto group = make<NSView>(NSMakeRect(0, 0, 320, 120));
  group->setIdentifier("layers");

  auto spinner = placed(group, make<basalt::UXLayerBackedImageView>(), NSMakeRect(10, 70, 40, 40), "rotating-image");
  spinner->setImage(turningPicture());
  basalt::OvViewAnimations{spinner}.startRotation(2, basalt::OvViewAnimations::Direction::forward);

  auto card = placed(group, make<NSView>(), NSMakeRect(60, 70, 110, 40), "layer-card");
  // Has to come before layer() is used, since a view has no layer until it wants one.
  card->setWantsLayer(true);
  auto layer = card->layer();
  layer->cornerRadius = 8;
  layer->masksToBounds = true;
  layer->borderWidth = 2;
  layer->borderColor = NSColor::withRGB(0x3a6ea5, 1);
  auto gradient = make<CAGradientLayer>();
  // Starts at the card's full size, and the mask below makes it follow later changes.
  // masksToBounds on the card's layer clips it to the rounded corners.
  gradient->setFrame(layer->bounds());
  gradient->setAutoresizingMask(kCALayerWidthSizable | kCALayerHeightSizable);
  gradient->colors = {NSColor::withRGB(0xd8e6f5, 1), NSColor::whiteColor()};
  layer->addSublayer(gradient);

  auto drag = placed(group, make<basalt::OvWindowDraggingView>(), NSMakeRect(180, 70, 130, 40), "drag-area");
  drag->setWantsLayer(true);
  drag->layer()->backgroundColor = NSColor::withWhite(0.9, 1);
  drag->layer()->cornerRadius = 4;
  auto hint = NSTextField::labelWithString("Drag to move");
  // 11 below and above an 18 high label centres it in the 40 high area.
  hint->setFrame(NSMakeRect(6, 11, 120, 18));
  drag->addSubview(hint);

  const char* names[] = {"item-plain", "item-selected", "item-drop"};
  // The frames start at x = 10, 110 and 210, each 90 wide, so the last ends at 300, inside the
  // group's 320. The first keeps its default look; the others get one state each.
  for (int i = 0; i < 3; ++i) {
    auto frame = placed(group, make<basalt::OvCVIFrame>(), NSMakeRect(10 + 100 * i, 10, 90, 50), names[i]);
    auto label = NSTextField::labelWithString(i == 0 ? "Item" : i == 1 ? "Selected" : "Drop here");
    label->setFrame(NSMakeRect(8, 16, 74, 18));
    frame->addSubview(label);
    if (i == 1) frame->setSelected(true);
    if (i == 2) frame->setHighlightState(NSCollectionViewItemHighlightState::asDropTarget);
  }
  return group;
}

}  // namespace wendaro::testing
