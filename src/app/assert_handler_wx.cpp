/*
 * Routes wxWidgets assertion failures to the debug log at level 1, with the condition, function,
 * file, line and message, converted to UTF-8. The installer replaces the toolkit's handler and
 * returns the old one, so a caller can put it back.
 */
#include "app/assert_handler_wx.h"

#include <wx/string.h>

#include "support/debug_log.h"

void tarv_log_toolkit_assertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                                const wxString& message)
{
    TARV_LOG(1, "Error in the toolkit, assertion \"%s\" failed in %s() at %s:%d: %s\n",
             static_cast<const char*>(condition.utf8_str()), static_cast<const char*>(function.utf8_str()),
             static_cast<const char*>(file.utf8_str()), line, static_cast<const char*>(message.utf8_str()));
}

wxAssertHandler_t tarv_install_assert_handler()
{
    return wxSetAssertHandler(tarv_log_toolkit_assertion);
}
