/*
 * Builds a titled list block and keeps its header, strip, status and See-all button in step with
 * one data source. A new source swaps the record listener and runs update(), which hands the
 * records to the strip and the button. Later record changes run update() again, while a change of
 * state refreshes just the status. A title takes its own path through updateHeader(). The label,
 * button and header are made on first use, so a title can be set before makeView() puts the views
 * together.
 */
#include "app/Pages/RepoInfoContentVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/DataSourceStatus.h"
#include "app/Pages/SectionTitleView.h"
#include "app/Pages/SmallIconRepoInfoVC.h"

namespace wendaro {

using appkit::NSLayoutAttribute;

APPKIT_DEFINE_CLASS(RepoInfoContentVC, basalt::OvViewControllerBase)

void RepoInfoContentVC::setRows(appkit::NSInteger rows) {
  // update() picks the See-all threshold from rows(), so a new count reaches the button with the
  // next update().
  rows_ = rows;
  collectionView()->setLineCount(rows);
}

const std::shared_ptr<appkit::NSTextField>& RepoInfoContentVC::titleLabel() {
  if (!titleLabel_) {
    basalt::OvStyledLabelArguments arguments;
    arguments.font = tove::ToveStyle::Catalog::shared().content.titleFont;
    titleLabel_ = viewFactory()->makeStyledLabel(arguments);
    makeTitleLine(*titleLabel_);
  }
  return titleLabel_;
}

const std::shared_ptr<SeeAllButtonVC>& RepoInfoContentVC::seeAllVC() {
  if (!seeAllVC_) seeAllVC_ = appkit::make<SeeAllButtonVC>();
  return seeAllVC_;
}

const std::shared_ptr<appkit::NSView>& RepoInfoContentVC::headerGroup() {
  if (!headerGroup_) {
    const auto& button = seeAllVC();
    // Inside this branch the button becomes a child controller once, however often the header is
    // asked for.
    uxAddChild(button);
    auto seeAll = button->view();
    auto title = titleLabel();
    headerGroup_ = viewFactory()->makeConfiguredView([&](appkit::NSView& header) {
      auto self = header.sharedAs<appkit::NSView>();
      header.addSubviews({title, seeAll});
      auto make = [](const std::shared_ptr<appkit::NSView>& item, NSLayoutAttribute attribute,
                     const std::shared_ptr<appkit::NSView>& second, appkit::CGFloat constant,
                     appkit::NSLayoutRelation relation = appkit::NSLayoutRelation::equal,
                     appkit::NSLayoutPriority priority = appkit::NSLayoutPriorityRequired) {
        return appkit::NSLayoutConstraint::make({.item = item,
                                                 .attribute = attribute,
                                                 .relation = relation,
                                                 .secondItem = second,
                                                 .secondAttribute = attribute,
                                                 .constant = constant,
                                                 .priority = priority});
      };
      // The two bottoms are aligned and the title's top gives way first, being one step below
      // required. With a title 20 high and a button 28 high, the header becomes 28 and the title
      // starts 8 below its top; with a title 30 high the header is 30 and the button starts 2
      // below the top. The negative constants move an edge inwards, away from the trailing side.
      appkit::NSLayoutConstraint::activateConstraints({
          // The header is as tall as the title, or as the See-all button
          // where that is taller (GTK's buttons are taller than the title's
          // line): a view is drawn, and takes clicks, only inside the views
          // that hold it.
          make(title, NSLayoutAttribute::top, self, 0, appkit::NSLayoutRelation::equal, appkit::NSLayoutPriorityRequired - 1),
          make(seeAll, NSLayoutAttribute::top, self, 0, appkit::NSLayoutRelation::greaterThanOrEqual),
          make(title, NSLayoutAttribute::leading, self, 0),
          make(title, NSLayoutAttribute::bottom, self, 0),
          make(seeAll, NSLayoutAttribute::trailing, self, -2),
          make(seeAll, NSLayoutAttribute::bottom, title, 0),
          // A long title ends before the button rather than under it.
          title->trailingAnchor()->constraintLessThanOrEqualToAnchor(seeAll->leadingAnchor(), -8),
      });
    });
    headerGroup_->setHidden(true);
    headerGroup_->setContentHuggingPriority(250, appkit::NSLayoutConstraintOrientation::horizontal);
  }
  return headerGroup_;
}

std::shared_ptr<appkit::NSView> RepoInfoContentVC::makeView() {
  uxAddChild(collectionView());
  const auto& header = headerGroup();
  updateHeader();
  auto strip = collectionView()->view();
  // updateHeader() has already tried to name the strip, but nameStrip() returns early while the
  // strip's view is not loaded. The view() call above loads it, so the name is set now.
  nameStrip();
  // The strip, and over it the status while the list has no records: the
  // box is as tall as the strip, or as the status needs.
  auto stripBox = viewFactory()->makeConfiguredView([&](appkit::NSView& box) {
    auto self = box.sharedAs<appkit::NSView>();
    statusView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    statusView_->setIdentifier(std::string("block-status"));
    // The status comes second so that it lies above the strip.
    box.addSubviews({strip, statusView_});
    auto constraints = appkit::NSLayoutConstraint::edgeConstraints(statusView_, self, appkit::NSEdgeInsets{});
    constraints.push_back(strip->topAnchor()->constraintEqualToAnchor(box.topAnchor()));
    constraints.push_back(strip->leadingAnchor()->constraintEqualToAnchor(box.leadingAnchor()));
    constraints.push_back(strip->trailingAnchor()->constraintEqualToAnchor(box.trailingAnchor()));
    // The required limit keeps the strip inside the box, and the weak equality below draws the box
    // down to the strip when nothing needs more room. With a strip 200 high, a status needing 120
    // leaves the box at 200; one needing 260 makes it 260, with 60 free under the strip.
    constraints.push_back(strip->bottomAnchor()->constraintLessThanOrEqualToAnchor(box.bottomAnchor()));
    auto snug = strip->bottomAnchor()->constraintEqualToAnchor(box.bottomAnchor());
    snug->setPriority(appkit::NSLayoutPriorityDefaultLow);
    constraints.push_back(snug);
    appkit::NSLayoutConstraint::activateConstraints(constraints);
  });
  auto stack = viewFactory()->makeVerticalStack(
      stackArguments(NSLayoutAttribute::leading, tove::ToveStyle::Catalog::shared().content.titleSpacing, {header, stripBox}));
  // A stack aligned at the leading edge stretches nothing, and neither the
  // header nor the strip has a width of its own: both take the block's.
  appkit::NSLayoutConstraint::activateConstraints(
      {appkit::NSLayoutConstraint::equalWidths(header, stack), appkit::NSLayoutConstraint::equalWidths(stripBox, stack)});
  updateStatus();
  return stack;
}

void RepoInfoContentVC::setTitle(std::optional<std::string> title) {
  // The base takes the title first, because updateHeader() reads it back through title().
  ObjectViewControllerBase::setTitle(std::move(title));
  updateHeader();
}

void RepoInfoContentVC::updateHeader() {
  const auto& title = this->title();
  bool shown = title && !title->empty();
  titleLabel()->setStringValue(shown ? *title : "");
  headerGroup()->setHidden(!shown);
  nameStrip();
}

void RepoInfoContentVC::nameStrip() {
  // A title set before the strip is loaded is not lost: makeView() calls this again after loading
  // it.
  if (!collectionView()->isViewLoaded()) return;
  // A block without a title still holds packages.
  const auto& title = this->title();
  collectionView()->collectionView()->setAccessibilityLabel(title && !title->empty() ? *title : std::string("Packages"));
}

void RepoInfoContentVC::handleObjectChange(const std::shared_ptr<RepositoryInfoDataSource>& source,
                                           const std::optional<std::shared_ptr<RepositoryInfoDataSource>>& previous) {
  // The listener belongs to the previous source, so it is taken off there before listener_ is
  // reused. The outer optional may be unset and the pointer in it may be null; both mean there is
  // nothing to remove.
  if (previous && *previous) (*previous)->removeListener(listener_);
  listener_.reset();
  if (source) {
    // The callbacks hold the block weakly, so a source that outlives it neither keeps it alive nor
    // calls into a destroyed object.
    std::weak_ptr<RepoInfoContentVC> weakSelf = sharedAs<RepoInfoContentVC>();
    listener_ = source->onChange([weakSelf](const std::vector<RepositoryInfo>&) {
      if (auto self = weakSelf.lock()) self->update();
    });
    source->onStateChange([weakSelf](const RepositoryInfoDataSource::State&) {
      if (auto self = weakSelf.lock()) self->updateStatus();
    });
  }
  update();
}

void RepoInfoContentVC::setEmptyText(std::string text) {
  emptyText_ = std::move(text);
  updateStatus();
}

void RepoInfoContentVC::updateStatus() {
  const auto& source = object();
  showDataSourceStatus(*statusView_, source ? *source : nullptr, emptyText_, false);
}

void RepoInfoContentVC::handleObjectClear(const std::shared_ptr<RepositoryInfoDataSource>& previous) {
  if (previous) previous->removeListener(listener_);
  listener_.reset();
}

void RepoInfoContentVC::update() {
  updateStatus();
  // A new list keeps selected the packages still in it, wherever they went.
  const auto& strip = collectionView();
  // (Without a selection, as a block usually is, no list's keys are made.)
  std::vector<RepositoryURLKey> selected;
  // Index paths point at places in the old list, so the selection is remembered by repository key,
  // and read before the list is replaced. If B is selected in A, B, C and the new list is B, D,
  // its key finds it at index 0, while the old index 1 would now mean D.
  if (strip->isViewLoaded() && !strip->collectionView()->selectionIndexPaths().empty()) {
    selected = selectedRepositories(*strip->collectionView(), repositoryKeys(strip->arrangedObjects()));
  }
  strip->setArrangedObjects(arrangedObjectsOf(object()));
  strip->reload();
  if (!selected.empty() || !strip->collectionView()->selectionIndexPaths().empty()) {
    selectRepositories(*strip->collectionView(), selected, repositoryKeys(strip->arrangedObjects()));
  }
  const auto& button = seeAllVC();
  // The threshold is one more than three per row: 4 for one row, 7 for two and 10 for three. Any
  // other count also gets 10.
  button->setMinimumCountForSeeAll(rows() == 1 ? 4 : rows() == 2 ? 7 : 10);
  button->setObject(object() ? *object() : nullptr);
  // After a change of records the source is still the same object, so the button is told
  // separately that its contents differ.
  button->recordsDidChange();
  button->setTitle(title());
}

}  // namespace wendaro
