// html-text-tool MODE FILE: turns a file into the attributed string the
// application would show and prints it as JSON:
//   {"text": ..., "runs": [{"start", "length" (UTF-16 units),
//    "font": {"family", "size", "bold", "italic"}, "link",
//    "paragraphSpacing", "headIndent"}, ...]}
// Modes: `html` runs the attributed string's HTML import alone; `markdown`
// (the text block's whole way from Markdown) is not available yet.
// Exit status 1 with one line on standard error when the import gives
// nothing; 2 for bad arguments or an unreadable file.

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/Foundation/URL.h"

using namespace appkit;

namespace {

constexpr const char* kUsage = "usage: html-text-tool markdown|html FILE";

nlohmann::ordered_json runsOf(const NSAttributedString& text) {
  auto runs = nlohmann::ordered_json::array();
  text.enumerateAttributesInRange(text.fullRange(), 0, [&](const NSAttributes& attributes, NSRange range, bool&) {
    nlohmann::ordered_json run;
    run["start"] = range.location;
    run["length"] = range.length;
    run["font"] = nullptr;
    if (auto found = attributes.find(NSFontAttributeName); found != attributes.end()) {
      if (auto font = found->second.object<NSFont>()) {
        auto traits = font->fontDescriptor()->symbolicTraits();
        run["font"] = {{"family", font->familyName()},
                       {"size", font->pointSize()},
                       {"bold", (traits & NSFontDescriptorTraitBold) != 0},
                       {"italic", (traits & NSFontDescriptorTraitItalic) != 0}};
      }
    }
    run["link"] = nullptr;
    if (auto found = attributes.find(NSLinkAttributeName); found != attributes.end()) {
      if (auto url = found->second.object<foundation::URL>()) {
        run["link"] = url->absoluteString();
      } else if (const std::string* link = found->second.asString()) {
        run["link"] = *link;
      }
    }
    double spacing = 0, indent = 0;
    if (auto found = attributes.find(NSParagraphStyleAttributeName); found != attributes.end()) {
      if (auto style = found->second.object<NSParagraphStyle>()) {
        spacing = style->paragraphSpacing;
        indent = style->headIndent;
      }
    }
    run["paragraphSpacing"] = spacing;
    run["headIndent"] = indent;
    runs.push_back(std::move(run));
  });
  return runs;
}

// What a mode makes of the file's text: the string, or none when the import
// gives nothing (the error line is then on standard error).
using Mode = std::function<std::shared_ptr<NSAttributedString>(const std::string& input)>;

std::optional<Mode> modeNamed(const std::string& name) {
  if (name == "html") {
    return Mode([](const std::string& input) -> std::shared_ptr<NSAttributedString> {
      auto text = NSMutableAttributedString::withHTML(input);
      if (!text) std::cerr << "html-text-tool: the HTML import gives nothing (elements nested too deep)\n";
      return text;
    });
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << kUsage << "\n";
    return 2;
  }
  std::string modeName = argv[1];
  if (modeName == "markdown") {
    std::cerr << "markdown mode is not available yet\n";
    return 2;
  }
  auto mode = modeNamed(modeName);
  if (!mode) {
    std::cerr << kUsage << "\n";
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::cerr << "html-text-tool: cannot read " << argv[2] << "\n";
    return 2;
  }
  std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto text = (*mode)(input);
  if (!text) return 1;
  nlohmann::ordered_json out;
  out["text"] = text->string();
  out["runs"] = runsOf(*text);
  std::cout << out.dump() << "\n";
  return 0;
}
