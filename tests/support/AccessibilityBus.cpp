/*
 * Reads another program's accessible objects over D-Bus and answers questions about the copy it
 * makes. The constructor goes from the session bus to the accessibility bus, and callAll then
 * carries the queries, sending a batch and waiting until each call in it has ended. applicationOf
 * turns a process id into the bus name that tree, extents, states and text take as their
 * destination. tree works in two passes, structure first and properties second, and the
 * AccessibleTree methods search that snapshot without calling the bus again. Nodes refer to each
 * other by index into one vector, with -1 for none.
 */
#include "tests/support/AccessibilityBus.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "tests/support/TestSupport.h"

namespace wendaro::testing {

namespace {

// The same path serves twice: on the registry its children are the applications, on an application
// it is the top of that program's own tree.
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";

// A reply a call may take: the program answers between frames.
int callTimeoutMs() { return static_cast<int>(scaledTimeout(std::chrono::seconds(10)).count()); }

}  // namespace

bool Accessible::implements(const std::string& interface) const {
  return std::find(interfaces.begin(), interfaces.end(), interface) != interfaces.end();
}

// Walks with an explicit stack, pushing children last first so that the first child is popped
// first. If the start has children 1 and 2, and 1 has child 3, the stack goes {2,1}, {2,3}, {2}
// and the order is 1, 3, 2. A match does not end the descent, so matches inside matches are found
// too. A start out of range gives an empty result.
std::vector<int> AccessibleTree::find(int from, const Predicate& matches) const {
  std::vector<int> found;
  if (from < 0 || from >= static_cast<int>(nodes.size())) return found;
  std::vector<int> stack(nodes[from].children.rbegin(), nodes[from].children.rend());
  while (!stack.empty()) {
    int node = stack.back();
    stack.pop_back();
    if (matches(nodes[node])) found.push_back(node);
    stack.insert(stack.end(), nodes[node].children.rbegin(), nodes[node].children.rend());
  }
  return found;
}

// Runs the whole search and takes its front, so the predicate sees every descendant even when an
// early one matches.
int AccessibleTree::first(int from, const Predicate& matches) const {
  auto found = find(from, matches);
  return found.empty() ? -1 : found.front();
}

int AccessibleTree::ancestor(int of, const Predicate& matches) const {
  // A negative index gives -1, so the result of a failed first() can be passed straight in; other
  // values must be valid indexes. The search starts at the parent and never tests the object
  // itself.
  for (int node = of < 0 ? -1 : nodes[of].parent; node >= 0; node = nodes[node].parent) {
    if (matches(nodes[node])) return node;
  }
  return -1;
}

// An object counts as inside itself, and -1 for either argument gives false.
bool AccessibleTree::isInside(int node, int ancestor) const {
  for (int at = node; at >= 0; at = nodes[at].parent) {
    if (at == ancestor) return true;
  }
  return false;
}

std::string AccessibleTree::describe(int node) const {
  if (node < 0 || node >= static_cast<int>(nodes.size())) return "(none)";
  // The role name is allocated for the caller, so it is copied into the text before g_free.
  gchar* role = atspi_role_get_name(nodes[node].role);
  std::string text = std::string(role ? role : "?") + " '" + nodes[node].name + "'";
  g_free(role);
  return text;
}

std::string AccessibleTree::dump(int from) const {
  std::ostringstream out;
  std::vector<std::pair<int, int>> stack{{from, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    // Covers a bad start index as well: dumping an empty tree from the default root gives an empty
    // string.
    if (node < 0 || node >= static_cast<int>(nodes.size())) continue;
    std::string name = describe(node);
    // The limit of 120 bytes includes the role and quotes: 117 bytes are kept and three dots
    // added.
    if (name.size() > 120) name = name.substr(0, 117) + "...";
    // The mark reflects the object's own state only; a child of a hidden object is printed without
    // it if its own "visible" is set.
    out << std::string(depth * 2, ' ') << name << (nodes[node].has(ATSPI_STATE_VISIBLE) ? "" : " (hidden)") << "\n";
    for (auto child = nodes[node].children.rbegin(); child != nodes[node].children.rend(); ++child) {
      stack.push_back({*child, depth + 1});
    }
  }
  return out.str();
}

std::vector<int> AccessibleTree::unnamed(int from) const {
  // Only the object's own "visible" is tested, not its ancestors'. A class name is reported
  // whatever the role, an empty name only for the roles in needsName.
  return find(from, [](const Accessible& node) {
    if (!node.has(ATSPI_STATE_VISIBLE)) return false;
    return isClassName(node.name) || (node.name.empty() && needsName(node.role));
  });
}

bool AccessibleTree::showing(int node) const {
  if (node < 0 || node >= static_cast<int>(nodes.size())) return false;
  // GTK 4.8 reports "showing" only for windows: a hidden widget is one
  // without "visible", and its children keep theirs.
  for (int at = node; at > root; at = nodes[at].parent) {
    if (!nodes[at].has(ATSPI_STATE_VISIBLE)) return false;
  }
  return true;
}

std::vector<int> AccessibleTree::unnamedForReader(int from, const std::function<bool(int node)>& toolkitOwn) const {
  std::vector<int> found;
  // The match-all predicate is there to get indexes: a predicate is handed only the object, while
  // showing() and toolkitOwn need its place in the tree.
  for (int node : find(from, [](const Accessible&) { return true; })) {
    if (!showing(node)) continue;
    const Accessible& object = nodes[node];
    if (isClassName(object.name)) {
      // toolkitOwn can excuse a class name but not an empty one, and when no function is given
      // nothing is excused.
      if (!toolkitOwn || !toolkitOwn(node)) found.push_back(node);
    } else if (object.name.empty() && (needsName(object.role) || namesItsContent(object.role) ||
                                       object.has(ATSPI_STATE_FOCUSABLE) || object.has(ATSPI_STATE_FOCUSED))) {
      found.push_back(node);
    }
  }
  return found;
}

// Shares no role with needsName. An empty name on one of these is reported by unnamedForReader,
// while unnamed lets it pass.
bool namesItsContent(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
    case ATSPI_ROLE_MENU_BAR:
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_PAGE_TAB_LIST:
      return true;
    default:
      return false;
  }
}

// A role not listed here may have an empty name without being reported by unnamed().
bool needsName(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_LINK:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TREE_ITEM:
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_PAGE_TAB:
      return true;
    default:
      return false;
  }
}

bool isClassName(const std::string& name) {
  // GTK's fallback is the widget's type name: one word, a toolkit prefix
  // and a capital.
  for (const char* prefix : {"Gtk", "Gdk", "WebKit", "Wendaro"}) {
    const std::size_t length = std::char_traits<char>::length(prefix);
    // The size test comes first because name[length] must be a character of the name. "GtkButton"
    // passes, with 'B' at position 3; "Gtk" is too short, "Gtkfoo" lacks the capital, and
    // "GtkButton 1" fails on its space.
    if (name.size() > length && name.compare(0, length, prefix) == 0 && g_ascii_isupper(name[length]) &&
        std::all_of(name.begin(), name.end(), [](char c) { return g_ascii_isalnum(c); })) {
      return true;
    }
  }
  return false;
}

AccessibleTree::Predicate hasRole(AtspiRole role) {
  return [role](const Accessible& node) { return node.role == role; };
}

AccessibleTree::Predicate hasRoleAndName(AtspiRole role, const std::string& name) {
  // The name is captured by value, so the predicate may outlive the argument; the comparison is
  // exact, case included.
  return [role, name](const Accessible& node) { return node.role == role && node.name == name; };
}

AccessibilityBus::AccessibilityBus(const std::string& sessionBusAddress) {
  GError* error = nullptr;
  // The message bus flag makes GDBus send the Hello that a bus requires before it routes a
  // client's calls. Both connections below need it.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* session =
      g_dbus_connection_new_for_address_sync(sessionBusAddress.c_str(), flags, nullptr, nullptr, &error);
  if (!session) {
    error_ = std::string("session bus: ") + error->message;
    g_error_free(error);
    return;
  }
  // The launcher starts the accessibility bus for the first caller.
  GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs(),
                                                nullptr, &error);
  // The session bus is needed only for this one question, so its connection is released before the
  // reply is examined, on success and failure alike.
  g_object_unref(session);
  if (!reply) {
    error_ = std::string("no accessibility bus: ") + error->message;
    g_error_free(error);
    return;
  }
  const gchar* address = nullptr;
  // "&s" borrows the string from the reply, so the reply is released only after the address has
  // been used for connecting and for the error text.
  g_variant_get(reply, "(&s)", &address);
  connection_ = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
  if (!connection_) {
    error_ = std::string("accessibility bus ") + address + ": " + error->message;
    g_error_free(error);
  }
  g_variant_unref(reply);
}

AccessibilityBus::~AccessibilityBus() {
  if (connection_) g_object_unref(connection_);
}

// The result has one entry per call, in the order of the calls, and null where a call failed. The
// caller owns the replies and must unref each one that is not null.
std::vector<GVariant*> AccessibilityBus::callAll(const std::vector<Call>& calls) {
  struct Batch {
    std::vector<GVariant*> replies;
    std::size_t pending = 0;
  };
  // Tells a callback where its reply belongs. One is allocated per call and freed by that call's
  // callback.
  struct Slot {
    std::shared_ptr<Batch> batch;
    std::size_t index;
  };
  auto batch = std::make_shared<Batch>();
  batch->replies.assign(calls.size(), nullptr);
  if (!connection_) {
    for (const auto& call : calls) g_variant_unref(g_variant_ref_sink(call.parameters));
    return batch->replies;
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    // A call GTK's D-Bus would refuse unsent (and so never answer).
    if (!g_variant_is_object_path(call.path.c_str())) {
      // pending is not raised for a skipped call: no callback would lower it again, and the wait
      // below would never end. Its entry stays null.
      if (call.parameters) g_variant_unref(g_variant_ref_sink(call.parameters));
      continue;
    }
    ++batch->pending;
    g_dbus_connection_call(
        connection_, call.destination.c_str(), call.path.c_str(), call.interface, call.method, call.parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Slot> slot(static_cast<Slot*>(data));
          GError* error = nullptr;
          // A failed call yields null here; the error is freed and its text dropped, so callers
          // cannot tell a time-out from a refusal.
          slot->batch->replies[slot->index] = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          g_clear_error(&error);
          --slot->batch->pending;
        },
        new Slot{batch, i});
  }
  // Every call ends, by a reply or by its time-out.
  while (batch->pending > 0) g_main_context_iteration(nullptr, TRUE);
  return batch->replies;
}

// Asks the registry for its applications, then the bus daemon for the process behind each name.
// With names ":1.5" and ":1.9" answering 400 and 812, looking for 812 returns ":1.9". If several
// names belong to the process, the last one listed is returned.
std::optional<std::string> AccessibilityBus::applicationOf(int pid) {
  auto children = callAll({{"org.a11y.atspi.Registry", rootPath, accessibleInterface, "GetChildren", nullptr}});
  if (!children[0]) return std::nullopt;
  std::vector<Call> owners;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  const gchar* path = nullptr;
  g_variant_get(children[0], "(a(so))", &iter);
  std::vector<std::string> names;
  while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
    // names and owners grow together, so that position i in the process ids matches names[i]. Both
    // take copies, as the borrowed strings go with the reply released below.
    names.emplace_back(name);
    owners.push_back({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "GetConnectionUnixProcessID", g_variant_new("(s)", name)});
  }
  g_variant_iter_free(iter);
  g_variant_unref(children[0]);
  auto pids = callAll(owners);
  std::optional<std::string> found;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    // An application that left the bus between the two rounds has no process id and is passed
    // over.
    if (!pids[i]) continue;
    guint32 owner = 0;
    g_variant_get(pids[i], "(u)", &owner);
    if (static_cast<int>(owner) == pid) found = names[i];
    g_variant_unref(pids[i]);
  }
  return found;
}

AccessibleTree AccessibilityBus::tree(const std::string& application) {
  AccessibleTree tree;
  // The walk: one level of objects at a time, each asked for its children.
  std::map<std::string, int> index{{rootPath, 0}};
  tree.nodes.emplace_back();
  tree.nodes.back().path = rootPath;
  std::vector<int> level{0};
  // Each round waits for one batch: a root with 3 windows of 10 objects each takes rounds of 1, 3
  // and 30 calls, and one more if those 30 have no children. Nodes are appended as they are met,
  // so a parent's index is always lower than its child's.
  while (!level.empty()) {
    std::vector<Call> calls;
    for (int node : level) {
      calls.push_back({application, tree.nodes[node].path, accessibleInterface, "GetChildren", nullptr});
    }
    auto replies = callAll(calls);
    std::vector<int> next;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      // An object that does not answer stays in the tree, without children.
      if (!replies[i]) continue;
      GVariantIter* iter = nullptr;
      const gchar* name = nullptr;
      const gchar* path = nullptr;
      g_variant_get(replies[i], "(a(so))", &iter);
      while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
        // Objects of other applications (an embedded one) are not walked.
        if (application != name || index.contains(path)) continue;
        int child = static_cast<int>(tree.nodes.size());
        index.emplace(path, child);
        // Growing the vector can move its elements, so nodes are reached by index here and no
        // reference is held across this line.
        tree.nodes.emplace_back();
        tree.nodes.back().path = path;
        tree.nodes.back().parent = level[i];
        tree.nodes[level[i]].children.push_back(child);
        next.push_back(child);
      }
      g_variant_iter_free(iter);
      g_variant_unref(replies[i]);
    }
    level = std::move(next);
  }
  // Names, roles and states of every object made so far, in one reply.
  auto items = callAll({{application, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", nullptr}});
  // Without the cache the nodes would have no names, roles or states, so the walk is discarded and
  // the caller gets an empty tree.
  if (!items[0]) return {};
  GVariant* list = g_variant_get_child_value(items[0], 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  while (GVariant* item = g_variant_iter_next_value(&iter)) {
    // The unpacking below must match the item's type exactly, so an item of another shape is
    // skipped and its node keeps its defaults.
    if (!g_variant_is_of_type(item, G_VARIANT_TYPE("((so)(so)(so)iiassusau)"))) {
      g_variant_unref(item);
      continue;
    }
    const gchar *selfName, *selfPath, *appName, *appPath, *parentName, *parentPath, *name, *description;
    gint32 indexInParent, childCount;
    GVariantIter *interfaces, *states;
    guint32 role;
    g_variant_get(item, "((&s&o)(&s&o)(&s&o)iias&su&sau)", &selfName, &selfPath, &appName, &appPath, &parentName,
                  &parentPath, &indexInParent, &childCount, &interfaces, &name, &role, &description, &states);
    // Cached objects that the walk did not reach are ignored. A walked object missing from the
    // cache keeps an invalid role, an empty name and no states.
    if (auto found = index.find(selfPath); found != index.end()) {
      Accessible& node = tree.nodes[found->second];
      node.name = name;
      node.description = description;
      node.role = static_cast<AtspiRole>(role);
      const gchar* interface = nullptr;
      while (g_variant_iter_next(interfaces, "&s", &interface)) node.interfaces.emplace_back(interface);
      guint32 word = 0;
      // States arrive as 32-bit words, low word first. Words 1 and 2 give 0x200000001, which is
      // states 0 and 33 for has(). The cast must precede the shift, since shifting a 32-bit value
      // by 32 is undefined, and the bound drops any word past the second.
      for (unsigned shift = 0; g_variant_iter_next(states, "u", &word) && shift < 64; shift += 32) {
        node.states |= static_cast<std::uint64_t>(word) << shift;
      }
    }
    // The two iterators are allocated by the unpacking, so they are freed whether or not the
    // object was in the tree.
    g_variant_iter_free(interfaces);
    g_variant_iter_free(states);
    g_variant_unref(item);
  }
  g_variant_unref(list);
  g_variant_unref(items[0]);
  return tree;
}

std::vector<std::optional<PixelRect>> AccessibilityBus::extents(const std::string& application,
                                                                const std::vector<std::string>& paths) {
  std::vector<Call> calls;
  // One call is made per path, in order, so entry i of the result belongs to paths[i], with an
  // empty entry where the call failed.
  for (const auto& path : paths) {
    calls.push_back({application, path, "org.a11y.atspi.Component", "GetExtents",
                     g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_WINDOW))});
  }
  auto replies = callAll(calls);
  std::vector<std::optional<PixelRect>> rects;
  for (GVariant* reply : replies) {
    if (!reply) {
      rects.emplace_back();
      continue;
    }
    PixelRect rect;
    g_variant_get(reply, "((iiii))", &rect.x, &rect.y, &rect.width, &rect.height);
    rects.emplace_back(rect);
    g_variant_unref(reply);
  }
  return rects;
}

std::vector<std::optional<std::uint64_t>> AccessibilityBus::states(const std::string& application,
                                                                   const std::vector<std::string>& paths) {
  std::vector<Call> calls;
  for (const auto& path : paths) calls.push_back({application, path, accessibleInterface, "GetState", nullptr});
  std::vector<std::optional<std::uint64_t>> found;
  for (GVariant* reply : callAll(calls)) {
    if (!reply) {
      found.emplace_back();
      continue;
    }
    GVariantIter* words = nullptr;
    g_variant_get(reply, "(au)", &words);
    std::uint64_t states = 0;
    guint32 word = 0;
    // Joins the words as tree() does, so a bit has the same meaning here as in Accessible::states.
    for (unsigned shift = 0; g_variant_iter_next(words, "u", &word) && shift < 64; shift += 32) {
      states |= static_cast<std::uint64_t>(word) << shift;
    }
    g_variant_iter_free(words);
    g_variant_unref(reply);
    found.emplace_back(states);
  }
  return found;
}

std::optional<std::string> AccessibilityBus::text(const std::string& application, const std::string& path) {
  auto replies =
      callAll({{application, path, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, static_cast<gint32>(-1))}});
  // No value means that the call failed; an object whose text is empty gives an empty string
  // instead.
  if (!replies[0]) return std::nullopt;
  const gchar* text = nullptr;
  g_variant_get(replies[0], "(&s)", &text);
  // The text is borrowed from the reply and has to be copied before the reply is released.
  std::string copy = text;
  g_variant_unref(replies[0]);
  return copy;
}

}  // namespace wendaro::testing
