/*
 * Finds views in two ways: among an object's listed stored properties, and in the tree below a
 * view. The property functions walk the listing in order and skip values of the wrong kind. The
 * tree lookups by class, identifier or custom test share one search that returns the first match
 * or null, whereas the visitor walks on until its callback returns false. The identifier map is
 * built on that visitor and can supply the names for visual formats.
 */
#include "Basalt/UI/Common/Extensions/OvViewLookup.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"

#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/FatalError.h"

namespace basalt {

std::vector<std::shared_ptr<appkit::NSView>> viewsOfStoredProperties(const OvStoredPropertiesListing& value) {
  std::vector<std::shared_ptr<appkit::NSView>> views;
  for (const auto& p : value.ovStoredProperties()) {
    // The cast gives null both for an empty property and for an object that isn't a view, so one
    // test drops both. A view held by two properties appears twice.
    if (auto view = std::dynamic_pointer_cast<appkit::NSView>(p.value)) views.push_back(view);
  }
  return views;
}

std::map<std::string, std::shared_ptr<appkit::NSView>> viewsByStoredPropertyLabel(const OvStoredPropertiesListing& value) {
  std::map<std::string, std::shared_ptr<appkit::NSView>> views;
  for (const auto& p : value.ovStoredProperties()) {
    auto view = std::dynamic_pointer_cast<appkit::NSView>(p.value);
    // When two entries share a label the later one replaces the earlier, the opposite of
    // ovIdToSubview, which keeps the first.
    if (view && p.name) views[*p.name] = view;
  }
  return views;
}

void assignStoredPropertyLabelsAsIdentifiers(const OvStoredPropertiesListing& value) {
  for (const auto& p : value.ovStoredProperties()) {
    auto view = std::dynamic_pointer_cast<appkit::NSView>(p.value);
    // An identifier that is already set is kept, so a view held by two properties takes the name
    // of the first named one.
    if (view && p.name && !view->identifier()) view->setIdentifier(*p.name);
  }
}

void visitStoredProperties(const OvStoredPropertiesListing& value, const appkit::Class& type,
                           const std::function<void(const std::shared_ptr<appkit::NSObject>&)>& visitor) {
  for (const auto& p : value.ovStoredProperties()) {
    // The null test must come first because the class check is called through the value.
    // Subclasses of the type match too.
    if (p.value && p.value->isKindOfClass(type)) visitor(p.value);
  }
}

void visitLabelledStoredProperties(
    const OvStoredPropertiesListing& value, const appkit::Class& type,
    const std::function<void(const std::string&, const std::shared_ptr<appkit::NSObject>&)>& visitor) {
  for (const auto& p : value.ovStoredProperties()) {
    // Entries without a name are skipped here, though visitStoredProperties would still visit
    // them.
    if (p.name && p.value && p.value->isKindOfClass(type)) visitor(*p.name, p.value);
  }
}

}  // namespace basalt

namespace appkit {

namespace {

using Test = std::function<bool(const std::shared_ptr<NSView>&)>;

// Each level before its children, an earlier subtree before later siblings'
// children; the receiver itself is never tested.
std::shared_ptr<NSView> search(const NSView& root, bool recursive, const Test& test) {
  // For children A and B, where A holds A1 and B holds B1, the order is A, B, A1, anything below
  // A1, then B1. A deep match under A therefore wins over a shallower one under B.
  for (const auto& child : root.subviews()) {
    if (test(child)) return child;
  }
  if (!recursive) return nullptr;
  for (const auto& child : root.subviews()) {
    if (auto found = search(*child, true, test)) return found;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<NSView> NSView::subviewOfClassWithOptions(const Class& cls, const basalt::OvViewSearchOptions& options) const {
  return search(*this, options.contains(basalt::OvViewSearchOptions::recursive),
                [&](const std::shared_ptr<NSView>& v) { return v->isKindOfClass(cls); });
}

std::shared_ptr<NSView> NSView::subviewOfClass(const Class& cls) const {
  return subviewOfClassWithOptions(cls, basalt::OvViewSearchOptions::recursive);
}

// For callers that can't go on without the view: a miss ends in a fatal error naming the class,
// where subviewOfClass would return null.
std::shared_ptr<NSView> NSView::requiredSubviewOfClass(const Class& cls) const {
  auto found = subviewOfClass(cls);
  if (!found) foundation::fatalError("did not find subview of class " + cls.name());
  return found;
}

std::shared_ptr<NSView> NSView::selfOrRequiredSubviewOfClass(const Class& cls) const {
  // The receiver is checked here because the search tests only its descendants. The cast is needed
  // since this const method hands out a mutable view.
  if (isKindOfClass(cls)) return std::const_pointer_cast<NSView>(sharedAs<NSView>());
  return requiredSubviewOfClass(cls);
}

std::shared_ptr<NSView> NSView::subviewWithIdentifier(const std::string& identifier,
                                                      const basalt::OvViewSearchOptions& options) const {
  return search(*this, options.contains(basalt::OvViewSearchOptions::recursive),
                [&](const std::shared_ptr<NSView>& v) { return v->identifier() && *v->identifier() == identifier; });
}

std::shared_ptr<NSView> NSView::subviewWithIdentifier(const std::string& identifier) const {
  return subviewWithIdentifier(identifier, basalt::OvViewSearchOptions::recursive);
}

// The test must hold a callable; an empty std::function throws as soon as there is a child to
// test.
std::shared_ptr<NSView> NSView::subviewMatching(const basalt::OvViewSearchOptions& options, const Test& test) const {
  return search(*this, options.contains(basalt::OvViewSearchOptions::recursive), test);
}

// Visits in the same order as the search. A false from the visitor ends the whole walk, not just
// the current branch, and is passed up through each level; true means the walk was completed, also
// when there are no subviews.
bool NSView::visitSubviews(const Test& visitor) const {
  for (const auto& child : subviews()) {
    if (!visitor(child)) return false;
  }
  for (const auto& child : subviews()) {
    if (!child->visitSubviews(visitor)) return false;
  }
  return true;
}

NSLayoutConstraint::Views NSView::ovIdToSubview() const {
  NSLayoutConstraint::Views views;
  visitSubviews([&](const std::shared_ptr<NSView>& v) {
    // Returning true here only moves on to the next view; this callback never stops the walk, so
    // the whole tree is covered.
    if (!v->identifier()) return true;
    const std::string& id = *v->identifier();
    // The view met first keeps the identifier, so with duplicates at different levels of one
    // branch the one nearer the receiver wins.
    if (views.contains(id)) {
      foundation::NSLog("WARN(ovIdToSubview()): duplicate view identifier: " + id + " base: " + description());
    } else {
      views[id] = v;
    }
    return true;
  });
  // The receiver is entered last and only if the name is free, so a subview identified as "self"
  // takes precedence over it.
  if (!views.contains("self")) views["self"] = std::const_pointer_cast<NSView>(sharedAs<NSView>());
  return views;
}

std::shared_ptr<NSCollectionViewLayout> NSCollectionView::currentLayout() const { return collectionViewLayout(); }

}  // namespace appkit
