/*
 * Shows one repository by its URL, with toggle buttons choosing which sections are visible. When
 * the URL changes, the earlier work is stopped, and a service listener, a README fetch and a
 * catalog fetch are started; what they bring is put in the child controllers, and syncButtons then
 * derives titles, counts and visibility from the current state. generation_ tells which URL a
 * fetch belongs to, so late replies are dropped. A second controller, InfoURLListVC, turns a list
 * of URLs into records and hides itself when there are none.
 */
#include "app/Pages/RepositoryInfoPageVC.h"

#include <algorithm>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/Common/Views/OvTopLeftView.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSWindow.h"
#include "ToveCore/Style/ToveStyle.h"
#include "app/Data/CatalogContent.h"
#include "app/Data/Defaults.h"
#include "app/Data/RepoHosterService.h"
#include "app/Data/Utilities/FailureReason.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/RepoInfoCollectionViewDelegate.h"
#include "app/Pages/SmallIconRepoInfoVC.h"

namespace wendaro {

using appkit::NSLayoutAttribute;
using appkit::NSLayoutConstraint;
using appkit::NSLayoutConstraintOrientation;

// makeFilterButton names "syncButtons:" as its action, so the string registered here and the one
// given there have to stay the same.
APPKIT_DEFINE_CLASS(InfoURLListVC, basalt::OvViewControllerBase)
APPKIT_DEFINE_CLASS(RepositoryInfoPageVC, basalt::OvViewControllerBase,
                    cls.addAction("syncButtons:", &RepositoryInfoPageVC::syncButtons);
                    cls.addAction("reload:", &RepositoryInfoPageVC::reload);
                    addURLActions<RepositoryInfoPageVC>(cls);)

// MARK: - InfoURLListVC

appkit::NSInteger InfoURLListVC::rowsForCount(std::size_t count) {
  // Up to 3 records take one row, 4 to 10 take two, and 11 or more take three. A count of 0 also
  // gives one row.
  if (count < 4) return 1;
  if (count <= 10) return 2;
  return 3;
}

void InfoURLListVC::setTitle(std::optional<std::string> title) {
  ObjectViewControllerBase::setTitle(title);
  infoVC_->setTitle(std::move(title));
}

std::size_t InfoURLListVC::recordCount() const { return arrangedObjectsOf(infoVC_->object()).size(); }

std::shared_ptr<appkit::NSView> InfoURLListVC::makeView() {
  return viewFactory()->makeConfiguredView([&](appkit::NSView& view) {
    addChildViewController(infoVC_);
    auto content = infoVC_->view();
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    view.addSubview(content);
    NSLayoutConstraint::activateConstraints(
        NSLayoutConstraint::edgeConstraints(content, view.sharedAs<appkit::NSView>(), appkit::NSEdgeInsets{8, 0, 8, 0}));
  });
}

void InfoURLListVC::objectDidChange(const std::vector<foundation::URL>& urls) {
  if (!urls.empty()) {
    auto source = service()->dataSourceForURLs(urls);
    if (!source->arrangedObjects().empty()) {
      view()->setHidden(false);
      // The row count comes from the records the service had, not from the number of URLs, because
      // the two need not be equal: 12 URLs that yield 7 records get two rows.
      infoVC_->setRows(rowsForCount(source->arrangedObjects().size()));
      infoVC_->setObject(source);
      return;
    }
  }
  // Reached for an empty URL list and for URLs without records alike. The inner list gets an empty
  // source, so the records of the URLs before do not stay behind in the hidden view and
  // recordCount gives 0.
  view()->setHidden(true);
  infoVC_->setObject(std::static_pointer_cast<RepositoryInfoDataSource>(
      std::make_shared<StaticRepositoryInfoDataSource>(std::vector<RepositoryInfo>{})));
}

void InfoURLListVC::objectDidClear() { infoVC_->setObject(std::nullopt); }

// MARK: - Buttons

namespace {
// Between typographic quotes.
std::string typographicQuoted(const std::string& text) { return "\u201C" + text + "\u201D"; }
}  // namespace

std::shared_ptr<appkit::NSButton> RepositoryInfoPageVC::makeFilterButton(const std::string& identifier,
                                                                         const std::string& title) {
  auto button = viewFactory()->makeSizedButton({.title = title, .noSizeConstraints = true});
  // Pressing the button flips its own on or off state, and that state is the choice of sections
  // syncButtons reads. The identifier is also what the settings store, so renaming one loses a
  // saved choice for it.
  button->setButtonType(appkit::NSButtonType::pushOnPushOff);
  button->setShowsBorderOnlyWhileMouseInside(true);
  button->setBezelStyle(appkit::NSBezelStyle::recessed);
  button->withTargetAction(shared_from_this(), "syncButtons:");
  button->setIdentifier(identifier);
  return button;
}

const std::shared_ptr<appkit::NSButton>& RepositoryInfoPageVC::readmeButton() {
  if (!readmeButton_) readmeButton_ = makeFilterButton("readme", "README");
  return readmeButton_;
}
const std::shared_ptr<appkit::NSButton>& RepositoryInfoPageVC::depsButton() {
  if (!depsButton_) depsButton_ = makeFilterButton("deps", "");
  return depsButton_;
}
const std::shared_ptr<appkit::NSButton>& RepositoryInfoPageVC::usedByButton() {
  if (!usedByButton_) usedByButton_ = makeFilterButton("users", "");
  return usedByButton_;
}
const std::shared_ptr<appkit::NSButton>& RepositoryInfoPageVC::moreByButton() {
  if (!moreByButton_) moreByButton_ = makeFilterButton("vendor", "");
  return moreByButton_;
}
const std::shared_ptr<appkit::NSButton>& RepositoryInfoPageVC::pkgButton() {
  if (!pkgButton_) pkgButton_ = makeFilterButton("pkg", "Package.swift");
  return pkgButton_;
}

// The order decides two things in syncButtons: which shown button is switched on when none is,
// README first, and the order of the stored identifiers. The row in makePageStack is laid out in
// another order, so the two lists are not interchangeable.
std::vector<std::shared_ptr<appkit::NSButton>> RepositoryInfoPageVC::filterButtons() {
  return {readmeButton(), depsButton(), usedByButton(), moreByButton(), pkgButton()};
}

// MARK: - Life

RepositoryInfoPageVC::~RepositoryInfoPageVC() {
  if (listener_) service()->removeListener(listener_);
  if (readmeOp_) readmeOp_->cancel();
  if (infoOp_) infoOp_->cancel();
}

void RepositoryInfoPageVC::setup() {
  ObjectViewControllerBase::setup();
  style_ = tove::ToveStyle::shared();
  // Has to come before syncButtons, which stores the buttons' states: run first, it would find
  // them all off, switch on the first one shown and overwrite the saved choice.
  restoreFilterButtons();
  syncButtons(nullptr);
}

void RepositoryInfoPageVC::restoreFilterButtons() {
  auto active = Defaults::activeFilterButtons();
  for (const auto& button : filterButtons()) {
    button->setOn(std::find(active.begin(), active.end(), button->identifier().value_or("")) != active.end());
  }
}

void RepositoryInfoPageVC::didAppear() {
  ObjectViewControllerBase::didAppear();
  if (!isViewLoaded()) return;
  if (auto window = view()->window()) window->makeFirstResponder(sharedAs<RepositoryInfoPageVC>());
}

// MARK: - View

std::shared_ptr<appkit::NSView> RepositoryInfoPageVC::makeGroup(const std::shared_ptr<appkit::NSView>& content) {
  auto factory = viewFactory();
  return factory->makeVerticalStack(stackArguments(NSLayoutAttribute::width, 2, {factory->makeHorizontalSeparator(), content}));
}

std::shared_ptr<appkit::NSView> RepositoryInfoPageVC::makePageStack() {
  for (const auto& child : std::initializer_list<std::shared_ptr<appkit::NSViewController>>{
           bannerVC_, picturesVC_, pkgVC_, depsVC_, usedByVC_, moreByVC_}) {
    addChildViewController(child);
  }
  auto banner = bannerVC_->view();
  // These priorities decide what gives way when there is height to spare: the banner holds to its
  // own height at 750, while the README view at 250 stretches.
  banner->setContentHuggingPriority(750, NSLayoutConstraintOrientation::vertical);
  readmeWeb_->setContentCompressionResistancePriority(750, NSLayoutConstraintOrientation::vertical);
  readmeWeb_->setContentHuggingPriority(250, NSLayoutConstraintOrientation::vertical);
  // A stop of the keyboard: named by what it shows.
  readmeWeb_->setAccessibilityLabel("README");
  std::weak_ptr<RepositoryInfoPageVC> weakSelf = sharedAs<RepositoryInfoPageVC>();
  readmeWeb_->setStopHandler([weakSelf](webkit::WKWebContentProcessTerminationReason reason) {
    if (auto self = weakSelf.lock()) self->readmeViewDidStop(reason);
  });

  auto factory = viewFactory();
  // The README box: the README view, and over it what stands in for a
  // README that is not there (yet). Both are the box's size.
  auto readmeBox = factory->makeConfiguredView([&](appkit::NSView& box) {
    auto self = box.sharedAs<appkit::NSView>();
    box.setIdentifier(std::string("readme-box"));
    readmeStatus_->setTranslatesAutoresizingMaskIntoConstraints(false);
    readmeStatus_->setIdentifier(std::string("readme-status"));
    readmeWeb_->setTranslatesAutoresizingMaskIntoConstraints(false);
    box.addSubviews({readmeWeb_, readmeStatus_});
    auto edges = NSLayoutConstraint::edgeConstraints(readmeWeb_, self, appkit::NSEdgeInsets{});
    auto statusEdges = NSLayoutConstraint::edgeConstraints(readmeStatus_, self, appkit::NSEdgeInsets{});
    edges.insert(edges.end(), statusEdges.begin(), statusEdges.end());
    NSLayoutConstraint::activateConstraints(edges);
  });
  readmeGroup_ = makeGroup(readmeBox);
  pkgGroup_ = makeGroup(pkgVC_->view());
  depsGroup_ = makeGroup(depsVC_->view());
  usedByGroup_ = makeGroup(usedByVC_->view());
  moreByGroup_ = makeGroup(moreByVC_->view());
  // The buttons sit at the trailing end. The spacer is no taller than
  // nothing: a row aligned on baselines gives it no height.
  auto leading = factory->makeSpacer(std::nullopt, 0, true);
  leading->setContentHuggingPriority(50, NSLayoutConstraintOrientation::horizontal);
  NSLayoutConstraint::make({.item = leading, .attribute = NSLayoutAttribute::height, .constant = 0})->setActive(true);
  filterButtonsGroup_ = factory->makeHorizontalStack(
      stackArguments(NSLayoutAttribute::firstBaseline, 2,
                     {leading, readmeButton(), moreByButton(), usedByButton(), depsButton(), pkgButton()}));
  auto gap = factory->makeSpacer(2, std::nullopt);
  auto page = stackArguments(NSLayoutAttribute::leading, 2,
                             {banner, filterButtonsGroup_, gap, pkgGroup_, depsGroup_, usedByGroup_, moreByGroup_, readmeGroup_});
  page.identifier = "repopage";
  auto stack = factory->makeVerticalStack(page);
  // A stack aligned at the leading edge stretches nothing: the rows take
  // the page's width.
  for (const auto& row : {banner, filterButtonsGroup_, gap, pkgGroup_, depsGroup_, usedByGroup_, moreByGroup_, readmeGroup_}) {
    NSLayoutConstraint::equalWidths(row, stack)->setActive(true);
  }
  return stack;
}

std::shared_ptr<appkit::NSView> RepositoryInfoPageVC::makeView() {
  const auto& metrics = tove::ToveStyle::Catalog::shared().content;
  auto stack = makePageStack();
  auto content = appkit::make<basalt::OvTopLeftView>(appkit::NSRect{});
  content->setIdentifier(std::string("content-flipper"));
  content->setTranslatesAutoresizingMaskIntoConstraints(false);
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  content->addSubview(stack);
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::edgeConstraints(stack, content, metrics.inset));

  auto scrollView = viewFactory()->makeScrollView(content);
  scrollView->setHasHorizontalScroller(false);

  addChildViewController(sharingPopup_);
  auto share = sharingPopup_->view();
  share->setTranslatesAutoresizingMaskIntoConstraints(false);
  content->addSubview(share);
  // The content is as wide as the scroll view, so it does not scroll sideways, while its height is
  // not tied to the scroll view and follows the stack. The share view is added after the stack and
  // so lies above it, in the upper trailing corner.
  NSLayoutConstraint::activateConstraints({
      NSLayoutConstraint::make({.item = share,
                                .attribute = NSLayoutAttribute::trailing,
                                .secondItem = content,
                                .constant = -metrics.headerButtonsInset.right}),
      NSLayoutConstraint::make(
          {.item = share, .attribute = NSLayoutAttribute::top, .secondItem = content, .constant = metrics.headerButtonsInset.top}),
      NSLayoutConstraint::make({.item = content, .attribute = NSLayoutAttribute::width, .secondItem = scrollView}),
      NSLayoutConstraint::make({.item = content, .attribute = NSLayoutAttribute::left, .secondItem = scrollView}),
      NSLayoutConstraint::make({.item = content, .attribute = NSLayoutAttribute::top, .secondItem = scrollView}),
  });
  // The groups' visibility as the buttons say, now that they exist.
  syncButtons(nullptr);
  return scrollView;
}

// MARK: - Following a URL

void RepositoryInfoPageVC::stop() {
  // Counted up before anything is cancelled, so a reply delivered during or after the cancelling
  // already carries an old number: a fetch started in generation 4 compares 4 with 5 and does
  // nothing.
  ++generation_;
  if (listener_) service()->removeListener(listener_);
  listener_.reset();
  if (readmeOp_) readmeOp_->cancel();
  readmeOp_.reset();
  if (infoOp_) infoOp_->cancel();
  infoOp_.reset();
}

void RepositoryInfoPageVC::objectDidChange(const foundation::URL& url) {
  stop();
  // Empties the lists of the previous repository at once; without this its dependencies and users
  // would stand under the new banner until the catalog answers.
  setCatalogInfo(nullptr);
  std::weak_ptr<RepositoryInfoPageVC> weakSelf = sharedAs<RepositoryInfoPageVC>();
  // A reply already on its way when its fetch was cancelled is dropped by
  // the generation it was started in.
  const auto generation = generation_;
  auto current = [weakSelf, generation]() -> std::shared_ptr<RepositoryInfoPageVC> {
    auto self = weakSelf.lock();
    return self && self->generation_ == generation ? self : nullptr;
  };
  // This listener checks that the page still lives but not the generation: stop() takes it off the
  // service before the next URL is followed.
  listener_ = service()->addListener(url, true, [weakSelf](const RepositoryInfo& record) {
    if (auto self = weakSelf.lock()) self->showInfo(record);
  });
  fetchReadme();
  fetchCatalogInfo();
  showInfo(service()->info(url));
}

// Serves the first fetch, the retry offered with a failure, and reload. A retry keeps the
// generation, since the URL is the same, and cancels the earlier operation instead.
void RepositoryInfoPageVC::fetchCatalogInfo() {
  const auto& url = object();
  if (!url) return;
  if (infoOp_) infoOp_->cancel();
  std::weak_ptr<RepositoryInfoPageVC> weakSelf = sharedAs<RepositoryInfoPageVC>();
  const auto generation = generation_;
  auto current = [weakSelf, generation]() -> std::shared_ptr<RepositoryInfoPageVC> {
    auto self = weakSelf.lock();
    return self && self->generation_ == generation ? self : nullptr;
  };
  infoOp_ = catalogService()->fetchRepositoryInfo(
      *url,
      [current](std::shared_ptr<const CatalogRepositoryInfo> info) {
        if (auto self = current()) self->setCatalogInfo(std::move(info));
      },
      [current](const foundation::Error& error) {
        auto self = current();
        if (!self) return;
        self->infoOp_.reset();
        self->pkgVC_->showVersionsFailure(error, [weakSelf = std::weak_ptr<RepositoryInfoPageVC>(self)] {
          if (auto page = weakSelf.lock()) page->fetchCatalogInfo();
        });
      });
  // Without an operation there is nothing to wait for, so the versions area shows a failure with
  // neither an error nor a retry action.
  if (infoOp_) {
    pkgVC_->showVersionsLoading();
  } else {
    pkgVC_->showVersionsFailure(std::nullopt, nullptr);
  }
}

void RepositoryInfoPageVC::fetchReadme() {
  const auto& url = object();
  if (!url) return;
  if (readmeOp_) readmeOp_->cancel();
  // The spinner shows over an empty README view: hiding the view would move
  // the keyboard of a page that just opened.
  readmeWeb_->setMarkdown("");
  readmeWeb_->setHidden(false);
  readmeStatus_->showLoading();
  std::weak_ptr<RepositoryInfoPageVC> weakSelf = sharedAs<RepositoryInfoPageVC>();
  const auto generation = generation_;
  // A result without text is handled at once. A text waits for the engine, and meanwhile the page
  // may be gone or follow another URL, so the generation is checked a second time. The result is
  // captured by value because the reference may not outlast this call.
  readmeOp_ = RepoHosterService::shared().fetchReadme(*url, [weakSelf, generation](const ReadmeFetchResult& result) {
    auto self = weakSelf.lock();
    if (!self || self->generation_ != generation) return;
    if (result.kind != ReadmeFetchResult::Kind::text) {
      self->readmeFetchDidEnd(result);
      return;
    }
    // A text goes to the README view once its engine can be made: the
    // first time in a run, after the engine's library has opened.
    self->readmeWeb_->whenEngineCanStart([weakSelf, generation, result] {
      auto self = weakSelf.lock();
      if (self && self->generation_ == generation) self->readmeFetchDidEnd(result);
    });
  });
  // The engine (made first, or again after the page let it go while it
  // waited for reuse) starts its web process while the text comes, once
  // the page has shown and its fetches are under way: making it holds the
  // main thread a while. The first time in a run, its library starts
  // opening now, on a worker.
  readmeWeb_->prepareEngineSoon();
}

// A text is left entirely to readmeDidLoad, which sets visibility itself, hence the early return.
// The other two results put up a message and go on to the shared end, where the empty README view
// is hidden behind it.
void RepositoryInfoPageVC::readmeFetchDidEnd(const ReadmeFetchResult& result) {
  readmeOp_.reset();
  switch (result.kind) {
    case ReadmeFetchResult::Kind::text:
      readmeDidLoad(result.text);
      return;
    case ReadmeFetchResult::Kind::none:
      readmeStatus_->showMessage({.title = "This package has no README."});
      break;
    case ReadmeFetchResult::Kind::failed: {
      std::weak_ptr<RepositoryInfoPageVC> weakSelf = sharedAs<RepositoryInfoPageVC>();
      readmeStatus_->showMessage({.title = "The README could not be loaded.",
                                  .detail = result.error ? failureReason(*result.error) : std::string(),
                                  .actionTitle = "Try Again",
                                  .action = [weakSelf] {
                                    if (auto self = weakSelf.lock()) self->fetchReadme();
                                  }});
      break;
    }
  }
  readmeWeb_->setHidden(true);
  // The button is shown even without a README, because a hidden button makes syncButtons hide the
  // whole group, and the message with it.
  readmeButton()->setHidden(false);
  syncButtons(nullptr);
}

void RepositoryInfoPageVC::readmeViewDidStop(webkit::WKWebContentProcessTerminationReason reason) {
  std::weak_ptr<RepositoryInfoPageVC> weakSelf = sharedAs<RepositoryInfoPageVC>();
  readmeStatus_->showMessage({.title = "The README view stopped.",
                              .detail = failureReason(webkit::webContentProcessTerminatedError(reason)),
                              .actionTitle = "Try Again",
                              .action = [weakSelf] {
                                if (auto self = weakSelf.lock()) self->showReadmeAgain();
                              }});
  // The view without its process answers no key: Tab would stay in it. The
  // keyboard goes to Try Again, and the hidden view is no stop of Tab.
  const bool keyboardInReadme = readmeWeb_->holdsKeyboard();
  readmeWeb_->setHidden(true);
  if (auto window = readmeWeb_->window(); window && keyboardInReadme) {
    window->makeFirstResponder(readmeStatus_->actionButton());
  }
  readmeButton()->setHidden(false);
  syncButtons(nullptr);
}

void RepositoryInfoPageVC::showReadmeAgain() {
  // Try Again pressed by the keyboard: the README that comes has it.
  const bool keyboardOnStatus = readmeStatus_->holdsKeyboard();
  readmeStatus_->clear();
  readmeWeb_->setHidden(false);
  if (auto window = readmeWeb_->window(); window && keyboardOnStatus) window->makeFirstResponder(readmeWeb_);
  readmeWeb_->showAgain();
}

void RepositoryInfoPageVC::showInfo(const RepositoryInfo& record) {
  bannerVC_->setObject(record);
  picturesVC_->setObject(record);
  sharingPopup_->setRepresentedObjectURL(record.url);
  // The catalog info is the same as before, but a new record can change the project's display
  // name, so the titles are built again.
  catalogInfoDidChange();
}

void RepositoryInfoPageVC::setCatalogInfo(std::shared_ptr<const CatalogRepositoryInfo> info) {
  catalogInfo_ = std::move(info);
  catalogInfoDidChange();
}

void RepositoryInfoPageVC::catalogInfoDidChange() {
  if (!catalogInfo_) {
    pkgVC_->setObject(std::nullopt);
    usedByVC_->setObject(std::nullopt);
    moreByVC_->setObject(std::nullopt);
    depsVC_->setObject(std::nullopt);
  } else {
    pkgVC_->setObject(catalogInfo_);
    usedByVC_->setObject(catalogInfo_->consumers);
    moreByVC_->setObject(catalogInfo_->sameVendor);
    // A copy, since the shared catalog info is const and the indirect dependencies are appended
    // here. Direct ones come first: 3 direct and 4 indirect make one list of 7 URLs, with the
    // indirect ones starting at index 3.
    auto dependencies = catalogInfo_->directDependencies;
    dependencies.insert(dependencies.end(), catalogInfo_->indirectDependencies.begin(),
                        catalogInfo_->indirectDependencies.end());
    depsVC_->setObject(std::move(dependencies));
  }
  syncButtons(nullptr);
}

void RepositoryInfoPageVC::readmeDidLoad(const std::string& readme) {
  if (const auto& url = object()) {
    // Set before the text, so that relative links in the README have the repository's files as
    // their base from the first rendering on.
    readmeWeb_->setBaseURL(url->repositoryBlobURL("master").appendingPathComponent("README.md"));
  }
  readmeWeb_->setMarkdown(readme);
  if (!readme.empty() && !readmeWeb_->hasEngine()) {
    // The text came but nothing can show it. The engine's library is tried
    // once a run, so asking again would fail the same way: no Try Again.
    readmeStatus_->showMessage({.title = "The README could not be loaded.",
                                .detail = failureReason(webkit::webEngineUnavailableError())});
    readmeWeb_->setHidden(true);
    readmeButton()->setHidden(false);
    syncButtons(nullptr);
    return;
  }
  readmeStatus_->clear();
  readmeWeb_->setHidden(false);
  // An empty text is no failure: its button goes, and syncButtons then hides the group, so the
  // page has no blank README section.
  readmeButton()->setHidden(readme.empty());
  syncButtons(nullptr);
}

void RepositoryInfoPageVC::objectDidClear() {
  // Work is stopped before the page is emptied; the other way round, a reply could fill it again.
  stop();
  clearPage();
}

void RepositoryInfoPageVC::clearPage() {
  sharingPopup_->setRepresentedObject(foundation::AnyValue());
  bannerVC_->setObject(std::nullopt);
  picturesVC_->setObject(std::nullopt);
  pkgVC_->setObject(std::nullopt);
  depsVC_->setObject(std::nullopt);
  usedByVC_->setObject(std::nullopt);
  moreByVC_->setObject(std::nullopt);
  readmeWeb_->setBaseURL(std::nullopt);
  readmeWeb_->setMarkdown("");
  readmeStatus_->clear();
  pkgVC_->clearVersionsStatus();
  setCatalogInfo(nullptr);
}

void RepositoryInfoPageVC::reload(const std::shared_ptr<appkit::NSObject>&) {
  if (const auto& url = object()) service()->reload(*url);
  // What could not be had is asked for again; a README shown renders again.
  if (readmeStatus_->state() == basalt::OvStatusPageView::State::message) {
    fetchReadme();
  } else if (readmeStatus_->state() == basalt::OvStatusPageView::State::nothing) {
    readmeWeb_->render();
  }
  // A failed fetch clears infoOp_, while a successful one leaves it set. Together the conditions
  // ask again when a message is on show, no fetch is under way and no info has come.
  if (pkgVC_->versionsStatus()->state() == basalt::OvStatusPageView::State::message && infoOp_ == nullptr &&
      !catalogInfo_) {
    fetchCatalogInfo();
  }
}

// MARK: - Buttons and groups

std::string RepositoryInfoPageVC::vendorDisplayName() {
  std::string vendor;
  // The catalog's name for the owner wins. Otherwise it is taken from the URL, where a path ending
  // in owner/kit.git loses kit.git and leaves owner. With neither, the plain word "Vendor" is
  // given without quotes.
  if (catalogInfo_ && !catalogInfo_->org.empty()) {
    vendor = catalogInfo_->org;
  } else if (const auto& url = object()) {
    vendor = url->deletingLastPathComponent().lastPathComponent();
  }
  if (vendor.empty()) return "Vendor";
  // A name from outside, in the titles of the page's lists: kept as catalog
  // titles are.
  return typographicQuoted(capitalizedIfLowercase(catalog::keptTitle(vendor)));
}

std::string RepositoryInfoPageVC::projectDisplayName() {
  const auto& url = object();
  std::optional<std::string> name;
  // The service's record comes before the catalog's name, and the URL is the last resort: kit.git
  // gives kit. With none of them, the unquoted "this Package" still reads well in a title such as
  // "Packages using this Package".
  if (url && service()->hasInfo(url)) {
    name = service()->info(*url).title();
  } else if (catalogInfo_) {
    name = catalogInfo_->name;
  } else if (url) {
    name = url->deletingPathExtension().lastPathComponent();
  }
  if (!name) return "this Package";
  return typographicQuoted(capitalizedIfLowercase(catalog::keptTitle(*name)));
}

// Both the buttons' action and a direct call after data has changed, so the argument is ignored.
// Everything is worked out anew from the lists, the URL and the buttons' states, and running it
// twice gives the same result.
void RepositoryInfoPageVC::syncButtons(const std::shared_ptr<appkit::NSObject>&) {
  const std::size_t deps = listCount(*depsVC_);
  const std::size_t users = listCount(*usedByVC_);
  const std::size_t vendorPackages = listCount(*moreByVC_);
  const std::string vendor = vendorDisplayName();
  const std::string package = projectDisplayName();

  moreByVC_->setTitle("Other Packages by " + vendor);
  usedByVC_->setTitle("Packages using " + package);
  depsVC_->setTitle(deps == 0 ? std::string("No Dependencies")
                              : package + (deps == 1 ? " Dependency" : " Dependencies"));

  const bool hasURL = object().has_value();
  if (filterButtonsGroup_) filterButtonsGroup_->setHidden(!hasURL);
  // A section without records loses its button. The README button's visibility is not set here;
  // the functions that handle the README's result decide it.
  depsButton()->setHidden(deps == 0);
  usedByButton()->setHidden(users == 0);
  moreByButton()->setHidden(vendorPackages == 0);
  pkgButton()->setHidden(!hasURL);

  // A count of one has its own wording: 1 gives "Has one Dependency", 5 gives "Has 5
  // Dependencies". The title for 0 is not seen, as the button is hidden then.
  depsButton()->setTitle(deps == 1 ? std::string("Has one Dependency") : "Has " + std::to_string(deps) + " Dependencies");
  usedByButton()->setTitle(users == 1 ? std::string("Used by one Package")
                                      : "Used by " + std::to_string(users) + " Packages");
  moreByButton()->setTitle(std::to_string(vendorPackages) + " more by " + vendor);

  auto buttons = filterButtons();
  bool anyShownOn = std::any_of(buttons.begin(), buttons.end(), [](const auto& b) { return !b->isHidden() && b->isOn(); });
  // With no shown button on, the page would have no section under the banner. Say just "deps" is
  // on and the package has no dependencies: its button is hidden, so README, first in
  // filterButtons, is switched on if it is shown.
  if (!anyShownOn) {
    auto firstShown = std::find_if(buttons.begin(), buttons.end(), [](const auto& b) { return !b->isHidden(); });
    if (firstShown != buttons.end()) (*firstShown)->setOn(true);
  }

  const std::pair<const std::shared_ptr<appkit::NSButton>&, const std::shared_ptr<appkit::NSView>&> groups[] = {
      {readmeButton(), readmeGroup_}, {pkgButton(), pkgGroup_},         {depsButton(), depsGroup_},
      {usedByButton(), usedByGroup_}, {moreByButton(), moreByGroup_},
  };
  for (const auto& [button, group] : groups) {
    // The groups are null until makePageStack has made them, and setup runs this before that.
    if (group) group->setHidden(button->isHidden() || !button->isOn());
  }

  // Hidden buttons count too, so a choice outlives a package it does not apply to: "deps" stays
  // stored, and its section is back with the next package that has dependencies. A button switched
  // on by the rule above is stored as well.
  std::vector<std::string> active;
  for (const auto& button : buttons) {
    if (button->isOn()) active.push_back(button->identifier().value_or(""));
  }
  // Every write rewrites the settings file: only a real change is stored.
  if (Defaults::userDefaults()->stringArray(Defaults::Key::activeFilterButtons) != active) {
    Defaults::setActiveFilterButtons(active);
  }
}

}  // namespace wendaro
