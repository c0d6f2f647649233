/*
 * Holds a pasteboard's contents as an ordered list of items, each a list of type and value pairs,
 * and answers reads from that list in memory. Named pasteboards are created on first request and
 * kept in a static map; the general one may also have a peer on the display's clipboard, which is
 * asked to publish after the items are changed here. Reads go through the items in order and,
 * within an item, follow the caller's order of types.
 */
#include "Platform/AppKit/NSPasteboard.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/Peers/PasteboardPeer.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSPasteboardItem, NSObject)
APPKIT_DEFINE_CLASS(NSPasteboard, NSObject)

namespace {
const std::string& mimePrefix() {
  static const std::string prefix = "application/x-";
  return prefix;
}

std::string validText(std::string_view bytes) {
  // The length is passed because a string_view need not end in a null byte. Invalid sequences
  // become U+FFFD instead of making the read fail, and the GLib-allocated result has to be freed
  // after copying.
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text = valid;
  g_free(valid);
  return text;
}
// A file:// URL of a path on this machine (not a mount of another
// protocol); its file, or null.
GFile* nativeFileOfURL(const foundation::URL& url) {
  if (!url.isFileURL()) return nullptr;
  const auto host = url.host();
  if (host && !host->empty() && g_ascii_strcasecmp(host->c_str(), "localhost") != 0) return nullptr;
  GFile* file = g_file_new_for_uri(url.absoluteString().c_str());
  // The caller receives the reference and must unref it; the refused file is released here.
  if (g_file_is_native(file)) return file;
  g_object_unref(file);
  return nullptr;
}

bool fileConformsToType(GFile* file, const std::string& type) {
  // Asks the file system and follows symbolic links, so a link to a folder counts as one. A
  // missing path has an unknown type and does not conform. Types other than the folder type never
  // match.
  if (type == UTTypeFolder) return g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY;
  return false;
}

// Without restrictions every URL passes, web addresses included. Asking for content types implies
// a native file even when fileURLsOnly is off, and the listed types are alternatives: conforming
// to one is enough.
bool urlPassesOptions(const foundation::URL& url, const NSPasteboardURLReadingOptions& options) {
  if (!options.fileURLsOnly && options.contentsConformToTypes.empty()) return true;
  GFile* file = nativeFileOfURL(url);
  if (!file) return false;
  bool passes = options.contentsConformToTypes.empty();
  for (const auto& type : options.contentsConformToTypes) passes = passes || fileConformsToType(file, type);
  g_object_unref(file);
  return passes;
}
}  // namespace

std::string mimeTypeForPasteboardType(const NSPasteboardType& type) {
  if (type == NSPasteboardTypeString) return "text/plain;charset=utf-8";
  if (type == NSPasteboardTypeURL) return "text/uri-list";
  if (type == NSPasteboardTypePNG) return "image/png";
  // Other types travel under the prefix, so "rows" becomes "application/x-rows", and
  // pasteboardTypeForMimeType strips it again. A change to one mapping needs the same change in
  // the other.
  return mimePrefix() + type;
}

std::optional<NSPasteboardType> pasteboardTypeForMimeType(const std::string& mimeType) {
  if (mimeType == "text/plain;charset=utf-8") return NSPasteboardTypeString;
  if (mimeType == "text/uri-list") return NSPasteboardTypeURL;
  if (mimeType == "image/png") return NSPasteboardTypePNG;
  // The size test refuses the bare prefix, which would otherwise give an empty type, the value
  // that means "none" in availableTypeFromArray.
  if (mimeType.size() > mimePrefix().size() && mimeType.starts_with(mimePrefix())) {
    return mimeType.substr(mimePrefix().size());
  }
  return std::nullopt;
}

// --- NSPasteboardItem

std::vector<NSPasteboardType> NSPasteboardItem::types() const {
  std::vector<NSPasteboardType> types;
  for (const auto& [type, value] : values_) types.push_back(type);
  return types;
}

bool NSPasteboardItem::setPropertyList(const foundation::AnyValue& value, const NSPasteboardType& type) {
  // Only text and bytes are stored; anything else, nil included, is refused and leaves the item as
  // it was.
  if (!value.asString() && !value.asData()) return false;
  auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& entry) { return entry.first == type; });
  if (it != values_.end()) {
    // Replacing in place keeps the type's position, so types() lists types in the order they were
    // first set.
    it->second = value;
  } else {
    values_.emplace_back(type, value);
  }
  return true;
}

bool NSPasteboardItem::setString(const std::string& string, const NSPasteboardType& type) {
  return setPropertyList(foundation::AnyValue(string), type);
}

bool NSPasteboardItem::setData(const foundation::Data& data, const NSPasteboardType& type) {
  return setPropertyList(foundation::AnyValue(data), type);
}

foundation::AnyValue NSPasteboardItem::propertyListForType(const NSPasteboardType& type) const {
  for (const auto& [t, value] : values_) {
    if (t == type) return value;
  }
  return foundation::AnyValue();
}

// Text and bytes convert on reading: stored bytes come back as repaired UTF-8 here, and
// dataForType turns stored text into bytes.
std::optional<std::string> NSPasteboardItem::stringForType(const NSPasteboardType& type) const {
  foundation::AnyValue value = propertyListForType(type);
  if (const std::string* text = value.asString()) return *text;
  if (const foundation::Data* data = value.asData()) return validText(data->textView());
  return std::nullopt;
}

std::optional<foundation::Data> NSPasteboardItem::dataForType(const NSPasteboardType& type) const {
  foundation::AnyValue value = propertyListForType(type);
  if (const std::string* text = value.asString()) return foundation::Data::fromText(*text);
  if (const foundation::Data* data = value.asData()) return *data;
  return std::nullopt;
}

// The caller's order decides, not the item's: asked for PNG then string, an item holding both
// answers PNG. An empty type means none is present.
NSPasteboardType NSPasteboardItem::availableTypeFromArray(const std::vector<NSPasteboardType>& types) const {
  for (const auto& type : types) {
    if (!propertyListForType(type).isNil()) return type;
  }
  return {};
}

// --- NSPasteboard

NSPasteboard::NSPasteboard(NSPasteboardName name) : name_(std::move(name)) {
  if (name_ == NSPasteboardNameGeneral) {
    // Without a display (headless) the pasteboard lives in this process only.
    if (GdkDisplay* display = gdk_display_get_default()) {
      peer_ = std::make_unique<Peer>(*this, gdk_display_get_clipboard(display));
    }
  }
}

NSPasteboard::~NSPasteboard() = default;

std::shared_ptr<NSPasteboard> NSPasteboard::generalPasteboard() { return pasteboardWithName(NSPasteboardNameGeneral); }

std::shared_ptr<NSPasteboard> NSPasteboard::pasteboardWithName(const NSPasteboardName& name) {
  APPKIT_MAIN_THREAD_ONLY();
  static std::map<NSPasteboardName, std::shared_ptr<NSPasteboard>> pasteboards;
  // Indexing adds an empty slot for a new name, filled just below. The map keeps its reference, so
  // one name gives the same pasteboard for the life of the process.
  auto& pasteboard = pasteboards[name];
  if (!pasteboard) pasteboard = make<NSPasteboard>(name);
  return pasteboard;
}

void NSPasteboard::didChange() { ++changeCount_; }

std::int64_t NSPasteboard::clearContents() {
  APPKIT_MAIN_THREAD_ONLY();
  items_.clear();
  didChange();
  if (peer_) peer_->publish();
  return changeCount_;
}

// Appends to the present contents; callers who want to replace them call clearContents first. Each
// object becomes one item, and null objects or those yielding no storable value are left out.
// Given a null, an object whose values are all nil and a text object, one item is added and the
// result is true.
bool NSPasteboard::writeObjects(const std::vector<std::shared_ptr<NSPasteboardWriting>>& objects) {
  APPKIT_MAIN_THREAD_ONLY();
  bool wrote = false;
  for (const auto& object : objects) {
    if (!object) continue;
    auto item = make<NSPasteboardItem>();
    for (const auto& type : object->writableTypesForPasteboard(*this)) {
      item->setPropertyList(object->pasteboardPropertyListForType(type), type);
    }
    if (item->types().empty()) continue;
    items_.push_back(std::move(item));
    wrote = true;
  }
  // Published once after the loop, so the peer is asked when all the new items are in place.
  if (wrote && peer_) peer_->publish();
  return wrote;
}

bool NSPasteboard::setOnFirstItem(const foundation::AnyValue& value, const NSPasteboardType& type) {
  APPKIT_MAIN_THREAD_ONLY();
  // An empty pasteboard gets its first item here; with several items, those after the first are
  // untouched.
  if (items_.empty()) items_.push_back(make<NSPasteboardItem>());
  bool done = items_.front()->setPropertyList(value, type);
  if (peer_) peer_->publish();
  return done;
}

bool NSPasteboard::setString(const std::string& string, const NSPasteboardType& type) {
  return setOnFirstItem(foundation::AnyValue(string), type);
}

bool NSPasteboard::setData(const foundation::Data& data, const NSPasteboardType& type) {
  return setOnFirstItem(foundation::AnyValue(data), type);
}

std::vector<NSPasteboardType> NSPasteboard::types() const {
  std::vector<NSPasteboardType> all;
  for (const auto& item : items_) {
    for (auto& type : item->types()) {
      // Each type is listed once, at its first appearance. Moving it is harmless because
      // item->types() returns a fresh vector.
      if (std::find(all.begin(), all.end(), type) == all.end()) all.push_back(std::move(type));
    }
  }
  return all;
}

// Considers all items together, so the type returned may come from a later item than the first.
NSPasteboardType NSPasteboard::availableTypeFromArray(const std::vector<NSPasteboardType>& types) const {
  auto present = this->types();
  for (const auto& type : types) {
    if (std::find(present.begin(), present.end(), type) != present.end()) return type;
  }
  return {};
}

std::optional<std::string> NSPasteboard::stringForType(const NSPasteboardType& type) const {
  for (const auto& item : items_) {
    if (auto text = item->stringForType(type)) return text;
  }
  return std::nullopt;
}

std::optional<foundation::Data> NSPasteboard::dataForType(const NSPasteboardType& type) const {
  for (const auto& item : items_) {
    if (auto data = item->dataForType(type)) return data;
  }
  return std::nullopt;
}

bool NSPasteboard::canReadItemWithDataConformingToTypes(const std::vector<NSPasteboardType>& types) const {
  for (const auto& item : items_) {
    if (!item->availableTypeFromArray(types).empty()) return true;
  }
  return false;
}

// Compares types only and builds nothing, so readObjectsForClasses can still come back empty after
// a true answer if the class returns null for the value.
bool NSPasteboard::canReadObjectForClasses(const std::vector<const NSPasteboardReading*>& classes) const {
  for (const auto& item : items_) {
    for (const NSPasteboardReading* cls : classes) {
      if (cls && !item->availableTypeFromArray(cls->readableTypesForPasteboard(*this)).empty()) return true;
    }
  }
  return false;
}

// Gives at most one object per item, from the first class in the caller's order that can make one.
// A class that returns null lets the next one try, and an item no class can read is dropped, so
// positions in the result need not match those of the items.
std::vector<std::shared_ptr<NSObject>> NSPasteboard::readObjectsForClasses(
    const std::vector<const NSPasteboardReading*>& classes) const {
  std::vector<std::shared_ptr<NSObject>> objects;
  for (const auto& item : items_) {
    for (const NSPasteboardReading* cls : classes) {
      if (!cls) continue;
      NSPasteboardType type = item->availableTypeFromArray(cls->readableTypesForPasteboard(*this));
      if (type.empty()) continue;
      if (auto object = cls->objectWithPasteboardPropertyList(item->propertyListForType(type), type)) {
        objects.push_back(std::move(object));
        break;
      }
    }
  }
  return objects;
}

std::vector<foundation::URL> NSPasteboard::readURLsWithOptions(const NSPasteboardURLReadingOptions& options) const {
  std::vector<foundation::URL> urls;
  for (const auto& item : items_) {
    // The file URL type is preferred, with the general URL type as fallback, so an item offering
    // both yields one URL. Text that does not parse, or a URL the options refuse, is skipped
    // without ending the read.
    auto text = item->stringForType(NSPasteboardTypeFileURL);
    if (!text) text = item->stringForType(NSPasteboardTypeURL);
    if (!text) continue;
    auto url = foundation::URL::withString(*text);
    if (url && urlPassesOptions(*url, options)) urls.push_back(std::move(*url));
  }
  return urls;
}

}  // namespace appkit
