#pragma once
// One row of named values: a shared schema and the values in the same
// order. Records never change after construction. A subclass may override
// the lookups; the record's own operations call them dynamically.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Basalt/Foundation/SmartDescription.h"
#include "OvLite/OvLiteRecordSchema.h"
#include "Platform/Foundation/AnyValue.h"

namespace ovlite {

class OvLiteRecord : public basalt::SmartDescription {
 public:
  using Value = foundation::AnyValue;
  // Name to value; `changes` keeps an absent value as a nil entry.
  using Dictionary = foundation::AnyDictionary;

  // Stores both unchanged; the counts may differ.
  OvLiteRecord(std::shared_ptr<OvLiteRecordSchema> schema, std::vector<Value> values)
      : schema(std::move(schema)), values(std::move(values)) {}
  static std::shared_ptr<OvLiteRecord> withSchema(std::shared_ptr<OvLiteRecordSchema> schema, std::vector<Value> values) {
    return std::make_shared<OvLiteRecord>(std::move(schema), std::move(values));
  }
  // One attribute per entry, in the mapping's order.
  static std::shared_ptr<OvLiteRecord> withDictionary(const Dictionary& dictionary);
  // One attribute per pair, in order; duplicate names stay.
  static std::shared_ptr<OvLiteRecord> withPairs(const std::vector<std::pair<std::string, Value>>& pairs);
  virtual ~OvLiteRecord() = default;

  const std::shared_ptr<OvLiteRecordSchema> schema;
  const std::vector<Value> values;

  // True when there are no values, whatever the schema holds.
  virtual bool isEmpty() const { return values.empty(); }
  // The value of the first attribute of that name; nil when there is none.
  virtual Value valueNamed(const std::string& name) const;
  // Nil outside the values (negative positions included).
  virtual Value valueAt(std::int64_t position) const;

  // The attributes that have a value; a duplicate name gives its first value.
  virtual Dictionary dictionary() const;
  // The same selection, as the UPDATE builder takes it.
  virtual Dictionary optionalDictionary() const;
  // This record's values that differ (by loose equality) from the other
  // record's. A value absent here but present there is a nil entry, which an
  // UPDATE writes as NULL. Positions beyond the names are not looked at.
  virtual Dictionary changes(const std::shared_ptr<OvLiteRecord>& other) const;

  // The attribute's JSON content: a text or a blob parsed as JSON; nil when
  // absent, not JSON (logged) or of another kind (logged).
  // Defined in OvLite/OvLiteJSON.cpp
  std::optional<Value> json(const std::string& name) const;

  // Walks the schema's names: each name with valueAt of its position.
  class OvLiteRecordIterator {
   public:
    using value_type = std::pair<std::string, Value>;
    using difference_type = std::ptrdiff_t;
    OvLiteRecordIterator() = default;
    OvLiteRecordIterator(const OvLiteRecord* record, std::int64_t pos) : record_(record), pos(pos) {}
    // The next pair, or none at the end.
    std::optional<value_type> next();

    value_type operator*() const;
    OvLiteRecordIterator& operator++() {
      ++pos;
      return *this;
    }
    OvLiteRecordIterator operator++(int) {
      auto copy = *this;
      ++pos;
      return copy;
    }
    friend bool operator==(const OvLiteRecordIterator& a, const OvLiteRecordIterator& b) { return a.pos == b.pos; }

   private:
    const OvLiteRecord* record_ = nullptr;

   public:
    std::int64_t pos = 0;
  };
  OvLiteRecordIterator begin() const { return {this, 0}; }
  OvLiteRecordIterator end() const { return {this, static_cast<std::int64_t>(schema->count())}; }

  // "<OvLiteRecord[\"id\": 1, \"name\": \"x\"]>", "<OvLiteRecord[:]>"
  std::string descriptionTypeName() const override;
  void appendToDescription(std::string& text) const override;
};

}  // namespace ovlite
