#pragma once
// A base for boxes that start plain (custom type, clear fill, no border, no
// margins) and have hooks for their content and for appearance changes.
// Made in code only: there is no archive initialiser.

#include "Platform/AppKit/Containers/NSBox.h"

namespace tove {

class OvBoxBase : public appkit::NSBox {
  APPKIT_CLASS(OvBoxBase, appkit::NSBox)

  OvBoxBase() : OvBoxBase(appkit::NSZeroRect) {}
  explicit OvBoxBase(appkit::NSRect frame) : NSBox(frame) {}
  // Makes the box plain, then runs setup (through appkit::make, so a
  // subclass's setup has run when make returns).
  void awakeFromInit() override;

  // Subclasses add their content here; empty in the base.
  virtual void setup() {}
  // Runs after the effective appearance changed, with the box's effective
  // appearance current; empty in the base.
  virtual void appearanceDidChange() {}

  void viewDidChangeEffectiveAppearance() override;
};

}  // namespace tove
