#pragma once
// NSSearchField: a field for search text (a GtkSearchEntry). Its action goes
// as the user types (GTK's search-changed, which waits for a pause), or,
// with sendsWholeSearchString, only when Enter is pressed.

#include "Platform/AppKit/NSTextField.h"

namespace appkit {

class NSSearchField : public NSTextField {
  APPKIT_CLASS(NSSearchField, NSTextField)

  NSSearchField() = default;
  explicit NSSearchField(NSRect frame) : NSTextField(frame) {}

  bool sendsWholeSearchString() const { return sendsWholeSearchString_; }
  void setSendsWholeSearchString(bool flag) { APPKIT_MAIN_THREAD_ONLY(); sendsWholeSearchString_ = flag; }
  // Kept as set: GTK's entry waits for a pause in typing either way, and
  // sendsWholeSearchString alone decides when the action goes.
  bool sendsSearchStringImmediately() const { return sendsImmediately_; }
  void setSendsSearchStringImmediately(bool flag) { APPKIT_MAIN_THREAD_ONLY(); sendsImmediately_ = flag; }
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool flag) { APPKIT_MAIN_THREAD_ONLY(); continuous_ = flag; }
  // Kept as set: GTK's entry places its placeholder at the start.
  bool centersPlaceholder() const { return centersPlaceholder_; }
  void setCentersPlaceholder(bool flag) { APPKIT_MAIN_THREAD_ONLY(); centersPlaceholder_ = flag; }

  std::unique_ptr<ViewPeer> makePeer() override;

  // --- For the peer: the search text settled after typing.
  void userSearchChanged();

 protected:
  void editEventOccurred(EditEvent event) override;

 private:
  bool sendsWholeSearchString_ = false;
  bool sendsImmediately_ = false;
  bool continuous_ = false;
  bool centersPlaceholder_ = true;
};

}  // namespace appkit
