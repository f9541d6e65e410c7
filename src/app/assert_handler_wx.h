// The toolkit checks its callers with assertions and, left to itself, shows
// a failed one in a modal dialog whose "Stop" ends the program. Here a
// failed assertion is a line in the debug log, and the program goes on.
#pragma once

#include <wx/debug.h>

void tarv_log_toolkit_assertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                                const wxString& message);

// Makes tarv_log_toolkit_assertion the toolkit's assertion handler; returns
// the one it replaces.
wxAssertHandler_t tarv_install_assert_handler();
