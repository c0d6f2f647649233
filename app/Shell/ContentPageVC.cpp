#include "app/Shell/ContentPageVC.h"

#include <algorithm>
#include <cassert>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Views/OvTopLeftView.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSScrollView.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/DataSourceStatus.h"
#include "app/Pages/RepoInfoContentVC.h"
#include "app/Pages/SnapshotInfoContentVC.h"
#include "app/Shell/TextContentVC.h"

namespace wendaro {

using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraint;
using appkit::NSView;

APPKIT_DEFINE_CLASS(ContentPageVC, basalt::OvViewControllerBase)

namespace {

std::shared_ptr<NSLayoutConstraint> pin(const std::shared_ptr<NSView>& item, NSLayoutAttribute attribute,
                                        const std::shared_ptr<NSView>& second, NSLayoutAttribute secondAttribute,
                                        appkit::CGFloat constant) {
  return NSLayoutConstraint::make(
      {.item = item, .attribute = attribute, .secondItem = second, .secondAttribute = secondAttribute, .constant = constant});
}

// What a block fed by a search says when the search found nothing.
std::string emptyTextOf(const CatalogContent::DataSource& source) {
  return source.kind() == CatalogContent::DataSource::Case::search ? noResultsText(source.needle()) : std::string();
}

}  // namespace

std::shared_ptr<RepositoryInfoDataSource> dataSourceOfNode(const CatalogContent::DataSource& source) {
  const auto& service = RepositoryInfoService::shared();
  if (source.kind() == CatalogContent::DataSource::Case::search) return service->dataSourceForQuery(source.needle());
  return service->dataSourceForURLs(source.urls());
}

std::shared_ptr<appkit::NSView> ContentPageVC::makeView() {
  auto document = appkit::make<basalt::OvTopLeftView>();
  document->setTranslatesAutoresizingMaskIntoConstraints(false);
  document->setIdentifier("content-flipper");
  auto scrollView = viewFactory()->makeScrollView(document);
  scrollView->setHasHorizontalScroller(false);
  // The blocks give the document its height; without a section it has none.
  auto empty = NSLayoutConstraint::make({.item = document, .attribute = NSLayoutAttribute::height, .constant = 0});
  empty->setPriority(1);
  NSLayoutConstraint::activateConstraints({
      pin(document, NSLayoutAttribute::width, scrollView, NSLayoutAttribute::width, 0),
      pin(document, NSLayoutAttribute::left, scrollView, NSLayoutAttribute::left, 0),
      pin(document, NSLayoutAttribute::top, scrollView, NSLayoutAttribute::top, 0),
      empty,
  });
  return scrollView;
}

std::shared_ptr<appkit::NSScrollView> ContentPageVC::scrollView() {
  auto view = this->view();
  auto scrollView = std::dynamic_pointer_cast<appkit::NSScrollView>(view);
  if (!scrollView) scrollView = view->subviewOfClass<appkit::NSScrollView>();
  return scrollView;
}

std::shared_ptr<appkit::NSView> ContentPageVC::documentView() {
  auto scrollView = this->scrollView();
  auto document = scrollView ? scrollView->documentView() : nullptr;
  // The page's own makeView always makes one.
  assert(document);
  return document;
}

void ContentPageVC::clearContent() {
  NSLayoutConstraint::deactivateConstraints(constraints_);
  constraints_.clear();
  separators_.clear();
  auto document = documentView();
  auto subviews = document->subviews();
  for (const auto& subview : subviews) subview->removeFromSuperview();
  auto children = childViewControllers();
  for (const auto& child : children) child->uxRemoveFromParent();
}

void ContentPageVC::replaceSection(const std::shared_ptr<const CatalogSection>& section) {
  replacing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{replacing_};
  setObject(section);
}

void ContentPageVC::handleObjectChange(const std::shared_ptr<const CatalogSection>& section,
                                       const std::optional<std::shared_ptr<const CatalogSection>>& previous) {
  if (!replacing_ || !previous || !*previous || !section) {
    objectDidChange(section);
    return;
  }
  const CatalogSection& old = **previous;
  auto clip = scrollView()->contentView();
  const appkit::NSPoint origin = clip->bounds().origin;
  titleLabel_->setTitle(section->title());

  const auto oldBlocks = childViewControllers();
  const auto& nodes = section->content();
  std::vector<std::shared_ptr<appkit::NSViewController>> blocks;
  blocks.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::shared_ptr<appkit::NSViewController> block;
    if (i < oldBlocks.size() && i < old.content().size()) block = reuseBlock(oldBlocks[i], old.content()[i], nodes[i]);
    blocks.push_back(block ? block : makeContentBlock(nodes[i]));
  }
  for (const auto& block : oldBlocks) {
    if (std::find(blocks.begin(), blocks.end(), block) != blocks.end()) continue;
    block->view()->removeFromSuperview();
    block->uxRemoveFromParent();
  }
  auto document = documentView();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& block = blocks[i];
    if (block->parentViewController().get() == this) continue;
    insertChildViewController(block, i);
    auto view = block->view();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    document->addSubview(view);
  }
  placeBlocks();
  // Where the page was scrolled to, as far as the new content reaches.
  view()->layoutSubtreeIfNeeded();
  const appkit::CGFloat lowest = std::max<appkit::CGFloat>(0, document->frame().size.height - clip->bounds().size.height);
  const appkit::NSPoint kept{origin.x, std::min(origin.y, lowest)};
  if (clip->bounds().origin != kept) {
    clip->scrollToPoint(kept);
    scrollView()->reflectScrolledClipView(*clip);
  }
}

std::shared_ptr<appkit::NSViewController> ContentPageVC::reuseBlock(const std::shared_ptr<appkit::NSViewController>& block,
                                                                    const CatalogContent& old, const CatalogContent& node) {
  if (old == node) return block;
  if (old.kind() != node.kind()) return nullptr;
  switch (node.kind()) {
    case CatalogContent::Case::smallList: {
      auto list = std::dynamic_pointer_cast<RepoInfoContentVC>(block);
      if (!list) return nullptr;
      list->setRows(node.rows());
      list->setTitle(node.title());
      list->setEmptyText(emptyTextOf(node.dataSource()));
      if (!(old.dataSource() == node.dataSource())) list->setObject(dataSourceOfNode(node.dataSource()));
      return list;
    }
    case CatalogContent::Case::snapshotList: {
      auto shots = std::dynamic_pointer_cast<SnapshotInfoContentVC>(block);
      if (!shots) return nullptr;
      shots->setTitle(node.title());
      shots->setEmptyText(emptyTextOf(node.dataSource()));
      if (!(old.dataSource() == node.dataSource())) shots->setObject(dataSourceOfNode(node.dataSource()));
      return shots;
    }
    case CatalogContent::Case::text: {
      auto text = std::dynamic_pointer_cast<TextContentVC>(block);
      if (!text) return nullptr;
      text->setTitle(node.title());
      text->setObject(node.text());
      return text;
    }
  }
  return nullptr;
}

void ContentPageVC::objectDidChange(const std::shared_ptr<const CatalogSection>& section) {
  clearContent();
  titleLabel_->setTitle(section->title());
  layoutBlocks(*section);
}

void ContentPageVC::objectDidClear() {
  clearContent();
  titleLabel_->titleLabel()->setStringValue("");
}

void ContentPageVC::layoutBlocks(const CatalogSection& section) {
  auto document = documentView();
  for (const auto& node : section.content()) {
    auto block = makeContentBlock(node);
    uxAddChild(block);
    auto view = block->view();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    document->addSubview(view);
  }
  placeBlocks();
}

void ContentPageVC::placeBlocks() {
  const auto& content = tove::ToveStyle::Catalog::shared().content;
  const auto& inset = content.inset;
  const auto& separatorInset = content.separatorInset;
  auto document = documentView();
  NSLayoutConstraint::deactivateConstraints(constraints_);
  constraints_.clear();
  for (const auto& separator : separators_) separator->removeFromSuperview();
  separators_.clear();
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints;

  titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (titleLabel_->superview() != document) document->addSubview(titleLabel_);
  constraints.push_back(pin(titleLabel_, NSLayoutAttribute::top, document, NSLayoutAttribute::top, inset.top));
  constraints.push_back(pin(titleLabel_, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left));
  constraints.push_back(pin(titleLabel_, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right));

  std::shared_ptr<NSView> previous = titleLabel_;
  bool afterText = false;
  bool first = true;
  for (const auto& block : childViewControllers()) {
    auto view = block->view();
    if (first) {
      constraints.push_back(pin(view, NSLayoutAttribute::top, previous, NSLayoutAttribute::bottom, 0));
    } else {
      auto separator = viewFactory()->makeHorizontalSeparator();
      document->addSubview(separator);
      separators_.push_back(separator);
      constraints.push_back(pin(separator, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left));
      constraints.push_back(pin(separator, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right));
      constraints.push_back(
          pin(separator, NSLayoutAttribute::top, previous, NSLayoutAttribute::bottom, afterText ? 0 : separatorInset.top));
      constraints.push_back(pin(view, NSLayoutAttribute::top, separator, NSLayoutAttribute::bottom, separatorInset.bottom));
    }
    constraints.push_back(pin(view, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left));
    constraints.push_back(pin(view, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right));
    previous = view;
    afterText = block->isKindOfClass(TextContentVC::staticClass());
    first = false;
  }
  constraints.push_back(pin(previous, NSLayoutAttribute::bottom, document, NSLayoutAttribute::bottom, -16));
  NSLayoutConstraint::activateConstraints(constraints);
  constraints_ = std::move(constraints);
}

std::shared_ptr<appkit::NSViewController> ContentPageVC::makeContentBlock(const CatalogContent& node) {
  switch (node.kind()) {
    case CatalogContent::Case::smallList: {
      auto block = appkit::make<RepoInfoContentVC>();
      block->setRows(node.rows());
      block->setTitle(node.title());
      block->setEmptyText(emptyTextOf(node.dataSource()));
      block->setObject(dataSourceOfNode(node.dataSource()));
      return block;
    }
    case CatalogContent::Case::snapshotList: {
      auto block = appkit::make<SnapshotInfoContentVC>();
      block->setTitle(node.title());
      block->setEmptyText(emptyTextOf(node.dataSource()));
      block->setObject(dataSourceOfNode(node.dataSource()));
      return block;
    }
    case CatalogContent::Case::text:
      break;
  }
  auto block = appkit::make<TextContentVC>();
  block->setTitle(node.title());
  block->setObject(node.text());
  return block;
}

}  // namespace wendaro
