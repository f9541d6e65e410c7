// The panels as the desktop's screen readers see them (AT-SPI, through the
// toolkit's ATK objects): each panel's own name and role, the press action
// of its buttons, the text of its text displays and the values of the
// others, and the lines a screen reader is to say as they come.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class wxWindow;
class tarv_embedded_window;

// Gives the window an accessible object that asks the core. Call before the
// window is shown; a window whose object already exists only gets the name
// and role.
void tarv_accessible_attach(wxWindow* window, tarv_embedded_window* core);
// The core is going away.
void tarv_accessible_detach(wxWindow* window);
// A native control (the command line) gets a name.
void tarv_accessible_label(wxWindow* window, const std::string& name);
// The toolkit makes every top-level window a frame: a dialog says it is
// one, so that screen readers announce it as a dialog. message (UTF-8):
// what it asks, read with its title (its text label is tied to the
// dialog, and screen readers read only labels tied to nothing).
void tarv_accessible_dialog(wxWindow* dialog, const std::string& message = {});

// A text panel whose text someone follows: source gives its text now
// (Latin-1, no control bytes but line ends); nullptr stops it. Its changes
// are told with the two calls below, in the order they happen (offsets
// and lengths in characters).
void tarv_accessible_follow_text(wxWindow* window, std::function<std::string()> source);
void tarv_accessible_text_inserted(wxWindow* window, std::size_t offset, const std::string& latin1);
void tarv_accessible_text_removed(wxWindow* window, std::size_t offset, const std::string& latin1);
// The screen reader says this now, after what it was given before (Latin-1).
// The window's accessible object is where it comes from.
void tarv_accessible_announce(wxWindow* window, const std::string& latin1);
