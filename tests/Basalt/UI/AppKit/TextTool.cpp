// text-tool: lays out a JSON attributed text as the kit does and answers
// questions about it, one command after the other:
//
//   text-tool FILE COMMAND...      (FILE "-" reads standard input)
//
//   measure W      the used rectangle in a container W wide (0: unlimited):
//                  "measure W: WIDTH x HEIGHT"
//   hit X Y TOL    the character at the point (container as set by the last
//                  measure), within TOL of the last character's right edge:
//                  "hit X Y TOL: INDEX" or "hit X Y TOL: none"
//   lines START LEN  the line starts of the range in walk order (last line
//                  first): "lines START LEN: P1 P2 ..."
//   pango          the Pango attributes with UTF-8 byte offsets, one a line
//
// Input: {"text": "...", "runs": [{"location": 0, "length": 5,
//   "font": "Menlo-Bold", "size": 12, "color": "#ff0000",
//   "underline": 1, "link": "https://..."}]}
// Ranges are UTF-16 ranges as the platform counts them; invalid UTF-8 in
// the text becomes U+FFFD, ranges beyond the text are clamped (warn line).

#include <iostream>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "Basalt/UI/AppKit/Views/OvTextSizer.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/TextLayout.h"
#include "Platform/Foundation/URL.h"

using namespace appkit;

namespace {

std::shared_ptr<NSMutableAttributedString> readText(const nlohmann::json& input) {
  auto text = NSMutableAttributedString::withString(input.value("text", std::string()));
  for (const auto& run : input.value("runs", nlohmann::json::array())) {
    NSRange range{run.value("location", std::size_t{0}), run.value("length", std::size_t{0})};
    NSAttributes attributes;
    if (run.contains("font")) {
      auto font = NSFont::fontWithName(run["font"].get<std::string>(), run.value("size", 13.0));
      if (font) {
        attributes[NSFontAttributeName] = font;
      } else {
        std::cerr << "no font " << run["font"] << "\n";
      }
    }
    if (run.contains("color")) {
      if (auto color = NSColor::withHexString(run["color"].get<std::string>())) attributes[NSForegroundColorAttributeName] = color;
    }
    if (run.contains("underline")) attributes[NSUnderlineStyleAttributeName] = run["underline"].get<int>();
    if (run.contains("link")) {
      if (auto url = foundation::URL::withString(run["link"].get<std::string>())) {
        attributes[NSLinkAttributeName] = std::make_shared<foundation::URL>(*url);
      }
    }
    text->addAttributes(attributes, range);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: text-tool FILE measure W | hit X Y TOL | lines START LEN | pango ...\n";
    return 64;
  }
  std::string raw;
  if (std::string(argv[1]) == "-") {
    raw.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream file(argv[1], std::ios::binary);
    raw.assign(std::istreambuf_iterator<char>(file), {});
  }
  nlohmann::json input = nlohmann::json::parse(raw, nullptr, false);
  if (input.is_discarded() || !input.is_object()) {
    std::cerr << "not a JSON object\n";
    return 65;
  }
  auto text = readText(input);
  auto& sizer = basalt::OvTextSizer::shared();
  auto number = [&](int i) { return std::stod(argv[i]); };
  for (int i = 2; i < argc; ++i) {
    std::string command = argv[i];
    if (command == "measure" && i + 1 < argc) {
      double width = number(++i);
      sizer.textContainer->setSize(NSSize{width, 0});
      sizer.textStorage->setAttributedString(*text);
      NSRect used = sizer.layoutManager->usedRectForTextContainer(*sizer.textContainer);
      sizer.textStorage->setAttributedString(NSAttributedString(""));
      std::cout << "measure " << argv[i] << ": " << used.size.width << " x " << used.size.height << "\n";
    } else if (command == "hit" && i + 3 < argc) {
      NSPoint point{number(i + 1), number(i + 2)};
      auto index = sizer.characterIndex(*text, point, sizer.textContainer->size(), number(i + 3));
      std::cout << "hit " << argv[i + 1] << ' ' << argv[i + 2] << ' ' << argv[i + 3] << ": "
                << (index ? std::to_string(*index) : std::string("none")) << "\n";
      i += 3;
    } else if (command == "lines" && i + 2 < argc) {
      std::cout << "lines " << argv[i + 1] << ' ' << argv[i + 2] << ":";
      text->walkLines(NSRange{std::stoul(argv[i + 1]), std::stoul(argv[i + 2])},
                      [](const foundation::NSString&, std::size_t start, char16_t) {
                        std::cout << ' ' << start;
                        return true;
                      });
      std::cout << "\n";
      i += 2;
    } else if (command == "pango") {
      PangoAttrList* attributes = newPangoAttrList(*text);
      std::cout << describePangoAttributes(attributes);
      pango_attr_list_unref(attributes);
    } else {
      std::cerr << "unknown or incomplete command " << command << "\n";
      return 64;
    }
  }
  return 0;
}
