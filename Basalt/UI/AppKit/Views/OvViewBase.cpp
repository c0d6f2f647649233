/*
 * Gives composite views their hooks and their description, and adds helpers to the platform's view
 * and view controller classes. The platform calls awakeFromInit, layout and the appearance change,
 * and each of these leads to a hook that subclasses override. The view helpers add or replace
 * subviews. The controller helpers create a controller from a class name, search up or down the
 * controller tree, and remove children; the downward searches share searchChildren and differ only
 * in their test and in whether they recurse.
 */
#include "Basalt/UI/AppKit/Views/OvViewBase.h"

#include <glib.h>

#include <cstdio>
#include <iostream>

#include "Basalt/UI/Common/Extensions/OvLayoutConstraint.h"
#include "Basalt/UI/Common/Extensions/OvViewLayout.h"
#include "Basalt/UI/Common/Extensions/OvViewLookup.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FatalError.h"

namespace basalt {

APPKIT_DEFINE_CLASS(OvViewBase, appkit::NSView)

void OvViewBase::awakeFromInit() { setup(); }

// Calls the platform's version directly; calling layout() here would come straight back to this
// hook without end.
void OvViewBase::layoutHook() { NSView::layout(); }

void OvViewBase::layout() { layoutHook(); }

void OvViewBase::viewDidChangeEffectiveAppearance() {
  NSView::viewDidChangeEffectiveAppearance();
  // Colours that depend on the appearance resolve against this view's own one while the hook runs.
  withEffectiveAppearance([this] { appearanceDidChange(); });
}

std::string OvViewBase::identityText(const void* object) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
  std::string text = std::string("ObjectIdentifier(0x") + digits + ")";
  const std::string longPrefix = "ObjectIdentifier(0x0000000";
  // Seven leading zeros leave nine digits: address 0x104a3b2c0 prints as 0000000104a3b2c0 and is
  // shortened to "0x104a3b2c0)". An address such as 0x600001234567 has only four leading zeros and
  // keeps the long form.
  for (std::size_t at = text.find(longPrefix); at != std::string::npos; at = text.find(longPrefix, at)) {
    text.replace(at, longPrefix.size(), "0x");
  }
  // Drops the closing parenthesis, in the long form too, which therefore ends right after its
  // digits.
  text.pop_back();
  return text;
}

std::string OvViewBase::descriptionTypeName() const { return className() + ":" + identityText(this); }

void OvViewBase::appendToDescription(std::string&) const {}

std::string OvViewBase::description() const {
  std::string more;
  appendToDescription(more);
  return "<" + descriptionTypeName() + more + ">";
}

bool optionalStringsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace basalt

namespace appkit {

void NSView::addSubviews(const std::vector<std::shared_ptr<NSView>>& views) {
  for (const auto& view : views) {
    if (view) addSubview(view);
  }
}

std::shared_ptr<NSView> NSView::withIdentifier(const std::string& identifier) {
  setIdentifier(identifier);
  return sharedAs<NSView>();
}

std::shared_ptr<NSView> NSView::firstSubview() const { return subviews().empty() ? nullptr : subviews().front(); }

void NSView::setFirstSubview(const std::shared_ptr<NSView>& view) {
  // A view that is already a direct subview leaves everything as it is, its siblings included.
  if (view && view->superview().get() == this) return;
  while (!subviews().empty()) subviews().front()->removeFromSuperview();
  // A null view only empties this one.
  if (view) {
    addSubview(view);
    // Otherwise constraints made from the view's autoresizing mask would compete with the ones
    // added below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::string format = ovContentViewVFL();
    view->addFormatConstraints(format, format);
  }
  invalidateIntrinsicContentSize();
}

NSLayoutConstraints NSLayoutConstraint::constraintsWithViews(const basalt::OvConstraintArgument& argument, const Views& views) {
  return constraintsFrom(argument, &views, nullptr);
}

namespace {

// The running program's bundle name, from which compiled class names are
// formed ("_TtC" + length + bundle + length + class).
std::optional<std::string> bundleNameForClassLookup() {
  return foundation::Bundle::main()->infoDictionaryString("CFBundleName");
}

// Counts UTF-16 units, not bytes: "é" is two bytes but one unit, and an emoji outside the basic
// plane is four bytes and two units. Text that is not valid UTF-8 cannot be converted and falls
// back to its byte count.
std::size_t utf16Length(const std::string& text) {
  glong units = 0;
  gunichar2* converted = g_utf8_to_utf16(text.c_str(), static_cast<glong>(text.size()), nullptr, &units, nullptr);
  if (!converted) return text.size();
  g_free(converted);
  return static_cast<std::size_t>(units);
}

// Null for an unknown class and for one that is not a view controller, so a caller can simply try
// the next name.
std::shared_ptr<NSViewController> instantiate(const Class* cls) {
  if (!cls || !cls->isSubclassOfClass(NSViewController::staticClass())) return nullptr;
  return std::dynamic_pointer_cast<NSViewController>(cls->makeInstance());
}

using Test = std::function<bool(const std::shared_ptr<NSViewController>&)>;

// A level before the subtrees, an earlier child's subtree before later ones.
std::shared_ptr<NSViewController> searchChildren(const NSViewController& controller, bool recursive, const Test& test) {
  // The controller itself is not tested. With children A and B, a match in B is found before one
  // in A's child, but anything in A's subtree, however deep, comes before B's children.
  const auto& children = controller.childViewControllers();
  for (const auto& child : children) {
    if (test(child)) return child;
  }
  if (!recursive) return nullptr;
  for (const auto& child : children) {
    if (auto found = searchChildren(*child, true, test)) return found;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<NSViewController> NSViewController::viewControllerForClassName(const std::string& name) {
  if (auto controller = instantiate(Class::named(name))) return controller;
  if (auto bundle = bundleNameForClassLookup()) {
    // For bundle "Basalt" and class "MainController" this gives "_TtC6Basalt14MainController".
    std::string mangled = "_TtC" + std::to_string(utf16Length(*bundle)) + *bundle + std::to_string(utf16Length(name)) + name;
    if (auto controller = instantiate(Class::named(mangled))) return controller;
  }
  std::cout << "WARN: did not find VC class: " << name << std::endl;
  return nullptr;
}

std::shared_ptr<NSViewController> NSViewController::childViewControllerOfClass(const Class& cls) const {
  return searchChildren(*this, true, [&](const auto& c) { return c->isKindOfClass(cls); });
}

std::shared_ptr<NSViewController> NSViewController::requiredChildViewControllerOfClass(const Class& cls) const {
  auto found = childViewControllerOfClass(cls);
  if (!found) foundation::fatalError("");
  return found;
}

std::shared_ptr<NSViewController> NSViewController::childViewControllerMatching(const basalt::OvViewSearchOptions& options,
                                                                                const Test& test) const {
  return searchChildren(*this, options.contains(basalt::OvViewSearchOptions::recursive), test);
}

std::shared_ptr<NSViewController> NSViewController::childViewControllerWithIdentifier(const std::string& identifier) const {
  // A controller without an identifier does not match, even when the one sought is empty.
  return searchChildren(*this, true, [&](const auto& c) { return basalt::optionalStringsEqual(c->identifier(), identifier); });
}

std::shared_ptr<NSViewController> NSViewController::parentViewControllerOfClass(const Class& cls) const {
  // Starts at this controller, so it returns itself when it is of the class. The cast is needed
  // because the method is const but hands out a mutable pointer.
  for (auto c = std::const_pointer_cast<NSViewController>(sharedAs<NSViewController>()); c; c = c->parentViewController()) {
    if (c->isKindOfClass(cls)) return c;
  }
  return nullptr;
}

std::shared_ptr<NSViewController> NSViewController::rootViewController() const {
  // A controller without a parent is its own root.
  auto c = std::const_pointer_cast<NSViewController>(sharedAs<NSViewController>());
  while (auto parent = c->parentViewController()) c = parent;
  return c;
}

void NSViewController::removeAllChildren() {
  // Walks a copy, since removing children from the list being iterated would upset the loop.
  auto children = childViewControllers();
  for (const auto& child : children) {
    // Asks only for a view that is already loaded, so none is created just to be removed.
    if (auto view = child->viewIfLoaded()) view->removeFromSuperview();
    child->uxRemoveFromParent();
  }
}

}  // namespace appkit
