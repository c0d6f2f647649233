#include "Platform/Foundation/JSONSerialization.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

namespace foundation {

namespace {

// Builds the any-value tree directly from the parser's events, with an
// explicit stack, and stops the parse at the first container beyond the
// nesting limit. Besides the whole tree it can build the tree without the
// elements of one list (noting whether that list can be read apart), only
// that list's elements, each handed on as it closes, or both at once.
class TreeBuilder {
 public:
  using json = nlohmann::json;
  enum class Mode { whole, withoutList, listElements, takingList };

  TreeBuilder() = default;
  // The tree without the list `pick` chooses.
  explicit TreeBuilder(const JSONSerialization::ListPick& pick) : mode_(Mode::withoutList), pick_(&pick) {}
  // Only the elements of the list `pick` chooses, each to `take`.
  TreeBuilder(const JSONSerialization::ListPick& pick, const JSONSerialization::ElementTake& take)
      : mode_(Mode::listElements), pick_(&pick), take_(&take) {}
  // The same with the lists inside the elements bounded.
  TreeBuilder(const JSONSerialization::ListPick& pick, const JSONSerialization::ListBound& bound,
              const JSONSerialization::BoundedElementTake& take, const JSONSerialization::ListKept* kept = nullptr)
      : mode_(Mode::listElements), pick_(&pick), bound_(&bound), kept_(kept), boundedTake_(&take) {}
  // The tree without the list, its object elements handed on (bounded) as
  // they close.
  static TreeBuilder takingList(const JSONSerialization::ListPick& pick, const JSONSerialization::ListBound& bound,
                                const JSONSerialization::ListKept& kept, const JSONSerialization::BoundedElementTake& take) {
    TreeBuilder builder(pick, bound, take, &kept);
    builder.mode_ = Mode::takingList;
    return builder;
  }

  bool null() { return skipping() || passingOver() || put(AnyValue::null()); }
  bool boolean(bool value) { return skipping() || passingOver() || put(AnyValue(value)); }
  bool number_integer(json::number_integer_t value) {
    return skipping() || passingOver() || put(AnyValue(static_cast<long long>(value)));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    if (skipping() || passingOver()) return true;
    if (value <= static_cast<json::number_unsigned_t>(INT64_MAX)) return put(AnyValue(static_cast<long long>(value)));
    return put(AnyValue(static_cast<unsigned long long>(value)));
  }
  bool number_float(json::number_float_t value, const json::string_t&) {
    return skipping() || passingOver() || put(AnyValue(value));
  }
  bool string(json::string_t& value) { return skipping() || passingOver() || put(AnyValue(std::move(value))); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(true); }
  bool key(json::string_t& key) {
    if (skipped_ > 0) return true;
    Frame& top = stack_.back();
    // A later member of the same key replaces the one that holds the list.
    if (top.holdsPick && key == top.pickKey) replaced_ = true;
    top.key = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    if (!tooDeep_) message_ = error.what();
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  const std::string& message() const { return message_; }
  AnyValue takeRoot() { return std::move(root_); }
  // After a read without the list: whether exactly one list was picked, of
  // objects only, that the tree keeps; and how many elements it has.
  bool listPicked() const { return picked_ > 0; }
  bool listLeftOut() const { return picked_ == 1 && onlyObjects_ && !replaced_; }
  std::size_t elementCount() const { return elements_; }

 private:
  struct Frame {
    bool isObject;
    AnyArray array;
    AnyDictionary object;
    std::string key;
    // The list picked, whose elements are left out or handed on.
    bool picked = false;
    // Whether the list picked is this container or lies within it, and
    // then (for an object) the key of the member that holds it.
    bool holdsPick = false;
    std::string pickKey;
    // A bounded list: how many elements it keeps, and how many it passed
    // over beyond those.
    std::size_t keep = SIZE_MAX;
    std::size_t leftOut = 0;
    // Whether its bound was asked (a list inside an element).
    bool bounded = false;
  };

  // An element of a bounded list beyond its bound: counted and passed over.
  bool passingOver() {
    if (stack_.empty()) return false;
    Frame& top = stack_.back();
    if (top.isObject || top.array.size() < top.keep) return false;
    ++top.leftOut;
    return true;
  }

  // A scalar inside an element that a read without the list leaves out.
  bool skipping() {
    if (skipped_ > 0) return true;
    if ((mode_ == Mode::withoutList || mode_ == Mode::takingList) && !stack_.empty() && stack_.back().picked) {
      ++elements_;
      onlyObjects_ = false;
      return true;
    }
    return false;
  }

  bool put(AnyValue value) {
    if (stack_.empty()) {
      root_ = std::move(value);
    } else if (auto& top = stack_.back(); top.picked && (mode_ == Mode::listElements || mode_ == Mode::takingList)) {
      if (boundedTake_) {
        (*boundedTake_)(std::move(value), cuts_);
        cuts_.clear();
      } else {
        (*take_)(std::move(value));
      }
    } else if (mode_ == Mode::listElements && insideElement_ == 0) {
      // Outside the list's elements nothing is kept.
    } else if (top.isObject) {
      top.object.insert_or_assign(std::move(top.key), std::move(value));
    } else {
      top.array.push_back(std::move(value));
    }
    return true;
  }
  bool open(bool isObject) {
    if (stack_.size() + skipped_ >= static_cast<std::size_t>(JSONSerialization::maximumNestingDepth)) {
      tooDeep_ = true;
      return false;
    }
    if (skipped_ > 0) {
      ++skipped_;
      return true;
    }
    const bool inPick = !stack_.empty() && stack_.back().picked;
    if (inPick && mode_ == Mode::withoutList) {
      // An element of the list: counted and passed over.
      ++elements_;
      if (!isObject) onlyObjects_ = false;
      skipped_ = 1;
      return true;
    }
    if (inPick && mode_ == Mode::takingList) {
      // An element of the list: counted, and read to be handed on when it
      // is an object (a list that holds anything else is no list of
      // elements read apart).
      ++elements_;
      if (!isObject) {
        onlyObjects_ = false;
        skipped_ = 1;
        return true;
      }
    }
    if (passingOver()) {
      skipped_ = 1;
      return true;
    }
    if (insideElement_ > 0 || inPick) ++insideElement_;
    const std::string* key = !stack_.empty() && stack_.back().isObject ? &stack_.back().key : nullptr;
    // Lists inside the list's elements are never picked.
    bool picked = false;
    if (!isObject && mode_ != Mode::whole && insideElement_ == 0) {
      picked = (*pick_)(static_cast<int>(stack_.size()) + 1, key);
      if (picked) ++picked_;
    }
    // Asked before the frame is pushed: the key lives in the top frame.
    const bool bounded = !isObject && bound_ && insideElement_ > 0;
    const std::size_t keep = bounded ? (*bound_)(key) : SIZE_MAX;
    stack_.push_back(Frame{isObject, {}, {}, {}, picked, picked, {}});
    stack_.back().keep = keep;
    stack_.back().bounded = bounded;
    return true;
  }
  bool close() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (insideElement_ > 0) --insideElement_;
    if (frame.holdsPick && !stack_.empty()) {
      Frame& parent = stack_.back();
      parent.holdsPick = true;
      if (parent.isObject) parent.pickKey = parent.key;
    }
    if (frame.isObject) return put(AnyValue(std::move(frame.object)));
    if (frame.bounded && kept_) {
      // The key of the member the list is the value of, as when it opened.
      const std::string* key = !stack_.empty() && stack_.back().isObject ? &stack_.back().key : nullptr;
      (*kept_)(key, frame.array.size());
    }
    AnyValue list(std::move(frame.array));
    // The value shares its list: its address stays as the value moves on.
    if (frame.leftOut > 0) cuts_.emplace_back(list.asArray(), frame.leftOut);
    return put(std::move(list));
  }

  Mode mode_ = Mode::whole;
  const JSONSerialization::ListPick* pick_ = nullptr;
  const JSONSerialization::ElementTake* take_ = nullptr;
  const JSONSerialization::ListBound* bound_ = nullptr;
  const JSONSerialization::ListKept* kept_ = nullptr;
  const JSONSerialization::BoundedElementTake* boundedTake_ = nullptr;
  // The bounded lists of the element being read that were cut short.
  JSONSerialization::ListCuts cuts_;
  std::vector<Frame> stack_;
  AnyValue root_;
  bool tooDeep_ = false;
  std::string message_ = "invalid JSON";
  // The open containers inside an element being passed over.
  std::size_t skipped_ = 0;
  // The open containers inside an element of the list (the element's own
  // included) while its elements are read.
  std::size_t insideElement_ = 0;
  std::size_t picked_ = 0;
  bool onlyObjects_ = true;
  bool replaced_ = false;
  std::size_t elements_ = 0;
};

class Writer {
 public:
  Writer(JSONSerialization::WritingOptions options, std::string& out) : options_(options), out_(out) {}

  void write(const AnyValue& value, int depth) {
    using Kind = AnyValue::Kind;
    switch (value.kind()) {
      case Kind::nil:
      case Kind::null:
        out_ += "null";
        return;
      case Kind::bool_:
        out_ += *value.asBool() ? "true" : "false";
        return;
      case Kind::float_:
        writeFloating(*value.asFloat(), value);
        return;
      case Kind::double_:
        writeFloating(*value.asDouble(), value);
        return;
      case Kind::string:
        writeText(*value.asString());
        return;
      case Kind::optional:
        if (const AnyValue* inner = value.wrapped()) {
          write(*inner, depth);
        } else {
          out_ += "null";
        }
        return;
      case Kind::array: {
        enter(depth);
        const auto& array = *value.asArray();
        if (array.empty()) {
          out_ += "[]";
          return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& element : array) {
          if (!first) out_ += ',';
          first = false;
          newline(depth + 1);
          write(element, depth + 1);
        }
        newline(depth);
        out_ += ']';
        return;
      }
      case Kind::dictionary: {
        enter(depth);
        const auto& dictionary = *value.asDictionary();
        if (dictionary.empty()) {
          out_ += "{}";
          return;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, element] : dictionary) {
          if (!first) out_ += ',';
          first = false;
          newline(depth + 1);
          writeText(key);
          out_ += options_.prettyPrinted ? " : " : ":";
          write(element, depth + 1);
        }
        newline(depth);
        out_ += '}';
        return;
      }
      default:
        if (value.isSignedInteger()) {
          out_ += std::to_string(*value.signedInteger());
          return;
        }
        if (value.isUnsignedInteger()) {
          out_ += std::to_string(*value.unsignedInteger());
          return;
        }
        throw JSONSerializationError::invalidValue("no JSON form for " + value.typeName());
    }
  }

 private:
  // A container at `depth` is the (depth + 1)th level.
  static void enter(int depth) {
    if (depth >= JSONSerialization::maximumNestingDepth) throw JSONSerializationError::nestingTooDeep();
  }

  template <class F>
  void writeFloating(F number, const AnyValue& value) {
    if (!std::isfinite(number)) throw JSONSerializationError::invalidValue("no JSON form for " + value.description());
    // "-0" would read back as the integer 0.
    if (number == 0 && std::signbit(number)) {
      out_ += "-0.0";
      return;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out_.append(buffer, result.ptr);
  }

  static bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == '/'; }

  void writeText(const std::string& text) {
    out_ += '"';
    const char* run = text.data();
    const char* end = run + text.size();
    while (run != end) {
      // Copy the longest stretch that needs no escape in one go.
      const char* stop = run;
      while (stop != end && !needsEscape(static_cast<unsigned char>(*stop))) ++stop;
      out_.append(run, stop);
      if (stop == end) break;
      writeEscaped(*stop);
      run = stop + 1;
    }
    out_ += '"';
  }

  void writeEscaped(char c) {
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '/': out_ += options_.withoutEscapingSlashes ? "/" : "\\/"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        out_ += "\\u00";
        out_ += hex[(c >> 4) & 0xf];
        out_ += hex[c & 0xf];
      }
    }
  }

  void newline(int depth) {
    if (!options_.prettyPrinted) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  JSONSerialization::WritingOptions options_;
  std::string& out_;
};

bool isContainer(const AnyValue& value) {
  const AnyValue* inner = &value;
  while (inner->kind() == AnyValue::Kind::optional && inner->wrapped()) inner = inner->wrapped();
  return inner->kind() == AnyValue::Kind::array || inner->kind() == AnyValue::Kind::dictionary;
}

// The parser's outcome: throws its error.
void checkParse(bool ok, const TreeBuilder& builder) {
  if (ok) return;
  if (builder.tooDeep()) throw JSONSerializationError::nestingTooDeep();
  throw JSONSerializationError::invalidJSON(builder.message());
}

// Runs the parser over the bytes into the builder; throws its error.
void read(std::span<const std::uint8_t> bytes, TreeBuilder& builder) {
  checkParse(nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder, nlohmann::json::input_format_t::json, true),
             builder);
}

// A text read a piece at a time into one buffer, and the parser's input
// iterator over it: the iterator the parser advances walks the buffer with
// plain pointers and has the reader fill it again at its end; any iterator
// at the text's end equals any other.
class PieceReader {
 public:
  explicit PieceReader(const JSONSerialization::TextRead& read) : read_(read), buffer_(std::size_t(64) << 10) {}

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::uint8_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::uint8_t*;
    using reference = const std::uint8_t&;

    Iterator() = default;
    explicit Iterator(PieceReader* reader) : reader_(reader) { reader_->fill(current_, end_); }
    reference operator*() const { return *current_; }
    Iterator& operator++() {
      if (++current_ == end_) reader_->fill(current_, end_);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return (a.current_ == a.end_) == (b.current_ == b.end_);
    }

   private:
    PieceReader* reader_ = nullptr;
    const std::uint8_t* current_ = nullptr;
    const std::uint8_t* end_ = nullptr;
  };

  Iterator begin() { return Iterator(this); }
  static Iterator end() { return Iterator(); }

 private:
  // The next piece, empty at the text's end.
  void fill(const std::uint8_t*& current, const std::uint8_t*& end) {
    std::size_t length = 0;
    // A reader may hand over less than it was asked for before the end.
    while (length == 0 && !ended_) {
      length = std::min(read_(buffer_.data(), buffer_.size()), buffer_.size());
      ended_ = length == 0;
    }
    current = buffer_.data();
    end = current + length;
  }

  const JSONSerialization::TextRead& read_;
  std::vector<std::uint8_t> buffer_;
  bool ended_ = false;
};

}  // namespace

std::string JSONSerializationError::description() const {
  switch (kind_) {
    case Case::invalidJSON: return "invalidJSON(" + foundation::quoted(message_) + ")";
    case Case::nestingTooDeep: return "nestingTooDeep";
    case Case::fragmentNotAllowed: return "fragmentNotAllowed";
    case Case::invalidValue: return "invalidValue(" + foundation::quoted(message_) + ")";
  }
  return "unknown";
}

AnyValue JSONSerialization::jsonObject(std::span<const std::uint8_t> bytes, ReadingOptions options) {
  TreeBuilder builder;
  read(bytes, builder);
  AnyValue root = builder.takeRoot();
  if (!options.fragmentsAllowed && !isContainer(root)) throw JSONSerializationError::fragmentNotAllowed();
  return root;
}

JSONSerialization::TreeWithoutList JSONSerialization::jsonObjectWithoutList(std::span<const std::uint8_t> bytes,
                                                                            const ListPick& pick,
                                                                            ReadingOptions options) {
  TreeBuilder builder(pick);
  read(bytes, builder);
  // A list picked that cannot be left out has left gaps: the text again, whole.
  if (builder.listPicked() && !builder.listLeftOut()) return {jsonObject(bytes, options), false, 0};
  AnyValue root = builder.takeRoot();
  if (!options.fragmentsAllowed && !isContainer(root)) throw JSONSerializationError::fragmentNotAllowed();
  return {std::move(root), builder.listLeftOut(), builder.elementCount()};
}

void JSONSerialization::forEachListElement(std::span<const std::uint8_t> bytes, const ListPick& pick,
                                           const ElementTake& take) {
  TreeBuilder builder(pick, take);
  read(bytes, builder);
}

void JSONSerialization::forEachListElement(std::span<const std::uint8_t> bytes, const ListPick& pick, const ListBound& bound,
                                           const BoundedElementTake& take) {
  TreeBuilder builder(pick, bound, take);
  read(bytes, builder);
}

void JSONSerialization::forEachListElement(std::span<const std::uint8_t> bytes, const ListPick& pick, const ListBound& bound,
                                           const ListKept& kept, const BoundedElementTake& take) {
  TreeBuilder builder(pick, bound, take, &kept);
  read(bytes, builder);
}

JSONSerialization::TreeWithoutList JSONSerialization::jsonObjectTakingList(std::span<const std::uint8_t> bytes,
                                                                           const ListPick& pick, const ListBound& bound,
                                                                           const ListKept& kept,
                                                                           const BoundedElementTake& take,
                                                                           ReadingOptions options) {
  TreeBuilder builder = TreeBuilder::takingList(pick, bound, kept, take);
  read(bytes, builder);
  // What was handed on is no part of a tree that keeps the list: the text
  // again, whole.
  if (builder.listPicked() && !builder.listLeftOut()) return {jsonObject(bytes, options), false, 0};
  AnyValue root = builder.takeRoot();
  if (!options.fragmentsAllowed && !isContainer(root)) throw JSONSerializationError::fragmentNotAllowed();
  return {std::move(root), builder.listLeftOut(), builder.elementCount()};
}

std::optional<JSONSerialization::TreeWithoutList> JSONSerialization::jsonObjectTakingList(
    const TextRead& read, const ListPick& pick, const ListBound& bound, const ListKept& kept,
    const BoundedElementTake& take, ReadingOptions options) {
  TreeBuilder builder = TreeBuilder::takingList(pick, bound, kept, take);
  PieceReader reader(read);
  checkParse(nlohmann::json::sax_parse(reader.begin(), PieceReader::end(), &builder, nlohmann::json::input_format_t::json,
                                       true),
             builder);
  if (builder.listPicked() && !builder.listLeftOut()) return std::nullopt;
  AnyValue root = builder.takeRoot();
  if (!options.fragmentsAllowed && !isContainer(root)) throw JSONSerializationError::fragmentNotAllowed();
  return TreeWithoutList{std::move(root), builder.listLeftOut(), builder.elementCount()};
}

AnyValue JSONSerialization::jsonObject(std::string_view text, ReadingOptions options) {
  return jsonObject(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
}

Data JSONSerialization::data(const AnyValue& value, WritingOptions options) {
  if (!options.fragmentsAllowed && !isContainer(value)) throw JSONSerializationError::fragmentNotAllowed();
  std::string text;
  Writer(options, text).write(value, 0);
  return Data::fromText(std::move(text));
}

void JSONSerialization::append(std::string& out, const AnyValue& value, WritingOptions options, int depth) {
  const std::size_t length = out.size();
  try {
    Writer(options, out).write(value, depth);
  } catch (...) {
    out.resize(length);
    throw;
  }
}

bool JSONSerialization::isValidJSONObject(const AnyValue& value) {
  try {
    data(value);
    return true;
  } catch (const JSONSerializationError&) {
    return false;
  }
}

}  // namespace foundation
