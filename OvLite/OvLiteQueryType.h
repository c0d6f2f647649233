#pragma once
// Everything a caller does with a database reduced to two operations (a
// query handing over each row as a record, and a statement reporting the
// rows it changed), with typed conveniences built on them. Column values
// become a caller's type through OvLiteQueryColumnRepresentable.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "OvLite/OvLiteRecord.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FunctionRef.h"

namespace ovlite {

class OvLiteQueryTypeError : public foundation::ErrorType {
 public:
  enum class Case { nullInNonOptionalType, cannotConvertValue, notFound, nothingAffected };

  static OvLiteQueryTypeError nullInNonOptionalType(std::string typeName);
  static OvLiteQueryTypeError cannotConvertValue(std::string typeName, foundation::AnyValue value);
  static OvLiteQueryTypeError notFound() { return OvLiteQueryTypeError(Case::notFound); }
  static OvLiteQueryTypeError nothingAffected() { return OvLiteQueryTypeError(Case::nothingAffected); }

  Case kind() const { return kind_; }
  // The target type, as Swift names it ("Int", "String").
  const std::string& typeName() const { return typeName_; }
  const foundation::AnyValue& value() const { return value_; }
  // "nullInNonOptionalType(Int)", "cannotConvertValue(Int, 1.5)", "notFound"
  std::string description() const override;

 private:
  explicit OvLiteQueryTypeError(Case kind) : kind_(kind) {}
  Case kind_;
  std::string typeName_;
  foundation::AnyValue value_;
};

// Conversion of one column value (Int64, Double, String, Data or nil) to T.
// Adopted by std::string, std::int64_t (Swift's Int and Int64 alike) and
// std::optional of an adopter.
template <class T>
struct OvLiteQueryColumnRepresentable;

template <>
struct OvLiteQueryColumnRepresentable<std::string> {
  // A text unchanged; any other value its description. Throws for nil.
  static std::string make(const foundation::AnyValue& columnValue);
};

template <>
struct OvLiteQueryColumnRepresentable<std::int64_t> {
  // Integers of 32 and 64 bits; a text holding a decimal integer (optional
  // sign, digits only, within range). Anything else throws
  // cannotConvertValue, after an "ERROR: VALUE: " line on standard output for
  // a value that is not a text.
  static std::int64_t make(const foundation::AnyValue& columnValue);
};

template <class W>
struct OvLiteQueryColumnRepresentable<std::optional<W>> {
  static std::optional<W> make(const foundation::AnyValue& columnValue) {
    if (columnValue.isNil()) return std::nullopt;
    return OvLiteQueryColumnRepresentable<W>::make(columnValue);
  }
};

template <class T>
concept ColumnRepresentable = requires(const foundation::AnyValue& value) {
  { OvLiteQueryColumnRepresentable<T>::make(value) } -> std::same_as<T>;
};

namespace detail {

// The parameter types of a callable with one non-template call operator.
template <class T>
struct CallableParameters : CallableParameters<decltype(&T::operator())> {};
template <class C, class R, class... A>
struct CallableParameters<R (C::*)(A...)> {
  using Types = std::tuple<std::decay_t<A>...>;
};
template <class C, class R, class... A>
struct CallableParameters<R (C::*)(A...) const> : CallableParameters<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct CallableParameters<R (C::*)(A...) noexcept> : CallableParameters<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct CallableParameters<R (C::*)(A...) const noexcept> : CallableParameters<R (C::*)(A...)> {};

template <class F, class... A, std::size_t... I>
void callWithColumns(F& callback, const OvLiteRecord& record, std::tuple<A...>*, std::index_sequence<I...>) {
  // A braced list converts strictly left to right, so the first failing
  // column is the one reported.
  std::tuple<A...> values{OvLiteQueryColumnRepresentable<A>::make(record.valueAt(static_cast<std::int64_t>(I)))...};
  std::apply(callback, std::move(values));
}

}  // namespace detail

class OvLiteQueryType {
 public:
  using Bindings = std::vector<foundation::AnyValue>;
  using RowCallback = foundation::FunctionRef<void(const std::shared_ptr<OvLiteRecord>&)>;

  virtual ~OvLiteQueryType() = default;

  // Runs the query, handing each row to the callback; an empty binding list
  // binds nothing. Throws the database's errors or the callback's.
  virtual void querySQL(const std::string& sql, const Bindings& bindings, RowCallback callback) = 0;
  // Runs the statement; the number of rows changed.
  virtual std::int64_t executeSQL(const std::string& sql, const Bindings& bindings) = 0;

  // A callback taking a record, or 1 to 7 column values of representable
  // types, converted from columns 0, 1, ... (a column beyond the row reads
  // as nil).
  template <class F>
  void querySQL(const std::string& sql, const Bindings& bindings, F&& callback) {
    if constexpr (std::is_invocable_v<F&, const std::shared_ptr<OvLiteRecord>&>) {
      querySQL(sql, bindings, RowCallback(callback));
    } else {
      using Types = typename detail::CallableParameters<std::decay_t<F>>::Types;
      constexpr std::size_t count = std::tuple_size_v<Types>;
      static_assert(count >= 1 && count <= 7, "a typed row callback takes 1 to 7 values");
      auto row = [&callback](const std::shared_ptr<OvLiteRecord>& record) {
        detail::callWithColumns(callback, *record, static_cast<Types*>(nullptr), std::make_index_sequence<count>());
      };
      querySQL(sql, bindings, RowCallback(row));
    }
  }

  // Column 0 of the last row. Throws notFound when there is no row.
  template <ColumnRepresentable T>
  T fetchValue(const std::string& sql, const Bindings& bindings = {}) {
    std::optional<T> result;
    auto row = [&result](const std::shared_ptr<OvLiteRecord>& record) {
      result = OvLiteQueryColumnRepresentable<T>::make(record->valueAt(0));
    };
    querySQL(sql, bindings, RowCallback(row));
    if (!result) throw OvLiteQueryTypeError::notFound();
    return std::move(*result);
  }

  // Column 0 of every row.
  template <ColumnRepresentable A>
  std::vector<A> fetchValues(const std::string& sql) {
    std::vector<A> result;
    auto row = [&result](const std::shared_ptr<OvLiteRecord>& record) {
      result.push_back(OvLiteQueryColumnRepresentable<A>::make(record->valueAt(0)));
    };
    querySQL(sql, {}, RowCallback(row));
    return result;
  }

  // Columns 0 and 1 of every row.
  template <ColumnRepresentable A, ColumnRepresentable B>
  std::vector<std::pair<A, B>> fetchPairs(const std::string& sql) {
    std::vector<std::pair<A, B>> result;
    auto row = [&result](const std::shared_ptr<OvLiteRecord>& record) {
      A first = OvLiteQueryColumnRepresentable<A>::make(record->valueAt(0));
      B second = OvLiteQueryColumnRepresentable<B>::make(record->valueAt(1));
      result.emplace_back(std::move(first), std::move(second));
    };
    querySQL(sql, {}, RowCallback(row));
    return result;
  }

  std::vector<std::shared_ptr<OvLiteRecord>> fetchRecords(const std::string& sql, const Bindings& bindings = {});

  // UPDATE of the mapping's columns in the rows whose key column has the
  // key value; the rows changed (0 is no error).
  std::int64_t update(const std::string& table, const std::string& keyColumn, const foundation::AnyValue& keyValue,
                      const foundation::AnyDictionary& values);
};

}  // namespace ovlite
