/*
 * Turns an ordered list of views, each tagged with a gravity area, into layout constraints that
 * place them in a row or a column. Setters and list edits touch stored state and then mark the
 * constraints as stale; no constraint is built at that moment. The update pass drops the previous
 * set, sorts the undetached views by area, builds the stacking axis in one of two ways and then
 * the cross axis, and activates the result together. The entry list decides what is arranged,
 * while the view tree decides what is a subview, so the code that adds and removes views keeps the
 * two in step.
 */
#include "Platform/AppKit/Containers/NSStackView.h"

#include <algorithm>

#include "Platform/AppKit/MainThreadCheck.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSStackView, NSView)

namespace {

using StackAttr = NSLayoutAttribute;
using StackRel = NSLayoutRelation;

// first.attribute (relation) second.secondAttribute + constant at the
// priority; a null second item relates to the constant alone.
std::shared_ptr<NSLayoutConstraint> stackConstraint(const std::shared_ptr<NSView>& first, StackAttr attribute, StackRel relation,
                                           const std::shared_ptr<NSView>& second, StackAttr secondAttribute,
                                           CGFloat constant, NSLayoutPriority priority = NSLayoutPriorityRequired) {
  // With no second item the second attribute has to be notAnAttribute, so callers may pass a real
  // attribute there and have it ignored. The multiplier is fixed at 1: each constraint is an
  // offset, never a ratio.
  auto c = NSLayoutConstraint::withItem(first, attribute, relation, second,
                                        second ? secondAttribute : StackAttr::notAnAttribute, 1, constant);
  c->setPriority(priority);
  c->setIdentifier("NSStackView");
  return c;
}

// The attributes of one axis: its two edges, its centre and its length.
struct StackAxis {
  StackAttr lead, trail, center, length;
};
constexpr StackAxis horizontalAxis{StackAttr::leading, StackAttr::trailing, StackAttr::centerX, StackAttr::width};
constexpr StackAxis verticalAxis{StackAttr::top, StackAttr::bottom, StackAttr::centerY, StackAttr::height};

// The alignment of the other axis that stands for the same place.
StackAttr stackAlignmentForOrientation(StackAttr a, NSUserInterfaceLayoutOrientation orientation) {
  // A row aligns its views vertically and a column horizontally, so an attribute of the stacking
  // axis has to be translated. The change is not fully reversible: left becomes top in a row, and
  // top comes back as leading in a column.
  bool row = orientation == NSUserInterfaceLayoutOrientation::horizontal;
  if (row && isHorizontalAttribute(a)) {
    switch (a) {
      case StackAttr::left: case StackAttr::leading: return StackAttr::top;
      case StackAttr::right: case StackAttr::trailing: return StackAttr::bottom;
      case StackAttr::width: return StackAttr::height;
      default: return StackAttr::centerY;
    }
  }
  if (!row && !isHorizontalAttribute(a)) {
    switch (a) {
      case StackAttr::top: return StackAttr::leading;
      case StackAttr::bottom: return StackAttr::trailing;
      case StackAttr::height: return StackAttr::width;
      default: return StackAttr::centerX;
    }
  }
  // The attribute already belongs to the cross axis of this orientation and passes through
  // unchanged.
  return a;
}

// Slot in hugging_ and clipping_: 0 for horizontal, 1 for vertical. The build methods index the
// arrays with the same numbers directly, so the order must stay the same in both places.
int orientationIndex(NSLayoutConstraintOrientation orientation) { return orientation == NSLayoutConstraintOrientation::horizontal ? 0 : 1; }

}  // namespace

NSStackView::~NSStackView() = default;

// Defers the work to the next update-constraints pass, so several edits in a row cost one rebuild.
void NSStackView::changed() { setNeedsUpdateConstraints(true); }

void NSStackView::setOrientation(NSUserInterfaceLayoutOrientation orientation) {
  APPKIT_MAIN_THREAD_ONLY();
  if (orientation_ == orientation) return;
  orientation_ = orientation;
  // Uses the new orientation, so an alignment chosen for a row keeps its meaning in a column:
  // bottom turns into trailing. The cross-axis build translates again, since setAlignment stores
  // its argument as given.
  alignment_ = stackAlignmentForOrientation(alignment_, orientation);
  changed();
}

void NSStackView::setAlignment(NSLayoutAttribute alignment) {
  APPKIT_MAIN_THREAD_ONLY();
  alignment_ = alignment;
  changed();
}

void NSStackView::setSpacing(CGFloat spacing) {
  APPKIT_MAIN_THREAD_ONLY();
  spacing_ = spacing;
  changed();
}

void NSStackView::setEdgeInsets(NSEdgeInsets insets) {
  APPKIT_MAIN_THREAD_ONLY();
  edgeInsets_ = insets;
  changed();
}

void NSStackView::setDistribution(NSStackViewDistribution distribution) {
  APPKIT_MAIN_THREAD_ONLY();
  distribution_ = distribution;
  changed();
}

void NSStackView::setDetachesHiddenViews(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  detachesHiddenViews_ = flag;
  changed();
}

NSLayoutPriority NSStackView::huggingPriorityForOrientation(NSLayoutConstraintOrientation orientation) const {
  return hugging_[orientationIndex(orientation)];
}

void NSStackView::setHuggingPriority(NSLayoutPriority priority, NSLayoutConstraintOrientation orientation) {
  APPKIT_MAIN_THREAD_ONLY();
  auto accepted = acceptedPriority(priority, hugging_[orientationIndex(orientation)], "stack hugging priority");
  // Without an accepted value the old priority stays and no rebuild is scheduled.
  if (!accepted) return;
  hugging_[orientationIndex(orientation)] = *accepted;
  changed();
}

NSLayoutPriority NSStackView::clippingResistancePriorityForOrientation(NSLayoutConstraintOrientation orientation) const {
  return clipping_[orientationIndex(orientation)];
}

void NSStackView::setClippingResistancePriority(NSLayoutPriority priority, NSLayoutConstraintOrientation orientation) {
  APPKIT_MAIN_THREAD_ONLY();
  auto accepted = acceptedPriority(priority, clipping_[orientationIndex(orientation)], "stack clipping resistance priority");
  if (!accepted) return;
  clipping_[orientationIndex(orientation)] = *accepted;
  changed();
}

std::optional<CGFloat> NSStackView::customSpacingAfterView(const std::shared_ptr<NSView>& view) const {
  for (const auto& [v, spacing] : customSpacing_) {
    if (v.lock() == view) return spacing;
  }
  return std::nullopt;
}

void NSStackView::setCustomSpacing(CGFloat spacing, const std::shared_ptr<NSView>& afterView) {
  APPKIT_MAIN_THREAD_ONLY();
  // Drops the earlier entry for this view, so a view has at most one custom spacing and the first
  // match in a lookup is the current one. Entries whose view has died are cleared out on the way,
  // as the list holds its views weakly.
  std::erase_if(customSpacing_, [&](const auto& e) { return e.first.expired() || e.first.lock() == afterView; });
  customSpacing_.emplace_back(afterView, spacing);
  changed();
}

// The gap to leave behind a view. With a spacing of 8 and a custom 20 after B, the views A, B, C
// get 8 between A and B and 20 between B and C.
CGFloat NSStackView::spacingAfter(const NSView& view) const {
  for (const auto& [v, spacing] : customSpacing_) {
    if (v.lock().get() == &view) return spacing;
  }
  return spacing_;
}

// --- The views

std::vector<std::shared_ptr<NSView>> NSStackView::arrangedSubviews() const {
  std::vector<std::shared_ptr<NSView>> list;
  // Areas may be interleaved in entries_, so the list is gathered area by area; within an area the
  // order of entries_ is the order on screen.
  for (auto gravity : {NSStackViewGravity::leading, NSStackViewGravity::center, NSStackViewGravity::trailing}) {
    for (const auto& e : entries_) {
      if (e.gravity == gravity) list.push_back(e.view);
    }
  }
  return list;
}

std::vector<std::shared_ptr<NSView>> NSStackView::viewsInGravity(NSStackViewGravity gravity) const {
  std::vector<std::shared_ptr<NSView>> list;
  for (const auto& e : entries_) {
    if (e.gravity == gravity) list.push_back(e.view);
  }
  return list;
}

// Returns end() when the view is not arranged, which includes null, because null views are turned
// away before they are stored. The iterator is good until entries_ is next edited.
std::vector<NSStackView::Entry>::iterator NSStackView::find(const NSView* view) {
  return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.view.get() == view; });
}

// Prepares a view for a new entry, which the caller must then insert. Erasing the old entry keeps
// a view from being arranged twice, and turning off the autoresizing translation stops its frame
// from producing constraints that compete with those of the stack.
void NSStackView::adopt(const std::shared_ptr<NSView>& view) {
  if (auto old = find(view.get()); old != entries_.end()) entries_.erase(old);
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (view->superview().get() != this) addSubview(view);
}

void NSStackView::setViews(const std::vector<std::shared_ptr<NSView>>& views, NSStackViewGravity gravity) {
  APPKIT_MAIN_THREAD_ONLY();
  // Walks a copy of the area, because removeView edits entries_ in each round. A view that is in
  // both the old and the new list leaves the view tree and is added again below.
  for (const auto& old : viewsInGravity(gravity)) removeView(old);
  for (const auto& view : views) {
    if (view) addView(view, gravity);
  }
}

void NSStackView::addView(const std::shared_ptr<NSView>& view, NSStackViewGravity gravity) {
  // The size of the whole list is at least the size of the area, so the index lies past the area's
  // end and the view is appended.
  insertView(view, entries_.size(), gravity);
}

void NSStackView::insertView(const std::shared_ptr<NSView>& view, std::size_t index, NSStackViewGravity gravity) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!view || view.get() == this) return;
  // Comes before the search, since erasing an old entry shifts positions and invalidates
  // iterators. The index therefore counts without the view itself: moving A to index 1 in A, B, C
  // gives B, A, C.
  adopt(view);
  // Entries keep the order of each area; the index counts within the area.
  auto at = entries_.end();
  std::size_t seen = 0;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->gravity != gravity) continue;
    if (seen++ == index) {
      at = it;
      break;
    }
  }
  // If the index was not reached, the entry goes to the end of the whole list. That is also the
  // end of its area, as readers filter by gravity.
  entries_.insert(at, Entry{view, gravity});
  changed();
}

void NSStackView::removeView(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  auto it = find(view.get());
  if (it == entries_.end()) return;
  // Erased before the view leaves the tree, so that willRemoveSubview no longer finds an entry and
  // has nothing left to do.
  entries_.erase(it);
  changed();
  if (view->superview().get() == this) view->removeFromSuperview();
}

void NSStackView::addArrangedSubview(const std::shared_ptr<NSView>& view) {
  NSStackViewGravity gravity = NSStackViewGravity::leading;
  // Looks from the back for an area in use. The choice is made before an already arranged view is
  // taken out, so the sole trailing view, added again, stays in the trailing area.
  for (auto g : {NSStackViewGravity::trailing, NSStackViewGravity::center}) {
    if (!viewsInGravity(g).empty()) {
      gravity = g;
      break;
    }
  }
  if (view && find(view.get()) != entries_.end()) removeArrangedSubview(view);
  addView(view, gravity);
}

void NSStackView::insertArrangedSubview(const std::shared_ptr<NSView>& view, std::size_t index) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!view || view.get() == this) return;
  // Taken out first, so the index counts over the remaining views: moving A to index 2 in A, B, C
  // leaves B, C, and 2 is then past the end, which appends.
  if (find(view.get()) != entries_.end()) removeArrangedSubview(view);
  auto arranged = arrangedSubviews();
  if (index >= arranged.size()) {
    addArrangedSubview(view);
    return;
  }
  // Joins the area of the view it is put before.
  auto before = find(arranged[index].get());
  // Copied now, because the iterator may not outlive the call to adopt; the position is looked up
  // again for the insertion.
  NSStackViewGravity gravity = before->gravity;
  adopt(view);
  entries_.insert(find(arranged[index].get()), Entry{view, gravity});
  changed();
}

void NSStackView::removeArrangedSubview(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  auto it = find(view.get());
  if (it == entries_.end()) return;
  entries_.erase(it);
  changed();
}

std::vector<std::shared_ptr<NSView>> NSStackView::detachedViews() const {
  std::vector<std::shared_ptr<NSView>> list;
  for (const auto& view : arrangedSubviews()) {
    if (isDetached(*view)) list.push_back(view);
  }
  return list;
}

// Covers a view that is removed from the tree directly and not through the stack. Its entry must
// go too, or the next rebuild would constrain a view that is no longer a subview.
void NSStackView::willRemoveSubview(const std::shared_ptr<NSView>& subview) {
  NSView::willRemoveSubview(subview);
  if (auto it = find(subview.get()); it != entries_.end()) {
    entries_.erase(it);
    changed();
  }
}

void NSStackView::subviewDidChangeHidden(NSView& subview) {
  NSView::subviewDidChangeHidden(subview);
  // When hidden views are not detached they keep their constraints, so a change of visibility
  // needs no rebuild.
  if (detachesHiddenViews_ && find(&subview) != entries_.end()) changed();
}

// --- Constraints

void NSStackView::updateConstraints() {
  // The old set goes first, so that constraints from the previous state never act alongside the
  // new ones. own_ holds what this stack built and leaves constraints added by others alone.
  NSLayoutConstraint::deactivateConstraints(own_);
  own_.clear();
  std::vector<std::shared_ptr<NSView>> visible;
  std::vector<std::vector<std::shared_ptr<NSView>>> groups;
  for (auto gravity : {NSStackViewGravity::leading, NSStackViewGravity::center, NSStackViewGravity::trailing}) {
    std::vector<std::shared_ptr<NSView>> group;
    for (const auto& e : entries_) {
      if (e.gravity == gravity && !isDetached(*e.view)) group.push_back(e.view);
    }
    visible.insert(visible.end(), group.begin(), group.end());
    // Empty areas are pushed as well: buildStackingAxis reads the leading, centre and trailing
    // groups at the fixed indices 0, 1 and 2.
    groups.push_back(std::move(group));
  }
  if (distribution_ == NSStackViewDistribution::gravityAreas) {
    buildStackingAxis(groups, own_);
  } else {
    // Gravity plays no part in filling beyond the order of the views.
    buildFill(visible, own_);
  }
  buildCrossAxis(visible, own_);
  NSLayoutConstraint::activateConstraints(own_);
  NSView::updateConstraints();
}

void NSStackView::buildStackingAxis(const std::vector<std::vector<std::shared_ptr<NSView>>>& groups,
                                    NSLayoutConstraints& out) {
  auto self = sharedAs<NSView>();
  bool row = orientation_ == NSUserInterfaceLayoutOrientation::horizontal;
  const StackAxis& a = row ? horizontalAxis : verticalAxis;
  CGFloat leadInset = row ? edgeInsets_.left : edgeInsets_.top;
  CGFloat trailInset = row ? edgeInsets_.right : edgeInsets_.bottom;
  // Just below the stack's priority, so that views hugging at the same
  // priority keep their sizes and the gaps take the room.
  NSLayoutPriority hug = std::max<NSLayoutPriority>(1, hugging_[row ? 0 : 1] - 0.5f);
  NSLayoutPriority clip = clipping_[row ? 0 : 1];
  const auto& leading = groups[0];
  const auto& center = groups[1];
  const auto& trailing = groups[2];

  if (leading.empty() && center.empty() && trailing.empty()) {
    // With nothing to show, the stack is pulled to the sum of its insets: 10 and 6 give a length
    // of 16.
    out.push_back(stackConstraint(self, a.length, StackRel::equal, nullptr, a.length, leadInset + trailInset, hug));
    return;
  }
  // Each area is a chain at its spacings.
  for (const auto& group : groups) {
    for (std::size_t i = 1; i < group.size(); ++i) {
      out.push_back(stackConstraint(group[i], a.lead, StackRel::equal, group[i - 1], a.trail, spacingAfter(*group[i - 1])));
    }
  }
  // The leading area starts at the leading edge, the trailing one ends at
  // the trailing edge; free ends keep their distance and are pulled to it.
  std::vector<const std::vector<std::shared_ptr<NSView>>*> present;
  for (const auto& group : groups) {
    if (!group.empty()) present.push_back(&group);
  }
  // The return above guarantees at least one area with views, so front() and back() are valid.
  // When the leading area has views it is the first one present, and likewise the trailing area is
  // the last.
  const auto& first = present.front()->front();
  const auto& last = present.back()->back();
  if (!leading.empty()) {
    out.push_back(stackConstraint(first, a.lead, StackRel::equal, self, a.lead, leadInset));
  } else {
    // A free end takes a pair of constraints: the inequality stops views from crossing the inset
    // at the clipping priority, and the weaker equality closes the distance when nothing stronger
    // wants the room.
    out.push_back(stackConstraint(first, a.lead, StackRel::greaterThanOrEqual, self, a.lead, leadInset, clip));
    out.push_back(stackConstraint(first, a.lead, StackRel::equal, self, a.lead, leadInset, hug));
  }
  if (!trailing.empty()) {
    out.push_back(stackConstraint(last, a.trail, StackRel::equal, self, a.trail, -trailInset));
  } else {
    out.push_back(stackConstraint(last, a.trail, StackRel::lessThanOrEqual, self, a.trail, -trailInset, clip));
    out.push_back(stackConstraint(last, a.trail, StackRel::equal, self, a.trail, -trailInset, hug));
  }
  // Links neighbouring areas that have views, so with an empty centre the trailing area is tied
  // straight to the leading one.
  for (std::size_t i = 1; i < present.size(); ++i) {
    const auto& before = present[i - 1]->back();
    const auto& after = present[i]->front();
    CGFloat gap = spacingAfter(*before);
    out.push_back(stackConstraint(after, a.lead, StackRel::greaterThanOrEqual, before, a.trail, gap, clip));
    out.push_back(stackConstraint(after, a.lead, StackRel::equal, before, a.trail, gap, hug));
  }
  // With room to spare the centre area sits in the middle (just below the
  // hugging, which decides first how much room there is).
  if (!center.empty()) {
    // Half a step lower again, such as 249 after 249.5, so centring gives way to the pull on the
    // gaps.
    NSLayoutPriority centring = std::max<NSLayoutPriority>(1, hug - 0.5f);
    // Three views put the middle of the one at index 1 on the centre line. With four, the trailing
    // edge of index 1 sits half a gap before it: 4 for a spacing of 8.
    if (center.size() % 2 == 1) {
      out.push_back(stackConstraint(center[center.size() / 2], a.center, StackRel::equal, self, a.center, 0, centring));
    } else {
      // The middle gap of an even area on the centre line.
      const auto& left = center[center.size() / 2 - 1];
      out.push_back(stackConstraint(left, a.trail, StackRel::equal, self, a.center, -spacingAfter(*left) / 2, centring));
    }
  }
}

void NSStackView::buildFill(const std::vector<std::shared_ptr<NSView>>& visible, NSLayoutConstraints& out) {
  auto self = sharedAs<NSView>();
  bool row = orientation_ == NSUserInterfaceLayoutOrientation::horizontal;
  const StackAxis& a = row ? horizontalAxis : verticalAxis;
  CGFloat leadInset = row ? edgeInsets_.left : edgeInsets_.top;
  CGFloat trailInset = row ? edgeInsets_.right : edgeInsets_.bottom;
  if (visible.empty()) {
    // Nothing competes with the pull here, so the hugging priority is used without the reduction
    // made for gravity areas.
    out.push_back(stackConstraint(self, a.length, StackRel::equal, nullptr, a.length, leadInset + trailInset, hugging_[row ? 0 : 1]));
    return;
  }
  // Both ends and the gaps in between are required, so extra or missing room has to be taken up by
  // the views themselves.
  out.push_back(stackConstraint(visible.front(), a.lead, StackRel::equal, self, a.lead, leadInset));
  for (std::size_t i = 1; i < visible.size(); ++i) {
    out.push_back(stackConstraint(visible[i], a.lead, StackRel::equal, visible[i - 1], a.trail, spacingAfter(*visible[i - 1])));
    if (distribution_ == NSStackViewDistribution::fillEqually) {
      // Measuring against the first view makes the lengths equal throughout. A stack 316 long with
      // zero insets, three views and a spacing of 8 leaves 300, or 100 for each view.
      out.push_back(stackConstraint(visible[i], a.length, StackRel::equal, visible.front(), a.length, 0));
    }
  }
  out.push_back(stackConstraint(visible.back(), a.trail, StackRel::equal, self, a.trail, -trailInset));
}

void NSStackView::buildCrossAxis(const std::vector<std::shared_ptr<NSView>>& visible, NSLayoutConstraints& out) {
  auto self = sharedAs<NSView>();
  bool row = orientation_ == NSUserInterfaceLayoutOrientation::horizontal;
  // The other axis from the one being stacked; the insets and the hugging index below are swapped
  // to match.
  const StackAxis& a = row ? verticalAxis : horizontalAxis;
  CGFloat leadInset = row ? edgeInsets_.top : edgeInsets_.left;
  CGFloat trailInset = row ? edgeInsets_.bottom : edgeInsets_.right;
  NSLayoutPriority hug = hugging_[row ? 1 : 0];

  StackAttr align = stackAlignmentForOrientation(alignment_, orientation_);
  bool start = align == StackAttr::top || align == StackAttr::leading || align == StackAttr::left;
  bool end = align == StackAttr::bottom || align == StackAttr::trailing || align == StackAttr::right;
  bool fill = align == StackAttr::width || align == StackAttr::height;
  bool baseline = align == StackAttr::firstBaseline || align == StackAttr::lastBaseline;
  // An alignment that fits none of the groups above is treated as centred.
  bool centred = !start && !end && !fill && !baseline;
  for (const auto& view : visible) {
    if (centred) {
      // On the centre line the margins on both sides are equal: only the
      // one with the larger inset can bind.
      out.push_back(stackConstraint(view, a.center, StackRel::equal, self, a.center, 0));
      // With insets of 10 and 4 in a stack 40 high, a centred view that keeps 10 from the top also
      // keeps 10 from the bottom, which more than covers the 4.
      if (leadInset >= trailInset) {
        out.push_back(stackConstraint(view, a.lead, StackRel::greaterThanOrEqual, self, a.lead, leadInset));
      } else {
        out.push_back(stackConstraint(view, a.trail, StackRel::lessThanOrEqual, self, a.trail, -trailInset));
      }
      continue;
    }
    // The aligned side is pinned and the other one merely kept inside its inset; filling pins both
    // and so stretches the view. Baseline alignment pins neither, as the position comes from the
    // shared baseline.
    out.push_back(stackConstraint(view, a.lead, start || fill ? StackRel::equal : StackRel::greaterThanOrEqual, self, a.lead, leadInset));
    out.push_back(stackConstraint(view, a.trail, end || fill ? StackRel::equal : StackRel::lessThanOrEqual, self, a.trail, -trailInset));
    if (baseline && view != visible.front()) {
      out.push_back(stackConstraint(view, align, StackRel::equal, visible.front(), align, 0));
    }
  }
  // Baseline-aligned views hang from the top when the stack is taller.
  if (baseline && !visible.empty()) {
    // One below the hugging priority, 249 against 250, so shrinking the stack is settled before
    // the first view is drawn to the edge.
    out.push_back(stackConstraint(visible.front(), a.lead, StackRel::equal, self, a.lead, leadInset, std::max<NSLayoutPriority>(1, hug - 1)));
  }
  // The stack is as small across as its views let it be. Last: the views
  // then set the stack's length, where the hugging would leave it at zero.
  out.push_back(stackConstraint(self, a.length, StackRel::equal, nullptr, a.length, leadInset + trailInset, hug));
}

}  // namespace appkit
