// html-text-tool MODE FILE: turns a file into the attributed string the
// application would show and prints it as JSON:
//   {"text": ..., "runs": [{"start", "length" (UTF-16 units),
//    "font": {"family", "size", "bold", "italic"}, "link",
//    "paragraphSpacing", "headIndent"}, ...]}
// Modes: `html` runs the attributed string's HTML import alone; `markdown`
// the text block's whole way from Markdown (conversion, the block's page
// around it, the import and the fonts of the block's 18-point label).
// Exit status 1 with one line on standard error when the import gives
// nothing; 2 for bad arguments or a file that cannot be read (no regular
// file, more than 64 MiB).

#include <nlohmann/json.hpp>

#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "Platform/AppKit/Text/NSAttributedString.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/Foundation/URL.h"
#include "app/Shell/TextContentVC.h"
#include "tests/support/ToolInput.h"

using namespace appkit;

namespace {

constexpr const char* kUsage = "usage: html-text-tool markdown|html FILE";

// The runs as a JSON list, written as they are walked: a long text has many
// runs of a few looks, each look's JSON made once.
std::string runsOf(const NSAttributedString& text) {
  using Json = nlohmann::ordered_json;
  std::map<const NSFont*, std::string> fonts;
  std::map<std::string, std::string> links;
  std::map<double, std::string> numbers;
  auto number = [&](double value) -> const std::string& {
    auto& made = numbers[value];
    if (made.empty()) made = Json(value).dump();
    return made;
  };
  std::string runs = "[";
  text.enumerateAttributesInRange(text.fullRange(), 0, [&](const NSAttributes& attributes, NSRange range, bool&) {
    if (runs.size() > 1) runs += ',';
    runs += "{\"start\":" + std::to_string(range.location) + ",\"length\":" + std::to_string(range.length) + ",\"font\":";
    auto font = attributes.count(NSFontAttributeName) ? attributes.at(NSFontAttributeName).object<NSFont>() : nullptr;
    if (font) {
      auto& made = fonts[font.get()];
      if (made.empty()) {
        auto traits = font->fontDescriptor()->symbolicTraits();
        made = Json{{"family", font->familyName()},
                    {"size", font->pointSize()},
                    {"bold", (traits & NSFontDescriptorTraitBold) != 0},
                    {"italic", (traits & NSFontDescriptorTraitItalic) != 0}}
                   .dump(-1, ' ', false, Json::error_handler_t::replace);
      }
      runs += made;
    } else {
      runs += "null";
    }
    runs += ",\"link\":";
    std::optional<std::string> link;
    if (auto found = attributes.find(NSLinkAttributeName); found != attributes.end()) {
      if (auto url = found->second.object<foundation::URL>()) {
        link = url->absoluteString();
      } else if (const std::string* value = found->second.asString()) {
        link = *value;
      }
    }
    if (link) {
      auto& made = links[*link];
      if (made.empty()) made = Json(*link).dump(-1, ' ', false, Json::error_handler_t::replace);
      runs += made;
    } else {
      runs += "null";
    }
    double spacing = 0, indent = 0;
    if (auto found = attributes.find(NSParagraphStyleAttributeName); found != attributes.end()) {
      if (auto style = found->second.object<NSParagraphStyle>()) {
        spacing = style->paragraphSpacing;
        indent = style->headIndent;
      }
    }
    runs += ",\"paragraphSpacing\":" + number(spacing) + ",\"headIndent\":" + number(indent) + "}";
  });
  return runs + "]";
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
  if (name == "markdown") {
    return Mode([](const std::string& input) -> std::shared_ptr<NSAttributedString> {
      auto block = make<wendaro::TextContentVC>();
      block->label()->setFont(NSFont::systemFontOfSize(18));
      auto text = block->attributedStringForMarkdown(input);
      if (!text) std::cerr << "html-text-tool: the HTML import gives nothing (elements nested too deep)\n";
      return text;
    });
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return wendaro::tools::failWith(wendaro::tools::badInput, "html-text-tool", kUsage);
  auto mode = modeNamed(argv[1]);
  if (!mode) return wendaro::tools::failWith(wendaro::tools::badInput, "html-text-tool", kUsage);
  auto input = wendaro::tools::readInputFile("html-text-tool", argv[2]);
  if (!input) return wendaro::tools::badInput;
  auto text = (*mode)(*input);
  if (!text) return 1;
  // Text the import could not decode is shown replaced, not thrown on.
  std::cout << "{\"text\":"
            << nlohmann::ordered_json(text->string()).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << ",\"runs\":" << runsOf(*text) << "}\n";
  return 0;
}
