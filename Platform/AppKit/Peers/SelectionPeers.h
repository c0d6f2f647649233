#pragma once
// Peers of the controls that pick a value: segmented controls (linked
// toggle buttons), pop-up buttons (a menu button over the NSMenu's model),
// sliders, colour wells, and image views.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace appkit {

class ViewPeer;
class NSSegmentedControl;
class NSPopUpButton;
class NSSlider;
class NSColorWell;
class NSImageView;

std::unique_ptr<ViewPeer> makeSegmentedPeer(NSSegmentedControl& control);
std::unique_ptr<ViewPeer> makePopUpPeer(NSPopUpButton& button);
std::unique_ptr<ViewPeer> makeSliderPeer(NSSlider& slider);
std::unique_ptr<ViewPeer> makeColorWellPeer(NSColorWell& well);
std::unique_ptr<ViewPeer> makeImageViewPeer(NSImageView& view);

// Names an interactive widget for assistive technologies: its title, else
// its tool tip; nothing when it has neither.
void setAccessibleLabel(GtkWidget* widget, const std::string& title, const std::optional<std::string>& toolTip);
// The picture inside a named button is part of the button, no object of its
// own to assistive technologies (a label child stays: GTK reads it).
void quietButtonChild(GtkWidget* button);

}  // namespace appkit
