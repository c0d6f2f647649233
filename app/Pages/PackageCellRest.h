#pragma once
// A user who rests on a package cell may be about to open its package page:
// the pointer brought onto the cell by a move of the user's own and kept
// there, or the keyboard's focus on the cell, for restDelay. A window, a
// page or a scroll that brings a cell under a pointer at rest is no move.
// What the rest starts is what opening the page would start anyway, so a
// rest that comes to nothing costs little. Main thread only.

#include <chrono>
#include <functional>

namespace appkit {
class NSView;
}

namespace wendaro {

inline constexpr std::chrono::milliseconds packageCellRestDelay{200};

// Follows the cell's widget (call it again for a new widget of the view):
// `rested` runs once per rest. One rest is pending at a time: a move onto
// another cell starts it again there.
void watchPackageCellRest(appkit::NSView& cell, std::function<void()> rested);
// The pending rest ends without running (the cell was chosen meanwhile).
void cancelPackageCellRest();

}  // namespace wendaro
