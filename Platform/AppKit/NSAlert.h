#pragma once
// NSAlert: a message, an informative text and buttons, run as a sheet on a
// window or application-modally. The first button answers
// NSAlertFirstButtonReturn (1000), the second 1001, and so on.
//
// Shown, it is a GtkMessageDialog, modal and transient for its window; a
// critical alert marks its first button as destructive. Its texts are
// plain text, never markup. Closing the dialog without a button (Escape,
// the window's close button) answers NSModalResponseCancel.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSWindow.h"

typedef struct _GtkWidget GtkWidget;

namespace appkit {

enum class NSAlertStyle : int { warning = 0, informational = 1, critical = 2 };

inline constexpr NSModalResponse NSAlertFirstButtonReturn = 1000;
inline constexpr NSModalResponse NSAlertSecondButtonReturn = 1001;
inline constexpr NSModalResponse NSAlertThirdButtonReturn = 1002;

class NSAlert : public NSObject {
  APPKIT_CLASS(NSAlert, NSObject)

  NSAlert() = default;
  ~NSAlert() override;

  NSAlertStyle alertStyle() const { return style_; }
  void setAlertStyle(NSAlertStyle style) { style_ = style; }
  const std::string& messageText() const { return messageText_; }
  void setMessageText(std::string text) { messageText_ = std::move(text); }
  const std::string& informativeText() const { return informativeText_; }
  void setInformativeText(std::string text) { informativeText_ = std::move(text); }

  // A button with the title, answering 1000 + its index; the first gets the
  // Return key.
  std::shared_ptr<NSButton> addButtonWithTitle(const std::string& title);
  // Without any button the alert shows one "OK" button when it runs.
  const std::vector<std::shared_ptr<NSButton>>& buttons() const { return buttons_; }

  // The window the alert is shown in (made on first use): attachedSheet of
  // the window it runs on as a sheet, modalWindow while it runs modal.
  std::shared_ptr<NSWindow> window();

  // Application-modal: returns the code of the button pressed, or what
  // NSApplication::stopModalWithCode passes. An alert that is already
  // running answers NSModalResponseAbort at once.
  NSModalResponse runModal();
  // Shows the alert as a sheet on the window; the handler hears the code
  // once, when the sheet ends (endSheet, a button, closing either window).
  // An alert already running is refused.
  void beginSheetModalForWindow(const std::shared_ptr<NSWindow>& window,
                                std::function<void(NSModalResponse)> completionHandler);
  bool isRunning() const { return running_; }

  // --- For the alert's window and for ui tests
  // The dialog's button widget of the index while it is shown, else null.
  GtkWidget* buttonWidget(std::size_t index) const;
  void showDialog(NSWindow* parent);
  void hideDialog();

 private:
  void ensureButton();
  void dialogResponded(int response);

  NSAlertStyle style_ = NSAlertStyle::warning;
  std::string messageText_;
  std::string informativeText_;
  std::vector<std::shared_ptr<NSButton>> buttons_;
  std::shared_ptr<NSWindow> window_;
  GtkWidget* dialog_ = nullptr;
  bool running_ = false;
};

}  // namespace appkit
