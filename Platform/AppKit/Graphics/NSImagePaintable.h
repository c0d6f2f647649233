#pragma once
// Images as GdkPaintables, so any GTK widget can show an NSImage.
//
// An image drawn by a handler becomes a paintable that runs the handler each
// time it is snapshotted, through a Cairo node at the widget's size and
// scale (sharp on a 2× display), in a group of its own. It is a
// GtkSymbolicPaintable: a template image is drawn as a mask in the
// foreground colour GTK hands it (GtkImage does so with the theme's colours).
// Bitmaps are their textures; theme icons are looked up in the display's
// icon theme; files are read. The bitmap or file of a template image is
// symbolic too: its coverage in the foreground colour, its own colours
// ignored, as AppKit draws a template.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <utility>

namespace appkit {

class NSImage;
using TextureRef = std::shared_ptr<GdkTexture>;

// A new reference to a paintable showing the image; null for no image or
// one with nothing to show (a missing file, an icon without a display).
GdkPaintable* paintableForImage(const std::shared_ptr<NSImage>& image);

// The pixels a picture drawn at `width` × `height` points covers on the
// display (at its monitors' largest scale); none for an empty or too large
// size.
std::optional<std::pair<int, int>> displayPixels(double width, double height);

// The texture the image's paintable draws when snapshotted at `width` ×
// `height` in full colour: a bitmap's own texture, a file's picture read at
// the pixels of that size. None for templates, theme icons and drawn images,
// and for a file that cannot be read.
TextureRef plainTextureForImage(const NSImage& image, double width, double height);

// Starts reading a file image's picture on a worker thread at the pixels
// its paintable reads when snapshotted at `width` × `height`, so that
// snapshot finds it read. Nothing for other images.
void readPictureAhead(const NSImage& image, double width, double height);

// Reads the display's icon theme on a worker thread, so the first theme
// icon a window shows finds it read (its index files take tens of
// milliseconds). Nothing without a display. Main thread.
void readIconThemeAhead();

// A GtkImage showing the image at its size in points (GtkImage would draw
// any paintable at 16 pixels otherwise); the paintable's colours follow the
// widget's theme. Null when the image has nothing to show.
GtkWidget* imageWidgetForImage(const std::shared_ptr<NSImage>& image);

// Snapshots the paintable into `width` × `height`: a symbolic paintable with
// the widget's foreground colour (for widgets such as GtkPicture that never
// hand a paintable the theme's colours), any other one as it is.
void snapshotPaintableWithColor(GdkPaintable* paintable, GtkSnapshot* snapshot, double width, double height,
                                GtkWidget* widget);

// A new reference to a paintable that shows `paintable` as
// snapshotPaintableWithColor does, in the widget's foreground colour at
// every snapshot (so a template follows the theme in a GtkPicture); the
// paintable itself when it is not symbolic. The widget is held weakly.
GdkPaintable* paintableInWidgetColor(GdkPaintable* paintable, GtkWidget* widget);

}  // namespace appkit
