// layout-tool: solves a layout scene headless and prints every view's frame.
//
//   layout-tool [--edits FILE] [--check] [--ambiguous] < scene.json
//
// Reads one JSON scene on standard input:
//
//   {
//     "root":  {"width": 400, "height": 300, "flipped": false},
//     "views": [
//       {"id": "title",                 required, unique, not "root"
//        "parent": "root",              a view listed earlier, or "root" (the default)
//        "intrinsic": [120, 17],        natural size; -1 (or leaving it out) for none
//        "hugging": [250, 250],         horizontal and vertical content hugging
//        "compression": [750, 750],     horizontal and vertical compression resistance
//        "flipped": false,              its subviews are placed from its top edge
//        "translatesMask": false,       true: "frame" and "mask" give the constraints
//        "frame": [0, 0, 10, 10],       AppKit frame in the parent (x, y, width, height)
//        "mask": 0,                     autoresizing mask bits (width 2, height 16, ...)
//        "hidden": false,
//        "stack": {...},                makes the view a stack view (below)
//        "gravity": "leading"}          in a stack parent: arranged in that
//                                       gravity area (leading, center,
//                                       trailing; leading by default)
//     ],
//     "formats": [                      visual formats over the view ids ("root" too)
//       "H:|-[title]-|",
//       {"format": "V:|-pad-[title]", "metrics": {"pad": 12}, "options": 0}
//     ],
//     "constraints": [
//       {"id": "titleWidth",            optional, for --edits
//        "first": "title", "attribute": "width", "relation": "<=",
//        "second": "root", "secondAttribute": "width",
//        "multiplier": 0.5, "constant": 0, "priority": 750}
//     ]
//   }
//
// A stack is described by its settings, all optional:
//   {"orientation": "horizontal" | "vertical", "alignment": "centerY",
//    "spacing": 8, "insets": [top, left, bottom, right],
//    "distribution": "gravityAreas" | "fill" | "fillEqually",
//    "hugging": [horizontal, vertical], "detachesHiddenViews": true}
// A view whose parent is a stack is one of its arranged views.
//
// Attributes are named as in AppKit (left, right, top, bottom, leading,
// trailing, width, height, centerX, centerY, lastBaseline, firstBaseline);
// relations are "<=", "==" or ">=". Only "root" and "views" are required.
//
// Prints one JSON object from every id ("root" first) to its frame
// [x, y, width, height] in AppKit coordinates (origin at the bottom left
// unless the parent is flipped). A malformed scene or format prints one line
// "layout-tool: <reason>" on standard error and exits with status 1; layout
// conflicts are reported on standard error and solving goes on. Bad
// arguments, an edits file or standard input that cannot be read (no regular
// file, more than 64 MiB): one line and exit status 2.
//
// --edits FILE   a JSON list of changes made after the first solve, each laid
//                out incrementally and followed by one more line of frames:
//                  {"op": "constant", "constraint": "titleWidth", "value": 12}
//                  {"op": "priority", "constraint": "titleWidth", "value": 500}
//                  {"op": "activate" | "deactivate", "constraint": "titleWidth"}
//                  {"op": "constraint", "constraint": {... as in the scene}}
//                  {"op": "format", "format": "H:|[title]|"}  (or an object)
//                  {"op": "view", "view": {... as in the scene}}
//                  {"op": "remove", "view": "title"}
//                  {"op": "frame", "view": "title", "frame": [0, 0, 10, 10]}
//                  {"op": "intrinsic", "view": "title", "size": [80, 17]}
//                  {"op": "translatesMask", "view": "title", "value": true}
//                  {"op": "mask", "view": "title", "value": 2}
//                  {"op": "hugging" | "compression", "view": "title", "value": [250, 250]}
//                  {"op": "root", "size": [500, 300]}
//                  {"op": "hidden", "view": "title", "value": true}
//                  {"op": "stack", "view": "row", "stack": {... as in the scene}}
//                A removed view is left out of later lines.
// --check        after every solve, compares the frames with those of a fresh
//                engine solving the whole tree at once; a difference prints
//                "layout-tool: check: ..." on standard error and the exit
//                status is 3.
// --ambiguous    after every line of frames, prints {"ambiguous": [ids]}: the
//                shown views a weak pull moves (not fixed by their
//                constraints), as a window's ambiguity check finds them.

#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "Platform/AppKit/Containers/NSStackView.h"
#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/NSView.h"
#include "tests/Platform/AppKit/TestViews.h"
#include "tests/support/ToolInput.h"

using namespace appkit;
using wendaro::testing::Box;
using nlohmann::json;

namespace {

struct SceneError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

double number(const json& value, const std::string& what) {
  if (!value.is_number()) throw SceneError(what + " must be a number");
  double n = value.get<double>();
  if (!std::isfinite(n)) throw SceneError(what + " must be finite");
  return n;
}

std::pair<double, double> pair(const json& object, const char* key, std::pair<double, double> fallback) {
  if (!object.contains(key)) return fallback;
  const json& value = object.at(key);
  if (!value.is_array() || value.size() != 2) throw SceneError(std::string(key) + " must be a list of two numbers");
  return {number(value[0], key), number(value[1], key)};
}

bool flag(const json& object, const char* key) {
  if (!object.contains(key)) return false;
  if (!object.at(key).is_boolean()) throw SceneError(std::string(key) + " must be true or false");
  return object.at(key).get<bool>();
}

// The member's value, or an empty list (or object) when it is left out.
const json& member(const json& object, const char* key, const json& fallback) {
  return object.contains(key) ? object.at(key) : fallback;
}
const json emptyList = json::array();
const json emptyObject = json::object();

NSLayoutAttribute attribute(const json& value) {
  static const std::map<std::string, NSLayoutAttribute> names{
      {"left", NSLayoutAttribute::left},         {"right", NSLayoutAttribute::right},
      {"top", NSLayoutAttribute::top},           {"bottom", NSLayoutAttribute::bottom},
      {"leading", NSLayoutAttribute::leading},   {"trailing", NSLayoutAttribute::trailing},
      {"width", NSLayoutAttribute::width},       {"height", NSLayoutAttribute::height},
      {"centerX", NSLayoutAttribute::centerX},   {"centerY", NSLayoutAttribute::centerY},
      {"lastBaseline", NSLayoutAttribute::lastBaseline}, {"firstBaseline", NSLayoutAttribute::firstBaseline}};
  if (!value.is_string() || !names.contains(value.get<std::string>())) throw SceneError("unknown attribute " + value.dump());
  return names.at(value.get<std::string>());
}

NSLayoutRelation relation(const json& value) {
  if (value == "<=") return NSLayoutRelation::lessThanOrEqual;
  if (value == "==") return NSLayoutRelation::equal;
  if (value == ">=") return NSLayoutRelation::greaterThanOrEqual;
  throw SceneError("unknown relation " + value.dump());
}

std::string text(const json& object, const char* key) {
  if (!object.contains(key) || !object.at(key).is_string()) throw SceneError(std::string(key) + " must be a text");
  return object.at(key).get<std::string>();
}

NSSize size(const json& value, const char* what) {
  if (!value.is_array() || value.size() != 2) throw SceneError(std::string(what) + " must be a list of two numbers");
  return NSSize{number(value[0], what), number(value[1], what)};
}

NSRect rect(const json& f) {
  if (!f.is_array() || f.size() != 4) throw SceneError("frame must be a list of four numbers");
  return NSMakeRect(number(f[0], "frame"), number(f[1], "frame"), number(f[2], "frame"), number(f[3], "frame"));
}

// The scene's views and named constraints, built and then edited.
class Scene {
 public:
  explicit Scene(const json& scene) {
    if (!scene.is_object() || !scene.contains("root") || !scene.contains("views")) {
      throw SceneError("a scene is an object with \"root\" and \"views\"");
    }
    const json& r = scene.at("root");
    if (!r.is_object()) throw SceneError("root must be an object");
    double width = number(r.value("width", json()), "root width");
    double height = number(r.value("height", json()), "root height");
    if (width < 0 || height < 0) throw SceneError("the root's size must not be negative");
    root_ = make<Box>(NSSize{NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric}, flag(r, "flipped"));
    root_->setFrame(NSMakeRect(0, 0, width, height));
    views_["root"] = root_;

    if (!scene.at("views").is_array()) throw SceneError("views must be a list");
    for (const json& v : scene.at("views")) addView(v);
    const json& formats = member(scene, "formats", emptyList);
    if (!formats.is_array()) throw SceneError("formats must be a list");
    for (const json& f : formats) addFormat(f);
    const json& constraints = member(scene, "constraints", emptyList);
    if (!constraints.is_array()) throw SceneError("constraints must be a list");
    for (const json& c : constraints) addConstraint(c);
  }

  NSView& root() { return *root_; }

  void edit(const json& e) {
    if (!e.is_object()) throw SceneError("an edit is an object with \"op\"");
    std::string op = text(e, "op");
    if (op == "constant") {
      constraint(e).setConstant(number(e.value("value", json()), "constant"));
    } else if (op == "priority") {
      double priority = number(e.value("value", json()), "priority");
      if (priority < 1 || priority > 1000) throw SceneError("a priority must be between 1 and 1000");
      constraint(e).setPriority(static_cast<float>(priority));
    } else if (op == "activate" || op == "deactivate") {
      constraint(e).setActive(op == "activate");
    } else if (op == "constraint") {
      addConstraint(e.value("constraint", json()));
    } else if (op == "format") {
      addFormat(e.value("format", json()));
    } else if (op == "view") {
      addView(e.value("view", json()));
    } else if (op == "remove") {
      view(e).removeFromSuperview();
    } else if (op == "frame") {
      view(e).setFrame(rect(e.value("frame", json())));
    } else if (op == "intrinsic") {
      NSSize s = size(e.value("size", json()), "size");
      box(e).setIntrinsic(NSSize{s.width < 0 ? NSViewNoIntrinsicMetric : s.width, s.height < 0 ? NSViewNoIntrinsicMetric : s.height});
    } else if (op == "translatesMask") {
      if (!e.contains("value") || !e.at("value").is_boolean()) throw SceneError("value must be true or false");
      view(e).setTranslatesAutoresizingMaskIntoConstraints(e.at("value").get<bool>());
    } else if (op == "mask") {
      view(e).setAutoresizingMask(static_cast<NSAutoresizingMaskOptions>(number(e.value("value", json()), "mask")));
    } else if (op == "hugging" || op == "compression") {
      NSSize p = size(e.value("value", json()), "value");
      auto& v = view(e);
      for (auto [priority, orientation] : {std::pair{p.width, NSLayoutConstraintOrientation::horizontal},
                                           std::pair{p.height, NSLayoutConstraintOrientation::vertical}}) {
        if (op == "hugging") {
          v.setContentHuggingPriority(static_cast<float>(priority), orientation);
        } else {
          v.setContentCompressionResistancePriority(static_cast<float>(priority), orientation);
        }
      }
    } else if (op == "root") {
      root_->setFrameSize(size(e.value("size", json()), "size"));
    } else if (op == "hidden") {
      view(e).setHidden(flag(e, "value"));
    } else if (op == "stack") {
      configureStack(stack(e), e.value("stack", json()));
    } else {
      throw SceneError("unknown edit " + op);
    }
  }

  // One JSON object from every id ("root" first) to its frame, written
  // out directly (an ordered JSON object looks up every key it is given
  // among those it holds).
  std::string frames() const {
    std::string out = "{";
    auto add = [&out](const std::string& id, const NSRect& f) {
      if (out.size() > 1) out += ',';
      out += json(id).dump() + ':' + json::array({f.origin.x, f.origin.y, f.size.width, f.size.height}).dump();
    };
    add("root", root_->frame());
    for (const auto& id : order_) {
      const auto& view = views_.at(id);
      if (view->isDescendantOf(*root_)) add(id, view->frame());
    }
    return out + "}";
  }

  json ambiguous() const {
    std::set<const NSView*> loose;
    LayoutEngine::findAmbiguousViews(*root_, false, [&](const NSView& view, LayoutEngine::Looseness) { loose.insert(&view); });
    json ids = json::array();
    for (const auto& id : order_) {
      if (loose.contains(views_.at(id).get())) ids.push_back(id);
    }
    return json{{"ambiguous", ids}};
  }

 private:
  NSView& view(const json& e) {
    auto it = views_.find(text(e, "view"));
    if (it == views_.end() || it->second == root_) throw SceneError("unknown view " + e.at("view").dump());
    return *it->second;
  }
  Box& box(const json& e) {
    auto* b = dynamic_cast<Box*>(&view(e));
    if (!b) throw SceneError("view " + e.at("view").dump() + " has no intrinsic size to change");
    return *b;
  }
  NSStackView& stack(const json& e) {
    auto* s = dynamic_cast<NSStackView*>(&view(e));
    if (!s) throw SceneError("view " + e.at("view").dump() + " is not a stack");
    return *s;
  }

  static void configureStack(NSStackView& stack, const json& settings) {
    if (!settings.is_object()) throw SceneError("a stack is an object of settings");
    if (settings.contains("orientation")) {
      const json& o = settings.at("orientation");
      if (o != "horizontal" && o != "vertical") throw SceneError("unknown orientation " + o.dump());
      stack.setOrientation(o == "horizontal" ? NSUserInterfaceLayoutOrientation::horizontal
                                             : NSUserInterfaceLayoutOrientation::vertical);
    }
    if (settings.contains("alignment")) stack.setAlignment(attribute(settings.at("alignment")));
    if (settings.contains("spacing")) stack.setSpacing(number(settings.at("spacing"), "spacing"));
    if (settings.contains("insets")) {
      const json& i = settings.at("insets");
      if (!i.is_array() || i.size() != 4) throw SceneError("insets must be a list of four numbers");
      stack.setEdgeInsets(NSEdgeInsetsMake(number(i[0], "insets"), number(i[1], "insets"), number(i[2], "insets"),
                                           number(i[3], "insets")));
    }
    if (settings.contains("distribution")) {
      static const std::map<std::string, NSStackViewDistribution> names{
          {"gravityAreas", NSStackViewDistribution::gravityAreas},
          {"fill", NSStackViewDistribution::fill},
          {"fillEqually", NSStackViewDistribution::fillEqually}};
      const json& d = settings.at("distribution");
      if (!d.is_string() || !names.contains(d.get<std::string>())) throw SceneError("unknown distribution " + d.dump());
      stack.setDistribution(names.at(d.get<std::string>()));
    }
    if (settings.contains("hugging")) {
      auto [h, v] = pair(settings, "hugging", {250, 250});
      stack.setHuggingPriority(static_cast<float>(h), NSLayoutConstraintOrientation::horizontal);
      stack.setHuggingPriority(static_cast<float>(v), NSLayoutConstraintOrientation::vertical);
    }
    if (settings.contains("detachesHiddenViews")) stack.setDetachesHiddenViews(flag(settings, "detachesHiddenViews"));
  }
  NSLayoutConstraint& constraint(const json& e) {
    auto it = constraints_.find(text(e, "constraint"));
    if (it == constraints_.end()) throw SceneError("unknown constraint " + e.at("constraint").dump());
    return *it->second;
  }

  void addView(const json& v) {
    if (!v.is_object() || !v.contains("id") || !v.at("id").is_string()) throw SceneError("every view needs a text id");
    std::string id = v.at("id").get<std::string>();
    if (views_.contains(id)) throw SceneError("duplicate view id " + id);
    std::string parentId = v.contains("parent") ? v.at("parent").get<std::string>() : "root";
    auto parent = views_.find(parentId);
    if (parent == views_.end()) throw SceneError("view " + id + " names an unknown parent " + parentId);
    auto [iw, ih] = pair(v, "intrinsic", {NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric});
    std::shared_ptr<NSView> view;
    if (v.contains("stack")) {
      auto stack = make<NSStackView>(NSZeroRect);
      configureStack(*stack, v.at("stack"));
      view = stack;
    } else {
      view = make<Box>(NSSize{iw < 0 ? NSViewNoIntrinsicMetric : iw, ih < 0 ? NSViewNoIntrinsicMetric : ih},
                       flag(v, "flipped"));
    }
    view->setIdentifier(id);
    auto [hh, hv] = pair(v, "hugging", {250, 250});
    auto [ch, cv] = pair(v, "compression", {750, 750});
    view->setContentHuggingPriority(static_cast<float>(hh), NSLayoutConstraintOrientation::horizontal);
    view->setContentHuggingPriority(static_cast<float>(hv), NSLayoutConstraintOrientation::vertical);
    view->setContentCompressionResistancePriority(static_cast<float>(ch), NSLayoutConstraintOrientation::horizontal);
    view->setContentCompressionResistancePriority(static_cast<float>(cv), NSLayoutConstraintOrientation::vertical);
    view->setTranslatesAutoresizingMaskIntoConstraints(flag(v, "translatesMask"));
    if (v.contains("frame")) view->setFrame(rect(v.at("frame")));
    if (v.contains("mask")) view->setAutoresizingMask(static_cast<NSAutoresizingMaskOptions>(number(v.at("mask"), "mask")));
    view->setHidden(flag(v, "hidden"));
    if (auto* stack = dynamic_cast<NSStackView*>(parent->second.get())) {
      static const std::map<std::string, NSStackViewGravity> gravities{{"leading", NSStackViewGravity::leading},
                                                                       {"center", NSStackViewGravity::center},
                                                                       {"trailing", NSStackViewGravity::trailing}};
      std::string gravity = v.contains("gravity") ? text(v, "gravity") : "leading";
      if (!gravities.contains(gravity)) throw SceneError("unknown gravity " + gravity);
      stack->addView(view, gravities.at(gravity));
    } else {
      if (v.contains("gravity")) throw SceneError("view " + id + " has a gravity but its parent is no stack");
      parent->second->addSubview(view);
    }
    views_[id] = view;
    order_.push_back(id);
  }

  void addFormat(const json& f) {
    std::string format;
    NSLayoutConstraint::Metrics metrics;
    NSLayoutFormatOptions options = 0;
    if (f.is_string()) {
      format = f.get<std::string>();
    } else if (f.is_object() && f.contains("format") && f.at("format").is_string()) {
      format = f.at("format").get<std::string>();
      const json& given = member(f, "metrics", emptyObject);
      if (!given.is_object()) throw SceneError("metrics must be an object");
      for (const auto& [k, m] : given.items()) metrics[k] = number(m, "metric " + k);
      options = static_cast<NSLayoutFormatOptions>(number(f.value("options", json(0)), "options"));
    } else {
      throw SceneError("a format is a text or an object with \"format\"");
    }
    try {
      // The views by id as they are (the format looks up only its own).
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, options, &metrics, views_));
    } catch (const VisualFormatError& e) {
      throw SceneError("format \"" + e.format + "\" at column " + std::to_string(e.column) + ": " + e.reason);
    }
  }

  void addConstraint(const json& c) {
    if (!c.is_object() || !c.contains("first") || !c.contains("attribute")) throw SceneError("a constraint needs first and attribute");
    auto first = views_.find(c.at("first").get<std::string>());
    if (first == views_.end()) throw SceneError("unknown view " + c.at("first").dump());
    std::shared_ptr<NSView> second;
    NSLayoutAttribute secondAttribute = NSLayoutAttribute::notAnAttribute;
    if (c.contains("second") && !c.at("second").is_null()) {
      auto it = views_.find(c.at("second").get<std::string>());
      if (it == views_.end()) throw SceneError("unknown view " + c.at("second").dump());
      second = it->second;
      secondAttribute = c.contains("secondAttribute") ? attribute(c.at("secondAttribute")) : attribute(c.at("attribute"));
    }
    auto made = NSLayoutConstraint::withItem(first->second, attribute(c.at("attribute")), relation(c.value("relation", json("=="))),
                                             second, secondAttribute, number(c.value("multiplier", json(1)), "multiplier"),
                                             number(c.value("constant", json(0)), "constant"));
    double priority = number(c.value("priority", json(1000)), "priority");
    if (priority < 1 || priority > 1000) throw SceneError("a priority must be between 1 and 1000");
    made->setPriority(static_cast<float>(priority));
    made->setActive(true);
    if (!made->isActive()) throw SceneError("constraint cannot be activated: " + c.dump());
    if (c.contains("id")) {
      std::string id = text(c, "id");
      if (constraints_.contains(id)) throw SceneError("duplicate constraint id " + id);
      constraints_[id] = made;
    }
  }

  std::shared_ptr<Box> root_;
  NSLayoutConstraint::Views views_;
  std::vector<std::string> order_;
  std::map<std::string, std::shared_ptr<NSLayoutConstraint>> constraints_;
};

json parse(const std::string& text) {
  // Deep nesting is refused, not recursed into. It is found by a scan of
  // the text: a parser callback would make the parser walk every finished
  // object's parent again, which costs the square of a long list of views.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > 512) throw SceneError("the scene is nested too deeply");
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return json::parse(text);
}

// The exit status of a --check that found a difference.
constexpr int checkDiffers = 3;

struct Options {
  std::optional<std::string> edits;
  bool check = false;
  bool ambiguous = false;
};

constexpr const char* usage = "usage: layout-tool [--edits FILE] [--check] [--ambiguous] < scene.json";

// The options, or none when the arguments are no options of the tool.
std::optional<Options> options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--edits" && i + 1 < argc) {
      o.edits = argv[++i];
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--ambiguous") {
      o.ambiguous = true;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  using wendaro::tools::badInput;
  std::optional<Options> given = options(argc, argv);
  if (!given) return wendaro::tools::failWith(badInput, "layout-tool", usage);
  const Options& o = *given;
  std::optional<std::string> editsText;
  if (o.edits && !(editsText = wendaro::tools::readInputFile("layout-tool", *o.edits))) return badInput;
  std::optional<std::string> sceneText = wendaro::tools::readStandardInput("layout-tool");
  if (!sceneText) return badInput;
  try {
    json edits = json::array();
    if (editsText) {
      edits = parse(*editsText);
      if (!edits.is_array()) throw SceneError("the edits are a list");
    }
    Scene scene(parse(*sceneText));
    bool agreed = true;
    auto show = [&] {
      scene.root().layoutSubtreeIfNeeded();
      std::cout << scene.frames() << std::endl;
      if (o.ambiguous) std::cout << scene.ambiguous().dump() << std::endl;
      if (o.check) {
        std::string differences = LayoutEngine::differencesFromFreshEngine(scene.root());
        for (char& c : differences) {
          if (c == '\n') c = ';';
        }
        if (!differences.empty()) {
          std::cerr << "layout-tool: check: " << differences << std::endl;
          agreed = false;
        }
      }
    };
    show();
    for (const json& e : edits) {
      scene.edit(e);
      show();
    }
    return agreed ? 0 : checkDiffers;
  } catch (const std::exception& e) {
    return wendaro::tools::failWith(wendaro::tools::refusedInput, "layout-tool", e.what());
  }
}
