#pragma once
// The shared view factory: every configured AppKit view of the program comes
// from it, so they all start from the same settings. Its make operations are
// overridable.

#include <memory>

#include "Platform/AppKit/NSView.h"

namespace basalt {

// What the kit relies on of any factory.
class OvViewFactoryBase {
 public:
  virtual ~OvViewFactoryBase() = default;
  virtual std::shared_ptr<appkit::NSView> makeView() = 0;
};

// Further operations for AppKit-specific view kinds.
class OvViewFactoryAppKitType : public OvViewFactoryBase {};

class OvViewFactoryAppKitImp : public OvViewFactoryAppKitType {
 public:
  // The one factory of the process, made on first use.
  static std::shared_ptr<OvViewFactoryAppKitImp> shared();

  // A plain view at the kit's initial frame, without autoresizing-mask
  // constraints.
  std::shared_ptr<appkit::NSView> makeView() override;
};

}  // namespace basalt
