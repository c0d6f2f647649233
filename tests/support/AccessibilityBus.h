#pragma once
// A client of the accessibility bus (AT-SPI, the interface screen readers
// use) for tests that drive a program of its own process: it finds the
// program's objects by role, name and place, as an assistive tool does,
// and knows nothing of the program's code.
//
// It speaks the AT-SPI D-Bus protocol directly: a tree is read with one
// GetChildren call per object, sent a level at a time, and one read of the
// application's cache for names, roles and states, which is far faster
// than asking every property of every object in turn. GTK makes an
// object's accessible when a client first asks for it, so the walk comes
// before the cache read.
//
//   AccessibilityBus bus(sessionBusAddress);
//   auto app = bus.applicationOf(pid);            // once it has registered
//   AccessibleTree tree = bus.tree(*app);
//   for (int label : tree.find(tree.root, isLabelNamed("Discover"))) ...
//   auto rects = bus.extents(*app, {tree.nodes[label].path});

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/PixelRect.h"

namespace wendaro::testing {

// One object of an application's tree.
struct Accessible {
  std::string path;
  int parent = -1;            // index in the tree; -1 for the application
  std::vector<int> children;  // indexes, in the object's order
  AtspiRole role = ATSPI_ROLE_INVALID;
  std::string name;
  std::string description;  // a tool tip, for one
  std::uint64_t states = 0;
  std::vector<std::string> interfaces;

  bool has(AtspiStateType state) const { return (states >> static_cast<unsigned>(state)) & 1u; }
  bool implements(const std::string& interface) const;
};

// What a tree held when it was read; objects by index, the application at 0.
struct AccessibleTree {
  using Predicate = std::function<bool(const Accessible&)>;

  std::vector<Accessible> nodes;
  static constexpr int root = 0;

  bool empty() const { return nodes.empty(); }
  // The objects under `from` (not itself) that match, in depth-first order.
  std::vector<int> find(int from, const Predicate& matches) const;
  // The first match under `from`, or -1.
  int first(int from, const Predicate& matches) const;
  // The nearest ancestor of `of` that matches, or -1.
  int ancestor(int of, const Predicate& matches) const;
  bool isInside(int node, int ancestor) const;
  // "role 'name'" for messages, and the subtree as indented lines.
  std::string describe(int node) const;
  std::string dump(int from = root) const;
  // The visible objects under `from` that a screen reader cannot name: a
  // control, text, picture or item without a name, or named by its
  // toolkit class ("GtkButton", a widget type of the program's own).
  std::vector<int> unnamed(int from = root) const;
  // What a screen reader meets under `from` that it cannot name, stricter
  // than unnamed(): among the objects showing (visible, inside visible
  // ancestors), every one it stops at has a name (a control, text, picture
  // or item, anything that takes or holds the keyboard, and a list, table,
  // tree, document, menu or window), and none is named by a toolkit class
  // unless `toolkitOwn` accepts it (the toolkit's own inner objects, whose
  // names no program can set).
  std::vector<int> unnamedForReader(int from, const std::function<bool(int node)>& toolkitOwn) const;
  // Whether the node and every ancestor are visible.
  bool showing(int node) const;
};

// Whether objects of the role are read out or acted on, and so need a name
// (a container that only groups others needs none).
bool needsName(AtspiRole role);
// Whether a reader announces an object of the role as it enters it (a list,
// a table, a document, a menu, a window), and so needs it named.
bool namesItsContent(AtspiRole role);
// Whether the name is a toolkit class's, given where there is no name.
bool isClassName(const std::string& name);

AccessibleTree::Predicate hasRole(AtspiRole role);
AccessibleTree::Predicate hasRoleAndName(AtspiRole role, const std::string& name);

class AccessibilityBus {
 public:
  // Asks the session bus at the address for the accessibility bus (which
  // starts it when needed) and connects to it; check connected().
  explicit AccessibilityBus(const std::string& sessionBusAddress);
  ~AccessibilityBus();
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;

  bool connected() const { return connection_ != nullptr; }
  const std::string& error() const { return error_; }

  // The bus name of the application the process registered with the
  // registry, once it has.
  std::optional<std::string> applicationOf(int pid);
  // The application's whole tree as it is now; empty when it cannot be read.
  AccessibleTree tree(const std::string& application);
  // The objects' extents relative to their window (none for an object
  // that has no extents or has gone), asked all at once.
  std::vector<std::optional<PixelRect>> extents(const std::string& application, const std::vector<std::string>& paths);
  // The objects' states as they are now (none for an object that has gone),
  // asked all at once: a tree's states are those of its read.
  std::vector<std::optional<std::uint64_t>> states(const std::string& application, const std::vector<std::string>& paths);
  // The whole text of an object with the Text interface.
  std::optional<std::string> text(const std::string& application, const std::string& path);

 private:
  struct Call {
    std::string destination;
    std::string path;
    const char* interface;
    const char* method;
    GVariant* parameters;  // floating; taken by the call
  };
  // Sends the calls together and waits for every reply (the default main
  // context runs meanwhile); a failed call gives none.
  std::vector<GVariant*> callAll(const std::vector<Call>& calls);

  GDBusConnection* connection_ = nullptr;
  std::string error_;
};

}  // namespace wendaro::testing
