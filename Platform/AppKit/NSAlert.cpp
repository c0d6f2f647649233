/*
 * Runs an alert through the window machinery, with a GTK dialog standing in for the window's own
 * peer. runModal and beginSheetModalForWindow hand the panel from window() to a modal session or a
 * parent window, and the panel's presentModal and dismissModal lead back here to showDialog and
 * hideDialog. The dialog's response goes to dialogResponded, which ends that session or sheet with
 * a code. running_ spans the whole run and keeps one alert from being started twice.
 */
#include "Platform/AppKit/NSAlert.h"

#include <gtk/gtk.h>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSAlert, NSObject)

namespace {

// The alert's window: a model for sheet and session bookkeeping, shown as
// the alert's dialog instead of a window peer of its own.
class NSAlertPanel : public NSWindow {
 public:
  // A plain reference, since the alert owns the panel through window_; a shared pointer back would
  // make a cycle.
  explicit NSAlertPanel(NSAlert& alert) : alert_(alert) {}
  void presentModal(NSWindow* parent) override { alert_.showDialog(parent); }
  void dismissModal() override { alert_.hideDialog(); }

 private:
  NSAlert& alert_;
};

// A title as a mnemonic label that shows it as written.
std::string literalMnemonic(const std::string& title) {
  std::string out;
  for (char c : title) {
    // GTK reads a single underscore as a mnemonic mark and a double one as a literal: "a_b"
    // becomes "a__b" and shows as "a_b".
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

}  // namespace

NSAlert::~NSAlert() { hideDialog(); }

std::shared_ptr<NSButton> NSAlert::addButtonWithTitle(const std::string& title) {
  APPKIT_MAIN_THREAD_ONLY();
  auto button = make<NSButton>();
  button->setTitle(title);
  buttons_.push_back(button);
  return button;
}

void NSAlert::ensureButton() {
  if (buttons_.empty()) addButtonWithTitle("OK");
}

std::shared_ptr<NSWindow> NSAlert::window() {
  if (!window_) {
    window_ = std::make_shared<NSAlertPanel>(*this);
    window_->setStyleMask(NSWindowStyleMaskTitled);
  }
  return window_;
}

NSModalResponse NSAlert::runModal() {
  APPKIT_MAIN_THREAD_ONLY();
  if (running_) {
    foundation::NSLog("WARN: runModal refused: the alert is already running");
    return NSModalResponseAbort;
  }
  ensureButton();
  // The session may outlive every other owner of the alert.
  auto keep = sharedAs<NSAlert>();
  running_ = true;
  NSModalResponse code = NSApplication::shared()->runModalForWindow(window());
  running_ = false;
  return code;
}

void NSAlert::beginSheetModalForWindow(const std::shared_ptr<NSWindow>& parent,
                                       std::function<void(NSModalResponse)> completionHandler) {
  APPKIT_MAIN_THREAD_ONLY();
  if (running_ || !parent) {
    foundation::NSLog(running_ ? "WARN: beginSheetModalForWindow refused: the alert is already running"
                               : "WARN: beginSheetModalForWindow refused: no window");
    return;
  }
  if (parent->attachedSheet()) {
    foundation::NSLog("WARN: beginSheetModalForWindow refused: the window already shows a sheet");
    return;
  }
  ensureButton();
  running_ = true;
  // The sheet's handler keeps the alert alive until the sheet ends.
  auto keep = sharedAs<NSAlert>();
  parent->beginSheet(window(), [keep, handler = std::move(completionHandler)](NSModalResponse code) {
    // Cleared before the handler runs, so the handler may start this alert again.
    keep->running_ = false;
    if (handler) handler(code);
  });
}

GtkWidget* NSAlert::buttonWidget(std::size_t index) const {
  if (!dialog_) return nullptr;
  return gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog_), static_cast<int>(NSAlertFirstButtonReturn + index));
}

void NSAlert::showDialog(NSWindow* parent) {
  // Without a display no dialog appears, but the session or sheet goes on and can be ended in
  // code.
  if (dialog_ || !NSApplication::hasDisplay()) return;
  GtkWindow* transientFor = parent && parent->peer() ? GTK_WINDOW(parent->peer()->widget()) : nullptr;
  GtkMessageType type = style_ == NSAlertStyle::informational ? GTK_MESSAGE_INFO : GTK_MESSAGE_WARNING;
  // "%s": the texts are the user's, never a format or markup.
  dialog_ = gtk_message_dialog_new(transientFor, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", messageText_.c_str());
  // The alert's own reference keeps dialog_ valid until hideDialog releases it.
  g_object_ref_sink(dialog_);
  if (!informativeText_.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog_), "%s", informativeText_.c_str());
  }
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog_), literalMnemonic(buttons_[i]->title()).c_str(),
                                              static_cast<int>(NSAlertFirstButtonReturn + i));
    if (i == 0) {
      gtk_widget_add_css_class(button, style_ == NSAlertStyle::critical ? "destructive-action" : "suggested-action");
    }
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), static_cast<int>(NSAlertFirstButtonReturn));
  if (auto* app = NSApplication::shared()->gtkApplication()) gtk_window_set_application(GTK_WINDOW(dialog_), GTK_APPLICATION(app));
  // The handler gets a raw pointer to the alert, so it must be disconnected before the alert is
  // gone; hideDialog does that, also when called from the destructor.
  g_signal_connect(dialog_, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                     static_cast<NSAlert*>(data)->dialogResponded(response);
                   }),
                   this);
  gtk_window_present(GTK_WINDOW(dialog_));
}

void NSAlert::hideDialog() {
  if (!dialog_) return;
  GtkWidget* dialog = dialog_;
  // Cleared first, so a nested hideDialog returns at the check above.
  dialog_ = nullptr;
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_window_destroy(GTK_WINDOW(dialog));
  g_object_unref(dialog);
}

void NSAlert::dialogResponded(int response) {
  // GTK's own responses are negative, so closing the dialog (-4) becomes a cancel, while the
  // second button's 1001 passes through.
  NSModalResponse code = response >= NSAlertFirstButtonReturn ? NSModalResponse(response) : NSModalResponseCancel;
  // Ending a sheet can drop the last other owner of the alert, the sheet's handler, while this
  // method still runs.
  auto keep = sharedAs<NSAlert>();
  auto window = window_;
  if (!window) return;
  if (auto parent = window->sheetParent()) {
    parent->endSheet(window, code);
  } else if (NSApplication::shared()->modalWindow() == window) {
    NSApplication::shared()->stopModalWithCode(code);
  }
}

}  // namespace appkit
