#pragma once
// A readable dump of a view tree for failure messages: class, identifier and
// frame of every view, indented by depth.

#include <string>

#include "Platform/AppKit/NSView.h"

namespace wendaro::testing {

inline void dumpFrames(const appkit::NSView& view, std::string& out, int depth = 0) {
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + view.className() + " " +
         view.identifier().value_or("-") + " " + view.frame().description() + (view.isFlipped() ? " flipped" : "") + "\n";
  for (const auto& child : view.subviews()) dumpFrames(*child, out, depth + 1);
}

inline std::string frameTree(const appkit::NSView& view) {
  std::string out = "\n";
  dumpFrames(view, out);
  return out;
}

}  // namespace wendaro::testing
