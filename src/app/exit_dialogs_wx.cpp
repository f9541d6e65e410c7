/*
 * Builds and answers the confirmation windows that tarv_mw asks for. The constructor takes the
 * title, message and button labels from dialog_texts by the tarv_exit_dialog value. It lays out
 * the centred message above a standard row of OK, an optional negative button and Cancel.
 * on_button turns the pressed id into a tarv_dialog_button and closes the window. It then hands
 * the kind and the answer to tarv_mw::exit_dialog_choice, which decides what is sent or whether
 * the program ends.
 */
#include "app/exit_dialogs_wx.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "draw/accessible_wx.h"

namespace {

// One row per dialog, in the order of the tarv_exit_dialog values, because the constructor indexes
// the table by casting the kind to int; button_border is the sizer border in pixels around the
// button row.
struct dialog_text {
    const char* title;
    const char* message;
    const char* ok;
    const char* no;  // nullptr: no negative button
    int button_border;
};

// Indexed by tarv_exit_dialog.
const dialog_text dialog_texts[] = {
    {"Quit Karthem?",
     "Your new character is not yet fully created.\nIf you quit now, your work may be lost.\n\nAre you sure?",
     "&Quit", nullptr, 0},
    {"Save and Leave Karthem?", "Log off and save your character?", "&Save and Quit", nullptr, 10},
    {"Logoff Warning", "You are currently connected to the game.\n\nLog off and save your character?", "&Logoff",
     "&Exit Program", 10},
    {"Disconnect Warning", "If you disconnect now, your new character may be lost!\n\nAre you sure?", "&Disconnect",
     nullptr, 0},
    {"Disconnect Warning",
     "You are currently connected to the game.\n\nIf possible, you should 'recall' and 'quit'\nto log off your "
     "character instead of disconnecting.\nOtherwise, your character may be stranded in\nthe game world without you "
     "controlling it.\n\nTo try to log off the game, click the 'Logoff' button.\nIf you really just want to "
     "disconnect, click 'Disconnect'.",
     "&Logoff", "&Disconnect", 0},
};

}  // namespace

tarv_exit_dialog_wx::tarv_exit_dialog_wx(wxWindow* parent, tarv_mw& core, tarv_exit_dialog kind)
    : wxDialog(parent, wxID_ANY, dialog_texts[static_cast<int>(kind)].title), core_(core), kind_(kind)
{
    const dialog_text& text = dialog_texts[static_cast<int>(kind)];
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, text.message, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
                0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, text.ok));
    // A row whose negative label is null gets only OK and Cancel.
    if (text.no) buttons->AddButton(new wxButton(this, wxID_NO, text.no));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "&Cancel"));
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxEXPAND, text.button_border);
    SetSizerAndFit(column);
    // All three ids are routed to on_button, so Cancel is reported to the core as well instead of
    // only closing the window.
    for (int id : {wxID_OK, wxID_NO, wxID_CANCEL}) Bind(wxEVT_BUTTON, &tarv_exit_dialog_wx::on_button, this, id);
    tarv_accessible_dialog(this, text.message);
}

void tarv_exit_dialog_wx::on_button(wxCommandEvent& event)
{
    const int id = event.GetId();
    // Any id other than OK and No, Cancel included, is reported as cancel.
    const tarv_dialog_button button = id == wxID_OK   ? tarv_dialog_button::ok
                                      : id == wxID_NO ? tarv_dialog_button::no
                                                      : tarv_dialog_button::cancel;
    // Close first: the answer may end the program.
    if (IsModal())
        EndModal(id);
    else
        Hide();
    core_.exit_dialog_choice(kind_, button);
}
