#pragma once
// The catalogue of the icon kit's drawings, in the kit's order: each
// drawing's name, native canvas, image size (none without an image
// method), paint and a way to draw it and make its image from one set of
// arguments. The sheet tool, the tests and the benchmark walk it.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ToveCore/Icons/IconMonstrStyleKit.h"

namespace tove {

// The arguments any drawing may take; each uses those it needs.
struct IconKitArguments {
  std::shared_ptr<appkit::NSColor> fillColor = appkit::NSColor::withWhite(0, 1);
  std::shared_ptr<appkit::NSColor> insetTextColor = appkit::NSColor::withWhite(1, 1);
  // The badge's number text, or the emoji images' title.
  std::string text;
  double strokeWidth = 18;
};

struct IconCatalogueEntry {
  const char* name;
  appkit::NSSize canvas;
  // False for the one drawing drawn unscaled in the current coordinates.
  bool framed;
  std::optional<appkit::NSSize> imageSize;
  // How the paths are painted and by which winding rule.
  const char* paint;
  // Built only of paths in the fill colour (no text, no effects).
  bool plain;
  void (*draw)(appkit::NSRect frame, IconMonstrStyleKit::ResizingBehavior resizing, const IconKitArguments& arguments);
  // None without an image method.
  std::shared_ptr<appkit::NSImage> (*image)(const IconKitArguments& arguments);
};

std::span<const IconCatalogueEntry> iconCatalogue();
// The drawing of that name, or none.
const IconCatalogueEntry* iconCatalogueEntry(std::string_view name);

}  // namespace tove
