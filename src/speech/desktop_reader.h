// Whether the desktop says its screen reader is on (GNOME's accessibility
// setting), read once at start.
#pragma once

// False when the setting or its schema is missing.
bool tarv_desktop_screen_reader_on();
