// A failed toolkit assertion is a line in the debug log at level 1, and the
// program goes on where it was.
#include <gtest/gtest.h>

#include <wx/menu.h>

#include "app/assert_handler_wx.h"
#include "common/log_capture.h"

namespace {

TEST(AssertHandlerWx, AFailedToolkitAssertionIsLoggedAndTheProgramGoesOn)
{
    LogCapture log(1);
    const wxAssertHandler_t previous = tarv_install_assert_handler();
    // A menu item without a label is a caller's error to the toolkit.
    wxMenu menu;
    menu.Append(4321, wxString());
    const bool item_made = menu.FindItem(4321) != nullptr;
    wxSetAssertHandler(previous);
    EXPECT_TRUE(item_made);
    EXPECT_TRUE(log.contains("Error in the toolkit, assertion")) << log.text();
    EXPECT_TRUE(log.contains("A non-stock menu item with an empty label?")) << log.text();

}

}  // namespace
