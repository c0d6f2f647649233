// The HTML import of attributed strings: the page is read into text and style
// runs without GTK (Platform/AppKit/HTML), then the runs become fonts, links
// and paragraph styles here.

#include <cstdint>
#include <map>
#include <tuple>

#include "Platform/AppKit/HTML/HTMLTextReader.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/Foundation/URL.h"

namespace appkit {

namespace {

// The installed family for a CSS family list: the first name that maps to
// an installed family; generic names map to the platform's sans-serif and
// monospaced families. Code always gets the monospaced one.
std::string installedFamilyForList(const std::string& list, bool monospace) {
  auto known = [](const std::string& platformName) {
    auto mapping = mapFontFamily(platformName);
    return mapping ? mapping->family : desktopFontFamily();
  };
  if (monospace) return known("Menlo");
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string name = list.substr(start, comma - start);
    if (name == "sans-serif" || name == "system-ui" || name == "-apple-system") return known("Helvetica");
    if (name == "monospace") return known("Menlo");
    if (auto mapping = mapFontFamily(name)) return mapping->family;
    start = comma + 1;
  }
  return known("Helvetica");
}

// Pages repeat few looks: fonts and paragraph styles are made once per look.
class HTMLAttributeMaker {
 public:
  NSAttributes attributesFor(const HTMLTextStyle& style) {
    NSAttributes attributes;
    attributes[NSFontAttributeName] = font(style);
    attributes[NSParagraphStyleAttributeName] = paragraphStyle(style.paragraphSpacing, style.headIndent);
    if (style.strikethrough) attributes[NSStrikethroughStyleAttributeName] = static_cast<std::int64_t>(NSUnderlineStyleSingle);
    if (!style.link.empty()) {
      // Links look like links, as a browser's default style sheet draws them.
      attributes[NSLinkAttributeName] = link(style.link);
      attributes[NSForegroundColorAttributeName] = NSColor::linkColor();
      attributes[NSUnderlineStyleAttributeName] = static_cast<std::int64_t>(NSUnderlineStyleSingle);
    }
    return attributes;
  }

 private:
  std::shared_ptr<NSFont> font(const HTMLTextStyle& style) {
    auto key = std::make_tuple(style.family, style.monospace, style.bold, style.italic, style.size);
    auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second;
    auto& families = families_[std::make_pair(style.family, style.monospace)];
    if (families.empty()) families = installedFamilyForList(style.family, style.monospace);
    NSFontTraitMask traits = (style.bold ? NSBoldFontMask : 0) | (style.italic ? NSItalicFontMask : 0);
    auto made = NSFontManager::sharedFontManager()->fontWithFamily(families, traits, 5, style.size);
    if (!made) made = make<NSFont>(families, style.size, style.bold ? 9 : 5, style.italic);
    fonts_.emplace(key, made);
    return made;
  }

  // One URL object per target, so a link over several looks is one link.
  foundation::AnyValue link(const std::string& target) {
    auto& made = links_[target];
    if (made.isNil()) {
      if (auto url = foundation::URL::withString(target)) {
        made = std::make_shared<foundation::URL>(*url);
      } else {
        made = target;
      }
    }
    return made;
  }

  std::shared_ptr<NSParagraphStyle> paragraphStyle(double spacing, double indent) {
    auto& made = paragraphStyles_[std::make_pair(spacing, indent)];
    if (!made) {
      made = make<NSParagraphStyle>();
      made->paragraphSpacing = spacing;
      made->firstLineHeadIndent = indent;
      made->headIndent = indent;
    }
    return made;
  }

  std::map<std::tuple<std::string, bool, bool, bool, double>, std::shared_ptr<NSFont>> fonts_;
  std::map<std::pair<std::string, bool>, std::string> families_;
  std::map<std::pair<double, double>, std::shared_ptr<NSParagraphStyle>> paragraphStyles_;
  std::map<std::string, foundation::AnyValue> links_;
};

}  // namespace

std::shared_ptr<NSMutableAttributedString> NSMutableAttributedString::withHTML(std::string_view data, const NSAttributes&,
                                                                              NSAttributes*) {
  auto read = readHTMLText(data);
  if (!read) return nullptr;
  auto result = make<NSMutableAttributedString>(read->text);
  result->runs_.clear();
  HTMLAttributeMaker maker;
  std::size_t offset = 0;
  for (const auto& run : read->runs) {
    // The run's length in UTF-16 units.
    std::size_t end = offset + run.length, units = 0;
    while (offset < end) units += foundation::nextScalar(read->text, offset) >= 0x10000 ? 2 : 1;
    result->runs_.push_back(Run{units, maker.attributesFor(run.style)});
  }
  return result;
}

}  // namespace appkit
