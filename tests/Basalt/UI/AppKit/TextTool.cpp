// text-tool: lays out a JSON attributed text as the kit does and answers
// questions about it, one command after the other:
//
//   text-tool FILE COMMAND...      (FILE "-" reads standard input)
//
//   measure W      the used rectangle in a container W wide (0: unlimited;
//                  no line is wider than 1,048,576 points, where a longer
//                  one wraps): "measure W: WIDTH x HEIGHT"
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
//
// Bad arguments (an unknown command, a number that is none) or an input that
// cannot be read (no regular file, more than 64 MiB): one line on standard
// error and exit status 2, before anything is printed. Input that is no JSON
// object, nests deeper than 512 levels or holds a member of the wrong type:
// one line and exit status 1.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/Views/OvTextSizer.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "Platform/AppKit/Text/TextLayout.h"
#include "Platform/Foundation/URL.h"
#include "tests/support/ToolInput.h"

using namespace appkit;
using nlohmann::json;

namespace {

constexpr const char* tool = "text-tool";
constexpr const char* usage = "usage: text-tool FILE measure W | hit X Y TOL | lines START LEN | pango ...";

// Input the tool cannot take: its reason.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const json* member(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string textMember(const json& object, const char* key, const std::string& what) {
  const json* value = member(object, key);
  if (!value || !value->is_string()) throw Refused(what + " \"" + key + "\" must be a text");
  return value->get<std::string>();
}

std::size_t offsetMember(const json& object, const char* key) {
  const json* value = member(object, key);
  if (!value) return 0;
  if (!value->is_number_unsigned()) throw Refused(std::string("a run's \"") + key + "\" must be a whole number from 0");
  return value->get<std::size_t>();
}

std::shared_ptr<NSMutableAttributedString> readText(const json& input) {
  std::string string;
  if (member(input, "text")) string = textMember(input, "text", "the");
  auto text = NSMutableAttributedString::withString(string);
  const json* runs = member(input, "runs");
  if (!runs) return text;
  if (!runs->is_array()) throw Refused("\"runs\" must be a list");
  // Runs name a few fonts, each looked up once.
  std::map<std::pair<std::string, double>, std::shared_ptr<NSFont>> fonts;
  for (const json& run : *runs) {
    if (!run.is_object()) throw Refused("every run must be an object");
    NSRange range{offsetMember(run, "location"), offsetMember(run, "length")};
    NSAttributes attributes;
    if (member(run, "font")) {
      double size = 13;
      if (const json* value = member(run, "size")) {
        if (!value->is_number() || !std::isfinite(value->get<double>())) throw Refused("a run's \"size\" must be a number");
        size = value->get<double>();
      }
      std::string name = textMember(run, "font", "a run's");
      auto [known, isNew] = fonts.try_emplace({name, size});
      if (isNew) known->second = NSFont::fontWithName(name, size);
      if (const auto& font = known->second) {
        attributes[NSFontAttributeName] = font;
      } else {
        std::cerr << "no font " << json(name).dump() << "\n";
      }
    }
    if (member(run, "color")) {
      if (auto color = NSColor::withHexString(textMember(run, "color", "a run's"))) {
        attributes[NSForegroundColorAttributeName] = color;
      }
    }
    if (const json* underline = member(run, "underline")) {
      if (!underline->is_number_integer()) throw Refused("a run's \"underline\" must be a whole number");
      attributes[NSUnderlineStyleAttributeName] = underline->get<int>();
    }
    if (member(run, "link")) {
      if (auto url = foundation::URL::withString(textMember(run, "link", "a run's"))) {
        attributes[NSLinkAttributeName] = std::make_shared<foundation::URL>(*url);
      }
    }
    text->addAttributes(attributes, range);
  }
  return text;
}

// Builds the document, refusing deep nesting before it recurses into it.
// (A parse callback would do, but the library's callback parser looks
// through a whole list after each of its elements: a text of 100,000 runs
// took seconds to read.)
class DepthLimitedReader : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit DepthLimitedReader(json& document) : json_sax_dom_parser(document) {}
  bool start_object(std::size_t elements) {
    enter();
    return json_sax_dom_parser::start_object(elements);
  }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool start_array(std::size_t elements) {
    enter();
    return json_sax_dom_parser::start_array(elements);
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }

 private:
  void enter() {
    if (++depth_ > 512) throw Refused("nested deeper than 512 levels");
  }
  int depth_ = 0;
};

// One command with its numbers, checked before anything runs.
struct Command {
  std::string name;
  std::vector<std::string> words;  // as given, for the echo
  std::vector<double> numbers;
};

std::optional<double> number(const std::string& word, bool whole) {
  if (word.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(word.c_str(), &end);
  if (*end != '\0' || errno != 0 || !std::isfinite(value)) return std::nullopt;
  if (whole && (value < 0 || value != std::floor(value) || value > 1e15)) return std::nullopt;
  return value;
}

// The commands, or none after the usage line.
std::optional<std::vector<Command>> commandsOf(int argc, char** argv) {
  std::vector<Command> commands;
  for (int i = 2; i < argc; ++i) {
    Command command{argv[i], {}, {}};
    std::size_t count = 0;
    bool whole = false;
    if (command.name == "measure") {
      count = 1;
    } else if (command.name == "hit") {
      count = 3;
    } else if (command.name == "lines") {
      count = 2;
      whole = true;
    } else if (command.name != "pango") {
      wendaro::tools::failWith(wendaro::tools::badInput, tool, "unknown command " + command.name + "; " + usage);
      return std::nullopt;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (i + 1 >= argc) {
        wendaro::tools::failWith(wendaro::tools::badInput, tool, "incomplete command " + command.name + "; " + usage);
        return std::nullopt;
      }
      std::string word = argv[++i];
      auto value = number(word, whole);
      if (!value) {
        wendaro::tools::failWith(wendaro::tools::badInput, tool,
                                 command.name + ": not " + (whole ? "a whole number: " : "a number: ") + word);
        return std::nullopt;
      }
      command.words.push_back(word);
      command.numbers.push_back(*value);
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace

int main(int argc, char** argv) {
  using wendaro::tools::badInput;
  using wendaro::tools::refusedInput;
  if (argc < 3) return wendaro::tools::failWith(badInput, tool, usage);
  auto commands = commandsOf(argc, argv);
  if (!commands) return badInput;
  const std::string file = argv[1];
  auto raw = file == "-" ? wendaro::tools::readStandardInput(tool) : wendaro::tools::readInputFile(tool, file);
  if (!raw) return badInput;
  std::shared_ptr<NSMutableAttributedString> text;
  try {
    json input;
    DepthLimitedReader reader(input);
    json::sax_parse(*raw, &reader);
    if (!input.is_object()) throw Refused("not a JSON object");
    text = readText(input);
  } catch (const Refused& refused) {
    return wendaro::tools::failWith(refusedInput, tool, refused.what());
  } catch (const json::exception& error) {
    return wendaro::tools::failWith(refusedInput, tool, std::string("not a JSON object: ") + error.what());
  }
  auto& sizer = basalt::OvTextSizer::shared();
  for (const Command& command : *commands) {
    const auto& n = command.numbers;
    const auto& w = command.words;
    if (command.name == "measure") {
      sizer.textContainer->setSize(NSSize{n[0], 0});
      sizer.textStorage->setAttributedString(*text);
      NSRect used = sizer.layoutManager->usedRectForTextContainer(*sizer.textContainer);
      sizer.textStorage->setAttributedString(NSAttributedString(""));
      std::cout << "measure " << w[0] << ": " << used.size.width << " x " << used.size.height << "\n";
    } else if (command.name == "hit") {
      auto index = sizer.characterIndex(*text, NSPoint{n[0], n[1]}, sizer.textContainer->size(), n[2]);
      std::cout << "hit " << w[0] << ' ' << w[1] << ' ' << w[2] << ": "
                << (index ? std::to_string(*index) : std::string("none")) << "\n";
    } else if (command.name == "lines") {
      std::cout << "lines " << w[0] << ' ' << w[1] << ":";
      text->walkLines(NSRange{static_cast<std::size_t>(n[0]), static_cast<std::size_t>(n[1])},
                      [](const foundation::NSString&, std::size_t start, char16_t) {
                        std::cout << ' ' << start;
                        return true;
                      });
      std::cout << "\n";
    } else {
      PangoAttrList* attributes = newPangoAttrList(*text);
      std::cout << describePangoAttributes(attributes);
      pango_attr_list_unref(attributes);
    }
  }
  return 0;
}
