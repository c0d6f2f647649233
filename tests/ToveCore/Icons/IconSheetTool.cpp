// icon-sheet-tool: draws the icon kit's drawings into a PNG contact sheet
// (one row a drawing, one column a size) on a Cairo image surface, without a
// display. See the README for the options.

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSGraphicsContext.h"
#include "ToveCore/Icons/IconCatalogue.h"
#include "ToveCore/Style/ToveStyle.h"

using namespace appkit;
using tove::IconCatalogueEntry;
using tove::IconKitArguments;
using Resizing = tove::IconMonstrStyleKit::ResizingBehavior;

namespace {

// Printed by main on the same line as the message of a BadArgument. Nothing ties this text to
// parse, so an option added there has to be added here by hand. The second form lists what
// runStyle reads; other options given with --style are still parsed and checked, then have no
// effect.
const char* const usage =
    "usage: icon-sheet-tool [--list] [--only NAME,...] [--sizes 16,24,32,48,256] [--scale N] [--color RRGGBB[AA]] "
    "[--background none|RRGGBB] [--via draw|image] [--resizing fit|fill|stretch|center] [--frame W,H] [--badge TEXT] "
    "[--emoji TEXT] [--stroke W] [--each DIR] --out FILE.png | icon-sheet-tool --style [--scale N] [--each DIR] "
    "--out FILE.png";

// The initial values stand for the options not given, since parse starts from a default object and
// overwrites single fields.
struct Options {
  bool list = false;
  bool style = false;
  std::vector<std::string> only;
  std::vector<double> sizes{16, 24, 32, 48, 256};
  // When set, it replaces the whole list of sizes with one column of this shape, and the --each
  // file names carry both width and height.
  std::optional<NSSize> frame;
  int scale = 1;
  RGBAColor color{0, 0, 0, 1};
  // Empty means that nothing is painted, which leaves the new image surfaces fully transparent.
  std::optional<RGBAColor> background = RGBAColor{1, 1, 1, 1};
  bool viaImage = false;
  Resizing resizing = Resizing::fitProportionally;
  std::string badge = "42";
  // Handed as the text to every drawing except SMRectBadge, which gets the badge text.
  std::string emoji = "\xF0\x9F\x98\x80";
  double stroke = 18;
  // The directory has to exist already: the file names are only appended to it, and writing a PNG
  // creates no folders.
  std::optional<std::string> each;
  // finishSheet dereferences this without a check. parse lets it stay empty only together with
  // --list, and main returns before drawing in that case.
  std::optional<std::string> out;
};

// Thrown by parse and its helpers and caught in main, which turns it into exit status 2.
struct BadArgument {
  std::string message;
};

// Returns one part more than there are separators, keeping empty ones: "16,,24" gives "16", "" and
// "24", and an empty text gives one empty part. Callers therefore have to reject empty parts
// themselves, as number does.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// Accepts the text only if strtod consumes it to the end, with both bounds included. "1e2" passes
// as 100, while "24px" stops at the p and is refused.
double number(const std::string& text, const std::string& option, double low, double high) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // The empty text needs its own test, because strtod returns 0 for it and leaves end at the
  // terminator, which would pass as a valid 0 for --stroke. NaN needs isfinite, because it
  // compares false with both bounds.
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value < low || value > high)
    throw BadArgument{option + ": not a number from " + std::to_string(static_cast<int>(low)) + " to " +
                      std::to_string(static_cast<int>(high)) + ": " + text};
  return value;
}

// Six digits give an opaque colour and eight carry alpha last. "FF8000" becomes red 1, green 128 /
// 255 or about 0.5, blue 0 and alpha 1.
std::optional<RGBAColor> hexColor(const std::string& text) {
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isxdigit(c); })) return std::nullopt;
  // stoi cannot throw here, as the length and each digit have been checked above.
  auto byte = [&](std::size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16) / 255.0; };
  return RGBAColor{byte(0), byte(2), byte(4), text.size() == 8 ? byte(6) : 1.0};
}

// Reads the arguments from left to right, so a repeated option overrides its earlier value. Throws
// BadArgument at the first problem, before anything is drawn or printed.
Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Moves i on to the value, so the loop's own increment then steps past it. Call it once for
    // each option; a second call would swallow the next argument. What follows is taken as the
    // value even if it starts with dashes.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw BadArgument{arg + " needs a value"};
      return argv[++i];
    };
    if (arg == "--style") {
      options.style = true;
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--only") {
      options.only = split(value(), ',');
      // An unknown name has to stop here, because run merely filters the catalogue and would leave
      // the row out without a word.
      for (const auto& name : options.only)
        if (!tove::iconCatalogueEntry(name)) throw BadArgument{"--only: no drawing named " + name};
    } else if (arg == "--sizes") {
      // Drops the default sizes, so the given list replaces them instead of adding columns.
      options.sizes.clear();
      for (const auto& size : split(value(), ',')) options.sizes.push_back(number(size, "--sizes", 1, 4096));
    } else if (arg == "--scale") {
      // The cast cuts off a fraction, so 1.5 becomes 1. The lower bound of 1 is checked first,
      // which keeps the scale from becoming 0 and the divisions by it in drawCell valid.
      options.scale = static_cast<int>(number(value(), "--scale", 1, 16));
    } else if (arg == "--color") {
      std::string text = value();
      auto color = hexColor(text);
      if (!color) throw BadArgument{"--color: not RRGGBB or RRGGBBAA: " + text};
      options.color = *color;
    } else if (arg == "--background") {
      std::string text = value();
      if (text == "none") {
        options.background.reset();
      } else {
        // Eight digits are refused although hexColor reads them, since the background is painted
        // without alpha.
        auto color = text.size() == 6 ? hexColor(text) : std::nullopt;
        if (!color) throw BadArgument{"--background: not none or RRGGBB: " + text};
        options.background = color;
      }
    } else if (arg == "--via") {
      std::string text = value();
      if (text != "draw" && text != "image") throw BadArgument{"--via: not draw or image: " + text};
      options.viaImage = text == "image";
    } else if (arg == "--resizing") {
      std::string text = value();
      if (text == "fit") options.resizing = Resizing::fitProportionally;
      else if (text == "fill") options.resizing = Resizing::fillProportionally;
      else if (text == "stretch") options.resizing = Resizing::stretchToTarget;
      else if (text == "center") options.resizing = Resizing::centerUnscaled;
      else throw BadArgument{"--resizing: not fit, fill, stretch or center: " + text};
    } else if (arg == "--frame") {
      auto parts = split(value(), ',');
      if (parts.size() != 2) throw BadArgument{"--frame: not W,H"};
      options.frame = NSSize{number(parts[0], "--frame", 1, 4096), number(parts[1], "--frame", 1, 4096)};
    } else if (arg == "--badge") {
      options.badge = value();
    } else if (arg == "--emoji") {
      options.emoji = value();
    } else if (arg == "--stroke") {
      options.stroke = number(value(), "--stroke", 0, 256);
    } else if (arg == "--each") {
      options.each = value();
    } else if (arg == "--out") {
      options.out = value();
    } else {
      throw BadArgument{"unknown option " + arg};
    }
  }
  // Tested after the loop, so the order of --list and --out does not matter.
  if (!options.list && !options.out) throw BadArgument{"--out FILE.png is needed"};
  return options;
}

// %g drops trailing zeros, so 24.0 prints as 24 and 22.5 stays 22.5.
std::string sizeText(NSSize size) {
  char text[64];
  std::snprintf(text, sizeof text, "%g × %g", size.width, size.height);
  return text;
}

// The columns are separated by tabs: name, canvas size or "unscaled", image size or "none", and
// paint.
void printCatalogue() {
  for (const IconCatalogueEntry& entry : tove::iconCatalogue()) {
    std::cout << entry.name << '\t' << (entry.framed ? sizeText(entry.canvas) : "unscaled") << '\t'
              << (entry.imageSize ? sizeText(*entry.imageSize) : "none") << '\t' << entry.paint << '\n';
  }
}

// Both lengths are in points and have to be multiplied by the scale wherever pixels are meant.
constexpr double labelWidth = 220;
constexpr double gap = 8;

// One column: the target frame and the box (in points, y up, relative to
// the cell's origin) that every drawing of the sheet stays inside.
struct Column {
  NSSize frame;
  // x0 and y0 go below zero when a drawing reaches past the left or lower edge of the frame.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
};

// Starts from the frame itself and only widens, so the box holds the frame and the rectangle of
// each entry. If a drawing reaches from x = -12 to 36 over a frame 24 wide, x0 becomes -12, x1
// becomes 36 and the column is 48 wide.
Column columnFor(NSSize frame, Resizing resizing, const std::vector<const IconCatalogueEntry*>& entries) {
  Column column{frame, 0, 0, frame.width, frame.height};
  NSRect target{{0, 0}, frame};
  for (const auto* entry : entries) {
    NSRect r = resizing.apply(NSRect{{0, 0}, entry->canvas}, target);
    // An unframed entry counts with its full canvas at the frame's origin, so the fitted rectangle
    // is thrown away.
    if (!entry->framed) r = NSRect{{0, 0}, entry->canvas};
    column.x0 = std::min(column.x0, r.minX()), column.y0 = std::min(column.y0, r.minY());
    column.x1 = std::max(column.x1, r.maxX()), column.y1 = std::max(column.y1, r.maxY());
  }
  return column;
}

// (x, y) is the top left corner of the text, and size is in units of the current transform.
// Callers draw with no transform set, so they pass pixels. The source colour and current point of
// cr are left changed.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double size, double grey) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("sans");
  // An absolute size is not converted through the screen resolution, so 11 * s means that many
  // pixels on any machine.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// Draws one cell: the frame outlined in grey, the drawing fitted into it.
// (x, y) is the cell box's top-left corner in device pixels.
void drawCell(cairo_t* cr, const IconCatalogueEntry& entry, const Column& column, const Options& options,
              const IconKitArguments& arguments, double x, double y) {
  double s = options.scale;
  cairo_save(cr);
  // Points, y up, origin at the frame's lower-left corner.
  cairo_translate(cr, x - column.x0 * s, y + column.y1 * s);
  // Has to follow the translation, which is in pixels. With s = 2, x = 440 and x0 = -12 the origin
  // lands at 464, and the box's left edge at -12 points falls back on pixel 440. The negative
  // factor makes y grow upward.
  cairo_scale(cr, s, -s);
  cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, 1);
  // Dividing by the scale keeps the line one device pixel wide.
  cairo_set_line_width(cr, 1 / s);
  // The path runs half a pixel outside the frame, so the stroke covers the pixel next to it and
  // not the drawing's edge. In an --each file whose box equals the frame, the outline therefore
  // falls off the surface.
  cairo_rectangle(cr, -0.5 / s, -0.5 / s, column.frame.width + 1 / s, column.frame.height + 1 / s);
  cairo_stroke(cr);
  auto context = make<NSGraphicsContext>(cr, false);
  // entry.draw and drawInRect are given no cairo_t, so the current context is what leads them to
  // this surface and transform.
  NSGraphicsContext::setCurrentContext(context);
  NSRect frame{{0, 0}, column.frame};
  if (options.viaImage) {
    if (entry.image) {
      auto image = entry.image(arguments);
      // Fitted from the image's own size, which need not be the entry's canvas.
      image->drawInRect(options.resizing.apply(NSRect{{0, 0}, image->size()}, frame));
    }
  } else {
    entry.draw(frame, options.resizing, arguments);
  }
  // Cleared while cr is still alive, because callers destroy their cairo_t after this and the
  // current context must not outlive it.
  NSGraphicsContext::setCurrentContext(nullptr);
  cairo_restore(cr);
  // Has to come after cairo_restore; under the flipped transform the letters would stand upside
  // down and be scaled.
  if (options.viaImage && !entry.image) drawText(cr, "no image", x + 2, y + 2, 10, 0.4);
}

// Cairo also reports here a surface that could not be created, so such a failure surfaces as a
// file that cannot be written.
bool writePng(cairo_surface_t* surface, const std::string& path) {
  return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Writes the sheet to --out and frees it; the exit status, with one line
// naming what could not be written.
int finishSheet(cairo_surface_t* sheet, const Options& options, bool eachWritten) {
  // The sheet is written even if a cell file failed before.
  bool written = writePng(sheet, *options.out);
  cairo_surface_destroy(sheet);
  if (!written || !eachWritten) {
    // When both failed, only the sheet is named. options.each is set whenever it is read here, as
    // callers clear eachWritten only while writing to that directory.
    std::cerr << "icon-sheet-tool: cannot write " << (!written ? *options.out : *options.each) << "\n";
    return 1;
  }
  return 0;
}

// Lays out the columns first, derives the sheet's size from them, then draws row by row. Returns 2
// for a sheet that is too large, otherwise the status from finishSheet.
int run(const Options& options) {
  std::vector<const IconCatalogueEntry*> entries;
  // Walks the catalogue and not --only, so rows keep the catalogue's order and a name given twice
  // still makes one row. The pointers stored are valid only while the catalogue's entries stay in
  // place.
  for (const auto& entry : tove::iconCatalogue())
    if (options.only.empty() || std::find(options.only.begin(), options.only.end(), entry.name) != options.only.end())
      entries.push_back(&entry);

  IconKitArguments arguments;
  arguments.fillColor = NSColor::withRed(options.color.red, options.color.green, options.color.blue, options.color.alpha);
  arguments.strokeWidth = options.stroke;

  std::vector<Column> columns;
  if (options.frame) {
    columns.push_back(columnFor(*options.frame, options.resizing, entries));
  } else {
    for (double size : options.sizes) columns.push_back(columnFor({size, size}, options.resizing, entries));
  }
  double s = options.scale;
  double width = labelWidth * s, height = gap * s;
  std::vector<double> columnX;
  // columnX takes the left edge of each box before width moves past it. At scale 1, boxes 16 and
  // 24 wide start at 220 and 244, and the sheet ends at 276.
  for (const auto& column : columns) {
    columnX.push_back(width);
    width += (column.width() + gap) * s;
  }
  double rowHeight = 0;
  for (const auto& column : columns) rowHeight = std::max(rowHeight, column.height());
  // At least 14 points leave room for the label of 11 when the drawings are smaller. Boxes 16 and
  // 24 high make rows of 24 + 8 = 32.
  rowHeight = std::max(rowHeight, 14.0) + gap;
  height += rowHeight * s * static_cast<double>(entries.size());
  // Cairo image surfaces go no further than 32767 pixels a side. With rows of 256 + 8 points at
  // scale 1, 124 rows come to 32744 pixels and fit, while 125 do not.
  if (width > 32767 || height > 32767) {
    std::cerr << "icon-sheet-tool: the sheet would be larger than 32767 pixels; use --only or smaller --sizes\n";
    return 2;
  }

  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width)),
                                                      static_cast<int>(std::ceil(height)));
  cairo_t* cr = cairo_create(sheet);
  if (options.background) {
    cairo_set_source_rgb(cr, options.background->red, options.background->green, options.background->blue);
    cairo_paint(cr);
  }
  bool eachWritten = true;
  double y = gap * s;
  for (const auto* entry : entries) {
    // A copy for each entry, as the text differs between drawings while colour and stroke are
    // shared.
    IconKitArguments cellArguments = arguments;
    cellArguments.text = std::string(entry->name) == "SMRectBadge" ? options.badge : options.emoji;
    drawText(cr, entry->name, 4 * s, y, 11 * s, 0.1);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      drawCell(cr, *entry, columns[c], options, cellArguments, columnX[c], y);
      // The cell is drawn a second time at (0, 0) on a surface the size of its box, so parts that
      // overhang the frame are kept.
      if (options.each) {
        const Column& column = columns[c];
        cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(column.width() * s)),
                                                           static_cast<int>(std::ceil(column.height() * s)));
        cairo_t* cellCairo = cairo_create(cell);
        if (options.background) {
          cairo_set_source_rgb(cellCairo, options.background->red, options.background->green, options.background->blue);
          cairo_paint(cellCairo);
        }
        drawCell(cellCairo, *entry, column, options, cellArguments, 0, 0);
        cairo_destroy(cellCairo);
        char name[64];
        // Gives "-24x32.png" with --frame and "-24.png" otherwise. A size listed twice writes the
        // same file twice.
        if (options.frame)
          std::snprintf(name, sizeof name, "-%gx%g.png", column.frame.width, column.frame.height);
        else
          std::snprintf(name, sizeof name, "-%g.png", column.frame.width);
        // writePng stands left of && so that the remaining cells are still written after one has
        // failed.
        eachWritten = writePng(cell, *options.each + "/" + entry->name + name) && eachWritten;
        cairo_surface_destroy(cell);
      }
    }
    y += rowHeight * s;
  }
  cairo_destroy(cr);
  return finishSheet(sheet, options, eachWritten);
}

// --- The shared style's images

// One style image drawn into a size × size cell whose top-left corner is
// (x, y) in device pixels: a template as a mask of `tint`, any other image
// as it is, fitted proportionally.
void drawStyleCell(cairo_t* cr, const std::shared_ptr<NSImage>& image, double size, double scale, double x, double y,
                   RGBAColor background, RGBAColor tint) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, size * scale, size * scale);
  cairo_set_source_rgb(cr, background.red, background.green, background.blue);
  cairo_fill(cr);
  // Without an image the cell stays a plain square of the background colour.
  if (image) {
    NSSize natural = image->size();
    // Written as a negation so that NaN is caught along with zero and negative sizes; the fit then
    // works from a square.
    if (!(natural.width > 0 && natural.height > 0)) natural = {size, size};
    // A margin of 4 points on each side leaves 24 by 24 points of a 32 point cell.
    NSRect target = Resizing(Resizing::fitProportionally).apply(NSRect{{0, 0}, natural}, NSMakeRect(4, 4, size - 8, size - 8));
    // Images with a handler take the tint through drawHandler, which is given cr directly. The
    // others are drawn through the current context and get no tint.
    if (image->hasDrawingHandler()) {
      // Points, y down, from the cell's top-left corner.
      cairo_translate(cr, x, y);
      cairo_scale(cr, scale, scale);
      // Turns the y-up rectangle over for this y-down space: in a cell of 32, a target from y = 4
      // to 20 starts at 32 - 20 = 12.
      NSRect down = NSMakeRect(target.minX(), size - target.maxY(), target.width(), target.height());
      image->drawHandler(cr, down, true, NSCompositingOperation::sourceOver, 1,
                         image->isTemplate() ? std::optional<RGBAColor>(tint) : std::nullopt);
    } else {
      // Points, y up, from the cell's lower-left corner.
      cairo_translate(cr, x, y + size * scale);
      cairo_scale(cr, scale, -scale);
      NSGraphicsContext::setCurrentContext(make<NSGraphicsContext>(cr, false));
      image->drawInRect(target);
    }
    NSGraphicsContext::setCurrentContext(nullptr);
  }
  cairo_restore(cr);
}

int runStyle(const Options& options) {
  auto style = tove::ToveStyle::shared();
  auto icons = style->icons();
  // The names serve as row labels and as --each file names, so they have to be unique and free of
  // slashes.
  std::vector<std::pair<std::string, std::shared_ptr<NSImage>>> rows = {
      {"segment.star", icons.segment.star},
      {"segment.pin", icons.segment.pin},
      {"segment.startThread", icons.segment.startThread},
      {"segment.forward", icons.segment.forward},
      {"segment.addSmiley", icons.segment.addSmiley},
      {"templates.info", icons.templates.info},
      {"templates.gear", icons.templates.gear},
      {"templates.star", icons.templates.star},
      {"templates.starSet", icons.templates.starSet},
      {"templates.user", icons.templates.user},
      {"templates.pin", icons.templates.pin},
      {"conversationTypes.channel", icons.conversationTypes.channel},
      {"conversationTypes.group", icons.conversationTypes.group},
  };
  for (long long count : {0, 7, 42, 100})
    rows.emplace_back("countBadge." + std::to_string(count), icons.conversationTypes.countBadge(count));
  for (const char* kind : {"graphite", "homematic", "slack"})
    rows.emplace_back(std::string("serviceIcon.") + kind, style->serviceIcon(std::string("org.orvane.orv1.") + kind));

  const double s = options.scale, cell = 32;
  const RGBAColor white{1, 1, 1, 1}, black{0, 0, 0, 1}, darkGrey{0x1E / 255.0, 0x1E / 255.0, 0x1E / 255.0, 1};
  // Each row has a light and a dark cell: 220 + 2 * 40 + 8 = 308 points. The 20 rows make 8 + 20 *
  // 40 = 808 points, so even at scale 16 the sheet has 12928 pixels in height and needs no size
  // check as in run.
  double width = (labelWidth + 2 * (cell + gap) + gap) * s, rowHeight = cell + gap;
  double height = (gap + rowHeight * static_cast<double>(rows.size())) * s;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width)),
                                                      static_cast<int>(std::ceil(height)));
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
  cairo_paint(cr);
  bool eachWritten = true;
  double y = gap * s;
  for (const auto& [name, image] : rows) {
    drawText(cr, name, 4 * s, y + 8 * s, 11 * s, 0.1);
    drawStyleCell(cr, image, cell, s, labelWidth * s, y, white, black);
    drawStyleCell(cr, image, cell, s, (labelWidth + cell + gap) * s, y, darkGrey, white);
    if (options.each) {
      // The same two colour pairs as on the sheet, told apart by the file name's ending.
      for (bool dark : {false, true}) {
        int side = static_cast<int>(std::ceil(cell * s));
        cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_t* oneCairo = cairo_create(one);
        drawStyleCell(oneCairo, image, cell, s, 0, 0, dark ? darkGrey : white, dark ? white : black);
        cairo_destroy(oneCairo);
        eachWritten = writePng(one, *options.each + "/" + name + (dark ? "-dark.png" : "-light.png")) && eachWritten;
        cairo_surface_destroy(one);
      }
    }
    y += rowHeight * s;
  }
  cairo_destroy(cr);
  return finishSheet(sheet, options, eachWritten);
}

}  // namespace

// Exit status 0 means done, 1 that a file could not be written, 2 bad arguments or a sheet that is
// too large.
int main(int argc, char** argv) {
  Options options;
  try {
    options = parse(argc, argv);
  } catch (const BadArgument& bad) {
    std::cerr << "icon-sheet-tool: " << bad.message << "; " << usage << "\n";
    return 2;
  }
  // With --out given as well, the list is printed and the sheet is drawn after it.
  if (options.list) {
    printCatalogue();
    if (!options.out) return 0;
  }
  return options.style ? runStyle(options) : run(options);
}
