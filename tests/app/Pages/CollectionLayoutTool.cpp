// collection-layout-tool: lays out a repository collection headless and
// prints every item's frame and the content size.
//
//   collection-layout-tool < scene.json
//
// Reads one JSON scene on standard input (every key optional but
// "visibleBounds" and "itemCount"):
//
//   {
//     "scrollDirection": "vertical",    or "horizontal" (a strip)
//     "sectionInset": [0, 0, 0, 0],     top, left, bottom, right
//     "minimumInteritemSpacing": 10,
//     "minimumLineSpacing": 10,
//     "itemSize": [220, 80],            the flow layout's item size
//     "widthSizing": {"minSize": [220, 80]},
//                                       items sized by the width rule of the
//                                       repository collections; without it
//                                       every item has "itemSize"
//     "imageSizing": {"minSize": [368, 230], "scale": 1.6},
//                                       items sized by the picture strip's
//                                       rule: as many of at least minSize's
//                                       width as fit, width to height
//                                       `scale`, no higher than the visible
//                                       height less the insets
//     "lineCount": 2,                   a strip of that many rows: the
//                                       collection is as high as the rows
//                                       need (else as the visible bounds)
//     "visibleBounds": [700, 300],      width and height of the scroll view
//     "itemCount": 10
//   }
//
// Prints, one a line:
//   height H                   only with "lineCount": the strip's height
//   item N: X Y W H            every item's frame (the document is flipped:
//                              y grows downwards from the first line)
//   content W H                the layout's content size
// Numbers are printed as the shortest text that reads back the same. A
// malformed scene prints one line "collection-layout-tool: <reason>" on
// standard error and exits with status 1; arguments, or standard input that
// cannot be read or holds more than 64 MiB, with status 2.

#include <charconv>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/Collections/NSCollectionViewLayout.h"
#include "app/Pages/RepoCollectionSizing.h"
#include "tests/support/ToolInput.h"

using namespace appkit;
using nlohmann::json;

namespace {

struct ToolScene {
  NSCollectionViewScrollDirection direction = NSCollectionViewScrollDirection::vertical;
  NSEdgeInsets inset;
  CGFloat interitem = 10;
  CGFloat lineSpacing = 10;
  NSSize itemSize{50, 50};
  std::optional<NSSize> minSize;
  std::optional<NSSize> imageMinSize;
  CGFloat imageScale = 1.6;
  std::optional<long> lineCount;
  NSSize visible;
  NSInteger itemCount = 0;
};

CGFloat number(const json& value, const std::string& what) {
  if (!value.is_number()) throw std::runtime_error(what + " must be a number");
  return value.get<CGFloat>();
}

NSSize sizeOf(const json& value, const std::string& what) {
  if (!value.is_array() || value.size() != 2) throw std::runtime_error(what + " must be [width, height]");
  NSSize size{number(value[0], what), number(value[1], what)};
  if (size.width < 0 || size.height < 0) throw std::runtime_error(what + " must not be negative");
  return size;
}

ToolScene readScene(const std::string& text) {
  json doc = json::parse(text);
  if (!doc.is_object()) throw std::runtime_error("the scene must be a JSON object");
  ToolScene scene;
  if (doc.contains("scrollDirection")) {
    const auto& direction = doc["scrollDirection"];
    if (direction == "horizontal") scene.direction = NSCollectionViewScrollDirection::horizontal;
    else if (direction != "vertical") throw std::runtime_error("scrollDirection must be \"vertical\" or \"horizontal\"");
  }
  if (doc.contains("sectionInset")) {
    const auto& inset = doc["sectionInset"];
    if (!inset.is_array() || inset.size() != 4) throw std::runtime_error("sectionInset must be [top, left, bottom, right]");
    scene.inset = {number(inset[0], "sectionInset"), number(inset[1], "sectionInset"), number(inset[2], "sectionInset"),
                   number(inset[3], "sectionInset")};
  }
  if (doc.contains("minimumInteritemSpacing")) scene.interitem = number(doc["minimumInteritemSpacing"], "minimumInteritemSpacing");
  if (doc.contains("minimumLineSpacing")) scene.lineSpacing = number(doc["minimumLineSpacing"], "minimumLineSpacing");
  if (doc.contains("itemSize")) scene.itemSize = sizeOf(doc["itemSize"], "itemSize");
  if (doc.contains("widthSizing")) {
    const auto& sizing = doc["widthSizing"];
    if (!sizing.is_object() || !sizing.contains("minSize")) throw std::runtime_error("widthSizing must hold \"minSize\"");
    scene.minSize = sizeOf(sizing["minSize"], "widthSizing.minSize");
  }
  if (doc.contains("imageSizing")) {
    const auto& sizing = doc["imageSizing"];
    if (!sizing.is_object() || !sizing.contains("minSize")) throw std::runtime_error("imageSizing must hold \"minSize\"");
    scene.imageMinSize = sizeOf(sizing["minSize"], "imageSizing.minSize");
    if (sizing.contains("scale")) scene.imageScale = number(sizing["scale"], "imageSizing.scale");
  }
  if (doc.contains("lineCount")) {
    if (!doc["lineCount"].is_number_integer()) throw std::runtime_error("lineCount must be an integer");
    scene.lineCount = doc["lineCount"].get<long>();
  }
  if (!doc.contains("visibleBounds")) throw std::runtime_error("visibleBounds is missing");
  scene.visible = sizeOf(doc["visibleBounds"], "visibleBounds");
  if (!doc.contains("itemCount") || !doc["itemCount"].is_number_integer() || doc["itemCount"].get<long long>() < 0 ||
      doc["itemCount"].get<long long>() > 1000000) {
    throw std::runtime_error("itemCount must be an integer from 0 to 1000000");
  }
  scene.itemCount = doc["itemCount"].get<NSInteger>();
  return scene;
}

class ToolSource : public NSCollectionViewDataSource {
 public:
  explicit ToolSource(NSInteger count) : count_(count) {}
  NSInteger collectionView_numberOfItemsInSection(NSCollectionView&, NSInteger) override { return count_; }
  std::shared_ptr<NSCollectionViewItem> collectionView_itemForRepresentedObjectAtIndexPath(NSCollectionView& view,
                                                                                         const NSIndexPath& path) override {
    return view.makeItemWithIdentifier("item", path);
  }

 private:
  NSInteger count_;
};

// The width rule of the repository collections, or the picture strip's
// rule, over the scroll view's size of the scene.
class ToolSizing : public NSCollectionViewDelegate, public NSCollectionViewDelegateFlowLayout {
 public:
  ToolSizing(const ToolScene& scene) : scene_(scene) {}
  std::optional<NSSize> collectionView_layout_sizeForItemAtIndexPath(NSCollectionView&, NSCollectionViewLayout& layout,
                                                                     const NSIndexPath&) override {
    auto& flow = dynamic_cast<NSCollectionViewFlowLayout&>(layout);
    if (scene_.imageMinSize) {
      return wendaro::imageSizedItemSize({.visibleSize = scene_.visible,
                                          .sectionInset = flow.sectionInset(),
                                          .minimumInteritemSpacing = flow.minimumInteritemSpacing(),
                                          .minSize = *scene_.imageMinSize,
                                          .scale = scene_.imageScale,
                                          .layoutItemSize = flow.itemSize()});
    }
    if (!scene_.minSize) return std::nullopt;
    return wendaro::widthSizedItemSize({.visibleWidth = scene_.visible.width,
                                        .sectionInset = flow.sectionInset(),
                                        .minimumInteritemSpacing = flow.minimumInteritemSpacing(),
                                        .minSize = *scene_.minSize,
                                        .layoutItemSize = flow.itemSize()});
  }

 private:
  const ToolScene& scene_;
};

// The shortest text that reads back the same value.
std::string text(CGFloat value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

int main(int argc, char**) {
  constexpr const char* tool = "collection-layout-tool";
  if (argc != 1) return wendaro::tools::failWith(wendaro::tools::badInput, tool, "usage: collection-layout-tool < scene.json");
  auto input = wendaro::tools::readStandardInput(tool);
  if (!input) return wendaro::tools::badInput;
  ToolScene scene;
  try {
    scene = readScene(*input);
  } catch (const std::exception& error) {
    return wendaro::tools::failWith(wendaro::tools::refusedInput, tool, error.what());
  }
  auto layout = make<NSCollectionViewFlowLayout>();
  layout->setScrollDirection(scene.direction);
  layout->setSectionInset(scene.inset);
  layout->setMinimumInteritemSpacing(scene.interitem);
  layout->setMinimumLineSpacing(scene.lineSpacing);
  layout->setItemSize(scene.itemSize);

  NSSize bounds = scene.visible;
  if (scene.lineCount) {
    bounds.height = wendaro::repoStripHeight(scene.itemSize.height, *scene.lineCount, scene.interitem);
    std::cout << "height " << text(bounds.height) << "\n";
  }
  auto view = make<NSCollectionView>(NSRect{{0, 0}, bounds});
  auto source = std::make_shared<ToolSource>(scene.itemCount);
  auto sizing = std::make_shared<ToolSizing>(scene);
  view->registerClassForItemWithIdentifier(&NSCollectionViewItem::staticClass(), "item");
  view->setDataSource(source);
  view->setDelegate(sizing);
  view->setCollectionViewLayout(layout);
  layout->prepareLayout();
  for (NSInteger item = 0; item < scene.itemCount; ++item) {
    auto frame = layout->frameOfItemAtIndexPath({0, item});
    if (!frame) continue;
    std::cout << "item " << item << ": " << text(frame->origin.x) << " " << text(frame->origin.y) << " "
              << text(frame->size.width) << " " << text(frame->size.height) << "\n";
  }
  NSSize content = layout->collectionViewContentSize();
  std::cout << "content " << text(content.width) << " " << text(content.height) << "\n";
  return 0;
}
