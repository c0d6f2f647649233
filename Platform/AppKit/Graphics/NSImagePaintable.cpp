/*
 * Turns an NSImage into something GTK can draw. paintableForImage() picks the source in a fixed
 * order: drawing handler, ready texture, theme icon, then file. Handler and file images get
 * GObject types that hold a share of the NSImage. Two further types wrap another paintable: one
 * reduces a template's picture to its coverage in a single colour, the other feeds a widget's
 * colour to a symbolic paintable at each drawing. File pictures are read at the pixel size
 * pixelsToRead() computes, and reading ahead uses the same function so that both ask for the same
 * picture.
 */
#include "Platform/AppKit/Graphics/NSImagePaintable.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "Platform/AppKit/Graphics/TextureDrawing.h"
#include "Platform/AppKit/NSImage.h"

// --- The paintable of a handler image

struct WendaroImagePaintable {
  GObject parent;
  // Held by pointer because GObject allocates instances as plain memory and runs no C++
  // constructors or destructors; the init and finalize functions below create and delete it.
  std::shared_ptr<appkit::NSImage>* image;
};
struct WendaroImagePaintableClass {
  GObjectClass parentClass;
};

namespace {

// Declared ahead because the type macro below names them, while their bodies need the cast helper
// that relies on the macro.
void handlerPaintableInit(GdkPaintableInterface* iface);
void handlerSymbolicInit(GtkSymbolicPaintableInterface* iface);

}  // namespace

// Generates the get_type function and the parent class pointer that finalize uses, and expects the
// _init and _class_init functions defined further down.
G_DEFINE_TYPE_WITH_CODE(WendaroImagePaintable, wendaro_image_paintable, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, handlerPaintableInit)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_SYMBOLIC_PAINTABLE, handlerSymbolicInit))

namespace {

WendaroImagePaintable* asImagePaintable(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, wendaro_image_paintable_get_type(), WendaroImagePaintable);
}

// Runs the image's handler into a Cairo node of the snapshot, which GTK
// renders at the surface's scale; a template is a mask of `foreground`.
void snapshotHandlerImage(GdkPaintable* paintable, GtkSnapshot* snapshot, double width, double height,
                          const GdkRGBA* foreground) {
  const auto& image = *asImagePaintable(paintable)->image;
  // The negated comparisons turn down NaN as well as 0 and negative sizes.
  if (!image || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return;
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  // The context belongs to the caller; destroying it below completes the node.
  cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
  std::optional<appkit::RGBAColor> mask;
  if (image->isTemplate()) {
    // Without colours (a plain snapshot), a template is black like AppKit's.
    mask = foreground ? appkit::RGBAColor{foreground->red, foreground->green, foreground->blue, foreground->alpha}
                      : appkit::RGBAColor{0, 0, 0, 1};
  }
  // Snapshot coordinates run downwards, hence the true; drawHandler() scales the image's size to
  // this rectangle.
  image->drawHandler(cr, appkit::NSMakeRect(0, 0, width, height), true, appkit::NSCompositingOperation::sourceOver, 1.0,
                     mask);
  cairo_destroy(cr);
}

int intrinsicLength(double points) {
  // Rounds up so that nothing is cut off: 16.2 becomes 17. GDK reads 0 as no size of its own.
  return std::isfinite(points) && points > 0 ? static_cast<int>(std::ceil(points)) : 0;
}

void handlerPaintableInit(GdkPaintableInterface* iface) {
  iface->snapshot = +[](GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    snapshotHandlerImage(paintable, GTK_SNAPSHOT(snapshot), width, height, nullptr);
  };
  iface->get_intrinsic_width = +[](GdkPaintable* paintable) {
    // Relies on the image having been set, which paintableForImage() does right after creating the
    // object.
    return intrinsicLength((*asImagePaintable(paintable)->image)->size().width);
  };
  iface->get_intrinsic_height = +[](GdkPaintable* paintable) {
    return intrinsicLength((*asImagePaintable(paintable)->image)->size().height);
  };
  // The handler draws the same each time; the image's size is fixed.
  iface->get_flags = +[](GdkPaintable*) { return GdkPaintableFlags(GDK_PAINTABLE_STATIC_SIZE | GDK_PAINTABLE_STATIC_CONTENTS); };
}

void handlerSymbolicInit(GtkSymbolicPaintableInterface* iface) {
  iface->snapshot_symbolic = +[](GtkSymbolicPaintable* paintable, GdkSnapshot* snapshot, double width, double height,
                                 const GdkRGBA* colors, gsize count) {
    // GTK puts the foreground colour first in the list, and a template needs no other.
    snapshotHandlerImage(GDK_PAINTABLE(paintable), GTK_SNAPSHOT(snapshot), width, height, count > 0 ? &colors[0] : nullptr);
  };
}

}  // namespace

static void wendaro_image_paintable_init(WendaroImagePaintable* self) {
  // An empty share, so that a snapshot before the image is set finds null and draws nothing.
  self->image = new std::shared_ptr<appkit::NSImage>();
}

static void wendaro_image_paintable_class_init(WendaroImagePaintableClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = +[](GObject* object) {
    delete asImagePaintable(object)->image;
    G_OBJECT_CLASS(wendaro_image_paintable_parent_class)->finalize(object);
  };
}

// --- The paintable of a file image

struct WendaroFilePaintable {
  GObject parent;
  std::shared_ptr<appkit::NSImage>* image;
  // The picture last read and the pixel size it was read at.
  GdkTexture* texture;
  // Together with the texture these form a cache of one entry, valid for exactly this size.
  int textureWidth;
  int textureHeight;
  // The file's own size, read once when first asked.
  int fileWidth;
  int fileHeight;
  // Set even if the read fails, so the file is not opened again at every size query.
  bool fileSizeKnown;
};
struct WendaroFilePaintableClass {
  GObjectClass parentClass;
};

namespace {
void filePaintableInit(GdkPaintableInterface* iface);
}  // namespace

G_DEFINE_TYPE_WITH_CODE(WendaroFilePaintable, wendaro_file_paintable, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, filePaintableInit))

namespace {

WendaroFilePaintable* asFilePaintable(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, wendaro_file_paintable_get_type(), WendaroFilePaintable);
}

// The largest scale of the display's monitors: a paintable learns nothing of
// the surface it is drawn on, so it reads its picture sharp enough for any.
int displayScale() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return 1;
  GListModel* monitors = gdk_display_get_monitors(display);
  int scale = 1;
  for (guint i = 0, n = g_list_model_get_n_items(monitors); i < n; ++i) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
    scale = std::max(scale, gdk_monitor_get_scale_factor(monitor));
    g_object_unref(monitor);
  }
  return scale;
}

// The image's size in points, else the file's own size.
void fileIntrinsicSize(WendaroFilePaintable* self, int& width, int& height) {
  const auto& image = *self->image;
  width = intrinsicLength(image->size().width);
  height = intrinsicLength(image->size().height);
  // One missing side is enough to fall back to the file for both, so that the sides are not mixed
  // from two sources.
  if (width > 0 && height > 0) return;
  if (!self->fileSizeKnown) {
    self->fileSizeKnown = true;
    // Reads only as much of the file as its size needs. The path is present because
    // paintableForImage() uses this type just for images with one.
    gdk_pixbuf_get_file_info(image->filePath()->c_str(), &self->fileWidth, &self->fileHeight);
  }
  width = self->fileWidth;
  height = self->fileHeight;
}

// The pixels a file picture drawn at `width` × `height` points is read at:
// the size drawn at × the scale, never a fixed bitmap stretched. None for an
// empty or too large size.
std::optional<std::pair<int, int>> pixelsToRead(double width, double height) {
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  int scale = displayScale();
  // Rounded up to whole pixels: 20.3 points at scale 2 are 40.6, read as 41.
  double pw = std::ceil(width * scale), ph = std::ceil(height * scale);
  // Checked while still double, so the casts below cannot overflow.
  if (pw > 32767 || ph > 32767) return std::nullopt;
  return std::pair{static_cast<int>(pw), static_cast<int>(ph)};
}

void filePaintableInit(GdkPaintableInterface* iface) {
  iface->snapshot = +[](GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    WendaroFilePaintable* self = asFilePaintable(paintable);
    auto pixels = pixelsToRead(width, height);
    if (!pixels) return;
    auto [pw, ph] = *pixels;
    // The size is computed anew at each snapshot, so a changed monitor scale or drawing size leads
    // to a new read here.
    if (!self->texture || self->textureWidth != pw || self->textureHeight != ph) {
      // Dropped before the read: if that gives nothing, no picture is drawn, and the next snapshot
      // tries again.
      g_clear_object(&self->texture);
      appkit::TextureRef texture = (*self->image)->fileTexture(pw, ph);
      if (!texture) return;
      self->texture = GDK_TEXTURE(g_object_ref(texture.get()));
      self->textureWidth = pw;
      self->textureHeight = ph;
    }
    appkit::appendTexture(snapshot, self->texture,
                          GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height)));
  };
  iface->get_intrinsic_width = +[](GdkPaintable* paintable) {
    int width = 0, height = 0;
    fileIntrinsicSize(asFilePaintable(paintable), width, height);
    return width;
  };
  iface->get_intrinsic_height = +[](GdkPaintable* paintable) {
    int width = 0, height = 0;
    fileIntrinsicSize(asFilePaintable(paintable), width, height);
    return height;
  };
  iface->get_flags = +[](GdkPaintable*) { return GdkPaintableFlags(GDK_PAINTABLE_STATIC_SIZE | GDK_PAINTABLE_STATIC_CONTENTS); };
}

}  // namespace

static void wendaro_file_paintable_init(WendaroFilePaintable* self) {
  self->image = new std::shared_ptr<appkit::NSImage>();
  self->texture = nullptr;
  self->textureWidth = self->textureHeight = 0;
  self->fileWidth = self->fileHeight = 0;
  self->fileSizeKnown = false;
}

static void wendaro_file_paintable_class_init(WendaroFilePaintableClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = +[](GObject* object) {
    WendaroFilePaintable* self = asFilePaintable(object);
    g_clear_object(&self->texture);
    delete self->image;
    G_OBJECT_CLASS(wendaro_file_paintable_parent_class)->finalize(object);
  };
}

// --- A paintable drawn in a widget's foreground colour

struct WendaroTintedPaintable {
  GObject parent;
  GdkPaintable* inner;
  // Weak because the widget may itself hold this paintable, and two strong references would keep
  // both alive for ever.
  GWeakRef widget;
};
struct WendaroTintedPaintableClass {
  GObjectClass parentClass;
};

namespace {
void tintedPaintableInit(GdkPaintableInterface* iface);
}  // namespace

G_DEFINE_TYPE_WITH_CODE(WendaroTintedPaintable, wendaro_tinted_paintable, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, tintedPaintableInit))

namespace {

WendaroTintedPaintable* asTintedPaintable(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, wendaro_tinted_paintable_get_type(), WendaroTintedPaintable);
}

void tintedPaintableInit(GdkPaintableInterface* iface) {
  iface->snapshot = +[](GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    WendaroTintedPaintable* self = asTintedPaintable(paintable);
    // Gives a strong reference for the time of the drawing, or null once the widget is gone; the
    // inner paintable is then drawn without a colour.
    auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&self->widget));
    // The colour is looked up at each drawing, so a change of style shows at the next one.
    appkit::snapshotPaintableWithColor(self->inner, GTK_SNAPSHOT(snapshot), width, height, widget);
    if (widget) g_object_unref(widget);
  };
  // Flags and sizes are those of the wrapped paintable, so layout is the same with and without the
  // tint.
  iface->get_flags = +[](GdkPaintable* paintable) { return gdk_paintable_get_flags(asTintedPaintable(paintable)->inner); };
  iface->get_intrinsic_width = +[](GdkPaintable* paintable) {
    return gdk_paintable_get_intrinsic_width(asTintedPaintable(paintable)->inner);
  };
  iface->get_intrinsic_height = +[](GdkPaintable* paintable) {
    return gdk_paintable_get_intrinsic_height(asTintedPaintable(paintable)->inner);
  };
  iface->get_intrinsic_aspect_ratio = +[](GdkPaintable* paintable) {
    return gdk_paintable_get_intrinsic_aspect_ratio(asTintedPaintable(paintable)->inner);
  };
}

}  // namespace

// GLib requires a weak reference to be initialised before it is set and cleared before its memory
// goes.
static void wendaro_tinted_paintable_init(WendaroTintedPaintable* self) { g_weak_ref_init(&self->widget, nullptr); }

static void wendaro_tinted_paintable_class_init(WendaroTintedPaintableClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = +[](GObject* object) {
    WendaroTintedPaintable* self = asTintedPaintable(object);
    // The handlers carry a bare pointer to self, and the inner paintable may live on elsewhere, so
    // they go first, while the reference still keeps it alive.
    g_signal_handlers_disconnect_by_data(self->inner, self);
    g_object_unref(self->inner);
    g_weak_ref_clear(&self->widget);
    G_OBJECT_CLASS(wendaro_tinted_paintable_parent_class)->finalize(object);
  };
}

// --- A template picture: its coverage in one colour

struct WendaroTemplatePaintable {
  GObject parent;
  GdkPaintable* inner;
};
struct WendaroTemplatePaintableClass {
  GObjectClass parentClass;
};

namespace {
void templatePaintableInit(GdkPaintableInterface* iface);
void templateSymbolicInit(GtkSymbolicPaintableInterface* iface);
}  // namespace

G_DEFINE_TYPE_WITH_CODE(WendaroTemplatePaintable, wendaro_template_paintable, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, templatePaintableInit)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_SYMBOLIC_PAINTABLE, templateSymbolicInit))

namespace {

WendaroTemplatePaintable* asTemplatePaintable(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, wendaro_template_paintable_get_type(), WendaroTemplatePaintable);
}

// The picture with every pixel's colour replaced by `color`, its coverage
// kept (the colour matrix works on unpremultiplied colours): a template as
// AppKit draws it, whatever colours its file has.
void snapshotTemplate(GdkPaintable* paintable, GtkSnapshot* snapshot, double width, double height, const GdkRGBA& color) {
  graphene_matrix_t matrix;
  const float alpha = static_cast<float>(color.alpha);
  // Only the alpha-to-alpha entry is set, so red, green and blue come from the offset alone. A
  // half covered red pixel drawn in blue of alpha 0.8 turns into blue of alpha 0.4.
  const float coverageOnly[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, alpha};
  graphene_matrix_init_from_float(&matrix, coverageOnly);
  graphene_vec4_t offset;
  // The alpha part of the offset is 0; more would tint the transparent pixels around the picture
  // too.
  graphene_vec4_init(&offset, static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue), 0);
  // Applies to what is added up to the pop, so the two calls must stay paired around the inner
  // snapshot.
  gtk_snapshot_push_color_matrix(snapshot, &matrix, &offset);
  gdk_paintable_snapshot(asTemplatePaintable(paintable)->inner, snapshot, width, height);
  gtk_snapshot_pop(snapshot);
}

void templatePaintableInit(GdkPaintableInterface* iface) {
  // Without colours (a plain snapshot), a template is black like AppKit's.
  iface->snapshot = +[](GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    snapshotTemplate(paintable, GTK_SNAPSHOT(snapshot), width, height, GdkRGBA{0, 0, 0, 1});
  };
  iface->get_flags = +[](GdkPaintable* paintable) { return gdk_paintable_get_flags(asTemplatePaintable(paintable)->inner); };
  iface->get_intrinsic_width = +[](GdkPaintable* paintable) {
    return gdk_paintable_get_intrinsic_width(asTemplatePaintable(paintable)->inner);
  };
  iface->get_intrinsic_height = +[](GdkPaintable* paintable) {
    return gdk_paintable_get_intrinsic_height(asTemplatePaintable(paintable)->inner);
  };
  iface->get_intrinsic_aspect_ratio = +[](GdkPaintable* paintable) {
    return gdk_paintable_get_intrinsic_aspect_ratio(asTemplatePaintable(paintable)->inner);
  };
}

// Being symbolic is what lets snapshotPaintableWithColor() and GTK widgets pass their colour to a
// template.
void templateSymbolicInit(GtkSymbolicPaintableInterface* iface) {
  iface->snapshot_symbolic = +[](GtkSymbolicPaintable* paintable, GdkSnapshot* snapshot, double width, double height,
                                 const GdkRGBA* colors, gsize count) {
    snapshotTemplate(GDK_PAINTABLE(paintable), GTK_SNAPSHOT(snapshot), width, height,
                     count > 0 ? colors[0] : GdkRGBA{0, 0, 0, 1});
  };
}

// Shows the picture as a template: a new reference, taking over the one
// given.
GdkPaintable* templateOf(GdkPaintable* picture) {
  WendaroTemplatePaintable* self = asTemplatePaintable(g_object_new(wendaro_template_paintable_get_type(), nullptr));
  // No reference is added, so the caller must not release the picture afterwards.
  self->inner = picture;
  // Swapped, the handler receives self in place of the picture, and a change of the picture is
  // announced as this paintable's own. Finalize disconnects both.
  g_signal_connect_swapped(picture, "invalidate-contents", G_CALLBACK(gdk_paintable_invalidate_contents), self);
  g_signal_connect_swapped(picture, "invalidate-size", G_CALLBACK(gdk_paintable_invalidate_size), self);
  return GDK_PAINTABLE(self);
}

}  // namespace

// templateOf() fills it in at once; the other functions use it without a null check.
static void wendaro_template_paintable_init(WendaroTemplatePaintable* self) { self->inner = nullptr; }

static void wendaro_template_paintable_class_init(WendaroTemplatePaintableClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = +[](GObject* object) {
    WendaroTemplatePaintable* self = asTemplatePaintable(object);
    g_signal_handlers_disconnect_by_data(self->inner, self);
    g_object_unref(self->inner);
    G_OBJECT_CLASS(wendaro_template_paintable_parent_class)->finalize(object);
  };
}

namespace appkit {

// Returns a new reference, or null for a missing image or one with no source. The order of the
// tests matters: an image with several sources is shown by the first that matches, and
// plainTextureForImage() and readPictureAhead() follow the same order.
GdkPaintable* paintableForImage(const std::shared_ptr<NSImage>& image) {
  if (!image) return nullptr;
  if (image->hasDrawingHandler()) {
    auto* paintable = asImagePaintable(g_object_new(wendaro_image_paintable_get_type(), nullptr));
    *paintable->image = image;
    return GDK_PAINTABLE(paintable);
  }
  // A template's bitmap or file is drawn in the colour it is given; a
  // theme icon is symbolic itself (below).
  if (TextureRef texture = image->texture()) {
    // The texture gets an extra reference to hand out; templateOf() takes over that same one.
    auto* paintable = GDK_PAINTABLE(g_object_ref(texture.get()));
    return image->isTemplate() ? templateOf(paintable) : paintable;
  }
  if (image->iconName()) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    NSSize size = image->size();
    // The longer side, and at least 1: 16 by 20 looks up 20, an image without a size looks up 1.
    int side = std::max({intrinsicLength(size.width), intrinsicLength(size.height), 1});
    // A theme icon paintable is symbolic itself: -symbolic icons take the
    // theme's colours.
    return GDK_PAINTABLE(gtk_icon_theme_lookup_icon(gtk_icon_theme_get_for_display(display), image->iconName()->c_str(),
                                                    nullptr, side, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0)));
  }
  if (image->filePath()) {
    auto* paintable = asFilePaintable(g_object_new(wendaro_file_paintable_get_type(), nullptr));
    *paintable->image = image;
    return image->isTemplate() ? templateOf(GDK_PAINTABLE(paintable)) : GDK_PAINTABLE(paintable);
  }
  return nullptr;
}

std::optional<std::pair<int, int>> displayPixels(double width, double height) { return pixelsToRead(width, height); }

TextureRef plainTextureForImage(const NSImage& image, double width, double height) {
  // Both need more than a texture: a handler draws for itself, and a template takes a colour.
  if (image.hasDrawingHandler() || image.isTemplate()) return nullptr;
  if (TextureRef texture = image.texture()) return texture;
  if (image.iconName() || !image.filePath()) return nullptr;
  auto pixels = pixelsToRead(width, height);
  return pixels ? image.fileTexture(pixels->first, pixels->second) : nullptr;
}

void readPictureAhead(const NSImage& image, double width, double height) {
  // The paintable reads a file only for an image with nothing else to show.
  if (!image.filePath() || image.hasDrawingHandler() || image.texture() || image.iconName()) return;
  // The same size calculation as at the snapshot, so the picture read ahead fits if it is then
  // drawn at this width and height.
  if (auto pixels = pixelsToRead(width, height)) image.readFileTextureAhead(pixels->first, pixels->second);
}

void readIconThemeAhead() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  // Made here, on the main thread; GTK's icon theme then answers lookups on
  // any thread (under its own lock), reading the theme on the first. It
  // lives as long as the display.
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  // Gives up the handle at once; the thread runs on by itself and nobody waits for it.
  g_thread_unref(g_thread_new(
      "icon-theme",
      +[](gpointer data) -> gpointer {
        gtk_icon_theme_has_icon(static_cast<GtkIconTheme*>(data), "open-menu-symbolic");
        return nullptr;
      },
      theme));
}

GtkWidget* imageWidgetForImage(const std::shared_ptr<NSImage>& image) {
  GdkPaintable* paintable = paintableForImage(image);
  // Also covers a null image, which must not reach the size() call below.
  if (!paintable) return nullptr;
  GtkWidget* widget = gtk_image_new_from_paintable(paintable);
  NSSize size = image->size();
  int side = std::max(intrinsicLength(size.width), intrinsicLength(size.height));
  // An image without a size of its own takes the longer side of what the paintable reports, which
  // for a file is read from the file.
  if (side <= 0) side = std::max(gdk_paintable_get_intrinsic_width(paintable), gdk_paintable_get_intrinsic_height(paintable));
  if (side > 0) gtk_image_set_pixel_size(GTK_IMAGE(widget), side);
  g_object_unref(paintable);
  return widget;
}

void snapshotPaintableWithColor(GdkPaintable* paintable, GtkSnapshot* snapshot, double width, double height,
                                GtkWidget* widget) {
  if (!paintable) return;
  if (GTK_IS_SYMBOLIC_PAINTABLE(paintable) && widget) {
    GdkRGBA color;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &color);
    // Only the foreground is passed; GTK fills up the other symbolic colours with defaults.
    gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(paintable), snapshot, width, height, &color, 1);
  } else {
    gdk_paintable_snapshot(paintable, snapshot, width, height);
  }
}

GdkPaintable* paintableInWidgetColor(GdkPaintable* paintable, GtkWidget* widget) {
  if (!paintable) return nullptr;
  // Returned as a new reference as well, so that the caller releases the result alike in both
  // cases. A tinted paintable is not symbolic itself and comes back as it is.
  if (!GTK_IS_SYMBOLIC_PAINTABLE(paintable)) return GDK_PAINTABLE(g_object_ref(paintable));
  WendaroTintedPaintable* tinted = asTintedPaintable(g_object_new(wendaro_tinted_paintable_get_type(), nullptr));
  tinted->inner = GDK_PAINTABLE(g_object_ref(paintable));
  g_weak_ref_set(&tinted->widget, widget);
  // What changes the shown paintable changes this one.
  g_signal_connect_swapped(paintable, "invalidate-contents", G_CALLBACK(gdk_paintable_invalidate_contents), tinted);
  g_signal_connect_swapped(paintable, "invalidate-size", G_CALLBACK(gdk_paintable_invalidate_size), tinted);
  return GDK_PAINTABLE(tinted);
}

}  // namespace appkit
