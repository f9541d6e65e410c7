// A list box showing a dialog's rows (Latin-1) and its selection.
#pragma once

#include <string>
#include <vector>

class wxListBox;

// Rows of the same number are rewritten in place, so that the list keeps
// its scroll position and a screen reader its place; selected < 0: none.
void tarv_show_list_rows(wxListBox& list, const std::vector<std::string>& rows, int selected);
