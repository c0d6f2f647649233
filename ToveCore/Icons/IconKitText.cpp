// The kit's centred texts through the string drawing calls: a centred
// paragraph style and the three attributes (font, colour, paragraph style)
// are made for each call, the text is measured in the text rectangle's
// width, centred vertically, lifted and drawn inside the rectangle's clip.

#include <glib.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <set>

#include "Basalt/console/Logger.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/NSStringDrawing.h"
#include "ToveCore/Icons/IconKitDrawing.h"

namespace tove::icons {

namespace {

// The font of that name, or the system font at the size: one warn line
// per name and process.
std::shared_ptr<appkit::NSFont> fontOrSystemFont(const std::string& name, CGFloat size) {
  if (auto font = appkit::NSFont::fontWithName(name, size)) return font;
  static std::mutex mutex;
  static std::set<std::string> warned;
  bool first;
  {
    std::lock_guard lock(mutex);
    first = warned.insert(name).second;
  }
  if (first) basalt::console::warn("font not found, drawing with the system font:", name);
  return appkit::NSFont::systemFontOfSize(size);
}

std::shared_ptr<appkit::NSFont> kitFont(KitFont font) {
  switch (font) {
    case KitFont::systemMedium22: return appkit::NSFont::systemFontOfSize(22, appkit::NSFontWeightMedium);
    case KitFont::futuraBold100: return fontOrSystemFont("Futura-Bold", 100);
    case KitFont::emojiSystemSize: return fontOrSystemFont("AppleColorEmoji", appkit::NSFont::systemFontSize());
  }
  return appkit::NSFont::systemFontOfSize(appkit::NSFont::systemFontSize());
}

}  // namespace

void drawCentredText(const std::string& text, KitFont font, const NSColor& color, NSRect textRect, CGFloat lift) {
  auto context = NSGraphicsContext::currentContext();
  if (!context || !context->cgContext() || !(textRect.width() > 0) || !(textRect.height() > 0)) return;
  // Texts from outside may hold bytes that are not UTF-8.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string shown = valid;
  g_free(valid);

  appkit::NSColorComponents c = color.components();
  auto paragraph = appkit::make<appkit::NSParagraphStyle>();
  paragraph->alignment = appkit::NSTextAlignment::center;
  appkit::NSAttributes attributes{{appkit::NSFontAttributeName, kitFont(font)},
                                  {appkit::NSForegroundColorAttributeName, NSColor::withRed(c.red, c.green, c.blue, c.alpha)},
                                  {appkit::NSParagraphStyleAttributeName, paragraph}};
  CGFloat h = appkit::boundingRectWithSize(shown, NSSize{textRect.width(), std::numeric_limits<CGFloat>::infinity()},
                                           appkit::NSStringDrawingUsesLineFragmentOrigin, attributes)
                  .height();
  NSRect rect = appkit::NSMakeRect(textRect.minX(), textRect.minY() + (textRect.height() - h) * 0.5, textRect.width(), h);

  NSGraphicsContext::saveGraphicsState();
  appkit::NSRectClip(textRect);
  appkit::drawInRect(shown, appkit::NSMakeRect(rect.minX(), rect.minY() + lift, rect.width(), rect.height()), attributes);
  NSGraphicsContext::restoreGraphicsState();
}

}  // namespace tove::icons
