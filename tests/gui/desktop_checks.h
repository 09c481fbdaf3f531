#pragma once
// What a user sees wrong in a shown window, asked of the toolkit itself
// rather than of wx's rectangles: the window outside the work area, an action
// button that cannot be seen without scrolling, text that GTK draws wider or
// taller than the widget it was given, a widget given no room at all.
#include <string>
#include <vector>

class wxWindow;

namespace gui_test {

// Faults of a shown top-level window and everything it maps, one line each.
std::vector<std::string> desktop_faults(wxWindow* top);

// The faults of the controls under `root` alone (cut by a parent, text wider
// than its room, no room at all): a pane checked apart from its window.
std::vector<std::string> control_faults(wxWindow* root);

}  // namespace gui_test
