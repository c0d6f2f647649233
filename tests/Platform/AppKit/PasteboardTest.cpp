// Pasteboards without a display: what is written reads back at once, types
// map to MIME types and back, objects are read by the classes that take
// their types, and undo groups nest.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/AppKit/NSUndoManager.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSWindow.h"
#include "tests/support/TestSupport.h"

using namespace appkit;

namespace {

// Each test fills a pasteboard and checks it straight after the call, with no main loop run in
// between. Values go in as strings or bytes under a type, and come out as raw values, as objects
// built by IndexSetReading, or as URLs narrowed by options. The named pasteboard is one shared
// object per name, so its test clears it before counting items. The last test leaves pasteboards
// and follows one undo manager's grouping level through a view in a window.
TEST(PasteboardTypes, TravelAsMimeTypes) {
  // Custom types keep their whole name behind "application/x-", while the standard ones have MIME
  // names of their own. Each row is checked in both directions, so a type added here must map back
  // to itself.
  const std::pair<NSPasteboardType, std::string> table[] = {
      {NSPasteboardTypeString, "text/plain;charset=utf-8"},
      {NSPasteboardTypeURL, "text/uri-list"},
      {NSPasteboardTypePNG, "image/png"},
      {"org.orvane.text.divider", "application/x-org.orvane.text.divider"},
      {"org.orvane.orv.indexset", "application/x-org.orvane.orv.indexset"},
  };
  for (const auto& [type, mime] : table) {
    EXPECT_EQ(mimeTypeForPasteboardType(type), mime);
    EXPECT_EQ(pasteboardTypeForMimeType(mime), type);
  }
  EXPECT_EQ(pasteboardTypeForMimeType("text/html"), std::nullopt);
  // The bare prefix leaves no type name behind it, and that counts as no type rather than as an
  // empty one.
  EXPECT_EQ(pasteboardTypeForMimeType("application/x-"), std::nullopt);
}

// Reads the index-set type, refusing values that are not data.
class IndexSetReading : public NSObject {
 public:
  std::string bytes;
  // Only items carrying this type are candidates, which is why three items below yield two
  // objects.
  static std::vector<NSPasteboardType> readableTypesForPasteboard(const NSPasteboard&) { return {"org.orvane.orv.indexset"}; }
  static std::shared_ptr<IndexSetReading> initWithPasteboardPropertyList(const foundation::AnyValue& value,
                                                                         const NSPasteboardType&) {
    // Returning null refuses the value, and the read then leaves it out of its result. The last
    // check of the next test gets here by writing a string under this type.
    if (!value.asData()) return nullptr;
    auto object = make<IndexSetReading>();
    object->bytes = std::string(value.asData()->textView());
    return object;
  }
};

TEST(Pasteboard, WritesReadBackAtOnceInItemsAndTypes) {
  auto pasteboard = NSPasteboard::pasteboardWithName("test.pasteboard.items");
  EXPECT_EQ(NSPasteboard::pasteboardWithName("test.pasteboard.items"), pasteboard);
  // The count is compared with its earlier value, not with a fixed number, because the named
  // pasteboard may have been used before.
  auto before = pasteboard->changeCount();
  EXPECT_EQ(pasteboard->clearContents(), before + 1);
  EXPECT_FALSE(pasteboard->stringForType(NSPasteboardTypeString));

  // Writing straight to the pasteboard makes its first item; the count of three further down
  // relies on it.
  EXPECT_TRUE(pasteboard->setString("héllo", NSPasteboardTypeString));
  EXPECT_EQ(pasteboard->stringForType(NSPasteboardTypeString), "héllo");
  EXPECT_EQ(pasteboard->dataForType(NSPasteboardTypeString), foundation::Data::fromText("héllo"));

  auto second = make<NSPasteboardItem>();
  second->setString("https://example.org/a", NSPasteboardTypeURL);
  second->setData(foundation::Data::fromText("1,2,3"), "org.orvane.orv.indexset");
  auto third = make<NSPasteboardItem>();
  // The bytes FF and FE never occur in UTF-8, so this item tells raw data apart from text.
  third->setData(foundation::Data::fromText("\xff\xfe"), "org.orvane.orv.indexset");
  // writeObjects adds to what is there: one item from setString plus these two makes three.
  EXPECT_TRUE(pasteboard->writeObjects({second, third}));
  EXPECT_EQ(pasteboard->pasteboardItems().size(), 3u);
  // The types of all items are merged in order of first appearance. Two items carry the index set,
  // yet it is listed once.
  EXPECT_EQ(pasteboard->types(),
            (std::vector<NSPasteboardType>{NSPasteboardTypeString, NSPasteboardTypeURL, "org.orvane.orv.indexset"}));
  // The answer is the first wanted type that is present: PNG is not there, so URL is chosen. With
  // no match the result is an empty string, not an empty optional.
  EXPECT_EQ(pasteboard->availableTypeFromArray({NSPasteboardTypePNG, NSPasteboardTypeURL}), NSPasteboardTypeURL);
  EXPECT_EQ(pasteboard->availableTypeFromArray({NSPasteboardTypePNG}), "");
  // Data that is no UTF-8 reads as text with replacement characters.
  EXPECT_EQ(pasteboard->pasteboardItems()[2]->stringForType("org.orvane.orv.indexset"), "\uFFFD\uFFFD");

  EXPECT_TRUE(pasteboard->canReadObjectOfClass<IndexSetReading>());
  auto objects = pasteboard->readObjectsForClasses({&readingOf<IndexSetReading>()});
  ASSERT_EQ(objects.size(), 2u);
  // The static cast holds because IndexSetReading was the only class asked for.
  EXPECT_EQ(std::static_pointer_cast<IndexSetReading>(objects[0])->bytes, "1,2,3");
  EXPECT_EQ(pasteboard->readFirstObjectOfClass<IndexSetReading>()->bytes, "1,2,3");

  pasteboard->clearContents();
  EXPECT_FALSE(pasteboard->canReadObjectOfClass<IndexSetReading>());
  EXPECT_FALSE(pasteboard->readFirstObjectOfClass<IndexSetReading>());
  // A value that the class refuses gives no object.
  pasteboard->setString("text, not data", "org.orvane.orv.indexset");
  EXPECT_TRUE(pasteboard->readObjectsForClasses({&readingOf<IndexSetReading>()}).empty());
}

// Eight items go through three reads with ever looser options, giving 3, 5 and 7 URLs.
TEST(Pasteboard, ReadsFolderURLsByWhatIsOnDisk) {
  namespace fs = std::filesystem;
  const fs::path root = wendaro::testing::testHome() / "pasteboard-folders";
  fs::create_directories(root / "first");
  fs::create_directories(root / "second folder");
  { std::ofstream(root / "plain.txt") << "text"; }
  fs::create_directory_symlink(root / "first", root / "link");
  // Both the items and the expected lists are built with this helper, so the comparison doesn't
  // depend on how a path is escaped, as with the space in "second folder".
  auto fileURL = [&](const std::string& name) { return foundation::URL::fileURLWithPath((root / name).string()).absoluteString(); };
  auto pasteboard = std::make_shared<NSPasteboard>(NSPasteboardNameDrag);
  std::vector<std::shared_ptr<NSPasteboardWriting>> items;
  // The order matters, since the expected lists follow it. The folder URL with the host
  // "elsewhere" names a path that does exist here, so only its host can rule it out.
  for (const auto& [text, type] : std::vector<std::pair<std::string, NSPasteboardType>>{
           {fileURL("first"), NSPasteboardTypeFileURL},
           {fileURL("plain.txt"), NSPasteboardTypeFileURL},
           {"https://example.org/first", NSPasteboardTypeURL},
           {"file://elsewhere" + (root / "first").string(), NSPasteboardTypeFileURL},
           {fileURL("gone"), NSPasteboardTypeFileURL},
           {fileURL("link"), NSPasteboardTypeFileURL},
           {"no url", NSPasteboardTypeString},
           {fileURL("second folder"), NSPasteboardTypeFileURL}}) {
    auto item = make<NSPasteboardItem>();
    item->setString(text, type);
    items.push_back(item);
  }
  pasteboard->writeObjects(items);
  auto texts = [](const std::vector<foundation::URL>& urls) {
    std::vector<std::string> result;
    for (const auto& url : urls) result.push_back(url.absoluteString());
    return result;
  };
  // Folders only: local directories (through links too), in item order.
  EXPECT_EQ(texts(pasteboard->readURLsWithOptions({true, {UTTypeFolder}})),
            (std::vector<std::string>{fileURL("first"), fileURL("link"), fileURL("second folder")}));
  // Local files only: whatever exists or not, but no other host or scheme.
  EXPECT_EQ(texts(pasteboard->readURLsWithOptions({true, {}})),
            (std::vector<std::string>{fileURL("first"), fileURL("plain.txt"), fileURL("gone"), fileURL("link"),
                                      fileURL("second folder")}));
  // Without options every URL counts, remote or missing; of the eight items only the plain string
  // "no url" drops out.
  EXPECT_EQ(pasteboard->readURLsWithOptions({}).size(), 7u);
}

TEST(UndoGrouping, GroupsNestOnTheWindowsManager) {
  auto window = make<NSWindow>(NSMakeRect(0, 0, 100, 100), NSWindowStyleMaskTitled, NSBackingStoreType::buffered, false);
  window->setContentView(make<NSView>(NSMakeRect(0, 0, 100, 100)));
  auto view = make<NSView>(NSMakeRect(0, 0, 10, 10));
  window->contentView()->addSubview(view);
  // The view has no manager set on it here and gets the window's, as the comparison below shows.
  auto manager = view->undoManager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager, window->undoManager());

  // The innermost body's result is handed back through both calls, so the level read inside two
  // open groups arrives here as 2.
  int level = view->withUndoGrouping([&] {
    return view->withUndoGrouping([&] { return manager->groupingLevel(); });
  });
  EXPECT_EQ(level, 2);
  EXPECT_EQ(manager->groupingLevel(), 0);
  // A throwing body still closes its group.
  EXPECT_THROW(view->withUndoGrouping([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(manager->groupingLevel(), 0);
  // An end without a matching begin is ignored; the level stays at 0 and does not go negative.
  manager->endUndoGrouping();
  EXPECT_EQ(manager->groupingLevel(), 0);

  // Without an undo manager the body runs once all the same.
  auto loose = make<NSView>(NSMakeRect(0, 0, 10, 10));
  EXPECT_FALSE(loose->undoManager());
  int runs = 0;
  // The returned 1 shows two things at once: the body ran a single time, and its result is passed
  // on without a manager too.
  EXPECT_EQ(loose->withUndoGrouping([&] { return ++runs; }), 1);
}

}  // namespace
