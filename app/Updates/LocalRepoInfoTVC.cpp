#include "app/Updates/LocalRepoInfoTVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/AppKit/Text/NSFont.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Updates/FilenameFormatter.h"
#include "app/Updates/PackageRowTexts.h"
#include "app/Updates/PackageUpdateService.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(LocalRepoInfoTVC, basalt::OvViewBase,
                    cls.addAction("cancelOperation:", &LocalRepoInfoTVC::cancelOperation);
                    cls.addAction("checkPackage:", &LocalRepoInfoTVC::checkPackage);
                    cls.addAction("fetchPackage:", &LocalRepoInfoTVC::fetchPackage);
                    cls.addAction("updatePackage:", &LocalRepoInfoTVC::updatePackage);
                    cls.addAction("undoUpdate:", &LocalRepoInfoTVC::undoUpdate);)

namespace {

using appkit::NSLayoutConstraintOrientation;

// A one-line label truncated at the tail.
std::shared_ptr<appkit::NSTextField> rowLabel(const std::string& identifier, const std::shared_ptr<appkit::NSFont>& font,
                                              const std::shared_ptr<appkit::NSColor>& color) {
  basalt::OvStyledLabelArguments arguments;
  arguments.identifier = identifier;
  arguments.font = font;
  arguments.textColor = color;
  auto label = appkit::NSView::viewFactory()->makeStyledLabel(arguments);
  label->setUsesSingleLineMode(true);
  label->setLineBreakMode(appkit::NSLineBreakMode::byTruncatingTail);
  return label;
}

std::shared_ptr<appkit::NSStackView> rowStack(bool horizontal, appkit::NSLayoutAttribute alignment, appkit::CGFloat spacing,
                                              std::vector<std::shared_ptr<appkit::NSView>> views) {
  basalt::OvStackArguments arguments;
  arguments.alignment = alignment;
  arguments.spacing = spacing;
  arguments.views = std::move(views);
  auto factory = appkit::NSView::viewFactory();
  return horizontal ? factory->makeHorizontalStack(arguments) : factory->makeVerticalStack(arguments);
}

}  // namespace

LocalRepoInfoTVC::Views::Views() {
  auto factory = appkit::NSView::viewFactory();
  basalt::OvSquareViewArguments iconArguments;
  iconArguments.identifier = "icon";
  iconArguments.noSizeConstraints = true;
  icon = factory->makeImageView(iconArguments);
  icon->setWantsLayer(true);
  auto image = appkit::NSImage::imageNamed("PackageIcon");
  icon->setImage(image ? image : appkit::NSImage::applicationIcon());
  icon->layer()->masksToBounds = true;
  icon->layer()->cornerRadius = 6.0;

  const auto& font = tove::ToveStyle::Catalog::shared().content.smallItem.titleFont;
  name = rowLabel("name", font, nullptr);
  name->setContentHuggingPriority(750, NSLayoutConstraintOrientation::vertical);
  name->setContentHuggingPriority(750, NSLayoutConstraintOrientation::horizontal);
  path = rowLabel("path", nullptr, appkit::NSColor::secondaryLabelColor());
  path->setLineBreakMode(appkit::NSLineBreakMode::byTruncatingMiddle);
  state = rowLabel("state", nullptr, appkit::NSColor::secondaryLabelColor());
  // As the pages' failures show their reasons: dimmer than the text, yet
  // 4.5:1 on the row in either appearance.
  reason = rowLabel("reason", nullptr, appkit::NSColor::secondaryLabelColor());
  reason->setHidden(true);

  spinner = appkit::make<basalt::OvCancelableSpinner>();
  spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
  spinner->setHidesWhenStopped(true);

  basalt::OvSquareViewArguments buttonArguments;
  buttonArguments.noSizeConstraints = true;
  actionButton = factory->makeSizedButton(buttonArguments);
  actionButton->setButtonType(appkit::NSButtonType::momentaryPushIn);
  actionButton->setBezelStyle(appkit::NSBezelStyle::inline_);
  actionButton->setControlSize(appkit::NSControlSize::regular);
  actionButton->setBordered(true);
  actionButton->setTransparent(false);
  actionButton->setFont(appkit::NSFont::labelFontOfSize(appkit::NSFont::labelFontSize() + 2)->bold());

  undoButton = factory->makeSizedButton(buttonArguments);
  undoButton->setButtonType(appkit::NSButtonType::momentaryPushIn);
  undoButton->setBezelStyle(appkit::NSBezelStyle::inline_);
  undoButton->setControlSize(appkit::NSControlSize::regular);
  undoButton->setBordered(true);
  undoButton->setTransparent(false);
  undoButton->setFont(appkit::NSFont::labelFontOfSize(appkit::NSFont::labelFontSize() + 2));
  undoButton->setTitle("Undo");
  undoButton->setToolTip("Put back the Package.resolved from before the update");
  undoButton->setAction(appkit::Selector("undoUpdate:"));
  undoButton->setHidden(true);
}

LocalRepoInfoTVC::~LocalRepoInfoTVC() {
  if (info_ && infoListener_) info_->removeListener(infoListener_);
}

void LocalRepoInfoTVC::setup() {
  OvViewBase::setup();
  auto self = sharedAs<LocalRepoInfoTVC>();
  views_.spinner->setTarget(self);
  views_.spinner->setAction("cancelOperation:");

  const auto& inset = tove::ToveStyle::Catalog::shared().content.inset;
  auto factory = viewFactory();
  auto box = factory->makeConfiguredView([&](appkit::NSView& box) {
    box.setWantsLayer(true);
    box.layer()->borderWidth = 1.0;
    box.layer()->borderColor = appkit::NSColor::tertiaryLabelColor();
    box.layer()->cornerRadius = 5.0;

    auto columnSpacer = factory->makeSpacer(0, std::nullopt, true);
    auto column = rowStack(false, appkit::NSLayoutAttribute::leading, 2,
                           {views_.name, views_.path, views_.state, views_.reason, columnSpacer});
    column->setCustomSpacing(8, views_.path);
    auto content = rowStack(true, appkit::NSLayoutAttribute::top, 12, {views_.icon, column});
    auto boxView = box.sharedAs<appkit::NSView>();
    box.addSubview(content);
    box.addSubview(views_.spinner);
    box.addSubview(views_.actionButton);
    box.addSubview(views_.undoButton);
    views_.actionButton->setTarget(self);
    views_.undoButton->setTarget(self);
    // Stacks aligned at an edge stretch nothing: the text column takes the
    // rest of the row and its height, each text line at most the column's
    // width, and the spacer below them the column's width, so it takes the
    // free room. The folder's path has a line of its own, cut in the middle
    // when it is too long, so both its ends stay readable.
    // The texts give way to the button and the spinner (whose own sizes
    // hold at 750 and 250), never the reverse: the stacks fill the room
    // the button leaves rather than hug their texts.
    views_.name->setContentCompressionResistancePriority(749, NSLayoutConstraintOrientation::horizontal);
    views_.path->setContentCompressionResistancePriority(748, NSLayoutConstraintOrientation::horizontal);
    views_.state->setContentCompressionResistancePriority(749, NSLayoutConstraintOrientation::horizontal);
    views_.reason->setContentCompressionResistancePriority(748, NSLayoutConstraintOrientation::horizontal);
    for (const auto& stack : {content, column}) {
      stack->setHuggingPriority(249, NSLayoutConstraintOrientation::horizontal);
    }
    appkit::NSLayoutConstraint::activateConstraints({
        column->trailingAnchor()->constraintEqualToAnchor(content->trailingAnchor()),
        column->heightAnchor()->constraintEqualToAnchor(content->heightAnchor()),
        views_.name->widthAnchor()->constraintLessThanOrEqualToAnchor(column->widthAnchor()),
        views_.path->widthAnchor()->constraintLessThanOrEqualToAnchor(column->widthAnchor()),
        views_.state->widthAnchor()->constraintLessThanOrEqualToAnchor(column->widthAnchor()),
        views_.reason->widthAnchor()->constraintLessThanOrEqualToAnchor(column->widthAnchor()),
        columnSpacer->widthAnchor()->constraintEqualToAnchor(column->widthAnchor()),
    });
    appkit::NSLayoutConstraint::activateConstraints({
        views_.icon->widthAnchor()->constraintEqualToAnchor(views_.icon->heightAnchor()),
        views_.icon->heightAnchor()->constraintEqualToConstant(72),
        // Beside the button, not under it: the button is taller than the
        // spinner's half height, so sharing its trailing edge would overlap.
        views_.spinner->centerYAnchor()->constraintEqualToAnchor(views_.actionButton->centerYAnchor()),
        views_.spinner->trailingAnchor()->constraintEqualToAnchor(views_.actionButton->leadingAnchor(), -8),
        views_.actionButton->topAnchor()->constraintEqualToAnchor(box.topAnchor(), 8),
        views_.actionButton->trailingAnchor()->constraintEqualToAnchor(box.trailingAnchor(), -8),
        // Undo takes the spinner's place (they never show together).
        views_.undoButton->centerYAnchor()->constraintEqualToAnchor(views_.actionButton->centerYAnchor()),
        views_.undoButton->trailingAnchor()->constraintEqualToAnchor(views_.actionButton->leadingAnchor(), -8),
    });
    // The texts end before the spinner's place beside the button (empty
    // while no check runs), so they never run under either and do not move
    // when a check starts: a long name is cut there, with an ellipsis.
    auto contentEdges = appkit::NSLayoutConstraint::edgeConstraints(content, boxView, appkit::NSEdgeInsets{8, 8, 8, 8});
    std::erase_if(contentEdges, [](const auto& edge) { return edge->firstAttribute() == appkit::NSLayoutAttribute::trailing; });
    // The texts end before the Undo button's place (wider than the
    // spinner's), whether it shows or not, so they do not move.
    contentEdges.push_back(content->trailingAnchor()->constraintEqualToAnchor(views_.undoButton->leadingAnchor(), -8));
    contentEdges.push_back(content->trailingAnchor()->constraintLessThanOrEqualToAnchor(views_.spinner->leadingAnchor(), -8));
    appkit::NSLayoutConstraint::activateConstraints(contentEdges);
  });
  box->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(box);
  auto edges = appkit::NSLayoutConstraint::edgeConstraints(box, self, appkit::NSEdgeInsets{0, inset.left, 0, inset.right});
  // The table measures a new row before it has a height, and before the
  // table has its width: a bottom and a trailing edge just below required
  // let that first pass lay out without a conflict.
  for (const auto& edge : edges) {
    auto attribute = edge->firstAttribute();
    if (attribute == appkit::NSLayoutAttribute::bottom || attribute == appkit::NSLayoutAttribute::trailing) edge->setPriority(999);
  }
  appkit::NSLayoutConstraint::activateConstraints(edges);
}

void LocalRepoInfoTVC::setInfo(std::shared_ptr<LocalPackageInfo> info) {
  if (info == info_) return;
  if (info_ && infoListener_) info_->removeListener(infoListener_);
  info_ = std::move(info);
  if (info_) {
    std::weak_ptr<LocalRepoInfoTVC> weakSelf = sharedAs<LocalRepoInfoTVC>();
    infoListener_ = info_->onChangeValue([weakSelf](const auto&) {
      if (auto self = weakSelf.lock()) self->packageChanged();
    });
  } else {
    infoListener_.reset();
  }
  updateViews();
}

void LocalRepoInfoTVC::updateViews() {
  if (!info_) {
    views_.name->setStringValue("");
    views_.path->setStringValue("");
    return;
  }
  auto [name, folder] = FilenameFormatter::nameAndFolder(info_->url());
  views_.name->setStringValue(name);
  views_.path->setStringValue(folder.value_or(std::string()));
  bool loading = info_->isLoading();
  views_.spinner->setIsSpinning(loading);
  // A check's row shows only its spinner; a fetch or update says what runs.
  views_.state->setHidden(loading && info_->state().activity() == LocalPackageInfo::State::Activity::checking);
  views_.undoButton->setHidden(!info_->updateUndo() || loading);
  auto texts = PackageRowTexts::of(*info_);
  views_.state->setStringValue(texts.state);
  views_.reason->setStringValue(texts.reason);
  views_.reason->setHidden(loading || texts.reason.empty());
  updateReasonColor();
  views_.reason->setToolTip(texts.reason.empty() ? std::nullopt : std::optional<std::string>(texts.reason));
  // Several changes are counted in the state line: the row names each
  // where the pointer rests on it, and to a reader (labelRowForAccessibility).
  std::string changes;
  for (const auto& line : texts.changes) changes += (changes.empty() ? "" : "\n") + line;
  setToolTip(changes.empty() ? std::nullopt : std::optional<std::string>(changes));
  labelRowForAccessibility();
  views_.actionButton->setTitle(texts.buttonTitle);
  if (views_.actionButton->action() != texts.buttonAction) actionChanged_ = std::chrono::steady_clock::now();
  views_.actionButton->setAction(texts.buttonAction);
}

appkit::CGFloat LocalRepoInfoTVC::textsHeight() const {
  appkit::CGFloat height = 0;
  for (const auto* label : {&views_.name, &views_.path, &views_.state, &views_.reason}) {
    if (!(*label)->isHidden()) height += (*label)->intrinsicContentSize().height;
  }
  return height;
}

void LocalRepoInfoTVC::packageChanged() {
  const appkit::CGFloat before = textsHeight();
  updateViews();
  if (textsHeight() == before) return;
  // The table measured the row for the lines it showed then, and a
  // package's own change comes without a reload: a line more or less (a
  // note, a reason, the state line of a check) asks it to measure again,
  // or the texts would be squeezed over each other.
  for (auto view = superview(); view; view = view->superview()) {
    if (auto table = std::dynamic_pointer_cast<appkit::NSTableView>(view)) {
      if (const auto row = table->rowForView(this); row >= 0) {
        table->noteHeightOfRowsWithIndexesChanged({static_cast<std::size_t>(row)});
      }
      return;
    }
  }
}

bool LocalRepoInfoTVC::buttonTakesClicks() const {
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - actionChanged_;
  return since.count() >= appkit::NSEvent::doubleClickInterval();
}

bool LocalRepoInfoTVC::pressedTooSoon(const std::shared_ptr<appkit::NSObject>& sender) const {
  if (!sender || sender != views_.actionButton) return false;
  const auto& event = appkit::NSApplication::shared()->currentEvent();
  return event && event->type == appkit::NSEventType::leftMouseUp && !buttonTakesClicks();
}

void LocalRepoInfoTVC::viewDidMoveToSuperview() {
  OvViewBase::viewDidMoveToSuperview();
  labelRowForAccessibility();
}

void LocalRepoInfoTVC::labelRowForAccessibility() {
  auto row = std::dynamic_pointer_cast<appkit::NSTableRowView>(superview());
  if (!row || !info_) return;
  std::string description = views_.state->isHidden() ? std::string("Checking for updates") : views_.state->stringValue();
  if (!views_.reason->isHidden() && !views_.reason->stringValue().empty()) {
    description += " " + views_.reason->stringValue();
  }
  // The changes the tool tip lists, a line each; the folder then on a line
  // of its own.
  const auto& changes = toolTip();
  if (changes) description += "\n" + *changes;
  if (!views_.path->stringValue().empty()) description += (changes ? "\nIn " : " In ") + views_.path->stringValue() + ".";
  row->setAccessibilityLabel(views_.name->stringValue());
  row->setAccessibilityHelp(description);
}

void LocalRepoInfoTVC::updateReasonColor() {
  // The colour of the pages' failure reasons (the kit's status view).
  views_.reason->setTextColor(appkit::NSColor::withWhite(effectiveAppearance()->isDark() ? 0.72 : 0.3, 1));
  // A label cut in the middle keeps the colour it was drawn with first:
  // given again, it takes the appearance's.
  views_.path->setTextColor(nullptr);
  views_.path->setTextColor(appkit::NSColor::secondaryLabelColor());
}

std::string LocalRepoInfoTVC::changeMessage(const std::vector<PackagePins::Pin>& added,
                                            const std::vector<PackagePins::Update>& updated,
                                            const std::vector<PackagePins::Pin>& removed) {
  return PackageRowTexts::changeMessage(added, updated, removed);
}

void LocalRepoInfoTVC::cancelOperation(const std::shared_ptr<appkit::NSObject>& sender) {
  if (info_ && !pressedTooSoon(sender)) PackageUpdateService::shared()->cancelCheck(info_);
}

void LocalRepoInfoTVC::checkPackage(const std::shared_ptr<appkit::NSObject>& sender) {
  if (info_ && !pressedTooSoon(sender)) PackageUpdateService::shared()->checkForUpdates(info_);
}

void LocalRepoInfoTVC::fetchPackage(const std::shared_ptr<appkit::NSObject>& sender) {
  if (info_ && !pressedTooSoon(sender)) PackageUpdateService::shared()->fetchPackage(info_);
}

void LocalRepoInfoTVC::updatePackage(const std::shared_ptr<appkit::NSObject>& sender) {
  if (info_ && !pressedTooSoon(sender)) PackageUpdateService::shared()->updatePackage(info_);
}

void LocalRepoInfoTVC::undoUpdate(const std::shared_ptr<appkit::NSObject>&) {
  if (info_) PackageUpdateService::shared()->undoUpdate(info_);
}

}  // namespace wendaro
