#pragma once
// Pasteboards: named lists of items, each holding values by pasteboard type.
// The general pasteboard is the display's clipboard: what we write is kept
// here (so it reads back at once) and offered to other applications; when
// another application takes the clipboard, its text and URIs are read as
// soon as it announces them and kept here for synchronous reads. The drag
// pasteboard is offered to drop targets through a content provider.
//
// Types travel as MIME types: string as text/plain;charset=utf-8, URL as
// text/uri-list, PNG as image/png, any other type T as application/x-T.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSObject.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"

namespace appkit {

using NSPasteboardType = std::string;
inline const NSPasteboardType NSPasteboardTypeString = "public.utf8-plain-text";
inline const NSPasteboardType NSPasteboardTypeURL = "public.url";
inline const NSPasteboardType NSPasteboardTypePNG = "public.png";
// File URLs ("file:///...") as strings, one item per file; they travel as
// GTK's file lists.
inline const NSPasteboardType NSPasteboardTypeFileURL = "public.file-url";

// Type identifiers of file contents, for reading URLs that conform to them.
inline const std::string UTTypeFolder = "public.folder";

// The options of reading URLs (readURLsWithOptions): only local files
// (file:// URLs of native paths), and only files whose contents conform to
// one of the type identifiers (none: any). A folder is a directory on disk,
// following symbolic links.
struct NSPasteboardURLReadingOptions {
  bool fileURLsOnly = false;
  std::vector<std::string> contentsConformToTypes;
};

using NSPasteboardName = std::string;
inline const NSPasteboardName NSPasteboardNameGeneral = "Apple CFPasteboard general";
inline const NSPasteboardName NSPasteboardNameDrag = "Apple CFPasteboard drag";

// The MIME type a pasteboard type travels as, and the type of a MIME type
// (none for a MIME type no pasteboard type maps to).
std::string mimeTypeForPasteboardType(const NSPasteboardType& type);
std::optional<NSPasteboardType> pasteboardTypeForMimeType(const std::string& mimeType);

class NSPasteboard;

// An object that can put itself on a pasteboard.
class NSPasteboardWriting {
 public:
  virtual ~NSPasteboardWriting() = default;
  virtual std::vector<NSPasteboardType> writableTypesForPasteboard(const NSPasteboard& pasteboard) const = 0;
  // A text or data value for the type; nil for none.
  virtual foundation::AnyValue pasteboardPropertyListForType(const NSPasteboardType& type) const = 0;
};

// A class whose objects can be read from a pasteboard: the class object's
// two messages (readableTypesForPasteboard: and
// initWithPasteboardPropertyList:ofType:). readingOf<T>() makes one for a
// class T that declares them as static members.
class NSPasteboardReading {
 public:
  virtual ~NSPasteboardReading() = default;
  virtual std::vector<NSPasteboardType> readableTypesForPasteboard(const NSPasteboard& pasteboard) const = 0;
  // The object made from the value of the type, or none.
  virtual std::shared_ptr<NSObject> objectWithPasteboardPropertyList(const foundation::AnyValue& propertyList,
                                                                     const NSPasteboardType& type) const = 0;
};

template <class T>
const NSPasteboardReading& readingOf() {
  struct Reading final : NSPasteboardReading {
    std::vector<NSPasteboardType> readableTypesForPasteboard(const NSPasteboard& pasteboard) const override {
      return T::readableTypesForPasteboard(pasteboard);
    }
    std::shared_ptr<NSObject> objectWithPasteboardPropertyList(const foundation::AnyValue& propertyList,
                                                               const NSPasteboardType& type) const override {
      return T::initWithPasteboardPropertyList(propertyList, type);
    }
  };
  static const Reading reading;
  return reading;
}

// One item: values by type, in the order they were set. Texts are kept as
// text, everything else as data.
class NSPasteboardItem : public NSObject, public NSPasteboardWriting {
  APPKIT_CLASS(NSPasteboardItem, NSObject)

  std::vector<NSPasteboardType> types() const;
  bool setString(const std::string& string, const NSPasteboardType& type);
  bool setData(const foundation::Data& data, const NSPasteboardType& type);
  // Text or data; nil for a type the item lacks.
  bool setPropertyList(const foundation::AnyValue& value, const NSPasteboardType& type);
  // The text, or the data read as UTF-8 (invalid sequences become U+FFFD).
  std::optional<std::string> stringForType(const NSPasteboardType& type) const;
  // The data, or the text's UTF-8 bytes.
  std::optional<foundation::Data> dataForType(const NSPasteboardType& type) const;
  foundation::AnyValue propertyListForType(const NSPasteboardType& type) const;
  NSPasteboardType availableTypeFromArray(const std::vector<NSPasteboardType>& types) const;

  std::vector<NSPasteboardType> writableTypesForPasteboard(const NSPasteboard&) const override { return types(); }
  foundation::AnyValue pasteboardPropertyListForType(const NSPasteboardType& type) const override {
    return propertyListForType(type);
  }

 private:
  std::vector<std::pair<NSPasteboardType, foundation::AnyValue>> values_;
};

class NSPasteboard : public NSObject {
  APPKIT_CLASS(NSPasteboard, NSObject)

  explicit NSPasteboard(NSPasteboardName name);
  ~NSPasteboard() override;

  static std::shared_ptr<NSPasteboard> generalPasteboard();
  // The one pasteboard of the name in this process.
  static std::shared_ptr<NSPasteboard> pasteboardWithName(const NSPasteboardName& name);

  const NSPasteboardName& name() const { return name_; }
  // Moves on every change of owner: our clearContents and another
  // application's new clipboard (once its text and URIs have been read).
  std::int64_t changeCount() const { return changeCount_; }

  // Empties the pasteboard and takes it over; answers the new change count.
  std::int64_t clearContents();
  // Adds one item per object, with the values of its writable types.
  bool writeObjects(const std::vector<std::shared_ptr<NSPasteboardWriting>>& objects);
  // Sets the value of the type on the first item (made when there is none).
  bool setString(const std::string& string, const NSPasteboardType& type);
  bool setData(const foundation::Data& data, const NSPasteboardType& type);

  const std::vector<std::shared_ptr<NSPasteboardItem>>& pasteboardItems() const { return items_; }
  // Every type of the items, first appearance first.
  std::vector<NSPasteboardType> types() const;
  // The first of the types that an item holds; empty for none.
  NSPasteboardType availableTypeFromArray(const std::vector<NSPasteboardType>& types) const;
  // The value of the first item holding the type; none for none.
  std::optional<std::string> stringForType(const NSPasteboardType& type) const;
  std::optional<foundation::Data> dataForType(const NSPasteboardType& type) const;

  // True when some item holds a value of one of the types. Types are
  // matched by name: a type conforms to itself only (no type hierarchy is
  // kept here).
  bool canReadItemWithDataConformingToTypes(const std::vector<NSPasteboardType>& types) const;
  // True when some item holds a type one of the classes reads.
  bool canReadObjectForClasses(const std::vector<const NSPasteboardReading*>& classes) const;
  // Per item, an object of the first class that reads one of the item's
  // types (the class's readable types in order) and makes one.
  std::vector<std::shared_ptr<NSObject>> readObjectsForClasses(const std::vector<const NSPasteboardReading*>& classes) const;

  // readObjectsForClasses: with the URL class: per item its file URL, else
  // its URL, kept when it passes the options; items without one are left out.
  std::vector<foundation::URL> readURLsWithOptions(const NSPasteboardURLReadingOptions& options) const;

  // Kit helpers (Basalt): whether an object of the class can be read, and
  // the first object read for the class alone when it is of that class.
  template <class T>
  bool canReadObjectOfClass() const {
    return canReadObjectForClasses({&readingOf<T>()});
  }
  template <class T>
  std::shared_ptr<T> readFirstObjectOfClass() const {
    auto objects = readObjectsForClasses({&readingOf<T>()});
    return objects.empty() ? nullptr : std::dynamic_pointer_cast<T>(objects.front());
  }

  // --- Defined by the cross-platform shim (Duokit/AppKit/UXTableView-AppKit.cpp)
  // canReadItemWithDataConformingToTypes: for the names of one type or of a list.
  bool canReadItem(const NSPasteboardType& type) const;
  bool canReadItem(const std::vector<NSPasteboardType>& types) const;

  // The private connection to the display (Peers/PasteboardPeer.h).
  struct Peer;
  Peer* peer() const { return peer_.get(); }

 private:
  friend struct Peer;
  void didChange();
  bool setOnFirstItem(const foundation::AnyValue& value, const NSPasteboardType& type);

  NSPasteboardName name_;
  std::int64_t changeCount_ = 0;
  std::vector<std::shared_ptr<NSPasteboardItem>> items_;
  std::unique_ptr<Peer> peer_;
};

}  // namespace appkit
