/*
 * Puts Latin-1 rows into a wxListBox, converting each with tarv_from_latin1, and sets the
 * selection.
 */
#include "draw/list_rows_wx.h"

#include <wx/listbox.h>

#include "draw/latin1_wx.h"

void tarv_show_list_rows(wxListBox& list, const std::vector<std::string>& rows, int selected)
{
    // Freeze and Thaw wrap the changes so that the list redraws once.
    list.Freeze();
    if (list.GetCount() != rows.size()) {
        list.Clear();
        for (const auto& row : rows) list.Append(tarv_from_latin1(row));
    } else {
        for (unsigned i = 0; i < rows.size(); ++i) list.SetString(i, tarv_from_latin1(rows[i]));
    }
    list.SetSelection(selected >= 0 ? selected : wxNOT_FOUND);
    list.Thaw();
}
