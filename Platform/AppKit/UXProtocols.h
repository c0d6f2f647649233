#pragma once
// The protocols of the cross-platform names of view code
// (Duokit/AppKit/UXTableView-AppKit.h), declared below the AppKit classes
// that adopt them: NSView is a UXViewType, NSViewController a
// UXViewControllerType (and so a UXObjectPresentingType), NSControl a
// UXObjectControl. Code asks whether an object adopts one with a
// dynamic_cast. Each requirement is the adopting class's own member of the
// same name.

#include <memory>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSUserInterfaceItemIdentification.h"
#include "Platform/Foundation/AnyValue.h"

namespace appkit {
class NSFormatter;
class NSView;
class NSViewController;
}  // namespace appkit

namespace duokit {

class UXViewType {
 public:
  virtual ~UXViewType() = default;
  virtual appkit::NSRect frame() const = 0;
  virtual void setFrame(appkit::NSRect frame) = 0;
  virtual appkit::NSRect bounds() const = 0;
  virtual void setBounds(appkit::NSRect bounds) = 0;
  virtual std::shared_ptr<appkit::NSView> superview() const = 0;
  // The subviews as they are now; a caller that keeps them keeps a copy.
  virtual const std::vector<std::shared_ptr<appkit::NSView>>& subviews() const = 0;
  virtual void addSubview(const std::shared_ptr<appkit::NSView>& view) = 0;
  virtual void removeFromSuperview() = 0;
};

// An object that presents a represented object (a copy of the value set).
class UXObjectPresentingType {
 public:
  virtual ~UXObjectPresentingType() = default;
  virtual foundation::AnyValue representedObject() const = 0;
  virtual void setRepresentedObject(const foundation::AnyValue& object) = 0;
};

class UXViewControllerType : public UXObjectPresentingType, public appkit::NSUserInterfaceItemIdentification {
 public:
  virtual std::shared_ptr<appkit::NSViewController> uxViewController() = 0;
  // The view, loaded first when needed.
  virtual std::shared_ptr<appkit::NSView> rootView() = 0;
  virtual void uxAddChild(const std::shared_ptr<appkit::NSViewController>& child) = 0;
  virtual void uxRemoveFromParent() = 0;
  // A copy of the children at the time of the call.
  virtual std::vector<std::shared_ptr<appkit::NSViewController>> uxChildren() = 0;
  virtual std::shared_ptr<appkit::NSViewController> uxParent() = 0;
};

// A control that shows an object value, through its formatter when it has
// one (the outline controller hands its cells their items this way).
class UXObjectControl {
 public:
  virtual ~UXObjectControl() = default;
  virtual std::shared_ptr<appkit::NSFormatter> formatter() const = 0;
  virtual void setFormatter(const std::shared_ptr<appkit::NSFormatter>& formatter) = 0;
  virtual const foundation::AnyValue& objectValue() const = 0;
  virtual void setObjectValue(const foundation::AnyValue& value) = 0;
};

}  // namespace duokit
