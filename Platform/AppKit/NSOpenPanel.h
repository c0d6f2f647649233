#pragma once
// NSOpenPanel: the desktop's chooser of files or folders, run as a sheet on
// a window. Shown, it is a GtkFileChooserNative, which goes through the
// desktop portal where the session has one and is GTK's own dialog,
// modal and transient for the window, otherwise.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/Foundation/URL.h"

typedef struct _GtkFileChooserNative GtkFileChooserNative;

namespace appkit {

class NSOpenPanel : public NSObject {
  APPKIT_CLASS(NSOpenPanel, NSObject)

  NSOpenPanel() = default;
  ~NSOpenPanel() override;

  static std::shared_ptr<NSOpenPanel> openPanel() { return make<NSOpenPanel>(); }

  // Folders or files: a panel that can choose directories chooses only
  // those (GTK's chooser does one or the other).
  bool canChooseDirectories() const { return canChooseDirectories_; }
  void setCanChooseDirectories(bool flag) { canChooseDirectories_ = flag; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool flag) { allowsMultipleSelection_ = flag; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  // The accepting button's title; empty for the chooser's own.
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string prompt) { prompt_ = std::move(prompt); }

  // What was chosen, once the panel ended with NSModalResponseOK; file URLs
  // of local paths only (a remote location the portal offers is left out).
  const std::vector<foundation::URL>& URLs() const { return urls_; }

  // Shows the chooser for the window; the handler hears NSModalResponseOK
  // with a choice, NSModalResponseCancel otherwise, once. A panel already
  // running is refused (the handler hears NSModalResponseAbort).
  void beginSheetModalForWindow(const std::shared_ptr<NSWindow>& window, std::function<void(NSModalResponse)> handler);
  bool isRunning() const { return native_ != nullptr; }
  // Ends a running panel as cancelled.
  void cancel();

 private:
  void finish(int gtkResponse);

  bool canChooseDirectories_ = false;
  bool allowsMultipleSelection_ = false;
  std::string title_;
  std::string prompt_;
  std::vector<foundation::URL> urls_;
  GtkFileChooserNative* native_ = nullptr;
  std::function<void(NSModalResponse)> handler_;
  // The panel lives while it shows, whoever else holds it.
  std::shared_ptr<NSOpenPanel> keepAlive_;
};

}  // namespace appkit
