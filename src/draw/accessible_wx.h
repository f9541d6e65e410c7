// The panels as the desktop's screen readers see them (AT-SPI, through the
// toolkit's ATK objects): each panel's own name and role, the press action
// of its buttons, and the text of its text displays, read from the core.
#pragma once

#include <string>

class wxWindow;
class tarv_embedded_window;

// Gives the window an accessible object that asks the core. Call before the
// window is shown; a window whose object already exists only gets the name
// and role.
void tarv_accessible_attach(wxWindow* window, tarv_embedded_window* core);
// The core is going away.
void tarv_accessible_detach(wxWindow* window);
// The core redrew: a text panel tells screen readers about new text.
void tarv_accessible_changed(wxWindow* window);
// A native control (the command line) gets a name.
void tarv_accessible_label(wxWindow* window, const std::string& name);
