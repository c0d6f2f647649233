/*
 * Shows a vector of values as table rows and carries double clicks, edits and drops back to it.
 * makeView builds the scroll view and runs setupTableView on its table, where the upper layer
 * installs itself as data source and delegate. The table then asks for counts, heights and cells,
 * which come from numberOfObjects, objectAtRow, viewForIdentifier and pushValueIntoCell.
 * OvTableValueBox converts values on the way out and on the way back from an edit. The click
 * callback and drop types are read while the table is configured, so they have to be set before
 * the view is made.
 */
#pragma once
// A table view controller over a list of objects of one type, in two
// layers: the base owns the list, builds a one-column table in a scroll
// view, makes and fills cells and handles double clicks; the controller on
// top is the table's data source and delegate (every message it answers is
// overridable under the message's name). The value and object cells hold the
// value of their row.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Basalt/Foundation/ArrayExtensions.h"
#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Duokit/AppKit/NSTableViewCell.h"
#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/Foundation/FatalError.h"

namespace basalt {

// Boxing of row values as any-values and back.
template <class T>
struct OvTableValueBox {
  // A type that no any-value can be built from becomes an empty value, so its rows reach their
  // cells as nil.
  static foundation::AnyValue box(const T& value) {
    if constexpr (std::is_constructible_v<foundation::AnyValue, const T&>) return foundation::AnyValue(value);
    else return {};
  }
  // The inverse of box, chosen at compile time by T. No answer means the value doesn't hold a T.
  static std::optional<T> unbox(const foundation::AnyValue& value) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (auto* text = value.asString()) return *text;
      return std::nullopt;
    } else if constexpr (std::is_same_v<T, bool>) {
      // bool counts as an integral type too, so it has to be taken before the integer branch.
      return value.asBool();
    } else if constexpr (std::is_integral_v<T>) {
      if (auto n = value.numberAsInt64()) return static_cast<T>(*n);
      return std::nullopt;
    } else if constexpr (std::is_floating_point_v<T>) {
      if (auto n = value.numberAsDouble()) return static_cast<T>(*n);
      return std::nullopt;
    } else if constexpr (requires { typename T::element_type; }) {
      // A T with an element_type is treated as a shared pointer: the value is asked for the
      // pointee type, and a null result becomes no answer.
      if (auto object = value.template object<typename T::element_type>()) return object;
      return std::nullopt;
    } else {
      // Other types can't be read back, so an edit of such a row is ignored by
      // tableView_setObjectValue_forTableColumn_row.
      return std::nullopt;
    }
  }
};

// Cells that load a value.
class OvLoadableCell {
 public:
  virtual ~OvLoadableCell() = default;
  // Lets a caller fill a cell without knowing its T: the value comes in boxed and the cell unboxes
  // it.
  virtual void loadValue(const foundation::AnyValue& value) = 0;
};

// A cell holding a value of any type.
template <class T>
class OvValueTableViewCell : public appkit::NSTableViewCell, public OvLoadableCell {
 public:
  OvValueTableViewCell(duokit::UXTableViewCellStyle style, const std::optional<std::string>& reuseIdentifier)
      : NSTableViewCell(style, reuseIdentifier) {}
  // Runs setup before the first load, so an override of load can count on what setup made. This is
  // not done in the constructor, because virtual calls there would not reach a subclass's
  // overrides.
  void awakeFromInit() override {
    NSTableViewCell::awakeFromInit();
    setup();
    load(std::nullopt);
  }
  const std::optional<T>& representedObject() const { return representedObject_; }
  virtual void setRepresentedObject(std::optional<T> value) { representedObject_ = std::move(value); }
  virtual void setup() {}
  // The point to override for showing a value. An override has to call this one or
  // setRepresentedObject, or the cell won't remember its value. No value means an empty cell.
  virtual void load(const std::optional<T>& value) { setRepresentedObject(value); }
  // A value of another type loads nothing.
  void loadValue(const foundation::AnyValue& value) override { load(OvTableValueBox<T>::unbox(value)); }

 private:
  std::optional<T> representedObject_;
};

// The same for object types, held by a strong reference.
template <class T>
class OvObjectTableViewCell : public appkit::NSTableViewCell, public OvLoadableCell {
 public:
  OvObjectTableViewCell(duokit::UXTableViewCellStyle style, const std::optional<std::string>& reuseIdentifier)
      : NSTableViewCell(style, reuseIdentifier) {}
  // Same order as in the value cell: setup first, then a load of null to start empty.
  void awakeFromInit() override {
    NSTableViewCell::awakeFromInit();
    setup();
    load(nullptr);
  }
  const std::shared_ptr<T>& representedObject() const { return representedObject_; }
  virtual void setRepresentedObject(std::shared_ptr<T> value) { representedObject_ = std::move(value); }
  virtual void setup() {}
  virtual void load(const std::shared_ptr<T>& value) { setRepresentedObject(value); }
  // A value holding no T gives a null pointer, so load has to accept null.
  void loadValue(const foundation::AnyValue& value) override { load(value.template object<T>()); }

 private:
  std::shared_ptr<T> representedObject_;
};

// The pasteboard type of reordering drags inside the table.
inline const std::string& ovTableReorderPasteboardType() {
  // Used both to register the table for drops and to write the drag; the two have to agree or the
  // table won't be offered its own rows.
  static const std::string type = "org.orvane.orv.indexset";
  return type;
}

// The list layer. Rows are reached through numberOfObjects, objectAtRow, setObjectAtRow and
// moveObject, so a subclass that keeps its rows outside arrangedObjects has to override these
// together.
template <class T>
class OvTableViewControllerBase : public OvViewControllerBase {
 public:
  // A value answered here insets the table's scroll view on all four sides.
  virtual std::optional<appkit::CGFloat> contentInset() const { return std::nullopt; }

  // The row being reordered: set when a drag starts, read and cleared by
  // tableView_acceptDrop_row_dropOperation.
  std::optional<std::size_t> dragSourceIndex;
  // Called on a double click, with the row's object. setupTableView attaches the action only if
  // this is already set, so a callback given after the table is built isn't connected.
  std::function<void(const T&)> cbRowClick;
  virtual void onRowClick(std::function<void(const T&)> callback) { cbRowClick = std::move(callback); }

  // The view when it is a table, else the table below it (a miss stops the
  // program).
  virtual std::shared_ptr<appkit::NSTableView> tableView() {
    auto v = view();
    // With the default makeView the view is the scroll view, so this cast misses and the search
    // below finds the table.
    if (auto table = std::dynamic_pointer_cast<appkit::NSTableView>(v)) return table;
    return v->template requiredSubviewOfClass<appkit::NSTableView>();
  }

  // An absent value is pushed as nil rather than skipped, which clears what a reused cell showed
  // for its former row.
  virtual void pushValueIntoCell(const std::optional<T>& value, const std::shared_ptr<appkit::NSView>& cell) {
    foundation::AnyValue boxed = value ? OvTableValueBox<T>::box(*value) : foundation::AnyValue{};
    if (auto duo = std::dynamic_pointer_cast<appkit::NSTableViewCell>(cell)) {
      duo->textLabel()->setObjectValue(boxed);
    } else if (auto control = std::dynamic_pointer_cast<appkit::NSControl>(cell)) {
      control->setObjectValue(boxed);
    } else {
      // A null cell ends up here too, since both casts fail on it.
      console::warn("don't know how to push value into cell:", cell ? cell->description() : std::string("nil"), boxed);
    }
  }

  // Also the identifier and title of the single column.
  std::string defaultCellID = "cell";
  // Rows whose cells are laid out differently need different identifiers, because both cell reuse
  // and the cached sizing cell go by this string alone.
  virtual std::string cellIdentifierForRow(appkit::NSInteger) { return defaultCellID; }
  // The identifier is passed on as the cell's reuse identifier, by which the table can find the
  // cell again.
  virtual std::shared_ptr<appkit::NSView> makeCell(const std::string& identifier, appkit::NSInteger, appkit::NSTableView&) {
    return appkit::make<appkit::NSTableViewCell>(duokit::UXTableViewCellStyle::subtitle, identifier);
  }
  virtual std::shared_ptr<appkit::NSView> viewForIdentifier(const std::string& identifier, appkit::NSInteger row,
                                                           appkit::NSTableView& table) {
    if (auto reused = table.makeViewWithIdentifier(identifier, sharedAs<appkit::NSObject>())) {
      // Only reused cells are checked. A makeCell override that returns another kind of view
      // passes the first time and stops the program once the table hands that view back.
      if (!std::dynamic_pointer_cast<appkit::NSTableCellView>(reused)) {
        foundation::fatalError("a reused table cell is not an NSTableCellView");
      }
      return reused;
    }
    return makeCell(identifier, row, table);
  }

  // Has to be on before the table is built: dropTypes adds the reorder type only then, while the
  // drag and drop methods read the flag each time.
  bool allowRowReordering = false;
  // One measuring cell per cell identifier, filled on demand by tableView_heightOfRow and kept for
  // later rows.
  std::map<std::string, std::shared_ptr<appkit::NSView>> sizingViews;

  virtual void setupTableView(const std::shared_ptr<appkit::NSTableView>& table) {
    table->setHeaderView(nullptr);
    table->setFloatsGroupRows(false);
    table->setRowSizeStyle(appkit::NSTableViewRowSizeStyle::defaultSize);
    table->setAllowsColumnResizing(false);
    table->setColumnAutoresizingStyle(appkit::NSTableViewColumnAutoresizingStyle::firstColumnOnly);
    table->setLayerContentsRedrawPolicy(1);
    auto column = appkit::make<appkit::NSTableColumn>(defaultCellID);
    column->setTitle(defaultCellID);
    table->addTableColumn(column);
    table->sizeLastColumnToFit();
    // The controller is the target, and the action comes back by name through performAction.
    if (cbRowClick) table->withTargetDoubleAction(sharedAs<appkit::NSObject>(), "onDoubleClick:");
  }

  // onDoubleClick: is the table's double action.
  bool respondsToSelector(std::string_view selector) const override {
    return selector == "onDoubleClick:" || OvViewControllerBase::respondsToSelector(selector);
  }
  // Has to handle the same names as respondsToSelector, so a further action needs a line in both.
  // True means the action was handled.
  bool performAction(std::string_view selector, const std::shared_ptr<appkit::NSObject>& sender) override {
    if (selector != "onDoubleClick:") return OvViewControllerBase::performAction(selector, sender);
    onDoubleClick(sender);
    return true;
  }

  virtual void onDoubleClick(const std::shared_ptr<appkit::NSObject>& sender) {
    // Possible when the callback was cleared after the table was set up.
    if (!cbRowClick) {
      console::warn("detected double-click, but no row callback active?", description());
      return;
    }
    auto table = std::dynamic_pointer_cast<appkit::NSTableView>(sender);
    if (!table) return;
    appkit::NSInteger row = table->clickedRow();
    // clickedRow is -1 when the click hit no row, so the sign is tested before the cast to an
    // unsigned type.
    if (row < 0 || static_cast<std::size_t>(row) >= numberOfObjects()) return;
    // A copy, so the callback may change the list without losing the object it was given.
    std::optional<T> object = objectAtRow(static_cast<std::size_t>(row));
    if (!object) {
      console::error("no object for clicked row?", row);
      return;
    }
    cbRowClick(*object);
  }

  virtual std::shared_ptr<appkit::NSView> makeTableScrollView() {
    auto scroll = viewFactory()->makeConfiguredTableScrollView([&](const std::shared_ptr<appkit::NSTableView>& table) {
      // A virtual call: in OvTableViewController it also sets the data source and delegate.
      setupTableView(table);
      if (auto types = dropTypes(); !types.empty()) table->registerForDraggedTypes(types);
    });
    if (auto inset = contentInset()) {
      // Left on, the scroll view would work out its own insets and replace the ones set next.
      scroll->setAutomaticallyAdjustsContentInsets(false);
      scroll->setContentInsets(appkit::NSEdgeInsets{*inset, *inset, *inset, *inset});
    }
    return scroll;
  }
  std::shared_ptr<appkit::NSView> makeView() override { return makeTableScrollView(); }

  // Chooses row-by-row table updates over a full reload after a drop, for reordering and for drops
  // from elsewhere alike.
  bool animatedReorder = false;
  // Registered whether or not reordering is allowed.
  std::vector<std::string> internalDropTypes{appkit::NSPasteboardTypeString};
  std::vector<std::string> externalDropTypes;
  // With reordering on and the default lists, the result is the reorder type followed by the
  // string type. An empty result leaves the table unregistered for drops.
  virtual std::vector<std::string> dropTypes() const {
    std::vector<std::string> types;
    if (allowRowReordering) types.push_back(ovTableReorderPasteboardType());
    types.insert(types.end(), internalDropTypes.begin(), internalDropTypes.end());
    types.insert(types.end(), externalDropTypes.begin(), externalDropTypes.end());
    return types;
  }

  // A plain vector: code that changes it directly has to reload the table itself.
  std::vector<T> arrangedObjects;
  virtual std::size_t numberOfObjects() const { return arrangedObjects.size(); }
  // A row outside the list is a programming error.
  virtual std::optional<T> objectAtRow(std::size_t row) const {
    // Callers cast signed rows, so -1 arrives as a huge number and is caught here too.
    if (row >= arrangedObjects.size()) foundation::fatalError("objectAtRow: row " + std::to_string(row) + " is outside the list");
    return arrangedObjects[row];
  }
  // A value replaces the row's element; nothing removes it.
  virtual void setObjectAtRow(std::size_t row, const std::optional<T>& value) {
    if (row >= arrangedObjects.size()) foundation::fatalError("setObjectAtRow: row " + std::to_string(row) + " is outside the list");
    if (value) arrangedObjects[row] = *value;
    else arrangedObjects.erase(arrangedObjects.begin() + static_cast<long>(row));
  }
  // The target is a gap between rows, from 0 to the count, counted with the moved row still in
  // place. True makes the drop code refresh the table.
  virtual bool moveObject(std::size_t from, std::size_t to) { return moveElement(arrangedObjects, from, to); }
  // The objects a drop from elsewhere added to arrangedObjects; none
  // refuses it. A subclass that takes such drops reads the pasteboard here.
  virtual std::optional<std::vector<T>> objectsForExternalDrop(appkit::NSDraggingInfo& info, appkit::NSInteger row,
                                                               appkit::NSPasteboard& pasteboard) {
    (void)info, (void)row, (void)pasteboard;
    // The drop code tests only whether there is an answer and counts new rows by the list's
    // growth, so an override has to add the objects to the list before it returns.
    return std::nullopt;
  }
};

// The rows of a reordering drag as a binary property list of their numbers.
foundation::Data ovArchivedRowIndexes(const appkit::NSIndexSet& rows);

// The layer the table talks to. It checks or casts the table's signed row numbers and leaves
// storage and cell making to the base.
template <class T>
class OvTableViewController : public OvTableViewControllerBase<T>,
                              public appkit::NSTableViewDataSource,
                              public appkit::NSTableViewDelegate,
                              public appkit::NSTableViewDraggingSource {
 public:
  // --- Reordering by drag and drop, and drops from elsewhere
  // Starts a drag of the lowest of the rows when reordering is allowed.
  bool tableView_writeRowsWithIndexes_toPasteboard(appkit::NSTableView&, const appkit::NSIndexSet& rows,
                                                  appkit::NSPasteboard& pasteboard) override {
    // False tells the table not to start a drag.
    if (!this->allowRowReordering || rows.empty()) return false;
    pasteboard.clearContents();
    pasteboard.setData(ovArchivedRowIndexes(rows), ovTableReorderPasteboardType());
    // The drop uses this index, not the pasteboard's list, so dragging rows 2 and 5 moves row 2
    // alone.
    this->dragSourceIndex = *rows.begin();
    return true;
  }
  // Drops go between rows only: from this table a link when reordering, from
  // another view of the application a copy, from another application none.
  appkit::NSDragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
      appkit::NSTableView& table, appkit::NSDraggingInfo& info, appkit::NSInteger,
      appkit::NSTableViewDropOperation operation) override {
    if (operation != appkit::NSTableViewDropOperation::above) return appkit::NSDragOperationNone;
    auto source = info.draggingSource();
    if (!source) return appkit::NSDragOperationNone;
    // Only an offer: whether the drop is taken is decided later by objectsForExternalDrop.
    if (source.get() != &table) return appkit::NSDragOperationCopy;
    return this->allowRowReordering ? appkit::NSDragOperationLink : appkit::NSDragOperationNone;
  }
  bool tableView_acceptDrop_row_dropOperation(appkit::NSTableView& table, appkit::NSDraggingInfo& info, appkit::NSInteger row,
                                              appkit::NSTableViewDropOperation) override {
    // Taken before anything changes, as the base for measuring how far an outside drop grew the
    // list.
    const std::size_t count = this->numberOfObjects();
    // A row equal to the count is valid: it is the gap after the last row.
    if (row < 0 || static_cast<std::size_t>(row) > count) {
      console::warn("drop refused: the drop row is outside the list:", row);
      return false;
    }
    const auto to = static_cast<std::size_t>(row);
    auto source = info.draggingSource();
    if (source.get() == &table) {
      if (!this->allowRowReordering || !this->dragSourceIndex) return false;
      const std::size_t from = *this->dragSourceIndex;
      // Cleared before the checks below, so a refused drop doesn't leave an old index behind
      // either.
      this->dragSourceIndex.reset();
      // The list may have shrunk since the drag began.
      if (from >= count) {
        console::warn("drop refused: the dragged row is outside the list:", from);
        return false;
      }
      if (this->moveObject(from, to)) {
        if (this->animatedReorder) {
          table.beginUpdates();
          // The table wants the row's final index, while the drop row is a gap counted before the
          // removal. Moving row 1 to gap 4 ends at row 3; moving row 4 to gap 1 ends at row 1.
          table.moveRowAtIndex(from, to > from ? to - 1 : to);
          table.endUpdates();
        } else {
          table.reloadData();
        }
      }
      // A move that changed nothing still counts as an accepted drop.
      return true;
    }
    if (!source) console::warn("drop refused: it comes from another application");
    if (!source) return false;
    auto pasteboard = info.draggingPasteboard();
    if (!pasteboard || !this->objectsForExternalDrop(info, row, *pasteboard)) return false;
    // As many rows as the list grew by, at the drop row.
    const std::size_t grown = this->numberOfObjects() > count ? this->numberOfObjects() - count : 0;
    // A drop at row 3 that takes the list from 10 to 12 objects marks rows 3 and 4 as new. For the
    // animation to match the list, objectsForExternalDrop has to insert its objects together,
    // starting at the drop row.
    if (this->animatedReorder) {
      table.beginUpdates();
      appkit::NSIndexSet rows;
      for (std::size_t i = 0; i < grown; ++i) rows.insert(to + i);
      if (!rows.empty()) table.insertRowsAtIndexes(rows, 0);
      table.endUpdates();
    } else {
      table.reloadData();
    }
    return true;
  }

  void setupTableView(const std::shared_ptr<appkit::NSTableView>& table) override {
    OvTableViewControllerBase<T>::setupTableView(table);
    // The shared pointer comes back typed as NSObject and has to be cast down before it can
    // convert to the data source and delegate interfaces.
    auto self = std::static_pointer_cast<OvTableViewController<T>>(this->template sharedAs<appkit::NSObject>());
    table->setDataSource(self);
    table->setDelegate(self);
  }

  bool tableView_shouldSelectRow(appkit::NSTableView&, appkit::NSInteger) override { return true; }

  // The height of the row's sizing cell at the table's width, at least the
  // table's row height.
  std::optional<appkit::CGFloat> tableView_heightOfRow(appkit::NSTableView& table, appkit::NSInteger row) override {
    std::string identifier = this->cellIdentifierForRow(row);
    auto it = this->sizingViews.find(identifier);
    // The first row with an identifier makes its sizing cell; later rows refill the same one.
    if (it == this->sizingViews.end()) {
      it = this->sizingViews.emplace(identifier, this->viewForIdentifier(identifier, row, table)).first;
    }
    auto& sizing = it->second;
    this->pushValueIntoCell(this->objectAtRow(static_cast<std::size_t>(row)), sizing);
    appkit::NSRect b = sizing->bounds();
    // The width is fixed before measuring, since wrapped text gets taller as the cell gets
    // narrower.
    b.size.width = table.bounds().size.width;
    sizing->setBounds(b);
    sizing->setFrameSize(b.size);
    sizing->setNeedsLayout(true);
    // Layout is forced now because the fitting size is read straight after.
    sizing->layoutSubtreeIfNeeded();
    appkit::CGFloat height = sizing->fittingSize().height;
    // With a row height of 24, a fitting height of 40 gives 40 and one of 17 gives 24.
    return height > table.rowHeight() ? height : table.rowHeight();
  }

  std::shared_ptr<appkit::NSTableRowView> tableView_rowViewForRow(appkit::NSTableView&, appkit::NSInteger) override {
    // Null makes the table use its standard row view.
    return nullptr;
  }

  appkit::NSInteger numberOfRowsInTableView(appkit::NSTableView&) override {
    return static_cast<appkit::NSInteger>(this->numberOfObjects());
  }

  foundation::AnyValue tableView_objectValueForTableColumn_row(appkit::NSTableView&, appkit::NSTableColumn*,
                                                               appkit::NSInteger row) override {
    auto object = this->objectAtRow(static_cast<std::size_t>(row));
    return object ? OvTableValueBox<T>::box(*object) : foundation::AnyValue{};
  }

  // A value of the row's type replaces the row's element and the row is
  // shown again; anything else (nil included) is ignored with a warning, so
  // no row is lost behind the table's back.
  void tableView_setObjectValue_forTableColumn_row(appkit::NSTableView& table, const foundation::AnyValue& value,
                                                   appkit::NSTableColumn*, appkit::NSInteger row) override {
    // Tested here because setObjectAtRow stops the program for such a row.
    if (row < 0 || static_cast<std::size_t>(row) >= this->numberOfObjects()) {
      console::warn("ignoring a value for a row outside the list:", row);
      return;
    }
    std::optional<T> typed = OvTableValueBox<T>::unbox(value);
    // An absent value must not go further: setObjectAtRow would erase the row.
    if (!typed) {
      console::warn("ignoring a value of the wrong type for row", row, value);
      return;
    }
    this->setObjectAtRow(static_cast<std::size_t>(row), typed);
    // Column 0 is the only column setupTableView adds.
    table.reloadDataForRowIndexes({static_cast<std::size_t>(row)}, {0});
  }

  std::shared_ptr<appkit::NSView> tableView_viewForTableColumn_row(appkit::NSTableView& table, appkit::NSTableColumn*,
                                                                  appkit::NSInteger row) override {
    // The same identifier, cell and value steps as in tableView_heightOfRow, so the shown cell
    // matches the measured one.
    std::string identifier = this->cellIdentifierForRow(row);
    auto view = this->viewForIdentifier(identifier, row, table);
    this->pushValueIntoCell(this->objectAtRow(static_cast<std::size_t>(row)), view);
    return view;
  }
};

}  // namespace basalt
