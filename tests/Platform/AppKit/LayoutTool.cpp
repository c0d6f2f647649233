// layout-tool: solves a layout scene headless and prints every view's frame.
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
//        "hidden": false}
//     ],
//     "formats": [                      visual formats over the view ids ("root" too)
//       "H:|-[title]-|",
//       {"format": "V:|-pad-[title]", "metrics": {"pad": 12}, "options": 0}
//     ],
//     "constraints": [
//       {"first": "title", "attribute": "width", "relation": "<=",
//        "second": "root", "secondAttribute": "width",
//        "multiplier": 0.5, "constant": 0, "priority": 750}
//     ]
//   }
//
// Attributes are named as in AppKit (left, right, top, bottom, leading,
// trailing, width, height, centerX, centerY, lastBaseline, firstBaseline);
// relations are "<=", "==" or ">=". Only "root" and "views" are required.
//
// Prints one JSON object from every id ("root" first) to its frame
// [x, y, width, height] in AppKit coordinates (origin at the bottom left
// unless the parent is flipped). A malformed scene or format prints one line
// "layout-tool: <reason>" on standard error and exits with status 1; layout
// conflicts are reported on standard error and solving goes on.

#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "Platform/AppKit/NSView.h"

using namespace appkit;
using nlohmann::json;

namespace {

class SceneView : public NSView {
 public:
  SceneView(NSSize intrinsic, bool flipped) : intrinsic_(intrinsic), flipped_(flipped) {}
  NSSize intrinsicContentSize() const override { return intrinsic_; }
  bool isFlipped() const override { return flipped_; }

 private:
  NSSize intrinsic_;
  bool flipped_;
};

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

nlohmann::ordered_json solve(const json& scene) {
  if (!scene.is_object() || !scene.contains("root") || !scene.contains("views")) {
    throw SceneError("a scene is an object with \"root\" and \"views\"");
  }
  const json& r = scene.at("root");
  if (!r.is_object()) throw SceneError("root must be an object");
  double width = number(r.value("width", json()), "root width");
  double height = number(r.value("height", json()), "root height");
  if (width < 0 || height < 0) throw SceneError("the root's size must not be negative");
  auto root = make<SceneView>(NSSize{NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric}, flag(r, "flipped"));
  root->setFrame(NSMakeRect(0, 0, width, height));

  NSLayoutConstraint::Views views{{"root", root}};
  std::vector<std::string> order;
  if (!scene.at("views").is_array()) throw SceneError("views must be a list");
  for (const json& v : scene.at("views")) {
    if (!v.is_object() || !v.contains("id") || !v.at("id").is_string()) throw SceneError("every view needs a text id");
    std::string id = v.at("id").get<std::string>();
    if (views.contains(id)) throw SceneError("duplicate view id " + id);
    std::string parentId = v.contains("parent") ? v.at("parent").get<std::string>() : "root";
    auto parent = views.find(parentId);
    if (parent == views.end()) throw SceneError("view " + id + " names an unknown parent " + parentId);
    auto [iw, ih] = pair(v, "intrinsic", {NSViewNoIntrinsicMetric, NSViewNoIntrinsicMetric});
    auto view = make<SceneView>(NSSize{iw < 0 ? NSViewNoIntrinsicMetric : iw, ih < 0 ? NSViewNoIntrinsicMetric : ih},
                                flag(v, "flipped"));
    view->setIdentifier(id);
    auto [hh, hv] = pair(v, "hugging", {250, 250});
    auto [ch, cv] = pair(v, "compression", {750, 750});
    view->setContentHuggingPriority(static_cast<float>(hh), NSLayoutConstraintOrientation::horizontal);
    view->setContentHuggingPriority(static_cast<float>(hv), NSLayoutConstraintOrientation::vertical);
    view->setContentCompressionResistancePriority(static_cast<float>(ch), NSLayoutConstraintOrientation::horizontal);
    view->setContentCompressionResistancePriority(static_cast<float>(cv), NSLayoutConstraintOrientation::vertical);
    view->setTranslatesAutoresizingMaskIntoConstraints(flag(v, "translatesMask"));
    if (v.contains("frame")) {
      const json& f = v.at("frame");
      if (!f.is_array() || f.size() != 4) throw SceneError("frame must be a list of four numbers");
      view->setFrame(NSMakeRect(number(f[0], "frame"), number(f[1], "frame"), number(f[2], "frame"), number(f[3], "frame")));
    }
    if (v.contains("mask")) view->setAutoresizingMask(static_cast<NSAutoresizingMaskOptions>(number(v.at("mask"), "mask")));
    view->setHidden(flag(v, "hidden"));
    parent->second->addSubview(view);
    views[id] = view;
    order.push_back(id);
  }

  const json& formats = member(scene, "formats", emptyList);
  if (!formats.is_array()) throw SceneError("formats must be a list");
  for (const json& f : formats) {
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
      NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, options, &metrics, views));
    } catch (const VisualFormatError& e) {
      throw SceneError("format \"" + e.format + "\" at column " + std::to_string(e.column) + ": " + e.reason);
    }
  }

  const json& constraints = member(scene, "constraints", emptyList);
  if (!constraints.is_array()) throw SceneError("constraints must be a list");
  for (const json& c : constraints) {
    if (!c.is_object() || !c.contains("first") || !c.contains("attribute")) throw SceneError("a constraint needs first and attribute");
    auto first = views.find(c.at("first").get<std::string>());
    if (first == views.end()) throw SceneError("unknown view " + c.at("first").dump());
    std::shared_ptr<NSView> second;
    NSLayoutAttribute secondAttribute = NSLayoutAttribute::notAnAttribute;
    if (c.contains("second") && !c.at("second").is_null()) {
      auto it = views.find(c.at("second").get<std::string>());
      if (it == views.end()) throw SceneError("unknown view " + c.at("second").dump());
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
  }

  root->layoutSubtreeIfNeeded();
  nlohmann::ordered_json out;
  auto frame = [](const NSRect& f) { return json::array({f.origin.x, f.origin.y, f.size.width, f.size.height}); };
  out["root"] = frame(root->frame());
  for (const auto& id : order) out[id] = frame(views.at(id)->frame());
  return out;
}

}  // namespace

int main() {
  try {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // Deep nesting is refused, not recursed into.
    json scene = json::parse(text, [](int depth, json::parse_event_t, json&) {
      if (depth > 512) throw SceneError("the scene is nested too deeply");
      return true;
    });
    std::cout << solve(scene).dump() << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::string reason = e.what();
    for (char& c : reason) {
      if (c == '\n') c = ' ';
    }
    std::cerr << "layout-tool: " << reason << std::endl;
    return 1;
  }
}
