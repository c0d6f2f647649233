#include "app/Shell/ContentPageVC.h"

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

std::shared_ptr<RepositoryInfoDataSource> dataSourceOf(const CatalogContent::DataSource& source) {
  const auto& service = RepositoryInfoService::shared();
  if (source.kind() == CatalogContent::DataSource::Case::search) return service->dataSourceForQuery(source.needle());
  return service->dataSourceForURLs(source.urls());
}

// What a block fed by a search says when the search found nothing.
std::string emptyTextOf(const CatalogContent::DataSource& source) {
  return source.kind() == CatalogContent::DataSource::Case::search ? noResultsText(source.needle()) : std::string();
}

}  // namespace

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

std::shared_ptr<appkit::NSView> ContentPageVC::documentView() {
  auto view = this->view();
  auto scrollView = std::dynamic_pointer_cast<appkit::NSScrollView>(view);
  if (!scrollView) scrollView = view->subviewOfClass<appkit::NSScrollView>();
  auto document = scrollView ? scrollView->documentView() : nullptr;
  // The page's own makeView always makes one.
  assert(document);
  return document;
}

void ContentPageVC::clearContent() {
  auto document = documentView();
  auto subviews = document->subviews();
  for (const auto& subview : subviews) subview->removeFromSuperview();
  auto children = childViewControllers();
  for (const auto& child : children) child->uxRemoveFromParent();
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
  const auto& content = tove::ToveStyle::Catalog::shared().content;
  const auto& inset = content.inset;
  const auto& separatorInset = content.separatorInset;
  auto document = documentView();
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints;

  titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  document->addSubview(titleLabel_);
  constraints.push_back(pin(titleLabel_, NSLayoutAttribute::top, document, NSLayoutAttribute::top, inset.top));
  constraints.push_back(pin(titleLabel_, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left));
  constraints.push_back(pin(titleLabel_, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right));

  std::shared_ptr<NSView> previous = titleLabel_;
  bool first = true;
  for (const auto& node : section.content()) {
    const auto& children = childViewControllers();
    bool afterText = !children.empty() && children.back()->isKindOfClass(TextContentVC::staticClass());
    auto block = makeContentBlock(node);
    uxAddChild(block);
    auto view = block->view();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    document->addSubview(view);
    if (first) {
      constraints.push_back(pin(view, NSLayoutAttribute::top, previous, NSLayoutAttribute::bottom, 0));
    } else {
      auto separator = viewFactory()->makeHorizontalSeparator();
      document->addSubview(separator);
      constraints.push_back(pin(separator, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left));
      constraints.push_back(pin(separator, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right));
      constraints.push_back(
          pin(separator, NSLayoutAttribute::top, previous, NSLayoutAttribute::bottom, afterText ? 0 : separatorInset.top));
      constraints.push_back(pin(view, NSLayoutAttribute::top, separator, NSLayoutAttribute::bottom, separatorInset.bottom));
    }
    constraints.push_back(pin(view, NSLayoutAttribute::leading, document, NSLayoutAttribute::leading, inset.left));
    constraints.push_back(pin(view, NSLayoutAttribute::trailing, document, NSLayoutAttribute::trailing, -inset.right));
    previous = view;
    first = false;
  }
  constraints.push_back(pin(previous, NSLayoutAttribute::bottom, document, NSLayoutAttribute::bottom, -16));
  NSLayoutConstraint::activateConstraints(constraints);
}

std::shared_ptr<appkit::NSViewController> ContentPageVC::makeContentBlock(const CatalogContent& node) {
  switch (node.kind()) {
    case CatalogContent::Case::smallList: {
      auto block = appkit::make<RepoInfoContentVC>();
      block->setRows(node.rows());
      block->setTitle(node.title());
      block->setEmptyText(emptyTextOf(node.dataSource()));
      block->setObject(dataSourceOf(node.dataSource()));
      return block;
    }
    case CatalogContent::Case::snapshotList: {
      auto block = appkit::make<SnapshotInfoContentVC>();
      block->setTitle(node.title());
      block->setEmptyText(emptyTextOf(node.dataSource()));
      block->setObject(dataSourceOf(node.dataSource()));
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
