#pragma once
// Finding views again by class, identifier or a test instead of keeping
// outlets. The searches are members of appkit::NSView (declared there); this
// header holds their options and the stored-property functions.

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSView.h"

namespace basalt {

// Option bits of the view and view-controller searches.
struct OvViewSearchOptions {
  int rawValue = 0;

  constexpr OvViewSearchOptions() = default;
  constexpr explicit OvViewSearchOptions(int raw) : rawValue(raw) {}
  constexpr OvViewSearchOptions(std::initializer_list<OvViewSearchOptions> options) {
    for (auto o : options) rawValue |= o.rawValue;
  }

  // Search below the direct subviews too.
  static const OvViewSearchOptions recursive;
  // Direct subviews only.
  static const OvViewSearchOptions none;

  constexpr bool contains(OvViewSearchOptions o) const { return (rawValue & o.rawValue) == o.rawValue; }
  constexpr bool isEmpty() const { return rawValue == 0; }
  constexpr OvViewSearchOptions operator|(OvViewSearchOptions o) const { return OvViewSearchOptions(rawValue | o.rawValue); }
  constexpr OvViewSearchOptions operator&(OvViewSearchOptions o) const { return OvViewSearchOptions(rawValue & o.rawValue); }
  constexpr OvViewSearchOptions subtracting(OvViewSearchOptions o) const { return OvViewSearchOptions(rawValue & ~o.rawValue); }
  friend constexpr bool operator==(OvViewSearchOptions, OvViewSearchOptions) = default;
};
inline constexpr OvViewSearchOptions OvViewSearchOptions::recursive{2};
inline constexpr OvViewSearchOptions OvViewSearchOptions::none{0};

// One stored property of a value: its name (none for an unnamed one, such
// as a tuple element) and the object it holds (none when it holds none).
struct OvStoredProperty {
  std::optional<std::string> name;
  std::shared_ptr<appkit::NSObject> value;
};

// A value that lists its stored properties, in declaration order, for the
// functions below.
class OvStoredPropertiesListing {
 public:
  virtual ~OvStoredPropertiesListing() = default;
  virtual std::vector<OvStoredProperty> ovStoredProperties() const = 0;
};

std::vector<std::shared_ptr<appkit::NSView>> viewsOfStoredProperties(const OvStoredPropertiesListing& value);
// Later properties of the same name replace earlier ones.
std::map<std::string, std::shared_ptr<appkit::NSView>> viewsByStoredPropertyLabel(const OvStoredPropertiesListing& value);
void assignStoredPropertyLabelsAsIdentifiers(const OvStoredPropertiesListing& value);
void visitStoredProperties(const OvStoredPropertiesListing& value, const appkit::Class& type,
                           const std::function<void(const std::shared_ptr<appkit::NSObject>&)>& visitor);
void visitLabelledStoredProperties(
    const OvStoredPropertiesListing& value, const appkit::Class& type,
    const std::function<void(const std::string&, const std::shared_ptr<appkit::NSObject>&)>& visitor);

}  // namespace basalt
