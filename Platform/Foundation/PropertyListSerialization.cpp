/*
 * Converts between property-list bytes and AnyValue trees by way of libplist. Reading tells binary
 * from XML by the leading magic, checks the raw bytes for nesting (and, in binary, for structure)
 * before the library parses them, then copies the nodes into values. Writing builds a node tree
 * from the value, which is where unsupported values are refused, and lets the library print it.
 * The same limit on nesting holds in both directions, and failures found here are thrown as
 * PropertyListSerializationError.
 */
#include "Platform/Foundation/PropertyListSerialization.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace foundation {

namespace {

using Bytes = std::span<const std::uint8_t>;

// plist_free releases a node with everything below it, so a holder may own only a root or a node
// not yet put into a container.
struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHolder = std::unique_ptr<void, PlistDeleter>;

constexpr std::string_view binaryMagic = "bplist00";

bool isBinary(Bytes bytes) {
  // The length is compared first, so that memcmp does not read past a short input, which then goes
  // the XML way.
  return bytes.size() >= binaryMagic.size() && std::memcmp(bytes.data(), binaryMagic.data(), binaryMagic.size()) == 0;
}

// The deepest nesting of <array> and <dict> elements. Every opening tag
// counts, also inside comments and CDATA sections, while only exact closing
// tags outside them count back: the measure never falls below the nesting
// the parser will see.
int xmlNestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  auto startsWith = [&](std::size_t at, std::string_view prefix) { return text.compare(at, prefix.size(), prefix) == 0; };
  auto opens = [&](std::size_t at) {
    for (std::string_view name : {std::string_view("<array"), std::string_view("<dict")}) {
      if (!startsWith(at, name)) continue;
      std::size_t after = at + name.size();
      if (after >= text.size()) return true;
      char c = text[after];
      // Only "/>" directly after the name is seen as empty. "<dict />" counts as an opening that
      // nothing closes, which can only raise the measure.
      if (c == '/' && after + 1 < text.size() && text[after + 1] == '>') return false;  // empty element
      return true;
    }
    return false;
  };
  auto countOpeningsIn = [&](std::size_t from, std::size_t to) {
    // When no "<" is left, find gives npos, the largest value, so the test against the end stops
    // the loop too.
    for (std::size_t at = text.find('<', from); at < to; at = text.find('<', at + 1)) {
      if (opens(at)) deepest = std::max(deepest, ++depth);
    }
  };
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    std::string_view end;
    if (startsWith(at, "<!--")) {
      end = "-->";
    } else if (startsWith(at, "<![CDATA[")) {
      end = "]]>";
    } else if (startsWith(at, "<?")) {
      end = "?>";
    } else if (startsWith(at, "<!")) {
      end = ">";
    }
    if (!end.empty()) {
      std::size_t stop = text.find(end, at + 2);
      if (stop == std::string_view::npos) stop = text.size();
      // Openings in here raise the depth for good, as closing tags in the same stretch are not
      // looked at.
      countOpeningsIn(at + 1, stop);
      // Goes on at the end mark itself, which holds no "<"; without an end mark this is the end of
      // the text and the loop stops.
      at = stop;
      continue;
    }
    if (startsWith(at, "</array>") || startsWith(at, "</dict>")) {
      // Stray closing tags must not pay for later openings: "</array><array>" measures 1, not 0.
      if (depth > 0) --depth;
    } else if (opens(at)) {
      deepest = std::max(deepest, ++depth);
    }
    ++at;
  }
  return deepest;
}

// Takes at most 8 bytes, as earlier ones would be shifted out. The bytes 01 02 give 1 * 256 + 2 =
// 258.
std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
  return value;
}

// Walks the object table of a binary list without recursion and checks what
// the parser would build: the nesting depth, the number of objects after
// shared ones are copied, and that no object contains itself.
void checkBinaryStructure(Bytes bytes) {
  auto invalid = [](const char* why) { return PropertyListSerializationError::invalidPropertyList(why); };
  const std::size_t size = bytes.size();
  // Magic and trailer take 8 + 32 = 40 bytes; anything shorter would put the trailer pointer
  // inside the magic or before the data.
  if (size < binaryMagic.size() + 32) throw invalid("binary property list too short");
  const std::uint8_t* trailer = bytes.data() + size - 32;
  const std::size_t offsetSize = trailer[6];
  const std::size_t refSize = trailer[7];
  const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
  const std::uint64_t root = readBigEndian(trailer + 16, 8);
  const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
  const std::uint64_t bodyEnd = size - 32;
  // Eight bytes are the most readBigEndian can hold, and a size of zero would divide by zero in
  // the checks below.
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) throw invalid("bad binary trailer");
  if (objectCount == 0 || root >= objectCount) throw invalid("bad binary trailer");
  // Dividing avoids the overflow that count times size could have. With the table at 90, the body
  // ending at 100 and 2-byte offsets, at most 5 objects fit. This also ties the count to the
  // input's length, which bounds the vectors allocated below.
  if (tableOffset < binaryMagic.size() || tableOffset >= bodyEnd || objectCount > (bodyEnd - tableOffset) / offsetSize) {
    throw invalid("bad binary offset table");
  }

  auto objectOffset = [&](std::uint64_t index) -> std::uint64_t {
    std::uint64_t offset = readBigEndian(bytes.data() + tableOffset + index * offsetSize, offsetSize);
    // Objects must lie between the magic and the offset table, so the marker byte at the offset
    // can be read. The index itself must already be below objectCount.
    if (offset < binaryMagic.size() || offset >= tableOffset) throw invalid("binary object offset out of range");
    return offset;
  };
  // The references of a container, lying one after another; a count of zero stands for an object
  // without any.
  struct Children {
    std::uint64_t first = 0;  // offset of the first reference
    std::uint64_t count = 0;
  };
  // A UTF-16 key with a U+0000 unit fails in the library's parser and leaves
  // its dictionary inconsistent. Lengths are checked when the key itself is
  // inspected; here only what lies within the object area is read.
  auto utf16KeyHoldsNul = [&](std::uint64_t offset) {
    std::uint64_t units = bytes[offset] & 0x0F;
    std::uint64_t at = offset + 1;
    // Fifteen in the low half of the marker means that the length follows as an integer object.
    if (units == 0x0F) {
      if (at >= tableOffset || (bytes[at] >> 4) != 0x1 || (bytes[at] & 0x0F) > 3) return false;
      std::size_t intSize = std::size_t(1) << (bytes[at] & 0x0F);
      if (intSize > tableOffset - at - 1) return false;
      units = readBigEndian(bytes.data() + at + 1, intSize);
      at += 1 + intSize;
    }
    for (std::uint64_t i = 0; i < units && at + 2 * i + 1 < tableOffset; ++i) {
      if (bytes[at + 2 * i] == 0 && bytes[at + 2 * i + 1] == 0) return true;
    }
    return false;
  };

  // Checks one object as the format defines it and gives its references.
  // The library's parser is not safe on malformed objects (a dictionary key
  // that fails to parse leaves the dictionary inconsistent and aborts the
  // process later), so nothing malformed may reach it.
  auto inspect = [&](std::uint64_t index) -> Children {
    const std::uint64_t offset = objectOffset(index);
    const std::uint8_t marker = bytes[offset];
    const std::uint8_t type = marker >> 4;
    const std::uint8_t info = marker & 0x0F;
    std::uint64_t at = offset + 1;
    auto need = [&](std::uint64_t length) {
      // The position never passes the table, because each step forward is checked here first; so
      // the subtraction cannot wrap, while adding the length to the position could.
      if (length > tableOffset - at) throw invalid("truncated binary object");
    };
    auto count = [&]() -> std::uint64_t {
      // The marker 0x53 is a text of 3 characters. 0x5F followed by 0x10 0x20 is one of 32: the
      // low half of 0x10 says that the number takes 1 << 0 = 1 byte.
      if (info != 0x0F) return info;
      need(1);
      std::uint8_t intMarker = bytes[at];
      if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) throw invalid("bad binary object count");
      std::size_t intSize = std::size_t(1) << (intMarker & 0x0F);
      ++at;
      need(intSize);
      std::uint64_t value = readBigEndian(bytes.data() + at, intSize);
      at += intSize;
      return value;
    };
    switch (type) {
      case 0x0:  // null, false, true
        if (marker != 0x00 && marker != 0x08 && marker != 0x09) throw invalid("bad binary object");
        return {};
      case 0x1:  // integer of 1, 2, 4, 8 or 16 bytes
        if (info > 4) throw invalid("bad binary integer");
        // The low half is a power of two: the marker 0x12 is followed by 1 << 2 = 4 bytes.
        need(std::uint64_t(1) << info);
        return {};
      case 0x2:  // real of 4 or 8 bytes
        if (info != 2 && info != 3) throw invalid("bad binary real");
        need(std::uint64_t(1) << info);
        return {};
      case 0x3:  // date
        if (marker != 0x33) throw invalid("bad binary date");
        need(8);
        return {};
      case 0x4:  // data
      case 0x5:  // ASCII text
        // count() moves the position past a separate length before need compares it with the bytes
        // that are left.
        need(count());
        return {};
      case 0x6: {  // UTF-16 text: surrogates must pair up
        std::uint64_t units = count();
        // Halving the space rather than doubling the units keeps a huge count from overflowing.
        if (units > (tableOffset - at) / 2) throw invalid("truncated binary object");
        for (std::uint64_t i = 0; i < units; ++i) {
          auto unit = static_cast<std::uint16_t>(readBigEndian(bytes.data() + at + 2 * i, 2));
          if (unit >= 0xDC00 && unit <= 0xDFFF) throw invalid("bad binary UTF-16 text");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Steps on to the second half of the pair, so the loop does not meet it as a lone one.
            // D83D DE00 passes; D83D at the end of the text, or before an ordinary letter, does
            // not.
            if (++i >= units) throw invalid("bad binary UTF-16 text");
            auto low = static_cast<std::uint16_t>(readBigEndian(bytes.data() + at + 2 * i, 2));
            if (low < 0xDC00 || low > 0xDFFF) throw invalid("bad binary UTF-16 text");
          }
        }
        return {};
      }
      case 0x8:  // UID
        // The low half is the length less one: 0x81 is followed by 2 bytes.
        need(std::uint64_t(info) + 1);
        return {};
      case 0xA:
      case 0xD: {
        std::uint64_t references = count();
        if (type == 0xD) {
          if (references > std::numeric_limits<std::uint64_t>::max() / 2) throw invalid("bad binary object count");
          // A dictionary lists its key references first and its value references after them. Three
          // entries thus make six references, which the walk below follows just like the elements
          // of an array.
          references *= 2;
        }
        if (references > (tableOffset - at) / refSize) throw invalid("truncated binary object");
        if (type == 0xD) {
          // Only the first half holds keys. They are checked together with their dictionary, since
          // a key of the wrong type may be a well-formed object in itself.
          for (std::uint64_t i = 0; i < references / 2; ++i) {
            std::uint64_t key = readBigEndian(bytes.data() + at + i * refSize, refSize);
            if (key >= objectCount) throw invalid("binary object reference out of range");
            const std::uint64_t keyOffset = objectOffset(key);
            const std::uint8_t keyType = bytes[keyOffset] >> 4;
            if (keyType != 0x5 && keyType != 0x6) throw invalid("binary dictionary key is no text");
            if (keyType == 0x6 && utf16KeyHoldsNul(keyOffset)) throw invalid("binary dictionary key holds NUL");
          }
        }
        return {at, references};
      }
      default:  // sets and unknown kinds
        throw invalid("unsupported binary object");
    }
  };
  // The place of the reference was checked by inspect; the index read from it is still unchecked.
  auto childAt = [&](const Children& children, std::uint64_t i) {
    std::uint64_t child = readBigEndian(bytes.data() + children.first + i * refSize, refSize);
    if (child >= objectCount) throw invalid("binary object reference out of range");
    return child;
  };
  auto isContainer = [&](std::uint64_t index) {
    std::uint8_t type = bytes[objectOffset(index)] >> 4;
    return type == 0xA || type == 0xD;
  };

  // Objects as the parser expands them: linear in the input plus a fixed
  // allowance, so shared objects cannot multiply a small file into gigabytes.
  const std::uint64_t expansionLimit = 1'000'000 + 16 * objectCount;
  // An object on the path is an ancestor of the current one, so meeting it again is a cycle. A
  // finished one is merely shared: its depth and size are reused without walking it again.
  enum : std::uint8_t { unvisited, onPath, done };
  std::vector<std::uint8_t> state(objectCount, unvisited);
  std::vector<std::uint16_t> depthOf(objectCount, 0);
  std::vector<std::uint64_t> sizeOf(objectCount, 0);
  // One level of the walk: the next reference to follow, the greatest depth among the children
  // finished so far, and the expanded size, which starts at 1 for the object itself.
  struct Step {
    std::uint64_t index;
    Children children;
    std::uint64_t next;
    std::uint16_t depth;
    std::uint64_t size;
  };
  std::vector<Step> path;
  path.push_back({root, inspect(root), 0, 0, 1});
  state[root] = onPath;
  while (!path.empty()) {
    Step& step = path.back();
    if (step.next < step.children.count) {
      std::uint64_t child = childAt(step.children, step.next++);
      if (state[child] == onPath) throw invalid("binary object contains itself");
      if (state[child] == unvisited) {
        // Stops the descent early, so that the path cannot grow much beyond the limit. The exact
        // depth is checked when an object is finished.
        if (path.size() > static_cast<std::size_t>(PropertyListSerialization::maximumNestingDepth) + 1) {
          throw PropertyListSerializationError::nestingTooDeep();
        }
        state[child] = onPath;
        // This may reallocate the path and leave the reference to the current step dangling, so
        // the loop starts over at once.
        path.push_back({child, inspect(child), 0, 0, 1});
        continue;
      }
      step.depth = std::max(step.depth, depthOf[child]);
      // A shared object counts in full at each reference, as the parser copies it. Thirty arrays
      // that each name the next one twice would come to more than a billion objects. Testing after
      // each addition also keeps the sum from overflowing.
      step.size += sizeOf[child];
      if (step.size > expansionLimit) throw invalid("binary property list expands too far");
      continue;
    }
    std::uint64_t index = step.index;
    // Only containers add a level: an array of strings has depth 1, an array within an array 2.
    std::uint16_t depth = static_cast<std::uint16_t>(step.depth + (isContainer(index) ? 1 : 0));
    if (depth > PropertyListSerialization::maximumNestingDepth) throw PropertyListSerializationError::nestingTooDeep();
    depthOf[index] = depth;
    sizeOf[index] = step.size;
    state[index] = done;
    path.pop_back();
    if (!path.empty()) {
      Step& parent = path.back();
      parent.depth = std::max(parent.depth, depth);
      parent.size += step.size;
      if (parent.size > expansionLimit) throw invalid("binary property list expands too far");
    }
  }
}

// The library gives a date as seconds cut toward zero and a fraction
// without its sign. Below zero seconds the sign is clear; within the first
// second before the reference date only the binary form (a big-endian
// double after the marker 0x33) tells.
double dateValue(plist_t node, std::int32_t seconds, std::int32_t microseconds) {
  double fraction = microseconds / 1e6;
  // For -1.25 the library gives -1 and 250000, and -1 - 0.25 restores the value.
  if (seconds < 0) return seconds - fraction;
  if (seconds > 0 || microseconds == 0) return seconds + fraction;
  char* bytes = nullptr;
  std::uint32_t length = 0;
  // Both 0.25 and -0.25 arrive as 0 and 250000, so the node is written out alone to recover the
  // sign. Its marker follows the 8-byte magic at index 8 and the double fills indexes 9 to 16,
  // hence the 17 bytes asked for.
  plist_to_bin(node, &bytes, &length);
  double value = fraction;
  if (bytes && length >= 17 && static_cast<unsigned char>(bytes[8]) == 0x33) {
    std::uint64_t bits = readBigEndian(reinterpret_cast<const std::uint8_t*>(bytes) + 9, 8);
    // Copies the bit pattern into the double; converting the integer would give its numeric value
    // instead.
    std::memcpy(&value, &bits, sizeof value);
  }
  if (bytes) plist_to_bin_free(bytes);
  return value;
}

// The depth is the number of containers around the node, 0 for the root. Refusing a container once
// it reaches the limit allows exactly as many levels as the check of the binary structure does.
AnyValue toAnyValue(plist_t node, int depth) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return AnyValue(value != 0);
    }
    case PLIST_UINT: {
      std::uint64_t value = 0;
      plist_get_uint_val(node, &value);
      // The 64 bits are read as signed, so a value with all bits set becomes -1.
      return AnyValue(static_cast<long long>(value));
    }
    case PLIST_UID: {
      std::uint64_t value = 0;
      plist_get_uid_val(node, &value);
      return AnyValue(static_cast<unsigned long long>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return AnyValue(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      // Uses the given length instead of looking for a terminator.
      return text ? AnyValue(std::string(text, length)) : AnyValue(std::string());
    }
    case PLIST_DATE: {
      std::int32_t seconds = 0;
      std::int32_t microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      return AnyValue(Date::withTimeIntervalSinceReferenceDate(dateValue(node, seconds, microseconds)));
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      return AnyValue(Data(reinterpret_cast<const std::uint8_t*>(bytes), bytes ? length : 0));
    }
    case PLIST_ARRAY: {
      if (depth >= PropertyListSerialization::maximumNestingDepth) throw PropertyListSerializationError::nestingTooDeep();
      AnyArray array;
      std::uint32_t count = plist_array_get_size(node);
      array.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) array.push_back(toAnyValue(plist_array_get_item(node, i), depth + 1));
      return AnyValue(std::move(array));
    }
    case PLIST_DICT: {
      if (depth >= PropertyListSerialization::maximumNestingDepth) throw PropertyListSerializationError::nestingTooDeep();
      AnyDictionary dictionary;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(node, &iter);
      while (true) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key is a copy that the caller must free, while the value still belongs to the
        // dictionary node. A null value marks the end.
        plist_dict_next_item(node, iter, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        std::string name = key ? key : "";
        std::free(key);
        // If a key is given twice, the later value wins.
        dictionary.insert_or_assign(std::move(name), toAnyValue(value, depth + 1));
      }
      std::free(iter);
      return AnyValue(std::move(dictionary));
    }
    default:
      throw PropertyListSerializationError::invalidPropertyList("unknown property list node");
  }
}

// Builds a node that belongs to the caller until it is put into a container or a holder. Text and
// keys go to the library as C strings, which end at the first NUL, so text holding one is refused
// rather than cut short.
plist_t toPlist(const AnyValue& value, int depth) {
  using Kind = AnyValue::Kind;
  auto invalid = [&](const std::string& why) { return PropertyListSerializationError::invalidValue(why); };
  auto checkText = [&](const std::string& text) {
    if (text.find('\0') != std::string::npos) throw invalid("text with a NUL character");
  };
  switch (value.kind()) {
    case Kind::bool_:
      return plist_new_bool(*value.asBool() ? 1 : 0);
    case Kind::float_:
      return plist_new_real(*value.asFloat());
    case Kind::double_:
      return plist_new_real(*value.asDouble());
    case Kind::string:
      checkText(*value.asString());
      return plist_new_string(value.asString()->c_str());
    case Kind::date: {
      double seconds = value.asDate()->timeIntervalSinceReferenceDate();
      // Rounding down keeps the fraction from being negative: -1.25 becomes -2 seconds and 750000
      // microseconds.
      double whole = std::floor(seconds);
      // The cast to 32 bits is defined only within these limits. NaN would pass both comparisons,
      // so it needs the test for finiteness.
      if (!std::isfinite(seconds) || whole < std::numeric_limits<std::int32_t>::min() ||
          whole > std::numeric_limits<std::int32_t>::max()) {
        throw invalid("date out of range: " + value.description());
      }
      auto micro = static_cast<std::int32_t>(std::lround((seconds - whole) * 1e6));
      // A fraction of 0.9999997 rounds to 1000000 microseconds, a full second; the cap holds it at
      // 999999.
      return plist_new_date(static_cast<std::int32_t>(whole), std::min(micro, 999999));
    }
    case Kind::data: {
      const Data& data = *value.asData();
      return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case Kind::optional:
      // An optional adds no level of its own, so the depth is passed on unchanged.
      if (const AnyValue* inner = value.wrapped()) return toPlist(*inner, depth);
      throw invalid("nil");
    case Kind::array: {
      if (depth >= PropertyListSerialization::maximumNestingDepth) throw PropertyListSerializationError::nestingTooDeep();
      // The holder frees a partly filled array when an element throws. Each appended node belongs
      // to the array from then on, and release hands the whole to the caller.
      PlistHolder array(plist_new_array());
      for (const auto& element : *value.asArray()) plist_array_append_item(array.get(), toPlist(element, depth + 1));
      return array.release();
    }
    case Kind::dictionary: {
      if (depth >= PropertyListSerialization::maximumNestingDepth) throw PropertyListSerializationError::nestingTooDeep();
      PlistHolder dictionary(plist_new_dict());
      for (const auto& [key, element] : *value.asDictionary()) {
        checkText(key);
        // The dictionary takes over the new node. As with arrays, the holder frees what was built
        // if a later element is refused.
        plist_dict_set_item(dictionary.get(), key.c_str(), toPlist(element, depth + 1));
      }
      return dictionary.release();
    }
    default:
      if (auto number = value.signedInteger()) return plist_new_uint(static_cast<std::uint64_t>(*number));
      if (auto number = value.unsignedInteger()) {
        // Reading takes integers as signed, so 2^63 would come back as -2^63; it is refused
        // instead.
        if (*number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          throw invalid("unsigned integer out of range: " + value.description());
        }
        return plist_new_uint(*number);
      }
      throw invalid("no property list form for " + value.typeName());
  }
}

}  // namespace

std::string PropertyListSerializationError::description() const {
  switch (kind_) {
    case Case::invalidPropertyList: return "invalidPropertyList(" + foundation::quoted(message_) + ")";
    case Case::nestingTooDeep: return "nestingTooDeep";
    case Case::invalidValue: return "invalidValue(" + foundation::quoted(message_) + ")";
  }
  return "unknown";
}

AnyValue PropertyListSerialization::propertyList(Bytes bytes, PropertyListFormat* format) {
  // The library takes 32-bit lengths; a longer input would be cut by the cast below.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw PropertyListSerializationError::invalidPropertyList("too large");
  }
  plist_t root = nullptr;
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  const auto length = static_cast<std::uint32_t>(bytes.size());
  bool binary = isBinary(bytes);
  if (binary) {
    // Must come before the library sees the bytes, as its parser relies on a well-formed
    // structure.
    checkBinaryStructure(bytes);
    plist_from_bin(text, length, &root);
  } else {
    if (xmlNestingDepth(std::string_view(text, length)) > maximumNestingDepth) {
      throw PropertyListSerializationError::nestingTooDeep();
    }
    plist_from_xml(text, length, &root);
  }
  // The library leaves the root null when it cannot parse the input.
  if (!root) throw PropertyListSerializationError::invalidPropertyList(binary ? "bad binary property list" : "bad XML property list");
  // From here on the tree is freed even if the conversion throws.
  PlistHolder holder(root);
  if (format) *format = binary ? PropertyListFormat::binary : PropertyListFormat::xml;
  return toAnyValue(root, 0);
}

Data PropertyListSerialization::data(const AnyValue& value, PropertyListFormat format) {
  // Values without a property-list form throw here, before any output is made.
  PlistHolder root(toPlist(value, 0));
  char* bytes = nullptr;
  std::uint32_t length = 0;
  if (format == PropertyListFormat::binary) {
    plist_to_bin(root.get(), &bytes, &length);
  } else {
    plist_to_xml(root.get(), &bytes, &length);
  }
  // Tested before the buffer is used, so a failed write is reported and not returned as empty
  // data.
  if (!bytes) throw PropertyListSerializationError::invalidValue("the writer produced nothing");
  Data data(reinterpret_cast<const std::uint8_t*>(bytes), length);
  if (format == PropertyListFormat::binary) {
    plist_to_bin_free(bytes);
  } else {
    plist_to_xml_free(bytes);
  }
  return data;
}

bool PropertyListSerialization::isValidPropertyList(const AnyValue& value) {
  try {
    // Builds the whole tree and drops it again, so the answer follows the very rules that data()
    // applies, nesting and NUL characters included.
    PlistHolder root(toPlist(value, 0));
    return true;
  } catch (const PropertyListSerializationError&) {
    return false;
  }
}

}  // namespace foundation
