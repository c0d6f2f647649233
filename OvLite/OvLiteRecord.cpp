/*
 * Builds records from mappings or pairs, looks values up by name or position, and derives
 * dictionaries, differences and text from them. Lookups answer nil instead of failing, because
 * names and values may differ in number. `dictionary`, the iterator and the description go through
 * the virtual lookups, so a subclass's override shows in them too.
 */
#include "OvLite/OvLiteRecord.h"

#include "Basalt/Foundation/LooseComparison.h"
#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/TypeName.h"

namespace ovlite {

using foundation::AnyValue;

namespace {

// A record of (name, value) entries, in their order.
template <class Entries>
std::shared_ptr<OvLiteRecord> recordOf(const Entries& entries) {
  std::vector<std::string> names;
  std::vector<AnyValue> values;
  names.reserve(entries.size());
  values.reserve(entries.size());
  for (const auto& [name, value] : entries) {
    names.push_back(name);
    values.push_back(value);
  }
  // Each call makes a new schema object, so two records built this way never share one, and
  // `changes` matches them by name.
  return OvLiteRecord::withSchema(OvLiteRecordSchema::withAttributeNames(std::move(names)), std::move(values));
}

}  // namespace

std::shared_ptr<OvLiteRecord> OvLiteRecord::withDictionary(const Dictionary& dictionary) { return recordOf(dictionary); }

std::shared_ptr<OvLiteRecord> OvLiteRecord::withPairs(const std::vector<std::pair<std::string, Value>>& pairs) {
  return recordOf(pairs);
}

OvLiteRecord::Value OvLiteRecord::valueNamed(const std::string& name) const {
  const auto& names = schema->attributeNames;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The first match ends the search even when it has no value: with names a, b and the single
    // value 1, "b" gives nil.
    if (attributeNamesEqual(names[i], name)) return i < values.size() ? values[i] : Value();
  }
  return Value();
}

OvLiteRecord::Value OvLiteRecord::valueAt(std::int64_t position) const {
  // The bound is the number of values, not of names. The sign is tested before the cast to
  // unsigned.
  if (position < 0 || static_cast<std::uint64_t>(position) >= values.size()) return Value();
  return values[static_cast<std::size_t>(position)];
}

OvLiteRecord::Dictionary OvLiteRecord::dictionary() const {
  Dictionary result;
  for (const auto& name : schema->attributeNames) {
    // Only spares a second lookup. A later duplicate never fills in for a nil first one: names a,
    // a with values nil, 5 leave "a" out.
    if (result.contains(name)) continue;
    Value value = valueNamed(name);
    if (!value.isNil()) result.emplace(name, std::move(value));
  }
  return result;
}

OvLiteRecord::Dictionary OvLiteRecord::optionalDictionary() const { return dictionary(); }

OvLiteRecord::Dictionary OvLiteRecord::changes(const std::shared_ptr<OvLiteRecord>& other) const {
  // With nothing to compare against, nil values are left out rather than reported as changes.
  if (!other || other->isEmpty()) return optionalDictionary();
  if (isEmpty()) return {};
  Dictionary result;
  const auto& names = schema->attributeNames;
  // Values beyond the names have no name to report them under.
  std::size_t count = std::min(values.size(), names.size());
  // Compares pointers, not names. Positions line up only within one schema object; otherwise each
  // name is looked up in the other record, where a duplicate name finds its first value.
  const bool sameSchema = schema == other->schema;
  for (std::size_t i = 0; i < count; ++i) {
    const Value& mine = values[i];
    Value theirs = sameSchema ? other->valueAt(static_cast<std::int64_t>(i)) : other->valueNamed(names[i]);
    // With id 1, name nil here and id 1, name "x" there, the result is name: nil. A name unknown
    // to the other record reads as nil there, so it is reported only if its value here is not nil.
    if (!basalt::anyValuesEqual(theirs, mine)) result.insert_or_assign(names[i], mine);
  }
  return result;
}

std::optional<OvLiteRecord::OvLiteRecordIterator::value_type> OvLiteRecord::OvLiteRecordIterator::next() {
  // Bounded by the schema, so a name without a value still yields a pair with nil, and surplus
  // values are not visited.
  if (!record_ || pos < 0 || static_cast<std::uint64_t>(pos) >= record_->schema->count()) return std::nullopt;
  value_type pair{record_->schema->attributeNames[static_cast<std::size_t>(pos)], record_->valueAt(pos)};
  ++pos;
  return pair;
}

// Unchecked, unlike `next`: the position must be below the schema's count. The iterator holds a
// plain pointer, so the record must outlive it.
OvLiteRecord::OvLiteRecordIterator::value_type OvLiteRecord::OvLiteRecordIterator::operator*() const {
  return {record_->schema->attributeNames[static_cast<std::size_t>(pos)], record_->valueAt(pos)};
}

std::string OvLiteRecord::descriptionTypeName() const {
  // The plain name of the dynamic type, without its namespaces.
  std::string name = foundation::typeName(typeid(*this));
  auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

void OvLiteRecord::appendToDescription(std::string& text) const {
  // Nil attributes are therefore omitted, and a record holding nothing but nils prints as "[:]".
  Dictionary entries = dictionary();
  if (entries.empty()) {
    text += "[:]";
    return;
  }
  text += "[";
  bool first = true;
  for (const auto& [name, value] : entries) {
    if (!first) text += ", ";
    first = false;
    text += foundation::quoted(name) + ": ";
    // Quoting texts keeps "1" distinct from the integer 1.
    text += value.asString() ? foundation::quoted(*value.asString()) : value.description();
  }
  text += "]";
}

}  // namespace ovlite
