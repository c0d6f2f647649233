#pragma once
// A plain Core Animation layer model: what a layer-backed view asks its peer
// to paint behind its content. Changes inside a transaction whose actions
// are disabled are not animated (there are no animations yet, so the flag is
// only recorded).

#include <memory>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

class CALayer : public NSObject {
  APPKIT_CLASS(CALayer, NSObject)

  NSRect frame;
  std::shared_ptr<NSColor> backgroundColor;
  std::shared_ptr<NSColor> borderColor;
  CGFloat borderWidth = 0;
  CGFloat cornerRadius = 0;
  float opacity = 1;
  bool hidden = false;
  bool masksToBounds = false;

  const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
  std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
  void addSublayer(const std::shared_ptr<CALayer>& layer);
  void removeFromSuperlayer();

 private:
  std::vector<std::shared_ptr<CALayer>> sublayers_;
  std::weak_ptr<CALayer> superlayer_;
};

// Transactions nest; the innermost decides whether actions are disabled.
class CATransaction {
 public:
  static void begin();
  static void commit();
  static bool disableActions();
  static void setDisableActions(bool flag);
  static int depth();
};

}  // namespace appkit
