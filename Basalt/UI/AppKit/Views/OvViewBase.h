#pragma once
// OvViewBase: the base of the program's composite views. A set-up hook runs
// at the end of initialisation (subclasses add their subviews there), an
// appearance hook runs under the view's own appearance, a layout hook
// replaces or extends the layout pass, and the description names the class
// and the object.
//
// Also here: comparing optional texts, which the kit's searches use.

#include <memory>
#include <optional>
#include <string>

#include "Basalt/Foundation/SmartDescription.h"
#include "Platform/AppKit/NSView.h"

namespace basalt {

using appkit::NSRect;

class OvViewBase : public appkit::NSView, public SmartDescription {
  APPKIT_CLASS(OvViewBase, appkit::NSView)

  OvViewBase() : OvViewBase(appkit::NSZeroRect) {}
  // initWithFrame:
  explicit OvViewBase(NSRect frame) : NSView(frame) {}
  // Runs setup; a subclass that overrides this calls it first.
  void awakeFromInit() override;

  virtual bool ovIsOpaque() const { return _ovIsOpaque; }
  virtual void setOvIsOpaque(bool flag) { _ovIsOpaque = flag; }
  virtual void appearanceDidChange() {}
  virtual void setup() {}
  // The base runs the platform's layout.
  virtual void layoutHook();
  // The class name, ":" and the identity text.
  std::string descriptionTypeName() const override;
  void appendToDescription(std::string& text) const override;

  bool isOpaque() const override { return _ovIsOpaque; }
  void setOpaque(bool flag) { _ovIsOpaque = flag; }
  void viewDidChangeEffectiveAppearance() override;
  void layout() override;
  // "<" type name, what appendToDescription adds, ">".
  std::string description() const override;

  // The object's identity as the description shows it: "0x" and nine hex
  // digits for low addresses, else "ObjectIdentifier(0x" and sixteen.
  static std::string identityText(const void* object);

 private:
  bool _ovIsOpaque = true;
};

// Both absent, or both present and equal.
bool optionalStringsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);

}  // namespace basalt
