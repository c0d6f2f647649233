#pragma once
// The ordered attribute names of records. Rows of one connection with the
// same column names share one schema object, so schemas compare by their
// names and hash by the first name only (cheap, and enough for small sets).

#include <cstddef>
#include <memory>
#include <ranges>
#include <string>
#include <vector>

#include "Basalt/Foundation/SmartDescription.h"

namespace ovlite {

class OvLiteRecordSchema : public basalt::SmartDescription {
 public:
  explicit OvLiteRecordSchema(std::vector<std::string> attributeNames) : attributeNames(std::move(attributeNames)) {}
  static std::shared_ptr<OvLiteRecordSchema> withAttributeNames(std::vector<std::string> attributeNames) {
    return std::make_shared<OvLiteRecordSchema>(std::move(attributeNames));
  }
  // From any sequence of names.
  template <std::ranges::input_range R>
  static std::shared_ptr<OvLiteRecordSchema> make(R&& names) {
    return withAttributeNames(std::vector<std::string>(std::ranges::begin(names), std::ranges::end(names)));
  }

  // Duplicates are allowed and kept.
  const std::vector<std::string> attributeNames;

  std::size_t count() const { return attributeNames.size(); }

  // Same length and names equal in order, under canonical equivalence.
  friend bool operator==(const OvLiteRecordSchema& a, const OvLiteRecordSchema& b);
  std::size_t hash() const;

  // "<nschema names=id,name>", "<nschema empty>"
  std::string descriptionTypeName() const override { return "nschema"; }
  void appendToDescription(std::string& text) const override;
};

// Attribute names are equal when their bytes are, or, for names that are not
// plain ASCII, when their NFC forms are.
bool attributeNamesEqual(const std::string& a, const std::string& b);

}  // namespace ovlite

template <>
struct std::hash<ovlite::OvLiteRecordSchema> {
  std::size_t operator()(const ovlite::OvLiteRecordSchema& schema) const noexcept { return schema.hash(); }
};
