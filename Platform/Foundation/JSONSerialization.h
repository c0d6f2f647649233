#pragma once
// The project's one JSON reader and writer. Reading gives any-values: objects
// become dictionaries, arrays arrays, integers `Int` (`UInt` above the signed
// range), other numbers `Double`, true and false `Bool`, null the null object.
// Input nested deeper than `maximumNestingDepth` is a parse error, so no
// input can exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/FunctionRef.h"

namespace foundation {

class JSONSerializationError : public ErrorType {
 public:
  enum class Case {
    invalidJSON,         // not JSON text; the message says where
    nestingTooDeep,      // more than 512 nested arrays and objects
    fragmentNotAllowed,  // the top level is no array or object and fragments were not allowed
    invalidValue,        // the writer cannot express the value; the message says which
  };

  static JSONSerializationError invalidJSON(std::string message) { return {Case::invalidJSON, std::move(message)}; }
  static JSONSerializationError nestingTooDeep() { return {Case::nestingTooDeep, {}}; }
  static JSONSerializationError fragmentNotAllowed() { return {Case::fragmentNotAllowed, {}}; }
  static JSONSerializationError invalidValue(std::string message) { return {Case::invalidValue, std::move(message)}; }

  Case kind() const { return kind_; }
  const std::string& message() const { return message_; }
  std::string description() const override;
  friend bool operator==(const JSONSerializationError& a, const JSONSerializationError& b) { return a.kind_ == b.kind_ && a.message_ == b.message_; }

 private:
  JSONSerializationError(Case kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Case kind_;
  std::string message_;
};

struct JSONReadingOptions {
  // Accept a top level that is no array or object.
  bool fragmentsAllowed = false;
};

struct JSONWritingOptions {
  // Line breaks and two-blank indentation, " : " between key and value.
  bool prettyPrinted = false;
  // Keys in ascending order. Dictionaries keep their keys sorted anyway,
  // so the output is always in this order.
  bool sortedKeys = false;
  // Accept a top level that is no array or object.
  bool fragmentsAllowed = false;
  // Write "/" as it is instead of "\/".
  bool withoutEscapingSlashes = false;
};

class JSONSerialization {
 public:
  JSONSerialization() = delete;

  static constexpr int maximumNestingDepth = 512;

  using ReadingOptions = JSONReadingOptions;
  using WritingOptions = JSONWritingOptions;

  // Throws JSONSerializationError.
  static AnyValue jsonObject(std::span<const std::uint8_t> bytes, ReadingOptions options = {});
  static AnyValue jsonObject(std::string_view text, ReadingOptions options = {});

  // A long list of objects can be read one element at a time rather than
  // held whole with the rest of the tree (a catalog's thousands of
  // sections): first the tree without the list's elements, then the
  // elements one by one, each gone before the next is read.
  //
  // Picks the list: asked as each list opens (none inside the list's
  // elements), with its nesting level (1 for the top level) and the key of
  // the object member whose value it is (null for a list's element and for
  // the top level).
  using ListPick = FunctionRef<bool(int level, const std::string* key)>;
  using ElementTake = FunctionRef<void(AnyValue element)>;
  struct TreeWithoutList {
    AnyValue value;
    // Whether the list was left out: `value` holds it empty.
    bool leftOut = false;
    // The number of elements left out.
    std::size_t elements = 0;
  };
  // Reads as jsonObject does and throws what it throws, but leaves out the
  // elements of the list `pick` chooses when exactly one list is chosen,
  // its elements are all objects, and the tree keeps it (no later member of
  // its object has the same key). Otherwise the whole tree.
  static TreeWithoutList jsonObjectWithoutList(std::span<const std::uint8_t> bytes, const ListPick& pick,
                                               ReadingOptions options = {});
  // Hands the elements that jsonObjectWithoutList left out of the same
  // bytes, with the same pick, to `take` in order.
  static void forEachListElement(std::span<const std::uint8_t> bytes, const ListPick& pick, const ElementTake& take);

  // How many elements a list inside an element keeps, asked as the list
  // opens, with the key of the object member whose value it is (null for a
  // list's element). Those past that many are read (the text must be valid
  // JSON all the same) but neither made nor kept: a document can name far
  // more than anyone wants held.
  using ListBound = FunctionRef<std::size_t(const std::string* key)>;
  // The lists of one element that their bound cut short: each kept list,
  // as the element holds it, with how many elements it left out.
  using ListCuts = std::vector<std::pair<const AnyArray*, std::size_t>>;
  using BoundedElementTake = FunctionRef<void(AnyValue element, const ListCuts& cuts)>;
  // forEachListElement with the lists inside the elements bounded.
  static void forEachListElement(std::span<const std::uint8_t> bytes, const ListPick& pick, const ListBound& bound,
                                 const BoundedElementTake& take);
  // Told as each list inside an element closes, with the key it was asked
  // for by (as ListBound) and how many elements it kept: a bound may then
  // depend on what the element's lists before it kept.
  using ListKept = FunctionRef<void(const std::string* key, std::size_t kept)>;
  static void forEachListElement(std::span<const std::uint8_t> bytes, const ListPick& pick, const ListBound& bound,
                                 const ListKept& kept, const BoundedElementTake& take);

  // jsonObjectWithoutList and the bounded forEachListElement in one read:
  // the elements of the list go to `take` as they are read, the tree comes
  // back without them. Only when `leftOut` is true was the list read apart;
  // otherwise (an element that is no object, a second list picked, a later
  // member of the same key) the whole tree comes back, and the objects
  // `take` was given (if any) are no part of it. Throws what jsonObject
  // throws, also after `take` was called.
  static TreeWithoutList jsonObjectTakingList(std::span<const std::uint8_t> bytes, const ListPick& pick,
                                              const ListBound& bound, const ListKept& kept,
                                              const BoundedElementTake& take, ReadingOptions options = {});
  // The same over a text read a piece at a time rather than held whole:
  // `read` fills the buffer it is given and answers how many bytes it put
  // there, 0 at the end; what it throws passes through. None when the list
  // could not be read apart: the text is then to be read whole.
  using TextRead = FunctionRef<std::size_t(std::uint8_t* buffer, std::size_t capacity)>;
  static std::optional<TreeWithoutList> jsonObjectTakingList(const TextRead& read, const ListPick& pick,
                                                             const ListBound& bound, const ListKept& kept,
                                                             const BoundedElementTake& take,
                                                             ReadingOptions options = {});

  // The JSON text of the value: dictionaries, arrays, texts, numbers, Bool,
  // the null object and nil (as null); an optional writes what it holds.
  // Throws JSONSerializationError for other kinds, not-a-number, infinities,
  // nesting deeper than 512 and a fragment top level without the option.
  static Data data(const AnyValue& value, WritingOptions options = {});
  static bool isValidJSONObject(const AnyValue& value);
  // Appends the JSON text of the value to `out` as if it stood `depth`
  // levels deep, so a long array can be written one element at a time
  // without building it first. Any kind may stand at the top. Throws as
  // `data` does and then leaves `out` as it was.
  static void append(std::string& out, const AnyValue& value, WritingOptions options = {}, int depth = 0);

  // Defined in Basalt/Foundation/JSONSerializationExtensions.cpp
  class OvJSONError : public ErrorType {
   public:
    enum class Case { couldNotCreateStringFromData };
    static OvJSONError couldNotCreateStringFromData() { return OvJSONError(Case::couldNotCreateStringFromData); }
    Case kind() const { return kind_; }
    std::string description() const override;
    friend bool operator==(const OvJSONError& a, const OvJSONError& b) { return a.kind_ == b.kind_; }

   private:
    explicit OvJSONError(Case kind) : kind_(kind) {}
    Case kind_;
  };
  // The value as JSON text. When the writer fails, logs "could not serialize
  // JSON:" with the error and the value and throws the writer's error; output
  // that is no UTF-8 throws OvJSONError.
  static std::string jsonString(const AnyValue& value, WritingOptions options = {});
};

}  // namespace foundation

template <>
struct std::hash<foundation::JSONSerialization::OvJSONError> {
  std::size_t operator()(const foundation::JSONSerialization::OvJSONError& error) const noexcept {
    return std::hash<int>()(static_cast<int>(error.kind()));
  }
};
