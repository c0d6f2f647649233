/*
 * Posts the computer's sleep and wake notifications and hands URLs to GTK to open. A change of
 * observers leads, on the main thread, to a watcher being started or stopped. The watcher works
 * through callbacks: the bus connection brings the signal subscription and the request for an
 * inhibitor, and the signal then drives the posts. Pending calls and the subscription share
 * ownership of the watcher, so it can outlive the workspace's own pointer and has to be stopped
 * explicitly.
 */
#include "Platform/AppKit/NSWorkspace.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/ProcessInfo.h"

namespace appkit {

namespace {

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* logindManager = "org.freedesktop.login1.Manager";
constexpr const char* inhibitReason = "Let the application prepare for sleep";

std::string applicationName() {
  const char* name = g_get_application_name();
  return name && *name ? name : foundation::ProcessInfo::processInfo().processName();
}

// Copies the message, so the caller still has to free the error. Null is allowed: a call may fail
// without setting one.
std::string errorText(GError* error) { return error ? error->message : "unknown error"; }

// The end of a launch; the text of the URL is the callback's own.
void shownURL(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the string openURL allocated, so it is freed on success and failure alike.
  std::unique_ptr<std::string> text(static_cast<std::string*>(data));
  GError* error = nullptr;
  if (!gtk_show_uri_full_finish(source ? GTK_WINDOW(source) : nullptr, result, &error))
    foundation::NSLog("NSWorkspace: cannot open " + *text + ": " + errorText(error));
  if (error) g_error_free(error);
}

}  // namespace

class NSWorkspace::Center : public foundation::NotificationCenter {
 public:
  // Weak, because the workspace owns this centre. Set in shared(); a workspace constructed
  // directly leaves it empty, and its observer changes then start no watcher.
  std::weak_ptr<NSWorkspace> workspace;

 protected:
  void observersChanged() override {
    if (auto owner = workspace.lock()) owner->updateWatcher();
  }
};

// One run of the watcher, from the first observer to the last one's removal.
// Lives on the main thread; its calls to the bus are asynchronous and end
// (cancelled) when it stops.
struct NSWorkspace::Watch : std::enable_shared_from_this<NSWorkspace::Watch> {
  std::weak_ptr<NSWorkspace> workspace;
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* connection = nullptr;
  guint subscription = 0;
  // An owned file descriptor, or -1 for none. Closing it is what tells logind that the delay is
  // over.
  int inhibitor = -1;
  bool stopped = false;

  // Neither unsubscribes nor closes the inhibitor: that is stop()'s work, and the subscription's
  // Box keeps the watcher alive until then.
  ~Watch() {
    if (connection) g_object_unref(connection);
    g_object_unref(cancellable);
  }

  using Box = std::shared_ptr<Watch>;

  void start() {
    // The heap-held Box keeps the watcher alive until gotBus, which runs after a cancellation too
    // and deletes it.
    g_bus_get(G_BUS_TYPE_SYSTEM, cancellable, &Watch::gotBus, new Box(shared_from_this()));
  }

  void stop() {
    stopped = true;
    g_cancellable_cancel(cancellable);
    // Unsubscribing also gets the subscription's Box freed, which ends the watcher's hold on
    // itself.
    if (subscription) g_dbus_connection_signal_unsubscribe(connection, subscription);
    subscription = 0;
    releaseInhibitor(inhibitor);
    inhibitor = -1;
  }

  static void gotBus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Box> box(static_cast<Box*>(data));
    Watch& watch = **box;
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &error);
    // The connection can arrive although the watcher was stopped; the reference is then given
    // back, and a cancellation is not logged as a missing bus.
    if (watch.stopped) {
      if (connection) g_object_unref(connection);
    } else if (!connection) {
      foundation::NSLog("NSWorkspace: no sleep and wake notifications, no system bus: " + errorText(error));
    } else {
      watch.connection = connection;
      watch.subscription = g_dbus_connection_signal_subscribe(
          connection, logindName, logindManager, "PrepareForSleep", logindPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          &Watch::prepareForSleep, new Box(watch.shared_from_this()), [](gpointer box) { delete static_cast<Box*>(box); });
      // Asked for after subscribing, so no inhibitor is requested before the signal that releases
      // it is being listened for.
      watch.takeInhibitor();
    }
    if (error) g_error_free(error);
  }

  void takeInhibitor() {
    std::string who = applicationName();
    g_dbus_connection_call_with_unix_fd_list(
        connection, logindName, logindPath, logindManager, "Inhibit",
        g_variant_new("(ssss)", "sleep", who.c_str(), inhibitReason, "delay"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, cancellable, &Watch::gotInhibitor, new Box(shared_from_this()));
  }

  static void gotInhibitor(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Box> box(static_cast<Box*>(data));
    Watch& watch = **box;
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply =
        g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, &error);
    int descriptor = -1;
    if (reply) {
      gint32 index = -1;
      g_variant_get(reply, "(h)", &index);
      // The reply carries an index into the descriptor list, not a descriptor. The getter returns
      // a duplicate, which stays open when the list is released and is ours to close.
      if (fds) descriptor = g_unix_fd_list_get(fds, index, &error);
      g_variant_unref(reply);
    }
    if (fds) g_object_unref(fds);
    if (descriptor < 0) {
      if (!watch.stopped) foundation::NSLog("NSWorkspace: no sleep inhibitor from logind: " + errorText(error));
    } else if (watch.stopped || watch.inhibitor >= 0) {
      // Stopped meanwhile, or one is held already: one inhibitor is enough.
      ::close(descriptor);
    } else {
      watch.inhibitor = descriptor;
    }
    if (error) g_error_free(error);
  }

  static void prepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer data) {
    Watch& watch = **static_cast<Box*>(data);
    auto workspace = watch.workspace.lock();
    if (watch.stopped || !workspace || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    // An observer may remove itself and so stop the watch while it runs.
    auto keep = watch.shared_from_this();
    const auto& center = workspace->notificationCenter();
    if (sleeping) {
      int released = watch.inhibitor;
      // Cleared before the post, so an observer that stops the watcher cannot close it early or
      // twice. With descriptor 7 held, stop() finds -1 and closes nothing, and the queued
      // operation closes 7.
      watch.inhibitor = -1;
      center->post(NSWorkspaceWillSleepNotification, foundation::AnyValue(workspace));
      // Observers on the main operation queue were queued by the post and
      // run before this.
      foundation::OperationQueue::main()->addOperation([released] { releaseInhibitor(released); });
    } else {
      center->post(NSWorkspaceDidWakeNotification, foundation::AnyValue(workspace));
      // An observer may have stopped the watcher during the post, and a wake without a sleep
      // before it finds the old inhibitor still held.
      if (!watch.stopped && watch.inhibitor < 0) watch.takeInhibitor();
    }
  }

  static void releaseInhibitor(int descriptor) {
    if (descriptor >= 0) ::close(descriptor);
  }
};

const std::shared_ptr<NSWorkspace>& NSWorkspace::shared() {
  // Never destroyed: observers may outlive every static of the process.
  static const auto* workspace = [] {
    auto made = std::make_shared<NSWorkspace>();
    // Done here, as the constructor has no shared pointer to itself yet. The cast holds because
    // the constructor makes a Center.
    std::static_pointer_cast<Center>(made->notificationCenter_)->workspace = made;
    return new std::shared_ptr<NSWorkspace>(made);
  }();
  return *workspace;
}

NSWorkspace::NSWorkspace() : notificationCenter_(std::make_shared<Center>()) {}

NSWorkspace::~NSWorkspace() {
  if (watch_) watch_->stop();
}

bool NSWorkspace::openURL(const foundation::URL& url) {
  APPKIT_MAIN_THREAD_ONLY();
  // Comes before the display check, so the hook works without a display.
  if (openURLHook_) {
    openURLHook_(url);
    return true;
  }
  if (!gdk_display_get_default()) {
    foundation::NSLog("NSWorkspace: cannot open " + url.absoluteString() + ": no display");
    return false;
  }
  GtkWindow* parent = nullptr;
  if (auto application = NSApplication::existing()) {
    if (auto window = application->keyWindow(); window && window->peer())
      parent = GTK_WINDOW(window->peer()->widget());
  }
  // Must outlive this call: shownURL needs the text for its log line and deletes it.
  auto* text = new std::string(url.absoluteString());
  gtk_show_uri_full(parent, text->c_str(), GDK_CURRENT_TIME, nullptr, &shownURL, text);
  return true;
}

void NSWorkspace::updateWatcher() {
  if (!dispatch::isMainThread()) {
    std::weak_ptr<NSWorkspace> weak = weak_from_this();
    dispatch::postToMainThread([weak] {
      if (auto workspace = weak.lock()) workspace->updateWatcher();
    });
    return;
  }
  // Asked afresh at each run, not passed along with the change. An observer added and removed
  // before a posted call runs thus starts nothing.
  bool wanted = notificationCenter_->hasObserver(NSWorkspaceWillSleepNotification) ||
                notificationCenter_->hasObserver(NSWorkspaceDidWakeNotification);
  if (wanted && !watch_) {
    watch_ = std::make_shared<Watch>();
    watch_->workspace = weak_from_this();
    watch_->start();
  } else if (!wanted && watch_) {
    // Dropping the pointer alone would not end the run, since the subscription and pending calls
    // hold the watcher too.
    watch_->stop();
    watch_.reset();
  }
}

}  // namespace appkit
